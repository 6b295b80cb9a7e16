// The mode-list rows of one display (modes DISPLAY --all).
#pragma once

#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/ovoctl.h"
#include "tools/ovoctl/report.h"
#include "tools/ovoctl/vocabulary.h"

#include <cstdint>
#include <string>

namespace kelp::ovoctl {

// Rows 11, 37 and 75 for `display` in the current arrangement, each list as
// the service filtered it.
Report ModeListRows(Context& context, const DisplayRef& display);

}  // namespace kelp::ovoctl
