// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Stereoscopic 3D: rows 91 and 92, the 3D modes a display offers and
// switching 3D on or off.

// ---------------------------------------------------------------------------
// Row 91, OVO_GUID_S3D_MODES: the 3D modes of a display. In a clone
// arrangement only the modes every cloned display shows are listed.

inline constexpr std::size_t kOvoS3dModes = 20;

// The 3D format in force when 3D is off.
inline constexpr std::uint32_t OVO_S3D_FORMAT_NONE = 63;

struct OVO_S3D_MODE_ENTRY {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t refreshRate;
    std::uint32_t colorDepth;  // always 32
    // The driver's description of the mode's 3D format; only the driver
    // reads them.
    std::uint32_t formatValues[3];
};
static_assert(sizeof(OVO_S3D_MODE_ENTRY) == 28 && alignof(OVO_S3D_MODE_ENTRY) == 4);
static_assert(offsetof(OVO_S3D_MODE_ENTRY, width) == 0);
static_assert(offsetof(OVO_S3D_MODE_ENTRY, height) == 4);
static_assert(offsetof(OVO_S3D_MODE_ENTRY, refreshRate) == 8);
static_assert(offsetof(OVO_S3D_MODE_ENTRY, colorDepth) == 12);
static_assert(offsetof(OVO_S3D_MODE_ENTRY, formatValues) == 16);
static_assert(offsetof(OVO_S3D_MODE_ENTRY, formatValues) + 4 == 20);
static_assert(offsetof(OVO_S3D_MODE_ENTRY, formatValues) + 8 == 24);

struct OVO_S3D_MODES_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;  // 0: the display the driver chooses
    std::uint32_t state;       // the driver's 3D state
    std::uint32_t count;       // at most kOvoS3dModes
    OVO_S3D_MODE_ENTRY modes[kOvoS3dModes];
    std::uint32_t formatInForce;  // OVO_S3D_FORMAT_NONE when 3D is off
};
static_assert(sizeof(OVO_S3D_MODES_DATA) == 600 && alignof(OVO_S3D_MODES_DATA) == 8);
static_assert(offsetof(OVO_S3D_MODES_DATA, displayBit) == 24);
static_assert(offsetof(OVO_S3D_MODES_DATA, state) == 28);
static_assert(offsetof(OVO_S3D_MODES_DATA, count) == 32);
static_assert(offsetof(OVO_S3D_MODES_DATA, modes) == 36);
static_assert(offsetof(OVO_S3D_MODES_DATA, formatInForce) == 596);

// ---------------------------------------------------------------------------
// Row 92, OVO_GUID_S3D_SWITCH: switching 3D on or off for one display, or for
// every display of the current configuration. Before 3D goes on the display's
// mode and scaling are kept by the driver, and switching off restores them.

// OVO_S3D_SWITCH_DATA::displayBit: every display of the configuration.
inline constexpr std::uint32_t OVO_S3D_ALL_DISPLAYS = 0x00FFFFFF;

struct OVO_S3D_SWITCH_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;  // or OVO_S3D_ALL_DISPLAYS
    std::uint32_t command;     // passed to the driver as given
    std::uint32_t on;          // 1 on, 0 off
    // The 3D format; switching off fills in the one that was in force.
    std::uint32_t format;
    // The mode to show: width and height 0 (or both 65535) keep the
    // display's own mode, a refresh rate of 0 the display's rate.
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t refreshRate;
    std::uint8_t colorDepth;
    std::uint8_t reserved[3];
    std::uint32_t interlaced;
    // The scaling to use; switching on, the driver answers the one it wants.
    std::uint32_t scaling;
};
static_assert(sizeof(OVO_S3D_SWITCH_DATA) == 64 && alignof(OVO_S3D_SWITCH_DATA) == 8);
static_assert(offsetof(OVO_S3D_SWITCH_DATA, displayBit) == 24);
static_assert(offsetof(OVO_S3D_SWITCH_DATA, command) == 28);
static_assert(offsetof(OVO_S3D_SWITCH_DATA, on) == 32);
static_assert(offsetof(OVO_S3D_SWITCH_DATA, format) == 36);
static_assert(offsetof(OVO_S3D_SWITCH_DATA, width) == 40);
static_assert(offsetof(OVO_S3D_SWITCH_DATA, height) == 44);
static_assert(offsetof(OVO_S3D_SWITCH_DATA, refreshRate) == 48);
static_assert(offsetof(OVO_S3D_SWITCH_DATA, colorDepth) == 52);
static_assert(offsetof(OVO_S3D_SWITCH_DATA, interlaced) == 56);
static_assert(offsetof(OVO_S3D_SWITCH_DATA, scaling) == 60);
