// The parameter store's escapes: a named 32-bit value (19) and a small
// binary value (20). Sent by driver/parameter_store.cpp, answered by
// sim/escape_parameter_store.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::driver {

// The name field: UTF-16, zero-terminated, zero-filled.
inline constexpr std::size_t kParameterNameUnits = 64;
inline constexpr std::size_t kParameterBlobCapacity = 2048;

inline constexpr std::uint16_t kParameterRead = 1;
inline constexpr std::uint16_t kParameterWrite = 16;
// A binary write of a category 6 value (4 bytes).
inline constexpr std::uint16_t kParameterWriteSingleValue = 256;

// The driver's status on a read: 0 means the parameter exists and the value
// is valid; anything else means nothing usable came back.
inline constexpr std::uint32_t kParameterStatusValid = 0;

#pragma pack(push, 1)
struct ParameterValueWire {
    static constexpr std::uint32_t kCode = 19;
    std::uint32_t code;
    std::uint16_t operation;  // kParameterRead or kParameterWrite
    char16_t name[kParameterNameUnits];
    std::uint32_t value;   // written on write, answered on read
    std::uint32_t status;  // answered
    std::uint32_t scope;
};

struct ParameterBlobWire {
    static constexpr std::uint32_t kCode = 20;
    std::uint32_t code;
    std::uint16_t operation;  // kParameterRead, kParameterWrite or kParameterWriteSingleValue
    char16_t name[kParameterNameUnits];
    std::uint8_t data[kParameterBlobCapacity];
    std::uint32_t length;  // bytes of `data` written; 0 on a read
    std::uint32_t status;  // answered on read
    std::uint32_t scope;
};
#pragma pack(pop)

static_assert(sizeof(ParameterValueWire) == 146);
static_assert(offsetof(ParameterValueWire, operation) == 4);
static_assert(offsetof(ParameterValueWire, name) == 6);
static_assert(offsetof(ParameterValueWire, value) == 134);
static_assert(offsetof(ParameterValueWire, status) == 138);
static_assert(offsetof(ParameterValueWire, scope) == 142);

static_assert(sizeof(ParameterBlobWire) == 2194);
static_assert(offsetof(ParameterBlobWire, operation) == 4);
static_assert(offsetof(ParameterBlobWire, name) == 6);
static_assert(offsetof(ParameterBlobWire, data) == 134);
static_assert(offsetof(ParameterBlobWire, length) == 2182);
static_assert(offsetof(ParameterBlobWire, status) == 2186);
static_assert(offsetof(ParameterBlobWire, scope) == 2190);

}  // namespace kelp::driver
