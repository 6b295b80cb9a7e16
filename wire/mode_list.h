// The escapes of the mode lists and arrangements, as the service sends them
// and the simulated driver answers them: supported arrangements (36), the
// mode table (10), the two-display mode list (34), the four-display mode
// table (68), the display information (41) and the mode-limit record the
// display capability query (7) carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::features {

// The driver names operating modes by numbers of its own.
inline constexpr std::uint32_t kDriverSingle = 0;
inline constexpr std::uint32_t kDriverDualNoSource = 1;
inline constexpr std::uint32_t kDriverClone = 2;
inline constexpr std::uint32_t kDriverExtended = 3;
inline constexpr std::uint32_t kDriverCollage2Layout1 = 6;
inline constexpr std::uint32_t kDriverCollage2Layout2 = 7;
inline constexpr std::uint32_t kDriverExtended3 = 8;
inline constexpr std::uint32_t kDriverDriverExtended = 9;
inline constexpr std::uint32_t kDriverClone3 = 10;
inline constexpr std::uint32_t kDriverCollage3Layout1 = 11;
inline constexpr std::uint32_t kDriverCollage3Layout2 = 12;

// The mode-limit record: 38 16-bit values, of which these are read.
inline constexpr std::size_t kModeLimitValues = 38;
inline constexpr std::size_t kLimitMaxHeight = 0;
inline constexpr std::size_t kLimitMaxWidth = 1;
inline constexpr std::size_t kLimitMaxRefresh = 2;
inline constexpr std::size_t kLimitNativeHeight = 3;
inline constexpr std::size_t kLimitNativeWidth = 4;
inline constexpr std::size_t kLimitValue5 = 5;
inline constexpr std::size_t kLimitValue6 = 6;
inline constexpr std::size_t kLimitAltMaxHeight = 7;
inline constexpr std::size_t kLimitAltMaxWidth = 8;
inline constexpr std::size_t kLimitEffectiveHeight = 16;
inline constexpr std::size_t kLimitEffectiveWidth = 17;
inline constexpr std::size_t kLimitEffectiveRefresh = 18;

// Where escape 7's answer carries the record and the two bytes that say how
// to read it.
inline constexpr std::size_t kLimitRecordOffset = 33;
inline constexpr std::size_t kLimitFlagsOffset = 17;
inline constexpr std::uint8_t kLimitEffectiveGiven = 0x40;
inline constexpr std::size_t kLimitAlternativeOffset = 46;

#pragma pack(push, 1)

// Escape 36: the supported arrangements. The head, then `recordBytes` of
// records.
struct SupportedArrangementsWire {
    static constexpr std::uint32_t kCode = 36;
    std::uint32_t code;
    std::uint32_t request;      // 1
    std::uint32_t recordBytes;  // room after the head
    std::uint32_t reserved;
    std::uint32_t count;        // answer
    std::uint8_t reserved2[34];
};
static_assert(sizeof(SupportedArrangementsWire) == 54);
static_assert(offsetof(SupportedArrangementsWire, request) == 4);
static_assert(offsetof(SupportedArrangementsWire, recordBytes) == 8);
static_assert(offsetof(SupportedArrangementsWire, count) == 16);

struct ArrangementRecordWire {
    std::uint16_t driverNumber;
    std::uint32_t uid1;
    // Driver number 1: display 2's UID in `uid2Dual`; any other number:
    // displays 2 to 4 in `uids`.
    std::uint32_t uid2Dual;
    std::uint32_t uids[3][2];
};
static_assert(sizeof(ArrangementRecordWire) == 34);
static_assert(offsetof(ArrangementRecordWire, uid1) == 2);
static_assert(offsetof(ArrangementRecordWire, uid2Dual) == 6);
static_assert(offsetof(ArrangementRecordWire, uids) == 10);
static_assert(offsetof(ArrangementRecordWire, uids) + 8 == 18);
static_assert(offsetof(ArrangementRecordWire, uids) + 16 == 26);

// A display of a request: up to two UIDs.
struct RequestDisplayWire {
    std::uint32_t count;
    std::uint32_t uids[2];
};
static_assert(sizeof(RequestDisplayWire) == 12);

// A mode in the requests: width, height, colour depth, refresh rate.
struct RequestModeWire {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t colorDepth;
    std::uint16_t refreshRate;
};
static_assert(sizeof(RequestModeWire) == 8);

// A driver mode record of the mode tables.
struct DriverModeRecordWire {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t colorDepth;  // bits per pixel
    std::uint16_t refreshRate;
    std::uint32_t flags;
    std::uint8_t reserved[8];
};
static_assert(sizeof(DriverModeRecordWire) == 20);
static_assert(offsetof(DriverModeRecordWire, colorDepth) == 4);
static_assert(offsetof(DriverModeRecordWire, refreshRate) == 6);
static_assert(offsetof(DriverModeRecordWire, flags) == 8);

inline constexpr std::uint32_t kModeRecordInterlaced = 0x1;
// Beyond the monitor's limits: dropped when the limits apply.
inline constexpr std::uint32_t kModeRecordExcluded = 0x1000;

// Escape 10: the modes of the display(s) of an arrangement. The driver
// answers the bytes of records it wrote in `areaBytes`.
inline constexpr std::size_t kModeTableRecords = 500;
struct ModeTableWire {
    static constexpr std::uint32_t kCode = 10;
    static constexpr std::uint32_t kSecondDisplay = 3;  // option bit 0
    static constexpr std::uint32_t kDualDisplay = 5;    // option bit 1
    std::uint32_t code;
    std::uint32_t options;
    std::uint32_t driverNumber;
    RequestDisplayWire displays[2];  // the second for driver numbers 2 and 3
    RequestModeWire mode;            // with an option bit: the other display's mode
    std::uint8_t reserved[12];
    std::uint32_t areaBytes;
    DriverModeRecordWire records[kModeTableRecords];
    std::uint8_t reserved2[20];
};
static_assert(sizeof(ModeTableWire) == 10080);
static_assert(offsetof(ModeTableWire, options) == 4);
static_assert(offsetof(ModeTableWire, driverNumber) == 8);
static_assert(offsetof(ModeTableWire, displays) == 12);
static_assert(offsetof(ModeTableWire, displays) + sizeof(RequestDisplayWire) == 24);
static_assert(offsetof(ModeTableWire, mode) == 36);
static_assert(offsetof(ModeTableWire, areaBytes) == 56);
static_assert(offsetof(ModeTableWire, records) == 60);

// Escape 34: the two-display mode list, asked twice: the counts and the size
// of the mode area (flags 4), then the modes after the 68 bytes (flags 8);
// 3 more when the monitors' limits apply.
struct TwoDisplayModeListWire {
    static constexpr std::uint32_t kCode = 34;
    static constexpr std::uint32_t kCountFlags = 4;
    static constexpr std::uint32_t kListFlags = 8;
    static constexpr std::uint32_t kLimitsFlags = 3;
    std::uint32_t code;
    std::uint32_t flags;
    std::uint32_t driverNumber;
    RequestDisplayWire displays[2];
    std::uint32_t counts[2];  // answer
    std::uint32_t areaBytes;  // answer
    std::uint8_t reserved[20];
};
static_assert(sizeof(TwoDisplayModeListWire) == 68);
static_assert(offsetof(TwoDisplayModeListWire, displays) == 12);
static_assert(offsetof(TwoDisplayModeListWire, counts) == 36);
static_assert(offsetof(TwoDisplayModeListWire, areaBytes) == 44);

// Escape 68: the mode table of one display in an arrangement of up to four,
// in the manner of escape 10.
struct MultiDisplayModeTableWire {
    static constexpr std::uint32_t kCode = 68;
    std::uint32_t code;
    std::uint32_t options;  // as escape 10's
    std::uint32_t driverNumber;
    RequestDisplayWire displays[4];
    RequestModeWire mode;
    std::uint32_t areaBytes;
    DriverModeRecordWire records[kModeTableRecords];
};
static_assert(sizeof(MultiDisplayModeTableWire) == 10072);
static_assert(offsetof(MultiDisplayModeTableWire, displays) == 12);
static_assert(offsetof(MultiDisplayModeTableWire, mode) == 60);
static_assert(offsetof(MultiDisplayModeTableWire, areaBytes) == 68);
static_assert(offsetof(MultiDisplayModeTableWire, records) == 72);

// Escape 41: the display information of the built-in panel.
struct DisplayInformationWire {
    static constexpr std::uint32_t kCode = 41;
    std::uint32_t code;
    std::uint32_t selector;  // 1 first panel, 0 second
    std::uint32_t value;     // answer
    std::uint32_t state;     // answer
    std::uint16_t mode[4];   // answer, with state 1
    std::uint8_t reserved[12];
};
static_assert(sizeof(DisplayInformationWire) == 36);
static_assert(offsetof(DisplayInformationWire, value) == 8);
static_assert(offsetof(DisplayInformationWire, state) == 12);
static_assert(offsetof(DisplayInformationWire, mode) == 16);

#pragma pack(pop)

}  // namespace kelp::features
