// Catalog row 105, the rotation capabilities of an arrangement: the Get
// runs the query the apply engine completes configurations with
// (config/rotation_caps.h).
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::features {

// What was filled before a failure stays in the block.
driver::Result GetRotationCaps(const config::Context& ctx, OVO_ROTATION_CAPS_DATA& block);

}  // namespace kelp::features
