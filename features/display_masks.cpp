/*
 * Answers the display rows by turning the caller's display bit into a UID and choosing which
 * parameter category, first or second display, holds its stored values. Reads and writes of the
 * packed flags go through one pair of helpers that treat the two categories differently, so a row
 * must settle the category before it touches the flags. The mask and category rows work from the
 * driver's translation table and UID records instead. The refresh-rate rows go further: reading
 * asks the driver by escape, and writing sets the display again and undoes the stored value if
 * that fails.
 */
#include "features/display_masks.h"

#include "driver/display_inventory.h"
#include "driver/escape.h"
#include "driver/parameter_store.h"
#include "driver/translation_table.h"
#include "wire/display_masks.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace kelp::features {

using driver::Result;

namespace {

// 3 contains bit 0x2 as well, so a request of 3 passes both tests; only equality with 3 separates
// it from other rebuild requests such as 2.
constexpr std::uint32_t kRequestReload = 3;
constexpr std::uint32_t kRequestRebuildBit = 0x2;

// "DisplayDeviceMode" values these rows look at.
constexpr std::uint32_t kModeSecondByRecord = 2;
constexpr std::uint32_t kModeSecondByDevice = 3;

constexpr std::uint32_t kFirstCategory = driver::kCategoryDisplay1;
constexpr std::uint32_t kSecondCategory = driver::kCategoryDisplay2;

bool InRecord(const driver::Context& ctx, int category, std::uint32_t uid) {
    const driver::DisplayUidRecord record = driver::GetDisplayUidRecord(ctx, category);
    // The count comes from the record and may exceed its array, so it is clamped before it becomes
    // an end iterator. An empty record gives false.
    const std::uint32_t count = std::min<std::uint32_t>(record.count, record.uids.size());
    return std::find(record.uids.begin(), record.uids.begin() + count, uid) != record.uids.begin() + count;
}

std::uint32_t ReadDisplayDeviceMode(const driver::Context& ctx) {
    std::uint32_t mode = 0;
    // A failed read counts as mode 0, which GetDisplayCategory treats the same as mode 1.
    if (!driver::ReadDriverParameter(ctx, driver::kCategoryGlobal, "DisplayDeviceMode", &mode, 0)) return 0;
    return mode;
}

// "DisplayFlags": bits 0 to 7 the refresh rate, 8 to 15 the colour depth,
// the rest the driver's. The second display keeps one per monitor.
std::optional<std::uint32_t> ReadDisplayFlags(const driver::Context& ctx, std::uint32_t category, std::uint32_t uid) {
    std::uint32_t flags = 0;
    // The UID matters only for the second category; the first has a single value under one name.
    const Result read = category == kSecondCategory
                            ? driver::ReadMonitorParameter(ctx, category, uid, &flags, 0)
                            : driver::ReadDriverParameter(ctx, category, "DisplayFlags", &flags, 0);
    // An empty result keeps a failed read apart from stored flags of 0. GetDisplayStoredMode then
    // leaves its fields alone, while the writers start from 0.
    if (!read) return std::nullopt;
    return flags;
}

// Makes the same choice by category as ReadDisplayFlags, so a value is read back from where it was
// written. The whole word is replaced: callers must first merge in the bits they want to keep.
Result WriteDisplayFlags(const driver::Context& ctx, std::uint32_t category, std::uint32_t uid, std::uint32_t flags) {
    return category == kSecondCategory ? driver::WriteMonitorParameter(ctx, category, uid, flags, 0)
                                       : driver::WriteDriverParameter(ctx, category, "DisplayFlags", flags, 0);
}

}  // namespace

std::uint32_t StoredValuesCategory(const driver::Context& ctx, std::uint32_t uid) {
    switch (driver::DisplayDeviceMode(ctx)) {
    case kModeSecondByDevice:
        // The second display is whichever the object's escapes do not go to.
        return ctx.object().currentDeviceName != driver::DisplayDeviceList(ctx)[0] ? kSecondCategory : kFirstCategory;
    case kModeSecondByRecord:
        return InRecord(ctx, kSecondCategory, uid) ? kSecondCategory : kFirstCategory;
    default:
        return kFirstCategory;
    }
}

// ---------------------------------------------------------------------------
// Row 5

Result GetDisplayDeviceMasks(const driver::Context& ctx, OVO_DISPLAY_DEVICE_MASKS_DATA& block) {
    const bool reload = block.request == kRequestReload || (block.request & kRequestRebuildBit) != 0;
    // A table that was never filled is built even when the request does not ask for a reload.
    if (!reload && driver::IsTranslationTablePopulated(ctx)) {
        block.allDisplays = driver::GetCombinedDeviceMask(ctx);
    } else {
        // Request 3 asks for the driver's list as the inventory does; the
        // others with the request word of a reload.
        const bool full = block.request == kRequestReload;
        const Result built = driver::BuildDisplayTranslationTable(
            ctx, full ? driver::kDisplayListRefresh : driver::kDisplayListReload, &block.allDisplays, !full);
        // The build's own error is replaced by the general driver failure, and the first and
        // second masks are not filled in.
        if (!built) return Result::Refusal(OVOERROR_DRIVER_FAIL);
    }
    block.firstDisplays = driver::GetDisplayUidRecord(ctx, kFirstCategory).mask;
    block.secondDisplays = driver::GetDisplayUidRecord(ctx, kSecondCategory).mask;
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 6

Result GetDisplayCategory(const driver::Context& ctx, OVO_DISPLAY_CATEGORY_DATA& block) {
    // Both records are loaded before the membership tests below, which look only at what
    // GetDisplayUidRecord returns.
    driver::LoadDisplayUidRecord(ctx, kFirstCategory);
    driver::LoadDisplayUidRecord(ctx, kSecondCategory);
    const std::uint32_t mode = ReadDisplayDeviceMode(ctx);
    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, block.displayBit);
    // For a display without a UID, found and category stay as the caller passed them.
    if (!uid) return Result::Failure(S_OK);
    block.found = 1;
    if (InRecord(ctx, kFirstCategory, *uid)) {
        block.category = kFirstCategory;
    } else if (mode != 0 && mode != 1) {
        block.category = InRecord(ctx, kSecondCategory, *uid) ? kFirstCategory : kSecondCategory;
    } else {
        block.category = kSecondCategory;
    }
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 7

namespace {

std::uint32_t StoredModeCategory(const driver::Context& ctx, const OVO_DISPLAY_STORED_MODE_DATA& block,
                                 std::uint32_t uid) {
    // Only an override naming the second category counts; any other value, the first category
    // included, leaves the choice to StoredValuesCategory.
    return block.categoryOverride == kSecondCategory ? kSecondCategory : StoredValuesCategory(ctx, uid);
}

}  // namespace

Result GetDisplayStoredMode(const driver::Context& ctx, OVO_DISPLAY_STORED_MODE_DATA& block) {
    const std::uint32_t uid = driver::UidFromDeviceMask(ctx, block.displayBit).value_or(0);
    const std::uint32_t category = StoredModeCategory(ctx, block, uid);
    std::uint32_t size = 0;
    if (driver::ReadDriverParameter(ctx, category, "DisplaySize", &size, 0)) {
        // Width is the low half and height the high half: 0x03000400 gives 1024 by 768. If the
        // read fails, both fields keep the caller's values.
        block.width = size & 0xFFFF;
        block.height = size >> 16;
    }
    if (const auto flags = ReadDisplayFlags(ctx, category, uid)) {
        // Flags of 0x203C give a depth of 32 and a rate of 60.
        block.colorDepth = (*flags >> 8) & 0xFF;
        block.refreshRate = static_cast<std::uint16_t>(*flags & 0xFF);
    }
    block.valid = 1;
    return Result::Ok();
}

Result PutDisplayStoredMode(const driver::Context& ctx, OVO_DISPLAY_STORED_MODE_DATA& block) {
    const std::uint32_t uid = driver::UidFromDeviceMask(ctx, block.displayBit).value_or(0);
    const std::uint32_t category = StoredModeCategory(ctx, block, uid);
    const std::uint32_t old = ReadDisplayFlags(ctx, category, uid).value_or(0);
    // The upper half belongs to the driver and is carried over. Old flags of 0x0001203C with depth
    // 16 and rate 75 become 0x0001104B.
    const std::uint32_t flags = (old & 0xFFFF0000u) | ((block.colorDepth & 0xFF) << 8) | (block.refreshRate & 0xFF);
    // The stored values are a hint for the next start; a value the driver
    // does not take is not the caller's failure.
    (void)WriteDisplayFlags(ctx, category, uid, flags);
    (void)driver::WriteDriverParameter(ctx, category, "DisplaySize", (block.height << 16) + (block.width & 0xFFFF), 0);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 13

namespace {

constexpr std::uint16_t kRateDepth = 16;
constexpr std::uint16_t kDefaultRate = 60;

struct RatesAsked {
    std::uint16_t width;
    std::uint16_t height;
};
// The order matters: a failure on the first size ends the call, and on equal counts the later size
// wins.
constexpr RatesAsked kSmallModes[] = {{640, 480}, {800, 600}};

// The driver's count, as its callers have always compared it: the 16-bit
// count with the two bytes after it.
std::uint32_t RateCount(const ModeRefreshRatesWire& answer) {
    // Non-zero bytes after the count change this number, and with it both the comparison of
    // answers and the range check in GetRefreshRates.
    return driver::ByteView(const_cast<ModeRefreshRatesWire*>(&answer), sizeof answer)
        .u32(offsetof(ModeRefreshRatesWire, count));
}

}  // namespace

// Keeps one of the two answers whole, the one with the larger count; the rate lists are not
// merged.
Result GetRefreshRates(const driver::Context& ctx, OVO_REFRESH_RATES_DATA& block) {
    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, block.displayBit);
    if (!uid) return Result::Status(E_FAIL);
    std::optional<ModeRefreshRatesWire> best;
    for (const RatesAsked& mode : kSmallModes) {
        // The answer comes back in the payload that was sent, so each size starts from a fresh
        // one.
        auto payload = driver::NewPayload<ModeRefreshRatesWire>();
        payload.uid = *uid;
        payload.width = mode.width;
        payload.height = mode.height;
        payload.colorDepth = kRateDepth;
        const Result sent = driver::SendEscape(ctx, payload);
        // The second mode only ever adds rates. The first one's failure is
        // the transport's, reported in the header as every failed escape is.
        if (!sent) {
            // An empty best means the first size failed. Returning here guarantees that best holds
            // an answer once the loop is over.
            if (!best) return sent.ReportedByAnyRow();
            continue;
        }
        if (!best || RateCount(payload) >= RateCount(*best)) best = payload;
    }
    // This case needs only the rate in force, so it comes before the count is checked.
    if (block.currentOnly == 1) {
        block.count = 1;
        block.rates[0] = best->rateInForce != 0 ? best->rateInForce : kDefaultRate;
        return Result::Ok();
    }
    const std::uint32_t count = RateCount(*best);
    // A count beyond the answer's rate bytes is no list at all.
    if (count > kModeRateBytes) return Result::Status(E_FAIL);
    // The list is cut to the block's room before it is sorted, so a longer one keeps the driver's
    // first entries, not its highest.
    const std::size_t kept = std::min<std::size_t>(count, kOvoRefreshRates);
    block.count = static_cast<std::uint16_t>(kept);
    for (std::size_t i = 0; i < kept; ++i) block.rates[i] = best->rates[i];
    std::sort(block.rates, block.rates + kept, std::greater<>());
    return Result::Ok();
}

// Stores the rate first, then sets the display again so that it takes effect, and puts the old
// flags back if the system refuses.
Result PutRefreshRates(const driver::Context& ctx, OVO_REFRESH_RATES_DATA& block) {
    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, block.displayBit);
    if (!uid) return Result::Failure(E_FAIL, OVOERROR_DRIVER_NOTSUPPORTED);
    driver::LoadDisplayUidRecord(ctx, kSecondCategory);
    const std::uint32_t category = StoredValuesCategory(ctx, *uid);
    // Kept whole for the way back; flags that could not be read are restored as 0.
    const std::uint32_t old = ReadDisplayFlags(ctx, category, *uid).value_or(0);
    (void)WriteDisplayFlags(ctx, category, *uid, (old & 0xFFFFFF00u) | (block.rates[0] & 0xFF));

    // The system takes the new rate when the display's mode is set again.
    const auto devices = driver::DisplayDeviceList(ctx);
    // Only the by-device mode uses the second device name; a second display found by its record is
    // still set through the first.
    const bool second = driver::DisplayDeviceMode(ctx) == kModeSecondByDevice && category == kSecondCategory;
    const char* device = devices[second ? 1 : 0].c_str();
    platform::DisplayDevices& displays = ctx.platform().displayDevices();
    // A null mode makes the system use its stored settings, and the reset flag makes it set them
    // even if they look unchanged.
    if (displays.ChangeDisplaySettings(device, nullptr, platform::kCdsReset) == platform::kDispChangeSuccessful) {
        return Result::Ok();
    }
    (void)WriteDisplayFlags(ctx, category, *uid, old);
    (void)displays.ChangeDisplaySettings(device, nullptr, platform::kCdsReset);
    // The caller gets this failure whether or not setting the display back worked.
    return Result::Failure(E_FAIL, OVOERROR_DRIVER_NOTSUPPORTED);
}

// ---------------------------------------------------------------------------
// Row 36

Result PutSyncDisplaySettings(const driver::Context& ctx, OVO_SYNC_DISPLAY_SETTINGS_DATA& block) {
    // Nothing is read from the block; it only receives its result after the sync returns.
    driver::SyncDisplaySettings(ctx);
    block.result = 1;
    return Result::Ok();
}

}  // namespace kelp::features
