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
// (TranslatorOf gives the one of a driver object, backed by the process-wide
// display translation table).
#pragma once

#include "config/context.h"
#include "kelpdev/kelpdev.h"

#include <cstddef>
#include <cstdint>
#include <optional>


namespace kelp::config {

// ---------------------------------------------------------------------------
// Operating modes: one bit names a display arrangement.

inline constexpr std::uint32_t kOpModeSingle = 0x0001;
// Two displays whose driver paths both carry no source; reported by the
// driver only.
inline constexpr std::uint32_t kOpModeDualNoSource = 0x0002;
inline constexpr std::uint32_t kOpModeClone = 0x0004;
inline constexpr std::uint32_t kOpModeExtended = 0x0008;
inline constexpr std::uint32_t kOpModeExtended3 = 0x0010;
inline constexpr std::uint32_t kOpModeClone3 = 0x0020;
// A further extended arrangement the driver may report; it has no path count.
inline constexpr std::uint32_t kOpModeDriverExtended = 0x0040;
inline constexpr std::uint32_t kOpModeCollage2Layout1 = 0x0100;
inline constexpr std::uint32_t kOpModeCollage2Layout2 = 0x0200;
inline constexpr std::uint32_t kOpModeCollage3Layout1 = 0x0400;
inline constexpr std::uint32_t kOpModeCollage3Layout2 = 0x0800;

// Every path has a source of its own.
inline constexpr std::uint32_t kOpModesOwnSource = 0x0058;
inline constexpr std::uint32_t kOpModesCollage = 0x0F00;
inline constexpr std::uint32_t kOpModesCollageLayout1 = 0x0500;
inline constexpr std::uint32_t kOpModesCollageLayout2 = 0x0A00;
inline constexpr std::uint32_t kOpModesClone = 0x00A4;
// Clone and collage: all paths share one source.
inline constexpr std::uint32_t kOpModesSharedSource = 0x0FA4;
inline constexpr std::uint32_t kOpModesShared2 = 0x0304;
inline constexpr std::uint32_t kOpModesShared3 = 0x0C20;

// The driver's source id of a path without a source.
inline constexpr std::uint32_t kNoSource = 0xFFFF;

// ---------------------------------------------------------------------------
// Display-device bit groups.

inline constexpr std::uint32_t kDisplayBitsFirstGroup = 0x0000000F;
// TV outputs: the TV operations apply to them.
inline constexpr std::uint32_t kTvDisplayBits = 0x000000F0;
inline constexpr std::uint32_t kDisplayBitsThirdGroup = 0x000FFF00;
// Built-in panels (inside the third group).
inline constexpr std::uint32_t kBuiltInPanelBits = 0x0000F000;

// ---------------------------------------------------------------------------
// Rotation and scaling values.

inline constexpr std::uint32_t kRotation90 = 1;
inline constexpr std::uint32_t kRotation180 = 2;
inline constexpr std::uint32_t kRotation270 = 4;
inline constexpr std::uint32_t kRotationNone = 8;

inline constexpr std::uint32_t kScalingNotGiven = 0;
inline constexpr std::uint32_t kScalingCentred = 1;
inline constexpr std::uint32_t kScalingFullScreen = 2;
inline constexpr std::uint32_t kScalingAspectRatio = 4;
inline constexpr std::uint32_t kScalingCustom = 8;
// A further scaling the driver may report; the apply path treats it like no
// scaling.
inline constexpr std::uint32_t kScalingDriverIdentity = 64;

// ---------------------------------------------------------------------------
// The driver's records (packed, little-endian on both targets).

#pragma pack(push, 1)

// A compensation block: the scaling value, then ten u32 values of which the
// service reads the custom width (offset 14) and height (offset 34).
struct DriverCompensation {
    std::uint16_t scaling;
    std::uint32_t values[10];

    std::uint16_t customX() const noexcept { return static_cast<std::uint16_t>(values[3]); }
    std::uint16_t customY() const noexcept { return static_cast<std::uint16_t>(values[8]); }
    // Zeroes the block and gives it {scaling, custom X, custom Y}.
    void Set(std::uint16_t scalingValue, std::uint16_t x, std::uint16_t y) noexcept;
};
static_assert(sizeof(DriverCompensation) == 42);
static_assert(offsetof(DriverCompensation, scaling) == 0);
static_assert(offsetof(DriverCompensation, values) + 3 * 4 == 14);
static_assert(offsetof(DriverCompensation, values) + 8 * 4 == 34);

inline constexpr std::uint32_t kScanOrderUnknown = 0;
inline constexpr std::uint32_t kScanOrderProgressive = 1;
inline constexpr std::uint32_t kScanOrderInterlaced = 2;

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
    std::uint32_t modeInfoType;  // OVO_MODE_INFO_TYPE
    DriverMode mode;
};
static_assert(sizeof(DriverPath) == 160);
static_assert(offsetof(DriverPath, sourceId) == 0);
static_assert(offsetof(DriverPath, uid) == 4);
static_assert(offsetof(DriverPath, ordinal) == 8);
static_assert(offsetof(DriverPath, modeInfoType) == 12);
static_assert(offsetof(DriverPath, mode) == 16);

inline constexpr std::uint32_t kMaxDriverPaths = 3;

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

#pragma pack(pop)

// The configuration block lives in the SDK (kelpdev/blocks.h).
using ::OVO_DISPLAY_CONFIG;
using ::OVO_DISPLAY_CONFIG_PATH;
inline constexpr std::size_t kDisplayConfigPaths = kOvoDisplayConfigPaths;

// The escape that reads the driver's current topology.
inline constexpr std::uint32_t kEscapeCurrentTopology = 0x59;
inline constexpr std::size_t kCurrentTopologyPayloadSize = 504;
// Where the topology record sits in the 0x59 payload (after code and status).
inline constexpr std::size_t kTopologyOffsetInCurrentPayload = 8;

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
// record's path count is 0 and the result S_OK; when the caller's record
// does not fit its array (wrong element type, too few elements, too many
// paths) nothing is read from it, the path count is 0 and the result
// E_INVALIDARG.
HRESULT DriverTopologyFromTopology(const OVO_TOPOLOGY& topology, DisplayTranslator& translator,
                                   DriverTopology* out) noexcept;

// OVO_DISPLAY_CONFIG -> OVO_TOPOLOGY with a fresh SAFEARRAY of OVO_PATH_INFO
// (lower bound 0) that the caller destroys. When the record information or
// the array cannot be had, `topology->pSafePathInfo` stays null, `header`
// (the topology's error report) gets ErrorOccured 1, and the result is the
// failure.
HRESULT TopologyFromDisplayConfig(const OVO_DISPLAY_CONFIG& config, OVO_TOPOLOGY* topology,
                                  OVODriver_ERROR* header) noexcept;

// Position of a path in the ordered list: ordinal - 1, with 0 taken as 1.
// Ordinals the driver reports beyond the list give nothing.
std::optional<std::size_t> EntryOfOrdinal(std::uint32_t ordinal, std::size_t entries) noexcept;

}  // namespace kelp::config
