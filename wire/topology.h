// The configuration escapes on the wire: the driver's own topology records
// and the payloads that carry them, shared by the service and the simulated
// driver (sim/escape_topology.cpp, sim/escape_modes.cpp).
//
// Every record is packed and little-endian, as the driver lays it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelp::config {

// The driver's source id of a path without a source.
inline constexpr std::uint32_t kNoSource = 0xFFFF;

// Scan order of a driver mode record.
inline constexpr std::uint32_t kScanOrderUnknown = 0;
inline constexpr std::uint32_t kScanOrderProgressive = 1;
inline constexpr std::uint32_t kScanOrderInterlaced = 2;

// The driver's path-record types (the type library's OVO_MODE_INFO_TYPE).
inline constexpr std::uint32_t kPathPinned = 1;
inline constexpr std::uint32_t kPathCountModes = 2;
inline constexpr std::uint32_t kPathListModes = 3;
inline constexpr std::uint32_t kPathScalingQueried = 4;
inline constexpr std::uint32_t kPathRotationQueried = 5;
inline constexpr std::uint32_t kPathPreferredModeQueried = 6;

inline constexpr std::uint32_t kMaxDriverPaths = 3;

#pragma pack(push, 1)

// A compensation block: the scaling value, then ten u32 values of which the
// service reads the custom width (offset 14) and height (offset 34).
struct DriverCompensation {
    std::uint16_t scaling;
    std::uint32_t values[10];

    std::uint16_t customX() const noexcept { return static_cast<std::uint16_t>(values[3]); }
    std::uint16_t customY() const noexcept { return static_cast<std::uint16_t>(values[8]); }
    // Zeroes the block and gives it {scaling, custom X, custom Y}.
    void Set(std::uint16_t scalingValue, std::uint16_t x, std::uint16_t y) noexcept {
        std::memset(this, 0, sizeof *this);
        scaling = scalingValue;
        values[3] = x;
        values[8] = y;
    }
};
static_assert(sizeof(DriverCompensation) == 42);
static_assert(offsetof(DriverCompensation, scaling) == 0);
static_assert(offsetof(DriverCompensation, values) + 3 * 4 == 14);
static_assert(offsetof(DriverCompensation, values) + 8 * 4 == 34);

struct DriverMode {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t colorFormat;
    std::uint16_t refreshRate;  // Hz
    std::uint32_t scanOrder;    // kScanOrder*
    // Second copy of the colour-format code, written on the way to the driver.
    std::uint32_t colorFormat2;
    std::uint16_t rotation;
    DriverCompensation capabilities;
    DriverCompensation current;
    DriverCompensation preferred;
};
static_assert(sizeof(DriverMode) == 144);
static_assert(offsetof(DriverMode, width) == 0);
static_assert(offsetof(DriverMode, height) == 2);
static_assert(offsetof(DriverMode, colorFormat) == 4);
static_assert(offsetof(DriverMode, refreshRate) == 6);
static_assert(offsetof(DriverMode, scanOrder) == 8);
static_assert(offsetof(DriverMode, colorFormat2) == 12);
static_assert(offsetof(DriverMode, rotation) == 16);
static_assert(offsetof(DriverMode, capabilities) == 18);
static_assert(offsetof(DriverMode, current) == 60);
static_assert(offsetof(DriverMode, preferred) == 102);

struct DriverPath {
    std::uint32_t sourceId;  // kNoSource = none
    std::uint32_t uid;
    std::uint32_t ordinal;       // 1..4, 0 taken as 1
    std::uint32_t modeInfoType;  // kPath*
    DriverMode mode;
};
static_assert(sizeof(DriverPath) == 160);
static_assert(offsetof(DriverPath, sourceId) == 0);
static_assert(offsetof(DriverPath, uid) == 4);
static_assert(offsetof(DriverPath, ordinal) == 8);
static_assert(offsetof(DriverPath, modeInfoType) == 12);
static_assert(offsetof(DriverPath, mode) == 16);

struct DriverTopology {
    std::uint32_t pathCount;  // 0..3; the driver's answer is checked before use
    // Rotation of clone displays supported (feeds bIsIDDCRotSupported).
    std::uint32_t cloneRotationSupported;
    std::uint32_t collageLayout;  // 0 none, 1, 2
    std::uint32_t reserved;
    DriverPath paths[kMaxDriverPaths];
};
static_assert(sizeof(DriverTopology) == 496);
static_assert(offsetof(DriverTopology, pathCount) == 0);
static_assert(offsetof(DriverTopology, cloneRotationSupported) == 4);
static_assert(offsetof(DriverTopology, collageLayout) == 8);
static_assert(offsetof(DriverTopology, reserved) == 12);
static_assert(offsetof(DriverTopology, paths) == 16);

// Escape 0x59: the driver's current topology. Only the code is the
// service's; the driver fills the rest.
struct CurrentTopologyWire {
    static constexpr std::uint32_t kCode = 0x59;
    std::uint32_t code;
    std::uint32_t status;  // 0 = success
    DriverTopology topology;
};
static_assert(sizeof(CurrentTopologyWire) == 504);
static_assert(offsetof(CurrentTopologyWire, status) == 4);
static_assert(offsetof(CurrentTopologyWire, topology) == 8);

// Escape 0x68: the collage configuration of the displays named by UID.
struct CollageSize {
    std::uint32_t width;
    std::uint32_t height;
};
struct CollageBezel {
    std::int32_t x;
    std::int32_t y;
};
struct CollageConfigWire {
    static constexpr std::uint32_t kCode = 0x68;
    std::uint32_t code;
    std::uint8_t bezelCorrection;  // answer
    std::uint8_t reserved[2];
    std::uint32_t layout;                     // request
    std::uint32_t uids[kMaxDriverPaths];      // request, path order
    CollageSize sizes[kMaxDriverPaths];       // answer
    CollageBezel bezels[kMaxDriverPaths - 1]; // answer, seam k between displays k and k+1
    std::uint32_t seams;                      // request: displays - 1
};
static_assert(sizeof(CollageConfigWire) == 67);
static_assert(offsetof(CollageConfigWire, bezelCorrection) == 4);
static_assert(offsetof(CollageConfigWire, layout) == 7);
static_assert(offsetof(CollageConfigWire, uids) == 11);
static_assert(offsetof(CollageConfigWire, sizes) == 23);
static_assert(offsetof(CollageConfigWire, bezels) == 47);
static_assert(offsetof(CollageConfigWire, seams) == 63);

// Escape 0x69: whether collage mode is enabled.
struct CollageEnabledWire {
    static constexpr std::uint32_t kCode = 0x69;
    std::uint32_t code;
    std::uint32_t status;
    std::uint32_t request;  // 0
    std::uint8_t enabled;   // answer
};
static_assert(sizeof(CollageEnabledWire) == 13);
static_assert(offsetof(CollageEnabledWire, status) == 4);
static_assert(offsetof(CollageEnabledWire, request) == 8);
static_assert(offsetof(CollageEnabledWire, enabled) == 12);

// Escape 0x54: the mode list of the path marked in the topology, counted
// (kPathCountModes) or listed (kPathListModes). A listing request is sent in
// a buffer with room for every mode after the first.
struct ModeListWire {
    static constexpr std::uint32_t kCode = 0x54;
    std::uint32_t code;
    std::uint32_t status;  // answer
    DriverTopology topology;
    std::uint32_t flags;
    DriverMode optimal;     // answer
    std::uint32_t count;    // answer
    DriverMode modes[1];    // answer; the rest follow the payload
};
static_assert(sizeof(ModeListWire) == 800);
static_assert(offsetof(ModeListWire, status) == 4);
static_assert(offsetof(ModeListWire, topology) == 8);
static_assert(offsetof(ModeListWire, flags) == 504);
static_assert(offsetof(ModeListWire, optimal) == 508);
static_assert(offsetof(ModeListWire, count) == 652);
static_assert(offsetof(ModeListWire, modes) == 656);

// Flags word of the mode list: the request sets bit 0; the answer's bit 1 is
// passed on to the caller.
inline constexpr std::uint32_t kModeListRequestFlag = 0x1;
inline constexpr std::uint32_t kModeListAnswerFlag = 0x2;

// Escape 0x55: validate or advise. The request carries the proposal; the
// answer overwrites it in place.
struct ValidateAdviseWire {
    static constexpr std::uint32_t kCode = 0x55;
    std::uint32_t code;
    std::uint32_t resultWord;
    std::uint32_t operation;  // OVO_VAL_ADV_CFG_MODE_OPERATION
    std::uint32_t pathResults[kMaxDriverPaths];
    DriverTopology topology;
};
static_assert(sizeof(ValidateAdviseWire) == 520);
static_assert(offsetof(ValidateAdviseWire, resultWord) == 4);
static_assert(offsetof(ValidateAdviseWire, operation) == 8);
static_assert(offsetof(ValidateAdviseWire, pathResults) == 12);
static_assert(offsetof(ValidateAdviseWire, topology) == 24);

// The answer's result word and per-path results.
inline constexpr std::uint32_t kValidateAccepted = 1;
// The change has to go through a single-display step first.
inline constexpr std::uint32_t kValidateNeedsSingleDisplayStep = 0x00800000;
// One path (marked with the same bit in its per-path result) has to be
// switched first.
inline constexpr std::uint32_t kValidateSwitchPathFirst = 0x00040000;

// Escape 0x5A: the optimal mode of every path of type
// kPathPreferredModeQueried. The service answers it itself.
struct OptimalModeWire {
    static constexpr std::uint32_t kCode = 0x5A;
    std::uint32_t code;
    std::uint32_t status;
    DriverTopology topology;
};
static_assert(sizeof(OptimalModeWire) == 504);
static_assert(offsetof(OptimalModeWire, topology) == 8);

// Escape 86: the scalings of the path of type kPathScalingQueried in the
// topology sent; the driver answers that path's compensation blocks.
struct ScalingQueryWire {
    static constexpr std::uint32_t kCode = 86;
    std::uint32_t code;
    std::uint32_t status;
    DriverTopology topology;
};
static_assert(sizeof(ScalingQueryWire) == 504);
static_assert(offsetof(ScalingQueryWire, topology) == 8);

#pragma pack(pop)

}  // namespace kelp::config
