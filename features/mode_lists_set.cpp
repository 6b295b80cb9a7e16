// Setting an arrangement with its modes (row 11 Put) on the legacy display
// model: the driver is told which displays stand for the first and second
// display categories and in which operating mode they run, and the system's
// legacy display settings are changed to match.
#include "features/mode_lists.h"

#include "driver/display_inventory.h"
#include "driver/mode_refresh.h"
#include "driver/parameter_store.h"
#include "driver/translation_table.h"
#include "platform/display.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kelp::features {

using driver::Result;

namespace {

// The fields a requested mode fills in. Position is not among them, so a change built from these
// alone leaves the display where it stands; code that places a display adds kDmPosition itself.
constexpr std::uint32_t kModeFields = platform::kDmBitsPerPel | platform::kDmPelsWidth | platform::kDmPelsHeight |
                                      platform::kDmDisplayFrequency;
// Windows takes a change that names position, width and height, with a width and height of zero,
// as the order to detach the display from the desktop.
constexpr std::uint32_t kDetachFields = platform::kDmPosition | platform::kDmPelsWidth | platform::kDmPelsHeight;
constexpr std::uint32_t kDisplayDeviceMirroringDriver = 0x8;
// Only the package's own display devices are placed against.
constexpr char kOwnDeviceString[] = "Corvane";
// Counts the displays accepted for placement, not the ones enumerated: skipped devices do not use
// up the four.
constexpr std::size_t kPlacementDevices = 4;

// One set request in the driver's terms, with the masks already turned into UIDs. mode2 stays zero
// unless the number is clone or extended.
struct Request {
    std::uint32_t number = 0;
    std::vector<std::uint32_t> first;   // display 1's UIDs, at most two
    std::vector<std::uint32_t> second;  // display 2's
    OVO_ARRANGEMENT_MODE mode1{};
    OVO_ARRANGEMENT_MODE mode2{};
};

OVO_ARRANGEMENT_MODE ModeAt(const OVO_ARRANGEMENT_MODE_TABLE_DATA& block, std::size_t entry) {
    // The set operation keeps its modes in the first eight bytes of mode
    // entries 0 and 1, in the order of OVO_ARRANGEMENT_MODE.
    OVO_ARRANGEMENT_MODE mode{};
    mode.width = block.entries[entry].width;
    mode.height = block.entries[entry].height;
    mode.refreshRate = block.entries[entry].refreshRate;
    mode.colorDepth = block.entries[entry].colorDepth;
    return mode;
}

// Asks for at most two UIDs and then shrinks the vector to the number found, so its size is the
// display count that CountsFit judges.
std::vector<std::uint32_t> UidsOf(const driver::Context& ctx, std::uint32_t mask) {
    std::vector<std::uint32_t> uids(2);
    uids.resize(driver::UidsFromDeviceMask(ctx, mask, 2, uids.data()));
    return uids;
}

bool InRecord(const driver::DisplayUidRecord& record, std::uint32_t uid) {
    // The count is held to the array's capacity, so a record with a larger count cannot send the
    // search past its end.
    const std::uint32_t count = std::min<std::uint32_t>(record.count, static_cast<std::uint32_t>(record.uids.size()));
    return std::find(record.uids.begin(), record.uids.begin() + count, uid) != record.uids.begin() + count;
}

// Compares without regard to order: a record of {7, 5} holds {5, 7} exactly. ResetNeeded checks
// the order itself where it matters.
bool HoldsExactly(const driver::DisplayUidRecord& record, const std::vector<std::uint32_t>& uids) {
    if (record.count != uids.size()) return false;
    return std::all_of(uids.begin(), uids.end(), [&](std::uint32_t uid) { return InRecord(record, uid); });
}

platform::DisplayMode ToDisplayMode(const OVO_ARRANGEMENT_MODE& mode) {
    platform::DisplayMode out;
    out.fields = kModeFields;
    out.width = mode.width;
    out.height = mode.height;
    out.bitsPerPel = mode.colorDepth;
    out.frequency = mode.refreshRate;
    return out;
}

void WriteDisplayDeviceMode(const driver::Context& ctx, std::uint32_t value) {
    // The inventory reads it back at its next refresh; a failed write leaves
    // the driver on the previous mode, which the refresh then reports.
    (void)driver::WriteDriverParameter(ctx, driver::kCategoryGlobal, driver::kDisplayDeviceModeParameter, value, 0);
    driver::SetDisplayDeviceMode(ctx, value);
}

// The two records are written together, with the results ignored: a failed write does not stop a
// switch, whose outcome depends on the system's display calls.
void WriteCategoryRecords(const driver::Context& ctx) {
    (void)driver::WriteDisplayUidRecord(ctx, driver::kCategoryDisplay1);
    (void)driver::WriteDisplayUidRecord(ctx, driver::kCategoryDisplay2);
}

// The saved records have to be put back first, because the write names just the category and
// passes no UIDs of its own.
void RestoreCategoryRecords(const driver::Context& ctx, const driver::DisplayUidRecords& saved) {
    driver::RestoreDisplayUidRecords(ctx, saved);
    WriteCategoryRecords(ctx);
}

// ---------------------------------------------------------------------------
// The desktop pair and the placement of a new display

struct DesktopPair {
    std::string primary;
    std::string secondary;
};

// Tells primary from secondary by position, since Windows keeps the primary display at (0, 0). If
// devices[0] is at (1920, 0) and devices[1] at (0, 0), the pair is {devices[1], devices[0]}. The
// secondary's own settings need not be readable. Empty when either of the first two slots is
// uninitialized or neither is found at the origin.
std::optional<DesktopPair> FindDesktopPair(const driver::Context& ctx) {
    const auto devices = driver::DisplayDeviceList(ctx);
    if (devices[0] == driver::kUninitializedDevice || devices[1] == driver::kUninitializedDevice) return std::nullopt;
    platform::DisplayDevices& displays = ctx.platform().displayDevices();
    for (std::size_t i = 0; i < 2; ++i) {
        platform::DisplayMode mode;
        if (!displays.EnumDisplaySettings(devices[i].c_str(), platform::kEnumCurrentSettings, false, &mode)) continue;
        if (mode.positionX == 0 && mode.positionY == 0) return DesktopPair{devices[i], devices[1 - i]};
    }
    return std::nullopt;
}

struct Placed {
    std::string name;
    platform::DisplayMode mode;
};

enum class Direction { Left = 1, Right = 2, Above = 3, Below = 4 };

// Where a display of `size` goes: beyond the display last reached by walking
// from the primary across adjacent displays, in the direction of the last
// step. The display being placed is not walked over: it would otherwise push
// itself one width further at every set.
std::optional<std::pair<std::int32_t, std::int32_t>> PlacementFor(
    const driver::Context& ctx, const std::string& primary, const std::string& placing,
    const platform::DisplayMode& size, const std::optional<platform::DisplayMode>& primaryNext = std::nullopt) {
    platform::DisplayDevices& displays = ctx.platform().displayDevices();
    std::vector<Placed> placed;
    platform::DisplayDevice device;
    for (std::uint32_t i = 0; placed.size() < kPlacementDevices && displays.EnumDisplayDevice(i, &device); ++i) {
        // Detached displays have no place on the desktop, and mirroring drivers are pseudo
        // displays, so neither may serve as a neighbour.
        if ((device.stateFlags & platform::kDisplayDeviceAttachedToDesktop) == 0) continue;
        if ((device.stateFlags & kDisplayDeviceMirroringDriver) != 0) continue;
        if (device.string.find(kOwnDeviceString) == std::string::npos) continue;
        if (device.name == placing) continue;
        platform::DisplayMode mode;
        // A display without current settings has no known position and is left out.
        if (!displays.EnumDisplaySettings(device.name.c_str(), platform::kEnumCurrentSettings, false, &mode)) continue;
        // A primary set in the same change (without a reset, so the system
        // still reports its old mode) is placed against at its new size.
        if (device.name == primary && primaryNext) {
            mode.width = primaryNext->width;
            mode.height = primaryNext->height;
        }
        placed.push_back({device.name, mode});
    }
    const auto start = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.name == primary; });
    // Without the primary the walk has no start. EnterExtended then sends no position at all,
    // while GeneralChange falls back to (0, 0).
    if (start == placed.end()) return std::nullopt;

    // A display is entered once at most, so two neighbours cannot send the walk back and forth and
    // the loop must end.
    std::vector<bool> visited(placed.size(), false);
    std::size_t current = static_cast<std::size_t>(start - placed.begin());
    visited[current] = true;
    // Holds when the primary has no neighbour: the new display then goes to its right.
    Direction direction = Direction::Right;
    for (bool moved = true; moved;) {
        moved = false;
        const platform::DisplayMode& at = placed[current].mode;
        // Signed 64-bit arithmetic lets positions left of or above the primary go negative instead
        // of wrapping around when an unsigned width or height is subtracted.
        const auto x = static_cast<std::int64_t>(at.positionX);
        const auto y = static_cast<std::int64_t>(at.positionY);
        for (std::size_t i = 0; i < placed.size() && !moved; ++i) {
            if (visited[i]) continue;
            const platform::DisplayMode& m = placed[i].mode;
            // Adjacent means that the edges touch exactly and the tops (or left sides) are level;
            // one pixel of offset breaks the chain. Left and above measure with the neighbour's
            // size, right and below with the current display's: from x = 0 and width 1920, a 1280
            // wide neighbour matches at -1280 or at 1920.
            const std::pair<bool, Direction> steps[] = {
                {m.positionX == x - m.width && m.positionY == y, Direction::Left},
                {m.positionX == x + at.width && m.positionY == y, Direction::Right},
                {m.positionY == y - m.height && m.positionX == x, Direction::Above},
                {m.positionY == y + at.height && m.positionX == x, Direction::Below},
            };
            // The first match is taken and the walk goes on from there. It never returns to try
            // another branch.
            for (const auto& [adjacent, way] : steps) {
                if (!adjacent) continue;
                visited[i] = true;
                current = i;
                direction = way;
                moved = true;
                break;
            }
        }
    }
    const platform::DisplayMode& last = placed[current].mode;
    const std::int64_t x = last.positionX;
    const std::int64_t y = last.positionY;
    std::int64_t nx = x;
    std::int64_t ny = y;
    // Positions are top left corners, so right and below add the last display's size while left
    // and above subtract the new display's. With a primary at (0, 0) and a 1280 wide display at
    // (-1280, 0), a 1024 wide newcomer goes to (-2304, 0).
    switch (direction) {
    case Direction::Right: nx = x + last.width; break;
    case Direction::Left: nx = x - static_cast<std::int64_t>(size.width); break;
    case Direction::Above: ny = y - static_cast<std::int64_t>(size.height); break;
    case Direction::Below: ny = y + last.height; break;
    }
    return std::pair{static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny)};
}

// Test first; a mode the system calls bad is tried again without its
// refresh rate, which then is the system's choice.
std::int32_t SetWithoutReset(const driver::Context& ctx, const std::string& name, platform::DisplayMode mode) {
    platform::DisplayDevices& displays = ctx.platform().displayDevices();
    if (displays.ChangeDisplaySettings(name.c_str(), &mode, platform::kCdsTest) == platform::kDispChangeBadMode) {
        mode.fields &= ~platform::kDmDisplayFrequency;
    }
    return displays.ChangeDisplaySettings(name.c_str(), &mode, platform::kCdsUpdateRegistry | platform::kCdsNoReset);
}

// ---------------------------------------------------------------------------
// The switches

// Into, or staying in, the two-display extended desktop.
Result EnterExtended(const driver::Context& ctx, const Request& request, std::uint32_t last) {
    // Looked up before anything is changed, so a missing pair needs no undoing.
    const std::optional<DesktopPair> pair = FindDesktopPair(ctx);
    if (!pair) return Result::Failure(E_FAIL);
    const driver::DisplayUidRecords saved = driver::SaveDisplayUidRecords(ctx);
    driver::SetDisplayUidRecord(ctx, driver::kCategoryDisplay1, request.first.data(), request.first.size());
    driver::SetDisplayUidRecord(ctx, driver::kCategoryDisplay2, request.second.data(), request.second.size());
    WriteCategoryRecords(ctx);
    // While entering, the driver is told of the new mode only once the
    // system runs it (the inventory refresh reads it from the system).
    WriteDisplayDeviceMode(ctx, last == kDriverExtended ? kDriverExtended : 0);

    platform::DisplayDevices& displays = ctx.platform().displayDevices();
    const platform::DisplayMode primary = ToDisplayMode(request.mode1);
    platform::DisplayMode secondary = ToDisplayMode(request.mode2);
    // The primary's requested size is passed along because its change is still to come: if it
    // grows from 1920 to 2560 wide, a secondary on its right belongs at x = 2560.
    if (const auto at = PlacementFor(ctx, pair->primary, pair->secondary, secondary, primary)) {
        secondary.fields |= platform::kDmPosition;
        secondary.positionX = at->first;
        secondary.positionY = at->second;
    }
    // Each step runs only if the one before succeeded. The closing call without a device applies
    // the two stored modes in one go, so the desktop does not pass through a state with just one
    // of them changed.
    const bool set = SetWithoutReset(ctx, pair->primary, primary) == platform::kDispChangeSuccessful &&
                     SetWithoutReset(ctx, pair->secondary, secondary) == platform::kDispChangeSuccessful &&
                     displays.ChangeDisplaySettings(nullptr, nullptr, platform::kCdsReset) ==
                         platform::kDispChangeSuccessful;
    if (!set) {
        // The driver gets its old records and mode number back before the system is told to set
        // its registry modes again.
        RestoreCategoryRecords(ctx, saved);
        WriteDisplayDeviceMode(ctx, last);
        (void)displays.ChangeDisplaySettings(nullptr, nullptr, 0);
        return Result::Failure(E_FAIL);
    }
    driver::RefreshModeLists(ctx, 0, 2);
    driver::RefreshDisplayInventory(ctx);
    return Result::Ok();
}

// Out of the two-display extended desktop: the secondary leaves the desktop.
Result LeaveExtended(const driver::Context& ctx) {
    const std::optional<DesktopPair> pair = FindDesktopPair(ctx);
    if (!pair) return Result::Failure(E_FAIL);
    WriteDisplayDeviceMode(ctx, 0);
    platform::DisplayDevices& displays = ctx.platform().displayDevices();
    platform::DisplayMode previous;
    // Read before the detach, which overwrites the registry settings; afterwards there would be
    // nothing to restore from.
    const bool hadMode =
        displays.EnumDisplaySettings(pair->secondary.c_str(), platform::kEnumCurrentSettings, false, &previous);
    platform::DisplayMode detach;
    detach.fields = kDetachFields;
    if (displays.ChangeDisplaySettings(pair->secondary.c_str(), &detach,
                                       platform::kCdsUpdateRegistry | platform::kCdsReset) !=
        platform::kDispChangeSuccessful) {
        if (hadMode) {
            // The position has to be named as well, or the secondary would not be sent back to its
            // old place.
            previous.fields |= kModeFields | platform::kDmPosition;
            (void)displays.ChangeDisplaySettings(pair->secondary.c_str(), &previous,
                                                 platform::kCdsUpdateRegistry | platform::kCdsReset);
        }
        WriteDisplayDeviceMode(ctx, kDriverExtended);
        return Result::Failure(E_FAIL);
    }
    driver::RefreshDisplayInventory(ctx);
    // GeneralChange works on the current device, so it must name the display that stayed on the
    // desktop.
    if (ctx.object().currentDeviceName != pair->primary) ctx.object().currentDeviceName = pair->primary;
    return Result::Ok();
}

// Compares the request with the records as they stand, so it must run before they are overwritten.
// A reset can be skipped only when the driver number and the displays concerned are unchanged.
bool ResetNeeded(const driver::Context& ctx, const Request& request, std::uint32_t last) {
    if (request.number != last) return true;
    if (!HoldsExactly(driver::GetDisplayUidRecord(ctx, driver::kCategoryDisplay1), request.first)) return true;
    // These two modes use the first category alone, so the second record has no say.
    if (request.number == kDriverSingle || request.number == kDriverDualNoSource) return false;
    const driver::DisplayUidRecord second = driver::GetDisplayUidRecord(ctx, driver::kCategoryDisplay2);
    if (!HoldsExactly(second, request.second)) return true;
    if (request.number == kDriverClone) {
        // For a clone the leading UID of the second record must match too; the empty checks come
        // first so that index 0 is valid.
        return request.second.empty() || second.count == 0 || second.uids[0] != request.second[0];
    }
    return false;
}

// The size and flags the driver keeps for the second display of a clone.
void WriteSecondDisplayMode(const driver::Context& ctx, const Request& request) {
    if (request.second.empty()) return;
    // The size goes into one value, height in the upper 16 bits and width in the lower: 1024 x 768
    // gives 0x03000400.
    const OVO_ARRANGEMENT_MODE& mode = request.mode2;
    (void)driver::WriteDriverParameter(ctx, driver::kCategoryDisplay2, driver::kDisplaySizeParameter,
                                       (static_cast<std::uint32_t>(mode.height) << 16) + mode.width, 0);
    // Read, changed and written back, to keep the upper 16 bits. At 32 bits and 60 Hz, 0x00050000
    // becomes 0x0005203C.
    std::uint32_t flags = 0;
    (void)driver::ReadMonitorParameter(ctx, driver::kCategoryDisplay2, request.second[0], &flags, 0);
    // Bits 0 to 7 the refresh rate, 8 to 15 the colour depth; the rest stays
    // the driver's.
    flags = (flags & 0xFFFF0000u) | (static_cast<std::uint32_t>(mode.colorDepth & 0xFF) << 8) |
            (mode.refreshRate & 0xFFu);
    (void)driver::WriteMonitorParameter(ctx, driver::kCategoryDisplay2, request.second[0], flags, 0);
}

// Tells the driver first and the system second, so that the mode set already runs under the new
// records and number. The request's second mode reaches the driver only for a clone.
Result GeneralChange(const driver::Context& ctx, const Request& request, std::uint32_t last) {
    // Has to come before the records are replaced, or the request would be compared with itself.
    const bool reset = ResetNeeded(ctx, request, last);
    const driver::DisplayUidRecords saved = driver::SaveDisplayUidRecords(ctx);
    driver::SetDisplayUidRecord(ctx, driver::kCategoryDisplay1, request.first.data(), request.first.size());
    if (request.number == kDriverSingle || request.number == kDriverDualNoSource) {
        // Emptied so that a display from an earlier clone or extended setting does not linger in
        // the second category.
        driver::ClearDisplayUidRecord(ctx, driver::kCategoryDisplay2);
    } else {
        driver::SetDisplayUidRecord(ctx, driver::kCategoryDisplay2, request.second.data(), request.second.size());
    }
    WriteCategoryRecords(ctx);
    WriteDisplayDeviceMode(ctx, request.number);
    if (request.number == kDriverClone) WriteSecondDisplayMode(ctx, request);

    const std::string name = ctx.object().currentDeviceName;
    platform::DisplayDevices& displays = ctx.platform().displayDevices();
    // Takes back the driver's side only; the system's mode is restored separately, after this.
    const auto undo = [&] {
        WriteDisplayDeviceMode(ctx, last);
        RestoreCategoryRecords(ctx, saved);
    };

    platform::DisplayMode previous;
    platform::DisplayMode next;
    // Fails for a display that is not on the desktop at present, which then needs a position as
    // well as a mode.
    const bool hasCurrent = displays.EnumDisplaySettings(name.c_str(), platform::kEnumCurrentSettings, false, &previous);
    if (hasCurrent) {
        next = previous;
        const platform::DisplayMode mode1 = ToDisplayMode(request.mode1);
        next.fields = kModeFields;
        next.width = mode1.width;
        next.height = mode1.height;
        next.bitsPerPel = mode1.bitsPerPel;
        next.frequency = mode1.frequency;
        // A null mode stands for the registry settings, and the reset flag has them set even if
        // they equal the current ones.
        if (reset) {
            (void)displays.ChangeDisplaySettings(name.c_str(), nullptr,
                                                 platform::kCdsUpdateRegistry | platform::kCdsReset);
            driver::RefreshModeLists(ctx, name);
        }
    } else {
        // Falls back to the mode stored in the registry, then to the first mode the display lists;
        // with neither there is nothing to attach it with.
        if (!displays.EnumDisplaySettings(name.c_str(), platform::kEnumRegistrySettings, false, &previous) &&
            !displays.EnumDisplaySettings(name.c_str(), 0, false, &previous)) {
            undo();
            return Result::Failure(E_FAIL);
        }
        next = previous;
        const std::string primary = driver::DisplayDeviceList(ctx)[0];
        const auto at = PlacementFor(ctx, primary, name, next);
        next.positionX = at ? at->first : 0;
        next.positionY = at ? at->second : 0;
        next.fields = kModeFields | platform::kDmPosition;
        if (reset) (void)displays.ChangeDisplaySettings(name.c_str(), nullptr, 0);
    }

    // If the new mode is refused, the registry mode is tried, and the switch counts as failed only
    // when that is refused too.
    if (displays.ChangeDisplaySettings(name.c_str(), &next, platform::kCdsUpdateRegistry | platform::kCdsReset) !=
            platform::kDispChangeSuccessful &&
        displays.ChangeDisplaySettings(name.c_str(), nullptr, platform::kCdsReset) !=
            platform::kDispChangeSuccessful) {
        // Undone before the old mode is set again, so that the driver already has the old
        // arrangement when the system resets.
        undo();
        previous.fields |= kModeFields;
        (void)displays.ChangeDisplaySettings(name.c_str(), &previous,
                                             platform::kCdsUpdateRegistry | platform::kCdsReset);
        driver::RefreshModeLists(ctx, name);
        return Result::Failure(E_FAIL);
    }
    driver::RefreshModeLists(ctx, name);
    return Result::Ok();
}

// Extended needs two desktop displays and has its own way in and out; the other modes share
// GeneralChange. Going from extended to clone therefore takes two steps: detach the secondary,
// then change from single to clone.
Result LegacySwitch(const driver::Context& ctx, const Request& request) {
    std::uint32_t last = ctx.process().lastLegacyMode.load();
    if (request.number == kDriverExtended) return EnterExtended(ctx, request, last);
    if (last == kDriverExtended) {
        if (const Result left = LeaveExtended(ctx); !left) return left;
        last = kDriverSingle;
        // Stored at once: if GeneralChange then fails, the next request must not try to leave an
        // extended desktop that is already gone.
        ctx.process().lastLegacyMode = last;
    }
    return GeneralChange(ctx, request, last);
}

// Keeps later code from indexing or writing UIDs that are not there. Dual without a source takes
// both displays from the first mask and ignores the second; numbers not named here need just one
// display.
bool CountsFit(const Request& request) {
    switch (request.number) {
    case kDriverSingle:
        return request.first.size() == 1 && request.second.empty();
    case kDriverDualNoSource:
        return request.first.size() == 2;
    case kDriverClone:
    case kDriverExtended:
        return request.first.size() == 1 && request.second.size() == 1;
    default:
        return !request.first.empty();
    }
}

}  // namespace

Result PutArrangementModeTable(const driver::Context& ctx, OVO_ARRANGEMENT_MODE_TABLE_DATA& block) {
    const std::optional<std::uint32_t> number = DriverNumberOf(block.operatingMode);
    // A malformed request is refused as an invalid parameter, while one that cannot be carried out
    // ends in E_FAIL. The second mask may be zero here, since CountsFit decides whether it is
    // needed.
    if (!number || block.masks[0] == 0) return Result::Refusal(OVOERROR_INVALID_PARAMETER);

    Request request;
    request.number = *number;
    request.first = UidsOf(ctx, block.masks[0]);
    request.second = UidsOf(ctx, block.masks[1]);
    // The option bits say which display block.mode belongs to. Neither bit: entries 0 and 1 hold
    // modes 1 and 2. Bit 0, with or without bit 1: block.mode is mode 1 and entry 0 is mode 2. Bit
    // 1 alone: entry 0 is mode 1 and block.mode is mode 2.
    const bool second = (block.options & 0x1) != 0;
    const bool dual = (block.options & 0x3) != 0;
    request.mode1 = second ? block.mode : ModeAt(block, 0);
    if (request.number == kDriverClone || request.number == kDriverExtended) {
        request.mode2 = !dual ? ModeAt(block, 1) : second ? ModeAt(block, 0) : block.mode;
    }
    if (!CountsFit(request)) return Result::Failure(E_FAIL);

    if (const Result switched = LegacySwitch(ctx, request); !switched) return Result::Failure(E_FAIL);
    // Stored after success only, because the next switch takes it as the state to leave, to
    // compare with and to return to on failure.
    ctx.process().lastLegacyMode = request.number;
    return Result::Ok();
}

}  // namespace kelp::features
