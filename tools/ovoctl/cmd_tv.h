// tv DISPLAY: a television output's standard, overscan and picture
// properties (rows 34 and 32), changed first when asked.
#pragma once

#include "tools/ovoctl/report.h"

#include <string>
#include <vector>

namespace kelp::ovoctl {

struct TvArgs {
    std::string display;                  // DISPLAY
    std::string standard;                 // --standard NAME or a single bit; empty: not given
    std::string overscan;                 // --overscan X,Y; empty: not given
    std::vector<std::string> properties;  // --property N=VALUE, N from 1 to 7
};
Report RunTv(Context& context, const TvArgs& args);

}  // namespace kelp::ovoctl
