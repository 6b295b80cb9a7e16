// info, edid and masks: the adapter and driver, a monitor's EDID, the
// displays' device masks.
#pragma once

#include "tools/ovoctl/report.h"

#include <string>

namespace kelp::ovoctl {

Report RunInfo(Context& context);

struct EdidArgs {
    std::string display;  // DISPLAY
    std::string raw;      // also write the EDID's bytes to this file (empty: no file)
};
Report RunEdid(Context& context, const EdidArgs& args);

Report RunMasks(Context& context);

// The embedded service's display devices and translation table (cmd_displays.cpp).
Report RunDisplays(Context& context);

}  // namespace kelp::ovoctl
