// stereo: the 3D modes of a display (row 91) and switching 3D on or off
// (row 92).
#pragma once

#include "tools/ovoctl/report.h"

#include <cstdint>
#include <string>

namespace kelp::ovoctl {

struct StereoArgs {
    std::string display;  // DISPLAY, or "all" to switch every active display
    std::string action;   // "modes", "on" or "off"
    std::string mode;     // on: WIDTHxHEIGHT[@HZ]; empty: the display's own
    std::uint32_t format = OVO_S3D_FORMAT_NONE;  // on: the 3D format asked for
    std::uint32_t command = 0;                   // the driver's command word
};
Report RunStereo(Context& context, const StereoArgs& args);

}  // namespace kelp::ovoctl
