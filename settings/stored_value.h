// How a setting's fractional number is kept in a 32-bit registry value.
#pragma once

#include <bit>
#include <cstdint>

namespace kelp::settings {

enum class Encoding : std::uint8_t {
    FloatBits,    // the four bytes of an IEEE single
    WholeNumber,  // a signed integer: truncated toward zero when stored
};

// Truncates toward zero. A value without a 32-bit integer (NaN, infinities,
// beyond ±2^31) gives 0x80000000, as the processor's own conversion does, so
// that what is stored stays what has always been stored for it.
inline std::int32_t TruncateToInteger(float value) noexcept {
    if (!(value > -2147483904.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

inline std::uint32_t EncodeFloat(Encoding encoding, float value) noexcept {
    if (encoding == Encoding::FloatBits) return std::bit_cast<std::uint32_t>(value);
    return static_cast<std::uint32_t>(TruncateToInteger(value));
}

inline float DecodeFloat(Encoding encoding, std::uint32_t stored) noexcept {
    if (encoding == Encoding::FloatBits) return std::bit_cast<float>(stored);
    return static_cast<float>(static_cast<std::int32_t>(stored));
}

}  // namespace kelp::settings
