// The rotation escapes: whether displays sharing a source may mix rotations
// (47), and which rotations the driver allows a display in an arrangement
// (87). Sent by config/rotation_caps.cpp, answered by sim/escape_rotation.cpp.
#pragma once

#include "wire/topology.h"

#include <cstddef>
#include <cstdint>

namespace kelp::config {

#pragma pack(push, 1)
struct RotationMixingWire {
    static constexpr std::uint32_t kCode = 47;
    std::uint32_t code;
    std::uint32_t pair82;  // answered: 1 when displays on one source may mix 8 and 2
    std::uint32_t pair14;  // answered: 1 when they may mix 1 and 4
};

// The arrangement as a topology record: each path names its display (UID,
// ordinal, the mode's width and height, the source where each display has
// one). The path of type kPathRotationQueried is asked about: the driver
// answers its allowed rotations in the mode's rotation field; a path of
// type kPathPinned has its rotation given there.
struct RotationCapsWire {
    static constexpr std::uint32_t kCode = 87;
    std::uint32_t code;
    std::uint32_t status;
    DriverTopology topology;
};
#pragma pack(pop)

static_assert(sizeof(RotationMixingWire) == 12);
static_assert(offsetof(RotationMixingWire, pair82) == 4);
static_assert(offsetof(RotationMixingWire, pair14) == 8);

static_assert(sizeof(RotationCapsWire) == 504);
static_assert(offsetof(RotationCapsWire, topology) + offsetof(DriverTopology, pathCount) == 8);
static_assert(offsetof(RotationCapsWire, topology) + offsetof(DriverTopology, collageLayout) == 16);
static_assert(offsetof(RotationCapsWire, topology) + offsetof(DriverTopology, paths) == 24);
static_assert(sizeof(DriverPath) == 160);
static_assert(offsetof(DriverPath, uid) == 4 && offsetof(DriverPath, ordinal) == 8);
static_assert(offsetof(DriverPath, modeInfoType) == 12);
static_assert(offsetof(DriverPath, mode) + offsetof(DriverMode, width) == 16);
static_assert(offsetof(DriverPath, mode) + offsetof(DriverMode, height) == 18);
static_assert(offsetof(DriverPath, mode) + offsetof(DriverMode, rotation) == 32);

}  // namespace kelp::config
