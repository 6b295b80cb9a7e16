// Catalog row 14, the scaling of a display: the 144-byte Get answers the
// scaling query (config/scaling_query.h), which the configuration engines
// run as well.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::features {

driver::Result GetScalingQuery(const config::Context& ctx, OVO_DISPLAY_SCALING_DATA& block);

}  // namespace kelp::features
