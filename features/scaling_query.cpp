/*
 * Adds no checks of its own: config::QueryScaling fills the caller's block in place.
 */
#include "features/scaling_query.h"

#include "config/scaling_query.h"

namespace kelp::features {

driver::Result GetScalingQuery(const config::Context& ctx, OVO_DISPLAY_SCALING_DATA& block) {
    return config::QueryScaling(ctx, block);
}

}  // namespace kelp::features
