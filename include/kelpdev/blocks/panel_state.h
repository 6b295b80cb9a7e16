// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Row 39, OVO_GUID_PANEL_STATE: the built-in panel's state (Get) and a forced
// mode re-set of the panel (Put).

enum OVO_PANEL_REQUEST : std::uint32_t {
    OVO_PANEL_REQUEST_STATE = 1,
    OVO_PANEL_REQUEST_VALUE = 2,
    // Put: the wanted mode is the one the display information asks for.
    OVO_PANEL_REQUEST_DISPLAY_MODE = 4,
};

struct OVO_PANEL_MODE {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;
    std::uint16_t colorDepth;
    std::uint8_t reserved[12];
};
static_assert(sizeof(OVO_PANEL_MODE) == 20 && alignof(OVO_PANEL_MODE) == 2);
static_assert(offsetof(OVO_PANEL_MODE, refreshRate) == 4);
static_assert(offsetof(OVO_PANEL_MODE, colorDepth) == 6);

struct OVO_PANEL_STATE_DATA {
    OVODriver_ERROR header;
    std::uint32_t request;  // OVO_PANEL_REQUEST
    std::uint32_t state;    // Get, request 1
    std::uint32_t value;    // Get, request 2
    // Get, request 1 with state 1: the mode the driver reports.
    std::uint16_t stateMode[4];
    std::uint8_t reserved[12];
    OVO_PANEL_MODE wantedMode;   // Put
    OVO_PANEL_MODE currentMode;  // filled by Put
};
static_assert(sizeof(OVO_PANEL_STATE_DATA) == 96 && alignof(OVO_PANEL_STATE_DATA) == 8);
static_assert(offsetof(OVO_PANEL_STATE_DATA, request) == 24);
static_assert(offsetof(OVO_PANEL_STATE_DATA, state) == 28);
static_assert(offsetof(OVO_PANEL_STATE_DATA, value) == 32);
static_assert(offsetof(OVO_PANEL_STATE_DATA, stateMode) == 36);
static_assert(offsetof(OVO_PANEL_STATE_DATA, stateMode) + 6 == 42);
static_assert(offsetof(OVO_PANEL_STATE_DATA, wantedMode) == 56);
static_assert(offsetof(OVO_PANEL_STATE_DATA, currentMode) == 76);
