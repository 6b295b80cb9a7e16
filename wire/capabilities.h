// The two capability queries: the driver capability record (escape 17) and
// the display capability query (escape 7). Sent by driver/capabilities.cpp,
// answered by sim/escape_capabilities.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::driver {

#pragma pack(push, 1)
// Sent with everything but the code zero; the driver answers its record in
// place. Only the bytes named here are read.
struct DriverCapabilitiesWire {
    static constexpr std::uint32_t kCode = 17;
    std::uint32_t code;
    std::uint8_t flags4;  // bit 4: reported by the driver-capability row
    std::uint8_t reserved5[8];
    std::uint8_t fakeTv;  // bit 0: the "EnableFakeTV" switch applies
    std::uint8_t reserved14[12];
    std::uint8_t rotation;  // any bit: the driver supports rotation
    std::uint8_t reserved27[57];
    std::uint8_t fakeCrt;  // bit 0: the "EnableFakeCRT" switch applies
    std::uint8_t reserved85[3];
};

struct DisplayCapabilitiesWire {
    static constexpr std::uint32_t kCode = 7;
    std::uint32_t code;
    // kDisplayCapabilitiesDataSize: the payload less the code word.
    std::uint32_t dataSize;
    std::uint32_t uid;
    std::uint8_t displayInfo;  // answered; only its value 1 means anything to the service
    std::uint8_t reserved13[16];
    // The UID once more, where the driver's own record keeps it.
    std::uint32_t uidAgain;
    std::uint8_t reserved33[6];
    // Answered: a mode the display asks for (height, width, refresh rate as
    // the capability row hands them on).
    std::uint16_t mode[3];
    std::uint8_t reserved45[14];
    std::uint8_t flags;  // answered: capability bits 0, 1, 4, 5, 6
    std::uint8_t reserved60[80];
};
#pragma pack(pop)

inline constexpr std::uint32_t kDisplayCapabilitiesDataSize = 136;

static_assert(sizeof(DriverCapabilitiesWire) == 88);
static_assert(offsetof(DriverCapabilitiesWire, flags4) == 4);
static_assert(offsetof(DriverCapabilitiesWire, fakeTv) == 13);
static_assert(offsetof(DriverCapabilitiesWire, rotation) == 26);
static_assert(offsetof(DriverCapabilitiesWire, fakeCrt) == 84);

static_assert(sizeof(DisplayCapabilitiesWire) == 140);
static_assert(kDisplayCapabilitiesDataSize == sizeof(DisplayCapabilitiesWire) - 4);
static_assert(offsetof(DisplayCapabilitiesWire, dataSize) == 4);
static_assert(offsetof(DisplayCapabilitiesWire, uid) == 8);
static_assert(offsetof(DisplayCapabilitiesWire, displayInfo) == 12);
static_assert(offsetof(DisplayCapabilitiesWire, uidAgain) == 29);
static_assert(offsetof(DisplayCapabilitiesWire, mode) == 39);
static_assert(offsetof(DisplayCapabilitiesWire, flags) == 59);

}  // namespace kelp::driver
