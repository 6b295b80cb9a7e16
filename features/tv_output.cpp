#include "features/tv_output.h"

#include "config/topology.h"
#include "driver/escape.h"
#include "driver/translation_table.h"
#include "wire/tv.h"

#include <optional>

namespace kelp::features {

using driver::Result;

namespace {

std::optional<std::uint32_t> TvUidOf(const config::Context& ctx, std::uint32_t displayBit) {
    if ((displayBit & config::kTvDisplayBits) == 0) return std::nullopt;
    return driver::UidFromDeviceMask(ctx, displayBit);
}

config::TvPicturePropertyWire PicturePacket(std::uint32_t uid, std::uint32_t operation) {
    auto packet = driver::NewPayload<config::TvPicturePropertyWire>();
    packet.uid = uid;
    packet.propertySet = config::kTvPicturePropertySet;
    packet.operation = operation;
    return packet;
}

// The block's bit of each group: the groups at 72 and 92 carry bits 0x08
// and 0x04, out of order, as the driver's do.
constexpr std::uint32_t kBlockBits[kOvoTvPictureGroups] = {0x01, 0x02, 0x08, 0x04, 0x10, 0x20, 0x40};

}  // namespace

Result GetTvPictureProperties(const config::Context& ctx, OVO_TV_PICTURE_PROPERTIES_DATA& block) {
    const std::optional<std::uint32_t> uid = TvUidOf(ctx, block.displayBit);
    if (!uid) return Result::Refusal(OVOERROR_INVALID_PARAMETER);

    auto packet = PicturePacket(*uid, config::kTvPictureRead);
    for (std::size_t i = 0; i < kOvoTvPictureGroups; ++i) {
        if ((block.propertyMask & kBlockBits[i]) != 0) packet.propertyMask |= config::kTvPictureDriverBits[i];
    }
    if (const Result sent = driver::SendEscape(ctx, packet); !sent) return sent.WithHresult(S_OK);

    // The block tells what the driver returned, nothing of what was asked.
    block.propertyMask = 0;
    for (std::size_t i = 0; i < kOvoTvPictureGroups; ++i) {
        if ((packet.propertyMask & config::kTvPictureDriverBits[i]) == 0) continue;
        block.propertyMask |= kBlockBits[i];
        const config::TvPictureGroupWire& group = packet.groups[i];
        block.groups[i].current = group.current;
        for (std::size_t v = 0; v < 4; ++v) block.groups[i].values[v] = group.values[v];
    }
    return Result::Ok();
}

Result PutTvPictureProperties(const config::Context& ctx, OVO_TV_PICTURE_PROPERTIES_DATA& block) {
    const std::optional<std::uint32_t> uid = TvUidOf(ctx, block.displayBit);
    if (!uid) return Result::Refusal(OVOERROR_INVALID_PARAMETER);

    auto packet = PicturePacket(*uid, config::kTvPictureWrite);
    for (std::size_t i = 0; i < kOvoTvPictureGroups; ++i) {
        if ((block.propertyMask & kBlockBits[i]) == 0) continue;
        packet.propertyMask |= config::kTvPictureDriverBits[i];
        packet.groups[i].current = block.groups[i].current;
    }
    if (const Result sent = driver::SendEscape(ctx, packet); !sent) {
        return sent.WithHresult(S_OK).WithError(OVOERROR_DRIVER_FAIL);
    }
    return Result::Ok();
}

Result GetTvSettingsUnsupported(const config::Context& ctx, OVO_TV_SETTINGS_UNSUPPORTED_DATA& block) {
    if (!TvUidOf(ctx, block.displayBit)) return Result::Refusal(OVOERROR_INVALID_PARAMETER);
    return Result::Failure(S_OK);
}

Result PutTvSettingsUnsupported(const config::Context& ctx, OVO_TV_SETTINGS_UNSUPPORTED_DATA& block) {
    return GetTvSettingsUnsupported(ctx, block);
}

Result GetTvFormatsUnsupported(const config::Context& ctx, OVO_TV_FORMATS_UNSUPPORTED_DATA& block) {
    if (!TvUidOf(ctx, block.displayBit)) return Result::Refusal(OVOERROR_INVALID_PARAMETER);
    return Result::Refusal(OVOERROR_DRIVER_FAIL);
}

}  // namespace kelp::features
