#include "config/completion.h"

#include "config/current_config.h"
#include "features/scaling_query.h"

namespace kelp::config {

driver::Result CompleteScaling(const Context& ctx, OVO_DISPLAY_CONFIG& block) {
    OVO_DISPLAY_CONFIG current{};
    const driver::Result read = ReadCurrentConfig(ctx, current);
    block.header = OVODriver_ERROR{};
    read.ReportTo(block.header);
    if (!read) return read;
    // The scaling the driver prefers to fall back on, most preferred first.
    static constexpr std::uint32_t kFallbacks[] = {kScalingDriverIdentity, kScalingAspectRatio, kScalingFullScreen,
                                                   kScalingCentred, kScalingCustom};
    for (std::uint32_t i = 0; i < kDisplayConfigPaths; ++i) {
        if (block.scaling[i] != kScalingNotGiven) continue;
        const OVO_DISPLAY_CONFIG_PATH& path = block.paths[i];
        features::ScalingRequest request;
        request.displayBit = path.displayBit;
        request.operatingMode = block.operatingMode;
        request.path = i;
        request.width = path.width;
        request.height = path.height;
        request.refreshRate = path.refreshRate;
        request.colour = path.colorDepth;
        request.interlaced = path.interlaced != 0;
        features::ScalingAnswer answer;
        if (!features::QueryScaling(ctx, request, &answer)) continue;
        if ((answer.capabilities & current.scaling[i]) != 0) {
            block.scaling[i] = current.scaling[i];
            continue;
        }
        for (const std::uint32_t fallback : kFallbacks) {
            if ((answer.capabilities & fallback) != 0) {
                block.scaling[i] = fallback;
                break;
            }
        }
    }
    return read;
}

}  // namespace kelp::config
