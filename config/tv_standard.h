// The TV standard and format of a television output: the record of catalog
// row 34 (OVO_TV_STANDARD_DATA), the default standard by the system's
// country, the read and the write with row 34's Put. The configuration read
// asks the read for every TV output, the apply engines' TV step the write;
// the picture properties (features/tv_output.h) travel in the same escape
// (wire/tv.h).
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

// The handshake of a standard change: the driver sets this parameter
// (category 5) to 1 once the second phase has taken effect; the service
// sets it back to 0. Polled up to kTvStandardSetPolls times
// kTvStandardSetPollMilliseconds apart, and for no longer than
// kTvStandardSetWaitMilliseconds however slowly the driver answers.
inline constexpr char kTvStandardSetSuccessParameter[] = "DISPLAY1_TVStandardSetSuccess";
inline constexpr int kTvStandardSetPolls = 200;
inline constexpr std::uint32_t kTvStandardSetPollMilliseconds = 5;
inline constexpr std::uint64_t kTvStandardSetWaitMilliseconds = 1000;

// Writes the properties of `record.propertyMask` to `record.displayBit`.
// With the standard among them this is a standard change: the persistence
// program is told first (config/notifications.h), the driver takes it in
// two phases, and once it has taken effect the standard is stored
// ("TVStandard", category 3), the display tables are rebuilt where the
// standard asks for it, the mode lists read again and the display change
// broadcast (also after a failed change, which may have left the output
// half switched). Refusals as for the read; a failed escape, or a standard
// change the driver never confirms, reports OVOERROR_DRIVER_FAIL with S_OK.
driver::Result WriteTvStandard(const Context& ctx, const OVO_TV_STANDARD_DATA& record);

// The pause between the two applies of the mode re-set after a standard
// change, which lets the output settle in the other depth.
inline constexpr std::uint32_t kTvModeResetPauseMilliseconds = 150;

// Catalog row 34, Put: the write, then, when the standard was among the
// properties, the mode set again so that the new standard takes effect. The
// row reports with S_OK (HeaderWithSOk) except for the mode re-set, whose
// HRESULT it answers with the apply's header.
driver::Result PutTvStandard(const Context& ctx, OVO_TV_STANDARD_DATA& block);

}  // namespace kelp::config
