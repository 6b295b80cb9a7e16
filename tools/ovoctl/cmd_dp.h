// dp and dp set: the DisplayPort trees behind the outputs, and a port's
// leaves sent back with some of them active (row 102's methods).
#pragma once

#include "tools/ovoctl/report.h"

#include <string>
#include <vector>

namespace kelp::ovoctl {

Report RunDpShow(Context& context);

struct DpSetArgs {
    std::string port;                 // its position in `dp` or its type (INT_DP_B)
    std::vector<std::string> leaves;  // the leaves to make active, by number
};
Report RunDpSet(Context& context, const DpSetArgs& args);

}  // namespace kelp::ovoctl
