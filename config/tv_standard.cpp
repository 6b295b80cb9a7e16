#include "config/tv_standard.h"

#include "config/topology.h"
#include "driver/escape.h"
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

std::uint32_t LowestBit(std::uint32_t value) { return value & (~value + 1); }

// The values of the properties the driver returned, copied field by field:
// the packet's come 4 bytes later than the record's, so neither side's
// layout is the other's.
void CopyReturned(const TvStandardPropertyWire& packet, std::uint32_t returned, OVO_TV_STANDARD_DATA& record) {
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
        for (std::size_t i = 0; i < std::size(record.property9); ++i) record.property9[i] = packet.property9[i];
        std::memcpy(record.area, packet.area, sizeof record.area);
    }
}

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
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), country);
    if (error != std::errc() || end == text.data()) return kTvStandardDefault;
    return TvStandardForCountry(country);
}

driver::Result ReadTvStandard(const Context& ctx, OVO_TV_STANDARD_DATA& record) {
    const std::optional<std::uint32_t> uid = (record.displayBit & kTvDisplayBits) != 0
                                                 ? driver::UidFromDeviceMask(ctx, record.displayBit)
                                                 : std::nullopt;
    if (!uid) return driver::Result::Refusal(OVOERROR_INVALID_PARAMETER);

    auto packet = driver::NewPayload<TvStandardPropertyWire>();
    packet.uid = *uid;
    packet.propertySet = kTvStandardPropertySet;
    packet.operation = kPropertyRead;
    packet.propertyMask = record.propertyMask;
    packet.area[kOvoTvAreaSelector] = record.area[kOvoTvAreaSelector];
    if (const driver::Result sent = driver::SendEscape(ctx, packet); !sent) {
        // TV callers hear of a failed escape in the header only, always as
        // the driver's failure.
        return sent.WithHresult(S_OK).WithError(OVOERROR_DRIVER_FAIL);
    }

    const std::uint32_t returned = packet.propertyMask;
    CopyReturned(packet, returned, record);
    record.area[kOvoTvAreaReturnedByte] = packet.area[kOvoTvAreaReturnedByte];
    record.returnedValue = packet.returnedValue;
    // Bit 15 is the driver's "none stored" marker, not a standard.
    const std::uint32_t supported = packet.supportedStandards & ~OVO_TV_STANDARD_NONE;
    record.supportedStandards = supported;

    if ((returned & OVO_TV_PROPERTY_STANDARD) != 0 && record.standard == OVO_TV_STANDARD_NONE) {
        std::uint32_t standard = 0;
        if (!driver::ReadDriverParameter(ctx, driver::kCategoryTvDisplay, kTvStandardParameter, &standard, 0)) {
            standard = DefaultTvStandard(ctx);
            if (supported != 0 && (standard & supported) == 0) standard = LowestBit(supported);
        }
        record.standard = standard;
    }
    return driver::Result::Ok();
}

}  // namespace kelp::config
