// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Rotation: rows 20, 21, 22 and 46. Rotations are OVO_ROTATION values; a set
// of allowed rotations is an OR of them.

// Row 20, OVO_GUID_DISPLAY_ROTATION: the rotation of one display.
struct OVO_DISPLAY_ROTATION_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;   // display-device bit
    std::uint32_t allowed;   // Get: the rotations the display may take
    std::uint32_t rotation;  // Get: its rotation; Put: the rotation to set
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DISPLAY_ROTATION_DATA) == 40 && alignof(OVO_DISPLAY_ROTATION_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_ROTATION_DATA, display) == 24);
static_assert(offsetof(OVO_DISPLAY_ROTATION_DATA, allowed) == 28);
static_assert(offsetof(OVO_DISPLAY_ROTATION_DATA, rotation) == 32);

// Row 21, OVO_GUID_ROTATION_SWITCH: rotation switched on or off.
struct OVO_ROTATION_SWITCH_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;  // Put: the display turned upright when rotation goes off
    std::uint8_t enabled;   // 1 on, 0 off
    std::uint8_t reserved[3];
};
static_assert(sizeof(OVO_ROTATION_SWITCH_DATA) == 32 && alignof(OVO_ROTATION_SWITCH_DATA) == 8);
static_assert(offsetof(OVO_ROTATION_SWITCH_DATA, display) == 24);
static_assert(offsetof(OVO_ROTATION_SWITCH_DATA, enabled) == 28);

// Row 22, OVO_GUID_ROTATION_POLICY: one of a display's two rotation policies.
inline constexpr std::uint32_t OVO_ROTATION_POLICY_OFF = 100;
inline constexpr std::uint32_t OVO_ROTATION_POLICY_ON = 101;

struct OVO_ROTATION_POLICY_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;   // display-device bit
    std::uint32_t selector;  // policy 1 or 2
    std::uint32_t value;     // OVO_ROTATION_POLICY_OFF or OVO_ROTATION_POLICY_ON
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_ROTATION_POLICY_DATA) == 40 && alignof(OVO_ROTATION_POLICY_DATA) == 8);
static_assert(offsetof(OVO_ROTATION_POLICY_DATA, display) == 24);
static_assert(offsetof(OVO_ROTATION_POLICY_DATA, selector) == 28);
static_assert(offsetof(OVO_ROTATION_POLICY_DATA, value) == 32);

// Row 46, OVO_GUID_ALL_DISPLAYS_ROTATION: the rotations of all displays at once.
struct OVO_ALL_DISPLAYS_ROTATION_DATA {
    OVODriver_ERROR header;
    // Displays sharing a source may mix 0 and 180 degrees, and 90 and 270.
    std::uint32_t dwIsDDCRotationSupported;
    std::uint32_t dwIs90270RotationSupported;
    std::uint32_t reserved;
    std::uint32_t displays[4];   // display-device bits of displays 1 to 4
    std::uint32_t rotations[4];  // Get: all four; Put: the first three are set
    std::uint32_t dwDevRotCaps[4];
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_ALL_DISPLAYS_ROTATION_DATA) == 88 && alignof(OVO_ALL_DISPLAYS_ROTATION_DATA) == 8);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, dwIsDDCRotationSupported) == 24);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, dwIs90270RotationSupported) == 28);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, displays) == 36);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, rotations) == 52);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, dwDevRotCaps) == 68);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, reserved2) == 84);

// Row 105, OVO_GUID_ROTATION_CAPS: the rotations each display may take in an
// arrangement. Its block is the type library's record.
using OVO_ROTATION_CAPS_DATA = OVO_DYNAMIC_ROTATION_CAPS;
static_assert(sizeof(OVO_ROTATION_CAPS_DATA) == 144 && alignof(OVO_ROTATION_CAPS_DATA) == 8);
