// scaling and scale: the scalings one active display supports in its mode,
// and setting one (row 14).
#pragma once

#include "tools/ovoctl/report.h"

#include <string>

namespace kelp::ovoctl {

struct ScalingArgs {
    std::string display;  // DISPLAY
};
Report RunScaling(Context& context, const ScalingArgs& args);

struct ScaleArgs {
    std::string display;  // DISPLAY
    std::string scaling;  // centre, full, aspect or custom:WIDTHxHEIGHT
};
Report RunScale(Context& context, const ScaleArgs& args);

}  // namespace kelp::ovoctl
