#include "features/custom_modes.h"

#include "config/apply.h"
#include "config/apply_legacy.h"
#include "config/current_config.h"
#include "config/topology.h"
#include "driver/escape.h"
#include "driver/mode_refresh.h"
#include "driver/translation_table.h"
#include "wire/custom_mode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace kelp::features {

using driver::Result;

namespace {

constexpr std::uint32_t kMinWidth = 320;
constexpr std::uint32_t kMinHeight = 200;
constexpr std::uint32_t kMinRefresh = 24;
constexpr std::uint32_t kMaxRefresh = 240;
constexpr std::uint32_t kMinRefreshCentiHz = 2400;
constexpr std::uint32_t kMaxRefreshCentiHz = 24000;

// SetDisplayConfig flags of the mode re-set after a list change.
constexpr std::uint32_t kReenumerateFlags = platform::kSdcForceModeEnumeration | platform::kSdcNoOptimization;
constexpr std::uint32_t kModeResetPauseMilliseconds = 150;

// A driver keeps a few dozen custom modes per display. A record count beyond
// what the block's entries could show is a broken answer and must not size
// the second request.
constexpr std::uint32_t kMaxListRecords = kOvoCustomModeEntries;

bool Even(long long value) noexcept { return value % 2 == 0; }

// A side reduced by `thousandths`, rounded half up. The product is taken in
// 64 bits: a caller's width and reduction are any 32-bit values.
long long Reduced(std::uint32_t side, std::uint32_t thousandths) noexcept {
    const std::uint64_t product = static_cast<std::uint64_t>(side) * thousandths;
    const double reduced = static_cast<double>(side) - static_cast<double>(product) / 1000.0;
    return static_cast<long long>(std::trunc(reduced + 0.5));
}

Result UidOf(const config::Context& ctx, std::uint32_t displayBit, std::uint32_t* uid) {
    const std::optional<std::uint32_t> found = driver::UidFromDeviceMask(ctx, displayBit);
    if (!found) return Result::Failure(E_FAIL);
    *uid = *found;
    return Result::Ok();
}

CustomModeListWire ReadHead(const std::vector<std::uint8_t>& packet) {
    CustomModeListWire head;
    std::memcpy(&head, packet.data(), sizeof head);
    return head;
}

CustomModeRecordWire RecordAt(const std::vector<std::uint8_t>& packet, std::size_t index) {
    CustomModeRecordWire record;
    std::memcpy(&record, packet.data() + sizeof(CustomModeListWire) + index * sizeof record, sizeof record);
    return record;
}

void StoreRecord(std::vector<std::uint8_t>& packet, std::size_t index, const CustomModeRecordWire& record) {
    std::memcpy(packet.data() + sizeof(CustomModeListWire) + index * sizeof record, &record, sizeof record);
}

Result SendList(const config::Context& ctx, std::vector<std::uint8_t>& packet) {
    return driver::SendDriverEscape(ctx, ReadHead(packet).code, static_cast<std::int32_t>(packet.size()),
                                    packet.data());
}

// A list packet of `records` records with its head.
Result NewListPacket(std::uint32_t code, std::uint32_t selector, std::uint32_t records, std::uint32_t uid,
                     std::vector<std::uint8_t>* packet) {
    try {
        packet->assign(CustomModeListPacketSize(records), 0);
    } catch (const std::bad_alloc&) {
        return Result::Status(E_FAIL);
    }
    const CustomModeListWire head{code, selector, records, uid, 0};
    std::memcpy(packet->data(), &head, sizeof head);
    return Result::Ok();
}

// The list's record for an entry: the four values entries are merged by,
// with no depth flag yet.
CustomModeRecordWire RecordOfEntry(const OVO_CUSTOM_MODE_BASIC& entry) {
    CustomModeRecordWire record{};
    record.width = static_cast<std::uint16_t>(entry.width);
    record.height = static_cast<std::uint16_t>(entry.height);
    record.refreshRate = static_cast<std::uint8_t>(entry.refreshRate);
    record.sizeReduction = static_cast<std::uint8_t>(entry.sizeReduction);
    record.attribute = static_cast<std::uint8_t>(entry.attribute);
    return record;
}

bool SameMode(const CustomModeRecordWire& record, const OVO_CUSTOM_MODE_BASIC& entry) {
    const CustomModeRecordWire other = RecordOfEntry(entry);
    return record.width == other.width && record.height == other.height &&
           record.refreshRate == other.refreshRate && record.attribute == other.attribute;
}

bool Holds(const OVO_DISPLAY_CONFIG& config, std::uint32_t displayBit) {
    return std::any_of(std::begin(config.paths), std::end(config.paths),
                       [displayBit](const OVO_DISPLAY_CONFIG_PATH& path) { return path.displayBit == displayBit; });
}

// The configuration with the display at another colour depth: the one
// change every driver takes for a new mode, whatever else it compares.
OVO_DISPLAY_CONFIG WithDepthToggled(OVO_DISPLAY_CONFIG config, std::uint32_t displayBit) {
    if (config.operatingMode == config::kOpModeClone && config.paths[1].displayBit == displayBit) {
        // Two clone displays show one source: its depth is the first path's.
        config.paths[0].colorDepth = config.paths[1].colorDepth == 16 ? 32 : 16;
        return config;
    }
    for (OVO_DISPLAY_CONFIG_PATH& path : config.paths) {
        if (path.displayBit != displayBit) continue;
        path.colorDepth = path.colorDepth == 16 ? 32 : 16;
        break;
    }
    return config;
}

}  // namespace

// The driver's records keep sizes and timing values in 16 bits; a larger value
// would reach it cut down to another mode than the one asked for.
constexpr bool FitsRecord(std::uint32_t value) noexcept { return value <= 0xFFFF; }

bool IsValidBasicMode(const OVO_CUSTOM_MODE_BASIC& mode) noexcept {
    if (mode.width < kMinWidth || mode.height < kMinHeight) return false;
    if (!FitsRecord(mode.width) || !FitsRecord(mode.height)) return false;
    if (mode.refreshRate < kMinRefresh || mode.refreshRate > kMaxRefresh) return false;
    if (!Even(mode.width) || !Even(mode.height)) return false;
    return Even(Reduced(mode.width, mode.sizeReduction)) && Even(Reduced(mode.height, mode.sizeReduction));
}

bool IsValidDetailedMode(const OVO_CUSTOM_MODE_DETAILED& mode) noexcept {
    if (mode.horizontalActive < kMinWidth || mode.verticalActive < kMinHeight) return false;
    for (const std::uint32_t value : {mode.horizontalActive, mode.horizontal1, mode.horizontal2, mode.horizontal3,
                                      mode.horizontal4, mode.verticalActive, mode.vertical1, mode.vertical2,
                                      mode.vertical3}) {
        if (!FitsRecord(value)) return false;
    }
    if (mode.refreshRate < kMinRefreshCentiHz || mode.refreshRate > kMaxRefreshCentiHz) return false;
    return Even(mode.horizontalActive) && Even(mode.verticalActive);
}

OVOErrorCode CustomModeAddError(std::uint32_t driverResult) noexcept {
    switch (driverResult) {
    case kCustomAddInvalid:
        return OVOERROR_CUSTOMMODE_INVALID_PARAMETER;
    case kCustomAddExistingBasic:
        return OVOERROR_CUSTOMMODE_EXISTING_BASIC_MODE;
    case kCustomAddExistingDetailed:
        return OVOERROR_CUSTOMMODE_EXISTING_DETAIL_MODE;
    case kCustomAddExistingMode:
        return OVOERROR_EXISTING_MODE;
    case kCustomAddNoMemory:
        return OVOERROR_CUSTOMMODE_INSUFFICIENT_MEMORY;
    case kCustomAddPanelRefresh:
        return OVOERROR_CUSTOMMODE_INVALID_LFP_RR;
    case kCustomAddBandwidth:
        return OVOERROR_CUSTOMMODE_OUT_OF_BW_LIMIT;
    default:
        return OVOERROR_NO_ERROR;
    }
}

void RefreshCustomModes(const config::Context& ctx, std::uint32_t displayBit) {
    OVO_DISPLAY_CONFIG current{};
    // A display outside the arrangement takes the list when it is next set.
    if (!config::ReadCurrentConfig(ctx, current) || !Holds(current, displayBit)) return;
    // The system keeps the adapter's old mode lists until they are read
    // again.
    driver::RefreshModeLists(ctx, 0, 4);

    // The mode is then set again: the legacy engine only acts on a change, so
    // it goes through the other colour depth and back; the CCD engine is told
    // to enumerate the modes afresh and keeps the configuration as it is.
    // Neither apply's result matters to the caller: the list is stored.
    if (ctx.object().legacyDisplay) {
        OVO_DISPLAY_CONFIG toggled = WithDepthToggled(current, displayBit);
        (void)config::ApplyDisplayConfigLegacy(ctx, toggled);
    } else {
        OVO_DISPLAY_CONFIG same = current;
        same.extraApplyFlags = kReenumerateFlags;
        // Only the arrangement in force is set again: when it can no longer
        // be read, nothing is sent, rather than saving a configuration that
        // may be stale in the system's database.
        (void)config::ApplyDisplayConfig(ctx, same, config::Reapply::No, config::Unreadable::Skip);
    }
    ctx.platform().systemInfo().Sleep(kModeResetPauseMilliseconds);
    if (ctx.object().legacyDisplay) {
        OVO_DISPLAY_CONFIG restored = current;
        (void)config::ApplyDisplayConfigLegacy(ctx, restored);
    }
}

// ---------------------------------------------------------------------------
// Row 65

Result GetCustomModeList(const config::Context& ctx, OVO_CUSTOM_MODE_LIST_DATA& block) {
    std::uint32_t uid = 0;
    if (const Result r = UidOf(ctx, block.display, &uid); !r) return r;
    const std::uint32_t selector = block.selector == 2 || block.selector == 3 ? block.selector : 1;

    std::vector<std::uint8_t> packet;
    if (const Result r = NewListPacket(CustomModeListWire::kReadCode, selector, 0, uid, &packet); !r) return r;
    if (const Result r = SendList(ctx, packet); !r) return Result::Failure(r.hr());
    const std::uint32_t records = ReadHead(packet).count;
    if (records > kMaxListRecords) return Result::Failure(E_FAIL, OVOERROR_DRIVER_FAIL);

    if (const Result r = NewListPacket(CustomModeListWire::kReadCode, selector, records, uid, &packet); !r) return r;
    if (const Result r = SendList(ctx, packet); !r) return Result::Status(r.hr());
    // Only the records the packet holds, whatever count the answer gives.
    const std::uint32_t reported = ReadHead(packet).count;
    const std::uint32_t answered = std::min(reported, records);

    std::uint32_t entries = 0;
    for (std::uint32_t i = 0; i < answered && entries < kOvoCustomModeEntries; ++i) {
        const CustomModeRecordWire record = RecordAt(packet, i);
        for (const CustomDepth& depth : kCustomDepths) {
            if ((record.depthFlags & depth.flag) == 0 || entries >= kOvoCustomModeEntries) continue;
            OVO_CUSTOM_MODE_BASIC& entry = block.entries[entries++];
            entry = OVO_CUSTOM_MODE_BASIC{};
            entry.colorDepth = depth.bits;
            entry.attribute = record.attribute;
            entry.refreshRate = record.refreshRate;
            entry.width = record.width;
            entry.height = record.height;
            entry.sizeReduction = record.sizeReduction;
        }
    }
    block.count = entries;
    return Result::Ok();
}

Result PutCustomModeList(const config::Context& ctx, OVO_CUSTOM_MODE_LIST_DATA& block) {
    std::uint32_t uid = 0;
    if (const Result r = UidOf(ctx, block.display, &uid); !r) return r;
    // The block holds no more entries than this; a larger count would read
    // past it.
    if (block.count > kOvoCustomModeEntries) return Result::Failure(E_INVALIDARG, OVOERROR_INVALID_PARAMETER);

    std::vector<std::uint8_t> packet;
    if (const Result r = NewListPacket(CustomModeListWire::kWriteCode, 0, block.count, uid, &packet); !r) return r;
    // A count of 0 still sends one record, the first entry's without a depth:
    // the driver takes it for an empty list.
    CustomModeRecordWire current = RecordOfEntry(block.entries[0]);
    std::uint32_t records = 0;
    for (std::uint32_t i = 0; i < block.count; ++i) {
        const OVO_CUSTOM_MODE_BASIC& entry = block.entries[i];
        // The entries of one record come one after another; equal entries
        // further apart make records of their own.
        if (!SameMode(current, entry)) {
            StoreRecord(packet, records++, current);
            current = RecordOfEntry(entry);
        }
        current.depthFlags = static_cast<std::uint8_t>(current.depthFlags | CustomDepthFlag(entry.colorDepth));
    }
    StoreRecord(packet, records++, current);
    CustomModeListWire head = ReadHead(packet);
    head.count = records;
    std::memcpy(packet.data(), &head, sizeof head);

    if (const Result r = SendList(ctx, packet); !r) return Result::Status(r.hr());
    RefreshCustomModes(ctx, block.display);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 66

Result PutAddCustomMode(const config::Context& ctx, OVO_ADD_CUSTOM_MODE_DATA& block) {
    std::uint32_t uid = 0;
    if (const Result r = UidOf(ctx, block.display, &uid); !r) return r;

    auto payload = driver::NewPayload<AddCustomModeWire>();
    payload.uid = uid;
    payload.options = static_cast<std::uint8_t>(block.options & 1);
    if (block.kind == kCustomKindBasic) {
        const OVO_CUSTOM_MODE_BASIC& mode = block.basic;
        if (!IsValidBasicMode(mode)) return Result::Refusal(OVOERROR_CUSTOMMODE_INVALID_PARAMETER);
        payload.kind = kCustomKindBasic;
        CustomModeRecordWire& record = payload.body.basic;
        record.width = static_cast<std::uint16_t>(mode.width);
        record.height = static_cast<std::uint16_t>(mode.height);
        record.refreshRate = static_cast<std::uint8_t>(mode.refreshRate);
        record.depthFlags = CustomDepthFlag(mode.colorDepth);
        record.sizeReduction = static_cast<std::uint8_t>(mode.sizeReduction);
        record.timingBasis = mode.timingBasis <= 3 ? mode.timingBasis + 1 : 0;
        record.attribute = static_cast<std::uint8_t>(mode.attribute);
    } else if (block.kind == kCustomKindDetailed) {
        const OVO_CUSTOM_MODE_DETAILED& mode = block.detailed;
        if (!IsValidDetailedMode(mode)) return Result::Refusal(OVOERROR_CUSTOMMODE_INVALID_PARAMETER);
        payload.kind = kCustomKindDetailed;
        DetailedTimingWire& timing = payload.body.detailed;
        timing.depthFlag = CustomDepthFlag(mode.colorDepth);
        timing.syncPolarity = static_cast<std::uint8_t>(static_cast<std::uint8_t>(mode.horizontalPolarity) +
                                                        2 * static_cast<std::uint8_t>(mode.verticalPolarity));
        timing.timingFlags = static_cast<std::uint8_t>(mode.timingFlags);
        timing.horizontalActive = static_cast<std::uint16_t>(mode.horizontalActive);
        timing.horizontal[0] = static_cast<std::uint16_t>(mode.horizontal1);
        timing.horizontal[1] = static_cast<std::uint16_t>(mode.horizontal2);
        timing.horizontal[2] = static_cast<std::uint16_t>(mode.horizontal3);
        timing.horizontal[3] = static_cast<std::uint16_t>(mode.horizontal4);
        timing.verticalActive = static_cast<std::uint16_t>(mode.verticalActive);
        timing.vertical[0] = static_cast<std::uint16_t>(mode.vertical1);
        timing.vertical[1] = static_cast<std::uint16_t>(mode.vertical2);
        timing.vertical[2] = static_cast<std::uint16_t>(mode.vertical3);
        timing.refreshRate = static_cast<std::uint16_t>(mode.refreshRate);
    }
    // Any other kind goes to the driver as kind 0 without a body, unchecked:
    // the driver answers it.

    if (const Result r = driver::SendEscape(ctx, payload); !r) return Result::Failure(r.hr());
    if (payload.result != kCustomAddAccepted) return Result::Failure(S_OK, CustomModeAddError(payload.result));
    RefreshCustomModes(ctx, block.display);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 67

Result GetCustomModeTiming(const config::Context& ctx, OVO_CUSTOM_MODE_TIMING_DATA& block) {
    std::uint32_t uid = 0;
    if (const Result r = UidOf(ctx, block.display, &uid); !r) return r;

    auto payload = driver::NewPayload<CustomModeTimingWire>();
    payload.uid = uid;
    payload.timing.depthFlag = CustomDepthFlag(block.colorDepth);
    payload.timing.timingFlags = static_cast<std::uint8_t>(block.timingFlags & 1);
    payload.timing.horizontalActive = static_cast<std::uint16_t>(block.width);
    payload.timing.verticalActive = static_cast<std::uint16_t>(block.height);
    // In hertz, as the caller gave it; the driver answers in hundredths.
    payload.timing.refreshRate = static_cast<std::uint16_t>(block.refreshRate);
    if (const Result r = driver::SendEscape(ctx, payload); !r) return Result::Failure(E_FAIL);

    const DetailedTimingWire& timing = payload.timing;
    OVO_CUSTOM_MODE_DETAILED& out = block.timing;
    out.colorDepth = block.colorDepth;
    out.timingFlags = timing.timingFlags;
    out.horizontalActive = timing.horizontalActive;
    out.horizontal1 = timing.horizontal[0];
    out.horizontal2 = timing.horizontal[1];
    out.horizontal3 = timing.horizontal[2];
    out.horizontalPolarity = timing.syncPolarity & 1u;
    out.horizontal4 = timing.horizontal[3];
    out.verticalActive = timing.verticalActive;
    out.vertical1 = timing.vertical[0];
    out.vertical2 = timing.vertical[1];
    out.vertical3 = timing.vertical[2];
    out.verticalPolarity = (timing.syncPolarity >> 1) & 1u;
    out.refreshRate = timing.refreshRate;
    return Result::Ok();
}

}  // namespace kelp::features
