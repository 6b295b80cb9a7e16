// Rotation capabilities: which rotations each display may take in a given
// arrangement (the block of catalog row 105, OVO_DYNAMIC_ROTATION_CAPS), and
// the combined clone-rotation rule that turns the rotations requested for
// displays sharing one source into rotations the driver accepts. The apply
// engine completes a configuration with both; the rotation operations build
// on them.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <array>
#include <cstdint>

namespace kelp::config {

// Rotation flags (OVO_ROTATION). Displays on one source may mix the members
// of one pair when the driver says so.
inline constexpr std::uint32_t kRotationPair82 = 0x0A;
inline constexpr std::uint32_t kRotationPair14 = 0x05;
inline constexpr std::uint32_t kAllRotations = 0x0F;

// HKEY_LOCAL_MACHINE, driver::kConfigKey: 1 withholds 90 and 180 degrees
// while the machine runs on battery.
inline constexpr char kBatteryRotationValue[] = "DCRotationCaps";

// Escape 47's answer: whether displays sharing one source may use different
// rotations of the pair 8/2 and of the pair 1/4.
struct RotationMixing {
    bool pair82 = false;
    bool pair14 = false;
};

// The rotations of paths 0, 1 and 2 that the driver accepts for `requested`
// in `opMode`: three-display extended and three-display shared-source modes
// keep every request; otherwise the first two may differ only within a pair
// whose mixing the driver supports (the third then gets none), and all three
// follow path 0 when they may not.
std::array<std::uint32_t, 3> CombineCloneRotations(const RotationMixing& mixing, std::uint32_t opMode,
                                                   const std::array<std::uint32_t, 3>& requested);

// The rotation capability query on a caller-built or private block. With
// bUseGivenSettings 0 the operating mode and the displays come from the
// current configuration. Fills the mixing flags, every display's allowed and
// offered rotations and their union. A failure (the configuration read's,
// escape 47's, or escape 87's with E_FAIL) leaves what was filled before it.
driver::Result QueryRotationCaps(const Context& ctx, OVO_DYNAMIC_ROTATION_CAPS& caps);

// The combined clone-rotation rule on the arrangement `caps` describes
// (bUseGivenSettings, dwOpMode and the display entries set by the caller):
// runs the capability query for its mixing flags and replaces `rotations`
// with the accepted ones. On failure `rotations` is left alone and the
// caller keeps the rotations of the current configuration.
driver::Result CombinedCloneRotation(const Context& ctx, OVO_DYNAMIC_ROTATION_CAPS& caps,
                                     std::array<std::uint32_t, 3>& rotations);

}  // namespace kelp::config
