// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Row 78, OVO_GUID_SETTINGS_3D: six 3D rendering settings. Slot 4 (index 3)
// is the custom anisotropic-filtering level; slot 6 (index 5) is offered only
// by drivers that support it. The callers give the other slots their meaning.

inline constexpr std::size_t kOvo3dSlots = 6;

struct OVO_SETTINGS_3D_SLOT {
    std::uint32_t value;
    std::uint32_t companion;  // set by a Get, ignored by a Put
};
static_assert(sizeof(OVO_SETTINGS_3D_SLOT) == 8);

struct OVO_SETTINGS_3D_DATA {
    OVODriver_ERROR header;
    OVO_SETTINGS_3D_SLOT slots[kOvo3dSlots];
};
static_assert(sizeof(OVO_SETTINGS_3D_DATA) == 72 && alignof(OVO_SETTINGS_3D_DATA) == 8);
static_assert(offsetof(OVO_SETTINGS_3D_DATA, slots) == 24);
static_assert(offsetof(OVO_SETTINGS_3D_DATA, slots) + 3 * sizeof(OVO_SETTINGS_3D_SLOT) == 48);
static_assert(offsetof(OVO_SETTINGS_3D_DATA, slots) + 5 * sizeof(OVO_SETTINGS_3D_SLOT) == 64);
