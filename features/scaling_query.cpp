#include "features/scaling_query.h"

#include "config/current_config.h"
#include "config/context.h"
#include "config/topology.h"
#include "driver/escape.h"
#include "driver/translation_table.h"
#include "platform/registry_key.h"
#include "driver/error_header.h"

#include <array>
#include <cstring>

namespace kelp::features {

using driver::ByteView;

namespace {

constexpr char kPerPathKey[] = "Software\\Corvane\\Display\\kelpovo\\PerPath";

// Where the ten custom-scaling values of the block come from in the driver's
// current compensation block: horizontal values first, then vertical ones.
constexpr std::array<std::pair<std::size_t, std::size_t>, 10> kCustomValues = {{
    {104, 6}, {108, 2}, {112, 14}, {116, 10}, {120, 18},
    {124, 26}, {128, 22}, {132, 34}, {136, 30}, {140, 38},
}};

}  // namespace

void BuildScalingBlock(const ScalingRequest& request, unsigned char* block) {
    std::memset(block, 0, kScalingBlockSize);
    ByteView view(block, kScalingBlockSize);
    view.u32(24 + 4 * request.path) = request.displayBit;
    view.u32(40) = request.operatingMode;
    // Display 1 is selected at 56, displays 2 to 4 at 44 to 52.
    view.u32(request.path == 0 ? 56 : 40 + 4 * request.path) = 1;
    view.u32(60) = request.displayBit;
    view.u16(64) = request.width;
    view.u16(66) = request.height;
    view.u16(68) = request.refreshRate;
    view.u16(70) = request.colour;
    view.u16(80) = request.interlaced ? 1 : 0;
}

HRESULT QueryScaling(const config::Context& ctx, unsigned char* block) {
    ByteView view(block, kScalingBlockSize);
    OVODriver_ERROR* header = driver::HeaderOf(block);
    const std::uint32_t bit = view.u32(60);
    if (bit == 0 || (bit & 0xFF) >= 16) {
        driver::ReportFailure(header, OVOERROR_INVALID_PARAMETER);
        return S_OK;
    }

    config::CurrentTopologyWire active;
    if (const driver::Result read = config::ReadDriverTopology(ctx, active); !read) {
        // A refusal by the driver is told in the header only.
        if (active.status != 0) {
            driver::ReportFailure(header);
            return S_OK;
        }
        read.ReportTo(*header);
        return read.hr();
    }
    config::DriverTopology& topology = active.topology;

    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, bit);
    if (!uid) {
        driver::ReportFailure(header, OVOERROR_INVALID_PARAMETER);
        return S_OK;
    }
    const std::uint32_t k = view.u32(44) == 1 ? 1 : view.u32(48) == 1 ? 2 : 0;
    // The queried path may lie beyond the current arrangement (a proposal
    // with more displays than now); the driver only looks at counted paths.
    if (topology.pathCount < k + 1) topology.pathCount = k + 1;
    config::DriverPath& path = topology.paths[k];
    path.ordinal = k + 1;
    path.modeInfoType = OVO_MODE_INFO_SCALING_QUERIED;
    path.uid = *uid;
    path.mode.width = view.u16(64);
    path.mode.height = view.u16(66);
    path.mode.refreshRate = view.u16(68);
    path.mode.colorFormat = view.u16(70);
    path.mode.colorFormat2 = view.u16(70);
    path.mode.scanOrder = view.u16(80) != 0 ? config::kScanOrderInterlaced : config::kScanOrderProgressive;

    const std::uint32_t mode = view.u32(40);
    // A portrait panel cloned with another display is scaled by the driver's
    // own rule; it learns of it through the record's reserved word.
    if ((mode & config::kOpModesClone) != 0 &&
        platform::ReadDwordOr(ctx.platform().registry(), platform::kHkeyCurrentUser, kPerPathKey, "PortraitPanel",
                              0) == 1) {
        topology.reserved = 1;
    }
    if ((mode & config::kOpModesCollage) != 0) topology.collageLayout = config::CollageLayoutOf(mode);

    auto payload = driver::NewPayload<config::ScalingQueryWire>();
    payload.topology = topology;
    if (const driver::Result sent = driver::SendEscape(ctx, payload); !sent) {
        sent.ReportTo(*header);
        return sent.hr();
    }

    const config::DriverMode& answer = payload.topology.paths[k].mode;
    config::DriverCompensation currentBlock = answer.current;
    const ByteView current(&currentBlock, sizeof currentBlock);
    view.u32(84) = answer.current.scaling;
    view.u32(88) = answer.capabilities.scaling;
    view.u32(92) = answer.preferred.scaling;
    view.u32(96) = 0;
    view.u32(100) = 0;
    for (const auto& [blockOffset, compensationOffset] : kCustomValues) {
        view.u32(blockOffset) = current.u32(compensationOffset);
    }
    return S_OK;
}

bool QueryScaling(const config::Context& ctx, const ScalingRequest& request, ScalingAnswer* answer) {
    alignas(8) std::array<unsigned char, kScalingBlockSize> block{};
    BuildScalingBlock(request, block.data());
    if (FAILED(QueryScaling(ctx, block.data())) || driver::HeaderOf(block.data())->ErrorOccured != 0) {
        return false;
    }
    const ByteView view(block.data(), block.size());
    answer->current = view.u32(84);
    answer->capabilities = view.u32(88);
    answer->preferred = view.u32(92);
    answer->customX = view.u32(112);
    answer->customY = view.u32(132);
    return true;
}

HRESULT GetScalingQuery(const config::Context& ctx, unsigned char* block, LONG) { return QueryScaling(ctx, block); }

}  // namespace kelp::features
