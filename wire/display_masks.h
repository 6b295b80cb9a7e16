// The escape of the display masks, sizes and flags (features/display_masks.cpp),
// as the service sends it and the simulated driver answers it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::features {

#pragma pack(push, 1)

// Escape 2: the refresh rates a display offers in one mode.
inline constexpr std::size_t kModeRateBytes = 32;

struct ModeRefreshRatesWire {
    static constexpr std::uint32_t kCode = 2;
    std::uint32_t code;
    std::uint32_t uid;
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t colorDepth;
    std::uint16_t rateInForce;  // answer; 0 when the driver does not say
    std::uint8_t reserved[13];
    // Answer. Read as 32 bits with the two bytes after it, as callers of
    // the driver always have.
    std::uint16_t count;
    std::uint8_t reserved2[2];
    std::uint8_t rates[kModeRateBytes];  // answer: one byte each, in Hz
};
static_assert(sizeof(ModeRefreshRatesWire) == 65);
static_assert(offsetof(ModeRefreshRatesWire, uid) == 4);
static_assert(offsetof(ModeRefreshRatesWire, width) == 8);
static_assert(offsetof(ModeRefreshRatesWire, height) == 10);
static_assert(offsetof(ModeRefreshRatesWire, colorDepth) == 12);
static_assert(offsetof(ModeRefreshRatesWire, rateInForce) == 14);
static_assert(offsetof(ModeRefreshRatesWire, count) == 29);
static_assert(offsetof(ModeRefreshRatesWire, rates) == 33);

#pragma pack(pop)

}  // namespace kelp::features
