// Catalog row 34, the TV standard and format of a television output: the
// Get reads the record (config/tv_standard.h, which the configuration read
// runs for every TV output as well).
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::features {

// Failures are told in the header with S_OK, as TV callers expect.
driver::Result GetTvStandard(const config::Context& ctx, OVO_TV_STANDARD_DATA& block);

}  // namespace kelp::features
