// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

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
