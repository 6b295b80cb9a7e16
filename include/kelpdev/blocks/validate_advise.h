// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Row 41, OVO_GUID_VALIDATE_ADVISE_CONFIG: the driver's verdict on a
// requested configuration, and the configuration it advises instead.

enum OVO_CONFIG_CHECK_RESULT : std::uint32_t {
    // Accepted, or advised: the advised configuration is filled.
    OVO_CONFIG_CHECK_ACCEPTED = 5,
    // Rejected, and the driver advises nothing.
    OVO_CONFIG_CHECK_REJECTED = 8,
};

struct OVO_VALIDATE_ADVISE_CONFIG_DATA {
    OVODriver_ERROR header;
    // 1: the arrangement only; 0: the displays' modes too.
    std::uint8_t configurationOnly;
    std::uint8_t reserved[3];
    std::uint32_t result;  // OVO_CONFIG_CHECK_RESULT
    OVO_DISPLAY_CONFIG requested;
    OVO_DISPLAY_CONFIG advised;
};
static_assert(sizeof(OVO_VALIDATE_ADVISE_CONFIG_DATA) == 880 && alignof(OVO_VALIDATE_ADVISE_CONFIG_DATA) == 8);
static_assert(offsetof(OVO_VALIDATE_ADVISE_CONFIG_DATA, configurationOnly) == 24);
static_assert(offsetof(OVO_VALIDATE_ADVISE_CONFIG_DATA, result) == 28);
static_assert(offsetof(OVO_VALIDATE_ADVISE_CONFIG_DATA, requested) == 32);
static_assert(offsetof(OVO_VALIDATE_ADVISE_CONFIG_DATA, advised) == 456);
