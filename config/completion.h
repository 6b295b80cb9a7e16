// Completing a requested configuration before it is validated or applied:
// paths that give no scaling take the current one where the display supports
// it, and rotations a display cannot take are replaced. Also the per-path
// scaling query the apply engines map scalings with.
#pragma once

#include "config/context.h"
#include "config/topology.h"
#include "driver/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelp::config {

// For every path whose scaling is 0: the current configuration's scaling of
// that path when the display supports it, else the first supported of 64,
// 4, 2, 1, 8, else 0 (also when the query fails). The block's header becomes
// the current configuration read's report; a failed read is returned and
// nothing is completed.
driver::Result CompleteScaling(const Context& ctx, OVO_DISPLAY_CONFIG& block);

// Rotations the displays can take. Single and extended arrangements: a
// rotation other than none that the display does not support becomes the
// current configuration's rotation of that path when supported, else none.
// Clone and collage arrangements: the rotations the combined clone-rotation
// rule accepts, or, when the rule fails, the current configuration's. A
// failed read of the current configuration or of the rotation capabilities
// is returned and nothing is completed.
driver::Result CompleteRotation(const Context& ctx, OVO_DISPLAY_CONFIG& block);

// The scalings the display of path `path` supports in the block's
// arrangement and mode, the one it has and the one the driver prefers (the
// per-path scaling query); nothing when the query fails.
struct PathScalings {
    std::uint32_t current = 0;
    std::uint32_t capabilities = 0;
    std::uint32_t preferred = 0;
};
std::optional<PathScalings> QueryPathScalings(const Context& ctx, const OVO_DISPLAY_CONFIG& block, std::size_t path);

}  // namespace kelp::config
