// Operation index 41: the driver validates a requested OVO_DISPLAY_CONFIG
// and, where it rejects it, advises one it accepts
// (OVO_VALIDATE_ADVISE_CONFIG_DATA, kelpdev/blocks/validate_advise.h).
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::config {

// Catalog row 41, Get. The result of the last escape sent.
driver::Result GetConfigCheck(const Context& ctx, OVO_VALIDATE_ADVISE_CONFIG_DATA& block);

}  // namespace kelp::config
