// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Display masks, sizes and flags: rows 5, 6, 7, 13 and 36.

// Row 5, OVO_GUID_DISPLAY_DEVICE_MASKS.
struct OVO_DISPLAY_DEVICE_MASKS_DATA {
    OVODriver_ERROR header;
    // 3 asks the driver again for its displays; so does any request with
    // bit 1 set. Any other request answers from the displays already known.
    std::uint32_t request;
    std::uint32_t allDisplays;
    std::uint32_t firstDisplays;   // category 1
    std::uint32_t secondDisplays;  // category 2
};
static_assert(sizeof(OVO_DISPLAY_DEVICE_MASKS_DATA) == 40 && alignof(OVO_DISPLAY_DEVICE_MASKS_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_DEVICE_MASKS_DATA, request) == 24);
static_assert(offsetof(OVO_DISPLAY_DEVICE_MASKS_DATA, allDisplays) == 28);
static_assert(offsetof(OVO_DISPLAY_DEVICE_MASKS_DATA, firstDisplays) == 32);
static_assert(offsetof(OVO_DISPLAY_DEVICE_MASKS_DATA, secondDisplays) == 36);

// Row 6, OVO_GUID_DISPLAY_CATEGORY.
struct OVO_DISPLAY_CATEGORY_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint32_t found;     // 1 when the display is known
    std::uint32_t category;  // 1 (first display) or 2 (second)
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DISPLAY_CATEGORY_DATA) == 40 && alignof(OVO_DISPLAY_CATEGORY_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_CATEGORY_DATA, displayBit) == 24);
static_assert(offsetof(OVO_DISPLAY_CATEGORY_DATA, found) == 28);
static_assert(offsetof(OVO_DISPLAY_CATEGORY_DATA, category) == 32);

// Row 7, OVO_GUID_DISPLAY_STORED_MODE.
struct OVO_DISPLAY_STORED_MODE_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t colorDepth;    // Put: low byte used
    std::uint16_t valid;         // set to 1 by Get
    std::uint16_t refreshRate;   // Put: low byte used
    std::uint8_t reserved[40];
    std::uint32_t categoryOverride;  // 2 forces the second display's values
};
static_assert(sizeof(OVO_DISPLAY_STORED_MODE_DATA) == 88 && alignof(OVO_DISPLAY_STORED_MODE_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, displayBit) == 24);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, width) == 28);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, height) == 32);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, colorDepth) == 36);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, valid) == 40);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, refreshRate) == 42);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, categoryOverride) == 84);

// Row 13, OVO_GUID_REFRESH_RATES.
inline constexpr std::size_t kOvoRefreshRates = 20;

struct OVO_REFRESH_RATES_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint16_t count;
    // Highest first; a Put stores the first as the display's refresh rate.
    std::uint16_t rates[kOvoRefreshRates];
    std::uint8_t currentOnly;  // 1: only the rate in force
    std::uint8_t reserved;
};
static_assert(sizeof(OVO_REFRESH_RATES_DATA) == 72 && alignof(OVO_REFRESH_RATES_DATA) == 8);
static_assert(offsetof(OVO_REFRESH_RATES_DATA, displayBit) == 24);
static_assert(offsetof(OVO_REFRESH_RATES_DATA, count) == 28);
static_assert(offsetof(OVO_REFRESH_RATES_DATA, rates) == 30);
static_assert(offsetof(OVO_REFRESH_RATES_DATA, currentOnly) == 70);

// Row 36, OVO_GUID_SYNC_DISPLAY_SETTINGS.
struct OVO_SYNC_DISPLAY_SETTINGS_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    std::uint32_t result;  // 1 after the resynchronisation
};
static_assert(sizeof(OVO_SYNC_DISPLAY_SETTINGS_DATA) == 32 && alignof(OVO_SYNC_DISPLAY_SETTINGS_DATA) == 8);
static_assert(offsetof(OVO_SYNC_DISPLAY_SETTINGS_DATA, result) == 28);
