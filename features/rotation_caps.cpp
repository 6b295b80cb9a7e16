/*
 * Hands the caller's block straight to config::QueryRotationCaps and returns its result unchanged.
 */
#include "features/rotation_caps.h"

#include "config/rotation_caps.h"

namespace kelp::features {

driver::Result GetRotationCaps(const config::Context& ctx, OVO_ROTATION_CAPS_DATA& block) {
    return config::QueryRotationCaps(ctx, block);
}

}  // namespace kelp::features
