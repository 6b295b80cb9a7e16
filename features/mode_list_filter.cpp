// The mode-list filter pipeline (mode_list_filter.h), and the display
// records it reads: the mode-limit record of escape 7, kept per display, and
// the legacy position of a display.
#include "features/mode_list_filter.h"

#include "config/current_config.h"
#include "config/rotation_caps.h"
#include "driver/display_inventory.h"
#include "driver/escape.h"
#include "driver/parameter_store.h"
#include "driver/translation_table.h"
#include "features/mode_lists.h"
#include "features/rotation.h"
#include "platform/registry_key.h"
#include "wire/capabilities.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace kelp::features {

namespace {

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

bool InRecord(const driver::DisplayUidRecord& record, std::uint32_t uid) {
    const std::uint32_t count = std::min<std::uint32_t>(record.count, static_cast<std::uint32_t>(record.uids.size()));
    return std::find(record.uids.begin(), record.uids.begin() + count, uid) != record.uids.begin() + count;
}

}  // namespace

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

namespace mode_list {

namespace {

// The floor of a desktop at least this large.
constexpr std::uint32_t kLargeWidth = 800;
constexpr std::uint32_t kLargeHeight = 600;

// The limit rule looks at this many modes of each kind at most.
constexpr std::uint32_t kLimitRuleModes = 1023;

}  // namespace

std::vector<std::uint32_t> UidsOf(const driver::Context& ctx, std::uint32_t mask, std::uint32_t capacity) {
    std::vector<std::uint32_t> uids(capacity);
    uids.resize(driver::UidsFromDeviceMask(ctx, mask, capacity, uids.data()));
    return uids;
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

namespace {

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

}  // namespace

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

namespace {

// The listed modes as a set for the limit rule's question about each raw
// mode (same depth, width, height and refresh rate): open addressing over at
// least twice as many slots as modes, so a lookup is a probe or two and the
// rule stays linear in the number of modes.
class ModeSet {
public:
    explicit ModeSet(std::span<const platform::DisplayMode> modes) {
        std::size_t slots = 16;
        while (slots < 2 * modes.size()) slots *= 2;
        slots_.resize(slots);
        mask_ = slots - 1;
        for (const platform::DisplayMode& mode : modes) {
            const Key key = KeyOf(mode);
            Slot& slot = Find(key);
            slot.key = key;
            slot.used = true;
        }
    }

    bool Contains(const platform::DisplayMode& mode) const { return Find(KeyOf(mode)).used; }

private:
    using Key = std::array<std::uint32_t, 4>;
    struct Slot {
        Key key{};
        bool used = false;
    };

    static Key KeyOf(const platform::DisplayMode& mode) noexcept {
        return {mode.bitsPerPel, mode.width, mode.height, mode.frequency};
    }

    std::size_t SlotOf(const Key& key) const noexcept {
        std::uint64_t h = 0;
        for (const std::uint32_t part : key) h = (h ^ part) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32) & mask_;
    }

    // The key's slot, or the free slot where it would go. At most half the
    // slots are used, so a free one is always reached.
    const Slot& Find(const Key& key) const noexcept {
        std::size_t i = SlotOf(key);
        while (slots_[i].used && slots_[i].key != key) i = (i + 1) & mask_;
        return slots_[i];
    }
    Slot& Find(const Key& key) noexcept { return const_cast<Slot&>(std::as_const(*this).Find(key)); }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

EnumeratedModes EnumerateForLimitRule(platform::DisplayDevices& displays, const std::string& name, bool raw) {
    EnumeratedModes out;
    out.modes.reserve(kLimitRuleModes);
    platform::DisplayMode mode;
    std::uint32_t i = 0;
    while (out.modes.size() < kLimitRuleModes) {
        if (i >= kEnumerationLimit || !displays.EnumDisplaySettings(name.c_str(), i, raw, &mode)) {
            out.ended = true;
            break;
        }
        ++i;
        if (mode.width >= kFloorWidth && mode.height >= kFloorHeight) out.modes.push_back(mode);
    }
    out.next = i;
    return out;
}

}  // namespace

// The monitor's limits bind unless the system can set a mode it does not
// list: then the user has chosen to go past them.
LimitRule EvaluateLimitRule(const driver::Context& ctx) {
    const std::string& name = ctx.object().currentDeviceName;
    platform::DisplayDevices& displays = ctx.platform().displayDevices();
    LimitRule rule;
    rule.raw = EnumerateForLimitRule(displays, name, true);
    rule.listed = EnumerateForLimitRule(displays, name, false);
    const ModeSet listed(rule.listed.modes);
    const auto& raw = rule.raw.modes;
    const auto unlisted =
        std::find_if(raw.rbegin(), raw.rend(), [&](const platform::DisplayMode& mode) { return !listed.Contains(mode); });
    if (unlisted != raw.rend()) {
        platform::DisplayMode test = *unlisted;
        test.fields = platform::kDmBitsPerPel | platform::kDmPelsWidth | platform::kDmPelsHeight |
                      platform::kDmDisplayFrequency;
        rule.apply = displays.ChangeDisplaySettings(name.c_str(), &test, platform::kCdsTest) !=
                     platform::kDispChangeSuccessful;
    }
    return rule;
}

bool LimitsApply(const driver::Context& ctx) { return EvaluateLimitRule(ctx).apply; }

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace mode_list

}  // namespace kelp::features
