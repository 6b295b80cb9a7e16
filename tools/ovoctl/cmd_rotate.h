// rotate, rotation and rotations: turning one display (row 20), switching
// rotation as a whole (row 21) and what each display may take (row 105).
#pragma once

#include "tools/ovoctl/report.h"

#include <string>

namespace kelp::ovoctl {

struct RotateArgs {
    std::string display;  // DISPLAY
    int degrees = 0;      // 0, 90, 180 or 270
};
Report RunRotate(Context& context, const RotateArgs& args);

struct RotationSwitchArgs {
    std::string state;    // "on" or "off"
    std::string display;  // off: only this display is turned upright (empty: every turned one)
};
Report RunRotation(Context& context, const RotationSwitchArgs& args);

Report RunRotations(Context& context);

}  // namespace kelp::ovoctl
