// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Row 34, OVO_GUID_TV_STANDARD: the TV standard and format of a television
// output. The numbered properties are the driver's; each is exchanged when
// its bit is in the property mask.

inline constexpr std::size_t kOvoTvAreaSize = 256;
// Bytes of the raw data area: the driver's returned byte (a write of 1 asks
// for a table rebuild), and the selector (kOvoTvSelectorFirstByte: only the
// area's first byte is written).
inline constexpr std::size_t kOvoTvAreaReturnedByte = 1;
inline constexpr std::size_t kOvoTvAreaSelector = 2;
inline constexpr std::uint8_t kOvoTvSelectorFirstByte = 249;

// Property mask bits.
enum OVO_TV_PROPERTY : std::uint32_t {
    OVO_TV_PROPERTY_1 = 0x01,
    OVO_TV_PROPERTY_STANDARD = 0x02,
    OVO_TV_PROPERTY_3 = 0x04,
    OVO_TV_PROPERTY_4 = 0x08,
    OVO_TV_PROPERTY_5 = 0x10,  // read only
    OVO_TV_PROPERTY_6 = 0x20,
    OVO_TV_PROPERTY_7 = 0x40,
    OVO_TV_PROPERTY_8 = 0x80,
    OVO_TV_PROPERTY_9 = 0x100,  // read only; read with the raw data area
};
// TV standards are one bit each; the driver reads this when none is stored.
inline constexpr std::uint32_t OVO_TV_STANDARD_NONE = 0x8000;

struct OVO_TV_STANDARD_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;  // a TV bit (OVO_DISPLAY_BITS_TV)
    std::uint32_t propertyMask;
    std::uint32_t property1;
    std::uint32_t standard;
    std::uint32_t returnedValue;       // read
    std::uint32_t supportedStandards;  // read
    std::uint32_t property3;
    std::uint32_t property4[2];
    std::uint32_t property5[2];
    std::uint32_t property6[2];
    std::uint32_t property7;
    std::uint32_t property8;
    std::uint32_t property9[5];
    std::uint8_t area[kOvoTvAreaSize];
};
static_assert(sizeof(OVO_TV_STANDARD_DATA) == 360 && alignof(OVO_TV_STANDARD_DATA) == 8);
static_assert(offsetof(OVO_TV_STANDARD_DATA, displayBit) == 24);
static_assert(offsetof(OVO_TV_STANDARD_DATA, propertyMask) == 28);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property1) == 32);
static_assert(offsetof(OVO_TV_STANDARD_DATA, standard) == 36);
static_assert(offsetof(OVO_TV_STANDARD_DATA, returnedValue) == 40);
static_assert(offsetof(OVO_TV_STANDARD_DATA, supportedStandards) == 44);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property3) == 48);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property4) == 52);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property5) == 60);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property6) == 68);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property7) == 76);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property8) == 80);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property9) == 84);
static_assert(offsetof(OVO_TV_STANDARD_DATA, area) == 104);
static_assert(offsetof(OVO_TV_STANDARD_DATA, area) + kOvoTvAreaReturnedByte == 105);
static_assert(offsetof(OVO_TV_STANDARD_DATA, area) + kOvoTvAreaSelector == 106);
