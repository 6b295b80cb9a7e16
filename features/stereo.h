// Stereoscopic 3D: the 3D modes a display offers (catalog row 91) and
// switching 3D on or off for one display or for all of the current
// configuration (row 92).
//
// The driver switches the display into or out of 3D (escape 91); the service
// then sets the mode the display is to show through the apply engine.
// Before 3D goes on, the display's mode and the configuration's scalings are
// kept in the driver's parameter store, so that switching off brings them
// back. Neither row runs under the legacy display flag.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::features {

// Row 91. In a clone arrangement only the modes that the cloned displays
// share are listed.
driver::Result GetStereoModes(const config::Context& ctx, OVO_S3D_MODES_DATA& block);

// Row 92.
driver::Result PutStereoSwitch(const config::Context& ctx, OVO_S3D_SWITCH_DATA& block);

// What escape 91's result means for the caller: success for 0 to 3, else
// the failure the header reports (errors 33 to 37 for the driver's own
// refusals).
driver::Result StereoSwitchOutcome(std::uint32_t driverResult) noexcept;

}  // namespace kelp::features
