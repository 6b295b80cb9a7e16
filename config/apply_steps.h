// The steps the apply engines share (config/apply.h, config/apply_database.h,
// config/apply_legacy.h): the TV step, the block's topology in a
// validate-and-advise payload, validate and advise with the advice written
// back, the same-as-current test, the custom scaling update, the begin and end
// notices, and the pieces the CCD arrays are built from.
#pragma once

#include "config/context.h"
#include "config/topology.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"
#include "platform/display_config.h"
#include "wire/apply.h"
#include "wire/topology.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace kelp::config {

// SetDisplayConfig flags the engines add to the caller's extra flags.
inline constexpr std::uint32_t kExtraFlagsCollage = platform::kSdcNoOptimization | platform::kSdcForceModeEnumeration;
inline constexpr std::uint32_t kExtraFlagsClone = platform::kSdcForceModeEnumeration;

// The displays of a block: its paths up to the first without a display bit.
std::size_t PresentPaths(const OVO_DISPLAY_CONFIG& block) noexcept;

// What the TV step changed, per path: the TV format and the overscan. The
// legacy engine's decision reads them.
struct TvChanges {
    std::array<bool, kDisplayConfigPaths> format{};
    std::array<bool, kDisplayConfigPaths> overscan{};
};

// The TV step: the TV format, overscan and related fields of the block's TV
// outputs (paths 0 to 2) written to the driver with the TV standard write,
// which also keeps them (config/tv_standard.h), where they differ from the
// driver's. Run only when the block's TV-settings-valid flag is 1, before
// the completion steps. A TV output whose record cannot be read or written
// does not stop the apply.
TvChanges ApplyTvSettings(const Context& ctx, OVO_DISPLAY_CONFIG& block);

// A validate-and-advise payload proposing the block: a zeroed 0x55 payload
// holding the block's driver topology record.
driver::Result ProposalOf(const Context& ctx, const OVO_DISPLAY_CONFIG& block, ValidateAdviseWire& payload);

// Validate and advise: validate the configuration (stop on the single-display
// bit), advise one when it was not accepted, validate the modes (stop on the
// path-first bit, or when everything was accepted), and else advise modes and
// write the advice into the block: per path of the answer its resolution,
// colour field (the driver's value as it stands), refresh rate, scaling and,
// for scan order 1 or 2, the interlaced flag. The last answer stays in
// `payload`; the result is the last escape's.
driver::Result ValidateAndAdvise(const Context& ctx, ValidateAdviseWire& payload, OVO_DISPLAY_CONFIG& block);

// Whether the block equals the current configuration in every field an apply
// would change (false also when the current configuration cannot be read;
// `readable`, may be null, tells which).
bool SameAsCurrent(const Context& ctx, const OVO_DISPLAY_CONFIG& block, bool* readable = nullptr);

// Custom scaling (escape 0x51): on for every display asking for custom
// scaling, off for every display leaving it. The last escape's result; a
// reported E_FAIL when nothing had to be sent, or the current configuration's
// read failure.
driver::Result UpdateCustomScaling(const Context& ctx, const OVO_DISPLAY_CONFIG& block);

// The custom scaling update as a step of an apply that a later failure can
// still call off. A display the driver refuses ends the step and the displays
// switched before it get their custom scaling back; Undo() does the same
// once a later step of the apply failed. Ok when nothing had to be sent.
class CustomScalingStep {
public:
    driver::Result Run(const Context& ctx, const OVO_DISPLAY_CONFIG& block);
    void Undo(const Context& ctx);

private:
    // What each switched display had before, as the escape that restores it.
    std::array<CustomScalingWire, kDisplayConfigPaths> undo_{};
    std::size_t switched_ = 0;
};

// The begin or end notice (escape 0x66) of a change to `topology`. Drivers
// that do not know it refuse it; that is no reason to stop a change.
void NoticeConfigChange(const Context& ctx, std::uint8_t phase, const DriverTopology& topology);

// Escape 0x4B: the timing records the driver will drive `topology` with.
driver::Result ReadTopologyTiming(const Context& ctx, const DriverTopology& topology, TopologyTimingWire& timing);

// The LUID of the adapter behind the object's display device (the screen's
// when no device context can be made for it); the adapter handle is closed
// at once. A zero LUID when the adapter cannot be opened.
platform::AdapterLuid AdapterLuidOf(const Context& ctx);

// The CCD values of the block's fields.
std::uint32_t CcdRotationOf(std::uint32_t rotation) noexcept;      // 1 -> 2, 2 -> 3, 4 -> 4, 8 -> 1; else 0
std::uint32_t CcdPixelFormatOf(std::uint32_t bitsPerPixel) noexcept;  // 8 -> 1, 16 -> 2, 32 -> 4; else 0
std::uint32_t CcdScanLineOrderingOf(const OVO_DISPLAY_CONFIG_PATH& path) noexcept;  // 2 interlaced, 1 progressive

// A target mode's video signal from the driver's timing record.
void FillTargetSignal(const TimingRecordWire& timing, std::uint32_t scanLineOrdering, platform::DisplayConfigMode& mode);

// The DISPLAYCONFIG_SCALING of path `path` of the block, from the driver's
// scaling query for that display. `fallBack` (the database-based apply)
// replaces a scaling the display does not support by its default scaling,
// or the driver's identity scaling. Adds SDC_NO_OPTIMIZATION to
// `extraFlags` for a change between custom and the driver's identity
// scaling. Nothing for a scaling without a CCD value: the field stays as it
// is.
std::optional<std::uint32_t> CcdScalingOf(const Context& ctx, OVO_DISPLAY_CONFIG& block, std::size_t path,
                                          bool fallBack, std::uint32_t& extraFlags);

// The edge at `from` plus `extent`, for a display laid out beside another or
// a rectangle given by its near edge and extent: rectangles from outside (a
// caller's block, a driver's answer) are not trusted to stay in range, so an
// edge beyond it is the range's end rather than an overflow.
constexpr std::int32_t EdgeAfter(std::int32_t from, std::uint32_t extent) noexcept {
    const std::int64_t edge = static_cast<std::int64_t>(from) + extent;
    return static_cast<std::int32_t>(edge > std::numeric_limits<std::int32_t>::max()
                                         ? std::numeric_limits<std::int32_t>::max()
                                         : edge);
}

}  // namespace kelp::config
