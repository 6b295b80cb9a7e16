// The commands not yet answering with a Report print for themselves; this is
// how they tell a refusal (the call layer's words, exit code 3).
#pragma once

#include "tools/ovoctl/call.h"
#include "tools/ovoctl/report.h"
#include "tools/ovoctl/vocabulary.h"

#include <string>

namespace kelp::ovoctl {

inline constexpr int kExitRefused = 3;

// For a refused call: prints "ovoctl: WHAT: refused: ..." on stderr (the
// JSON carries it in its "error" member instead) and sets the exit code.
// Returns whether the call succeeded.
bool Accept(Context& context, const std::string& what, const Outcome& outcome);

}  // namespace kelp::ovoctl
