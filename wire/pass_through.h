// The escapes of the pass-through operations (driver/pass_through.cpp), as
// the service sends them and the simulated driver answers them. Most carry
// values the service does not interpret; the field names say where they go.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::driver {

#pragma pack(push, 1)

// Escape 8: a block of a monitor's EDID over the display data channel.
struct MonitorDataWire {
    static constexpr std::uint32_t kCode = 8;
    static constexpr std::uint8_t kRead = 1;
    // The first try reads one 128-byte block at the monitor's data address;
    // the retry reads two blocks at the second address.
    static constexpr std::uint32_t kBlockLength = 128;
    static constexpr std::uint32_t kAddress = 0xA0;
    static constexpr std::uint32_t kRetryLength = 256;
    static constexpr std::uint32_t kRetryAddress = 0xA2;
    std::uint32_t code;
    std::uint32_t uid;
    std::uint8_t operation;
    std::uint32_t length;
    std::uint8_t data[256];
    std::uint32_t address;
    std::uint32_t blockNumber;
};
static_assert(sizeof(MonitorDataWire) == 277);
static_assert(offsetof(MonitorDataWire, uid) == 4);
static_assert(offsetof(MonitorDataWire, operation) == 8);
static_assert(offsetof(MonitorDataWire, length) == 9);
static_assert(offsetof(MonitorDataWire, data) == 13);
static_assert(offsetof(MonitorDataWire, address) == 269);
static_assert(offsetof(MonitorDataWire, blockNumber) == 273);

// Escape 30.
struct DriverEscape30Wire {
    static constexpr std::uint32_t kCode = 30;
    static constexpr std::uint32_t kSize = 40;
    std::uint32_t code;
    std::uint32_t operation;
    std::uint32_t size;  // always 40
    std::uint32_t group;
    std::uint32_t value16;
    std::uint32_t value20;
    std::uint32_t value24;
    std::uint32_t value28;
    std::uint32_t reserved;
    std::uint32_t value36;
    std::uint8_t reserved2[8];
};
static_assert(sizeof(DriverEscape30Wire) == 48);
static_assert(offsetof(DriverEscape30Wire, operation) == 4);
static_assert(offsetof(DriverEscape30Wire, size) == 8);
static_assert(offsetof(DriverEscape30Wire, group) == 12);
static_assert(offsetof(DriverEscape30Wire, value16) == 16);
static_assert(offsetof(DriverEscape30Wire, value24) == 24);
static_assert(offsetof(DriverEscape30Wire, value36) == 36);

// Escapes of a code and one 32-bit value: 26, 40, 48, 93.
template <std::uint32_t Code, std::size_t Size = 8>
struct ValueWire {
    static constexpr std::uint32_t kCode = Code;
    std::uint32_t code;
    std::uint32_t value;
    std::uint8_t reserved[Size - 8];
};
template <std::uint32_t Code>
struct ValueWire<Code, 8> {
    static constexpr std::uint32_t kCode = Code;
    std::uint32_t code;
    std::uint32_t value;
};
using DriverSwitch26Wire = ValueWire<26>;
using DriverEscape40Wire = ValueWire<40>;
using DriverEscape48Wire = ValueWire<48>;
using DriverSwitch93Wire = ValueWire<93, 12>;
static_assert(sizeof(DriverSwitch26Wire) == 8 && sizeof(DriverSwitch93Wire) == 12);

// Escape 14.
struct DriverEscape14Wire {
    static constexpr std::uint32_t kCode = 14;
    std::uint32_t code;
    std::uint32_t value;
    std::uint32_t kind;  // 0, 1, 2, 3, 4, 5, 8 or 9
};
static_assert(sizeof(DriverEscape14Wire) == 12);

// Escape 13: a property set named by GUID, for one display (its UID) or for
// the adapter (kAdapterWide). Each set has its own body from offset 24.
inline constexpr std::uint32_t kPropertySetCode = 13;
inline constexpr std::uint32_t kAdapterWide = 0xFFFF0000u;
inline constexpr std::uint32_t kPropertyGet = 0;
inline constexpr std::uint32_t kPropertySet = 1;

// The adapter query of row 38.
struct AdapterQueryWire {
    static constexpr std::uint32_t kCode = kPropertySetCode;
    std::uint32_t code;
    std::uint32_t uid;
    std::uint8_t set[16];
    std::uint32_t operation;  // 1
    std::uint32_t values1[7];
    std::uint8_t value2[8];
    std::uint32_t values3[7];
    std::uint8_t value4[8];
    std::uint8_t reserved[736];
};
static_assert(sizeof(AdapterQueryWire) == 836);
static_assert(offsetof(AdapterQueryWire, set) == 8);
static_assert(offsetof(AdapterQueryWire, operation) == 24);
static_assert(offsetof(AdapterQueryWire, values1) == 28);
static_assert(offsetof(AdapterQueryWire, value2) == 56);
static_assert(offsetof(AdapterQueryWire, values3) == 64);
static_assert(offsetof(AdapterQueryWire, value4) == 92);

// The vendor InfoFrame of row 55.
struct VendorInfoFrameWire {
    static constexpr std::uint32_t kCode = kPropertySetCode;
    static constexpr std::uint16_t kFrameKind = 0x1F81;
    static constexpr std::uint8_t kVendorType = 0x81;
    std::uint32_t code;
    std::uint32_t uid;
    std::uint8_t set[16];
    std::uint32_t operation;
    std::uint8_t frameHeader[2];  // kFrameKind, little-endian
    // Type, version, length, checksum, payload.
    std::uint8_t frame[31];
    std::uint8_t reserved[775];
};
static_assert(sizeof(VendorInfoFrameWire) == 836);
static_assert(offsetof(VendorInfoFrameWire, operation) == 24);
static_assert(offsetof(VendorInfoFrameWire, frameHeader) == 28);
static_assert(offsetof(VendorInfoFrameWire, frame) == 30);

// The adapter command of row 57.
struct AdapterCommandWire {
    static constexpr std::uint32_t kCode = kPropertySetCode;
    static constexpr std::uint32_t kCommandWord = 2;
    std::uint32_t code;
    std::uint32_t uid;
    std::uint8_t set[16];
    std::uint8_t command[16];  // over the operation word
    std::uint32_t commandWord;
    std::uint32_t value1;
    std::uint32_t value2;
    std::uint8_t value3[8];
    std::uint32_t value4;
    std::uint8_t reply1[8];
    std::uint32_t value5;
    std::uint8_t reply2[4];
    std::uint8_t reserved[756];
};
static_assert(sizeof(AdapterCommandWire) == 836);
static_assert(offsetof(AdapterCommandWire, command) == 24);
static_assert(offsetof(AdapterCommandWire, commandWord) == 40);
static_assert(offsetof(AdapterCommandWire, value1) == 44);
static_assert(offsetof(AdapterCommandWire, value2) == 48);
static_assert(offsetof(AdapterCommandWire, value3) == 52);
static_assert(offsetof(AdapterCommandWire, value4) == 60);
static_assert(offsetof(AdapterCommandWire, reply1) == 64);
static_assert(offsetof(AdapterCommandWire, value5) == 72);
static_assert(offsetof(AdapterCommandWire, reply2) == 76);

// The display feature set of row 76.
struct DisplayFeatureSetWire {
    static constexpr std::uint32_t kCode = kPropertySetCode;
    static constexpr std::uint32_t kValue1 = 130;
    static constexpr std::uint32_t kValue2 = 90;
    std::uint32_t code;
    std::uint32_t uid;
    std::uint8_t set[16];
    std::uint32_t operation;
    std::uint32_t selector;
    std::uint32_t value1;
    std::uint32_t reserved;
    std::uint32_t value2;
    std::uint8_t reserved2;
    std::uint8_t feature23;
    std::uint8_t feature4[8];
    std::uint8_t reserved3[28];
    std::uint32_t feature12;  // high 16 bits 3: the low 16 bits are valid
    std::uint32_t feature18;
    std::uint8_t reserved4[4];
    std::uint32_t feature0;
    std::uint8_t reserved5[738];
};
static_assert(sizeof(DisplayFeatureSetWire) == 836);
static_assert(offsetof(DisplayFeatureSetWire, selector) == 28);
static_assert(offsetof(DisplayFeatureSetWire, value1) == 32);
static_assert(offsetof(DisplayFeatureSetWire, value2) == 40);
static_assert(offsetof(DisplayFeatureSetWire, feature23) == 45);
static_assert(offsetof(DisplayFeatureSetWire, feature4) == 46);
static_assert(offsetof(DisplayFeatureSetWire, feature12) == 82);
static_assert(offsetof(DisplayFeatureSetWire, feature18) == 86);
static_assert(offsetof(DisplayFeatureSetWire, feature0) == 94);

// Escape 63.
struct DriverEscape63Wire {
    static constexpr std::uint32_t kCode = 63;
    static constexpr std::uint32_t kSubject = 2;
    // The driver's answer at `status`: 2 refuses.
    static constexpr std::uint32_t kStatusRefused = 2;
    std::uint32_t code;
    std::uint32_t operation;  // 1 get, 2 put
    std::uint32_t subject;
    std::uint32_t mode;
    std::uint32_t value;
    std::uint8_t reserved[68];
    std::uint32_t status;
    std::uint32_t reserved2;
};
static_assert(sizeof(DriverEscape63Wire) == 96);
static_assert(offsetof(DriverEscape63Wire, mode) == 12);
static_assert(offsetof(DriverEscape63Wire, value) == 16);
static_assert(offsetof(DriverEscape63Wire, status) == 88);

// Escape 44: a text for the driver.
inline constexpr std::size_t kDriverTextUnits = 64;

struct DriverTextWire {
    static constexpr std::uint32_t kCode = 44;
    std::uint32_t code;
    std::uint8_t text[2 * kDriverTextUnits];  // UTF-16LE, zero-padded
    std::uint32_t value;
};
static_assert(sizeof(DriverTextWire) == 136);
static_assert(offsetof(DriverTextWire, text) == 4);
static_assert(offsetof(DriverTextWire, value) == 132);

// Escape 53: a command of no arguments.
struct DriverCommand53Wire {
    static constexpr std::uint32_t kCode = 53;
    std::uint32_t code;
};
static_assert(sizeof(DriverCommand53Wire) == 4);

// Escape 52.
struct DriverEscape52Wire {
    static constexpr std::uint32_t kCode = 52;
    std::uint32_t code;
    std::uint32_t value1;
    std::uint32_t value2;
};
static_assert(sizeof(DriverEscape52Wire) == 12);

// Escape 54.
struct DriverEscape54Wire {
    static constexpr std::uint32_t kCode = 54;
    std::uint32_t code;
    std::uint8_t bytes[4];
};
static_assert(sizeof(DriverEscape54Wire) == 8);

// Escape 64.
struct DisplayEscape64Wire {
    static constexpr std::uint32_t kCode = 64;
    std::uint32_t code;
    std::uint32_t uid;
    std::uint8_t value;
};
static_assert(sizeof(DisplayEscape64Wire) == 9);

// Escape 65.
struct DriverEscape65Wire {
    static constexpr std::uint32_t kCode = 65;
    static constexpr std::uint32_t kPut = 0;
    static constexpr std::uint32_t kGet = 1;
    std::uint32_t code;
    std::uint32_t operation;
    std::uint32_t setting1;
    std::uint32_t setting2;
    std::uint32_t setting3;
    std::uint32_t value1;
    std::uint32_t value2;
};
static_assert(sizeof(DriverEscape65Wire) == 28);
static_assert(offsetof(DriverEscape65Wire, value1) == 20);

// Escape 66.
struct DriverEscape66Wire {
    static constexpr std::uint32_t kCode = 66;
    std::uint32_t code;
    std::uint8_t status[4];
    std::uint32_t value1;
    std::uint32_t value2;
    std::uint8_t record[256];
};
static_assert(sizeof(DriverEscape66Wire) == 272);
static_assert(offsetof(DriverEscape66Wire, record) == 16);

// Escape 69.
struct DriverEscape69Wire {
    static constexpr std::uint32_t kCode = 69;
    std::uint32_t code;
    std::uint32_t value3;
    std::uint32_t value1;
    std::uint32_t value2;
};
static_assert(sizeof(DriverEscape69Wire) == 16);

// Escape 70.
struct DisplayEscape70Wire {
    static constexpr std::uint32_t kCode = 70;
    static constexpr std::uint32_t kGet = 1;
    static constexpr std::uint32_t kPut = 2;
    std::uint32_t code;
    std::uint32_t operation;
    std::uint32_t uid;
    std::uint32_t value1;
    std::uint32_t value2;
    std::uint8_t reserved[85];
};
static_assert(sizeof(DisplayEscape70Wire) == 105);
static_assert(offsetof(DisplayEscape70Wire, value2) == 16);

// Escape 71: the pairs of displays the driver drives together.
struct DisplayPairingWire {
    static constexpr std::uint32_t kCode = 71;
    static constexpr std::uint32_t kGet = 1;
    static constexpr std::uint32_t kPut = 2;
    struct Pair {
        std::uint32_t uid;
        std::uint32_t value;
    };
    std::uint32_t code;
    std::uint32_t operation;
    Pair pairs[4];
    std::uint32_t count;
    std::uint32_t pairable;
};
static_assert(sizeof(DisplayPairingWire) == 48);
static_assert(offsetof(DisplayPairingWire, pairs) == 8);
static_assert(offsetof(DisplayPairingWire, count) == 40);
static_assert(offsetof(DisplayPairingWire, pairable) == 44);

// Escape 72.
struct DisplayEscape72Wire {
    static constexpr std::uint32_t kCode = 72;
    static constexpr std::uint32_t kGet = 1;
    static constexpr std::uint32_t kPut = 2;
    // The kind whose extra values travel too.
    static constexpr std::uint32_t kKindWithValues = 2;
    std::uint32_t code;
    std::uint32_t operation;
    std::uint32_t uid;
    std::uint32_t value1;
    std::uint32_t kind;
    std::uint32_t value2;
    std::uint32_t value3;
    std::uint8_t record[28];
};
static_assert(sizeof(DisplayEscape72Wire) == 56);
static_assert(offsetof(DisplayEscape72Wire, kind) == 16);
static_assert(offsetof(DisplayEscape72Wire, record) == 28);

// Escape 73 with colour matrices (row 77).
struct ColourMatricesWire {
    static constexpr std::uint32_t kCode = 73;
    static constexpr std::uint32_t kGet = 1;
    static constexpr std::uint32_t kPut = 2;
    static constexpr std::uint32_t kApplied = 1;
    std::uint32_t code;
    std::uint32_t operation;
    std::uint32_t uid;
    std::uint32_t mode;  // 1: the four matrices
    std::uint8_t value1;
    std::uint8_t value2;
    std::uint8_t reserved[2];
    std::uint32_t modeValue1;  // also where a single matrix starts
    std::uint32_t modeValue2;
    // Four matrices of 36 bytes; the word at 56 inside the first tells
    // whether the driver applied them.
    std::uint8_t matrices[4][36];
    std::uint8_t reserved2[104];
};
static_assert(sizeof(ColourMatricesWire) == 276);
static_assert(offsetof(ColourMatricesWire, mode) == 12);
static_assert(offsetof(ColourMatricesWire, value1) == 16);
static_assert(offsetof(ColourMatricesWire, value2) == 17);
static_assert(offsetof(ColourMatricesWire, modeValue1) == 20);
static_assert(offsetof(ColourMatricesWire, modeValue2) == 24);
static_assert(offsetof(ColourMatricesWire, matrices) == 28);
inline constexpr std::size_t kColourMatricesAppliedOffset = 56;

// Escape 73 with the monitor's colour values (row 108, selector 3).
struct MonitorColourWire {
    static constexpr std::uint32_t kCode = 73;
    static constexpr std::uint32_t kGet = 1;
    static constexpr std::uint32_t kPut = 2;
    static constexpr std::uint32_t kSelector = 3;
    std::uint32_t code;
    std::uint32_t operation;
    std::uint32_t uid;
    std::uint32_t selector;
    std::uint8_t reserved[4];
    std::uint32_t setting;
    std::uint32_t putSelector;
    std::uint8_t reserved2[212];
    std::uint32_t busy;  // 0 when the values below are current
    std::uint8_t reserved3[8];
    std::uint16_t present[8];  // any non-zero: the monitor reports values
    std::uint32_t value2;
    std::uint32_t value1;
};
static_assert(sizeof(MonitorColourWire) == 276);
static_assert(offsetof(MonitorColourWire, setting) == 20);
static_assert(offsetof(MonitorColourWire, putSelector) == 24);
static_assert(offsetof(MonitorColourWire, busy) == 240);
static_assert(offsetof(MonitorColourWire, present) == 252);
static_assert(offsetof(MonitorColourWire, value2) == 268);
static_assert(offsetof(MonitorColourWire, value1) == 272);

// Escape 79: the DisplayPort auxiliary channel.
struct AuxChannelWire {
    static constexpr std::uint32_t kCode = 79;
    static constexpr std::uint32_t kSuccess = 0;
    static constexpr std::uint32_t kDefer = 6;
    static constexpr std::uint32_t kTimeout = 7;
    static constexpr std::uint32_t kIncompleteWrite = 8;
    std::uint32_t code;
    std::uint32_t status;
    std::uint32_t uid;
    std::uint32_t address;
    std::uint32_t length;
    std::uint8_t data[132];  // 16 used
    std::uint32_t control;
};
static_assert(sizeof(AuxChannelWire) == 156);
static_assert(offsetof(AuxChannelWire, status) == 4);
static_assert(offsetof(AuxChannelWire, uid) == 8);
static_assert(offsetof(AuxChannelWire, address) == 12);
static_assert(offsetof(AuxChannelWire, length) == 16);
static_assert(offsetof(AuxChannelWire, data) == 20);
static_assert(offsetof(AuxChannelWire, control) == 152);

// Escape 95.
struct DriverEscape95Wire {
    static constexpr std::uint32_t kCode = 95;
    std::uint32_t code;
    std::uint8_t value;
    std::uint8_t reserved[8];
};
static_assert(sizeof(DriverEscape95Wire) == 13);

// Escape 100: a display's power feature.
struct DisplayPowerWire {
    static constexpr std::uint32_t kCode = 100;
    static constexpr std::uint32_t kGet = 1;
    static constexpr std::uint32_t kPut = 2;
    // The driver's status byte.
    static constexpr std::uint8_t kDone = 1;
    static constexpr std::uint8_t kInvalidDisplay = 2;
    static constexpr std::uint8_t kInvalidParameter = 4;
    static constexpr std::uint8_t kOperationFailed = 8;
    std::uint32_t code;
    std::uint32_t operation;
    std::uint32_t uid;
    std::uint8_t value;
    std::uint8_t status;
    std::uint8_t reserved[3];
};
static_assert(sizeof(DisplayPowerWire) == 17);
static_assert(offsetof(DisplayPowerWire, value) == 12);
static_assert(offsetof(DisplayPowerWire, status) == 13);

// Escape 104 (0x68): a collage's displays and their bezels.
struct CollageBezelWire {
    static constexpr std::uint32_t kCode = 0x68;
    struct Size {
        std::uint32_t width;
        std::uint32_t height;
    };
    struct Bezel {
        std::uint32_t x;
        std::uint32_t y;
    };
    std::uint32_t code;
    std::uint8_t bezelEnabled;
    std::uint8_t reserved[2];
    std::uint32_t layout;
    std::uint32_t uids[3];
    Size sizes[3];
    Bezel bezels[2];
    std::uint32_t lastIndex;  // displays - 1
};
static_assert(sizeof(CollageBezelWire) == 67);
static_assert(offsetof(CollageBezelWire, bezelEnabled) == 4);
static_assert(offsetof(CollageBezelWire, layout) == 7);
static_assert(offsetof(CollageBezelWire, uids) == 11);
static_assert(offsetof(CollageBezelWire, sizes) == 23);
static_assert(offsetof(CollageBezelWire, bezels) == 47);
static_assert(offsetof(CollageBezelWire, lastIndex) == 63);

// Escape 106, through the adapter interface.
struct DisplayInterface106Wire {
    static constexpr std::uint32_t kCode = 106;
    static constexpr std::uint32_t kGet = 0;
    static constexpr std::uint32_t kPut = 1;
    std::uint32_t code;
    std::uint32_t reserved;
    std::uint32_t uid;
    std::uint32_t operation;
    std::uint8_t value1;
    std::uint8_t value2;
    std::uint32_t setting1;
    std::uint32_t setting2;
    std::uint32_t setting3;
};
static_assert(sizeof(DisplayInterface106Wire) == 30);
static_assert(offsetof(DisplayInterface106Wire, value1) == 16);
static_assert(offsetof(DisplayInterface106Wire, setting1) == 18);
static_assert(offsetof(DisplayInterface106Wire, setting2) == 22);
static_assert(offsetof(DisplayInterface106Wire, setting3) == 26);

#pragma pack(pop)

}  // namespace kelp::driver
