// Setting the scaling of a display (catalog row 14, Put, in the current and
// the older block form) and the driver's own scaling values (row 72). The
// scaling query that row 14's Get answers lives in config/scaling_query.h.
//
// A new scaling is an edit of the current configuration handed to the apply
// engine; only a new size for a custom scaling already in force goes to the
// driver directly (escape 4), since the arrangement itself does not change.
// Every change is announced with the aspect-change message the object
// registered at construction.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::features {

// The pipe (0 or 1) that drives a display, as the driver's pipe lists
// (escape 6) say: 1 when it lists the display on the second, else 0, also
// when the driver does not answer.
std::uint8_t PipeOf(const driver::Context& ctx, std::uint32_t uid);

// The scaling a display is set to when it does not support the one asked:
// the driver's preferred one when supported, else the driver's own.
std::uint32_t SupportedScaling(std::uint32_t requested, std::uint32_t capabilities, std::uint32_t preferred) noexcept;

// Row 12: the native size of a display's panel (from its mode-limit
// record), the mode it shows, whether a built-in panel is scaled to full
// screen, and where a centred picture sits: the driver's offsets when the
// mode is larger than the panel, else half the difference of the sizes.
driver::Result GetPanelCentring(const config::Context& ctx, OVO_PANEL_CENTRING_DATA& block);

// Row 14, Put with the 144-byte block: the arrangement, the display (by the
// selection flags), its mode and the scaling wanted, with the custom size at
// customX[2] / customY[2] for custom scaling.
driver::Result PutScaling(const config::Context& ctx, OVO_DISPLAY_SCALING_DATA& block);

// Row 14 with the 40-byte block: the Get is not offered (E_FAIL); the Put
// tells the driver the scaling of one display and broadcasts the display
// change.
driver::Result GetScalingShort(const config::Context& ctx, OVO_DISPLAY_SCALING_SHORT_DATA& block);
driver::Result PutScalingShort(const config::Context& ctx, OVO_DISPLAY_SCALING_SHORT_DATA& block);

// Row 72: the three values are read and written as the driver keeps them; a
// write is followed by setting the scaling the driver answers for the
// display's path of the current configuration.
driver::Result GetDriverScalingValues(const config::Context& ctx, OVO_DRIVER_SCALING_VALUES_DATA& block);
driver::Result PutDriverScalingValues(const config::Context& ctx, OVO_DRIVER_SCALING_VALUES_DATA& block);

}  // namespace kelp::features
