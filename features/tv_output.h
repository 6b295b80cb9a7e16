// TV output: the picture properties of a television output (catalog row 32),
// the TV standard write (row 34 Put; the read is config/tv_standard.h), and
// the TV rows the service does not support (33 and 35).
//
// Every row first wants a TV bit (OVO_DISPLAY_BITS_TV) naming a display and
// refuses anything else with OVOERROR_INVALID_PARAMETER. Failures are told in
// the header with S_OK, as TV callers expect; only the mode re-set after a
// standard change answers the apply's HRESULT.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::features {

// The pause between the two applies of the mode re-set after a standard
// change, which lets the output settle in the other depth.
inline constexpr std::uint32_t kTvModeResetPauseMilliseconds = 150;

// Row 32.
driver::Result GetTvPictureProperties(const config::Context& ctx, OVO_TV_PICTURE_PROPERTIES_DATA& block);
driver::Result PutTvPictureProperties(const config::Context& ctx, OVO_TV_PICTURE_PROPERTIES_DATA& block);

// Row 33, both directions, and row 35.
driver::Result GetTvSettingsUnsupported(const config::Context& ctx, OVO_TV_SETTINGS_UNSUPPORTED_DATA& block);
driver::Result PutTvSettingsUnsupported(const config::Context& ctx, OVO_TV_SETTINGS_UNSUPPORTED_DATA& block);
driver::Result GetTvFormatsUnsupported(const config::Context& ctx, OVO_TV_FORMATS_UNSUPPORTED_DATA& block);

// Row 34, Put: the write, then, when the standard was among the properties,
// the mode set again so that the new standard takes effect. The row reports
// with S_OK (HeaderWithSOk) except for the mode re-set, whose HRESULT it
// answers with the apply's header.
driver::Result PutTvStandard(const config::Context& ctx, OVO_TV_STANDARD_DATA& block);

}  // namespace kelp::features
