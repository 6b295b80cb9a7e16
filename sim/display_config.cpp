/*
 * Translates between the driver model's topology and the path and mode arrays of the Windows
 * display configuration calls. For queries, Reported chooses the saved database or the active
 * configuration, which Current builds from the model unless activeOverride supplies it. DoSet goes
 * the other way: it checks the flags, has Describe turn the arrays into an arrangement, lets
 * CheckArrangement judge it and only then applies it. The first successful apply fills the
 * database from the old state if it is empty, and an apply also drops activeOverride so that later
 * queries show the model again.
 */
#include "sim/display_config.h"

#include "sim/arrangement.h"
#include "sim/machine.h"
#include "sim/topology.h"

#include <utility>

namespace kelp::sim {

using namespace kelp::platform;

namespace {

// BitsOfPixelFormat is the way back. Any depth other than 8, 16 or 24 is reported as format 4,
// which reads back as 32 bits.
std::uint32_t PixelFormatOfBits(std::uint32_t bits) {
    switch (bits) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    default:
        return 4;
    }
}

// The driver's 1, 2 and 4 become 2, 3 and 4; every other value, 8 among them, becomes 1.
// DriverRotationOf must stay the inverse, or a queried configuration would turn displays when it
// is set again.
std::uint32_t CcdRotationOf(std::uint16_t rotation) {
    switch (rotation) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 4:
        return 4;
    default:
        return 1;
    }
}

// DISPLAYCONFIG_SCALING of the driver's scaling: custom and the driver's own
// scaling show as identity.
std::uint32_t CcdScalingOf(std::uint16_t scaling) {
    // The scaling switch in Describe undoes this mapping, except that everything folded into 1
    // comes back as 64.
    switch (scaling) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 4:
        return 4;
    default:
        return 1;
    }
}

}  // namespace

// Each path refers to its modes by index into the second array, so the two arrays belong together
// and modes must not be reordered or filtered afterwards.
void SimDisplayConfig::Current(std::vector<DisplayConfigPath>* paths, std::vector<DisplayConfigMode>* modes) const {
    paths->clear();
    modes->clear();
    // The override is handed out as it stands, without comparing it to the model.
    if (activeOverride) {
        *paths = activeOverride->paths;
        *modes = activeOverride->modes;
        return;
    }
    const DriverModel& model = machine_->driverModel;
    for (const SimTopologyPath& topologyPath : model.topology.paths) {
        // The driver's source-less paths are its own; the system shows no
        // desktop on them.
        if (topologyPath.source == kSimNoSource) continue;
        const auto current = CurrentModeOf(model, topologyPath.uid);
        // A path whose display has no current mode is left out, so fewer paths can be reported
        // than the topology holds.
        if (!current) continue;
        const SimDisplay* display = nullptr;
        for (const SimDisplay& candidate : model.displays) {
            if (candidate.uid == topologyPath.uid) display = &candidate;
        }
        if (display == nullptr) continue;
        const SimDisplayDevice& device = model.displayDevices[static_cast<std::size_t>(display->device)];

        const AdapterLuid luid = SimAdapterLuid(device.adapter);
        DisplayConfigPath path;
        path.sourceAdapter = luid;
        path.targetAdapter = luid;
        path.sourceId = topologyPath.source;
        path.targetId = topologyPath.uid;
        path.rotation = CcdRotationOf(current->rotation);
        path.scaling = CcdScalingOf(topologyPath.scaling.current);
        path.sourceStatus = kPathStatusInUse;
        path.targetStatus = kPathStatusInUse;
        path.refreshNumerator = current->refreshRate;
        // Rates are whole hertz in the model, hence a denominator of 1 here and in the target's
        // sync rates.
        path.refreshDenominator = 1;
        // Scan order 2 is interlaced; anything else is reported as progressive.
        path.scanLineOrdering = topologyPath.scanOrder == 2 ? 2 : 1;

        // Paths on one source (clone, collage) share its source mode.
        for (std::size_t m = 0; m < modes->size(); ++m) {
            const DisplayConfigMode& mode = (*modes)[m];
            if (mode.infoType == kModeInfoTypeSource && mode.id == topologyPath.source) {
                path.sourceModeIndex = static_cast<std::uint32_t>(m);
            }
        }
        // Only the first path on a source gets here and adds the mode. The test relies on a fresh
        // path starting with kModeIndexInvalid.
        if (path.sourceModeIndex == kModeIndexInvalid) {
            DisplayConfigMode source;
            source.infoType = kModeInfoTypeSource;
            source.id = topologyPath.source;
            source.adapter = luid;
            // The desktop as the display device has it.
            source.width = device.current->width;
            source.height = device.current->height;
            source.pixelFormat = PixelFormatOfBits(device.current->bitsPerPel);
            source.positionX = current->x;
            source.positionY = current->y;
            // Taken before the push, when the array's size is the slot the new mode is about to
            // fill.
            path.sourceModeIndex = static_cast<std::uint32_t>(modes->size());
            modes->push_back(source);
        }

        DisplayConfigMode target;
        target.infoType = kModeInfoTypeTarget;
        target.id = topologyPath.uid;
        target.adapter = luid;
        target.activeWidth = current->width;
        target.activeHeight = current->height;
        // The blanking is made up as an eighth of the width and a 24th of the height. For
        // 1920x1080 at 60 Hz the totals are 2160x1125, the line rate is 67500 and the pixel rate
        // 145800000.
        target.totalWidth = current->width + current->width / 8;
        target.totalHeight = current->height + current->height / 24;
        target.vSyncNumerator = current->refreshRate;
        target.vSyncDenominator = 1;
        target.hSyncNumerator = current->refreshRate * target.totalHeight;
        target.hSyncDenominator = 1;
        // Widened before multiplying, because the product can pass 32 bits: 7680x4320 at 120 Hz
        // gives 540000 * 8640 = 4665600000.
        target.pixelRate = static_cast<std::uint64_t>(target.hSyncNumerator) * target.totalWidth;
        target.scanLineOrdering = path.scanLineOrdering;
        // Target modes are not shared: each path adds its own, even when its source mode was
        // already there.
        path.targetModeIndex = static_cast<std::uint32_t>(modes->size());
        modes->push_back(target);

        paths->push_back(path);
    }
}

std::uint32_t SimDisplayConfig::DoGetBufferSizes(std::uint32_t flags, std::uint32_t* pathCount,
                                               std::uint32_t* modeCount) {
    const auto call = machine_->Call();
    // Null counts are refused before the fault is asked, so such a call is not counted as a
    // DisplayConfigQuery.
    if (pathCount == nullptr || modeCount == nullptr) return kErrorInvalidParameter;
    if (machine_->faults.Strikes(SimCall::DisplayConfigQuery)) return machine_->faults.error();
    if (failWith != 0) return failWith;
    if ((flags & (kQdcAllPaths | kQdcOnlyActivePaths | kQdcDatabaseCurrent)) == 0) return kErrorInvalidParameter;
    const SimCcdConfig reported = Reported(flags);
    *pathCount = static_cast<std::uint32_t>(reported.paths.size());
    *modeCount = static_cast<std::uint32_t>(reported.modes.size());
    // Runs after the counts are written, so a hook that changes the configuration leaves the
    // caller with stale sizes. The hook is emptied before it is called, so it runs once and may
    // install another or query again without looping.
    if (afterNextSizeQuery) std::exchange(afterNextSizeQuery, nullptr)();
    return kErrorSuccess;
}

std::uint32_t SimDisplayConfig::DoQuery(std::uint32_t flags, std::uint32_t* pathCount, DisplayConfigPath* paths,
                                      std::uint32_t* modeCount, DisplayConfigMode* modes) {
    const auto call = machine_->Call();
    if (recordCalls) queries.push_back(flags);
    if (pathCount == nullptr || modeCount == nullptr) return kErrorInvalidParameter;
    if (machine_->faults.Strikes(SimCall::DisplayConfigQuery)) return machine_->faults.error();
    if (failWith != 0) return failWith;
    if ((flags & (kQdcAllPaths | kQdcOnlyActivePaths | kQdcDatabaseCurrent)) == 0) return kErrorInvalidParameter;
    // Imitates a configuration that grew after its size was asked. The number falls with each such
    // answer, so a caller that keeps retrying gets through in the end.
    if (outgrownQueries > 0) {
        --outgrownQueries;
        return kErrorInsufficientBuffer;
    }
    const SimCcdConfig reported = Reported(flags);
    const std::vector<DisplayConfigPath>& currentPaths = reported.paths;
    const std::vector<DisplayConfigMode>& currentModes = reported.modes;
    // Both arrays must be large enough, or nothing is written. The caller's counts are not raised
    // to the needed sizes, so it has to ask DoGetBufferSizes again.
    if (*pathCount < currentPaths.size() || *modeCount < currentModes.size()) return kErrorInsufficientBuffer;
    // A null array is accepted only when there is nothing to put in it.
    if ((paths == nullptr && !currentPaths.empty()) || (modes == nullptr && !currentModes.empty())) {
        return kErrorInvalidParameter;
    }
    for (std::size_t i = 0; i < currentPaths.size(); ++i) paths[i] = currentPaths[i];
    for (std::size_t i = 0; i < currentModes.size(); ++i) modes[i] = currentModes[i];
    *pathCount = static_cast<std::uint32_t>(currentPaths.size());
    *modeCount = static_cast<std::uint32_t>(currentModes.size());
    // By now the counts hold what was written, not the room offered: a caller with room for 4
    // paths that receives 2 finds 2.
    return kErrorSuccess;
}

SimCcdConfig SimDisplayConfig::Reported(std::uint32_t flags) const {
    // Until a database exists, a request for it gets the active configuration. A request for all
    // paths also gets just the active ones.
    if ((flags & kQdcDatabaseCurrent) != 0 && database) return *database;
    SimCcdConfig config;
    Current(&config.paths, &config.modes);
    return config;
}

namespace {

// SetDisplayConfig flags beyond the ones the service names.
constexpr std::uint32_t kSdcTopologyFlags = 0x0000001F;  // SDC_TOPOLOGY_* and SDC_USE_DATABASE_CURRENT
// Compared for equality with the topology bits, so all four low bits must be set and bit 4 clear;
// a part of them is refused.
constexpr std::uint32_t kSdcUseDatabaseCurrent = 0x0000000F;
constexpr std::uint32_t kSdcKnownFlags = 0x0000FFFF;

// Has no fallback, unlike PixelFormatOfBits: an unknown format makes Describe refuse the path.
std::optional<std::uint32_t> BitsOfPixelFormat(std::uint32_t format) {
    switch (format) {
    case 1:
        return 8;
    case 2:
        return 16;
    case 3:
        return 24;
    case 4:
        return 32;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint16_t> DriverRotationOf(std::uint32_t ccdRotation) {
    switch (ccdRotation) {
    case 1:
        return 8;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 4;
    default:
        return std::nullopt;
    }
}

// Rounds to the nearest whole hertz: 60000/1001 gives 60500/1001 = 60, where plain division would
// give 59. A zero denominator gives 0, which Describe takes as no rate given.
std::uint32_t RoundedRate(std::uint32_t numerator, std::uint32_t denominator) {
    return denominator == 0 ? 0 : (numerator + denominator / 2) / denominator;
}

// The arrangement that supplied arrays describe, or why Windows would refuse
// them.
struct Described {
    SimArrangement arrangement;
    // Empty means the arrangement can be used. When it is set, the arrangement may hold just the
    // paths read before the refusal.
    std::string refusal;
};

// Handles each active path in turn, then evens out the sizes of paths that share a source. With
// allowChanges, missing modes and rates are filled from what the display's device shows now;
// without it they are grounds for refusal.
Described Describe(const DriverModel& model, std::uint32_t pathCount, const DisplayConfigPath* paths,
                   std::uint32_t modeCount, const DisplayConfigMode* modes, bool allowChanges) {
    Described out;
    const auto refuse = [&](std::string why) {
        out.refusal = std::move(why);
        return out;
    };
    for (std::uint32_t i = 0; i < pathCount; ++i) {
        const DisplayConfigPath& path = paths[i];
        // Inactive paths are skipped unchecked, but they still count in the path numbers that
        // refusals quote.
        if ((path.flags & kPathActive) == 0) continue;
        const std::string which = "path " + std::to_string(i);
        const int adapter = AdapterOfLuid(model, path.sourceAdapter);
        // Source and target must lie on one adapter, and the model must know it.
        if (adapter < 0 || !(path.targetAdapter == path.sourceAdapter)) return refuse(which + ": unknown adapter");

        const DisplayConfigMode* source = nullptr;
        if (path.sourceModeIndex != kModeIndexInvalid) {
            if (path.sourceModeIndex >= modeCount) return refuse(which + ": source mode index out of range");
            source = &modes[path.sourceModeIndex];
            // The index alone proves little, since both kinds of mode share one array. Type, id
            // and adapter must all fit, so a path cannot borrow another source's mode.
            if (source->infoType != kModeInfoTypeSource || source->id != path.sourceId ||
                !(source->adapter == path.sourceAdapter)) {
                return refuse(which + ": its source mode is not the mode of its source");
            }
        } else if (!allowChanges) {
            return refuse(which + ": no source mode");
        }
        const DisplayConfigMode* target = nullptr;
        if (path.targetModeIndex != kModeIndexInvalid) {
            if (path.targetModeIndex >= modeCount) return refuse(which + ": target mode index out of range");
            target = &modes[path.targetModeIndex];
            if (target->infoType != kModeInfoTypeTarget || target->id != path.targetId ||
                !(target->adapter == path.targetAdapter)) {
                return refuse(which + ": its target mode is not the mode of its target");
            }
        } else if (!allowChanges) {
            return refuse(which + ": no target mode");
        }

        SimActivePath active;
        active.uid = path.targetId;
        active.adapter = adapter;
        active.source = path.sourceId;
        // The rotation goes in before the sizes below are worked out, because they ask
        // active.turned().
        const auto rotation = DriverRotationOf(path.rotation);
        if (!rotation) return refuse(which + ": rotation " + std::to_string(path.rotation));
        active.rotation = *rotation;
        switch (path.scaling) {
        case 1:  // identity: the driver's own (or custom) scaling
            active.scaling = 64;
            break;
        case 2:
            active.scaling = 1;
            break;
        case 3:
            active.scaling = 2;
            break;
        case 4:
            active.scaling = 4;
            break;
        case 128:  // preferred: the display keeps its scaling
            break;
        default:
            return refuse(which + ": scaling " + std::to_string(path.scaling));
        }
        // Values 2 and 3 are the two field orders of an interlaced signal; the arrangement does
        // not keep which one it was.
        active.interlaced = path.scanLineOrdering == 2 || path.scanLineOrdering == 3;
        active.refreshRate = RoundedRate(path.refreshNumerator, path.refreshDenominator);
        // The path's own rate comes first, then the target mode's. If both are missing, the
        // current rate of the device is tried near the end of the loop.
        if (active.refreshRate == 0 && target != nullptr) {
            active.refreshRate = RoundedRate(target->vSyncNumerator, target->vSyncDenominator);
        }

        // The size the display shows: its signal's, or the desktop's when
        // the system is left to choose the signal.
        const SimDisplayDevice* shown = nullptr;
        for (const SimDisplay& display : model.displays) {
            if (display.uid == active.uid && display.device >= 0) {
                shown = &model.displayDevices[static_cast<std::size_t>(display.device)];
            }
        }
        if (source != nullptr) {
            const auto bits = BitsOfPixelFormat(source->pixelFormat);
            if (!bits) return refuse(which + ": pixel format " + std::to_string(source->pixelFormat));
            active.bitsPerPel = *bits;
            active.x = source->positionX;
            active.y = source->positionY;
        } else if (shown != nullptr && shown->current) {
            active.bitsPerPel = shown->current->bitsPerPel;
        }
        std::uint32_t nativeWidth = 0;
        std::uint32_t nativeHeight = 0;
        // The signal size comes from the target mode if there is one, then from the desktop asked
        // for, then from the desktop shown now. If none is known it stays 0x0.
        if (target != nullptr) {
            nativeWidth = target->activeWidth;
            nativeHeight = target->activeHeight;
        } else if (source != nullptr) {
            // A desktop size is as the user sees it, so it is swapped back for a turned display: a
            // 1080x1920 desktop needs a 1920x1080 signal.
            nativeWidth = active.turned() ? source->height : source->width;
            nativeHeight = active.turned() ? source->width : source->height;
        } else if (shown != nullptr && shown->current) {
            nativeWidth = active.turned() ? shown->current->height : shown->current->width;
            nativeHeight = active.turned() ? shown->current->width : shown->current->height;
        }
        active.nativeWidth = nativeWidth;
        active.nativeHeight = nativeHeight;
        // A desktop given in the display's own orientation is turned with it;
        // one of another size is scaled to the display.
        const bool ownOrientation = source == nullptr || (source->width == nativeWidth && source->height == nativeHeight);
        // With a 1920x1080 signal turned a quarter, a 1920x1080 source becomes a 1080x1920
        // desktop, while a source already given as 1080x1920 differs from the signal and is kept
        // as it is.
        if (ownOrientation) {
            active.width = active.turned() ? nativeHeight : nativeWidth;
            active.height = active.turned() ? nativeWidth : nativeHeight;
        } else {
            active.width = source->width;
            active.height = source->height;
        }
        if (active.refreshRate == 0) {
            if (!allowChanges || shown == nullptr || !shown->current) return refuse(which + ": no refresh rate");
            active.refreshRate = shown->current->frequency;
        }
        out.arrangement.paths.push_back(active);
    }
    // Reached when every path was inactive; this way to switch off all displays is refused.
    if (out.arrangement.paths.empty()) return refuse("no active path");
    // Displays on one source show one desktop, the one its first display
    // sets; each turns and scales it on its own.
    auto& described = out.arrangement.paths;
    for (std::size_t i = 1; i < described.size(); ++i) {
        // Takes the first earlier path on the same source, whose own size was not changed, so a
        // whole group ends with one size. After a first path of 1920x1080, a second of 1280x1024
        // becomes 1920x1080 and keeps its native size.
        for (std::size_t k = 0; k < i; ++k) {
            if (described[k].adapter != described[i].adapter || described[k].source != described[i].source) continue;
            described[i].width = described[k].width;
            described[i].height = described[k].height;
            break;
        }
    }
    return out;
}

}  // namespace

std::uint32_t SimDisplayConfig::DoSet(std::uint32_t pathCount, const DisplayConfigPath* paths, std::uint32_t modeCount,
                                    const DisplayConfigMode* modes, std::uint32_t flags) {
    const auto call = machine_->Call();
    // Recorded ahead of every check, so refused calls are listed too. The arrays are copied
    // because they belong to the caller.
    if (recordCalls) {
        SetCall call;
        if (paths != nullptr) call.paths.assign(paths, paths + pathCount);
        if (modes != nullptr) call.modes.assign(modes, modes + modeCount);
        call.flags = flags;
        setCalls.push_back(std::move(call));
    }
    // The forced failures answer before the flags are examined and leave lastRejection as it was.
    if (machine_->faults.Strikes(SimCall::DisplayConfigSet)) return machine_->faults.error();
    if (failWith != 0) return failWith;
    if (setResult != 0) return setResult;

    const auto refuse = [&](std::string why) {
        lastRejection = std::move(why);
        return kErrorInvalidParameter;
    };
    const bool validate = (flags & kSdcValidate) != 0;
    const bool apply = (flags & kSdcApply) != 0;
    const bool supplied = (flags & kSdcUseSuppliedDisplayConfig) != 0;
    const std::uint32_t topology = flags & kSdcTopologyFlags;
    if ((flags & ~kSdcKnownFlags) != 0) return refuse("unknown flags");
    // Equal means both or neither: a call has to say whether it only asks or really changes
    // something.
    if (validate == apply) return refuse("exactly one of SDC_APPLY and SDC_VALIDATE");
    if (supplied && topology != 0) return refuse("a supplied configuration with a topology flag");
    if ((flags & kSdcSaveToDatabase) != 0 && !apply) return refuse("SDC_SAVE_TO_DATABASE without SDC_APPLY");
    if ((flags & kSdcAllowChanges) != 0 && !supplied) return refuse("SDC_ALLOW_CHANGES without a supplied configuration");

    DriverModel& model = machine_->driverModel;
    // Declared outside the block below because paths and modes are pointed into it there and must
    // stay valid until Describe has read them.
    SimCcdConfig restored;
    if (!supplied) {
        // Only the database's own configuration can be asked for by name.
        if (topology != kSdcUseDatabaseCurrent || pathCount != 0 || modeCount != 0) {
            return refuse("only supplied configurations and the database's are simulated");
        }
        restored = Reported(kQdcDatabaseCurrent);
        // From here on a database request is handled exactly like supplied arrays, checks
        // included, so a saved configuration that no longer fits the model is refused.
        pathCount = static_cast<std::uint32_t>(restored.paths.size());
        modeCount = static_cast<std::uint32_t>(restored.modes.size());
        paths = restored.paths.data();
        modes = restored.modes.data();
    }
    // Also catches a database configuration that turned out to have no paths.
    if (pathCount == 0 || paths == nullptr || (modeCount != 0 && modes == nullptr)) return refuse("no paths");

    Described described = Describe(model, pathCount, paths, modeCount, modes, (flags & kSdcAllowChanges) != 0);
    if (!described.refusal.empty()) return refuse(std::move(described.refusal));
    SimArrangement& arrangement = described.arrangement;
    // The driver joins displays on one source into a collage when the change
    // it was told of (or the arrangement it has) is one.
    bool shared = false;
    for (std::size_t i = 0; i < arrangement.paths.size(); ++i) {
        for (std::size_t k = i + 1; k < arrangement.paths.size(); ++k) {
            shared = shared || (arrangement.paths[i].adapter == arrangement.paths[k].adapter &&
                                arrangement.paths[i].source == arrangement.paths[k].source);
        }
    }
    // For a shared source, the layout announced to the driver beats the one in the present
    // topology. Without any shared source the layout is 0, whatever was announced.
    arrangement.collageLayout = shared ? model.apply.announcedCollageLayout.value_or(model.topology.collageLayout) : 0;
    // Runs for validation and apply alike, so a validated configuration meets the same test when
    // it is applied to an unchanged model.
    if (auto why = CheckArrangement(model, arrangement, ColourCheck::Listed)) return refuse(std::move(*why));
    lastRejection.clear();
    // Validation ends here, before the database, the model or the override is touched.
    if (validate) return kErrorSuccess;

    // The database holds the configuration the machine started with until
    // an apply saves another.
    if (!database) database = Reported(kQdcOnlyActivePaths);
    // The database has to be filled before this step, because Reported reads the very model that
    // is changed here.
    ApplyArrangement(model, arrangement);
    // Must go before Current is asked below; otherwise the override, not the arrangement just
    // applied, would be saved.
    activeOverride.reset();
    if ((flags & kSdcSaveToDatabase) != 0) {
        SimCcdConfig saved;
        // What is saved is read back from the model, not copied from the caller's arrays, so it
        // has the form a query reports, with all modes filled in.
        Current(&saved.paths, &saved.modes);
        database = std::move(saved);
    }
    return kErrorSuccess;
}

}  // namespace kelp::sim
