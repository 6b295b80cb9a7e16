#include "features/restore_defaults.h"

#include "config/apply.h"
#include "config/apply_steps.h"
#include "config/completion.h"
#include "config/notifications.h"
#include "driver/capabilities.h"
#include "driver/parameter_settings.h"
#include "driver/pass_through.h"
#include "features/colour.h"
#include "features/mode_lists.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace kelp::features {

using driver::Result;

namespace {

constexpr std::uint32_t kPanelBits = 0x0000F000;
constexpr std::uint32_t kFirstGroupBits = 0x0000000F;
constexpr std::uint32_t kScalingFallback = 2;
constexpr std::uint32_t kScalingLast = 64;

// The first display the driver offers alone: a built-in panel, else one of
// the first group, else any.
std::optional<std::uint32_t> DefaultDisplay(const OVO_SUPPORTED_ARRANGEMENTS_DATA& list) {
    // The count is the driver's; the block holds no more than it has room for.
    const std::size_t count = std::min<std::size_t>(list.count, kOvoArrangements);
    const auto first = [&](std::uint32_t bits) -> std::optional<std::uint32_t> {
        for (std::size_t i = 0; i < count; ++i) {
            const OVO_ARRANGEMENT& a = list.arrangements[i];
            if (a.operatingMode == OVO_OPMODE_SINGLE && (a.masks[0] & bits) != 0) return a.masks[0];
        }
        return std::nullopt;
    };
    if (auto bit = first(kPanelBits)) return bit;
    if (auto bit = first(kFirstGroupBits)) return bit;
    return first(0xFFFFFFFF);
}

// Three channels, each four values and two halves cleared.
struct ColourChannel {
    std::uint32_t values[4];
    std::uint16_t cleared[2];
};
static_assert(sizeof(ColourChannel) == 20);

void FillDefaultColourData(std::uint8_t (&data)[60]) {
    for (std::size_t c = 0; c < 3; ++c) {
        const ColourChannel channel{{100, 0, 50, 0}, {0, 0}};
        std::memcpy(data + c * sizeof channel, &channel, sizeof channel);
    }
}

// Writes the display's default colour enhancement unless it has it already;
// true in `changed` when it was written.
Result RestoreColourData(const config::Context& ctx, std::uint32_t bit, bool& changed) {
    OVO_DISPLAY_COLOUR_DATA_DATA current{};
    current.displayMask = bit;
    const bool read = static_cast<bool>(driver::GetDisplayColourData(ctx, current));
    OVO_DISPLAY_COLOUR_DATA_DATA wanted{};
    wanted.displayMask = bit;
    FillDefaultColourData(wanted.colourData);
    if (read && std::memcmp(current.colourData, wanted.colourData, sizeof wanted.colourData) == 0) {
        return Result::Ok();
    }
    changed = true;
    return driver::PutDisplayColourData(ctx, wanted);
}

Result RestoreGamma(const config::Context& ctx, std::uint32_t bit) {
    OVO_GAMMA_RAMP_DATA block{};
    block.displayBit = bit;
    for (auto& channel : block.ramp) {
        for (std::size_t i = 0; i < kOvoGammaRampEntries; ++i) channel[i] = static_cast<std::uint16_t>(i * 256);
    }
    return PutGammaRamp(ctx, block);
}

Result RestoreColourMatrix(const config::Context& ctx, std::uint32_t bit) {
    OVO_COLOUR_MATRICES_DATA block{};
    block.displayMask = bit;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static_assert(sizeof identity == sizeof block.matrix);
    std::memcpy(block.matrix, identity, sizeof identity);
    return driver::PutColourMatrices(ctx, block);
}

void SwitchDisplayPowerSavingOff(const config::Context& ctx) {
    OVO_COLOUR_ENHANCEMENT_DATA block{};
    if (!driver::GetColourEnhancement(ctx, block) || block.supported == 0) return;
    block.enabled = 0;
    (void)driver::PutColourEnhancement(ctx, block);
}

}  // namespace

Result DefaultConfiguration(const config::Context& ctx, OVO_DISPLAY_CONFIG& block) {
    block = OVO_DISPLAY_CONFIG{};
    block.operatingMode = OVO_OPMODE_SINGLE;
    const auto list = std::make_unique<OVO_SUPPORTED_ARRANGEMENTS_DATA>();
    if (const Result r = GetSupportedArrangements(ctx, *list); !r) return r;
    const std::optional<std::uint32_t> bit = DefaultDisplay(*list);
    if (!bit) return Result::Status(E_FAIL);

    OVO_DISPLAY_CONFIG_PATH& path = block.paths[0];
    path.displayBit = *bit;
    OVO_DISPLAY_CAPABILITIES_DATA capabilities{};
    capabilities.displayMask = *bit;
    if (driver::QueryDisplayCapabilities(ctx, capabilities)) {
        path.width = capabilities.modeWidth;
        path.height = capabilities.modeHeight;
        path.refreshRate = capabilities.modeRefreshRate;
        path.colorDepth = 32;
    }
    OVO_MONITOR_DATA_BLOCK_DATA edid{};
    edid.displayMask = *bit;
    if (!driver::GetMonitorDataBlock(ctx, edid)) {
        path.width = kFallbackWidth;
        path.height = kFallbackHeight;
    }

    if (const std::optional<config::PathScalings> scalings = config::QueryPathScalings(ctx, block, 0)) {
        if ((scalings->preferred & scalings->capabilities) != 0) {
            block.scaling[0] = scalings->preferred;
        } else if ((scalings->capabilities & kScalingFallback) != 0) {
            block.scaling[0] = kScalingFallback;
        } else {
            block.scaling[0] = kScalingLast;
        }
    }
    block.rotation[0] = OVO_ROTATION_NONE;
    return Result::Ok();
}

Result PutRestoreDefaults(const config::Context& ctx) {
    OVO_DISPLAY_CONFIG block{};
    if (const Result r = DefaultConfiguration(ctx, block); !r) return r;
    const std::uint32_t bit = block.paths[0].displayBit;

    bool changed = false;
    Result applied = Result::Ok();
    if (!config::SameAsCurrent(ctx, block)) {
        // A failed apply still leaves the colour defaults to restore, but the
        // caller hears of it: the displays are not at their defaults.
        applied = config::ApplyDisplayConfig(ctx, block);
        changed = static_cast<bool>(applied);
    }

    const bool colourData = static_cast<bool>(RestoreColourData(ctx, bit, changed));
    const bool gamma = static_cast<bool>(RestoreGamma(ctx, bit));
    const bool matrix = static_cast<bool>(RestoreColourMatrix(ctx, bit));
    const Result colour = colourData && gamma && matrix ? Result::Ok() : Result::Status(E_FAIL);

    if (changed) config::BroadcastDisplayChange(ctx);
    SwitchDisplayPowerSavingOff(ctx);
    return applied ? colour : applied;
}

}  // namespace kelp::features
