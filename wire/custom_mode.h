// The custom-mode escapes as the service sends them and the simulated driver
// answers them: the list read (58) and write (60), the add (57) and the
// timing the driver would give a basic mode (59).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::features {

// Colour-depth flags of the driver's records; one record may carry several.
inline constexpr std::uint8_t kCustomDepth8 = 0x02;
inline constexpr std::uint8_t kCustomDepth16 = 0x04;
inline constexpr std::uint8_t kCustomDepth32 = 0x08;
inline constexpr std::uint8_t kCustomDepthAll = 0x0E;

// Each flag with its bits per pixel, in the order a record's depths are
// listed as modes.
struct CustomDepth {
    std::uint8_t flag;
    std::uint32_t bits;
};
inline constexpr CustomDepth kCustomDepths[] = {{kCustomDepth8, 8}, {kCustomDepth16, 16}, {kCustomDepth32, 32}};

// A caller's depth in bits per pixel as the driver's flag: d / 4, and 64 for
// all three depths.
constexpr std::uint8_t CustomDepthFlag(std::uint32_t bitsPerPixel) noexcept {
    return bitsPerPixel == 64 ? kCustomDepthAll : static_cast<std::uint8_t>(bitsPerPixel >> 2);
}

// The driver's results of an add (escape 57).
inline constexpr std::uint32_t kCustomAddAccepted = 0;
inline constexpr std::uint32_t kCustomAddInvalid = 1;
inline constexpr std::uint32_t kCustomAddExistingBasic = 2;
inline constexpr std::uint32_t kCustomAddExistingDetailed = 3;
inline constexpr std::uint32_t kCustomAddExistingMode = 4;
inline constexpr std::uint32_t kCustomAddNoMemory = 5;
inline constexpr std::uint32_t kCustomAddPanelRefresh = 6;
inline constexpr std::uint32_t kCustomAddBandwidth = 7;

// Kinds of an add.
inline constexpr std::uint32_t kCustomKindNone = 0;
inline constexpr std::uint32_t kCustomKindBasic = 1;
inline constexpr std::uint32_t kCustomKindDetailed = 2;

#pragma pack(push, 1)

// One custom mode as the driver keeps it.
struct CustomModeRecordWire {
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t refreshRate;  // Hz
    std::uint8_t depthFlags;
    std::uint8_t sizeReduction;  // thousandths
    std::uint8_t reserved;
    std::uint32_t timingBasis;  // 1 to 4 in an add, 0 in the lists
    std::uint8_t attribute;
    std::uint8_t reserved2[3];
};
static_assert(sizeof(CustomModeRecordWire) == 16);
static_assert(offsetof(CustomModeRecordWire, height) == 2);
static_assert(offsetof(CustomModeRecordWire, refreshRate) == 4);
static_assert(offsetof(CustomModeRecordWire, depthFlags) == 5);
static_assert(offsetof(CustomModeRecordWire, sizeReduction) == 6);
static_assert(offsetof(CustomModeRecordWire, timingBasis) == 8);
static_assert(offsetof(CustomModeRecordWire, attribute) == 12);

// A detailed timing.
struct DetailedTimingWire {
    std::uint8_t depthFlag;
    std::uint8_t syncPolarity;  // bit 0 horizontal, bit 1 vertical
    std::uint8_t timingFlags;
    std::uint8_t reserved;
    std::uint16_t horizontalActive;
    std::uint16_t horizontal[4];
    std::uint16_t verticalActive;
    std::uint16_t vertical[3];
    std::uint16_t refreshRate;  // hundredths of a hertz
};
static_assert(sizeof(DetailedTimingWire) == 24);
static_assert(offsetof(DetailedTimingWire, syncPolarity) == 1);
static_assert(offsetof(DetailedTimingWire, timingFlags) == 2);
static_assert(offsetof(DetailedTimingWire, horizontalActive) == 4);
static_assert(offsetof(DetailedTimingWire, horizontal) == 6);
static_assert(offsetof(DetailedTimingWire, verticalActive) == 14);
static_assert(offsetof(DetailedTimingWire, vertical) == 16);
static_assert(offsetof(DetailedTimingWire, refreshRate) == 22);

// Escapes 58 and 60: the head of a list packet, followed by the records.
// A packet holds 36 + 16 n bytes for n records (room for one more), so the
// count request of a read is 36 bytes.
struct CustomModeListWire {
    static constexpr std::uint32_t kReadCode = 58;
    static constexpr std::uint32_t kWriteCode = 60;
    std::uint32_t code;
    std::uint32_t selector;  // read: 1, 2 or 3; write: 0
    std::uint32_t count;     // records that follow (read: the driver's answer)
    std::uint32_t uid;
    std::uint32_t reserved;
};
static_assert(sizeof(CustomModeListWire) == 20);
static_assert(offsetof(CustomModeListWire, selector) == 4);
static_assert(offsetof(CustomModeListWire, count) == 8);
static_assert(offsetof(CustomModeListWire, uid) == 12);

inline constexpr std::size_t kCustomModeListSlack = 16;
constexpr std::size_t CustomModeListPacketSize(std::uint32_t records) noexcept {
    return sizeof(CustomModeListWire) + kCustomModeListSlack + sizeof(CustomModeRecordWire) * records;
}

// Escape 57: add one mode.
struct AddCustomModeWire {
    static constexpr std::uint32_t kCode = 57;
    std::uint32_t code;
    std::uint32_t kind;
    std::uint32_t uid;
    std::uint8_t options;  // bit 0 from the caller
    std::uint8_t reserved[3];
    std::uint32_t result;  // out
    union {
        CustomModeRecordWire basic;
        DetailedTimingWire detailed;
    } body;
};
static_assert(sizeof(AddCustomModeWire) == 44);
static_assert(offsetof(AddCustomModeWire, kind) == 4);
static_assert(offsetof(AddCustomModeWire, uid) == 8);
static_assert(offsetof(AddCustomModeWire, options) == 12);
static_assert(offsetof(AddCustomModeWire, result) == 16);
static_assert(offsetof(AddCustomModeWire, body) == 20);
static_assert(offsetof(AddCustomModeWire, body) + offsetof(CustomModeRecordWire, attribute) == 32);

// Escape 59: the driver's timing for a basic mode.
struct CustomModeTimingWire {
    static constexpr std::uint32_t kCode = 59;
    std::uint32_t code;
    std::uint32_t uid;
    std::uint32_t reserved;
    DetailedTimingWire timing;
};
static_assert(sizeof(CustomModeTimingWire) == 36);
static_assert(offsetof(CustomModeTimingWire, uid) == 4);
static_assert(offsetof(CustomModeTimingWire, timing) == 12);

#pragma pack(pop)

}  // namespace kelp::features
