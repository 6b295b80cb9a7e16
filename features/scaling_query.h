// The scaling query: which scalings (centred, full screen, aspect kept,
// custom size) a display supports in a given mode and arrangement, which one
// is current and which the driver prefers (escape 86). Offered as the 144-byte
// Get of catalog row 14 and run by the apply engines and restore-defaults
// with a private block.
#pragma once

#include "config/context.h"
#include "config/topology_wire.h"
#include "kelpdev/kelpdev.h"

#include <cstddef>
#include <cstdint>


namespace kelp::features {

inline constexpr std::uint32_t kEscapeScalingQuery = config::ScalingQueryWire::kCode;
inline constexpr std::size_t kScalingBlockSize = 144;

// The 144-byte scaling block:
//   24..36 display-device bits of displays 1 to 4 | 40 operating mode
//   44, 48, 52 displays 2, 3, 4 selected (1) | 56 display 1 selected (1)
//   60 display-device bit to query | 64 width, 66 height, 68 refresh rate,
//   70 colour value (u16 each) | 80 interlaced when non-zero (u16)
//   84 current scaling | 88 capabilities | 92 preferred | 96, 100 zero
//   104..120 horizontal custom values (112 the custom width)
//   124..140 vertical custom values (132 the custom height)
struct ScalingRequest {
    std::uint32_t displayBit = 0;
    std::uint32_t operatingMode = 0;
    // Which path of the arrangement the display is: 0, 1 or 2.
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

// Fills a private block for `request`.
void BuildScalingBlock(const ScalingRequest& request, unsigned char* block);

// Runs the query on a filled 144-byte block (its header receives the
// report). A zero or TV display bit is refused with
// OVOERROR_INVALID_PARAMETER and S_OK; a failed topology read or escape sets
// ErrorOccured and returns the transport's HRESULT.
HRESULT QueryScaling(const config::Context& ctx, unsigned char* block);

// The query for internal callers: true with the answer when the block came
// back without an error.
bool QueryScaling(const config::Context& ctx, const ScalingRequest& request, ScalingAnswer* answer);

// Catalog row 14, Get, 144 bytes.
HRESULT GetScalingQuery(const config::Context& ctx, unsigned char* block, LONG cb);

}  // namespace kelp::features
