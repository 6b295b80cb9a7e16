// The escapes of setting a display's scaling and of the panel's centring
// (features/scaling.cpp), as the service sends them and the simulated driver
// answers them: set scaling (4), the pipe lists (6), the centring offsets
// (25) and the driver's scaling values (67).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::features {

#pragma pack(push, 1)

// Escape 4: the scaling of one display, told to the driver directly.
struct SetScalingWire {
    static constexpr std::uint32_t kCode = 4;
    std::uint32_t code;
    std::uint32_t uid;
    std::uint32_t scaling;  // OVO_SCALING
    std::uint32_t customWidth;
    std::uint32_t customHeight;
    std::uint8_t reserved[8];
};
static_assert(sizeof(SetScalingWire) == 28);
static_assert(offsetof(SetScalingWire, uid) == 4);
static_assert(offsetof(SetScalingWire, scaling) == 8);
static_assert(offsetof(SetScalingWire, customWidth) == 12);
static_assert(offsetof(SetScalingWire, customHeight) == 16);
static_assert(offsetof(SetScalingWire, reserved) == 20);

// Escape 6: which displays each of the two pipes drives. A record holds a
// count and as many UIDs as fit in its 153 bytes; the count is the driver's
// and is read no further than that.
inline constexpr std::size_t kPipeRecordUids = 37;

struct PipeRecordWire {
    std::uint32_t count;
    std::uint32_t uids[kPipeRecordUids];
    std::uint8_t reserved;
};
static_assert(sizeof(PipeRecordWire) == 153);

inline constexpr std::uint32_t kPipeListsDataSize = 504;

struct PipeListsWire {
    static constexpr std::uint32_t kCode = 6;
    std::uint32_t code;
    std::uint32_t dataSize;  // kPipeListsDataSize
    std::uint8_t reserved8[7];
    PipeRecordWire pipes[2];  // answer
    std::uint8_t reserved321[179];
    std::uint32_t request;  // 1
    std::uint8_t reserved504[4];
};
static_assert(sizeof(PipeListsWire) == 508);
static_assert(offsetof(PipeListsWire, dataSize) == 4);
static_assert(offsetof(PipeListsWire, pipes) == 15);
static_assert(offsetof(PipeListsWire, pipes) + sizeof(PipeRecordWire) == 168);
static_assert(offsetof(PipeListsWire, request) == 500);

// Escape 25: where the driver places a centred picture on the panel of a
// pipe.
struct CentringOffsetsWire {
    static constexpr std::uint32_t kCode = 25;
    std::uint32_t code;
    std::uint8_t pipe;  // 0 or 1
    std::uint16_t horizontal;  // answer
    std::uint16_t vertical;    // answer
    std::uint8_t reserved[2];
};
static_assert(sizeof(CentringOffsetsWire) == 11);
static_assert(offsetof(CentringOffsetsWire, pipe) == 4);
static_assert(offsetof(CentringOffsetsWire, horizontal) == 5);
static_assert(offsetof(CentringOffsetsWire, vertical) == 7);

// Escape 67: three values of the driver's that bear on a display's scaling;
// a write answers the scaling the driver wants re-applied.
inline constexpr std::uint8_t kScalingValuesRead = 1;
inline constexpr std::uint8_t kScalingValuesWrite = 0;
inline constexpr std::size_t kScalingValueCount = 3;
inline constexpr std::size_t kScalingValueBytes = 8;

struct ScalingValuesWire {
    static constexpr std::uint32_t kCode = 67;
    std::uint32_t code;
    std::uint8_t operation;  // kScalingValuesRead / kScalingValuesWrite
    std::uint32_t uid;
    std::uint8_t values[kScalingValueCount][kScalingValueBytes];
    std::uint8_t reapplyScaling;  // answer to a write
    std::uint8_t reserved[3];
};
static_assert(sizeof(ScalingValuesWire) == 37);
static_assert(offsetof(ScalingValuesWire, operation) == 4);
static_assert(offsetof(ScalingValuesWire, uid) == 5);
static_assert(offsetof(ScalingValuesWire, values) == 9);
static_assert(offsetof(ScalingValuesWire, values) + kScalingValueBytes == 17);
static_assert(offsetof(ScalingValuesWire, values) + 2 * kScalingValueBytes == 25);
static_assert(offsetof(ScalingValuesWire, reapplyScaling) == 33);

#pragma pack(pop)

}  // namespace kelp::features
