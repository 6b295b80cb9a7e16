// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Row 44, OVO_GUID_DISPLAY_CAPABILITIES: what the driver says one display can
// do. Each flag is 0 or 1, one bit of the driver's capability byte.

struct OVO_DISPLAY_CAPABILITIES_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;  // in: the display-device bit
    std::uint32_t capabilityBit1;
    std::uint32_t capabilityBit0;
    std::uint32_t displayInfo;  // the driver's display-information byte
    std::uint32_t capabilityBit4;
    std::uint32_t capabilityBit5;
    std::uint32_t capabilityBit6;
    // A mode the display asks for.
    std::uint16_t modeWidth;
    std::uint16_t modeHeight;
    std::uint16_t modeRefreshRate;
    std::uint16_t modeColorDepth;  // always 32
    std::uint8_t reserved[12];     // not written
};
static_assert(sizeof(OVO_DISPLAY_CAPABILITIES_DATA) == 72 && alignof(OVO_DISPLAY_CAPABILITIES_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, capabilityBit1) == 28);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, capabilityBit0) == 32);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, displayInfo) == 36);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, capabilityBit4) == 40);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, capabilityBit5) == 44);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, capabilityBit6) == 48);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, modeWidth) == 52);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, modeHeight) == 54);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, modeRefreshRate) == 56);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, modeColorDepth) == 58);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, reserved) == 60);
