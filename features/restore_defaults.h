// Restoring the default display settings (catalog row 109, Put, the "restore
// defaults" button of the control panel): one display, the built-in panel
// when the driver offers it alone, in its preferred mode with its default
// scaling and no rotation; then that display's default colour enhancement,
// an identity gamma ramp and colour matrix, and its display power-saving
// switch off.
//
// The row reads no block. A display change (a new arrangement, or colour
// enhancement that was not at its default) is broadcast once at the end.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::features {

// The mode given to a display whose EDID cannot be read.
inline constexpr std::uint16_t kFallbackWidth = 1024;
inline constexpr std::uint16_t kFallbackHeight = 768;

// The default configuration: `block` is filled (operating mode single, one
// path) and the display-device bit of its display answered. A failed list
// of supported arrangements is returned as it failed; a list offering no
// display alone gives E_FAIL.
driver::Result DefaultConfiguration(const config::Context& ctx, OVO_DISPLAY_CONFIG& block);

// Row 109: E_FAIL when one of the colour defaults could not be written, else
// S_OK, whatever the apply answered.
driver::Result PutRestoreDefaults(const config::Context& ctx);

}  // namespace kelp::features
