// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Parameter-backed settings: rows whose values the driver's parameter store
// and the service's registry key keep.

// Row 0, OVO_GUID_RELEASE_VERSION.
struct OVO_RELEASE_VERSION_DATA {
    OVODriver_ERROR header;
    std::uint32_t major;
    std::uint32_t minor;
};
static_assert(sizeof(OVO_RELEASE_VERSION_DATA) == 32 && alignof(OVO_RELEASE_VERSION_DATA) == 8);
static_assert(offsetof(OVO_RELEASE_VERSION_DATA, major) == 24);
static_assert(offsetof(OVO_RELEASE_VERSION_DATA, minor) == 28);

// Rows 15, 53, 54, 63 and 106: one value.
using OVO_ACPI_HOTKEY_DISPLAY_CHANGED_DATA = OVO_DRIVER_VALUE_DATA;
using OVO_PERSISTENCE_DISABLE_BY_SDK_DATA = OVO_DRIVER_VALUE_DATA;  // Put: 1 or 2
using OVO_TMM_ACTIVE_DATA = OVO_DRIVER_VALUE_DATA;
using OVO_FAKE_DISPLAYS_DATA = OVO_DRIVER_VALUE_DATA;     // 1: a fake TV or CRT is switched on
using OVO_CONNECTED_STANDBY_DATA = OVO_DRIVER_VALUE_DATA;  // 1 on a connected-standby platform

// Row 16, OVO_GUID_NEXT_DISPLAYS.
struct OVO_NEXT_DISPLAYS_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    // Get: the displays chosen for the next switch are ORed into the value
    // passed. Put: the value is stored for both choices as it is.
    std::uint32_t displays;
    std::uint8_t reserved2[16];
};
static_assert(sizeof(OVO_NEXT_DISPLAYS_DATA) == 48 && alignof(OVO_NEXT_DISPLAYS_DATA) == 8);
static_assert(offsetof(OVO_NEXT_DISPLAYS_DATA, displays) == 28);

// Row 30, OVO_GUID_DEFAULT_PERSISTENCE.
struct OVO_DEFAULT_PERSISTENCE_DATA {
    OVODriver_ERROR header;
    std::uint32_t displays;  // 0x3FF when persistence is on by default, else 0
    std::uint32_t value;     // 50 when persistence is on by default, else 0
};
static_assert(sizeof(OVO_DEFAULT_PERSISTENCE_DATA) == 32 && alignof(OVO_DEFAULT_PERSISTENCE_DATA) == 8);
static_assert(offsetof(OVO_DEFAULT_PERSISTENCE_DATA, displays) == 24);
static_assert(offsetof(OVO_DEFAULT_PERSISTENCE_DATA, value) == 28);

// Row 42, OVO_GUID_SWITCH_TO_SINGLE_DISPLAY.
struct OVO_SWITCH_TO_SINGLE_DISPLAY_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    // Get sets the first byte (1: a switch is pending); Put reads all four.
    std::uint8_t pending[4];
};
static_assert(sizeof(OVO_SWITCH_TO_SINGLE_DISPLAY_DATA) == 32 && alignof(OVO_SWITCH_TO_SINGLE_DISPLAY_DATA) == 8);
static_assert(offsetof(OVO_SWITCH_TO_SINGLE_DISPLAY_DATA, displayMask) == 24);
static_assert(offsetof(OVO_SWITCH_TO_SINGLE_DISPLAY_DATA, pending) == 28);

// Row 47, OVO_GUID_DISPLAY_COLOUR_DATA.
struct OVO_DISPLAY_COLOUR_DATA_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t reserved;
    std::uint8_t colourData[60];
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_DISPLAY_COLOUR_DATA_DATA) == 96 && alignof(OVO_DISPLAY_COLOUR_DATA_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_COLOUR_DATA_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_COLOUR_DATA_DATA, colourData) == 32);

// Row 52, OVO_GUID_BOOT_EVENT.
struct OVO_BOOT_EVENT_DATA {
    OVODriver_ERROR header;
    std::uint32_t valid;   // Get: 1 when the driver gave the four values
    std::uint32_t event;   // Get: bit 1 of "BootEvent"; Put: 1 sets the event
    std::uint32_t event2;  // Get: bit 2 of "BootEvent"
    std::uint32_t values[4];
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_BOOT_EVENT_DATA) == 56 && alignof(OVO_BOOT_EVENT_DATA) == 8);
static_assert(offsetof(OVO_BOOT_EVENT_DATA, valid) == 24);
static_assert(offsetof(OVO_BOOT_EVENT_DATA, event) == 28);
static_assert(offsetof(OVO_BOOT_EVENT_DATA, event2) == 32);
static_assert(offsetof(OVO_BOOT_EVENT_DATA, values) == 36);

// Row 58, OVO_GUID_FEATURE_TEST_CONTROL.
struct OVO_FEATURE_TEST_CONTROL_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    std::uint32_t value;
    std::uint8_t reserved2[16];
};
static_assert(sizeof(OVO_FEATURE_TEST_CONTROL_DATA) == 48 && alignof(OVO_FEATURE_TEST_CONTROL_DATA) == 8);
static_assert(offsetof(OVO_FEATURE_TEST_CONTROL_DATA, value) == 28);

// Row 104, OVO_GUID_AUDIO_WITHOUT_VIDEO.
struct OVO_AUDIO_WITHOUT_VIDEO_DATA {
    OVODriver_ERROR header;
    std::uint32_t mode;     // Put: 1 or 2
    std::uint32_t setting;  // Put: 0 to 6
    std::uint32_t displayCount;
    std::uint32_t displays[3];  // Get: display-device masks where known, else UIDs
    std::uint32_t direction;    // 0 on Get, 1 on Put
    std::uint32_t status;       // "AudioWoVideoStatus" (Put: low byte)
    std::uint32_t value1;       // Get: the driver's byte
    std::uint32_t value2;       // Get: the driver's byte
};
static_assert(sizeof(OVO_AUDIO_WITHOUT_VIDEO_DATA) == 64 && alignof(OVO_AUDIO_WITHOUT_VIDEO_DATA) == 8);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, mode) == 24);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, setting) == 28);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, displayCount) == 32);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, displays) == 36);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, direction) == 48);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, status) == 52);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, value1) == 56);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, value2) == 60);

// Row 111, OVO_GUID_COLOUR_ENHANCEMENT.
struct OVO_COLOUR_ENHANCEMENT_DATA {
    OVODriver_ERROR header;
    std::uint32_t supported;  // Get only; 0: nothing else is read
    std::uint32_t enabled;
    std::uint32_t manualMode;
    std::uint32_t ambientKelvin;
    std::uint32_t ambientLux;
    std::uint32_t brightness;
    std::uint32_t skinTone;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_COLOUR_ENHANCEMENT_DATA) == 56 && alignof(OVO_COLOUR_ENHANCEMENT_DATA) == 8);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, supported) == 24);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, enabled) == 28);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, manualMode) == 32);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, ambientKelvin) == 36);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, ambientLux) == 40);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, brightness) == 44);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, skinTone) == 48);

// Row 114, OVO_GUID_COLOUR_ENHANCEMENT_CAPS.
struct OVO_COLOUR_ENHANCEMENT_CAPS_DATA {
    OVODriver_ERROR header;
    std::uint32_t supported;
    std::uint32_t enabled;  // Put: written when supported
    std::uint32_t customLut;
    std::uint32_t customLutDepth;  // 17 when the driver does not say
};
static_assert(sizeof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA) == 40 && alignof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA) == 8);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA, supported) == 24);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA, enabled) == 28);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA, customLut) == 32);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA, customLutDepth) == 36);
