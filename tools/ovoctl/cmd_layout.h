// layout [--svg FILE]: the desktops of the configuration in force, drawn.
#pragma once

#include "tools/ovoctl/report.h"

#include <string>

namespace kelp::ovoctl {

struct LayoutArgs {
    std::string svg;  // also write the picture to this file (empty: no file)
};
Report RunLayout(Context& context, const LayoutArgs& args);

}  // namespace kelp::ovoctl
