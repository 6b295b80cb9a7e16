// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Row 110, OVO_GUID_DESKTOP_POSITION: where the operating system has placed
// one display's desktop.

struct OVO_DESKTOP_POSITION_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;  // in: display-device bit; out: the display's UID
    std::int32_t x;
    std::int32_t y;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DESKTOP_POSITION_DATA) == 40 && alignof(OVO_DESKTOP_POSITION_DATA) == 8);
static_assert(offsetof(OVO_DESKTOP_POSITION_DATA, display) == 24);
static_assert(offsetof(OVO_DESKTOP_POSITION_DATA, x) == 28);
static_assert(offsetof(OVO_DESKTOP_POSITION_DATA, y) == 32);
static_assert(offsetof(OVO_DESKTOP_POSITION_DATA, reserved) == 36);
