/*
 * Lists the 3D modes the driver offers for a display and switches 3D on or off, for one display or
 * for every path in use. Both rows read the current configuration first and then talk to the
 * driver by escape. The switch edits a working copy of that configuration path by path and hands
 * it to the apply engine once, after the loop. The mode and scalings in force before 3D are kept
 * in the driver's parameter store under a name made from the display's uid, and switching off
 * reads them back. Switching off also runs the mode query to learn which format is in force.
 */
#include "features/stereo.h"

#include "config/apply.h"
#include "config/current_config.h"
#include "config/topology.h"
#include "driver/escape.h"
#include "driver/parameter_store.h"
#include "driver/translation_table.h"
#include "features/mode_lists.h"
#include "wire/stereo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace kelp::features {

using driver::Result;

namespace {

// Digital outputs: switching 3D on, the driver may ask them for a scaling of
// their own, and switching off in formats 6 and 7 it may leave their mode
// changed without saying so.
constexpr std::uint32_t kDigitalDisplayBits = 0x00FF0F00;
constexpr std::uint32_t kFormatsModeLeftChanged[] = {6, 7};

// SetDisplayConfig's SDC_FORCE_MODE_ENUMERATION: the same mode is set again
// now that the driver shows it in 3D.
constexpr std::uint32_t kForceModeEnumeration = 0x100;

// A switch block's size asking for the display's own mode.
constexpr bool KeepsOwnSize(const OVO_S3D_SWITCH_DATA& block) noexcept {
    // Both halves must agree: 0 by 0 or 0xFFFF by 0xFFFF keeps the display's own size, while a
    // mixed pair such as 0 by 1080 is taken as a given size.
    return (block.width == 0 && block.height == 0) || (block.width == 0xFFFF && block.height == 0xFFFF);
}

constexpr bool IsClone(std::uint32_t operatingMode) noexcept {
    return operatingMode == config::kOpModeClone || operatingMode == config::kOpModeClone3;
}

// The uid in lower-case hexadecimal without leading zeros, then the suffix: uid 0x1A gives "1a"
// followed by kStereoBackupSuffix. SaveBackup and ReadBackup must both build the name here, or a
// backup is not found again.
std::string BackupName(std::uint32_t uid) {
    char name[32];
    std::snprintf(name, sizeof name, "%x%s", uid, kStereoBackupSuffix);
    return name;
}

// A displayBit of 0 marks an unused path, so asking for bit 0 finds nothing rather than the first
// empty slot.
std::optional<std::size_t> PathOf(const OVO_DISPLAY_CONFIG& config, std::uint32_t bit) {
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) {
        if (config.paths[i].displayBit != 0 && config.paths[i].displayBit == bit) return i;
    }
    return std::nullopt;
}

// The modes the cloned displays share, as the driver lists them for the
// display's path of the configuration; none when it cannot say.
std::unique_ptr<OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA> SharedCloneModes(const config::Context& ctx,
                                                                        const OVO_DISPLAY_CONFIG& config,
                                                                        std::uint32_t bit) {
    // Allocated without throwing, so that a lack of memory ends like a driver that cannot answer:
    // with null, which SharedHas takes as "no mode is shared".
    std::unique_ptr<OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA> shared(new (std::nothrow)
                                                                       OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA{});
    if (!shared) return nullptr;
    shared->display = bit;
    shared->config = config;
    if (!GetConfigurationModeTable(ctx, *shared)) return nullptr;
    return shared;
}

bool SharedHas(const OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA* shared, const StereoModeWire& mode) {
    if (shared == nullptr) return false;
    // The count is limited to the table's size before it is used as the end of the search.
    const std::size_t count = std::min<std::size_t>(shared->count, kOvoModeEntries);
    return std::any_of(shared->entries, shared->entries + count, [&](const OVO_MODE_ENTRY& entry) {
        // A rotated display may list its modes with the sides exchanged, so 1080 by 1920 matches
        // 1920 by 1080. The refresh rate has to be equal in either case.
        const bool sameSize = (entry.width == mode.width && entry.height == mode.height) ||
                              (entry.width == mode.height && entry.height == mode.width);
        return sameSize && entry.refreshRate == mode.refreshRate;
    });
}

// Expects the configuration as it was read, before the switch edits it; given the working copy, it
// would keep the 3D mode as the one to return to. The scalings of all paths are stored, not just
// this one's, because cloned displays get theirs back from a single backup.
void SaveBackup(const config::Context& ctx, std::uint32_t uid, const OVO_DISPLAY_CONFIG& config, std::size_t path) {
    const OVO_DISPLAY_CONFIG_PATH& shown = config.paths[path];
    StereoBackupWire backup{};
    // The copy below takes the path's fields from width up to left in one piece. This check stops
    // the build when the two layouts no longer span the same number of bytes; a field added to one
    // has to be added to the other.
    static_assert(offsetof(StereoBackupWire, scaling) ==
                  offsetof(OVO_DISPLAY_CONFIG_PATH, left) - offsetof(OVO_DISPLAY_CONFIG_PATH, width));
    std::memcpy(&backup, &shown.width, offsetof(StereoBackupWire, scaling));
    std::copy(std::begin(config.scaling), std::end(config.scaling), backup.scaling);
    std::array<std::uint8_t, driver::kParameterBlobSize> data{};
    static_assert(sizeof backup <= driver::kParameterBlobSize);
    std::memcpy(data.data(), &backup, sizeof backup);
    // A backup the driver does not keep only means that switching off keeps
    // the 3D mode; 3D itself still goes on.
    (void)driver::WriteDriverParameterBlob(ctx, driver::kCategoryDisplay1, BackupName(uid), data.data(), 0);
}

// The kept mode and scalings, when there are any with a size.
std::optional<StereoBackupWire> ReadBackup(const config::Context& ctx, std::uint32_t uid) {
    std::array<std::uint8_t, driver::kParameterBlobSize> data{};
    if (!driver::ReadDriverParameterBlob(ctx, driver::kCategoryDisplay1, BackupName(uid), data.data(), 0)) {
        return std::nullopt;
    }
    StereoBackupWire backup;
    std::memcpy(&backup, data.data(), sizeof backup);
    // A blob without a width or height holds no usable mode, and restoring it would set a size of
    // nothing. It counts as no backup, and the display then keeps the mode it has.
    if (backup.width == 0 || backup.height == 0) return std::nullopt;
    return backup;
}

// The later failure stands; a success does not clear an earlier one.
void Keep(Result& outcome, const Result& next) {
    // reported() is asked as well, so that a result which tests as success but carries an error
    // for the header still replaces the outcome.
    if (!next || next.reported()) outcome = next;
}

}  // namespace

// A display already in the wanted state, or with nothing to set, is as good as done for the
// caller. PutStereoSwitch still looks at the raw result, because kStereoResultDone alone calls for
// a backup and an apply.
Result StereoSwitchOutcome(std::uint32_t driverResult) noexcept {
    switch (driverResult) {
    case kStereoResultDone:
    case kStereoResultAlreadyOn:
    case kStereoResultAlreadyOff:
    case kStereoResultNothingToSet:
        return Result::Ok();
    case kStereoResultInvalidModeFormat:
        return Result::Refusal(OVOERROR_S3D_STATUS_INVALID_MODE_FORMAT);
    case kStereoResultInvalidTarget:
        return Result::Refusal(OVOERROR_S3D_STATUS_INVALID_TARGET);
    case kStereoResultInUse:
        return Result::Refusal(OVOERROR_S3D_STATUS_ALREADY_IN_USE_BY_ANOTHER_PROCESS);
    case kStereoResultNotPrimary:
        return Result::Refusal(OVOERROR_S3D_STATUS_DEVICE_NOT_PRIMARY);
    case kStereoResultInvalidGpuMode:
        return Result::Refusal(OVOERROR_S3D_STATUS_INVALID_GPU_MODE);
    default:
        return Result::Failure(S_OK);
    }
}

// ---------------------------------------------------------------------------
// Row 91

Result GetStereoModes(const config::Context& ctx, OVO_S3D_MODES_DATA& block) {
    if (ctx.object().legacyDisplay) return Result::Status(E_FAIL);

    // The configuration tells whether the display is shown at all and
    // whether it is cloned; asked without a display, the driver chooses and
    // a configuration that cannot be read only means no clone filter.
    OVO_DISPLAY_CONFIG current{};
    const bool read = static_cast<bool>(config::ReadCurrentConfig(ctx, current));
    std::uint32_t uid = 0;
    if (block.displayBit != 0) {
        // Unlike the query without a display, a named display needs a configuration that could be
        // read and a path that shows it.
        if (!read || !PathOf(current, block.displayBit)) {
            return Result::Refusal(OVOERROR_S3D_STATUS_INVALID_TARGET);
        }
        const std::optional<std::uint32_t> known = driver::UidFromDeviceMask(ctx, block.displayBit);
        if (!known) return Result::Refusal(OVOERROR_S3D_STATUS_INVALID_TARGET);
        uid = *known;
    }

    auto payload = driver::NewPayload<StereoModesWire>();
    payload.uid = uid;
    if (const Result sent = driver::SendEscape(ctx, payload); !sent) return sent;
    if (payload.status == kStereoStatusInvalidGpuMode) return Result::Refusal(OVOERROR_S3D_STATUS_INVALID_GPU_MODE);

    // Filled before the mode count is looked at: a display with no modes to list still tells its
    // state and format, and PutStereoSwitch relies on formatInForce alone.
    block.state = payload.state;
    block.formatInForce = payload.formatInForce;
    // The count is the driver's: no more than the packet carries nor the
    // block holds.
    const std::size_t offered = std::min<std::size_t>({payload.count, kStereoModeRecords, kOvoS3dModes});
    block.count = 0;
    if (offered == 0) return Result::Ok();

    std::unique_ptr<OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA> shared;
    const bool clone = read && IsClone(current.operatingMode);
    if (clone) {
        // Asked without a display, the first path stands for the clone, as the modes wanted are
        // those the cloned displays share.
        const std::uint32_t bit = block.displayBit != 0 ? block.displayBit : current.paths[0].displayBit;
        shared = SharedCloneModes(ctx, current, bit);
    }
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < offered; ++i) {
        const StereoModeWire mode = payload.modes[i];
        // In a clone whose shared modes could not be had, shared is null and each mode is dropped:
        // the answer is a success with a count of 0, not an unfiltered list.
        if (clone && !SharedHas(shared.get(), mode)) continue;
        // kept never runs ahead of i, and i stays below the limit taken from kOvoS3dModes, so the
        // index stays within the block.
        OVO_S3D_MODE_ENTRY& entry = block.modes[kept++];
        entry.width = mode.width;
        entry.height = mode.height;
        entry.refreshRate = mode.refreshRate;
        entry.colorDepth = 32;
        entry.formatValues[0] = mode.value1;
        entry.formatValues[1] = mode.value2;
        entry.formatValues[2] = mode.value3;
    }
    block.count = kept;
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 92

Result PutStereoSwitch(const config::Context& ctx, OVO_S3D_SWITCH_DATA& block) {
    if (ctx.object().legacyDisplay || block.displayBit == 0) return Result::Status(E_FAIL);
    OVO_DISPLAY_CONFIG config{};
    if (!config::ReadCurrentConfig(ctx, config)) return Result::Status(E_FAIL);
    // The configuration before any edit: SaveBackup stores the mode from it, and the comparison at
    // the end tells by it whether anything changed.
    const OVO_DISPLAY_CONFIG asRead = config;
    // Exactly 1 switches on; any other value switches off.
    const bool on = block.on == 1;
    const bool all = block.displayBit == OVO_S3D_ALL_DISPLAYS;

    bool carried = false;
    bool applyNeeded = false;
    bool digitalLeftChanged = false;
    std::optional<StereoBackupWire> restored;
    Result outcome = Result::Ok();
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) {
        OVO_DISPLAY_CONFIG_PATH& path = config.paths[i];
        if (path.displayBit == 0 || (!all && path.displayBit != block.displayBit)) continue;
        // Set as soon as a path matches, before the driver is asked, so a display that is shown
        // but not in 3D ends as a success and not as an invalid target.
        carried = true;
        const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, path.displayBit);
        // The mask covers bits 8 to 11 and 16 to 23: a display bit of 0x100 is digital, 0x1000 is
        // not.
        const bool digital = (path.displayBit & kDigitalDisplayBits) != 0;

        std::optional<StereoBackupWire> backup;
        if (!on) {
            OVO_S3D_MODES_DATA modes{};
            modes.displayBit = path.displayBit;
            // A display that is not in 3D has nothing to switch off.
            if (!GetStereoModes(ctx, modes) || modes.formatInForce == OVO_S3D_FORMAT_NONE) {
                if (!all) break;
                continue;
            }
            // Switching off uses the format the driver has in force, whatever the caller gave. It
            // goes into the packet and also decides below whether the mode may have been left
            // changed.
            block.format = modes.formatInForce;
            if (uid) backup = ReadBackup(ctx, *uid);
        }

        // The mode is chosen in steps: the path's own, replaced by the block's size when one is
        // given, else by the backup. A refresh rate in the block wins over all of them. With a
        // size of 0 by 0 and a backup of 1920 by 1080 at 60, a block rate of 0 restores 60, while
        // a block rate of 120 gives 1920 by 1080 at 120.
        std::uint16_t width = path.width;
        std::uint16_t height = path.height;
        std::uint16_t refreshRate = path.refreshRate;
        std::uint16_t colorDepth = path.colorDepth;
        std::uint16_t interlaced = path.interlaced;
        if (!KeepsOwnSize(block)) {
            width = static_cast<std::uint16_t>(block.width);
            height = static_cast<std::uint16_t>(block.height);
            colorDepth = block.colorDepth;
            interlaced = static_cast<std::uint16_t>(block.interlaced);
        } else if (backup) {
            width = backup->width;
            height = backup->height;
            refreshRate = backup->refreshRate;
            colorDepth = backup->colorDepth;
            interlaced = backup->interlaced;
        }
        if (block.refreshRate != 0) refreshRate = static_cast<std::uint16_t>(block.refreshRate);
        path.width = width;
        path.height = height;
        path.refreshRate = refreshRate;
        path.colorDepth = colorDepth;
        path.interlaced = interlaced;
        if (backup) {
            // The backup holds one scaling per path position, so the entry for this path is the
            // one with the same index.
            config.scaling[i] = backup->scaling[i];
            restored = backup;
        }

        auto payload = driver::NewPayload<StereoSwitchWire>();
        payload.on = on ? 1 : 0;
        payload.uid = uid.value_or(0);
        payload.command = block.command;
        payload.width = width;
        payload.height = height;
        payload.refreshRate = refreshRate;
        payload.colorDepth = static_cast<std::uint8_t>(colorDepth);
        payload.format = block.format;
        payload.interlaced = interlaced;
        payload.scaling = block.scaling;
        const Result sent = driver::SendEscape(ctx, payload);
        // A failed escape is kept in the outcome without leaving the loop, so with all displays
        // asked the remaining ones are still switched.
        if (!sent) {
            Keep(outcome, sent);
        } else {
            const std::uint32_t result = payload.result;
            Keep(outcome, StereoSwitchOutcome(result));
            // The block carries the caller's scaling to the driver and, when switching on, the
            // driver's answer back.
            if (on) block.scaling = payload.scaling;
            if (result == kStereoResultDone) {
                applyNeeded = true;
                // Kept only once the driver has switched: a display already
                // in 3D (or refused) keeps the mode it had before 3D.
                if (on && uid) SaveBackup(ctx, *uid, asRead, i);
                // This only edits the working copy; the scaling reaches the display through the
                // apply after the loop. An answer of 0 leaves the path's scaling as it was.
                if (on && digital && payload.scaling != 0) config.scaling[i] = payload.scaling;
            }
            // Tested whatever result the driver gave, since in these formats it may change the
            // mode without answering that it did.
            if (!on && digital &&
                std::find(std::begin(kFormatsModeLeftChanged), std::end(kFormatsModeLeftChanged), block.format) !=
                    std::end(kFormatsModeLeftChanged)) {
                digitalLeftChanged = true;
            }
        }
        if (!all) break;
    }
    if (!carried) return Result::Refusal(OVOERROR_S3D_STATUS_INVALID_TARGET);

    // Cloned displays show one picture: each takes the new mode, and the
    // scalings kept for each come back with it.
    if ((config.operatingMode & config::kOpModesClone) != 0) {
        // The source is the first path that was asked for: the named display's, or with all
        // displays the first path in use.
        std::optional<std::size_t> changed;
        for (std::size_t i = 0; i < kOvoDisplayConfigPaths && !changed; ++i) {
            const bool asked = all ? config.paths[i].displayBit != 0 : config.paths[i].displayBit == block.displayBit;
            if (asked) changed = i;
        }
        if (changed) {
            const OVO_DISPLAY_CONFIG_PATH source = config.paths[*changed];
            for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) {
                OVO_DISPLAY_CONFIG_PATH& path = config.paths[i];
                if (path.displayBit == 0) continue;
                path.width = source.width;
                path.height = source.height;
                path.colorDepth = source.colorDepth;
                if (!on && restored) config.scaling[i] = restored->scaling[i];
            }
        }
    }

    Result applied = Result::Ok();
    if (applyNeeded) {
        // The mode may be the very one already set, so the flag and Reapply::Yes make the apply go
        // through even then.
        config.extraApplyFlags = kForceModeEnumeration;
        applied = config::ApplyDisplayConfig(ctx, config, config::Reapply::Yes);
    } else if (digitalLeftChanged) {
        // Reached when no display answered kStereoResultDone. The configuration is applied only if
        // an edit changed a size, rate or depth: going from 120 back to a kept 60 does, while a
        // switch-off without a backup or a given mode leaves both copies alike and sets nothing.
        bool differs = false;
        for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) {
            const OVO_DISPLAY_CONFIG_PATH& a = config.paths[i];
            const OVO_DISPLAY_CONFIG_PATH& b = asRead.paths[i];
            differs = differs || a.width != b.width || a.height != b.height || a.refreshRate != b.refreshRate ||
                      a.colorDepth != b.colorDepth;
        }
        if (differs) applied = config::ApplyDisplayConfig(ctx, config, config::Reapply::No);
    }
    // The driver switched, but the display could not be given its mode: the
    // caller must not take the switch as complete.
    if (outcome && !applied) return applied;
    // When the outcome is already a failure, it is returned as it stands and a failure of the
    // apply is not told.
    return outcome;
}

}  // namespace kelp::features
