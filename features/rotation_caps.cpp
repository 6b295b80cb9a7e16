#include "features/rotation_caps.h"

namespace kelp::features {

namespace {

// Operating modes whose three displays each keep their own rotation: the
// three-display extended desktop and the three-display shared-source modes.
constexpr std::uint32_t kOpModeExtended3 = 0x0010;
constexpr std::uint32_t kThreeDisplaySharedModes = 0x0C20;

bool IsPair(std::uint32_t a, std::uint32_t b, std::uint32_t x, std::uint32_t y) {
    return (a == x && b == y) || (a == y && b == x);
}

}  // namespace

std::array<std::uint32_t, 3> CombineCloneRotations(const RotationMixing& mixing, std::uint32_t opMode,
                                                   const std::array<std::uint32_t, 3>& requested) {
    if (opMode == kOpModeExtended3 || (opMode & kThreeDisplaySharedModes) != 0) return requested;
    const auto [r1, r2, r3] = requested;
    (void)r3;
    // The 1/4 test comes second and wins; the two cannot both match.
    std::array<std::uint32_t, 3> result = {r1, r1, r1};
    if (mixing.pair82 && IsPair(r1, r2, 8, 2)) result = {r1, r2, 0};
    if (mixing.pair14 && IsPair(r1, r2, 4, 1)) result = {r1, r2, 0};
    return result;
}

}  // namespace kelp::features
