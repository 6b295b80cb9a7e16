#include "config/completion.h"

#include "config/current_config.h"
#include "config/rotation_caps.h"
#include "config/scaling_query.h"

#include <array>

namespace kelp::config {

driver::Result CompleteScaling(const Context& ctx, OVO_DISPLAY_CONFIG& block) {
    OVO_DISPLAY_CONFIG current{};
    const driver::Result read = ReadCurrentConfig(ctx, current);
    // The header is reset and takes the read's report before the early return, so a failed read
    // shows there as well as in the result.
    block.header = OVODriver_ERROR{};
    read.ReportTo(block.header);
    if (!read) return read;
    // The scaling the driver prefers to fall back on, most preferred first.
    static constexpr std::uint32_t kFallbacks[] = {kScalingDriverIdentity, kScalingAspectRatio, kScalingFullScreen,
                                                   kScalingCentred, kScalingCustom};
    for (std::uint32_t i = 0; i < kDisplayConfigPaths; ++i) {
        if (block.scaling[i] != kScalingNotGiven) continue;
        // The answer depends on the block's operating mode and this path's requested mode, so both
        // must be filled in before completion. A failed query leaves this path at 0 and the loop
        // goes on.
        const std::optional<PathScalings> answer = QueryPathScalings(ctx, block, i);
        if (!answer) continue;
        if ((answer->capabilities & current.scaling[i]) != 0) {
            block.scaling[i] = current.scaling[i];
            continue;
        }
        // The first hit wins. With capabilities 6 and a current scaling of 1, 6 & 1 and 6 & 64 are
        // both 0, then 6 & 4 matches and the path gets 4.
        for (const std::uint32_t fallback : kFallbacks) {
            if ((answer->capabilities & fallback) != 0) {
                block.scaling[i] = fallback;
                break;
            }
        }
    }
    return read;
}

std::optional<PathScalings> QueryPathScalings(const Context& ctx, const OVO_DISPLAY_CONFIG& block, std::size_t path) {
    if (path >= kDisplayConfigPaths) return std::nullopt;
    const OVO_DISPLAY_CONFIG_PATH& shown = block.paths[path];
    ScalingRequest request;
    request.displayBit = shown.displayBit;
    request.operatingMode = block.operatingMode;
    request.path = static_cast<std::uint32_t>(path);
    request.width = shown.width;
    request.height = shown.height;
    request.refreshRate = shown.refreshRate;
    request.colour = shown.colorDepth;
    request.interlaced = shown.interlaced != 0;
    const std::optional<ScalingAnswer> answer = ScalingAnswerFor(ctx, request);
    if (!answer) return std::nullopt;
    return PathScalings{answer->current, answer->capabilities, answer->preferred};
}

driver::Result CompleteRotation(const Context& ctx, OVO_DISPLAY_CONFIG& block) {
    OVO_DISPLAY_CONFIG current{};
    if (const driver::Result read = ReadCurrentConfig(ctx, current); !read) return read;

    OVO_DYNAMIC_ROTATION_CAPS caps{};
    caps.bUseGivenSettings = 1;
    caps.dwOpMode = block.operatingMode;
    // Paths are packed from the front: the first zero displayBit ends the list, and entries behind
    // it are not sent.
    for (std::size_t i = 0; i < kDisplayConfigPaths && block.paths[i].displayBit != 0; ++i) {
        caps.rotInfo[i].dwDisplayDev = block.paths[i].displayBit;
        caps.rotInfo[i].dwDevRotation = block.rotation[i];
        caps.rotInfo[i].dwHzRes = block.paths[i].width;
        caps.rotInfo[i].dwVtRes = block.paths[i].height;
    }
    if (const driver::Result queried = QueryRotationCaps(ctx, caps); !queried) return queried;

    if ((block.operatingMode & kOpModesSharedSource) == 0) {
        for (std::size_t i = 0; i < kDisplayConfigPaths && block.paths[i].displayBit != 0; ++i) {
            const std::uint32_t allowed = caps.rotInfo[i].dwDevRotCaps;
            // No rotation is accepted without a look at the mask, so a display that reports no
            // capabilities can still be left unrotated.
            if (block.rotation[i] == kRotationNone || (block.rotation[i] & allowed) != 0) continue;
            block.rotation[i] = (current.rotation[i] & allowed) != 0 ? current.rotation[i] : kRotationNone;
        }
        return driver::Result::Ok();
    }

    // Displays on one source turn together unless the driver lets them mix.
    std::array<std::uint32_t, 3> rotations = {block.rotation[0], block.rotation[1], block.rotation[2]};
    OVO_DYNAMIC_ROTATION_CAPS rule = caps;
    if (!CombinedCloneRotation(ctx, rule, rotations)) {
        // A refused combination is not an error. Every path goes back to its current rotation,
        // since replacing just one could split displays that must turn together.
        for (std::size_t i = 0; i < kDisplayConfigPaths; ++i) block.rotation[i] = current.rotation[i];
        return driver::Result::Ok();
    }
    for (std::size_t i = 0; i < rotations.size(); ++i) block.rotation[i] = rotations[i];
    return driver::Result::Ok();
}

}  // namespace kelp::config
