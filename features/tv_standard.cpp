/*
 * Failure reporting rests wholly with config::ReadTvStandard, whose result is passed on untouched.
 */
#include "features/tv_standard.h"

#include "config/tv_standard.h"

namespace kelp::features {

driver::Result GetTvStandard(const config::Context& ctx, OVO_TV_STANDARD_DATA& block) {
    return config::ReadTvStandard(ctx, block);
}

}  // namespace kelp::features
