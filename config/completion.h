// Completing a requested configuration before it is validated or applied:
// paths that give no scaling take the current one where the display supports
// it.
#pragma once

#include "config/context.h"
#include "config/topology.h"
#include "driver/result.h"

namespace kelp::config {

// For every path whose scaling is 0: the current configuration's scaling of
// that path when the display supports it, else the first supported of 64,
// 4, 2, 1, 8, else 0 (also when the query fails). The block's header becomes
// the current configuration read's report; a failed read is returned and
// nothing is completed.
driver::Result CompleteScaling(const Context& ctx, OVO_DISPLAY_CONFIG& block);

}  // namespace kelp::config
