// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Adapter and driver identity: rows 1 to 4, 24, 27, 29, 83 and 86.

// Row 1, OVO_GUID_CURRENT_DEVICE_NAME.
struct OVO_CURRENT_DEVICE_NAME_DATA {
    OVODriver_ERROR header;
    std::uint8_t reserved[8];
    // Get: a new string the caller frees (null when the object has no name).
    // Put: the name the object's escapes go to until the next Get.
    BSTR deviceName;
};
static_assert(sizeof(OVO_CURRENT_DEVICE_NAME_DATA) == 40 && alignof(OVO_CURRENT_DEVICE_NAME_DATA) == 8);
static_assert(offsetof(OVO_CURRENT_DEVICE_NAME_DATA, deviceName) == 32);

// Row 2, OVO_GUID_DRIVER_USABLE.
struct OVO_DRIVER_USABLE_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    std::uint32_t usable;  // 1 usable, 0 not
};
static_assert(sizeof(OVO_DRIVER_USABLE_DATA) == 32 && alignof(OVO_DRIVER_USABLE_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_USABLE_DATA, usable) == 28);

// Row 3, OVO_GUID_ADAPTER_FAMILY.
struct OVO_ADAPTER_FAMILY_DATA {
    OVODriver_ERROR header;
    std::uint32_t familyCode;   // 5 to 23; 0 when unknown
    std::uint16_t listedModel;  // 1: one of the listed adapter models (platform 14 only)
    std::uint16_t reserved;     // set to 0
    // 1: report 0 while the graphics switch is in state 5.
    std::uint32_t checkGpuSwitch;
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_ADAPTER_FAMILY_DATA) == 40 && alignof(OVO_ADAPTER_FAMILY_DATA) == 8);
static_assert(offsetof(OVO_ADAPTER_FAMILY_DATA, familyCode) == 24);
static_assert(offsetof(OVO_ADAPTER_FAMILY_DATA, listedModel) == 28);
static_assert(offsetof(OVO_ADAPTER_FAMILY_DATA, reserved) == 30);
static_assert(offsetof(OVO_ADAPTER_FAMILY_DATA, checkGpuSwitch) == 32);

// Row 4, OVO_GUID_DRIVER_VERSION: as numbers (48 bytes) ...
struct OVO_DRIVER_VERSION_DATA {
    OVODriver_ERROR header;
    std::uint32_t version;   // format 0: the four-digit version; format 1: major
    std::uint32_t revision;  // format 0: the revision when the driver gives one; format 1: minor
    std::uint32_t reserved;
    std::uint32_t build;     // format 1 only
    std::uint32_t format;    // 0 or 1; other values fill nothing else
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_DRIVER_VERSION_DATA) == 48 && alignof(OVO_DRIVER_VERSION_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_VERSION_DATA, version) == 24);
static_assert(offsetof(OVO_DRIVER_VERSION_DATA, revision) == 28);
static_assert(offsetof(OVO_DRIVER_VERSION_DATA, build) == 36);
static_assert(offsetof(OVO_DRIVER_VERSION_DATA, format) == 40);

// ... or as text (40 bytes).
struct OVO_DRIVER_VERSION_TEXT_DATA {
    OVODriver_ERROR header;
    std::uint8_t reserved[8];
    BSTR text;  // "1234" or "1234.5"; a new string the caller frees
};
static_assert(sizeof(OVO_DRIVER_VERSION_TEXT_DATA) == 40 && alignof(OVO_DRIVER_VERSION_TEXT_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_VERSION_TEXT_DATA, text) == 32);

// Row 24, OVO_GUID_POWER_SOURCE.
struct OVO_POWER_SOURCE_DATA {
    OVODriver_ERROR header;
    std::uint32_t sources;  // 3: both sources are told apart
    std::uint32_t source;   // 2 on line (or unknown), 1 on battery
};
static_assert(sizeof(OVO_POWER_SOURCE_DATA) == 32 && alignof(OVO_POWER_SOURCE_DATA) == 8);
static_assert(offsetof(OVO_POWER_SOURCE_DATA, sources) == 24);
static_assert(offsetof(OVO_POWER_SOURCE_DATA, source) == 28);

// Row 27, OVO_GUID_GRAPHICS_MEMORY.
struct OVO_GRAPHICS_MEMORY_DATA {
    OVODriver_ERROR header;
    std::uint32_t driverValue1;
    // The driver's figure, replaced by DXGI's total (dedicated video,
    // dedicated system and shared system memory, truncated to 32 bits).
    std::uint32_t totalMemory;
    std::uint32_t driverValue3;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_GRAPHICS_MEMORY_DATA) == 40 && alignof(OVO_GRAPHICS_MEMORY_DATA) == 8);
static_assert(offsetof(OVO_GRAPHICS_MEMORY_DATA, driverValue1) == 24);
static_assert(offsetof(OVO_GRAPHICS_MEMORY_DATA, totalMemory) == 28);
static_assert(offsetof(OVO_GRAPHICS_MEMORY_DATA, driverValue3) == 32);

// Row 29, OVO_GUID_DRIVER_CAPABILITY_BIT.
struct OVO_DRIVER_CAPABILITY_BIT_DATA {
    OVODriver_ERROR header;
    std::uint32_t bit;  // bit 4 of the capability record's byte 4
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_CAPABILITY_BIT_DATA) == 32 && alignof(OVO_DRIVER_CAPABILITY_BIT_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_CAPABILITY_BIT_DATA, bit) == 24);

// Row 82, OVO_GUID_ADAPTER_TYPE.
struct OVO_ADAPTER_TYPE_DATA {
    OVODriver_ERROR header;
    std::uint32_t adapterType;  // 0 none, 1 and 2 the switchable arrangements, 3 any other
    std::uint32_t adapterKind;  // 1 for adapter type 0, else the object's adapter kind
};
static_assert(sizeof(OVO_ADAPTER_TYPE_DATA) == 32 && alignof(OVO_ADAPTER_TYPE_DATA) == 8);
static_assert(offsetof(OVO_ADAPTER_TYPE_DATA, adapterType) == 24);
static_assert(offsetof(OVO_ADAPTER_TYPE_DATA, adapterKind) == 28);

// Row 83, OVO_GUID_DISPLAY_DEVICE_LIST.
inline constexpr std::size_t kOvoDisplayDeviceSlots = 10;
inline constexpr std::size_t kOvoDisplayDeviceNameBytes = 260;

struct OVO_DISPLAY_DEVICE_LIST_DATA {
    OVODriver_ERROR header;
    // The display device names, the primary first, "Uninitialized" in empty
    // slots; each zero-terminated.
    char names[kOvoDisplayDeviceSlots][kOvoDisplayDeviceNameBytes];
};
static_assert(sizeof(OVO_DISPLAY_DEVICE_LIST_DATA) == 2624 && alignof(OVO_DISPLAY_DEVICE_LIST_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_DEVICE_LIST_DATA, names) == 24);

// Row 86, OVO_GUID_ADAPTER_NAME.
inline constexpr std::size_t kOvoAdapterNameUnits = 128;

struct OVO_ADAPTER_NAME_DATA {
    OVODriver_ERROR header;
    std::uint32_t value;
    char16_t name[kOvoAdapterNameUnits];  // UTF-16, zero-terminated
    std::uint8_t reserved[268];
};
static_assert(sizeof(OVO_ADAPTER_NAME_DATA) == 552 && alignof(OVO_ADAPTER_NAME_DATA) == 8);
static_assert(offsetof(OVO_ADAPTER_NAME_DATA, value) == 24);
static_assert(offsetof(OVO_ADAPTER_NAME_DATA, name) == 28);

// Row 94, OVO_GUID_GPU_SWITCH_STATE.
struct OVO_GPU_SWITCH_STATE_DATA {
    OVODriver_ERROR header;
    std::uint32_t switchInProgress;  // 1 while a graphics switch is under way
    std::uint8_t state;
    std::uint8_t subState;     // 1 for state 3, 2 for state 4
    std::uint8_t state2Value;  // state 2 only
    std::uint8_t ready1;
    std::uint8_t ready2;
    std::uint8_t reserved[7];
};
static_assert(sizeof(OVO_GPU_SWITCH_STATE_DATA) == 40 && alignof(OVO_GPU_SWITCH_STATE_DATA) == 8);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, switchInProgress) == 24);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, state) == 28);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, subState) == 29);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, state2Value) == 30);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, ready1) == 31);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, ready2) == 32);
