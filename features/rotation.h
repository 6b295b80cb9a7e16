// Rotation: reading and setting the rotation of one display or of all
// displays at once, switching the rotation feature on and off, and a
// display's rotation policy.
//
// The rotation itself lives in the display configuration (one value per
// path; setting one is an apply). The switch ("EnableRotation", category 1)
// and the policy ("RotationPolicy", the display's category) live in the
// driver's parameter store; which rotations a display allows comes from the
// rotation capability query (config/rotation_caps.h).
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::features {

inline constexpr char kEnableRotationParameter[] = "EnableRotation";
inline constexpr char kRotationPolicyParameter[] = "RotationPolicy";
inline constexpr std::uint32_t kEnableRotationCategory = 1;

// The parameter category (1 "Display1" or 2 "Display2") of a display. Its
// display device becomes the object's current display device name, so that
// the escapes that follow reach its adapter. A display on the desktop's
// origin is category 1, any other category 2; when its position cannot be
// read, a display recorded in category 2 while the two-display extended
// desktop was set last is category 2.
std::uint32_t DisplayParameterCategory(const driver::Context& ctx, std::uint32_t displayBit);

// Whether rotation can be offered: the object names a display device, the
// driver's capability record can be had, and "EnableRotation" is stored or
// the driver says it rotates (then the switch is stored as on).
bool RotationAvailable(const driver::Context& ctx);

// Catalog rows 20, 21, 22 and 46. The puts answer with the apply's HRESULT:
// a configuration the apply refuses is the apply engine's to explain.
driver::Result GetDisplayRotation(const config::Context& ctx, OVO_DISPLAY_ROTATION_DATA& block);
driver::Result PutDisplayRotation(const config::Context& ctx, OVO_DISPLAY_ROTATION_DATA& block);
driver::Result GetRotationSwitch(const driver::Context& ctx, OVO_ROTATION_SWITCH_DATA& block);
driver::Result PutRotationSwitch(const config::Context& ctx, OVO_ROTATION_SWITCH_DATA& block);
driver::Result GetRotationPolicy(const driver::Context& ctx, OVO_ROTATION_POLICY_DATA& block);
driver::Result PutRotationPolicy(const driver::Context& ctx, OVO_ROTATION_POLICY_DATA& block);
driver::Result GetAllDisplaysRotation(const config::Context& ctx, OVO_ALL_DISPLAYS_ROTATION_DATA& block);
driver::Result PutAllDisplaysRotation(const config::Context& ctx, OVO_ALL_DISPLAYS_ROTATION_DATA& block);

}  // namespace kelp::features
