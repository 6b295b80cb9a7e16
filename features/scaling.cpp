#include "features/scaling.h"

#include "config/apply.h"
#include "config/completion.h"
#include "config/current_config.h"
#include "config/notifications.h"
#include "config/scaling_query.h"
#include "config/topology.h"
#include "driver/display_inventory.h"
#include "driver/escape.h"
#include "driver/translation_table.h"
#include "features/mode_lists.h"
#include "platform/display.h"
#include "wire/scaling.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace kelp::features {

using driver::Result;

namespace {

// Where the block keeps the custom width and height among the driver's
// custom-scaling values.
constexpr std::size_t kCustomSize = 2;

// These rows tell every failure in the header as well.
Result Reported(const Result& result) {
    if (result || result.reported()) return result;
    return Result::Failure(result.hr());
}

// The display of the arrangement the block means: display 1 when its flag is
// set, else the first of displays 2 to 4 that is flagged. Display 1 when
// none is, as the scaling query takes it.
std::size_t TargetDisplay(const OVO_DISPLAY_SCALING_DATA& block) noexcept {
    if (block.display1Selected == 1) return 0;
    for (std::size_t i = 0; i < std::size(block.displaySelected); ++i) {
        if (block.displaySelected[i] == 1) return i + 1;
    }
    return 0;
}

// Tells the package's programs that the picture's aspect may have changed.
void PostAspectChange(const config::Context& ctx) {
    const std::uint32_t message = ctx.object().aspectChangeMessage;
    if (message == 0) return;
    (void)ctx.platform().messages().PostWindowMessage(platform::kHwndBroadcast, message, 0, 0);
}

// Edits the current configuration's scaling of the display and applies it.
Result ApplyScaling(const config::Context& ctx, std::uint32_t displayBit, std::uint32_t scaling, std::uint32_t width,
                    std::uint32_t height) {
    OVO_DISPLAY_CONFIG current{};
    if (const Result read = config::ReadCurrentConfig(ctx, current); !read) return read;
    std::optional<std::size_t> path;
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths && !path; ++i) {
        if (current.paths[i].displayBit != 0 && current.paths[i].displayBit == displayBit) path = i;
    }
    // A display outside the arrangement has no path to scale; taking the
    // block's position instead would scale whichever display is there now.
    if (!path) return Result::Refusal(OVOERROR_INVALID_PARAMETER);
    current.scaling[*path] = scaling;
    current.customX[*path] = width;
    current.customY[*path] = height;
    return config::ApplyConfiguration(ctx, current);
}

// Whether the built-in panel `bit` is scaled to full screen in its place and
// mode of the current configuration; nothing when that cannot be told.
std::optional<bool> PanelFullScreen(const config::Context& ctx, std::uint32_t bit) {
    OVO_DISPLAY_CONFIG current{};
    if (!config::ReadCurrentConfig(ctx, current)) return std::nullopt;
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) {
        if (current.paths[i].displayBit != bit) continue;
        const std::optional<config::PathScalings> answer = config::QueryPathScalings(ctx, current, i);
        if (!answer) return std::nullopt;
        return answer->current == config::kScalingFullScreen;
    }
    return std::nullopt;
}

}  // namespace

// The pipe (0 or 1) that drives a display: 1 when the driver lists it on the
// second, else 0, also when the driver does not answer.
std::uint8_t PipeOf(const driver::Context& ctx, std::uint32_t uid) {
    auto payload = driver::NewPayload<PipeListsWire>();
    payload.dataSize = kPipeListsDataSize;
    payload.request = 1;
    if (!driver::SendEscape(ctx, payload)) return 0;
    const PipeRecordWire& second = payload.pipes[1];
    // The count is the driver's; the record holds no more than it has room for.
    const std::uint32_t count = std::min<std::uint32_t>(second.count, kPipeRecordUids);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (second.uids[i] == uid) return 1;
    }
    return 0;
}

Result GetPanelCentring(const config::Context& ctx, OVO_PANEL_CENTRING_DATA& block) {
    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, block.displayBit);
    if (!uid) return Result::Failure(E_FAIL, OVOERROR_INCORRECT_DEVICE);

    // Every answer is the service's own: nothing the caller left in the
    // block counts as known.
    block.valid = 0;
    block.fullScreen = 0;
    block.horizontalOffset = 0;
    block.verticalOffset = 0;

    const ModeLimitRecord limits = DisplayModeLimits(ctx, *uid);
    block.nativeWidth = limits[kLimitNativeWidth];
    block.nativeHeight = limits[kLimitNativeHeight];
    block.valid |= OVO_PANEL_NATIVE_SIZE_KNOWN;

    platform::DisplayMode mode;
    const std::string device = driver::DisplayDeviceList(ctx)[LegacyPosition(ctx, *uid)];
    const bool currentKnown =
        ctx.platform().displayDevices().EnumDisplaySettings(device.c_str(), platform::kEnumCurrentSettings, false, &mode);
    if (currentKnown) {
        block.currentWidth = mode.width;
        block.currentHeight = mode.height;
        block.valid |= OVO_PANEL_CURRENT_MODE_KNOWN;
    }
    const bool larger =
        currentKnown && (block.currentWidth > block.nativeWidth || block.currentHeight > block.nativeHeight);

    if ((block.displayBit & 0x1000u) != 0) {
        if (const std::optional<bool> full = PanelFullScreen(ctx, block.displayBit)) {
            block.valid |= OVO_PANEL_SCALING_KNOWN;
            if (*full) block.fullScreen = 1;
        }
    }

    if (larger) {
        // A mode beyond the panel: only the driver knows where it put it.
        block.fullScreen = 0;
        auto payload = driver::NewPayload<CentringOffsetsWire>();
        payload.pipe = PipeOf(ctx, *uid);
        if (driver::SendEscape(ctx, payload)) {
            block.horizontalOffset = payload.horizontal;
            block.verticalOffset = payload.vertical;
            block.valid |= OVO_PANEL_OFFSETS_KNOWN;
        }
    } else if (block.fullScreen == 0 && currentKnown && block.nativeWidth != 0 && block.nativeHeight != 0 &&
               (block.currentWidth < block.nativeWidth || block.currentHeight < block.nativeHeight)) {
        // Each half rounded down on its own, as the driver centres.
        block.horizontalOffset = block.nativeWidth / 2 - block.currentWidth / 2;
        block.verticalOffset = block.nativeHeight / 2 - block.currentHeight / 2;
        block.valid |= OVO_PANEL_OFFSETS_KNOWN;
    }
    return Result::Ok();
}

std::uint32_t SupportedScaling(std::uint32_t requested, std::uint32_t capabilities, std::uint32_t preferred) noexcept {
    if ((requested & capabilities) != 0) return requested;
    if ((preferred & capabilities) != 0) return preferred;
    return config::kScalingDriverIdentity;
}

Result PutScaling(const config::Context& ctx, OVO_DISPLAY_SCALING_DATA& block) {
    // What the display has and supports in the block's arrangement and mode,
    // asked on a copy so that the caller's request stays as given.
    OVO_DISPLAY_SCALING_DATA now = block;
    if (const Result query = config::QueryScaling(ctx, now); !query) return query;

    const std::uint32_t requested = block.scaling;
    const std::uint32_t width = block.customX[kCustomSize];
    const std::uint32_t height = block.customY[kCustomSize];
    const bool bothCustom = requested == config::kScalingCustom && now.scaling == config::kScalingCustom;
    if (requested == now.scaling &&
        (!bothCustom || (width == now.customX[kCustomSize] && height == now.customY[kCustomSize]))) {
        return Result::Ok();
    }

    const std::uint32_t scaling = SupportedScaling(requested, now.capabilities, now.preferred);
    const std::uint32_t displayBit = block.displayBits[TargetDisplay(block)];
    Result result;
    if (scaling == config::kScalingCustom && now.scaling == config::kScalingCustom) {
        // Custom scaling stays in force and only its size changes: the
        // arrangement is the same, so the driver is told directly rather
        // than have the configuration set again.
        const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, displayBit);
        if (!uid) return Result::Refusal(OVOERROR_INVALID_PARAMETER);
        auto payload = driver::NewPayload<SetScalingWire>();
        payload.uid = *uid;
        payload.scaling = scaling;
        payload.customWidth = width;
        payload.customHeight = height;
        result = driver::SendEscape(ctx, payload);
    } else {
        result = ApplyScaling(ctx, displayBit, scaling, width, height);
    }
    PostAspectChange(ctx);
    return Reported(result);
}

Result GetScalingShort(const config::Context&, OVO_DISPLAY_SCALING_SHORT_DATA&) {
    // The older block cannot hold the query's answer.
    return Result::Status(E_FAIL);
}

Result PutScalingShort(const config::Context& ctx, OVO_DISPLAY_SCALING_SHORT_DATA& block) {
    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, block.displayBit);
    if (!uid) return Result::Failure(E_FAIL, OVOERROR_INCORRECT_DEVICE);
    auto payload = driver::NewPayload<SetScalingWire>();
    payload.uid = *uid;
    payload.scaling = block.scaling;
    if (const Result sent = driver::SendEscape(ctx, payload); !sent) return Reported(sent);
    config::BroadcastDisplayChange(ctx);
    return Result::Ok();
}

Result GetDriverScalingValues(const config::Context& ctx, OVO_DRIVER_SCALING_VALUES_DATA& block) {
    auto payload = driver::NewPayload<ScalingValuesWire>();
    payload.operation = kScalingValuesRead;
    payload.uid = block.uid;
    if (const Result sent = driver::SendEscape(ctx, payload); !sent) return Reported(sent);
    static_assert(sizeof block.values == sizeof payload.values);
    std::memcpy(block.values, payload.values, sizeof block.values);
    return Result::Ok();
}

Result PutDriverScalingValues(const config::Context& ctx, OVO_DRIVER_SCALING_VALUES_DATA& block) {
    auto payload = driver::NewPayload<ScalingValuesWire>();
    payload.operation = kScalingValuesWrite;
    payload.uid = block.uid;
    std::memcpy(payload.values, block.values, sizeof payload.values);
    if (const Result sent = driver::SendEscape(ctx, payload); !sent) return Reported(sent);

    // The new values take effect when the display's scaling is set again,
    // to the one the driver answered.
    const auto failed = [](const Result& r) { return Result::Failure(E_FAIL, r.error(), r.lastError()); };
    OVO_DISPLAY_CONFIG current{};
    if (const Result read = config::ReadCurrentConfig(ctx, current); !read) return failed(read);
    const std::optional<std::uint32_t> displayBit = driver::DeviceMaskFromUid(ctx, block.uid);
    if (!displayBit) return Result::Failure(E_FAIL, OVOERROR_INCORRECT_DEVICE);

    const std::uint32_t mode = current.operatingMode;
    std::size_t searched = 0;
    if (mode == config::kOpModeSingle) {
        searched = 1;
    } else if ((mode & (config::kOpModeClone | config::kOpModeExtended | config::kOpModeExtended3 |
                        config::kOpModeDriverExtended | config::kOpModesCollage)) != 0) {
        searched = kOvoDisplayConfigPaths;
    }
    std::optional<std::size_t> path;
    for (std::size_t i = 0; i < searched && !path; ++i) {
        if ((current.paths[i].displayBit & *displayBit) != 0) path = i;
    }
    if (!path) return Result::Failure(E_FAIL, OVOERROR_INCORRECT_DEVICE);

    const OVO_DISPLAY_CONFIG_PATH& shown = current.paths[*path];
    OVO_DISPLAY_SCALING_DATA request{};
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) request.displayBits[i] = current.paths[i].displayBit;
    request.operatingMode = mode;
    if (*path == 0) {
        request.display1Selected = 1;
    } else {
        request.displaySelected[*path - 1] = 1;
    }
    request.queryDisplayBit = shown.displayBit;
    request.width = shown.width;
    request.height = shown.height;
    request.refreshRate = shown.refreshRate;
    request.colour = shown.colorDepth;
    request.interlaced = shown.interlaced;
    request.scaling = payload.reapplyScaling;
    // The custom size in force goes along, so that a custom scaling the
    // driver asks to keep is not told a size of nothing.
    request.customX[kCustomSize] = current.customX[*path];
    request.customY[kCustomSize] = current.customY[*path];
    if (const Result put = PutScaling(ctx, request); !put) return failed(put);
    return Result::Ok();
}

}  // namespace kelp::features
