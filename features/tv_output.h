// TV output: the picture properties of a television output (catalog row 32)
// and the TV rows the service does not support (33 and 35). Row 34, the TV
// standard, is config/tv_standard.h.
//
// Every row first wants a TV bit (OVO_DISPLAY_BITS_TV) naming a display and
// refuses anything else with OVOERROR_INVALID_PARAMETER. Failures are told in
// the header with S_OK, as TV callers expect.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::features {

// Row 32.
driver::Result GetTvPictureProperties(const config::Context& ctx, OVO_TV_PICTURE_PROPERTIES_DATA& block);
driver::Result PutTvPictureProperties(const config::Context& ctx, OVO_TV_PICTURE_PROPERTIES_DATA& block);

// Row 33, both directions, and row 35.
driver::Result GetTvSettingsUnsupported(const config::Context& ctx, OVO_TV_SETTINGS_UNSUPPORTED_DATA& block);
driver::Result PutTvSettingsUnsupported(const config::Context& ctx, OVO_TV_SETTINGS_UNSUPPORTED_DATA& block);
driver::Result GetTvFormatsUnsupported(const config::Context& ctx, OVO_TV_FORMATS_UNSUPPORTED_DATA& block);

}  // namespace kelp::features
