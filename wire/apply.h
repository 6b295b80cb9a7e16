// The escapes that carry a change of the display arrangement, as the apply
// engines send them and the simulated driver answers them:
//
//   0x66  begin / end of a configuration change (501 bytes)
//   0x4B  timing data for a topology (660 bytes)
//   0x51  custom scaling of one display (20 bytes)
//   0x67  set the collage layout and bezels (67 bytes)
//   0x21  announce the legacy engine's single-display step (4 bytes)
//
// The driver topology record inside 0x66 and 0x4B is the 496-byte record of
// the configuration escapes, carried here as bytes so that this header stands
// on its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::config {

inline constexpr std::size_t kDriverTopologyRecordSize = 496;

#pragma pack(push, 1)

inline constexpr std::uint8_t kChangeBegins = 1;
inline constexpr std::uint8_t kChangeEnds = 0;

struct ConfigChangeNoticeWire {
    static constexpr std::uint32_t kCode = 0x66;
    std::uint32_t code;
    std::uint8_t phase;  // kChangeBegins / kChangeEnds
    std::uint8_t topology[kDriverTopologyRecordSize];
};
static_assert(sizeof(ConfigChangeNoticeWire) == 501);
static_assert(offsetof(ConfigChangeNoticeWire, phase) == 4);
static_assert(offsetof(ConfigChangeNoticeWire, topology) == 5);

// One path's video signal as the driver will drive it (answer of 0x4B).
struct TimingRecordWire {
    std::uint32_t activeWidth;
    std::uint32_t activeHeight;
    std::uint32_t hSyncNumerator;
    std::uint32_t hSyncDenominator;
    std::uint32_t pixelRate;
    std::uint32_t totalWidth;
    std::uint32_t totalHeight;
    std::uint32_t videoStandard;  // 0, 1 or 2
    std::uint32_t vSyncNumerator;
    std::uint32_t vSyncDenominator;
};
static_assert(sizeof(TimingRecordWire) == 40);
static_assert(offsetof(TimingRecordWire, activeWidth) == 0);
static_assert(offsetof(TimingRecordWire, activeHeight) == 4);
static_assert(offsetof(TimingRecordWire, hSyncNumerator) == 8);
static_assert(offsetof(TimingRecordWire, hSyncDenominator) == 12);
static_assert(offsetof(TimingRecordWire, pixelRate) == 16);
static_assert(offsetof(TimingRecordWire, totalWidth) == 20);
static_assert(offsetof(TimingRecordWire, totalHeight) == 24);
static_assert(offsetof(TimingRecordWire, videoStandard) == 28);
static_assert(offsetof(TimingRecordWire, vSyncNumerator) == 32);
static_assert(offsetof(TimingRecordWire, vSyncDenominator) == 36);

inline constexpr std::size_t kTimingRecords = 4;

struct TopologyTimingWire {
    static constexpr std::uint32_t kCode = 0x4B;
    std::uint32_t code;
    std::uint8_t topology[kDriverTopologyRecordSize];
    TimingRecordWire timings[kTimingRecords];  // path order (answer)
};
static_assert(sizeof(TopologyTimingWire) == 660);
static_assert(offsetof(TopologyTimingWire, topology) == 4);
static_assert(offsetof(TopologyTimingWire, timings) == 500);

inline constexpr std::uint32_t kCustomScalingOn = 1;
inline constexpr std::uint32_t kCustomScalingOff = 0;

struct CustomScalingWire {
    static constexpr std::uint32_t kCode = 0x51;
    std::uint32_t code;
    std::uint32_t uid;
    std::uint32_t customX;
    std::uint32_t customY;
    std::uint32_t enable;  // kCustomScalingOn / kCustomScalingOff
};
static_assert(sizeof(CustomScalingWire) == 20);
static_assert(offsetof(CustomScalingWire, uid) == 4);
static_assert(offsetof(CustomScalingWire, customX) == 8);
static_assert(offsetof(CustomScalingWire, customY) == 12);
static_assert(offsetof(CustomScalingWire, enable) == 16);

struct BezelPairWire {
    std::int32_t x;
    std::int32_t y;
};
static_assert(sizeof(BezelPairWire) == 8);

// Laid out as the collage configuration read (0x68); the display sizes the
// read answers at 23 are not part of the set.
struct CollageSetWire {
    static constexpr std::uint32_t kCode = 0x67;
    std::uint32_t code;
    std::uint8_t bezelCorrection;  // 1 = enabled
    std::uint8_t reserved[2];
    std::uint32_t layout;     // 1 or 2
    std::uint32_t uids[3];    // path order
    std::uint8_t unused[24];
    BezelPairWire bezels[2];  // seam k: between display k and k + 1
    std::uint32_t seams;      // displays - 1
};
static_assert(sizeof(CollageSetWire) == 67);
static_assert(offsetof(CollageSetWire, bezelCorrection) == 4);
static_assert(offsetof(CollageSetWire, layout) == 7);
static_assert(offsetof(CollageSetWire, uids) == 11);
static_assert(offsetof(CollageSetWire, bezels) == 47);
static_assert(offsetof(CollageSetWire, seams) == 63);

// Sent before the legacy engine sets the first display alone; the driver
// gives it no answer.
struct SingleDisplayStepWire {
    static constexpr std::uint32_t kCode = 0x21;
    std::uint32_t code;
};
static_assert(sizeof(SingleDisplayStepWire) == 4);

#pragma pack(pop)

}  // namespace kelp::config
