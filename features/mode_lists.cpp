#include "features/mode_lists.h"

#include "config/current_config.h"
#include "config/display_config_snapshot.h"
#include "config/rotation_caps.h"
#include "config/topology.h"
#include "config/tv_standard.h"
#include "driver/display_inventory.h"
#include "driver/escape.h"
#include "driver/parameter_store.h"
#include "driver/translation_table.h"
#include "features/rotation.h"
#include "platform/record_arrays.h"
#include "platform/registry_key.h"
#include "wire/capabilities.h"
#include "wire/topology.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <memory>
#include <set>
#include <span>
#include <vector>

namespace kelp::features {

using driver::Result;

namespace {

struct NumberOfMode {
    std::uint32_t mode;
    std::uint32_t number;
};
constexpr NumberOfMode kDriverNumbers[] = {
    {OVO_OPMODE_SINGLE, kDriverSingle},
    {OVO_OPMODE_DUAL_NO_SOURCE, kDriverDualNoSource},
    {OVO_OPMODE_CLONE, kDriverClone},
    {OVO_OPMODE_EXTENDED, kDriverExtended},
    {OVO_OPMODE_EXTENDED3, kDriverExtended3},
    {OVO_OPMODE_CLONE3, kDriverClone3},
    {OVO_OPMODE_DRIVER_EXTENDED, kDriverDriverExtended},
    {OVO_OPMODE_COLLAGE2_LAYOUT1, kDriverCollage2Layout1},
    {OVO_OPMODE_COLLAGE2_LAYOUT2, kDriverCollage2Layout2},
    {OVO_OPMODE_COLLAGE3_LAYOUT1, kDriverCollage3Layout1},
    {OVO_OPMODE_COLLAGE3_LAYOUT2, kDriverCollage3Layout2},
};

constexpr std::uint32_t kTvBits = OVO_DISPLAY_BITS_TV;
// The TV standard read that answers the supported standards.
constexpr std::uint8_t kTvStandardsSelector = 249;

// The floor of every mode list, and the colour depth below which only an
// 8-bit desktop is offered modes.
constexpr std::uint32_t kFloorWidth = 640;
constexpr std::uint32_t kFloorHeight = 480;
constexpr std::uint32_t kLargeWidth = 800;
constexpr std::uint32_t kLargeHeight = 600;
// The limit rule looks at this many modes of each kind at most.
constexpr std::uint32_t kLimitRuleModes = 1023;
// A system that never says "no more modes" is not listed for ever.
constexpr std::uint32_t kEnumerationLimit = 65536;

// What a failed escape 7 leaves for a display: a monitor of ordinary size.
ModeLimitRecord DefaultLimits() {
    ModeLimitRecord record{};
    record[kLimitMaxHeight] = 1536;
    record[kLimitMaxWidth] = 2048;
    record[kLimitMaxRefresh] = 120;
    record[kLimitNativeHeight] = 1024;
    record[kLimitNativeWidth] = 0;
    record[kLimitValue5] = 5;
    record[kLimitValue6] = 120;
    record[kLimitAltMaxHeight] = 0;
    return record;
}

ModeLimitRecord FromBytes(const driver::DisplayRecord& bytes) {
    ModeLimitRecord record{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return record;
}

driver::DisplayRecord ToBytes(const ModeLimitRecord& record) {
    driver::DisplayRecord bytes{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(record[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(record[i] >> 8);
    }
    return bytes;
}

std::vector<std::uint32_t> UidsOf(const driver::Context& ctx, std::uint32_t mask, std::uint32_t capacity) {
    std::vector<std::uint32_t> uids(capacity);
    uids.resize(driver::UidsFromDeviceMask(ctx, mask, capacity, uids.data()));
    return uids;
}

bool InRecord(const driver::DisplayUidRecord& record, std::uint32_t uid) {
    const std::uint32_t count = std::min<std::uint32_t>(record.count, static_cast<std::uint32_t>(record.uids.size()));
    return std::find(record.uids.begin(), record.uids.begin() + count, uid) != record.uids.begin() + count;
}

bool SameUids(const driver::DisplayUidRecord& record, const std::vector<std::uint32_t>& uids) {
    const std::uint32_t count = std::min<std::uint32_t>(record.count, static_cast<std::uint32_t>(record.uids.size()));
    if (count != uids.size()) return false;
    return std::all_of(uids.begin(), uids.end(), [&](std::uint32_t uid) { return InRecord(record, uid); });
}

// The display device a display shows on: its place in the legacy model when
// the category records name it; otherwise the device whose desktop starts
// where the display's path does in the current configuration (a display of
// an extended desktop the records never named), else the primary.
std::string DeviceNameOf(const config::Context& ctx, std::uint32_t uid) {
    const auto devices = driver::DisplayDeviceList(ctx);
    const std::size_t position = LegacyPosition(ctx, uid);
    if (position != 0 || InRecord(driver::GetDisplayUidRecord(ctx, 1), uid)) return devices[position];
    const std::optional<std::uint32_t> bit = driver::DeviceMaskFromUid(ctx, uid);
    OVO_DISPLAY_CONFIG current{};
    if (!bit || !config::ReadCurrentConfig(ctx, current)) return devices[0];
    for (const OVO_DISPLAY_CONFIG_PATH& path : current.paths) {
        if (path.displayBit != *bit) continue;
        for (const std::string& name : devices) {
            if (name == driver::kUninitializedDevice) continue;
            platform::DisplayMode mode;
            if (ctx.platform().displayDevices().EnumDisplaySettings(name.c_str(), platform::kEnumCurrentSettings,
                                                                     false, &mode) &&
                mode.positionX == path.left && mode.positionY == path.top) {
                return name;
            }
        }
    }
    return devices[0];
}

// ---------------------------------------------------------------------------
// The filters

struct Minimum {
    std::uint32_t width = kFloorWidth;
    std::uint32_t height = kFloorHeight;
    std::uint32_t depth = 8;
};

struct Limits {
    bool apply = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh = 0;
};

// "MaxSuppXX" and "MaxSuppYY": each replaces its dimension when it is there.
bool ReadMaxSupp(const driver::Context& ctx, Minimum& minimum) {
    const platform::RegKey key = platform::RegKey::Open(ctx.platform().registry(), platform::kHkeyLocalMachine,
                                                        kServiceDeviceKey, platform::kKeyRead);
    if (!key) return false;
    const std::optional<std::uint32_t> width = key.ReadDword(kMaxSuppWidthValue);
    const std::optional<std::uint32_t> height = key.ReadDword(kMaxSuppHeightValue);
    if (width) minimum.width = *width;
    if (height) minimum.height = *height;
    return width || height;
}

bool PanelReportsStateOne(const driver::Context& ctx) {
    auto payload = driver::NewPayload<DisplayInformationWire>();
    payload.selector = 0;
    return driver::SendEscape(ctx, payload) && payload.state == 1;
}

Minimum MinimumSize(const driver::Context& ctx, const std::string& deviceName) {
    Minimum minimum;
    platform::DisplayMode current;
    if (ctx.platform().displayDevices().EnumDisplaySettings(deviceName.c_str(), platform::kEnumCurrentSettings, false,
                                                             &current)) {
        if (current.bitsPerPel != 8) minimum.depth = 16;
        const std::uint32_t larger = std::max(current.width, current.height);
        const std::uint32_t smaller = std::min(current.width, current.height);
        if (larger >= kLargeWidth && smaller >= kLargeHeight) {
            minimum.width = kLargeWidth;
            minimum.height = kLargeHeight;
        }
    }
    if (PanelReportsStateOne(ctx)) ReadMaxSupp(ctx, minimum);
    return minimum;
}

bool SameMode(const platform::DisplayMode& a, const platform::DisplayMode& b) {
    return a.bitsPerPel == b.bitsPerPel && a.width == b.width && a.height == b.height && a.frequency == b.frequency;
}

// The monitor's limits bind unless the system can set a mode it does not
// list: then the user has chosen to go past them.
bool LimitsApply(const driver::Context& ctx) {
    const std::string& name = ctx.object().currentDeviceName;
    platform::DisplayDevices& displays = ctx.platform().displayDevices();
    const auto collect = [&](bool raw) {
        std::vector<platform::DisplayMode> modes;
        modes.reserve(kLimitRuleModes);
        platform::DisplayMode mode;
        for (std::uint32_t i = 0; i < kEnumerationLimit && modes.size() < kLimitRuleModes &&
                                  displays.EnumDisplaySettings(name.c_str(), i, raw, &mode);
             ++i) {
            if (mode.width >= kFloorWidth && mode.height >= kFloorHeight) modes.push_back(mode);
        }
        return modes;
    };
    const std::vector<platform::DisplayMode> raw = collect(true);
    const std::vector<platform::DisplayMode> listed = collect(false);
    for (auto it = raw.rbegin(); it != raw.rend(); ++it) {
        const bool isListed =
            std::any_of(listed.begin(), listed.end(), [&](const platform::DisplayMode& m) { return SameMode(m, *it); });
        if (isListed) continue;
        platform::DisplayMode test = *it;
        test.fields = platform::kDmBitsPerPel | platform::kDmPelsWidth | platform::kDmPelsHeight |
                      platform::kDmDisplayFrequency;
        return displays.ChangeDisplaySettings(name.c_str(), &test, platform::kCdsTest) != platform::kDispChangeSuccessful;
    }
    return true;
}

struct Maxima {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh = 0;
};

Maxima EffectiveMaxima(const driver::Context& ctx, std::uint32_t uid) {
    const ModeLimitRecord record = DisplayModeLimits(ctx, uid);
    const auto pick = [&](std::size_t effective, std::size_t plain) -> std::uint32_t {
        return record[effective] != 0 ? record[effective] : record[plain];
    };
    return {pick(kLimitEffectiveWidth, kLimitMaxWidth), pick(kLimitEffectiveHeight, kLimitMaxHeight),
            pick(kLimitEffectiveRefresh, kLimitMaxRefresh)};
}

// The limits of the selected display: its first UID's, lowered to its second
// UID's where those are lower; in a clone raised to the other display's
// where those are higher.
Limits LimitsOf(const driver::Context& ctx, const std::vector<std::uint32_t>& selected,
                std::optional<std::uint32_t> cloneOther, std::optional<bool> limitsApply) {
    Limits limits;
    limits.apply = !selected.empty() && (limitsApply ? *limitsApply : LimitsApply(ctx));
    if (!limits.apply) return limits;
    Maxima maxima = EffectiveMaxima(ctx, selected[0]);
    if (selected.size() > 1) {
        const Maxima second = EffectiveMaxima(ctx, selected[1]);
        maxima = {std::min(maxima.width, second.width), std::min(maxima.height, second.height),
                  std::min(maxima.refresh, second.refresh)};
    }
    if (cloneOther) {
        const Maxima other = EffectiveMaxima(ctx, *cloneOther);
        maxima = {std::max(maxima.width, other.width), std::max(maxima.height, other.height),
                  std::max(maxima.refresh, other.refresh)};
    }
    limits.width = maxima.width;
    limits.height = maxima.height;
    limits.refresh = maxima.refresh;
    return limits;
}

struct Candidate {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t refresh = 0;
    bool interlaced = false;
    bool excluded = false;
};

Candidate FromRecord(const DriverModeRecordWire& record) {
    return {record.width, record.height, record.colorDepth, record.refreshRate,
            (record.flags & kModeRecordInterlaced) != 0, (record.flags & kModeRecordExcluded) != 0};
}

OVO_MODE_ENTRY EntryOf(const Candidate& mode) {
    OVO_MODE_ENTRY entry{};
    entry.width = static_cast<std::uint16_t>(mode.width);
    entry.height = static_cast<std::uint16_t>(mode.height);
    entry.refreshRate = static_cast<std::uint16_t>(mode.refresh);
    entry.colorDepth = static_cast<std::uint16_t>(mode.depth);
    entry.interlaced = mode.interlaced ? 1 : 0;
    return entry;
}

std::vector<OVO_MODE_ENTRY> Filter(std::span<const Candidate> modes, const Minimum& minimum, const Limits& limits,
                                   bool tv) {
    std::vector<OVO_MODE_ENTRY> kept;
    // Room for the portrait sizes the rotation rule may add.
    kept.reserve(std::min<std::size_t>(2 * modes.size(), kOvoModeEntries));
    for (const Candidate& mode : modes) {
        if (kept.size() >= kOvoModeEntries) break;
        if (mode.width < minimum.width || mode.height < minimum.height || mode.depth < minimum.depth) continue;
        if (limits.apply && (mode.width > limits.width || mode.height > limits.height ||
                             mode.refresh > limits.refresh || mode.excluded)) {
            continue;
        }
        OVO_MODE_ENTRY entry = EntryOf(mode);
        if (tv) {
            // A TV output runs every size at its own rate.
            const bool seen = std::any_of(kept.begin(), kept.end(), [&](const OVO_MODE_ENTRY& e) {
                return e.width == entry.width && e.height == entry.height && e.colorDepth == entry.colorDepth;
            });
            if (seen) continue;
            entry.refreshRate = 60;
        }
        kept.push_back(entry);
    }
    return kept;
}

// The rotated (portrait) sizes of a display that may rotate.
struct RotationState {
    std::uint32_t allowed = 0;
    std::uint32_t rotation = 0;
};

std::optional<RotationState> RotationOf(const config::Context& ctx, std::uint32_t displayBit) {
    OVO_DYNAMIC_ROTATION_CAPS caps{};
    caps.bUseGivenSettings = 0;
    if (!config::QueryRotationCaps(ctx, caps)) return std::nullopt;
    for (const OVO_ROT_INFO& info : caps.rotInfo) {
        if (info.dwDisplayDev == displayBit && displayBit != 0) return RotationState{info.dwDevRotCaps, info.dwDevRotation};
    }
    return std::nullopt;
}

OVO_MODE_ENTRY Portrait(OVO_MODE_ENTRY entry) {
    std::swap(entry.width, entry.height);
    return entry;
}

// Whether the system would set `entry` on the current display device.
bool TestSetPasses(const driver::Context& ctx, const OVO_MODE_ENTRY& entry) {
    platform::DisplayMode test;
    test.fields = platform::kDmBitsPerPel | platform::kDmPelsWidth | platform::kDmPelsHeight;
    test.bitsPerPel = entry.colorDepth;
    test.width = entry.width;
    test.height = entry.height;
    if (entry.refreshRate != 0) {
        test.fields |= platform::kDmDisplayFrequency;
        test.frequency = entry.refreshRate;
    }
    return ctx.platform().displayDevices().ChangeDisplaySettings(ctx.object().currentDeviceName.c_str(), &test,
                                                                  platform::kCdsTest) == platform::kDispChangeSuccessful;
}

bool OnFirstTwoPaths(const config::Context& ctx, std::uint32_t displayBit) {
    OVO_DISPLAY_CONFIG current{};
    if (!config::ReadCurrentConfig(ctx, current)) return false;
    return current.paths[0].displayBit == displayBit || current.paths[1].displayBit == displayBit;
}

void ApplyRotationRule(const config::Context& ctx, std::uint32_t displayBit, bool systemAgrees,
                       std::vector<OVO_MODE_ENTRY>& entries) {
    // The switch first: one parameter read, where the display's rotations
    // take a whole capability query.
    std::uint32_t enabled = 0;
    if (!driver::ReadDriverParameter(ctx, kEnableRotationCategory, kEnableRotationParameter, &enabled, 0) ||
        enabled != 1) {
        return;
    }
    const std::optional<RotationState> rotation = RotationOf(ctx, displayBit);
    if (!rotation || rotation->allowed == 0) return;
    platform::DisplayMode current;
    const bool read = ctx.platform().displayDevices().EnumDisplaySettings(
        ctx.object().currentDeviceName.c_str(), platform::kEnumCurrentSettings, false, &current);
    if (!read || (current.fields & platform::kDmDisplayOrientation) == 0) {
        // A system that does not report an orientation offers the portrait
        // sizes beside the landscape ones.
        const std::size_t landscape = entries.size();
        for (std::size_t i = 0; i < landscape && entries.size() < kOvoModeEntries; ++i) {
            const OVO_MODE_ENTRY portrait = Portrait(entries[i]);
            if (TestSetPasses(ctx, portrait)) entries.push_back(portrait);
        }
        return;
    }
    if (rotation->rotation != OVO_ROTATION_90 && rotation->rotation != OVO_ROTATION_270) return;
    for (OVO_MODE_ENTRY& entry : entries) entry = Portrait(entry);
    // Only a display the system shows as configured can be asked about its
    // portrait sizes; elsewhere every portrait size is offered untested.
    if (!systemAgrees || !OnFirstTwoPaths(ctx, displayBit)) return;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const OVO_MODE_ENTRY& entry) { return !TestSetPasses(ctx, entry); }),
                  entries.end());
}

// Everything after the driver's answer: minimum, limits, the fallback
// minimum, rotation.
struct Selection {
    std::uint32_t displayBit = 0;
    std::vector<std::uint32_t> uids;           // the selected display's, at most two
    std::optional<std::uint32_t> cloneOther;   // the other display's first UID in a clone
    bool systemAgrees = true;
    // The limit rule's answer when the caller already has it: it enumerates
    // every mode of the device twice.
    std::optional<bool> limitsApply;
};

std::vector<OVO_MODE_ENTRY> FilterDriverModes(const config::Context& ctx, const Selection& selection,
                                              std::span<const Candidate> modes) {
    const std::uint32_t firstUid = selection.uids.empty() ? 0 : selection.uids[0];
    Minimum minimum = MinimumSize(ctx, DeviceNameOf(ctx, firstUid));
    const Limits limits = LimitsOf(ctx, selection.uids, selection.cloneOther, selection.limitsApply);
    if (limits.apply && (limits.width < minimum.width || limits.height < minimum.height)) {
        minimum.width = kFloorWidth;
        minimum.height = kFloorHeight;
    }
    const bool tv = (selection.displayBit & kTvBits) != 0;
    std::vector<OVO_MODE_ENTRY> entries = Filter(modes, minimum, limits, tv);
    if (entries.empty()) {
        Minimum fallback = minimum;
        if (ReadMaxSupp(ctx, fallback)) entries = Filter(modes, fallback, limits, tv);
    }
    ApplyRotationRule(ctx, selection.displayBit, selection.systemAgrees, entries);
    return entries;
}

// Records the driver wrote, as far as the area it was given and it says it
// filled reach.
std::vector<Candidate> AnsweredRecords(std::span<const DriverModeRecordWire> area, std::uint32_t answeredBytes) {
    const std::size_t count = std::min<std::size_t>(answeredBytes / sizeof(DriverModeRecordWire), area.size());
    std::vector<Candidate> modes;
    modes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) modes.push_back(FromRecord(area[i]));
    return modes;
}

void FillRequestDisplay(RequestDisplayWire& wire, const std::vector<std::uint32_t>& uids) {
    wire.count = static_cast<std::uint32_t>(std::min<std::size_t>(uids.size(), 2));
    for (std::size_t i = 0; i < wire.count; ++i) wire.uids[i] = uids[i];
}

template <typename Entries>
void StoreEntries(const std::vector<OVO_MODE_ENTRY>& entries, Entries& out, std::uint32_t& count) {
    const std::size_t n = std::min(entries.size(), std::size(out));
    std::copy_n(entries.begin(), n, std::begin(out));
    count = static_cast<std::uint32_t>(n);
}

// ---------------------------------------------------------------------------
// Row 11 from the system

bool ArrangementInForce(const config::Context& ctx, std::uint32_t number, const OVO_ARRANGEMENT_MODE_TABLE_DATA& block) {
    if (number == kDriverExtended) {
        OVO_DISPLAY_CONFIG current{};
        if (!config::ReadCurrentConfig(ctx, current) || current.operatingMode != block.operatingMode) return false;
        for (std::size_t i = 0; i < 4; ++i) {
            if (current.paths[i].displayBit != block.masks[i]) return false;
        }
        return true;
    }
    if (number != ctx.process().lastLegacyMode.load()) return false;
    return SameUids(driver::GetDisplayUidRecord(ctx, 1), UidsOf(ctx, block.masks[0], 2)) &&
           SameUids(driver::GetDisplayUidRecord(ctx, 2), UidsOf(ctx, block.masks[1], 2));
}

bool SystemAgrees(const config::Context& ctx, const OVO_ARRANGEMENT_MODE_TABLE_DATA& block) {
    if (ctx.object().legacyDisplay) return true;
    config::DisplayConfigSnapshot snapshot;
    if (!snapshot.Read(ctx.platform().displayConfig(), platform::kQdcOnlyActivePaths)) return true;
    std::set<std::uint32_t> active;
    for (const auto& path : snapshot.paths()) active.insert(path.targetId);
    std::set<std::uint32_t> asked;
    for (const std::uint32_t mask : block.masks) {
        for (const std::uint32_t uid : UidsOf(ctx, mask, 4)) asked.insert(uid);
    }
    return active == asked;
}

std::vector<OVO_MODE_ENTRY> SystemModes(const config::Context& ctx, const Selection& selection) {
    const std::uint32_t firstUid = selection.uids.empty() ? 0 : selection.uids[0];
    const std::string device = DeviceNameOf(ctx, firstUid);
    const bool raw = LimitsApply(ctx);
    const Minimum minimum = MinimumSize(ctx, device);
    std::vector<OVO_MODE_ENTRY> entries;
    platform::DisplayMode mode;
    for (std::uint32_t i = 0; i < kEnumerationLimit && entries.size() < kOvoModeEntries &&
                              ctx.platform().displayDevices().EnumDisplaySettings(device.c_str(), i, raw, &mode);
         ++i) {
        if (mode.width < minimum.width || mode.height < minimum.height || mode.bitsPerPel < minimum.depth) continue;
        entries.push_back(EntryOf({mode.width, mode.height, mode.bitsPerPel, mode.frequency,
                                   (mode.displayFlags & 0x2) != 0, false}));
    }
    ApplyRotationRule(ctx, selection.displayBit, selection.systemAgrees, entries);
    return entries;
}

RequestModeWire RequestModeOf(const OVO_ARRANGEMENT_MODE& mode) {
    return {mode.width, mode.height, mode.colorDepth, mode.refreshRate};
}

// The shared part of row 11 and row 75's long form: options, the selected
// display, the request's mode.
struct TableRequest {
    std::uint32_t number = 0;
    std::uint32_t options = 0;  // as the driver takes them
    bool dual = false;
    Selection selection;
};

Result ReadTableRequest(const config::Context& ctx, const OVO_ARRANGEMENT_MODE_TABLE_DATA& block, TableRequest& out) {
    if (block.masks[0] == 0 && block.masks[1] == 0) return Result::Status(E_FAIL);
    const std::optional<std::uint32_t> number = DriverNumberOf(block.operatingMode);
    if (!number) return Result::Failure(E_FAIL);
    out.number = *number;
    out.dual = (block.options & 0x3) != 0;
    if (out.dual && (out.number == kDriverSingle || out.number == kDriverDualNoSource)) return Result::Failure(E_FAIL);
    out.options = (block.options & 0x1) != 0 ? ModeTableWire::kSecondDisplay
                  : (block.options & 0x2) != 0 ? ModeTableWire::kDualDisplay
                                               : block.options;
    const bool second = (block.options & 0x1) != 0;
    out.selection.displayBit = block.masks[second ? 1 : 0];
    out.selection.uids = UidsOf(ctx, out.selection.displayBit, 2);
    if (out.number == kDriverClone) {
        const std::vector<std::uint32_t> other = UidsOf(ctx, block.masks[second ? 0 : 1], 1);
        if (!other.empty()) out.selection.cloneOther = other[0];
    }
    return Result::Ok();
}

}  // namespace

// ---------------------------------------------------------------------------

std::optional<std::uint32_t> DriverNumberOf(std::uint32_t operatingMode) noexcept {
    if (operatingMode == 0) return kDriverSingle;
    for (const NumberOfMode& entry : kDriverNumbers) {
        if (entry.mode == operatingMode) return entry.number;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> OperatingModeOfDriverNumber(std::uint32_t number) noexcept {
    for (const NumberOfMode& entry : kDriverNumbers) {
        if (entry.number == number) return entry.mode;
    }
    return std::nullopt;
}

ModeLimitRecord DisplayModeLimits(const driver::Context& ctx, std::uint32_t uid) {
    if (const std::optional<driver::DisplayRecord> kept = driver::KeptDisplayRecord(ctx, uid)) return FromBytes(*kept);
    auto payload = driver::NewPayload<driver::DisplayCapabilitiesWire>();
    payload.dataSize = driver::kDisplayCapabilitiesDataSize;
    payload.uid = uid;
    payload.uidAgain = uid;
    ModeLimitRecord record = DefaultLimits();
    if (driver::SendEscape(ctx, payload)) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&payload);
        driver::DisplayRecord answered{};
        std::memcpy(answered.data(), bytes + kLimitRecordOffset, answered.size());
        record = FromBytes(answered);
        if ((bytes[kLimitFlagsOffset] & kLimitEffectiveGiven) != 0) {
            const bool alternative = bytes[kLimitAlternativeOffset] == 1;
            record[kLimitEffectiveWidth] = record[alternative ? kLimitAltMaxWidth : kLimitMaxWidth];
            record[kLimitEffectiveHeight] = record[alternative ? kLimitAltMaxHeight : kLimitMaxHeight];
            record[kLimitEffectiveRefresh] = record[kLimitMaxRefresh];
        }
        // A monitor that states no refresh rate is taken to run at 60 Hz.
        if (record[kLimitMaxRefresh] == 0) {
            record[kLimitMaxRefresh] = 60;
            record[kLimitValue6] = 60;
            if ((bytes[kLimitFlagsOffset] & kLimitEffectiveGiven) != 0) record[kLimitEffectiveRefresh] = 60;
        }
    }
    (void)driver::KeepDisplayRecord(ctx, uid, ToBytes(record));
    return record;
}

std::size_t LegacyPosition(const driver::Context& ctx, std::uint32_t uid) {
    if (InRecord(driver::GetDisplayUidRecord(ctx, 2), uid)) return 1;
    if (InRecord(driver::GetDisplayUidRecord(ctx, 3), uid)) return 2;
    return 0;
}

// ---------------------------------------------------------------------------
// Row 10

Result GetSupportedArrangements(const config::Context& ctx, OVO_SUPPORTED_ARRANGEMENTS_DATA& block) {
    auto head = driver::NewPayload<SupportedArrangementsWire>();
    head.request = 1;
    if (const Result r = driver::SendEscape(ctx, head); !r) return r;
    const std::uint32_t records = head.count;
    // The block holds no more; a larger count is not a list the driver has.
    if (records > kOvoArrangements) return Result::Failure(E_FAIL, OVOERROR_DRIVER_FAIL);

    std::vector<std::uint8_t> packet;
    try {
        packet.assign(sizeof head + records * sizeof(ArrangementRecordWire), 0);
    } catch (const std::bad_alloc&) {
        return Result::Status(E_FAIL);
    }
    head = driver::NewPayload<SupportedArrangementsWire>();
    head.request = 1;
    head.recordBytes = static_cast<std::uint32_t>(records * sizeof(ArrangementRecordWire));
    std::memcpy(packet.data(), &head, sizeof head);
    if (const Result r = driver::SendDriverEscape(ctx, SupportedArrangementsWire::kCode,
                                                  static_cast<std::int32_t>(packet.size()), packet.data());
        !r) {
        return Result::Status(r.hr());
    }
    std::memcpy(&head, packet.data(), sizeof head);
    const std::uint32_t answered = std::min(head.count, records);

    const auto maskOf = [&](std::uint32_t uid) { return uid == 0 ? 0 : driver::DeviceMaskFromUid(ctx, uid).value_or(0); };
    block.count = answered;
    for (std::uint32_t i = 0; i < answered; ++i) {
        ArrangementRecordWire record;
        std::memcpy(&record, packet.data() + sizeof head + i * sizeof record, sizeof record);
        OVO_ARRANGEMENT& out = block.arrangements[i];
        out = OVO_ARRANGEMENT{};
        out.operatingMode = OperatingModeOfDriverNumber(record.driverNumber).value_or(0);
        out.masks[0] = maskOf(record.uid1);
        if (record.driverNumber == kDriverDualNoSource) {
            out.masks[1] = maskOf(record.uid2Dual);
        } else {
            for (std::size_t d = 0; d < 3; ++d) out.masks[d + 1] = maskOf(record.uids[d][0]);
        }
    }
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 9

namespace {

// A mode fits a display when its longer side fits the maximum width and its
// shorter side the maximum height; at the maxima exactly, its refresh rate
// must fit too.
bool ModeFits(const driver::Context& ctx, std::uint32_t uid, const OVO_DISPLAY_CONFIG_PATH& path) {
    const ModeLimitRecord limits = DisplayModeLimits(ctx, uid);
    const std::uint32_t larger = std::max(path.width, path.height);
    const std::uint32_t smaller = std::min(path.width, path.height);
    if (larger > limits[kLimitMaxWidth] || smaller > limits[kLimitMaxHeight]) return false;
    if (larger == limits[kLimitMaxWidth] && smaller == limits[kLimitMaxHeight]) {
        return path.refreshRate <= limits[kLimitMaxRefresh];
    }
    return true;
}

constexpr OVOErrorCode kDisplayErrors[] = {OVOERROR_CFG_DEV_NOT_SUPPORT_PRIMARY, OVOERROR_CFG_DEV_NOT_SUPPORT_SECONDARY,
                                           OVOERROR_CFG_DEV_NOT_SUPPORT_THIRD, OVOERROR_CFG_DEV_NOT_SUPPORT_FOURTH};

bool TvFormatSupported(const config::Context& ctx, const OVO_DISPLAY_CONFIG_PATH& path) {
    OVO_TV_STANDARD_DATA record{};
    record.displayBit = path.displayBit;
    record.propertyMask = OVO_TV_PROPERTY_STANDARD;
    record.area[2] = kTvStandardsSelector;
    if (!config::ReadTvStandard(ctx, record)) return false;
    return (path.tvCurrentFormat & record.supportedStandards) != 0 && path.tvHdFormat == 0;
}

}  // namespace

Result GetValidateArrangement(const config::Context& ctx, OVO_VALIDATE_ARRANGEMENT_DATA& block) {
    block.result = 0;
    for (const std::size_t p : {0u, 1u}) {
        const OVO_DISPLAY_CONFIG_PATH& path = block.paths[p];
        if ((path.displayBit & kTvBits) == 0) continue;
        if (path.tvCurrentFormat != 0 && !TvFormatSupported(ctx, path)) return Result::Failure(E_FAIL);
        break;
    }
    const std::optional<std::uint32_t> number = DriverNumberOf(block.operatingMode);
    if (!number) return Result::Refusal(OVOERROR_INVALID_PARAMETER);

    const auto supported = std::make_unique<OVO_SUPPORTED_ARRANGEMENTS_DATA>();
    if (const Result r = GetSupportedArrangements(ctx, *supported); !r) return r;
    const std::uint32_t count = std::min<std::uint32_t>(supported->count, kOvoArrangements);
    const bool found = std::any_of(supported->arrangements, supported->arrangements + count,
                                   [&](const OVO_ARRANGEMENT& a) {
                                       if (a.operatingMode != block.operatingMode) return false;
                                       for (std::size_t i = 0; i < 4; ++i) {
                                           if (a.masks[i] != block.paths[i].displayBit) return false;
                                       }
                                       return true;
                                   });
    if (!found) return Result::Ok();
    if (block.paths[0].width == 0) {
        block.result = 1;
        return Result::Ok();
    }

    const auto firstUid = [&](std::size_t p) -> std::optional<std::uint32_t> {
        const std::vector<std::uint32_t> uids = UidsOf(ctx, block.paths[p].displayBit, 1);
        return uids.empty() ? std::nullopt : std::optional(uids[0]);
    };
    switch (*number) {
    case kDriverSingle:
    case kDriverDualNoSource:
    case kDriverClone3:
    case kDriverCollage3Layout1:
    case kDriverCollage3Layout2:
        for (const std::uint32_t uid : UidsOf(ctx, block.paths[0].displayBit, 4)) {
            if (!ModeFits(ctx, uid, block.paths[0])) return Result::Refusal(kDisplayErrors[0]);
        }
        break;
    case kDriverClone: {
        // Both displays show the first path's mode.
        for (std::size_t p = 0; p < 2; ++p) {
            const std::optional<std::uint32_t> uid = firstUid(p);
            if (uid && !ModeFits(ctx, *uid, block.paths[0])) return Result::Refusal(kDisplayErrors[p]);
        }
        break;
    }
    case kDriverExtended:
    case kDriverExtended3:
    case kDriverDriverExtended: {
        const std::size_t displays = *number == kDriverExtended ? 2 : *number == kDriverExtended3 ? 3 : 4;
        for (std::size_t p = 0; p < displays; ++p) {
            const std::optional<std::uint32_t> uid = firstUid(p);
            if (uid && !ModeFits(ctx, *uid, block.paths[p])) return Result::Refusal(kDisplayErrors[p]);
        }
        break;
    }
    default:
        break;
    }
    block.result = 1;
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 11

Result GetArrangementModeTable(const config::Context& ctx, OVO_ARRANGEMENT_MODE_TABLE_DATA& block) {
    TableRequest request;
    if (const Result r = ReadTableRequest(ctx, block, request); !r) return r;

    if (request.number != kDriverClone && ArrangementInForce(ctx, request.number, block)) {
        request.selection.systemAgrees = SystemAgrees(ctx, block);
        if (request.selection.systemAgrees) {
            StoreEntries(SystemModes(ctx, request.selection), block.entries, block.count);
            return Result::Ok();
        }
    }

    const auto payload = std::make_unique<ModeTableWire>(driver::NewPayload<ModeTableWire>());
    payload->options = request.options;
    payload->driverNumber = request.number;
    FillRequestDisplay(payload->displays[0], UidsOf(ctx, block.masks[0], 2));
    if (request.number == kDriverClone || request.number == kDriverExtended) {
        FillRequestDisplay(payload->displays[1], UidsOf(ctx, block.masks[1], 2));
    }
    if (request.dual) payload->mode = RequestModeOf(block.mode);
    payload->areaBytes = sizeof payload->records;
    if (const Result r = driver::SendEscape(ctx, *payload); !r) return r;

    const std::vector<Candidate> modes = AnsweredRecords(payload->records, payload->areaBytes);
    StoreEntries(FilterDriverModes(ctx, request.selection, modes), block.entries, block.count);
    return Result::Ok();
}

Result GetConfigurationModeTable(const config::Context& ctx, OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA& block) {
    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, block.display);
    if (!uid) return Result::Failure(E_FAIL);
    OVO_TOPOLOGY topology{};
    if (const Result r = config::TopologyFromDisplayConfig(block.config, topology); !r) return r;
    auto request = driver::NewPayload<config::ModeListWire>();
    config::ObjectTranslator translator(ctx);
    const Result converted = config::DriverTopologyFromTopology(topology, translator, request.topology);
    if (topology.pSafePathInfo != nullptr) SafeArrayDestroy(topology.pSafePathInfo);
    if (!converted) return converted;

    request.flags = config::kModeListRequestFlag;
    std::optional<std::size_t> asked;
    for (std::uint32_t i = 0; i < config::BoundedPathCount(request.topology); ++i) {
        config::DriverPath& path = request.topology.paths[i];
        path.modeInfoType = config::kPathPinned;
        if (path.uid == *uid && !asked) asked = i;
    }
    if (!asked) return Result::Failure(E_FAIL, OVOERROR_INVALID_PARAMETER);
    request.topology.paths[*asked].modeInfoType = config::kPathCountModes;
    if (const Result r = driver::SendEscape(ctx, request); !r) return r;
    // The block holds 1000 modes; a driver's count beyond that asks for no
    // more than fits.
    const std::uint32_t wanted = std::min<std::uint32_t>(request.count, kOvoModeEntries);
    block.count = 0;
    if (wanted == 0) return Result::Ok();

    request.topology.paths[*asked].modeInfoType = config::kPathListModes;
    std::vector<std::uint8_t> details;
    try {
        details.assign(sizeof request + (wanted - 1) * sizeof(config::DriverMode), 0);
    } catch (const std::bad_alloc&) {
        return Result::Status(E_FAIL);
    }
    std::memcpy(details.data(), &request, sizeof request);
    if (const Result r = driver::SendDriverEscape(ctx, config::ModeListWire::kCode,
                                                  static_cast<std::int32_t>(details.size()), details.data());
        !r) {
        return r;
    }
    config::ModeListWire head;
    std::memcpy(&head, details.data(), sizeof head);
    const std::uint32_t listed = std::min(head.count, wanted);
    for (std::uint32_t i = 0; i < listed; ++i) {
        config::DriverMode mode;
        std::memcpy(&mode, details.data() + offsetof(config::ModeListWire, modes) + i * sizeof mode, sizeof mode);
        OVO_MODE_ENTRY& entry = block.entries[i];
        entry = OVO_MODE_ENTRY{};
        entry.width = mode.width;
        entry.height = mode.height;
        entry.refreshRate = mode.refreshRate;
        entry.colorDepth = config::BitsPerPixelOf(mode.colorFormat);
        entry.interlaced = mode.scanOrder == config::kScanOrderInterlaced ? 1 : 0;
    }
    block.count = static_cast<std::uint16_t>(listed);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 37

Result GetTwoDisplayModeList(const config::Context& ctx, OVO_MODE_LIST_DATA& block) {
    const std::optional<std::uint32_t> number = DriverNumberOf(block.operatingMode);
    if (!number) return Result::Failure(E_FAIL);
    const std::vector<std::uint32_t> first = UidsOf(ctx, block.masks[0], 2);
    const std::vector<std::uint32_t> second = UidsOf(ctx, block.masks[1], 2);
    const bool limited = LimitsApply(ctx);
    const std::uint32_t limitFlags = limited ? TwoDisplayModeListWire::kLimitsFlags : 0;

    auto head = driver::NewPayload<TwoDisplayModeListWire>();
    head.flags = TwoDisplayModeListWire::kCountFlags + limitFlags;
    head.driverNumber = *number;
    FillRequestDisplay(head.displays[0], first);
    FillRequestDisplay(head.displays[1], second);
    if (const Result r = driver::SendEscape(ctx, head); !r) return r;
    const std::uint64_t total = static_cast<std::uint64_t>(head.counts[0]) + head.counts[1];
    // The entries must fit the block and the area the driver asks for must
    // hold them; anything else is not an answer to use.
    if (head.areaBytes == 0 || total > kOvoModeEntries ||
        head.areaBytes > kOvoModeEntries * sizeof(DriverModeRecordWire) ||
        total * sizeof(DriverModeRecordWire) > head.areaBytes) {
        return Result::Failure(E_FAIL);
    }

    std::vector<std::uint8_t> packet(sizeof head + head.areaBytes, 0);
    TwoDisplayModeListWire request = head;
    request.flags = TwoDisplayModeListWire::kListFlags + limitFlags;
    std::memcpy(packet.data(), &request, sizeof request);
    if (const Result r = driver::SendDriverEscape(ctx, TwoDisplayModeListWire::kCode,
                                                  static_cast<std::int32_t>(packet.size()), packet.data());
        !r) {
        return r;
    }
    TwoDisplayModeListWire answer;
    std::memcpy(&answer, packet.data(), sizeof answer);
    const std::size_t room = head.areaBytes / sizeof(DriverModeRecordWire);
    const std::size_t counts[2] = {std::min<std::size_t>(answer.counts[0], room),
                                   std::min<std::size_t>(answer.counts[1], room - std::min<std::size_t>(answer.counts[0], room))};
    std::vector<OVO_MODE_ENTRY> all;
    std::size_t at = 0;
    for (std::size_t d = 0; d < 2; ++d) {
        std::vector<Candidate> modes;
        for (std::size_t i = 0; i < counts[d]; ++i, ++at) {
            DriverModeRecordWire record;
            std::memcpy(&record, packet.data() + sizeof head + at * sizeof record, sizeof record);
            modes.push_back(FromRecord(record));
        }
        Selection selection;
        selection.displayBit = block.masks[d];
        selection.uids = d == 0 ? first : second;
        selection.limitsApply = limited;
        std::vector<OVO_MODE_ENTRY> kept = FilterDriverModes(ctx, selection, modes);
        kept.resize(std::min(kept.size(), kOvoModeEntries - all.size()));
        block.counts[d] = static_cast<std::uint32_t>(kept.size());
        all.insert(all.end(), kept.begin(), kept.end());
    }
    std::uint32_t stored = 0;
    StoreEntries(all, block.entries, stored);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 75

namespace {

Result MultiDisplayTable(const config::Context& ctx, std::uint32_t number, std::uint32_t options,
                         const std::uint32_t (&masks)[4], const RequestModeWire& mode, const Selection& selection,
                         std::vector<OVO_MODE_ENTRY>& entries) {
    const auto payload = std::make_unique<MultiDisplayModeTableWire>(driver::NewPayload<MultiDisplayModeTableWire>());
    payload->options = options;
    payload->driverNumber = number;
    for (std::size_t d = 0; d < 4; ++d) FillRequestDisplay(payload->displays[d], UidsOf(ctx, masks[d], 2));
    payload->mode = mode;
    payload->areaBytes = sizeof payload->records;
    if (const Result r = driver::SendEscape(ctx, *payload); !r) return r;
    entries = FilterDriverModes(ctx, selection, AnsweredRecords(payload->records, payload->areaBytes));
    return Result::Ok();
}

}  // namespace

Result GetMultiDisplayModeList(const config::Context& ctx, OVO_MULTI_DISPLAY_MODE_LIST_DATA& block) {
    if (block.masks[0] == 0) return Result::Status(E_FAIL);
    const std::optional<std::uint32_t> number = DriverNumberOf(block.operatingMode);
    if (!number) return Result::Failure(E_FAIL);
    Selection selection;
    selection.displayBit = block.masks[0];
    selection.uids = UidsOf(ctx, block.masks[0], 2);
    std::vector<OVO_MODE_ENTRY> entries;
    if (const Result r = MultiDisplayTable(ctx, *number, 0, block.masks, RequestModeWire{}, selection, entries); !r) {
        return r;
    }
    StoreEntries(entries, block.entries, block.count);
    return Result::Ok();
}

Result GetMultiDisplayModeListLong(const config::Context& ctx, OVO_MULTI_DISPLAY_MODE_LIST_LONG_DATA& block) {
    TableRequest request;
    if (const Result r = ReadTableRequest(ctx, block, request); !r) return r;
    std::vector<OVO_MODE_ENTRY> entries;
    const RequestModeWire mode = request.dual ? RequestModeOf(block.mode) : RequestModeWire{};
    if (const Result r = MultiDisplayTable(ctx, request.number, request.options, block.masks, mode,
                                           request.selection, entries);
        !r) {
        return r;
    }
    StoreEntries(entries, block.entries, block.count);
    return Result::Ok();
}

}  // namespace kelp::features
