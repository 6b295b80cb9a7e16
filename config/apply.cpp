#include "config/apply.h"

#include "config/apply_database.h"
#include "config/apply_legacy.h"
#include "config/apply_steps.h"
#include "config/completion.h"
#include "config/current_config.h"
#include "config/notifications.h"
#include "driver/escape.h"
#include "driver/parameter_store.h"
#include "platform/registry_key.h"
#include "wire/apply.h"
#include "wire/payload.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kelp::config {

using namespace kelp::platform;

namespace {

// HKEY_CURRENT_USER: the translation-table build records here whether the
// driver reports a portrait panel.
constexpr char kPerPathKey[] = "Software\\Corvane\\Display\\kelpovo\\PerPath";
constexpr char kPortraitPanelValue[] = "PortraitPanel";

// The clone-rotation workaround of the driver: on while one clone display is
// turned by 90 degrees and the other by 270.
constexpr char kCloneRotationWorkaround[] = "EnableIDDC_WA";

struct Options {
    Reapply reapply = Reapply::No;
    // An apply made by the single-display step. It never takes that step
    // itself, so that no answer of the driver nests applies deeper than one
    // level.
    bool nested = false;
    Unreadable unreadable = Unreadable::Apply;
};

// Declared ahead because Apply and SingleDisplayStep call each other.
driver::Result Apply(const Context& ctx, OVO_DISPLAY_CONFIG& block, Options options);

// ---------------------------------------------------------------------------
// Collage set (escape 0x67)

driver::Result SetCollage(const Context& ctx, OVO_DISPLAY_CONFIG& block) {
    OVO_COLLAGE_CONFIG& collage = block.collage;
    // Other modes and layout 0 count as success with nothing sent.
    if ((block.operatingMode & kOpModesCollage) == 0 || collage.dwCollageLayout == 0) return driver::Result::Ok();
    std::array<std::uint32_t, kMaxDriverPaths> uids{};
    std::size_t displays = 0;
    ObjectTranslator translator(ctx);
    // Displays are packed from the front: the first path without a display bit ends the list. An
    // unknown display ends the whole step before any escape has changed the collage.
    for (; displays < kMaxDriverPaths && block.paths[displays].displayBit != 0; ++displays) {
        const std::optional<std::uint32_t> uid = translator.UidOfBit(block.paths[displays].displayBit);
        if (!uid) return driver::Result::Failure(E_FAIL, OVOERROR_INCORRECT_DEVICE);
        uids[displays] = *uid;
    }
    // A seam lies between two neighbours, so 2 displays have 1 and 3 have 2. Zero displays is
    // handled apart because the unsigned subtraction would wrap around.
    const std::size_t seams = displays == 0 ? 0 : std::min<std::size_t>(displays - 1, 2);

    auto payload = driver::NewPayload<CollageSetWire>();
    payload.bezelCorrection = collage.dwEnableBezelCorrection != 0 ? 1 : 0;
    payload.layout = collage.dwCollageLayout;
    // The whole array is copied; entries past the last display are zero from its initialisation.
    std::copy(uids.begin(), uids.end(), payload.uids);
    payload.seams = static_cast<std::uint32_t>(seams);
    if (collage.dwEnableBezelCorrection != 0) {
        // The driver's maximum bezel is the sum of the two displays' sizes;
        // a larger request is clamped to it.
        OVO_COLLAGE_CONFIG limits = collage;
        // The limits are read into a copy, so the caller's requested bezels survive. A failed read
        // ends the step before the set escape, as there would be nothing to clamp against.
        if (const driver::Result read =
                ReadCollageConfig(ctx, collage.dwCollageLayout, std::span(uids.data(), displays), limits);
            !read) {
            return read;
        }
        for (std::size_t k = 0; k < seams; ++k) {
            // Only the upper side is bounded: a request of 40 against a maximum of 25 sends 25,
            // while the block still says 40.
            payload.bezels[k].x = std::min<std::int32_t>(collage.bezelValues[k].lBezelX, limits.bezelValues[k].lMaxBezelX);
            payload.bezels[k].y = std::min<std::int32_t>(collage.bezelValues[k].lBezelY, limits.bezelValues[k].lMaxBezelY);
        }
    } else {
        // With the correction off, the values in the block are cleared too, so that it does not go
        // on showing bezels that are not in use.
        for (std::size_t k = 0; k < seams; ++k) {
            collage.bezelValues[k].lBezelX = 0;
            collage.bezelValues[k].lBezelY = 0;
        }
    }
    return driver::SendEscape(ctx, payload);
}

// ---------------------------------------------------------------------------
// The CCD apply

bool PortraitPanel(const Context& ctx) {
    // A missing value reads as 0, so without the record the panel counts as not portrait. Only the
    // exact value 1 turns the handling on.
    return ReadDwordOr(ctx.platform().registry(), kHkeyCurrentUser, kPerPathKey, kPortraitPanelValue, 0) == 1;
}

// A built-in portrait panel cloned: the other display turns a quarter
// further, so that both show the picture upright.
std::uint32_t PortraitCompanionRotation(std::uint32_t rotation) {
    // Each case moves one step down the cycle none, 90, 180, 270, with none wrapping to 270. A
    // value outside the four passes through unchanged.
    switch (rotation) {
    case kRotation90:
        return kRotationNone;
    case kRotation180:
        return kRotation90;
    case kRotation270:
        return kRotation180;
    case kRotationNone:
        return kRotation270;
    default:
        return rotation;
    }
}

// How many paths and modes of the arrays SetDisplayConfig is given, by
// operating mode; the clone-rotation workaround runs for the shared-source
// ones.
struct ArrayShape {
    std::uint32_t paths = 0;
    std::uint32_t modes = 0;
    bool cloneWorkaround = false;
};

// A display with its own source needs a source and a target mode, so 3 extended displays take 6.
// Displays that share a source need one source mode and a target each, so 3 clones take 4. A mode
// not listed gets zero paths and modes.
ArrayShape ShapeOf(std::uint32_t operatingMode) {
    switch (operatingMode) {
    case kOpModeSingle:
        return {1, 2, false};
    case kOpModeClone:
        return {2, 3, true};
    case kOpModeExtended:
        return {2, 4, false};
    case kOpModeExtended3:
        return {3, 6, false};
    case kOpModeClone3:
    case kOpModeCollage3Layout1:
    case kOpModeCollage3Layout2:
        return {3, 4, true};
    case kOpModeCollage2Layout1:
    case kOpModeCollage2Layout2:
        return {2, 3, true};
    default:
        return {};
    }
}

// Stands for "no rectangle given". One edge other than zero is enough for the display to count as
// placed.
bool AllZero(const OVO_DISPLAY_CONFIG_PATH& path) {
    return path.left == 0 && path.right == 0 && path.top == 0 && path.bottom == 0;
}

// Extended desktops: a display without a rectangle goes to the right of the
// one before it, at its top.
void PlaceExtendedDisplays(OVO_DISPLAY_CONFIG& block, std::uint32_t paths) {
    for (std::uint32_t i = 1; i < paths && i < kDisplayConfigPaths; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& previous = block.paths[i - 1];
        OVO_DISPLAY_CONFIG_PATH& path = block.paths[i];
        if (!AllZero(path)) continue;
        // Right of the previous display's right edge: taking the previous
        // width alone as the left edge would put a third display over the
        // second whenever the first is narrower.
        const std::int32_t previousLeft = i == 1 ? 0 : previous.left;
        path.left = EdgeAfter(previousLeft, previous.width);
        path.right = EdgeAfter(path.left, path.width);
        path.top = previous.top;
        path.bottom = previous.height;
    }
}

// Holds the driver's earlier setting for the length of one apply, so that a failure can be undone.
class CloneRotationWorkaround {
public:
    // Switches the driver's workaround on while the two clone displays are
    // turned opposite ways (90 and 270 degrees), off otherwise.
    void Set(const Context& ctx, const OVO_DISPLAY_CONFIG& block) {
        std::uint32_t current = 0;
        // A parameter that cannot be read counts as off.
        if (!driver::ReadDriverParameter(ctx, 1, kCloneRotationWorkaround, &current, 0)) current = 0;
        const std::uint32_t r0 = block.rotation[0];
        const std::uint32_t r1 = block.rotation[1];
        // The sum alone is not enough: with evenly spaced rotation codes, two displays both at 180
        // give the same sum as 90 and 270. The inequality rules that pair out.
        const std::uint32_t wanted = r0 != r1 && r0 + r1 == kRotation90 + kRotation270 ? 1 : 0;
        // Leaves before anything is remembered. This lets CcdApply call Set once per path: after a
        // successful switch the later calls find the wanted value and keep the first remembered
        // state.
        if (wanted == current) return;
        (void)driver::WriteDriverParameter(ctx, 1, kCloneRotationWorkaround, wanted, 0);
        previous_ = current;
    }
    // After a failed apply the driver gets its old state back.
    void Restore(const Context& ctx) const {
        if (previous_) (void)driver::WriteDriverParameter(ctx, 1, kCloneRotationWorkaround, *previous_, 0);
    }

private:
    // Empty as long as Set has written nothing, in which case Restore does nothing either.
    std::optional<std::uint32_t> previous_;
};

driver::Result CcdApply(const Context& ctx, OVO_DISPLAY_CONFIG& block, const DriverTopology& topology,
                        Reapply reapply, OVOErrorCode carried) {
    const AdapterLuid luid = AdapterLuidOf(ctx);
    const std::uint32_t mode = block.operatingMode;
    ObjectTranslator translator(ctx);
    std::array<std::uint32_t, kMaxDriverPaths> uids{};
    for (std::size_t i = 0; i < kMaxDriverPaths; ++i) {
        if (block.paths[i].displayBit != 0) uids[i] = translator.UidOfBit(block.paths[i].displayBit).value_or(0);
    }

    if ((mode & kOpModesClone) != 0 && ((block.paths[0].displayBit | block.paths[1].displayBit) & kBuiltInPanelBits) != 0 &&
        PortraitPanel(ctx)) {
        block.rotation[1] = PortraitCompanionRotation(block.rotation[0]);
    }

    if (NeedsDatabaseApply(ctx)) return ApplyFromDatabase(ctx, block, topology);

    TopologyTimingWire timing;
    if (const driver::Result r = ReadTopologyTiming(ctx, topology, timing); !r) return r;
    // An error an earlier step of this apply left standing ends it here,
    // answered S_OK: callers read the error from the header.
    if (carried != OVOERROR_NO_ERROR) return driver::Result::Refusal(carried);

    const bool shared = (mode & kOpModesSharedSource) != 0;
    const ArrayShape shape = ShapeOf(mode);
    // Room for every index a path can name: four paths, and in the
    // shared-source layout target modes up to index 4.
    std::array<DisplayConfigPath, kDisplayConfigPaths> paths{};
    std::array<DisplayConfigMode, 2 * kDisplayConfigPaths> modes{};
    std::uint32_t extraFlags = block.extraApplyFlags;
    CloneRotationWorkaround workaround;

    if (mode == kOpModeExtended || mode == kOpModeExtended3) PlaceExtendedDisplays(block, shape.paths);
    const std::size_t count = PresentPaths(block);
    for (std::size_t i = 0; i < count; ++i) {
        static constexpr std::uint32_t kSharedTargetMode[kDisplayConfigPaths] = {0, 2, 3, 4};
        OVO_DISPLAY_CONFIG_PATH& shown = block.paths[i];
        const std::uint32_t sourceIndex = shared ? 1 : static_cast<std::uint32_t>(2 * i + 1);
        const std::uint32_t targetIndex = shared ? kSharedTargetMode[i] : static_cast<std::uint32_t>(2 * i);
        const std::uint32_t uid = i < kMaxDriverPaths ? uids[i] : 0;
        const TimingRecordWire& signal = timing.timings[i];
        const std::uint32_t scanLineOrdering = CcdScanLineOrderingOf(shown);

        DisplayConfigPath& path = paths[i];
        path = DisplayConfigPath{};
        path.sourceAdapter = path.targetAdapter = luid;
        path.sourceId = shared ? 0 : static_cast<std::uint32_t>(i);
        path.targetId = uid;
        path.flags = kPathActive;
        path.sourceModeIndex = sourceIndex;
        path.targetModeIndex = targetIndex;
        path.scaling = 0;
        if (const auto scaling = CcdScalingOf(ctx, block, i, false, extraFlags)) path.scaling = *scaling;
        path.refreshNumerator = signal.vSyncNumerator;
        path.refreshDenominator = signal.vSyncDenominator;
        path.scanLineOrdering = scanLineOrdering;
        path.rotation = CcdRotationOf(block.rotation[i]);

        DisplayConfigMode& source = modes[sourceIndex];
        source = DisplayConfigMode{};
        source.infoType = kModeInfoTypeSource;
        source.id = path.sourceId;
        source.adapter = luid;
        source.width = shown.width;
        source.height = shown.height;
        source.pixelFormat = CcdPixelFormatOf(shown.colorDepth);
        if (i > 0 && (mode == kOpModeExtended || mode == kOpModeExtended3)) {
            source.positionX = shown.left;
            source.positionY = shown.top;
        }

        DisplayConfigMode& target = modes[targetIndex];
        target = DisplayConfigMode{};
        target.infoType = kModeInfoTypeTarget;
        target.id = uid;
        target.adapter = luid;
        FillTargetSignal(signal, scanLineOrdering, target);

        if (shape.cloneWorkaround) {
            extraFlags |= kSdcNoOptimization;
            workaround.Set(ctx, block);
        }
    }

    // What the driver was given for this apply is taken back when the
    // system does not take the arrangement, so that the driver and the
    // system go on agreeing on the old one.
    CustomScalingStep customScaling;
    if (const driver::Result r = customScaling.Run(ctx, block); !r) {
        workaround.Restore(ctx);
        return r;
    }

    const std::uint32_t flags = (reapply == Reapply::Yes ? kSdcApply | kSdcUseSuppliedDisplayConfig
                                                         : kSdcApply | kSdcUseSuppliedDisplayConfig | kSdcSaveToDatabase) |
                                extraFlags;
    block.extraApplyFlags = extraFlags;
    const std::uint32_t error = ctx.platform().displayConfig().Set(shape.paths, paths.data(), shape.modes, modes.data(), flags);
    if (error == kErrorSuccess) return driver::Result::Ok();
    customScaling.Undo(ctx);
    workaround.Restore(ctx);
    return driver::Result::SystemFailure(error);
}

// ---------------------------------------------------------------------------
// Strategies

driver::Result PathFirst(const Context& ctx, const OVO_DISPLAY_CONFIG& block, const ValidateAdviseWire& answer) {
    // Applies in two steps when the driver wants one path switched ahead of the others. The count
    // is bounded because it comes from the driver's answer and indexes the results.
    const std::uint32_t count = BoundedPathCount(answer.topology);
    std::optional<std::size_t> first;
    for (std::uint32_t k = 0; k < count && !first; ++k) {
        if (answer.pathResults[k] == kValidateSwitchPathFirst) first = k;
    }
    // The overall result asked for this strategy but no path carries the mark. It fails here,
    // before the display has been touched.
    if (!first) return driver::Result::Failure(E_FAIL);
    OVO_DISPLAY_CONFIG current{};
    if (const driver::Result read = ReadCurrentConfig(ctx, current); !read) return read;

    // The path the driver names keeps its current mode for a first apply.
    const std::size_t k = *first;
    // The display and its position stay as requested; only mode, rotation and scaling come from
    // the current state. If path 1 runs at 1024 x 768 and 1280 x 1024 is wanted, the first apply
    // changes path 0 and the second brings path 1 to its new size.
    OVO_DISPLAY_CONFIG step = block;
    OVO_DISPLAY_CONFIG_PATH& kept = step.paths[k];
    const OVO_DISPLAY_CONFIG_PATH& now = current.paths[k];
    kept.width = now.width;
    kept.height = now.height;
    kept.refreshRate = now.refreshRate;
    kept.colorDepth = now.colorDepth;
    std::memcpy(kept.reserved, now.reserved, sizeof kept.reserved);
    kept.interlaced = now.interlaced;
    kept.reserved2 = now.reserved2;
    step.rotation[k] = current.rotation[k];
    step.scaling[k] = current.scaling[k];
    step.customX[k] = current.customX[k];
    step.customY[k] = current.customY[k];
    if (const driver::Result r = CcdApply(ctx, step, answer.topology, Reapply::No, OVOERROR_NO_ERROR); !r) return r;
    // A fresh copy, because CcdApply writes into its block and the request here is const.
    OVO_DISPLAY_CONFIG requested = block;
    return CcdApply(ctx, requested, answer.topology, Reapply::No, OVOERROR_NO_ERROR);
}

// Takes over the first display alone. All else stays zero, including the extra apply flags and the
// TV settings mark, so nothing of a clone or collage leaks into the single mode.
OVO_DISPLAY_CONFIG SingleDisplayOf(const OVO_DISPLAY_CONFIG& from) {
    OVO_DISPLAY_CONFIG single{};
    single.operatingMode = kOpModeSingle;
    single.paths[0] = from.paths[0];
    single.rotation[0] = from.rotation[0];
    single.scaling[0] = from.scaling[0];
    single.customX[0] = from.customX[0];
    single.customY[0] = from.customY[0];
    return single;
}

driver::Result SingleDisplayStep(const Context& ctx, OVO_DISPLAY_CONFIG& block) {
    const Options nested{Reapply::No, true};
    OVO_DISPLAY_CONFIG single = SingleDisplayOf(block);
    // Tries the first display of the request, then the first display of the current configuration.
    // A failure of both is not final: the full request is still applied below, and its result is
    // the answer.
    if (!Apply(ctx, single, nested)) {
        OVO_DISPLAY_CONFIG current{};
        if (ReadCurrentConfig(ctx, current)) {
            single = SingleDisplayOf(current);
            (void)Apply(ctx, single, nested);
        }
    }
    // Runs the whole of Apply again with a new validation. Being nested, it goes on to an apply
    // even if the driver asks for the single display once more.
    return Apply(ctx, block, nested);
}

// ---------------------------------------------------------------------------
// ApplyDisplayConfig

driver::Result Apply(const Context& ctx, OVO_DISPLAY_CONFIG& block, Options options) {
    const std::uint32_t mode = block.operatingMode;
    if ((mode & kOpModesCollage) != 0) {
        block.collage.dwCollageLayout = (mode & kOpModesCollageLayout1) != 0 ? 1 : 2;
        if (const driver::Result r = SetCollage(ctx, block); !r) return r;
        for (std::size_t i = 1; i < kMaxDriverPaths && block.paths[i].displayBit != 0; ++i) {
            block.paths[i].refreshRate = block.paths[0].refreshRate;
            block.paths[i].interlaced = block.paths[0].interlaced;
        }
        block.extraApplyFlags |= kExtraFlagsCollage;
    } else if ((mode & kOpModesClone) != 0) {
        block.collage = OVO_COLLAGE_CONFIG{};
        block.extraApplyFlags |= kExtraFlagsClone;
    } else {
        block.collage = OVO_COLLAGE_CONFIG{};
    }

    if (block.tvSettingsValid == 1) (void)ApplyTvSettings(ctx, block);
    if (const driver::Result r = CompleteScaling(ctx, block); !r) return r;
    if (const driver::Result r = CompleteRotation(ctx, block); !r) return r;

    block.tvSettingsValid = 0;
    ValidateAdviseWire payload;
    if (const driver::Result r = ProposalOf(ctx, block, payload); !r) return r;

    // The simulator library stands in for the operating system's apply.
    if (const driver::SimulatorHook& simulator = ctx.object().simulator; simulator.enabled()) {
        const HRESULT hr = static_cast<HRESULT>(simulator.setCurrConfig(&payload));
        return SUCCEEDED(hr) ? driver::Result::Ok() : driver::Result::Status(hr);
    }

    const driver::Result validated = ValidateAndAdvise(ctx, payload, block);
    const OVOErrorCode carried = validated.reported() ? validated.error() : OVOERROR_NO_ERROR;

    if (options.reapply == Reapply::No) {
        bool readable = true;
        if (SameAsCurrent(ctx, block, &readable)) {
            if ((block.operatingMode & kOpModesCollage) != 0) BroadcastDisplayChange(ctx);
            return driver::Result::Ok();
        }
        if (!readable && options.unreadable == Unreadable::Skip) return driver::Result::Failure(E_FAIL);
    }

    NoticeConfigChange(ctx, kChangeBegins, payload.topology);
    driver::Result result;
    if ((payload.resultWord & kValidateSwitchPathFirst) != 0) {
        result = PathFirst(ctx, block, payload);
    } else if ((payload.resultWord & kValidateNeedsSingleDisplayStep) != 0 && !options.nested) {
        result = SingleDisplayStep(ctx, block);
    } else {
        result = CcdApply(ctx, block, payload.topology, options.reapply, carried);
    }
    NoticeConfigChange(ctx, kChangeEnds, payload.topology);
    return result;
}

}  // namespace

driver::Result ApplyDisplayConfig(const Context& ctx, OVO_DISPLAY_CONFIG& block, Reapply reapply,
                                  Unreadable unreadable) {
    return Apply(ctx, block, Options{reapply, false, unreadable});
}

// Chooses by the kind of display system. Reapply::No means that a request equal to the current
// configuration is compared and left alone.
driver::Result ApplyConfiguration(const Context& ctx, OVO_DISPLAY_CONFIG& block) {
    // Systems before Windows 7 have no SetDisplayConfig to speak of: their
    // changes go through the driver's video present network.
    if (ctx.object().legacyDisplay) return ApplyDisplayConfigLegacy(ctx, block);
    return ApplyDisplayConfig(ctx, block, Reapply::No);
}

driver::Result PutDisplayConfig(const Context& ctx, OVO_DISPLAY_CONFIG& block) { return ApplyConfiguration(ctx, block); }

}  // namespace kelp::config
