// kelpdev SDK: the data block of each GetDeviceData / PutDeviceData
// operation, one struct per row and size variant, named after the
// operation's GUID constant (OVO_GUID_X -> OVO_X_DATA). Each opens with the
// error header; the layouts are the Windows x64 ones, checked field by field.
//
// Included by kelpdev/kelpdev.h after the records; do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Row 8, OVO_GUID_DISPLAY_CONFIG: the configuration block. Every change of
// the arrangement reads, edits and applies one; row 41's block holds two.

struct OVO_DISPLAY_CONFIG_PATH {
    // TV fields: meaningful only for a display bit in the TV bits (0x000000F0); the TV
    // operations own their encoding, this record passes them through.
    std::uint32_t tvHdFormat;       // low byte used
    std::uint32_t displayBit;       // 0 = no path, ends the list
    std::uint32_t tvCurrentFormat;
    std::uint32_t tvFormatSetting;
    std::uint32_t tvDriverFormat;   // low byte used
    std::uint32_t tvFormatSetting2;
    std::uint32_t tvOverscanX;
    std::uint32_t tvOverscanY;
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;  // Hz
    std::uint16_t colorDepth;   // bits per pixel
    std::uint8_t reserved[8];
    std::uint16_t interlaced;  // 1 interlaced, 0 progressive
    std::uint16_t reserved2;
    std::int32_t left;
    std::int32_t right;
    std::int32_t top;
    std::int32_t bottom;
};
static_assert(sizeof(OVO_DISPLAY_CONFIG_PATH) == 68 && alignof(OVO_DISPLAY_CONFIG_PATH) == 4);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvHdFormat) == 0);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, displayBit) == 4);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvCurrentFormat) == 8);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvFormatSetting) == 12);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvDriverFormat) == 16);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvFormatSetting2) == 20);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvOverscanX) == 24);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvOverscanY) == 28);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, width) == 32);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, height) == 34);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, refreshRate) == 36);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, colorDepth) == 38);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, reserved) == 40);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, interlaced) == 48);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, left) == 52);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, right) == 56);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, top) == 60);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, bottom) == 64);

inline constexpr std::size_t kOvoDisplayConfigPaths = 4;

struct OVO_DISPLAY_CONFIG {
    OVODriver_ERROR header;
    std::uint32_t operatingMode;
    OVO_DISPLAY_CONFIG_PATH paths[kOvoDisplayConfigPaths];
    std::uint32_t rotation[kOvoDisplayConfigPaths];
    std::uint32_t scaling[kOvoDisplayConfigPaths];
    std::uint32_t customX[kOvoDisplayConfigPaths];
    std::uint32_t customY[kOvoDisplayConfigPaths];
    // 1 = the TV fields of the paths are to be applied (cleared after use).
    std::uint32_t tvSettingsValid;
    // Extra flags for SetDisplayConfig.
    std::uint32_t extraApplyFlags;
    std::uint32_t reserved;
    OVO_COLLAGE_CONFIG collage;
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_DISPLAY_CONFIG) == 424 && alignof(OVO_DISPLAY_CONFIG) == 8);
static_assert(offsetof(OVO_DISPLAY_CONFIG, header) == 0);
static_assert(offsetof(OVO_DISPLAY_CONFIG, operatingMode) == 24);
static_assert(offsetof(OVO_DISPLAY_CONFIG, paths) == 28);
static_assert(offsetof(OVO_DISPLAY_CONFIG, rotation) == 300);
static_assert(offsetof(OVO_DISPLAY_CONFIG, scaling) == 316);
static_assert(offsetof(OVO_DISPLAY_CONFIG, customX) == 332);
static_assert(offsetof(OVO_DISPLAY_CONFIG, customY) == 348);
static_assert(offsetof(OVO_DISPLAY_CONFIG, tvSettingsValid) == 364);
static_assert(offsetof(OVO_DISPLAY_CONFIG, extraApplyFlags) == 368);
static_assert(offsetof(OVO_DISPLAY_CONFIG, reserved) == 372);
static_assert(offsetof(OVO_DISPLAY_CONFIG, collage) == 376);
static_assert(offsetof(OVO_DISPLAY_CONFIG, reserved2) == 420);

// ---------------------------------------------------------------------------
// Rows 60 and 73, OVO_GUID_DRIVER_PARAMETER and OVO_GUID_DRIVER_PARAMETER_BLOB:
// a named value of the driver's parameter store.

inline constexpr std::size_t kOvoParameterNameUnits = 260;

struct OVO_DRIVER_PARAMETER_DATA {
    OVODriver_ERROR header;
    std::uint32_t category;  // 1 to 7: how the name reaches the driver
    char16_t name[kOvoParameterNameUnits];  // UTF-16, zero-terminated
    std::uint32_t value;     // out on Get, in on Put
    std::uint32_t scope;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_PARAMETER_DATA) == 560 && alignof(OVO_DRIVER_PARAMETER_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_PARAMETER_DATA, category) == 24);
static_assert(offsetof(OVO_DRIVER_PARAMETER_DATA, name) == 28);
static_assert(offsetof(OVO_DRIVER_PARAMETER_DATA, value) == 548);
static_assert(offsetof(OVO_DRIVER_PARAMETER_DATA, scope) == 552);

struct OVO_DRIVER_PARAMETER_BLOB_DATA {
    OVODriver_ERROR header;
    std::uint32_t category;
    char16_t name[kOvoParameterNameUnits];
    // The first 60 bytes are exchanged (4 for a category 6 Put).
    std::uint8_t data[2052];
};
static_assert(sizeof(OVO_DRIVER_PARAMETER_BLOB_DATA) == 2600 && alignof(OVO_DRIVER_PARAMETER_BLOB_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_PARAMETER_BLOB_DATA, category) == 24);
static_assert(offsetof(OVO_DRIVER_PARAMETER_BLOB_DATA, name) == 28);
static_assert(offsetof(OVO_DRIVER_PARAMETER_BLOB_DATA, data) == 548);

// ---------------------------------------------------------------------------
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
