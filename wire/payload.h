// Escape payloads on the wire: each fixed payload is a packed struct in
// wire/, one header per escape family, shared by the code that sends it and
// the simulated driver that answers it; its first field is the escape code,
// and it names that code as kCode.
//
//     #pragma pack(push, 1)
//     struct ParameterValueWire {
//         static constexpr std::uint32_t kCode = 19;
//         std::uint32_t code;
//         ...
//     };
//     #pragma pack(pop)
//
// NewPayload gives one zero-filled with its code, as the driver expects
// every unused byte to be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kelp::driver {

template <typename Wire>
concept EscapeWire = std::is_trivially_copyable_v<Wire> && std::is_standard_layout_v<Wire> && alignof(Wire) == 1 &&
                     requires {
                         { Wire::kCode } -> std::convertible_to<std::uint32_t>;
                         { Wire{}.code } -> std::convertible_to<std::uint32_t>;
                     };

template <EscapeWire Wire>
Wire NewPayload() noexcept {
    static_assert(offsetof(Wire, code) == 0, "a payload opens with its escape code");
    Wire payload;
    std::memset(&payload, 0, sizeof payload);
    payload.code = Wire::kCode;
    return payload;
}

}  // namespace kelp::driver
