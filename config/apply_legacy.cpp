#include "config/apply_legacy.h"

#include "config/apply_steps.h"
#include "config/current_config.h"
#include "config/notifications.h"
#include "driver/display_inventory.h"
#include "driver/escape.h"
#include "driver/parameter_store.h"
#include "wire/apply.h"
#include "wire/payload.h"

#include <array>
#include <optional>
#include <utility>

namespace kelp::config {

using namespace kelp::platform;

namespace {

// Tested as a mask, so a mode sharing a bit with any of these three counts as placed.
constexpr std::uint32_t kLegacyPlacedModes = kOpModeExtended | kOpModeExtended3 | kOpModeDriverExtended;
constexpr std::uint16_t kRotationUnknown = 0xFFFF;

bool Turned(std::uint32_t rotation) { return rotation == kRotation90 || rotation == kRotation270; }

// `rotation` is the current one, because the current size is reported turned. At 90 degrees a
// wanted 1920x1080 matches a current 1080x1920: 1920 equals its height and 1080 its width.
bool PathDiffers(const OVO_DISPLAY_CONFIG_PATH& want, const OVO_DISPLAY_CONFIG_PATH& have, std::uint32_t rotation) {
    const bool sameSize = Turned(rotation) ? want.width == have.height && want.height == have.width
                                           : want.width == have.width && want.height == have.height;
    return !sameSize || want.refreshRate != have.refreshRate || want.colorDepth != have.colorDepth ||
           want.displayBit != have.displayBit;
}

// A scaling that is not given never counts as a difference, but the custom offsets are compared
// whatever the scaling is.
bool ScalingDiffers(const OVO_DISPLAY_CONFIG& block, const OVO_DISPLAY_CONFIG& current, std::size_t i) {
    return (block.scaling[i] != kScalingNotGiven && block.scaling[i] != current.scaling[i]) ||
           block.customX[i] != current.customX[i] || block.customY[i] != current.customY[i];
}

// The paths whose scaling or TV settings the decision compares, by mode:
// path 1 beyond a single display, path 2 beyond two-display extended, path 3
// only in the modes past three-display extended.
bool PathCounts(std::uint32_t mode, std::size_t i) {
    switch (i) {
    case 0:
        return true;
    case 1:
        return mode != kOpModeSingle;
    case 2:
        return mode > kOpModeExtended;
    default:
        return mode >= 0x0011;
    }
}

class Vidpn {
public:
    explicit Vidpn(const Context& ctx) : ctx_(ctx) {}

    NtStatus Change(const DriverTopology& topology, const OVO_DISPLAY_CONFIG& target, bool waitForModes) const {
        Platform& platform = ctx_.platform();
        const auto& entries = ctx_.object().kernelEntries;
        const std::string& name = ctx_.object().currentDeviceName;
        std::optional<ScopedDc> dc;
        dc.emplace(platform.deviceContexts(), nullptr, name.c_str());
        if (dc->get() == 0) dc.emplace(platform.deviceContexts(), "DISPLAY", nullptr);
        const DcHandle used = dc->get();
        AdapterHandle adapter = 0;
        const NtStatus opened =
            platform.kernelThunks().OpenAdapterFromHdc(entries[driver::KernelThunk::OpenAdapterFromHdc], used, &adapter);
        if (adapter == 0) return opened != kStatusSuccess ? opened : kStatusUnsuccessful;
        const NtStatus status = platform.kernelThunks().InvalidateActiveVidPn(
            entries[driver::KernelThunk::InvalidateActiveVidPn], adapter, &topology, sizeof topology);
        if (status == kStatusSuccess) {
            for (int poll = 0; poll < kVidPnPolls; ++poll) {
                if (poll > 0) platform.systemInfo().Sleep(kVidPnPollMilliseconds);
                if (Arrived(target, waitForModes)) break;
            }
        }
        platform.kernelThunks().CloseAdapter(entries[driver::KernelThunk::CloseAdapter], adapter);
        return status;
    }

private:
    bool Arrived(const OVO_DISPLAY_CONFIG& target, bool waitForModes) const {
        OVO_DISPLAY_CONFIG current{};
        // A failed read counts as not arrived yet, which leaves the remaining polls to try again.
        if (!ReadCurrentConfig(ctx_, current) || current.operatingMode != target.operatingMode) return false;
        if (!waitForModes) return true;
        for (std::size_t i = 0; i < 2; ++i) {
            const OVO_DISPLAY_CONFIG_PATH& want = target.paths[i];
            const OVO_DISPLAY_CONFIG_PATH& have = current.paths[i];
            if (want.width != have.width || want.height != have.height || want.colorDepth != have.colorDepth ||
                want.refreshRate != have.refreshRate) {
                return false;
            }
        }
        return true;
    }

    const Context& ctx_;
};

// The current first display alone, as the driver topology that sets it.
DriverTopology FirstDisplayAlone(const Context& ctx, const OVO_DISPLAY_CONFIG& current) {
    DriverTopology topology{};
    topology.pathCount = 1;
    DriverPath& path = topology.paths[0];
    const OVO_DISPLAY_CONFIG_PATH& shown = current.paths[0];
    path.sourceId = 0;
    // A display the translator does not know goes out with uid 0.
    path.uid = ObjectTranslator(ctx).UidOfBit(shown.displayBit).value_or(0);
    path.ordinal = 1;
    path.modeInfoType = kPathPinned;
    // The mode goes out in landscape and the turn travels in the rotation field: a current
    // 1080x1920 is written as 1920x1080.
    const bool portrait = shown.width < shown.height;
    path.mode.width = portrait ? shown.height : shown.width;
    path.mode.height = portrait ? shown.width : shown.height;
    path.mode.colorFormat = shown.colorDepth;
    path.mode.colorFormat2 = shown.colorDepth;
    path.mode.refreshRate = shown.refreshRate;
    path.mode.scanOrder = shown.interlaced == 1 ? kScanOrderInterlaced : kScanOrderProgressive;
    const std::uint32_t rotation = current.rotation[0];
    // Only the four known rotations pass; any other value becomes kRotationUnknown instead of
    // being cut down to 16 bits.
    path.mode.rotation = rotation == kRotation90 || rotation == kRotation180 || rotation == kRotation270 ||
                                 rotation == kRotationNone
                             ? static_cast<std::uint16_t>(rotation)
                             : kRotationUnknown;
    path.mode.current.Set(static_cast<std::uint16_t>(current.scaling[0]), static_cast<std::uint16_t>(current.customX[0]),
                          static_cast<std::uint16_t>(current.customY[0]));
    return topology;
}

// The colour-depth toggle: a scaling or TV change alone is no mode change to
// the driver, so the chosen paths are first set at the other colour depth.
// True when the driver took the toggled depths.
bool ToggleColourDepth(const Context& ctx, const Vidpn& vidpn, const OVO_DISPLAY_CONFIG& block,
                       const OVO_DISPLAY_CONFIG& current, DriverTopology topology, const TvChanges& tv) {
    std::array<bool, kMaxDriverPaths> chosen{};
    const std::uint32_t mode = block.operatingMode;
    if (mode == kOpModeSingle) {
        chosen[0] = current.operatingMode == kOpModeSingle;
    } else if (mode == kOpModeClone) {
        chosen[0] = chosen[1] = current.operatingMode == kOpModeClone;
    } else if ((mode & kOpModesOwnSource) != 0 && current.operatingMode == mode) {
        for (std::size_t i = 0; i < kMaxDriverPaths; ++i) {
            chosen[i] = ScalingDiffers(block, current, i) || (i < 2 ? tv.overscan[i] : tv.format[i]);
        }
    }
    const std::uint16_t toggled = block.paths[0].colorDepth == 16 ? 32 : 16;
    const std::uint32_t count = BoundedPathCount(topology);
    bool any = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!chosen[i]) continue;
        topology.paths[i].mode.colorFormat = toggled;
        topology.paths[i].mode.colorFormat2 = toggled;
        any = true;
    }
    if (!any) return false;
    const bool taken = vidpn.Change(topology, block, true) == kStatusSuccess;
    ctx.platform().systemInfo().Sleep(kColourTogglePauseMilliseconds);
    return taken;
}

// `current` receives the configuration the decision was made on; `toggled`
// whether the colour-depth toggle changed the displays first.
bool DecideAndApply(const Context& ctx, const Vidpn& vidpn, const OVO_DISPLAY_CONFIG& block,
                    const DriverTopology& topology, const TvChanges& tv, OVO_DISPLAY_CONFIG& current, bool& toggled) {
    toggled = false;
    if (!ReadCurrentConfig(ctx, current)) return false;
    const std::uint32_t mode = block.operatingMode;
    const bool differs = PathDiffers(block.paths[0], current.paths[0], current.rotation[0]) ||
                         (mode != kOpModeSingle && PathDiffers(block.paths[1], current.paths[1], current.rotation[1]));
    bool toggle = false;
    if (!differs) {
        std::uint32_t workaround = 0;
        std::uint32_t independent = 0;
        const bool cloneRotation =
            mode == kOpModeClone && block.rotation[0] == block.rotation[1] && block.rotation[0] == current.rotation[0] &&
            driver::ReadDriverParameter(ctx, 1, kCloneRotationWorkaroundParameter, &workaround, 0) && workaround == 1 &&
            driver::ReadDriverParameter(ctx, 1, kIndependentRotationParameter, &independent, 0) &&
            independent == kIndependentRotation;
        bool scaling = false;
        for (std::size_t i = 0; i < PresentPaths(block); ++i) {
            if (PathCounts(mode, i)) scaling = scaling || ScalingDiffers(block, current, i);
        }
        bool tvChanged = tv.overscan[0] || tv.overscan[1];
        for (const bool changed : tv.format) tvChanged = tvChanged || changed;
        toggle = cloneRotation || scaling || tvChanged;
    } else {
        toggle = mode == kOpModeExtended;
    }
    if (toggle) toggled = ToggleColourDepth(ctx, vidpn, block, current, topology, tv);
    return vidpn.Change(topology, block, true) == kStatusSuccess;
}

// The driver keeps no earlier configuration to go back to: an apply whose
// change the driver refused after an earlier change of this apply (the
// first display set alone, the colour-depth toggle) sets the configuration
// it started from again, so that the displays are not left half-way.
void PutBack(const Context& ctx, const Vidpn& vidpn, OVO_DISPLAY_CONFIG previous) {
    for (OVO_DISPLAY_CONFIG_PATH& path : previous.paths) {
        if (path.width < path.height) std::swap(path.width, path.height);
    }
    ValidateAdviseWire payload;
    if (!ProposalOf(ctx, previous, payload)) return;
    for (std::uint32_t i = 0; i < BoundedPathCount(payload.topology); ++i) {
        DriverCompensation& compensation = payload.topology.paths[i].mode.current;
        if (compensation.scaling == kScalingCustom) compensation.scaling = kScalingDriverIdentity;
    }
    (void)vidpn.Change(payload.topology, previous, true);
}

// ChangeDisplaySettingsEx for the later displays of an extended desktop, then
// one call without a device to apply them together. False when a display
// could not be placed or the system did not apply the positions: the
// arrangement stands, but not where the caller put its displays.
bool PlaceDisplays(const Context& ctx, const OVO_DISPLAY_CONFIG& block) {
    (void)driver::RefreshDisplayInventory(ctx);
    const auto names = driver::DisplayDeviceList(ctx);
    DisplayDevices& devices = ctx.platform().displayDevices();
    const std::size_t count = PresentPaths(block);
    bool interlaced = false;
    for (std::size_t i = 1; i < count; ++i) interlaced = interlaced || block.paths[i].interlaced == 1;
    std::int32_t nextLeft = block.paths[0].width;
    bool placed = count <= names.size();
    for (std::size_t i = 1; i < count && i < names.size(); ++i) {
        const OVO_DISPLAY_CONFIG_PATH& path = block.paths[i];
        DisplayMode mode;
        mode.fields = kDmPosition | kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight | kDmDisplayFrequency |
                      (interlaced ? kDmDisplayFlags : 0);
        mode.width = path.width;
        mode.height = path.height;
        mode.bitsPerPel = path.colorDepth;
        mode.frequency = path.refreshRate;
        if (path.interlaced == 1) {
            mode.displayFlags = kDmInterlaced;
            mode.frequency = path.refreshRate / 2;
        }
        if (path.left != 0 || path.right != 0 || path.top != 0 || path.bottom != 0) {
            mode.positionX = path.left;
            mode.positionY = path.top;
        } else {
            // Beside the displays placed before it: the first display's width
            // alone would put a third display over the second.
            mode.positionX = nextLeft;
            mode.positionY = 0;
            DisplayMode shown;
            if (devices.EnumDisplaySettings(names[i].c_str(), kEnumCurrentSettings, false, &shown) &&
                (shown.positionX != 0 || shown.positionY != 0)) {
                mode.positionX = shown.positionX;
                mode.positionY = shown.positionY;
            }
        }
        nextLeft = mode.positionX + static_cast<std::int32_t>(path.width);
        placed = devices.ChangeDisplaySettings(names[i].c_str(), &mode, kCdsTest) == kDispChangeSuccessful &&
                 devices.ChangeDisplaySettings(names[i].c_str(), &mode, kCdsUpdateRegistry | kCdsNoReset) ==
                     kDispChangeSuccessful &&
                 placed;
    }
    return devices.ChangeDisplaySettings(nullptr, nullptr, 0) == kDispChangeSuccessful && placed;
}

}  // namespace

NtStatus ChangeVideoPresentNetwork(const Context& ctx, const DriverTopology& topology, const OVO_DISPLAY_CONFIG& target,
                                   bool waitForModes) {
    // A temporary is enough, as Vidpn carries no state from one change to the next.
    return Vidpn(ctx).Change(topology, target, waitForModes);
}

driver::Result ApplyDisplayConfigLegacy(const Context& ctx, OVO_DISPLAY_CONFIG& block) {
    const bool notify = PersistenceSwitchOn(ctx);
    const Vidpn vidpn(ctx);

    // The driver takes portrait modes in landscape.
    std::array<bool, kMaxDriverPaths> swapped{};
    for (std::size_t i = 0; i < kMaxDriverPaths; ++i) {
        OVO_DISPLAY_CONFIG_PATH& path = block.paths[i];
        if (path.width < path.height) {
            std::swap(path.width, path.height);
            swapped[i] = true;
        }
    }
    TvChanges tv;
    if (block.tvSettingsValid == 1) {
        tv = ApplyTvSettings(ctx, block);
        block.tvSettingsValid = 0;
    }

    driver::Result result;
    ValidateAdviseWire payload;
    if (result = ProposalOf(ctx, block, payload); result) result = ValidateAndAdvise(ctx, payload, block);
    CustomScalingStep customScaling;
    if (result) result = customScaling.Run(ctx, block);
    if (result) {
        // Custom scaling is switched by its own escape; the topology carries
        // such a display with the driver's own scaling.
        for (std::uint32_t i = 0; i < BoundedPathCount(payload.topology); ++i) {
            DriverCompensation& compensation = payload.topology.paths[i].mode.current;
            if (compensation.scaling == kScalingCustom) compensation.scaling = kScalingDriverIdentity;
        }

        const std::uint32_t mode = block.operatingMode;
        const bool placed = (mode & kLegacyPlacedModes) != 0;
        std::optional<OVO_DISPLAY_CONFIG> setAlone;
        if (placed) {
            OVO_DISPLAY_CONFIG current{};
            if (ReadCurrentConfig(ctx, current)) {
                bool displaysMoved = false;
                for (std::size_t i = 0; i < kDisplayConfigPaths; ++i) {
                    displaysMoved = displaysMoved || block.paths[i].displayBit != current.paths[i].displayBit;
                }
                const bool primaryMoves = current.operatingMode == mode &&
                                          current.paths[1].displayBit == block.paths[0].displayBit;
                if (primaryMoves || ((mode == kOpModeExtended3 || mode == kOpModeDriverExtended) && displaysMoved)) {
                    auto step = driver::NewPayload<SingleDisplayStepWire>();
                    (void)driver::SendEscape(ctx, step);
                    if (vidpn.Change(FirstDisplayAlone(ctx, current), current, false) == kStatusSuccess) {
                        setAlone = current;
                    }
                }
            }
        }

        OVO_DISPLAY_CONFIG decidedOn{};
        bool toggled = false;
        const bool applied = DecideAndApply(ctx, vidpn, block, payload.topology, tv, decidedOn, toggled);
        result = applied ? driver::Result::Ok() : driver::Result::Failure(E_FAIL);
        if (!applied) {
            customScaling.Undo(ctx);
            if (setAlone) {
                PutBack(ctx, vidpn, *setAlone);
            } else if (toggled) {
                PutBack(ctx, vidpn, decidedOn);
            }
        }
        if (placed) {
            for (std::size_t i = 0; i < kMaxDriverPaths; ++i) {
                if (swapped[i]) std::swap(block.paths[i].width, block.paths[i].height);
            }
            // A change the driver refused leaves the displays where they
            // are. Positions the system did not take are reported; the
            // arrangement the driver took stands.
            if (applied && !PlaceDisplays(ctx, block)) result = driver::Result::Failure(E_FAIL);
        }
    }
    if (notify) NotifyPersistence(ctx);
    return result;
}

}  // namespace kelp::config
