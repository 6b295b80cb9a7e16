// The graphics power escapes: the power-saving settings (76), the driver's
// power option (82), and the display configuration the driver keeps for the
// other adapter of a switchable-graphics system (77 read, 78 write). Sent by
// features/power.cpp, answered by sim/escape_power.cpp.
#pragma once

#include "kelpdev/kelpdev.h"

#include <cstddef>
#include <cstdint>

namespace kelp::features {

// ---------------------------------------------------------------------------
// Escape 76: the power-saving settings of one power source and feature set.

inline constexpr std::uint32_t kPowerRead = 1;
inline constexpr std::uint32_t kPowerWrite = 2;
// The packet's power sources.
inline constexpr std::uint32_t kPowerPacketBattery = 0;
inline constexpr std::uint32_t kPowerPacketMains = 1;
// The driver's answer when it carried the request out.
inline constexpr std::uint32_t kPowerStatusDone = 1;
// The values the packet's list has room for.
inline constexpr std::size_t kPowerPacketListValues = 11;

#pragma pack(push, 1)
struct PowerSettingsWire {
    static constexpr std::uint32_t kCode = 76;
    std::uint32_t code;
    std::uint32_t operation;   // kPowerRead or kPowerWrite
    std::uint32_t featureSet;  // 1, 3, 4 or 5
    // Feature set 1: 2 on mains, 1 on battery. Feature set 3: the level's
    // code (1, 2, 4, 5; 0 asks for the current one). Sets 4 and 5: returned.
    std::uint8_t levelCode;
    std::uint8_t set4Setting;
    std::uint16_t reserved14;
    // The driver's feature bits, enabled (in on a write, out on a read) and
    // supported. Feature set 5 reads its two limits and its further value
    // here instead.
    std::uint16_t enabledBits;
    std::uint16_t supportedBits;
    std::uint16_t value2;
    std::uint16_t value1;
    std::uint16_t value4;
    std::uint16_t value3;
    // Feature set 5 keeps its third setting (u32) here.
    std::uint8_t value5;
    std::uint8_t value6;
    std::uint16_t reserved30;
    // Feature set 5: the first setting and, at list[0], the second.
    std::uint32_t listCount;
    std::uint32_t list[kPowerPacketListValues];
    std::uint32_t value7;
    std::uint32_t reserved84;
    std::uint32_t status;  // kPowerStatusDone
    std::uint32_t source;  // kPowerPacketMains or kPowerPacketBattery
};
#pragma pack(pop)

static_assert(sizeof(PowerSettingsWire) == 96);
static_assert(offsetof(PowerSettingsWire, operation) == 4);
static_assert(offsetof(PowerSettingsWire, featureSet) == 8);
static_assert(offsetof(PowerSettingsWire, levelCode) == 12);
static_assert(offsetof(PowerSettingsWire, set4Setting) == 13);
static_assert(offsetof(PowerSettingsWire, enabledBits) == 16);
static_assert(offsetof(PowerSettingsWire, supportedBits) == 18);
static_assert(offsetof(PowerSettingsWire, value2) == 20);
static_assert(offsetof(PowerSettingsWire, value1) == 22);
static_assert(offsetof(PowerSettingsWire, value4) == 24);
static_assert(offsetof(PowerSettingsWire, value3) == 26);
static_assert(offsetof(PowerSettingsWire, value5) == 28);
static_assert(offsetof(PowerSettingsWire, value6) == 29);
static_assert(offsetof(PowerSettingsWire, listCount) == 32);
static_assert(offsetof(PowerSettingsWire, list) == 36);
static_assert(offsetof(PowerSettingsWire, value7) == 80);
static_assert(offsetof(PowerSettingsWire, status) == 88);
static_assert(offsetof(PowerSettingsWire, source) == 92);

// Feature set 5's fields in the same packet.
inline constexpr std::size_t kPowerSet5Limit1 = offsetof(PowerSettingsWire, enabledBits);     // u16
inline constexpr std::size_t kPowerSet5Limit2 = offsetof(PowerSettingsWire, supportedBits);   // u16
inline constexpr std::size_t kPowerSet5Further = offsetof(PowerSettingsWire, value2);         // u16
inline constexpr std::size_t kPowerSet5Setting3 = offsetof(PowerSettingsWire, value5);        // u32
inline constexpr std::size_t kPowerSet5Setting1 = offsetof(PowerSettingsWire, listCount);     // u32
inline constexpr std::size_t kPowerSet5Setting2 = offsetof(PowerSettingsWire, list);          // u32

// ---------------------------------------------------------------------------
// Escape 82: the driver's power option.

inline constexpr std::uint32_t kPowerOptionRead = 0;
inline constexpr std::uint32_t kPowerOptionWrite = 1;
inline constexpr std::uint32_t kPowerOptionWriteSetting = 2;
inline constexpr std::uint32_t kPowerOptionWriteModeSetting = 3;

#pragma pack(push, 1)
struct PowerOptionWire {
    static constexpr std::uint32_t kCode = 82;
    std::uint32_t code;
    std::uint32_t operation;  // kPowerOption*
    std::uint32_t optionSetting;
    std::uint32_t optionValue;
    std::uint8_t reserved16[12];
    std::uint32_t modeFlag;  // out
};
#pragma pack(pop)

static_assert(sizeof(PowerOptionWire) == 32);
static_assert(offsetof(PowerOptionWire, operation) == 4);
static_assert(offsetof(PowerOptionWire, optionSetting) == 8);
static_assert(offsetof(PowerOptionWire, optionValue) == 12);
static_assert(offsetof(PowerOptionWire, modeFlag) == 28);

// ---------------------------------------------------------------------------
// Escapes 77 and 78: the other adapter's display configuration.

inline constexpr std::size_t kOtherAdapterPaths = 4;
inline constexpr std::size_t kOtherAdapterUids = 32;

#pragma pack(push, 1)
struct OtherAdapterPathWire {
    std::uint32_t uid;
    std::uint32_t rotation;
    std::uint32_t scaling;
    std::uint8_t reserved12[12];
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t colorDepth;
    std::uint16_t refreshRate;
    std::uint32_t flags;  // bit 0: interlaced
    std::uint8_t reserved36[8];
};

struct OtherAdapterPositionWire {
    std::int32_t top;
    std::int32_t left;
};

struct OtherAdapterTvWire {
    std::uint32_t format;    // the path's current TV format
    std::uint32_t hdFormat;  // the path's high-definition flag
};

// Both escapes carry the same record; only the write (78) adds the display
// UIDs of the translation table and the counts.
struct OtherAdapterConfigWire {
    std::uint32_t code;
    std::uint32_t reserved4;
    std::uint32_t operatingMode;
    std::uint8_t reserved12[8];
    OtherAdapterPathWire paths[kOtherAdapterPaths];
    OtherAdapterPositionWire positions[kOtherAdapterPaths];
    OtherAdapterTvWire tv[kOtherAdapterPaths];
    std::uint32_t knownUids[kOtherAdapterUids];
    std::uint32_t knownUidCount;
    std::uint32_t pathCount;
};

struct OtherAdapterConfigReadWire : OtherAdapterConfigWire {
    static constexpr std::uint32_t kCode = 77;
};
struct OtherAdapterConfigWriteWire : OtherAdapterConfigWire {
    static constexpr std::uint32_t kCode = 78;
};
#pragma pack(pop)

static_assert(sizeof(OtherAdapterPathWire) == 44);
static_assert(offsetof(OtherAdapterPathWire, rotation) == 4);
static_assert(offsetof(OtherAdapterPathWire, scaling) == 8);
static_assert(offsetof(OtherAdapterPathWire, width) == 24);
static_assert(offsetof(OtherAdapterPathWire, height) == 26);
static_assert(offsetof(OtherAdapterPathWire, colorDepth) == 28);
static_assert(offsetof(OtherAdapterPathWire, refreshRate) == 30);
static_assert(offsetof(OtherAdapterPathWire, flags) == 32);
static_assert(sizeof(OtherAdapterConfigReadWire) == 396 && sizeof(OtherAdapterConfigWriteWire) == 396);
static_assert(offsetof(OtherAdapterConfigWire, operatingMode) == 8);
static_assert(offsetof(OtherAdapterConfigWire, paths) == 20);
static_assert(offsetof(OtherAdapterConfigWire, paths) + 3 * sizeof(OtherAdapterPathWire) == 152);
static_assert(offsetof(OtherAdapterConfigWire, positions) == 196);
static_assert(offsetof(OtherAdapterConfigWire, tv) == 228);
static_assert(offsetof(OtherAdapterConfigWire, knownUids) == 260);
static_assert(offsetof(OtherAdapterConfigWire, knownUidCount) == 388);
static_assert(offsetof(OtherAdapterConfigWire, pathCount) == 392);

}  // namespace kelp::features
