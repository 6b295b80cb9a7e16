// status [DISPLAY]: the adapter, the driver's displays and the configuration
// in force (row 8).
#pragma once

#include "tools/ovoctl/report.h"

#include <string>

namespace kelp::ovoctl {

struct StatusArgs {
    std::string display;  // DISPLAY to show alone (empty: all)
};
Report RunStatus(Context& context, const StatusArgs& args);

}  // namespace kelp::ovoctl
