// The TV output's escapes: the property-set escape (13) with the TV standard
// and format set, the record of catalog row 34 on its way to the driver
// (sent by config/tv_standard.cpp, answered by sim/escape_property_set.cpp);
// the same escape with the picture-property set, and the two-phase form of
// a standard change (55) (sent by features/tv_output.cpp and
// config/tv_standard.cpp, answered by sim/escape_tv_output.cpp).
#pragma once

#include "kelpdev/kelpdev.h"
#include "wire/pass_through.h"

#include <cstddef>
#include <cstdint>

namespace kelp::config {

// {02C62061-1097-11D1-920F-00A024DF156E}
inline constexpr GUID kTvStandardPropertySet = {0x02C62061, 0x1097, 0x11D1,
                                                {0x92, 0x0F, 0x00, 0xA0, 0x24, 0xDF, 0x15, 0x6E}};

// The property set's operations.
inline constexpr std::uint32_t kPropertyRead = 1;
inline constexpr std::uint32_t kPropertyWrite = 2;

// Written with OVO_TV_PROPERTY bits: the raw data area goes with these.
inline constexpr std::uint32_t kTvAreaWriteBits = 0x18000;

#pragma pack(push, 1)
// The escape names a display and a property set; the body from offset 24
// is the set's. The values sit 4 bytes further on than in the caller's
// record (from property1 to the area).
struct TvStandardPropertyWire {
    static constexpr std::uint32_t kCode = driver::kPropertySetCode;
    std::uint32_t code;
    std::uint32_t uid;
    GUID propertySet;  // kTvStandardPropertySet
    std::uint32_t reserved;
    std::uint32_t operation;  // kPropertyRead or kPropertyWrite
    // OVO_TV_PROPERTY bits asked for; the driver answers those it returns.
    std::uint32_t propertyMask;
    std::uint32_t property1;
    std::uint32_t standard;
    std::uint32_t returnedValue;
    std::uint32_t supportedStandards;
    std::uint32_t property3;
    std::uint32_t property4[2];
    std::uint32_t property5[2];
    std::uint32_t property6[2];
    std::uint32_t property7;
    std::uint32_t property8;
    std::uint32_t property9[5];
    // As in the record: [1] the returned byte, [2] the selector, [3] 1 on
    // writes that change the standard or property 4.
    std::uint8_t area[kOvoTvAreaSize];
    std::uint8_t reserved364[472];
};
#pragma pack(pop)

static_assert(sizeof(TvStandardPropertyWire) == 836);
static_assert(offsetof(TvStandardPropertyWire, uid) == 4);
static_assert(offsetof(TvStandardPropertyWire, propertySet) == 8);
static_assert(offsetof(TvStandardPropertyWire, operation) == 28);
static_assert(offsetof(TvStandardPropertyWire, propertyMask) == 32);
static_assert(offsetof(TvStandardPropertyWire, property1) == 36);
static_assert(offsetof(TvStandardPropertyWire, standard) == 40);
static_assert(offsetof(TvStandardPropertyWire, returnedValue) == 44);
static_assert(offsetof(TvStandardPropertyWire, supportedStandards) == 48);
static_assert(offsetof(TvStandardPropertyWire, property3) == 52);
static_assert(offsetof(TvStandardPropertyWire, property4) == 56);
static_assert(offsetof(TvStandardPropertyWire, property5) == 64);
static_assert(offsetof(TvStandardPropertyWire, property6) == 72);
static_assert(offsetof(TvStandardPropertyWire, property7) == 80);
static_assert(offsetof(TvStandardPropertyWire, property8) == 84);
static_assert(offsetof(TvStandardPropertyWire, property9) == 88);
static_assert(offsetof(TvStandardPropertyWire, area) == 108);
static_assert(offsetof(TvStandardPropertyWire, area) + kOvoTvAreaReturnedByte == 109);
static_assert(offsetof(TvStandardPropertyWire, area) + kOvoTvAreaSelector == 110);

// ---------------------------------------------------------------------------
// Picture properties and the two-phase standard change.

// {FBA0991C-C43C-43DF-B5DF-489F12195A43}
inline constexpr GUID kTvPicturePropertySet = {0xFBA0991C, 0xC43C, 0x43DF,
                                               {0xB5, 0xDF, 0x48, 0x9F, 0x12, 0x19, 0x5A, 0x43}};

inline constexpr std::uint32_t kTvPictureRead = 1;
inline constexpr std::uint32_t kTvPictureWrite = 2;

// The driver's bits differ from the block's in the first two: the group at
// 32 is driver bit 0x02, the group at 52 driver bit 0x01.
inline constexpr std::uint32_t kTvPictureDriverBits[kOvoTvPictureGroups] = {0x02, 0x01, 0x08, 0x04,
                                                                            0x10, 0x20, 0x40};

#pragma pack(push, 1)
struct TvPictureGroupWire {
    std::uint32_t current;
    std::uint32_t values[4];
};

struct TvPicturePropertyWire {
    static constexpr std::uint32_t kCode = 13;
    std::uint32_t code;
    std::uint32_t uid;
    GUID propertySet;  // kTvPicturePropertySet
    std::uint32_t operation;  // kTvPictureRead or kTvPictureWrite
    // Driver bits asked for or written; on a read, those the driver returns.
    std::uint32_t propertyMask;
    TvPictureGroupWire groups[kOvoTvPictureGroups];
    std::uint8_t reserved172[664];
};

// The TV standard write when it changes the standard (code 55): the
// property-set packet above, its bytes from offset 4 as they are, with a
// phase after it. The driver answers kTvPhaseAgain when it wants the
// second phase.
inline constexpr std::uint32_t kTvPhaseFirst = 1;
inline constexpr std::uint32_t kTvPhaseSecond = 2;
inline constexpr std::uint32_t kTvPhaseAgain = 3;
// The byte of the standard packet's raw area (packet byte 111) set to 1 on
// writes that change the standard or property 4.
inline constexpr std::size_t kTvAreaRetime = 3;

struct TvStandardPhasedWire {
    static constexpr std::uint32_t kCode = 55;
    std::uint32_t code;
    std::uint8_t packet[sizeof(TvStandardPropertyWire) - 4];
    std::uint32_t phase;
};
#pragma pack(pop)

static_assert(sizeof(TvPictureGroupWire) == 20);
static_assert(sizeof(TvPicturePropertyWire) == 836);
static_assert(offsetof(TvPicturePropertyWire, uid) == 4);
static_assert(offsetof(TvPicturePropertyWire, propertySet) == 8);
static_assert(offsetof(TvPicturePropertyWire, operation) == 24);
static_assert(offsetof(TvPicturePropertyWire, propertyMask) == 28);
static_assert(offsetof(TvPicturePropertyWire, groups) == 32);
static_assert(offsetof(TvPicturePropertyWire, groups) + 20 == 52);
static_assert(offsetof(TvPicturePropertyWire, groups) + 6 * 20 == 152);

static_assert(sizeof(TvStandardPhasedWire) == 840);
static_assert(offsetof(TvStandardPhasedWire, packet) == 4);
static_assert(offsetof(TvStandardPhasedWire, phase) == 836);

}  // namespace kelp::config
