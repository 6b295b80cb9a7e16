#include "config/scaling_query.h"

#include "config/current_config.h"
#include "config/topology.h"
#include "driver/escape.h"
#include "driver/registry_keys.h"
#include "driver/translation_table.h"
#include "platform/registry_key.h"
#include "wire/topology.h"

#include <array>
#include <cstring>

namespace kelp::config {

namespace {

// Where the custom-scaling values of the block come from in the driver's
// current compensation block (its values[], by the byte offset 2 + 4 * i of
// the block's table): horizontal values first, then vertical ones.
constexpr std::array<std::size_t, kOvoScalingCustomValues> kCustomX = {1, 0, 3, 2, 4};
constexpr std::array<std::size_t, kOvoScalingCustomValues> kCustomY = {6, 5, 8, 7, 9};

}  // namespace

OVO_DISPLAY_SCALING_DATA ScalingBlockFor(const ScalingRequest& request) {
    OVO_DISPLAY_SCALING_DATA block{};
    const std::uint32_t path = request.path < 4 ? request.path : 0;
    block.displayBits[path] = request.displayBit;
    block.operatingMode = request.operatingMode;
    if (path == 0) {
        block.display1Selected = 1;
    } else {
        block.displaySelected[path - 1] = 1;
    }
    block.queryDisplayBit = request.displayBit;
    block.width = request.width;
    block.height = request.height;
    block.refreshRate = request.refreshRate;
    block.colour = request.colour;
    block.interlaced = request.interlaced ? 1 : 0;
    return block;
}

driver::Result QueryScaling(const Context& ctx, OVO_DISPLAY_SCALING_DATA& block) {
    const std::uint32_t bit = block.queryDisplayBit;
    if (bit == 0 || (bit & 0xFF) >= 16) return driver::Result::Refusal(OVOERROR_INVALID_PARAMETER);

    CurrentTopologyWire active;
    if (const driver::Result read = ReadDriverTopology(ctx, active); !read) {
        // A refusal by the driver is told in the header only.
        return active.status != 0 ? driver::Result::Failure(S_OK) : read;
    }
    DriverTopology& topology = active.topology;

    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, bit);
    if (!uid) return driver::Result::Refusal(OVOERROR_INVALID_PARAMETER);
    // Display 2 or 3 selected names path 1 or 2; anything else path 0.
    const std::uint32_t k = block.displaySelected[0] == 1 ? 1 : block.displaySelected[1] == 1 ? 2 : 0;
    // The queried path may lie beyond the current arrangement (a proposal
    // with more displays than now); the driver only looks at counted paths.
    if (topology.pathCount < k + 1) topology.pathCount = k + 1;
    DriverPath& path = topology.paths[k];
    path.ordinal = k + 1;
    path.modeInfoType = kPathScalingQueried;
    path.uid = *uid;
    path.mode.width = block.width;
    path.mode.height = block.height;
    path.mode.refreshRate = block.refreshRate;
    path.mode.colorFormat = block.colour;
    path.mode.colorFormat2 = block.colour;
    path.mode.scanOrder = block.interlaced != 0 ? kScanOrderInterlaced : kScanOrderProgressive;

    const std::uint32_t mode = block.operatingMode;
    // A portrait panel cloned with another display is scaled by the driver's
    // own rule; it learns of it through the record's reserved word.
    if ((mode & kOpModesClone) != 0 &&
        platform::ReadDwordOr(ctx.platform().registry(), platform::kHkeyCurrentUser, driver::kPerPathKey,
                              driver::kPortraitPanelValue, 0) == 1) {
        topology.reserved = 1;
    }
    if ((mode & kOpModesCollage) != 0) topology.collageLayout = CollageLayoutOf(mode);

    auto payload = driver::NewPayload<ScalingQueryWire>();
    payload.topology = topology;
    if (const driver::Result sent = driver::SendEscape(ctx, payload); !sent) return sent;

    const DriverMode& answer = payload.topology.paths[k].mode;
    block.scaling = answer.current.scaling;
    block.capabilities = answer.capabilities.scaling;
    block.preferred = answer.preferred.scaling;
    block.cleared[0] = 0;
    block.cleared[1] = 0;
    for (std::size_t i = 0; i < kOvoScalingCustomValues; ++i) {
        block.customX[i] = answer.current.values[kCustomX[i]];
        block.customY[i] = answer.current.values[kCustomY[i]];
    }
    return driver::Result::Ok();
}

std::optional<ScalingAnswer> ScalingAnswerFor(const Context& ctx, const ScalingRequest& request) {
    OVO_DISPLAY_SCALING_DATA block = ScalingBlockFor(request);
    if (!QueryScaling(ctx, block)) return std::nullopt;
    return ScalingAnswer{block.scaling, block.capabilities, block.preferred, block.customX[2], block.customY[2]};
}

}  // namespace kelp::config
