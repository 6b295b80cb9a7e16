// The scaling query: which scalings (centred, full screen, aspect kept,
// custom size) a display supports in a given mode and arrangement, which one
// is current and which the driver prefers (escape 86). Catalog row 14 offers
// it to callers (the 144-byte Get); the apply engines and restore-defaults
// run it on a block of their own.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>
#include <optional>

namespace kelp::config {

// One display of an arrangement, in a mode.
struct ScalingRequest {
    std::uint32_t displayBit = 0;
    std::uint32_t operatingMode = 0;
    // Which path of the arrangement the display is: 0 to 3.
    std::uint32_t path = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t refreshRate = 0;
    std::uint16_t colour = 0;
    bool interlaced = false;
};

struct ScalingAnswer {
    std::uint32_t current = 0;
    std::uint32_t capabilities = 0;
    std::uint32_t preferred = 0;
    std::uint32_t customX = 0;
    std::uint32_t customY = 0;
};

// A block asking about `request`, the display at its path and nowhere else.
OVO_DISPLAY_SCALING_DATA ScalingBlockFor(const ScalingRequest& request);

// Runs the query on a filled block and fills its answer. A zero or TV
// display bit, or a display without UID, is refused with
// OVOERROR_INVALID_PARAMETER; a topology the driver refuses to read fails
// with S_OK; a failed escape with the transport's result.
driver::Result QueryScaling(const Context& ctx, OVO_DISPLAY_SCALING_DATA& block);

// The query for internal callers: the answer when nothing failed.
std::optional<ScalingAnswer> ScalingAnswerFor(const Context& ctx, const ScalingRequest& request);

}  // namespace kelp::config
