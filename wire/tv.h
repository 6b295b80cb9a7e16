// The property-set escape (13) with the TV standard and format set: the
// record of catalog row 34 on its way to the driver. Sent by
// config/tv_standard.cpp, answered by sim/escape_property_set.cpp.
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

}  // namespace kelp::config
