// The topology model: how displays and display arrangements are named, the
// records a display configuration travels in between callers, the service
// and the kernel-mode driver, and the conversions between them.
//
// Three record families meet here:
//   - OVO_DISPLAY_CONFIG, the 424-byte block of operation index 8 that every
//     Put changing the arrangement reads, edits and applies;
//   - the type-library records OVO_TOPOLOGY / OVO_PATH_INFO / OVO_MODE_INFO
//     (kelpdev/records.h) of the structured interface methods;
//   - the driver's own records (DriverMode, DriverPath, DriverTopology),
//     exchanged packed and little-endian by the configuration escapes.
//
// The conversions are plain functions of their inputs; the display-device
// bit <-> display UID translation they need comes in as a DisplayTranslator
// (ObjectTranslator is the one of a driver object, backed by the
// process-wide display translation table).
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"
#include "wire/topology.h"

#include <cstddef>
#include <cstdint>
#include <optional>


namespace kelp::config {

// ---------------------------------------------------------------------------
// Operating modes: one bit names a display arrangement (the values are the
// SDK's, kelpdev/blocks/display_config.h).

inline constexpr std::uint32_t kOpModeSingle = OVO_OPMODE_SINGLE;
inline constexpr std::uint32_t kOpModeDualNoSource = OVO_OPMODE_DUAL_NO_SOURCE;
inline constexpr std::uint32_t kOpModeClone = OVO_OPMODE_CLONE;
inline constexpr std::uint32_t kOpModeExtended = OVO_OPMODE_EXTENDED;
inline constexpr std::uint32_t kOpModeExtended3 = OVO_OPMODE_EXTENDED3;
inline constexpr std::uint32_t kOpModeClone3 = OVO_OPMODE_CLONE3;
inline constexpr std::uint32_t kOpModeDriverExtended = OVO_OPMODE_DRIVER_EXTENDED;
inline constexpr std::uint32_t kOpModeCollage2Layout1 = OVO_OPMODE_COLLAGE2_LAYOUT1;
inline constexpr std::uint32_t kOpModeCollage2Layout2 = OVO_OPMODE_COLLAGE2_LAYOUT2;
inline constexpr std::uint32_t kOpModeCollage3Layout1 = OVO_OPMODE_COLLAGE3_LAYOUT1;
inline constexpr std::uint32_t kOpModeCollage3Layout2 = OVO_OPMODE_COLLAGE3_LAYOUT2;

// Every path has a source of its own.
inline constexpr std::uint32_t kOpModesOwnSource = OVO_OPMODES_OWN_SOURCE;
inline constexpr std::uint32_t kOpModesCollage = OVO_OPMODES_COLLAGE;
inline constexpr std::uint32_t kOpModesCollageLayout1 = 0x0500;
inline constexpr std::uint32_t kOpModesCollageLayout2 = 0x0A00;
// The clone modes (the mask has always carried bit 0x0080 too, which names
// no arrangement).
inline constexpr std::uint32_t kOpModesClone = 0x00A4;
// Clone and collage: all paths share one source.
inline constexpr std::uint32_t kOpModesSharedSource = 0x0FA4;
inline constexpr std::uint32_t kOpModesShared2 = 0x0304;
inline constexpr std::uint32_t kOpModesShared3 = 0x0C20;

// ---------------------------------------------------------------------------
// Display-device bit groups.

inline constexpr std::uint32_t kDisplayBitsFirstGroup = OVO_DISPLAY_BITS_GROUP1;
// TV outputs: the TV operations apply to them.
inline constexpr std::uint32_t kTvDisplayBits = OVO_DISPLAY_BITS_TV;
inline constexpr std::uint32_t kDisplayBitsThirdGroup = OVO_DISPLAY_BITS_GROUP3;
// Built-in panels (inside the third group).
inline constexpr std::uint32_t kBuiltInPanelBits = OVO_DISPLAY_BITS_BUILT_IN_PANEL;

// ---------------------------------------------------------------------------
// Rotation and scaling values.

inline constexpr std::uint32_t kRotation90 = OVO_ROTATION_90;
inline constexpr std::uint32_t kRotation180 = OVO_ROTATION_180;
inline constexpr std::uint32_t kRotation270 = OVO_ROTATION_270;
inline constexpr std::uint32_t kRotationNone = OVO_ROTATION_NONE;

inline constexpr std::uint32_t kScalingNotGiven = OVO_SCALING_NOT_GIVEN;
inline constexpr std::uint32_t kScalingCentred = OVO_SCALING_CENTRED;
inline constexpr std::uint32_t kScalingFullScreen = OVO_SCALING_FULL_SCREEN;
inline constexpr std::uint32_t kScalingAspectRatio = OVO_SCALING_ASPECT_RATIO;
inline constexpr std::uint32_t kScalingCustom = OVO_SCALING_CUSTOM;
// A further scaling the driver may report; the apply path treats it like no
// scaling.
inline constexpr std::uint32_t kScalingDriverIdentity = OVO_SCALING_DRIVER_IDENTITY;

// The configuration block lives in the SDK
// (kelpdev/blocks/display_config.h); the driver's records in wire/topology.h.
using ::OVO_DISPLAY_CONFIG;
using ::OVO_DISPLAY_CONFIG_PATH;
inline constexpr std::size_t kDisplayConfigPaths = kOvoDisplayConfigPaths;

// ---------------------------------------------------------------------------
// Rules.

// The operating mode a driver topology names. `recognised` is false when no
// rule fits (three paths with exactly two equal sources, a path count other
// than 1 to 3): the configuration read then stops with only the header and
// the collage layout filled. A recognised shared-source arrangement with a
// collage layout other than 0, 1, 2 has mode 0.
struct OperatingModeRule {
    bool recognised = false;
    std::uint32_t mode = 0;
};
OperatingModeRule OperatingModeOf(const DriverTopology& topology) noexcept;

// The number of paths an operating mode implies (0 for modes without one).
std::uint32_t PathCountOf(std::uint32_t operatingMode) noexcept;

// Bits per pixel of a driver colour-format code; 0 for an unknown code.
std::uint16_t BitsPerPixelOf(std::uint32_t colorFormat) noexcept;

// The operating mode of an advised topology (validate and advise answers):
// shared source is told by the later paths' source ids being 0.
std::uint32_t AdvisedOperatingModeOf(const DriverTopology& topology) noexcept;

// The collage layout an operating mode implies: 1, 2, or 0 for none.
std::uint32_t CollageLayoutOf(std::uint32_t operatingMode) noexcept;

// A driver topology's path count, bounded by the three records it can hold:
// the driver's answer is outside input.
std::uint32_t BoundedPathCount(const DriverTopology& topology) noexcept;

// ---------------------------------------------------------------------------
// Conversions.

// Display-device bit <-> display UID. A translation the table cannot make
// answers nothing.
class DisplayTranslator {
public:
    virtual std::optional<std::uint32_t> BitOfUid(std::uint32_t uid) = 0;
    virtual std::optional<std::uint32_t> UidOfBit(std::uint32_t bit) = 0;

protected:
    ~DisplayTranslator() = default;
};

// The translation of a driver object: the process-wide display translation
// table, each lookup under the translation-table mutex.
class ObjectTranslator final : public DisplayTranslator {
public:
    explicit ObjectTranslator(const Context& ctx) : ctx_(ctx) {}
    std::optional<std::uint32_t> BitOfUid(std::uint32_t uid) override;
    std::optional<std::uint32_t> UidOfBit(std::uint32_t bit) override;

private:
    Context ctx_;
};

// The placeholders every converted path carries until a TV display's own
// values replace them.
inline constexpr LONG kPlaceholderHdFormat = 1;
inline constexpr ULONG kPlaceholderPreferredTvFormat = 33434;
inline constexpr ULONG kPlaceholderCurrentTvFormat = 13434;
inline constexpr ULONG kPlaceholderOverscan = 60;

// Driver path -> OVO_PATH_INFO. dwTargetId is the UID's display-device bit,
// or the UID itself when the table does not hold it; the rectangle is zero.
OVO_PATH_INFO PathInfoFromDriver(const DriverPath& path, DisplayTranslator& translator) noexcept;

// OVO_PATH_INFO -> driver path. The UID is the bit's, or dwTargetId itself
// when the table has no entry for it.
DriverPath DriverPathFromPathInfo(const OVO_PATH_INFO& path, DisplayTranslator& translator) noexcept;

// OVO_TOPOLOGY -> driver topology. The path list must be a one-dimensional
// SAFEARRAY of OVO_PATH_INFO records holding at least dwNumOfPaths elements,
// and dwNumOfPaths at most three. When the list cannot be reached the
// record's path count is 0 and the conversion succeeds; when the caller's
// record does not fit its array (wrong element type, too few elements, too
// many paths) nothing is read from it, the path count is 0 and the result a
// reported E_INVALIDARG.
driver::Result DriverTopologyFromTopology(const OVO_TOPOLOGY& topology, DisplayTranslator& translator,
                                          DriverTopology& out) noexcept;

// OVO_DISPLAY_CONFIG -> OVO_TOPOLOGY with a fresh SAFEARRAY of OVO_PATH_INFO
// (lower bound 0) that the caller destroys. When the record information or
// the array cannot be had, `topology.pSafePathInfo` stays null and the
// result is the reported failure.
driver::Result TopologyFromDisplayConfig(const OVO_DISPLAY_CONFIG& config, OVO_TOPOLOGY& topology) noexcept;

// Position of a path in the ordered list: ordinal - 1, with 0 taken as 1.
// Ordinals the driver reports beyond the list give nothing.
std::optional<std::size_t> EntryOfOrdinal(std::uint32_t ordinal, std::size_t entries) noexcept;

}  // namespace kelp::config
