/*
 * Reads and changes display rotation, the switch that permits it and the policy bits kept for a
 * display. Rotations and their limits are read through QueryRotationCaps, and changes are edited
 * into the current configuration and handed to ApplyConfiguration. Switch and policy are driver
 * parameters instead. DisplayParameterCategory links the parts through shared state: besides
 * choosing a category it sets the object's current device name, which later escapes follow and
 * RotationAvailable checks, so calling it earlier or later changes which adapter is reached.
 */
#include "features/rotation.h"

#include "driver/capabilities.h"
#include "driver/display_inventory.h"
#include "driver/mode_refresh.h"
#include "driver/parameter_store.h"
#include "driver/translation_table.h"
#include "config/apply.h"
#include "config/current_config.h"
#include "config/notifications.h"
#include "config/rotation_caps.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kelp::features {

using driver::Result;

namespace {

// The driver's operating-mode number of the two-display extended desktop.
constexpr std::uint32_t kLegacyExtended = 3;

// Every selector but 1 yields 0x2, so callers must reject selectors other than 1 and 2 before
// using the bit.
constexpr std::uint32_t PolicyBit(std::uint32_t selector) noexcept { return selector == 1 ? 0x1u : 0x2u; }

// An empty result means the parameter could not be read, which callers keep apart from a stored 0.
std::optional<std::uint32_t> ReadEnableRotation(const driver::Context& ctx) {
    std::uint32_t value = 0;
    if (!driver::ReadDriverParameter(ctx, kEnableRotationCategory, kEnableRotationParameter, &value, 0)) {
        return std::nullopt;
    }
    return value;
}

// The record's count is capped at the array's size, so an oversized count cannot push the search
// past the end; entries beyond the count are ignored.
bool InRecord(const driver::DisplayUidRecord& record, std::uint32_t uid) {
    const std::uint32_t count = std::min<std::uint32_t>(record.count, static_cast<std::uint32_t>(record.uids.size()));
    return std::find(record.uids.begin(), record.uids.begin() + count, uid) != record.uids.begin() + count;
}

}  // namespace

std::uint32_t DisplayParameterCategory(const driver::Context& ctx, std::uint32_t displayBit) {
    std::uint32_t category = 1;
    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, displayBit);
    // A first guess: category 2 needs both the extended mode and a uid listed in record 2. An
    // unknown display stays in category 1.
    if (uid && ctx.process().lastLegacyMode.load() == kLegacyExtended &&
        InRecord(driver::GetDisplayUidRecord(ctx, 2), *uid)) {
        category = 2;
    }
    const auto devices = driver::DisplayDeviceList(ctx);
    // Categories start at 1 and the list at 0, so category 2 reads devices[1].
    const std::string& name = devices[category - 1];
    // An empty slot names no device; the escapes that follow keep the
    // adapter they reach now.
    if (name == driver::kUninitializedDevice) return category;
    ctx.object().currentDeviceName = name;
    platform::DisplayMode mode;
    if (ctx.platform().displayDevices().EnumDisplaySettings(name.c_str(), platform::kEnumCurrentSettings, false,
                                                             &mode)) {
        // The desktop position overrides the guess: a device at (0, 0) is category 1, one at
        // (1920, 0) category 2. If the settings cannot be read, the guess stands.
        category = mode.positionX == 0 && mode.positionY == 0 ? 1 : 2;
    }
    return category;
}

bool RotationAvailable(const driver::Context& ctx) {
    if (ctx.object().currentDeviceName == driver::kUninitializedDevice) return false;
    const std::optional<driver::DriverCapabilityRecord> record = driver::GetDriverCapabilityRecord(ctx);
    if (!record) return false;
    // Any stored value counts, even 0: this asks whether the driver knows the setting, not whether
    // rotation is switched on. The capability byte matters only when nothing could be read.
    if (ReadEnableRotation(ctx)) return true;
    if ((*record)[driver::kCapabilityRotationByte] == 0) return false;
    // A driver that rotates and has never been told whether to: rotation is
    // on until someone switches it off.
    (void)driver::WriteDriverParameter(ctx, kEnableRotationCategory, kEnableRotationParameter, 1, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Row 20

Result GetDisplayRotation(const config::Context& ctx, OVO_DISPLAY_ROTATION_DATA& block) {
    const std::optional<std::uint32_t> stored = ReadEnableRotation(ctx);
    // The system's mode lists follow the driver's rotation support only once
    // they are read again.
    driver::RefreshModeLists(ctx, 0, 4);

    // Cleared first, so a display missing from the capabilities comes back as a success with no
    // rotation allowed.
    block.allowed = 0;
    block.rotation = 0;
    OVO_DYNAMIC_ROTATION_CAPS caps{};
    caps.bUseGivenSettings = 0;
    if (const Result r = config::QueryRotationCaps(ctx, caps); !r) return r;
    for (const OVO_ROT_INFO& info : caps.rotInfo) {
        if (info.dwDisplayDev != block.display) continue;
        block.allowed = info.dwDevRotCaps;
        block.rotation = info.dwDevRotation;
        break;
    }
    if (block.allowed == 0) return Result::Ok();
    if (!RotationAvailable(ctx)) {
        // Only the permission is cleared. The rotation still tells how the display is turned,
        // which PutRotationSwitch needs in order to turn it back.
        block.allowed = 0;
        return Result::Ok();
    }
    // The availability check may have stored the switch; what the user had
    // stored stays.
    if (stored) (void)driver::WriteDriverParameter(ctx, kEnableRotationCategory, kEnableRotationParameter, *stored, 0);
    return Result::Ok();
}

Result PutDisplayRotation(const config::Context& ctx, OVO_DISPLAY_ROTATION_DATA& block) {
    driver::RefreshDisplayInventory(ctx);
    // Only for its side effect: the display's device becomes the one the
    // apply's escapes reach.
    (void)DisplayParameterCategory(ctx, block.display);

    OVO_DISPLAY_CONFIG config{};
    if (const Result r = config::ReadCurrentConfig(ctx, config); !r) return r;
    // A path and its rotation share an index. A display outside the arrangement alters no entry,
    // yet the configuration is still applied.
    for (std::size_t i = 0; i < std::size(config.paths); ++i) {
        if (config.paths[i].displayBit != block.display) continue;
        config.rotation[i] = block.rotation;
        break;
    }
    const Result applied = config::ApplyConfiguration(ctx, config);
    // Sent whether or not the apply succeeded; the caller still receives the apply's own result.
    config::BroadcastDisplayChange(ctx);
    return applied;
}

// ---------------------------------------------------------------------------
// Row 21

Result GetRotationSwitch(const driver::Context& ctx, OVO_ROTATION_SWITCH_DATA& block) {
    // A parameter that is missing, or holds anything but 1, reads as switched off.
    block.enabled = ReadEnableRotation(ctx) == std::optional<std::uint32_t>(1) ? 1 : 0;
    return Result::Ok();
}

Result PutRotationSwitch(const config::Context& ctx, OVO_ROTATION_SWITCH_DATA& block) {
    Result outcome = Result::Ok();
    if (block.enabled == 0) {
        // A display left turned would stay turned with nothing offering to
        // turn it back.
        OVO_DISPLAY_ROTATION_DATA turned{};
        turned.display = block.display;
        // This must precede storing the switch, because the query itself may store a 1 when no
        // value exists. If the query fails, the turn back is skipped and the switch is still
        // written.
        if (GetDisplayRotation(ctx, turned) && turned.rotation != OVO_ROTATION_NONE) {
            turned.rotation = OVO_ROTATION_NONE;
            outcome = PutDisplayRotation(ctx, turned);
        }
    }
    driver::RefreshModeLists(ctx, 0, 1);
    // When turning the display back failed, the switch keeps its value, so rotation remains on
    // offer for the display that is still turned.
    if (SUCCEEDED(outcome.hr())) {
        const std::uint32_t wanted = block.enabled != 0 ? 1 : 0;
        // A value already in place is not written again. A missing one differs from 0, so
        // switching off for the first time does write 0; without that, RotationAvailable could
        // take the driver as never told and store 1.
        if (ReadEnableRotation(ctx) != std::optional<std::uint32_t>(wanted) &&
            !driver::WriteDriverParameter(ctx, kEnableRotationCategory, kEnableRotationParameter, wanted, 0)) {
            outcome = Result::Status(E_FAIL);
        }
    }
    // The system offers rotated modes only once it has read the lists again.
    driver::RefreshModeLists(ctx, 0, 4);
    return outcome;
}

// ---------------------------------------------------------------------------
// Row 22

Result GetRotationPolicy(const driver::Context& ctx, OVO_ROTATION_POLICY_DATA& block) {
    const std::uint32_t category = DisplayParameterCategory(ctx, block.display);
    std::uint32_t policy = 0;
    // Read before the selector is checked, so a driver without the parameter gives the unsupported
    // error even for a bad selector.
    if (!driver::ReadDriverParameter(ctx, category, kRotationPolicyParameter, &policy, 0)) {
        return Result::Status(E_UNSUPPORTED_OPERATION);
    }
    if (block.selector != 1 && block.selector != 2) return Result::Status(E_FAIL);
    // A policy of 0x2 reads as off for selector 1 and on for selector 2.
    const bool on = (policy & PolicyBit(block.selector)) != 0;
    block.value = on ? OVO_ROTATION_POLICY_ON : OVO_ROTATION_POLICY_OFF;
    return Result::Ok();
}

Result PutRotationPolicy(const driver::Context& ctx, OVO_ROTATION_POLICY_DATA& block) {
    const std::uint32_t category = DisplayParameterCategory(ctx, block.display);
    std::uint32_t policy = 0;
    // An unreadable policy starts from 0, so the write below holds at most the one bit chosen
    // here.
    if (!driver::ReadDriverParameter(ctx, category, kRotationPolicyParameter, &policy, 0)) policy = 0;
    if (block.selector != 1 && block.selector != 2) return Result::Status(E_UNSUPPORTED_OPERATION);
    if (block.value == OVO_ROTATION_POLICY_ON) {
        policy |= PolicyBit(block.selector);
    } else {
        // Any value other than on clears the bit and leaves the rest: 0x3 with selector 1 becomes
        // 0x2.
        policy &= ~PolicyBit(block.selector);
    }
    // Callers take the policy as set; a driver that did not store it reads
    // the old one back.
    (void)driver::WriteDriverParameter(ctx, category, kRotationPolicyParameter, policy, 0);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 46

Result GetAllDisplaysRotation(const config::Context& ctx, OVO_ALL_DISPLAYS_ROTATION_DATA& block) {
    OVO_DYNAMIC_ROTATION_CAPS caps{};
    caps.bUseGivenSettings = 0;
    if (const Result r = config::QueryRotationCaps(ctx, caps); !r) return r;
    block.dwIsDDCRotationSupported = caps.dwIsDDCRotationSupported;
    block.dwIs90270RotationSupported = caps.dwIs90270RotationSupported;
    // Entries keep the order of the capabilities, so one index names the same display in all three
    // arrays.
    for (std::size_t i = 0; i < 4; ++i) {
        block.displays[i] = caps.rotInfo[i].dwDisplayDev;
        block.rotations[i] = caps.rotInfo[i].dwDevRotation;
        block.dwDevRotCaps[i] = caps.rotInfo[i].dwDevRotCaps;
    }
    return Result::Ok();
}

Result PutAllDisplaysRotation(const config::Context& ctx, OVO_ALL_DISPLAYS_ROTATION_DATA& block) {
    OVO_ALL_DISPLAYS_ROTATION_DATA now{};
    // Needed only for the two support flags; the rotations it reads are not merged with the
    // caller's.
    if (const Result r = GetAllDisplaysRotation(ctx, now); !r) return r;
    OVO_DISPLAY_CONFIG config{};
    if (const Result r = config::ReadCurrentConfig(ctx, config); !r) return r;

    // Rotations are matched by position, not through block.displays, so the caller must give them
    // in the order of the configuration's rotation entries. The block's fourth rotation is not
    // used.
    std::array<std::uint32_t, 3> rotations = {block.rotations[0], block.rotations[1], block.rotations[2]};
    // The mixing flags are only ever set for displays sharing a source; there
    // the driver takes only the combinations it mixes.
    if (now.dwIsDDCRotationSupported == 1 || now.dwIs90270RotationSupported == 1) {
        const config::RotationMixing mixing{now.dwIsDDCRotationSupported == 1, now.dwIs90270RotationSupported == 1};
        rotations = config::CombineCloneRotations(mixing, config.operatingMode, rotations);
    }
    // All three entries are overwritten, so a caller changing one display must also pass the
    // present rotation of the others.
    for (std::size_t i = 0; i < rotations.size(); ++i) config.rotation[i] = rotations[i];
    return config::ApplyConfiguration(ctx, config);
}

}  // namespace kelp::features
