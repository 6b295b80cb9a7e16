// A display's colour: its gamma ramp (catalog row 18), the driver's colour
// capability words (row 45), the colour-gamut and enhancement matrices it
// derives from the monitor's chromaticities (row 99) and its one-byte colour
// option (row 112).
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kelp::features {

// Row 18. A Get needs a display the object knows to be in use (recorded in
// category 1 or 2, or on a path of the current configuration); a Put any
// display the driver lists. An unknown display is refused with
// OVOERROR_INCORRECT_DEVICE and nothing sent; a failing escape reports
// OVOERROR_DRIVER_NOTSUPPORTED.
driver::Result GetGammaRamp(const config::Context& ctx, OVO_GAMMA_RAMP_DATA& block);
driver::Result PutGammaRamp(const config::Context& ctx, OVO_GAMMA_RAMP_DATA& block);

// Row 45: one display's words, or with display bit 0 the OR of every listed
// display's; a display whose query fails is reported and the others still
// count.
driver::Result GetColourCapabilities(const config::Context& ctx, OVO_COLOUR_CAPABILITIES_DATA& block);

// Row 99. A Put switching the matrices on computes them from the monitor's
// chromaticities unless the caller gives its own; chromaticities that give
// no matrix (a y of 0, primaries on one line) are refused with
// OVOERROR_INVALID_PARAMETER before anything is sent.
driver::Result GetColourGamut(const config::Context& ctx, OVO_COLOUR_GAMUT_DATA& block);
driver::Result PutColourGamut(const config::Context& ctx, OVO_COLOUR_GAMUT_DATA& block);

// Row 112. The Get answers 0 when the driver does not; a Put with `reapply`
// sets the current configuration again with the colour flag.
driver::Result GetColourOption(const config::Context& ctx, OVO_COLOUR_OPTION_DATA& block);
driver::Result PutColourOption(const config::Context& ctx, OVO_COLOUR_OPTION_DATA& block);

// The gamut correction from a monitor's primaries and white point (x, y
// pairs: red, green, blue, white) to the BT.709 ones, row by row; none when
// the chromaticities give no matrix.
using ColourMatrix = std::array<double, 9>;
std::optional<ColourMatrix> GamutCorrection(const std::array<double, 8>& chromaticities) noexcept;

// The enhancement level table of a level from 1 to 5.
std::array<float, 17> EnhancementLevels(std::uint32_t level) noexcept;

}  // namespace kelp::features
