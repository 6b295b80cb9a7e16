// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Mode lists and the legacy arrangement set: rows 9, 10, 11, 37 and 75. An
// arrangement is an operating mode with the device masks of its displays.

// One mode of a mode list.
struct OVO_MODE_ENTRY {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;
    std::uint16_t colorDepth;  // bits per pixel
    std::uint8_t reserved[8];
    std::uint16_t interlaced;  // bit 0
    std::uint16_t reserved2;
};
static_assert(sizeof(OVO_MODE_ENTRY) == 20 && alignof(OVO_MODE_ENTRY) == 2);
static_assert(offsetof(OVO_MODE_ENTRY, refreshRate) == 4);
static_assert(offsetof(OVO_MODE_ENTRY, colorDepth) == 6);
static_assert(offsetof(OVO_MODE_ENTRY, interlaced) == 16);

// A mode as the arrangement set takes it: u16 width, height, refresh rate,
// colour depth.
struct OVO_ARRANGEMENT_MODE {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;
    std::uint16_t colorDepth;
};
static_assert(sizeof(OVO_ARRANGEMENT_MODE) == 8);

inline constexpr std::size_t kOvoModeEntries = 1000;

// Row 9, OVO_GUID_VALIDATE_ARRANGEMENT: whether an arrangement with its
// modes can be set. The first 300 bytes are those of OVO_DISPLAY_CONFIG.
struct OVO_VALIDATE_ARRANGEMENT_DATA {
    OVODriver_ERROR header;
    std::uint32_t operatingMode;
    OVO_DISPLAY_CONFIG_PATH paths[kOvoDisplayConfigPaths];
    std::uint32_t result;  // 1 valid, 0 not
};
static_assert(sizeof(OVO_VALIDATE_ARRANGEMENT_DATA) == 304 && alignof(OVO_VALIDATE_ARRANGEMENT_DATA) == 8);
static_assert(offsetof(OVO_VALIDATE_ARRANGEMENT_DATA, operatingMode) == 24);
static_assert(offsetof(OVO_VALIDATE_ARRANGEMENT_DATA, paths) == 28);
static_assert(offsetof(OVO_VALIDATE_ARRANGEMENT_DATA, result) == 300);

// Row 10, OVO_GUID_SUPPORTED_ARRANGEMENTS: the arrangements the driver
// supports.
struct OVO_ARRANGEMENT {
    std::uint32_t operatingMode;
    std::uint32_t masks[4];  // device masks of displays 1 to 4; 0 unused
};
static_assert(sizeof(OVO_ARRANGEMENT) == 20);

inline constexpr std::size_t kOvoArrangements = 9478;

struct OVO_SUPPORTED_ARRANGEMENTS_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved[2];
    std::uint32_t count;
    OVO_ARRANGEMENT arrangements[kOvoArrangements];
};
static_assert(sizeof(OVO_SUPPORTED_ARRANGEMENTS_DATA) == 189600 && alignof(OVO_SUPPORTED_ARRANGEMENTS_DATA) == 8);
static_assert(offsetof(OVO_SUPPORTED_ARRANGEMENTS_DATA, count) == 32);
static_assert(offsetof(OVO_SUPPORTED_ARRANGEMENTS_DATA, arrangements) == 36);

// Row 11, OVO_GUID_ARRANGEMENT_MODE_TABLE: the modes a display offers in an
// arrangement (Get), or the arrangement to set with its modes (Put).
// Option bits 0 and 1 ask for a dual-display list; bit 0 selects display 2.
struct OVO_ARRANGEMENT_MODE_TABLE_DATA {
    OVODriver_ERROR header;
    std::uint32_t options;
    std::uint32_t operatingMode;
    std::uint32_t masks[4];
    // Put: mode 1 with option bit 0, else mode 2. Get with an option bit:
    // the other display's mode.
    OVO_ARRANGEMENT_MODE mode;
    std::uint8_t reserved[12];
    std::uint32_t count;
    // Put: entries 0 and 1 carry modes 1 and 2 as OVO_ARRANGEMENT_MODE.
    OVO_MODE_ENTRY entries[kOvoModeEntries];
};
static_assert(sizeof(OVO_ARRANGEMENT_MODE_TABLE_DATA) == 20072 && alignof(OVO_ARRANGEMENT_MODE_TABLE_DATA) == 8);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, options) == 24);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, operatingMode) == 28);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, masks) == 32);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, mode) == 48);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, count) == 68);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, entries) == 72);

// Row 11, the large form (20464 bytes or more; the service uses the first
// 20464): the modes of one display in a whole configuration.
struct OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    std::uint32_t display;  // device mask of the display asked about
    OVO_DISPLAY_CONFIG config;
    std::uint16_t count;
    std::uint16_t reserved2;
    OVO_MODE_ENTRY entries[kOvoModeEntries];
};
static_assert(sizeof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA) == 20464 &&
              alignof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA) == 8);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA, display) == 28);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA, config) == 32);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA, count) == 456);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA, entries) == 460);

// Row 37, OVO_GUID_MODE_LIST: the modes of two displays of an arrangement,
// display 1's first.
struct OVO_MODE_LIST_DATA {
    OVODriver_ERROR header;
    std::uint32_t operatingMode;
    std::uint32_t masks[2];
    std::uint32_t counts[2];  // entries of display 1, then of display 2
    OVO_MODE_ENTRY entries[kOvoModeEntries];
};
static_assert(sizeof(OVO_MODE_LIST_DATA) == 20048 && alignof(OVO_MODE_LIST_DATA) == 8);
static_assert(offsetof(OVO_MODE_LIST_DATA, operatingMode) == 24);
static_assert(offsetof(OVO_MODE_LIST_DATA, masks) == 28);
static_assert(offsetof(OVO_MODE_LIST_DATA, counts) == 36);
static_assert(offsetof(OVO_MODE_LIST_DATA, entries) == 44);

// Row 75, OVO_GUID_MULTI_DISPLAY_MODE_LIST: the modes display 1 offers in an
// arrangement of up to four displays (20056 bytes) ...
struct OVO_MULTI_DISPLAY_MODE_LIST_DATA {
    OVODriver_ERROR header;
    std::uint32_t operatingMode;
    std::uint32_t masks[4];
    std::uint32_t count;
    std::uint32_t reserved;
    OVO_MODE_ENTRY entries[kOvoModeEntries];
};
static_assert(sizeof(OVO_MULTI_DISPLAY_MODE_LIST_DATA) == 20056 && alignof(OVO_MULTI_DISPLAY_MODE_LIST_DATA) == 8);
static_assert(offsetof(OVO_MULTI_DISPLAY_MODE_LIST_DATA, operatingMode) == 24);
static_assert(offsetof(OVO_MULTI_DISPLAY_MODE_LIST_DATA, masks) == 28);
static_assert(offsetof(OVO_MULTI_DISPLAY_MODE_LIST_DATA, count) == 44);
static_assert(offsetof(OVO_MULTI_DISPLAY_MODE_LIST_DATA, entries) == 52);

// ... or, in the row 11 layout (20072 bytes), of the display the option bits
// select, with the other display's mode.
using OVO_MULTI_DISPLAY_MODE_LIST_LONG_DATA = OVO_ARRANGEMENT_MODE_TABLE_DATA;
