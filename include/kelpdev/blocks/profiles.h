// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Row 87, OVO_GUID_PROFILE: save, get, rename or delete one named profile
// of displays (type 0) or media settings (type 1), kept in the registry.

enum OVO_PROFILE_TYPE : std::uint32_t {
    OVO_PROFILE_DISPLAY = 0,
    OVO_PROFILE_MEDIA = 1,
};

enum OVO_PROFILE_OPERATION : std::uint32_t {
    OVO_PROFILE_SAVE_NEW = 0,
    OVO_PROFILE_GET = 1,
    OVO_PROFILE_RENAME = 2,
    OVO_PROFILE_DELETE = 3,
    OVO_PROFILE_SAVE_OVER = 4,
};

// Which profiles a request means: the machine's (read only) or the user's.
enum OVO_PROFILE_PREFERENCE : std::uint32_t {
    OVO_PROFILE_SYSTEM = 0,
    OVO_PROFILE_USER = 1,
};

// A profile name is a registry key name: at most 254 units and the NUL.
inline constexpr std::size_t kOvoProfileNameUnits = 255;

// A colour record of a display profile; records lie 96 bytes apart in the
// block, and the 68 bytes here are what a profile keeps of each.
struct OVO_PROFILE_COLOR_RECORD {
    std::uint32_t displayDevice;
    std::uint32_t colorIndex;
    std::uint8_t buffer[60];
};
static_assert(sizeof(OVO_PROFILE_COLOR_RECORD) == 68);

struct OVO_PROFILE_COLOR_SLOT {
    OVO_PROFILE_COLOR_RECORD record;
    std::uint8_t unused[28];
};
static_assert(sizeof(OVO_PROFILE_COLOR_SLOT) == 96);

inline constexpr std::size_t kOvoProfileColorRecords = 6;

struct OVO_PROFILE_DATA {
    OVODriver_ERROR header;
    std::uint32_t profileType;  // OVO_PROFILE_TYPE
    std::uint32_t operation;    // OVO_PROFILE_OPERATION
    // Answer of a get: 1 when the stored displays can be applied now.
    std::uint32_t applicable;
    char16_t name[kOvoProfileNameUnits];
    char16_t newName[kOvoProfileNameUnits];  // a rename's new name

    // Display profiles.
    std::uint32_t displayVersion;     // kept for the caller
    std::uint32_t displayPreference;  // OVO_PROFILE_PREFERENCE
    OVO_DISPLAY_CONFIG config;        // its header is not stored
    std::uint8_t unused[24];
    // Six colour records 96 bytes apart; the last one's 28 unkept bytes
    // would run into the media part, so the block ends it after its record.
    OVO_PROFILE_COLOR_SLOT colors[kOvoProfileColorRecords - 1];
    OVO_PROFILE_COLOR_RECORD lastColor;
    std::uint32_t reserved;

    // Media profiles.
    std::uint32_t mediaVersion;     // kept for the caller
    std::uint32_t mediaPreference;  // OVO_PROFILE_PREFERENCE
    // 1: a get also takes hue, saturation, contrast and brightness from the
    // profile's override values.
    std::uint32_t colorOverride;
    std::uint32_t reserved2;
    OVO_MEDIA_SETTINGS_DATA media;  // its header and Gamut request flag are not stored
};
static_assert(sizeof(OVO_PROFILE_DATA) == 2624 && alignof(OVO_PROFILE_DATA) == 8);
static_assert(offsetof(OVO_PROFILE_DATA, profileType) == 24);
static_assert(offsetof(OVO_PROFILE_DATA, operation) == 28);
static_assert(offsetof(OVO_PROFILE_DATA, applicable) == 32);
static_assert(offsetof(OVO_PROFILE_DATA, name) == 36);
static_assert(offsetof(OVO_PROFILE_DATA, newName) == 546);
static_assert(offsetof(OVO_PROFILE_DATA, displayVersion) == 1056);
static_assert(offsetof(OVO_PROFILE_DATA, displayPreference) == 1060);
static_assert(offsetof(OVO_PROFILE_DATA, config) == 1064);
static_assert(offsetof(OVO_PROFILE_DATA, config) + offsetof(OVO_DISPLAY_CONFIG, operatingMode) == 1088);
static_assert(offsetof(OVO_PROFILE_DATA, config) + offsetof(OVO_DISPLAY_CONFIG, paths) == 1092);
static_assert(offsetof(OVO_PROFILE_DATA, config) + offsetof(OVO_DISPLAY_CONFIG, rotation) == 1364);
static_assert(offsetof(OVO_PROFILE_DATA, config) + offsetof(OVO_DISPLAY_CONFIG, scaling) == 1380);
static_assert(offsetof(OVO_PROFILE_DATA, config) + offsetof(OVO_DISPLAY_CONFIG, customX) == 1396);
static_assert(offsetof(OVO_PROFILE_DATA, config) + offsetof(OVO_DISPLAY_CONFIG, customY) == 1412);
static_assert(offsetof(OVO_PROFILE_DATA, config) + offsetof(OVO_DISPLAY_CONFIG, tvSettingsValid) == 1428);
static_assert(offsetof(OVO_PROFILE_DATA, unused) == 1488);
static_assert(offsetof(OVO_PROFILE_DATA, colors) == 1512);
static_assert(offsetof(OVO_PROFILE_DATA, lastColor) == 1512 + 5 * 96);
static_assert(offsetof(OVO_PROFILE_DATA, mediaVersion) == 2064);
static_assert(offsetof(OVO_PROFILE_DATA, mediaPreference) == 2068);
static_assert(offsetof(OVO_PROFILE_DATA, colorOverride) == 2072);
static_assert(offsetof(OVO_PROFILE_DATA, media) == 2080);
static_assert(offsetof(OVO_PROFILE_DATA, media) + offsetof(OVO_MEDIA_SETTINGS_DATA, gamutRequest) == 2580);

// The block of GetProfileList (the GUID of row 88).
struct OVO_PROFILE_LIST_DATA {
    OVODriver_ERROR header;
    std::uint32_t profileType;  // OVO_PROFILE_TYPE
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_PROFILE_LIST_DATA) == 32);
static_assert(offsetof(OVO_PROFILE_LIST_DATA, profileType) == 24);
