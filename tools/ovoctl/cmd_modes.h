// modes DISPLAY [--all]: the modes the driver offers one display, or the lists
// of the three mode-list rows.
#pragma once

#include "tools/ovoctl/report.h"

#include <string>

namespace kelp::ovoctl {

struct ModesArgs {
    std::string display;  // DISPLAY
    bool all = false;     // the lists of rows 11, 37 and 75
};
Report RunModes(Context& context, const ModesArgs& args);

// arrangements: the arrangements of displays the driver supports (row 10).
Report RunArrangements(Context& context);

}  // namespace kelp::ovoctl
