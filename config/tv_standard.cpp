#include "config/tv_standard.h"

#include "config/apply.h"
#include "config/current_config.h"
#include "config/notifications.h"
#include "config/topology.h"
#include "driver/escape.h"
#include "driver/mode_refresh.h"
#include "driver/parameter_store.h"
#include "driver/translation_table.h"
#include "wire/tv.h"

#include <charconv>
#include <cstring>
#include <string>

namespace kelp::config {

namespace {

struct CountryStandard {
    std::uint32_t country;
    std::uint32_t standard;
};

// Searched front to back. 42 stands twice: the 0x800 entry is looked at
// first and decides, which is the answer the package has always given there;
// the later 0x4 entry never matches.
constexpr CountryStandard kCountryStandards[] = {
    {42, 0x800},
    {2, 0x1},     {52, 0x1},    {82, 0x1},    {886, 0x1},   {1, 0x1},
    {81, 0x2},
    {61, 0x4},    {43, 0x4},    {32, 0x4},    {385, 0x4},   {45, 0x4},    {358, 0x4},   {49, 0x4},
    {354, 0x4},   {39, 0x4},    {31, 0x4},    {64, 0x4},    {47, 0x4},    {351, 0x4},   {65, 0x4},
    {42, 0x4},    {386, 0x4},   {34, 0x4},    {46, 0x4},    {41, 0x4},    {90, 0x4},
    {86, 0x8},
    {852, 0x20},  {353, 0x20},  {44, 0x20},
    {55, 0x40},
    {30, 0x100},
    {36, 0x200},
    {359, 0x800}, {33, 0x800},  {48, 0x800},  {40, 0x800},  {7, 0x800},
};

// Adding 1 to the complement gives the two's-complement negative, which shares only the lowest set
// bit with the value: 0x0C gives 0x04. Zero gives 0, so callers wanting a real standard must check
// for it first.
std::uint32_t LowestBit(std::uint32_t value) { return value & (~value + 1); }

// The values of the properties the driver returned, copied field by field:
// the packet's come 4 bytes later than the record's, so neither side's
// layout is the other's.
void CopyReturned(const TvStandardPropertyWire& packet, std::uint32_t returned, OVO_TV_STANDARD_DATA& record) {
    // A field whose bit is clear keeps what the caller had in it, so the record may mix old and
    // new values after a partial answer.
    const auto has = [returned](std::uint32_t bit) { return (returned & bit) != 0; };
    if (has(OVO_TV_PROPERTY_1)) record.property1 = packet.property1;
    if (has(OVO_TV_PROPERTY_STANDARD)) record.standard = packet.standard;
    if (has(OVO_TV_PROPERTY_3)) record.property3 = packet.property3;
    for (std::size_t i = 0; i < 2; ++i) {
        if (has(OVO_TV_PROPERTY_4)) record.property4[i] = packet.property4[i];
        if (has(OVO_TV_PROPERTY_5)) record.property5[i] = packet.property5[i];
        if (has(OVO_TV_PROPERTY_6)) record.property6[i] = packet.property6[i];
    }
    if (has(OVO_TV_PROPERTY_7)) record.property7 = packet.property7;
    if (has(OVO_TV_PROPERTY_8)) record.property8 = packet.property8;
    if (has(OVO_TV_PROPERTY_9)) {
        // Property 9 and the raw area share one bit and are copied together.
        for (std::size_t i = 0; i < std::size(record.property9); ++i) record.property9[i] = packet.property9[i];
        std::memcpy(record.area, packet.area, sizeof record.area);
    }
}

// The mask bits a write sends: the read-only properties 5 and 9 never go
// to the driver.
constexpr std::uint32_t kTvWritableProperties = OVO_TV_PROPERTY_1 | OVO_TV_PROPERTY_STANDARD | OVO_TV_PROPERTY_3 |
                                                OVO_TV_PROPERTY_4 | OVO_TV_PROPERTY_6 | OVO_TV_PROPERTY_7 |
                                                OVO_TV_PROPERTY_8 | kTvAreaWriteBits;

// Standards above this value change the display's connector as well: the
// display tables are built again after them.
constexpr std::uint32_t kTvStandardsRebuildingTables = 0xFFFFF;

// The write's packet: the values of the given properties, field by field as
// in CopyReturned.
TvStandardPropertyWire WritePacket(std::uint32_t uid, const OVO_TV_STANDARD_DATA& record, std::uint32_t mask) {
    auto packet = driver::NewPayload<TvStandardPropertyWire>();
    packet.uid = uid;
    packet.propertySet = kTvStandardPropertySet;
    packet.operation = kPropertyWrite;
    packet.propertyMask = mask;
    const auto has = [mask](std::uint32_t bit) { return (mask & bit) != 0; };
    if ((mask & kTvAreaWriteBits) != 0) {
        const bool firstByteOnly = record.area[kOvoTvAreaSelector] == kOvoTvSelectorFirstByte;
        std::memcpy(packet.area, record.area, firstByteOnly ? 1 : sizeof packet.area);
    }
    if (has(OVO_TV_PROPERTY_1)) packet.property1 = record.property1;
    if (has(OVO_TV_PROPERTY_STANDARD)) {
        packet.standard = record.standard;
        packet.area[kOvoTvAreaSelector] = record.area[kOvoTvAreaSelector];
        packet.area[kOvoTvAreaReturnedByte] = record.area[kOvoTvAreaReturnedByte];
    }
    if (has(OVO_TV_PROPERTY_3)) packet.property3 = record.property3;
    for (std::size_t i = 0; i < 2; ++i) {
        if (has(OVO_TV_PROPERTY_4)) packet.property4[i] = record.property4[i];
        if (has(OVO_TV_PROPERTY_6)) packet.property6[i] = record.property6[i];
    }
    if (has(OVO_TV_PROPERTY_7)) packet.property7 = record.property7;
    if (has(OVO_TV_PROPERTY_8)) packet.property8 = record.property8;
    // The driver re-times the output for a new standard or property 4.
    if (has(OVO_TV_PROPERTY_STANDARD) || has(OVO_TV_PROPERTY_4)) packet.area[config::kTvAreaRetime] = 1;
    return packet;
}

// Waits for the driver to confirm the second phase, then clears the
// confirmation for the next change. Bounded by count and by time: the
// caller holds the object's lock all the while.
bool AwaitStandardSet(const Context& ctx) {
    platform::SystemInfo& system = ctx.platform().systemInfo();
    const std::uint64_t start = system.TickCount64();
    bool confirmed = false;
    for (int poll = 0; poll < kTvStandardSetPolls; ++poll) {
        if (poll > 0) {
            if (system.TickCount64() - start >= kTvStandardSetWaitMilliseconds) break;
            system.Sleep(kTvStandardSetPollMilliseconds);
        }
        std::uint32_t value = 0;
        if (driver::ReadDriverParameter(ctx, driver::kCategoryGlobal, kTvStandardSetSuccessParameter, &value, 0) &&
            value == 1) {
            confirmed = true;
            break;
        }
    }
    // Also after a wait in vain: a confirmation arriving late must not pass
    // for the next change's.
    (void)driver::WriteDriverParameter(ctx, driver::kCategoryGlobal, kTvStandardSetSuccessParameter, 0, 0);
    return confirmed;
}

// Sends a standard change: the first phase, and the second when the driver
// asks for it, confirmed through the parameter store.
driver::Result SendStandardChange(const Context& ctx, const TvStandardPropertyWire& request) {
    auto phased = driver::NewPayload<config::TvStandardPhasedWire>();
    static_assert(sizeof phased.packet == sizeof request - sizeof request.code);
    std::memcpy(phased.packet, reinterpret_cast<const unsigned char*>(&request) + sizeof request.code,
                sizeof phased.packet);
    phased.phase = config::kTvPhaseFirst;
    auto first = phased;
    if (const driver::Result sent = driver::SendEscape(ctx, first); !sent) return sent;
    if (first.phase != config::kTvPhaseAgain) return driver::Result::Ok();

    // The second phase repeats the request, not the driver's answer to the
    // first.
    auto second = phased;
    second.phase = config::kTvPhaseSecond;
    if (const driver::Result sent = driver::SendEscape(ctx, second); !sent) return sent;
    if (!AwaitStandardSet(ctx)) return driver::Result::Failure(E_FAIL, OVOERROR_DRIVER_FAIL);
    return driver::Result::Ok();
}

// The colour depth a forced mode re-set passes through.
std::uint16_t OtherDepth(std::uint16_t depth) { return depth == 16 ? 32 : 16; }

}  // namespace

std::uint32_t TvStandardForCountry(std::uint32_t countryCode) {
    for (const CountryStandard& entry : kCountryStandards) {
        if (entry.country == countryCode) return entry.standard;
    }
    return kTvStandardDefault;
}

std::uint32_t DefaultTvStandard(const Context& ctx) {
    std::string text;
    if (!ctx.platform().locale().SystemCountryCode(&text)) return kTvStandardDefault;
    std::uint32_t country = 0;
    // Parsing stops at the first non-digit, so "44" gives 44 and then 0x20 from the table. Empty
    // text, a leading non-digit or a number beyond 32 bits ends in the default.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), country);
    if (error != std::errc() || end == text.data()) return kTvStandardDefault;
    return TvStandardForCountry(country);
}

driver::Result ReadTvStandard(const Context& ctx, OVO_TV_STANDARD_DATA& record) {
    // The bit is tested before the lookup, so one outside the TV bits and one without a display
    // both end as an empty uid.
    const std::optional<std::uint32_t> uid = (record.displayBit & kTvDisplayBits) != 0
                                                 ? driver::UidFromDeviceMask(ctx, record.displayBit)
                                                 : std::nullopt;
    if (!uid) return driver::Result::Refusal(OVOERROR_INVALID_PARAMETER);

    auto packet = driver::NewPayload<TvStandardPropertyWire>();
    packet.uid = *uid;
    packet.propertySet = kTvStandardPropertySet;
    packet.operation = kPropertyRead;
    packet.propertyMask = record.propertyMask;
    // The selector is the one byte of the caller's raw area that is sent.
    packet.area[kOvoTvAreaSelector] = record.area[kOvoTvAreaSelector];
    if (const driver::Result sent = driver::SendEscape(ctx, packet); !sent) {
        // TV callers hear of a failed escape in the header only, always as
        // the driver's failure.
        return sent.WithHresult(S_OK).WithError(OVOERROR_DRIVER_FAIL);
    }

    // The mask sent was the request; after the escape the same field holds the bits the driver
    // returned.
    const std::uint32_t returned = packet.propertyMask;
    CopyReturned(packet, returned, record);
    // Copied whatever the mask says, unlike the rest of the area.
    record.area[kOvoTvAreaReturnedByte] = packet.area[kOvoTvAreaReturnedByte];
    record.returnedValue = packet.returnedValue;
    // Bit 15 is the driver's "none stored" marker, not a standard.
    const std::uint32_t supported = packet.supportedStandards & ~OVO_TV_STANDARD_NONE;
    // With the marker removed, a mask holding nothing else becomes 0, which the fallback below
    // takes as no restriction.
    record.supportedStandards = supported;

    // Must follow CopyReturned, which fills the standard tested here. The mask test keeps a "none"
    // the caller left in the record from starting the fallback.
    if ((returned & OVO_TV_PROPERTY_STANDARD) != 0 && record.standard == OVO_TV_STANDARD_NONE) {
        std::uint32_t standard = 0;
        if (!driver::ReadDriverParameter(ctx, driver::kCategoryTvDisplay, kTvStandardParameter, &standard, 0)) {
            standard = DefaultTvStandard(ctx);
            // A country default of 0x20 against a supported mask of 0x6 becomes 0x2. A stored
            // parameter skips this step and is taken as read.
            if (supported != 0 && (standard & supported) == 0) standard = LowestBit(supported);
        }
        record.standard = standard;
    }
    return driver::Result::Ok();
}

}  // namespace kelp::config

namespace kelp::config {

driver::Result WriteTvStandard(const Context& ctx, const OVO_TV_STANDARD_DATA& record) {
    const std::optional<std::uint32_t> uid = (record.displayBit & kTvDisplayBits) != 0
                                                 ? driver::UidFromDeviceMask(ctx, record.displayBit)
                                                 : std::nullopt;
    if (!uid) return driver::Result::Refusal(OVOERROR_INVALID_PARAMETER);

    const std::uint32_t mask = record.propertyMask & kTvWritableProperties;
    const TvStandardPropertyWire packet = WritePacket(*uid, record, mask);
    const bool standardChange = (mask & OVO_TV_PROPERTY_STANDARD) != 0;
    if (!standardChange) {
        auto plain = packet;
        if (const driver::Result sent = driver::SendEscape(ctx, plain); !sent) {
            return sent.WithHresult(S_OK).WithError(OVOERROR_DRIVER_FAIL);
        }
        return driver::Result::Ok();
    }

    MarkTvFormatChangePending(ctx);
    if (const driver::Result changed = SendStandardChange(ctx, packet); !changed) {
        // The output may be half switched: whoever shows it must look again.
        BroadcastDisplayChange(ctx);
        return changed.WithHresult(S_OK).WithError(OVOERROR_DRIVER_FAIL);
    }

    (void)driver::WriteDriverParameter(ctx, driver::kCategoryTvDisplay, kTvStandardParameter, record.standard, 0);
    const bool firstByteOnly = record.area[kOvoTvAreaSelector] == kOvoTvSelectorFirstByte;
    const bool rebuild = firstByteOnly ? record.area[kOvoTvAreaReturnedByte] == 1
                                       : record.standard > kTvStandardsRebuildingTables;
    if (rebuild) (void)driver::BuildDisplayTranslationTable(ctx, driver::kDisplayListReload, nullptr, true);
    // The second and third display devices, where a TV output sits.
    driver::RefreshModeLists(ctx, 1, 2);
    BroadcastDisplayChange(ctx);
    return driver::Result::Ok();
}

driver::Result PutTvStandard(const Context& ctx, OVO_TV_STANDARD_DATA& block) {
    if (const driver::Result written = WriteTvStandard(ctx, block); !written) return written;
    if ((block.propertyMask & OVO_TV_PROPERTY_STANDARD) == 0) return driver::Result::Ok();

    // The driver re-times the output only on the next mode set; a set of the
    // same mode changes nothing, so the mode goes through another colour
    // depth and back.
    OVO_DISPLAY_CONFIG current{};
    if (const driver::Result read = ReadCurrentConfig(ctx, current); !read) {
        read.ReportTo(block.header);
        return driver::Result::Status(read.hr());
    }
    if (current.paths[0].tvCurrentFormat == block.standard && current.paths[1].tvCurrentFormat == block.standard) {
        return driver::Result::Ok();
    }
    // An analogue display does not take the depth change as a mode change.
    const bool secondDigital = current.paths[1].displayBit != 0 &&
                               (current.paths[1].displayBit & kDisplayBitsFirstGroup) == 0;
    const std::size_t toggled = current.operatingMode == kOpModeExtended && secondDigital ? 1 : 0;
    OVO_DISPLAY_CONFIG other = current;
    other.paths[toggled].colorDepth = OtherDepth(current.paths[toggled].colorDepth);
    (void)ApplyConfiguration(ctx, other);
    ctx.platform().systemInfo().Sleep(kTvModeResetPauseMilliseconds);
    OVO_DISPLAY_CONFIG restored = current;
    const driver::Result applied = ApplyConfiguration(ctx, restored);
    // The row answers S_OK for its own failures but the apply's HRESULT for
    // the apply's, with what the apply reported in the header.
    if (applied) return applied;
    applied.ReportTo(block.header);
    return driver::Result::Status(applied.hr());
}

}  // namespace kelp::config
