// The escapes of the parameter-backed settings (driver/parameter_settings.cpp),
// as the service sends them and the simulated driver answers them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::driver {

#pragma pack(push, 1)

// Escape 62: the values the driver kept from the last boot.
struct BootEventWire {
    static constexpr std::uint32_t kCode = 62;
    std::uint32_t code;
    std::uint32_t values[4];
    std::uint8_t valid;  // 1: `values` hold what the driver kept
};
static_assert(sizeof(BootEventWire) == 21);
static_assert(offsetof(BootEventWire, values) == 4);
static_assert(offsetof(BootEventWire, valid) == 20);

// Escape 101: audio without video.
struct AudioWithoutVideoWire {
    static constexpr std::uint32_t kCode = 101;
    static constexpr std::uint32_t kGet = 0;
    static constexpr std::uint32_t kSet = 1;
    std::uint32_t code;
    std::uint32_t operation;
    std::uint32_t setting;
    std::uint32_t mode;
    std::uint32_t uids[3];
    std::uint32_t uidCount;
    std::uint8_t value1;
    std::uint8_t value2;
};
static_assert(sizeof(AudioWithoutVideoWire) == 34);
static_assert(offsetof(AudioWithoutVideoWire, operation) == 4);
static_assert(offsetof(AudioWithoutVideoWire, setting) == 8);
static_assert(offsetof(AudioWithoutVideoWire, mode) == 12);
static_assert(offsetof(AudioWithoutVideoWire, uids) == 16);
static_assert(offsetof(AudioWithoutVideoWire, uidCount) == 28);
static_assert(offsetof(AudioWithoutVideoWire, value1) == 32);
static_assert(offsetof(AudioWithoutVideoWire, value2) == 33);

#pragma pack(pop)

}  // namespace kelp::driver
