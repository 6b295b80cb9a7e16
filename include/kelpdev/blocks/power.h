// kelpdev SDK: the graphics power blocks, rows 25 and 90. Rows 84 and 85,
// the configuration kept for the other adapter of a switchable-graphics
// system, take the configuration block (OVO_DISPLAY_CONFIG).
//
// Included by kelpdev/kelpdev.h; do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Row 25, OVO_GUID_POWER_SAVING_SETTINGS: the graphics power-saving settings
// of one power source and feature set. The meaning of the features and of
// their values is the driver's.

enum OVO_POWER_SOURCE_KIND : std::uint32_t {
    OVO_POWER_MAINS = 1,
    OVO_POWER_BATTERY = 2,
};

// Feature sets; each carries its own fields below.
enum OVO_POWER_FEATURE_SET : std::uint32_t {
    OVO_POWER_FEATURES = 1,        // the feature bits and their values
    OVO_POWER_FEATURES_LEVEL = 3,  // the same at a level, 1 to 4
    OVO_POWER_LEVEL_BYTE = 4,
    OVO_POWER_LIMITED = 5,  // two settings under the driver's limits
};

// Feature bits (supportedFeatures, enabledFeatures).
enum OVO_POWER_FEATURE : std::uint32_t {
    OVO_POWER_FEATURE_1 = 0x001,
    OVO_POWER_FEATURE_2 = 0x002,  // with values 3 and 4
    OVO_POWER_FEATURE_3 = 0x004,
    OVO_POWER_FEATURE_4 = 0x008,  // with values 1 and 2
    OVO_POWER_FEATURE_5 = 0x010,
    OVO_POWER_FEATURE_6 = 0x020,
    OVO_POWER_FEATURE_7 = 0x040,  // with values 5 and 7 and the list
    OVO_POWER_FEATURE_8 = 0x080,
    OVO_POWER_FEATURE_9 = 0x100,
    OVO_POWER_FEATURE_10 = 0x200,
};

inline constexpr std::size_t kOvoPowerListValues = 20;

struct OVO_POWER_SAVING_SETTINGS_DATA {
    OVODriver_ERROR header;
    std::uint32_t source;      // OVO_POWER_SOURCE_KIND
    std::uint32_t featureSet;  // OVO_POWER_FEATURE_SET
    // Feature set 3: 1 to 4; 0 on a Get asks for the current level.
    std::uint32_t level;
    std::uint32_t reserved;
    std::uint32_t supportedFeatures;  // Get
    // Get; a Put of feature set 1 or of level 4 sets the features from it.
    std::uint32_t enabledFeatures;
    std::uint32_t value1;  // 16 bits
    std::uint32_t value2;  // Get
    std::uint32_t value3;  // 16 bits
    std::uint32_t value4;  // Get
    std::uint32_t value5;  // Get, one byte
    std::uint32_t value6;  // Get, one byte
    std::uint32_t list[kOvoPowerListValues];  // Get
    std::uint32_t value7;
    std::uint32_t listCount;  // Get
    std::uint32_t set4Level;  // feature set 4, Get
    std::uint32_t set5Level;  // feature set 5, Get
    std::uint32_t set5Limit1;  // feature set 5, Get
    std::uint32_t set5Limit2;  // feature set 5, Get
    std::uint32_t set5Further;  // feature set 5, Get
    // Feature set 5; a Put keeps each at or below its limit.
    std::uint32_t set5Setting1;
    std::uint32_t set5Setting2;
    std::uint32_t set4Setting;  // feature set 4, low byte
    std::uint32_t set5Setting3;
    std::uint8_t reserved2[12];
};
static_assert(sizeof(OVO_POWER_SAVING_SETTINGS_DATA) == 208 && alignof(OVO_POWER_SAVING_SETTINGS_DATA) == 8);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, source) == 24);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, featureSet) == 28);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, level) == 32);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, supportedFeatures) == 40);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, enabledFeatures) == 44);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, value1) == 48);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, value2) == 52);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, value3) == 56);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, value4) == 60);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, value5) == 64);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, value6) == 68);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, list) == 72);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, value7) == 152);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, listCount) == 156);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, set4Level) == 160);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, set5Level) == 164);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, set5Limit1) == 168);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, set5Limit2) == 172);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, set5Further) == 176);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, set5Setting1) == 180);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, set5Setting2) == 184);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, set4Setting) == 188);
static_assert(offsetof(OVO_POWER_SAVING_SETTINGS_DATA, set5Setting3) == 192);

// ---------------------------------------------------------------------------
// Row 90, OVO_GUID_DRIVER_POWER_OPTION: a further power option of the
// driver's.

struct OVO_DRIVER_POWER_OPTION_DATA {
    OVODriver_ERROR header;
    std::uint32_t optionValue;
    std::uint32_t optionSetting;
    // Put: 1 writes the option setting.
    std::uint32_t writeSelector;
    std::uint8_t reserved[12];
    // Get: the driver's mode flag. Put: 1 (without the write selector)
    // writes the option setting in the driver's other way.
    std::uint32_t modeFlag;
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_DRIVER_POWER_OPTION_DATA) == 56 && alignof(OVO_DRIVER_POWER_OPTION_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_POWER_OPTION_DATA, optionValue) == 24);
static_assert(offsetof(OVO_DRIVER_POWER_OPTION_DATA, optionSetting) == 28);
static_assert(offsetof(OVO_DRIVER_POWER_OPTION_DATA, writeSelector) == 32);
static_assert(offsetof(OVO_DRIVER_POWER_OPTION_DATA, modeFlag) == 48);

// Rows 84 and 85, OVO_GUID_OTHER_ADAPTER_CONFIG and
// OVO_GUID_WRITE_OTHER_ADAPTER_CONFIG.
using OVO_OTHER_ADAPTER_CONFIG_DATA = OVO_DISPLAY_CONFIG;
