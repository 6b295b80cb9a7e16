// Conversions between the platform layer's plain handle values and the
// Windows handle types.
#pragma once

#if defined(_WIN32)

#include "kelpdev/com_types.h"
#include "platform/platform.h"

#include <cstdint>

namespace kelp::platform::win {

template <typename H>
H ToHandle(std::uint64_t value) noexcept {
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(value));
}

template <typename H>
std::uint64_t FromHandle(H handle) noexcept {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
}

}  // namespace kelp::platform::win

#endif
