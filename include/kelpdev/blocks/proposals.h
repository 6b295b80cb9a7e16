// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Rows 49, 50 and 56: an arrangement the driver proposes (as a whole, for one
// display, or completing the caller's). Only the operating mode and paths 0
// and 1 (display bit, resolution, refresh rate, colour depth) of the
// configuration are used.

struct OVO_PROPOSED_ARRANGEMENT_DATA {
    OVODriver_ERROR header;
    std::uint32_t valid;  // the driver's flag; 0 when a display it names is unknown
    std::uint32_t reserved;
    OVO_DISPLAY_CONFIG config;
    std::uint32_t driverValues[2];  // two further values the driver returns
    // Row 56: 1 asks the second kind of request.
    std::uint32_t secondRequestKind;
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_PROPOSED_ARRANGEMENT_DATA) == 472 && alignof(OVO_PROPOSED_ARRANGEMENT_DATA) == 8);
static_assert(offsetof(OVO_PROPOSED_ARRANGEMENT_DATA, valid) == 24);
static_assert(offsetof(OVO_PROPOSED_ARRANGEMENT_DATA, config) == 32);
static_assert(offsetof(OVO_PROPOSED_ARRANGEMENT_DATA, driverValues) == 456);
static_assert(offsetof(OVO_PROPOSED_ARRANGEMENT_DATA, driverValues) + 4 == 460);
static_assert(offsetof(OVO_PROPOSED_ARRANGEMENT_DATA, secondRequestKind) == 464);

// The three rows share the block.
using OVO_PROPOSED_DISPLAY_ARRANGEMENT_DATA = OVO_PROPOSED_ARRANGEMENT_DATA;
using OVO_COMPLETE_PROPOSED_ARRANGEMENT_DATA = OVO_PROPOSED_ARRANGEMENT_DATA;
