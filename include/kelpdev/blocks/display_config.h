// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Row 8, OVO_GUID_DISPLAY_CONFIG: the configuration block. Every change of
// the arrangement reads, edits and applies one; row 41's block holds two.

struct OVO_DISPLAY_CONFIG_PATH {
    // TV fields: meaningful only for a display bit in OVO_DISPLAY_BITS_TV; the TV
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

// Operating modes (OVO_DISPLAY_CONFIG::operatingMode, OVO_TOPOLOGY::dwOpMode):
// one bit names an arrangement of displays.
enum OVO_OPERATING_MODE : std::uint32_t {
    OVO_OPMODE_SINGLE = 0x0001,
    // Two displays whose driver paths both have no source; reported by the
    // driver only.
    OVO_OPMODE_DUAL_NO_SOURCE = 0x0002,
    OVO_OPMODE_CLONE = 0x0004,
    OVO_OPMODE_EXTENDED = 0x0008,
    OVO_OPMODE_EXTENDED3 = 0x0010,
    OVO_OPMODE_CLONE3 = 0x0020,
    // A further extended arrangement; reported by the driver only, it implies
    // no number of displays.
    OVO_OPMODE_DRIVER_EXTENDED = 0x0040,
    OVO_OPMODE_COLLAGE2_LAYOUT1 = 0x0100,
    OVO_OPMODE_COLLAGE2_LAYOUT2 = 0x0200,
    OVO_OPMODE_COLLAGE3_LAYOUT1 = 0x0400,
    OVO_OPMODE_COLLAGE3_LAYOUT2 = 0x0800,
};
// Arrangements in which every display has a desktop of its own.
inline constexpr std::uint32_t OVO_OPMODES_OWN_SOURCE = 0x0058;
inline constexpr std::uint32_t OVO_OPMODES_COLLAGE = 0x0F00;

// Rotation values (OVO_DISPLAY_CONFIG::rotation, OVO_MODE_INFO::wRotation).
enum OVO_ROTATION : std::uint32_t {
    OVO_ROTATION_90 = 1,
    OVO_ROTATION_180 = 2,
    OVO_ROTATION_270 = 4,
    OVO_ROTATION_NONE = 8,
};

// Scaling values (OVO_DISPLAY_CONFIG::scaling, OVO_COMPENSATION_ARGS::wCompensation).
enum OVO_SCALING : std::uint32_t {
    // Not given: an apply takes the current scaling.
    OVO_SCALING_NOT_GIVEN = 0,
    OVO_SCALING_CENTRED = 1,
    OVO_SCALING_FULL_SCREEN = 2,
    OVO_SCALING_ASPECT_RATIO = 4,
    // The size given by the custom X and Y values.
    OVO_SCALING_CUSTOM = 8,
    // A further scaling the driver may report; applied like no scaling.
    OVO_SCALING_DRIVER_IDENTITY = 64,
};

// Groups of display-device bits.
enum OVO_DISPLAY_BITS : std::uint32_t {
    OVO_DISPLAY_BITS_GROUP1 = 0x0000000F,
    // Television outputs: the TV operations apply to them.
    OVO_DISPLAY_BITS_TV = 0x000000F0,
    OVO_DISPLAY_BITS_GROUP3 = 0x000FFF00,
    // Built-in panels, inside the third group.
    OVO_DISPLAY_BITS_BUILT_IN_PANEL = 0x0000F000,
};
