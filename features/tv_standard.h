// The TV standard and format of a television output: the driver's
// property-set escape that carries it, the 360-byte record of catalog row 34,
// the default standard by the system's country, and the read (row 34 Get).
// The write and the picture properties build on the same escape.
#pragma once

#include "config/context.h"
#include "driver/payload.h"
#include "kelpdev/kelpdev.h"

#include <cstddef>
#include <cstdint>


namespace kelp::features {

// The property-set escape: 0 code, 4 display UID, 8 property-set GUID, from
// 24 the set's own body. Code 55 is the two-phase form used to change a TV
// standard (840 bytes, phase word at 836).
inline constexpr std::uint32_t kEscapePropertySet = 13;
inline constexpr std::size_t kPropertySetPayloadSize = 836;
using PropertySetPayload = driver::EscapePayload<kPropertySetPayloadSize>;

// {02C62061-1097-11D1-920F-00A024DF156E}
inline constexpr GUID kTvStandardPropertySet = {0x02C62061, 0x1097, 0x11D1,
                                                {0x92, 0x0F, 0x00, 0xA0, 0x24, 0xDF, 0x15, 0x6E}};

inline constexpr std::uint32_t kPropertyRead = 1;
inline constexpr std::uint32_t kPropertyWrite = 2;

// Display-device bits of television outputs.
inline constexpr std::uint32_t kTvDisplayBits = 0x000000F0;

inline constexpr std::size_t kTvStandardBlockSize = 360;
// TV standard values: one bit each; the driver reads 0x8000 when none is stored.
inline constexpr std::uint32_t kTvStandardNone = 0x8000;
inline constexpr std::uint32_t kTvStandardDefault = 0x1;

// Property mask bits of the TV standard record.
inline constexpr std::uint32_t kTvPropertyStandard = 0x02;

// Starts a property-set payload for a display: code, UID and set GUID.
void BeginPropertySet(PropertySetPayload& payload, std::uint32_t uid, const GUID& propertySet);

// The default standard for a country code (first match of the country
// table); kTvStandardDefault for an unknown country.
std::uint32_t TvStandardForCountry(std::uint32_t countryCode);
// The default for the system's default locale; kTvStandardDefault when the
// country cannot be read.
std::uint32_t DefaultTvStandard(const config::Context& ctx);

// Reads the TV standard record of the display-device bit at block offset 24,
// with the caller's property mask (28) and selector byte (106). Failures are
// reported in the header with S_OK, as TV callers expect.
HRESULT ReadTvStandard(const config::Context& ctx, unsigned char* block);

// Catalog row 34, Get.
HRESULT GetTvStandard(const config::Context& ctx, unsigned char* block, LONG cb);

}  // namespace kelp::features
