// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Row 14, OVO_GUID_DISPLAY_SCALING: the scaling of one display in a given
// mode and arrangement. The 144-byte form asks (Get) and sets (Put); the
// 40-byte form is the older one.

inline constexpr std::size_t kOvoScalingCustomValues = 5;

struct OVO_DISPLAY_SCALING_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBits[4];  // the arrangement's displays 1 to 4
    std::uint32_t operatingMode;   // OVO_OPERATING_MODE
    // Which display of the arrangement is meant: 1 when it is display 2, 3
    // or 4 (displaySelected[0..2]) or display 1 (display1Selected).
    std::uint32_t displaySelected[3];
    std::uint32_t display1Selected;
    std::uint32_t queryDisplayBit;  // Get: the display asked about
    // The mode.
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;
    std::uint16_t colour;  // the driver's colour-format code
    std::uint8_t carried[8];  // passed along, not read
    std::uint16_t interlaced;  // non-zero: interlaced
    std::uint16_t reserved;
    std::uint32_t scaling;       // OVO_SCALING: Get the current one, Put the one wanted
    std::uint32_t capabilities;  // Get: the scalings the display supports
    std::uint32_t preferred;     // Get: the driver's choice
    std::uint32_t cleared[2];    // Get: 0
    // The driver's custom-scaling values; customX[2] and customY[2] are the
    // custom width and height.
    std::uint32_t customX[kOvoScalingCustomValues];
    std::uint32_t customY[kOvoScalingCustomValues];
};
static_assert(sizeof(OVO_DISPLAY_SCALING_DATA) == 144 && alignof(OVO_DISPLAY_SCALING_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, displayBits) == 24);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, operatingMode) == 40);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, displaySelected) == 44);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, display1Selected) == 56);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, queryDisplayBit) == 60);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, width) == 64);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, height) == 66);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, refreshRate) == 68);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, colour) == 70);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, carried) == 72);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, interlaced) == 80);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, scaling) == 84);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, capabilities) == 88);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, preferred) == 92);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, cleared) == 96);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, customX) == 104);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, customX) + 2 * 4 == 112);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, customY) == 124);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, customY) + 2 * 4 == 132);

struct OVO_DISPLAY_SCALING_SHORT_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint32_t reserved;
    std::uint32_t scaling;  // OVO_SCALING to set
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_DISPLAY_SCALING_SHORT_DATA) == 40 && alignof(OVO_DISPLAY_SCALING_SHORT_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_SCALING_SHORT_DATA, displayBit) == 24);
static_assert(offsetof(OVO_DISPLAY_SCALING_SHORT_DATA, scaling) == 32);

// Row 12, OVO_GUID_PANEL_CENTRING: a panel's native size, the mode it shows
// and where a centred picture sits on it.

// OVO_PANEL_CENTRING_DATA::valid: which of the answers are known.
enum OVO_PANEL_CENTRING_VALID : std::uint32_t {
    OVO_PANEL_NATIVE_SIZE_KNOWN = 0x1,
    OVO_PANEL_SCALING_KNOWN = 0x2,
    OVO_PANEL_OFFSETS_KNOWN = 0x4,
    OVO_PANEL_CURRENT_MODE_KNOWN = 0x8,
};

struct OVO_PANEL_CENTRING_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint32_t valid;  // OVO_PANEL_CENTRING_VALID bits
    std::uint32_t nativeWidth;
    std::uint32_t nativeHeight;
    std::uint32_t currentWidth;
    std::uint32_t currentHeight;
    std::uint32_t fullScreen;  // 1: the built-in panel is scaled to full screen
    std::uint32_t horizontalOffset;
    std::uint32_t verticalOffset;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_PANEL_CENTRING_DATA) == 64 && alignof(OVO_PANEL_CENTRING_DATA) == 8);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, displayBit) == 24);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, valid) == 28);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, nativeWidth) == 32);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, nativeHeight) == 36);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, currentWidth) == 40);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, currentHeight) == 44);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, fullScreen) == 48);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, horizontalOffset) == 52);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, verticalOffset) == 56);

// Row 72, OVO_GUID_DRIVER_SCALING_VALUES: three values of the driver's that
// bear on a display's scaling, passed as raw bytes.
struct OVO_DRIVER_SCALING_VALUES_DATA {
    OVODriver_ERROR header;
    std::uint8_t values[3][8];
    std::uint32_t uid;  // the display's UID
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_SCALING_VALUES_DATA) == 56 && alignof(OVO_DRIVER_SCALING_VALUES_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_SCALING_VALUES_DATA, values) == 24);
static_assert(offsetof(OVO_DRIVER_SCALING_VALUES_DATA, values) + 8 == 32);
static_assert(offsetof(OVO_DRIVER_SCALING_VALUES_DATA, values) + 16 == 40);
static_assert(offsetof(OVO_DRIVER_SCALING_VALUES_DATA, uid) == 48);
