#include "features/tv_standard.h"

#include "driver/escape.h"
#include "config/context.h"
#include "driver/parameter_store.h"
#include "driver/translation_table.h"
#include "driver/error_header.h"

#include <charconv>
#include <string>

namespace kelp::features {

using driver::ByteView;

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

// The record's numbered values by mask bit: block offset and number of u32;
// the packet carries each 4 bytes further on.
struct PropertyValues {
    std::uint32_t bit;
    std::size_t offset;
    std::size_t count;
};
constexpr PropertyValues kPropertyValues[] = {
    {0x01, 32, 1}, {0x02, 36, 1}, {0x04, 48, 1}, {0x08, 52, 2}, {0x10, 60, 2},
    {0x20, 68, 2}, {0x40, 76, 1}, {0x80, 80, 1}, {0x100, 84, 5},
};
constexpr std::uint32_t kPropertyGroup9 = 0x100;
constexpr std::size_t kPacketShift = 4;
constexpr std::size_t kAreaOffset = 104;  // block; packet 108
constexpr std::size_t kAreaSize = 256;

std::uint32_t LowestBit(std::uint32_t value) { return value & (~value + 1); }

}  // namespace

void BeginPropertySet(PropertySetPayload& payload, std::uint32_t uid, const GUID& propertySet) {
    payload.u32(4) = uid;
    payload.u32(8) = propertySet.Data1;
    payload.u16(12) = propertySet.Data2;
    payload.u16(14) = propertySet.Data3;
    for (std::size_t i = 0; i < 8; ++i) payload.u8(16 + i) = propertySet.Data4[i];
}

std::uint32_t TvStandardForCountry(std::uint32_t countryCode) {
    for (const CountryStandard& entry : kCountryStandards) {
        if (entry.country == countryCode) return entry.standard;
    }
    return kTvStandardDefault;
}

std::uint32_t DefaultTvStandard(const config::Context& ctx) {
    std::string text;
    if (!ctx.platform().locale().SystemCountryCode(&text)) return kTvStandardDefault;
    std::uint32_t country = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), country);
    if (error != std::errc() || end == text.data()) return kTvStandardDefault;
    return TvStandardForCountry(country);
}

HRESULT ReadTvStandard(const config::Context& ctx, unsigned char* block) {
    const ByteView record(block, kTvStandardBlockSize);
    OVODriver_ERROR* header = driver::HeaderOf(block);
    const std::uint32_t deviceBit = record.u32(24);
    const std::optional<std::uint32_t> uid =
        (deviceBit & kTvDisplayBits) != 0 ? driver::UidFromDeviceMask(ctx, deviceBit) : std::nullopt;
    if (!uid) {
        driver::ReportFailure(header, OVOERROR_INVALID_PARAMETER);
        return S_OK;
    }

    PropertySetPayload payload(kEscapePropertySet);
    BeginPropertySet(payload, *uid, kTvStandardPropertySet);
    payload.u32(28) = kPropertyRead;
    payload.u32(32) = record.u32(28);
    payload.u8(110) = record.u8(106);
    if (FAILED(driver::SendEscape(ctx, payload, header))) {
        driver::ReportFailure(header, OVOERROR_DRIVER_FAIL);
        return S_OK;
    }

    const ByteView packet = payload.view();
    const std::uint32_t returned = packet.u32(32);
    for (const PropertyValues& values : kPropertyValues) {
        if ((returned & values.bit) == 0) continue;
        for (std::size_t i = 0; i < values.count; ++i) {
            record.u32(values.offset + 4 * i) = packet.u32(values.offset + 4 * i + kPacketShift);
        }
    }
    if ((returned & kPropertyGroup9) != 0) {
        record.copyFrom(kAreaOffset, packet.sub(kAreaOffset + kPacketShift, kAreaSize).data(), kAreaSize);
    }
    record.u8(105) = packet.u8(109);
    record.u32(40) = packet.u32(44);
    // Bit 15 is the driver's "none stored" marker, not a standard.
    const std::uint32_t supported = packet.u32(48) & ~kTvStandardNone;
    record.u32(44) = supported;

    if ((returned & kTvPropertyStandard) != 0 && record.u32(36) == kTvStandardNone) {
        std::uint32_t standard = 0;
        if (!driver::ReadDriverParameter(ctx, 3, u"TVStandard", &standard, 0)) {
            standard = DefaultTvStandard(ctx);
            if (supported != 0 && (standard & supported) == 0) standard = LowestBit(supported);
        }
        record.u32(36) = standard;
    }
    return S_OK;
}

HRESULT GetTvStandard(const config::Context& ctx, unsigned char* block, LONG) { return ReadTvStandard(ctx, block); }

}  // namespace kelp::features
