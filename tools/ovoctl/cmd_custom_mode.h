// custom-mode list|add|remove: the modes a user defined for one display
// (rows 65 and 66).
#pragma once

#include "tools/ovoctl/report.h"

#include <cstdint>
#include <string>

namespace kelp::ovoctl {

struct CustomModeArgs {
    std::string display;      // DISPLAY
    std::string mode;         // WIDTHxHEIGHT@HZ (remove: the rate may be left out)
    std::uint32_t depth = 0;  // 8, 16 or 32; 0: not given
    std::string detailed;     // add: H1,H2,H3,H4,V1,V2,V3[,HPOL,VPOL] (empty: a basic mode)
};
Report RunCustomModeList(Context& context, const CustomModeArgs& args);
Report RunCustomModeAdd(Context& context, const CustomModeArgs& args);
Report RunCustomModeRemove(Context& context, const CustomModeArgs& args);

}  // namespace kelp::ovoctl
