// kelpdev SDK: the TV output blocks, rows 32, 33 and 35 (the TV standard
// record of row 34 is in kelpdev/blocks.h).
//
// Included by kelpdev/kelpdev.h; do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Row 32, OVO_GUID_TV_PICTURE_PROPERTIES: the picture properties of a
// television output, seven groups of five values. The meaning of each
// property is the driver's.

inline constexpr std::size_t kOvoTvPictureGroups = 7;

// Property mask bits, one per group. The groups are not in bit order: the
// third group (index 2, at 72) is 0x08 and the fourth (index 3, at 92) 0x04.
enum OVO_TV_PICTURE_PROPERTY : std::uint32_t {
    OVO_TV_PICTURE_1 = 0x01,  // group 0
    OVO_TV_PICTURE_2 = 0x02,  // group 1
    OVO_TV_PICTURE_3 = 0x04,  // group 3
    OVO_TV_PICTURE_4 = 0x08,  // group 2
    OVO_TV_PICTURE_5 = 0x10,  // group 4
    OVO_TV_PICTURE_6 = 0x20,  // group 5
    OVO_TV_PICTURE_7 = 0x40,  // group 6
};

// One property: its current value (the only one a Put sends) and four more
// the driver returns on a Get.
struct OVO_TV_PICTURE_GROUP {
    std::uint32_t current;
    std::uint32_t values[4];
};
static_assert(sizeof(OVO_TV_PICTURE_GROUP) == 20 && alignof(OVO_TV_PICTURE_GROUP) == 4);

struct OVO_TV_PICTURE_PROPERTIES_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;    // a TV bit (OVO_DISPLAY_BITS_TV)
    std::uint32_t propertyMask;  // OVO_TV_PICTURE_PROPERTY bits
    OVO_TV_PICTURE_GROUP groups[kOvoTvPictureGroups];
    std::uint8_t reserved[4];
};
static_assert(sizeof(OVO_TV_PICTURE_PROPERTIES_DATA) == 176 && alignof(OVO_TV_PICTURE_PROPERTIES_DATA) == 8);
static_assert(offsetof(OVO_TV_PICTURE_PROPERTIES_DATA, displayBit) == 24);
static_assert(offsetof(OVO_TV_PICTURE_PROPERTIES_DATA, propertyMask) == 28);
static_assert(offsetof(OVO_TV_PICTURE_PROPERTIES_DATA, groups) == 32);
static_assert(offsetof(OVO_TV_PICTURE_PROPERTIES_DATA, groups) + 1 * sizeof(OVO_TV_PICTURE_GROUP) == 52);
static_assert(offsetof(OVO_TV_PICTURE_PROPERTIES_DATA, groups) + 2 * sizeof(OVO_TV_PICTURE_GROUP) == 72);
static_assert(offsetof(OVO_TV_PICTURE_PROPERTIES_DATA, groups) + 3 * sizeof(OVO_TV_PICTURE_GROUP) == 92);
static_assert(offsetof(OVO_TV_PICTURE_PROPERTIES_DATA, groups) + 6 * sizeof(OVO_TV_PICTURE_GROUP) == 152);

// ---------------------------------------------------------------------------
// Rows 33 and 35: TV settings and a TV format list the service does not
// support. Both name a TV output as the other TV rows do and answer with the
// header set; the rest is the caller's.

struct OVO_TV_SETTINGS_UNSUPPORTED_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint8_t data[284];
};
static_assert(sizeof(OVO_TV_SETTINGS_UNSUPPORTED_DATA) == 312 && alignof(OVO_TV_SETTINGS_UNSUPPORTED_DATA) == 8);
static_assert(offsetof(OVO_TV_SETTINGS_UNSUPPORTED_DATA, displayBit) == 24);

struct OVO_TV_FORMATS_UNSUPPORTED_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint8_t data[1604];
};
static_assert(sizeof(OVO_TV_FORMATS_UNSUPPORTED_DATA) == 1632 && alignof(OVO_TV_FORMATS_UNSUPPORTED_DATA) == 8);
static_assert(offsetof(OVO_TV_FORMATS_UNSUPPORTED_DATA, displayBit) == 24);
