// Arrangements: which arrangements of displays the driver supports (row 10)
// and whether an arrangement with its modes can be set (row 9); the driver's
// numbers of the operating modes.
#include "features/mode_lists.h"

#include "config/tv_standard.h"
#include "driver/escape.h"
#include "driver/translation_table.h"
#include "features/mode_list_filter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kelp::features {

using driver::Result;
using namespace mode_list;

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

// The TV standard read that answers the supported standards.
constexpr std::uint8_t kTvStandardsSelector = 249;

}  // namespace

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

// ---------------------------------------------------------------------------
// Row 10

namespace {

// Lists this long are framed on the stack; the driver of a usual machine
// supports a few dozen arrangements, so asking for them costs no heap.
constexpr std::size_t kStackArrangementRecords = 112;

// Asks the driver for its arrangements and hands each answered one, as the
// block states it, to `each` in the driver's order.
template <typename Each>
Result ReadArrangements(const config::Context& ctx, Each each) {
    auto head = driver::NewPayload<SupportedArrangementsWire>();
    head.request = 1;
    if (const Result r = driver::SendEscape(ctx, head); !r) return r;
    const std::uint32_t records = head.count;
    // The block holds no more; a larger count is not a list the driver has.
    if (records > kOvoArrangements) return Result::Failure(E_FAIL, OVOERROR_DRIVER_FAIL);

    const std::size_t packetSize = sizeof head + records * sizeof(ArrangementRecordWire);
    std::array<std::uint8_t, sizeof head + kStackArrangementRecords * sizeof(ArrangementRecordWire)> stack;
    std::unique_ptr<std::uint8_t[]> heap;
    std::uint8_t* packet = stack.data();
    if (packetSize > stack.size()) {
        heap.reset(new (std::nothrow) std::uint8_t[packetSize]);
        if (heap == nullptr) return Result::Status(E_FAIL);
        packet = heap.get();
    }
    std::memset(packet, 0, packetSize);
    head = driver::NewPayload<SupportedArrangementsWire>();
    head.request = 1;
    head.recordBytes = static_cast<std::uint32_t>(records * sizeof(ArrangementRecordWire));
    std::memcpy(packet, &head, sizeof head);
    if (const Result r = driver::SendDriverEscape(ctx, SupportedArrangementsWire::kCode,
                                                  static_cast<std::int32_t>(packetSize), packet);
        !r) {
        return Result::Status(r.hr());
    }
    std::memcpy(&head, packet, sizeof head);
    const std::uint32_t answered = std::min(head.count, records);

    const auto maskOf = [&](std::uint32_t uid) { return uid == 0 ? 0 : driver::DeviceMaskFromUid(ctx, uid).value_or(0); };
    for (std::uint32_t i = 0; i < answered; ++i) {
        ArrangementRecordWire record;
        std::memcpy(&record, packet + sizeof head + i * sizeof record, sizeof record);
        OVO_ARRANGEMENT out{};
        out.operatingMode = OperatingModeOfDriverNumber(record.driverNumber).value_or(0);
        out.masks[0] = maskOf(record.uid1);
        if (record.driverNumber == kDriverDualNoSource) {
            out.masks[1] = maskOf(record.uid2Dual);
        } else {
            for (std::size_t d = 0; d < 3; ++d) out.masks[d + 1] = maskOf(record.uids[d][0]);
        }
        each(i, out);
    }
    return Result::Ok();
}

}  // namespace

Result GetSupportedArrangements(const config::Context& ctx, OVO_SUPPORTED_ARRANGEMENTS_DATA& block) {
    std::uint32_t count = 0;
    const Result r = ReadArrangements(ctx, [&](std::uint32_t i, const OVO_ARRANGEMENT& arrangement) {
        block.arrangements[i] = arrangement;
        count = i + 1;
    });
    if (r) block.count = count;
    return r;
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

    // Every answered arrangement is translated, as for row 10, before the
    // one asked about is looked for.
    bool found = false;
    const Result listed = ReadArrangements(ctx, [&](std::uint32_t, const OVO_ARRANGEMENT& a) {
        if (found || a.operatingMode != block.operatingMode) return;
        for (std::size_t i = 0; i < 4; ++i) {
            if (a.masks[i] != block.paths[i].displayBit) return;
        }
        found = true;
    });
    if (!listed) return listed;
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

}  // namespace kelp::features
