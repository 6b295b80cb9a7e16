// The TV standard and format of a television output: the record of catalog
// row 34 (OVO_TV_STANDARD_DATA), the default standard by the system's
// country, and the read. The configuration read asks it for every TV
// output; the TV operations build the write and the picture properties on
// the same escape (wire/tv.h).
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::config {

// The standard taken when nothing else decides: NTSC-M, the first of the
// country table.
inline constexpr std::uint32_t kTvStandardDefault = 0x1;

// The driver parameter (category 3) the chosen standard is kept in.
inline constexpr char16_t kTvStandardParameter[] = u"TVStandard";

// The default standard for a country code (first match of the country
// table); kTvStandardDefault for an unknown country.
std::uint32_t TvStandardForCountry(std::uint32_t countryCode);
// The default for the system's default locale; kTvStandardDefault when the
// country cannot be read.
std::uint32_t DefaultTvStandard(const Context& ctx);

// Reads the record of `record.displayBit` with the caller's property mask
// and selector. A bit outside the TV bits, or one without a display, is
// refused with OVOERROR_INVALID_PARAMETER; a failed escape reports
// OVOERROR_DRIVER_FAIL. TV callers take both as S_OK with the header set.
driver::Result ReadTvStandard(const Context& ctx, OVO_TV_STANDARD_DATA& record);

}  // namespace kelp::config
