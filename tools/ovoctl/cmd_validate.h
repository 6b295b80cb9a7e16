// validate: whether the driver accepts a configuration and what it advises
// (row 41).
#pragma once

#include "tools/ovoctl/report.h"

#include <string>
#include <vector>

namespace kelp::ovoctl {

struct ValidateArgs {
    std::string mode;                   // operating mode name (empty: from the displays given)
    bool configOnly = false;            // the arrangement only, not the modes
    std::vector<std::string> displays;  // DISPLAY or DISPLAY:WIDTHxHEIGHT[@HZ], in path order
};
Report RunValidate(Context& context, const ValidateArgs& args);

}  // namespace kelp::ovoctl
