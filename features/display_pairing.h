// The pairs of displays the driver drives together (catalog row 81): which
// displays of the current arrangement may be paired, and the pairs the
// driver keeps.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::features {

driver::Result GetDisplayPairing(const config::Context& ctx, OVO_DISPLAY_PAIRING_DATA& block);
driver::Result PutDisplayPairing(const config::Context& ctx, OVO_DISPLAY_PAIRING_DATA& block);

}  // namespace kelp::features
