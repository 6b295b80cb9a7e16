// The mode-list rows of one display (modes DISPLAY --all) and the short
// names of operating modes they and `arrangements` print.
#pragma once

#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/ovoctl.h"

#include <cstdint>
#include <string>

namespace kelp::ovoctl {

// "single", "clone", "extended", ...; the value in hexadecimal for one the
// SDK does not name.
std::string OperatingModeName(std::uint32_t operatingMode);

// Rows 11, 37 and 75 for `display` in the current arrangement, each list as
// the service filtered it.
void RunModeListRows(Context& context, const DisplayRef& display);

}  // namespace kelp::ovoctl
