// The operation catalog: the 115 operation GUIDs in row order with the block
// sizes each direction accepts. It is a constant of the build, so that the
// handler table is checked against it when it is compiled.
#pragma once

#include "kelpdev/kelpdev.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kelp::service {

// The kind decides which of a rule's two sizes MatchSize reads and how many handlers a direction
// can have: none for None, one for Fixed and Any, two for Either and FixedOrAtLeast. A kind added
// here needs its own case in MatchSize, since without one the switch falls through to the last
// return and refuses every size.
enum class SizeKind : std::uint8_t {
    None,            // no handler in this direction
    Fixed,           // exactly `first`
    // The place in the rule, not the magnitude, ties a size to its handler: row 4's get is
    // {Either, 48, 40}, so 48 bytes select handler 0 and 40 bytes handler 1.
    Either,          // `first` or `second`, each with its own handler
    // Row 11's get is {FixedOrAtLeast, 20072, 20464}: 20072 selects handler 0, 20464 or 30000
    // selects handler 1, and 20100 is refused.
    FixedOrAtLeast,  // `first`, or any other size of at least `second` (second handler)
    // Neither size of the rule is read, so the catalog writes both as 0. A handler behind such a
    // rule (the puts of rows 61 and 109) can be given a block of a single byte and has to check
    // the length itself before it reads further.
    Any,             // any size of at least one byte
};

// Sizes are in bytes. `second` has a meaning only for Either and FixedOrAtLeast; the catalog's
// other rules leave it at 0.
struct SizeRule {
    // None as the default makes an empty rule refuse everything, so a direction has to be opened
    // explicitly.
    SizeKind kind = SizeKind::None;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

// Which of a row's handlers a block size selects: 0 the first, 1 the second,
// -1 when the size is not accepted (or the direction has no handler).
constexpr int MatchSize(const SizeRule& rule, LONG cb) noexcept {
    // The size arrives signed, so zero and negative values must go before the cast below. Without
    // this test -1 would become 4294967295, which an Any rule accepts and which also passes the
    // "at least" test of row 11.
    if (cb < 1) return -1;
    const auto size = static_cast<std::uint32_t>(cb);
    switch (rule.kind) {
    case SizeKind::None:
        // The answer is the same as for a wrong size; a caller that must tell the two apart has to
        // look at rule.kind.
        return -1;
    case SizeKind::Fixed:
        return size == rule.first ? 0 : -1;
    case SizeKind::Either:
        // The first size is tested first, so a rule with two equal sizes would select handler 0.
        if (size == rule.first) return 0;
        return size == rule.second ? 1 : -1;
    case SizeKind::FixedOrAtLeast:
        // Sizes between the short form and the extended minimum are neither.
        if (size == rule.first) return 0;
        // Only sizes other than `first` get here. The exact match above therefore wins even in a
        // rule whose `first` is larger than its `second`, and `first` never reaches the second
        // handler.
        return size >= rule.second ? 1 : -1;
    case SizeKind::Any:
        return 0;
    }
    // Reached only by a kind that is none of the enumerators; it is refused like a size that does
    // not fit.
    return -1;
}

// One row of the catalog. The row number is not stored: it is the position in the array, and the
// numbers written beside the entries are only comments. The entries are filled in by position, and
// `get` and `put` have the same type, so swapping the two still compiles and silently exchanges
// the directions.
struct OperationRow {
    // The key FindOperation searches by. If two rows carried the same GUID, only the earlier one
    // would be found.
    GUID guid;
    const char* name;        // the name of the GUID constant in kelpdev/operations.h
    // The two directions are independent and may differ within a row: row 11 takes two forms for a
    // get but only 20072 bytes for a put.
    SizeRule get;
    SizeRule put;
    // The rows that set this (88, 95 to 98, 102 and 103) have kNone in both directions, so
    // MatchSize refuses every block size for them. The text can list several methods, as row 102
    // does, and so cannot be compared with a single method name.
    const char* reservedFor; // interface method the row is reserved for, or nullptr
    const char* role;        // a few words on what the operation does
};

// The count is stated here, not taken from the list, and must be changed together with it. A row
// too many does not compile, but a row too few leaves a zero-filled one at the end, with a zero
// GUID, null texts and no handlers, which a search for GUID_NULL would then find.
inline constexpr std::size_t kOperationCount = 115;

// The empty braces take the member defaults, which gives {SizeKind::None, 0, 0}. It fills the cell
// of a direction that has no handler.
inline constexpr SizeRule kNone{};

// Row order is part of the contract: the handler table and the structured
// methods address operations by row.
inline constexpr std::array<OperationRow, kOperationCount> kOperationCatalog = {{
    /*   0 */ {OVO_GUID_RELEASE_VERSION, "OVO_GUID_RELEASE_VERSION", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "package release version numbers"},
    /*   1 */ {OVO_GUID_CURRENT_DEVICE_NAME, "OVO_GUID_CURRENT_DEVICE_NAME", {SizeKind::Fixed, 40, 0}, {SizeKind::Fixed, 40, 0}, nullptr, "current display device name"},
    /*   2 */ {OVO_GUID_DRIVER_USABLE, "OVO_GUID_DRIVER_USABLE", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "whether the driver is usable"},
    /*   3 */ {OVO_GUID_ADAPTER_FAMILY, "OVO_GUID_ADAPTER_FAMILY", {SizeKind::Fixed, 40, 0}, kNone, nullptr, "adapter family code"},
    /*   4 */ {OVO_GUID_DRIVER_VERSION, "OVO_GUID_DRIVER_VERSION", {SizeKind::Either, 48, 40}, kNone, nullptr, "driver version, as numbers or as text"},
    /*   5 */ {OVO_GUID_DISPLAY_DEVICE_MASKS, "OVO_GUID_DISPLAY_DEVICE_MASKS", {SizeKind::Fixed, 40, 0}, kNone, nullptr, "device masks of all displays and of categories 1 and 2"},
    /*   6 */ {OVO_GUID_DISPLAY_CATEGORY, "OVO_GUID_DISPLAY_CATEGORY", {SizeKind::Fixed, 40, 0}, kNone, nullptr, "category (first or second display) of a display"},
    /*   7 */ {OVO_GUID_DISPLAY_STORED_MODE, "OVO_GUID_DISPLAY_STORED_MODE", {SizeKind::Fixed, 88, 0}, {SizeKind::Fixed, 88, 0}, nullptr, "stored size, colour depth and refresh rate of a display"},
    /*   8 */ {OVO_GUID_DISPLAY_CONFIG, "OVO_GUID_DISPLAY_CONFIG", {SizeKind::Fixed, 424, 0}, {SizeKind::Fixed, 424, 0}, nullptr, "current display configuration"},
    /*   9 */ {OVO_GUID_VALIDATE_ARRANGEMENT, "OVO_GUID_VALIDATE_ARRANGEMENT", {SizeKind::Fixed, 304, 0}, kNone, nullptr, "validate an arrangement with its modes"},
    /*  10 */ {OVO_GUID_SUPPORTED_ARRANGEMENTS, "OVO_GUID_SUPPORTED_ARRANGEMENTS", {SizeKind::Fixed, 189600, 0}, kNone, nullptr, "supported arrangements"},
    /*  11 */ {OVO_GUID_ARRANGEMENT_MODE_TABLE, "OVO_GUID_ARRANGEMENT_MODE_TABLE", {SizeKind::FixedOrAtLeast, 20072, 20464}, {SizeKind::Fixed, 20072, 0}, nullptr, "mode list of an arrangement; set an arrangement"},
    /*  12 */ {OVO_GUID_PANEL_CENTRING, "OVO_GUID_PANEL_CENTRING", {SizeKind::Fixed, 64, 0}, kNone, nullptr, "native panel size and centring offsets"},
    /*  13 */ {OVO_GUID_REFRESH_RATES, "OVO_GUID_REFRESH_RATES", {SizeKind::Fixed, 72, 0}, {SizeKind::Fixed, 72, 0}, nullptr, "refresh rates offered; stored refresh rate"},
    /*  14 */ {OVO_GUID_DISPLAY_SCALING, "OVO_GUID_DISPLAY_SCALING", {SizeKind::Either, 40, 144}, {SizeKind::Either, 40, 144}, nullptr, "scaling of a display"},
    /*  15 */ {OVO_GUID_ACPI_HOTKEY_DISPLAY_CHANGED, "OVO_GUID_ACPI_HOTKEY_DISPLAY_CHANGED", {SizeKind::Fixed, 32, 0}, {SizeKind::Fixed, 32, 0}, nullptr, "hotkey display-change marker"},
    /*  16 */ {OVO_GUID_NEXT_DISPLAYS, "OVO_GUID_NEXT_DISPLAYS", {SizeKind::Fixed, 48, 0}, {SizeKind::Fixed, 48, 0}, nullptr, "displays chosen for the next switch"},
    /*  17 */ {OVO_GUID_MONITOR_DATA_BLOCK, "OVO_GUID_MONITOR_DATA_BLOCK", {SizeKind::Fixed, 296, 0}, kNone, nullptr, "monitor EDID data block read"},
    /*  18 */ {OVO_GUID_GAMMA_RAMP, "OVO_GUID_GAMMA_RAMP", {SizeKind::Fixed, 1568, 0}, {SizeKind::Fixed, 1568, 0}, nullptr, "gamma ramp"},
    /*  19 */ {OVO_GUID_DRIVER_ESCAPE_30, "OVO_GUID_DRIVER_ESCAPE_30", {SizeKind::Fixed, 56, 0}, {SizeKind::Fixed, 56, 0}, nullptr, "driver values of escape 30"},
    /*  20 */ {OVO_GUID_DISPLAY_ROTATION, "OVO_GUID_DISPLAY_ROTATION", {SizeKind::Fixed, 40, 0}, {SizeKind::Fixed, 40, 0}, nullptr, "rotation of one display"},
    /*  21 */ {OVO_GUID_ROTATION_SWITCH, "OVO_GUID_ROTATION_SWITCH", {SizeKind::Fixed, 32, 0}, {SizeKind::Fixed, 32, 0}, nullptr, "rotation switched on or off"},
    /*  22 */ {OVO_GUID_ROTATION_POLICY, "OVO_GUID_ROTATION_POLICY", {SizeKind::Fixed, 40, 0}, {SizeKind::Fixed, 40, 0}, nullptr, "rotation policy of a display"},
    /*  23 */ {OVO_GUID_OPENGL_SETTINGS, "OVO_GUID_OPENGL_SETTINGS", {SizeKind::Fixed, 88, 0}, {SizeKind::Fixed, 88, 0}, nullptr, "OpenGL driver options"},
    /*  24 */ {OVO_GUID_POWER_SOURCE, "OVO_GUID_POWER_SOURCE", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "power source (line or battery)"},
    /*  25 */ {OVO_GUID_POWER_SAVING_SETTINGS, "OVO_GUID_POWER_SAVING_SETTINGS", {SizeKind::Fixed, 208, 0}, {SizeKind::Fixed, 208, 0}, nullptr, "graphics power-saving settings per power source"},
    /*  26 */ {OVO_GUID_DRIVER_SWITCH_ESCAPE_26, "OVO_GUID_DRIVER_SWITCH_ESCAPE_26", kNone, {SizeKind::Fixed, 32, 0}, nullptr, "driver switch of escape 26"},
    /*  27 */ {OVO_GUID_GRAPHICS_MEMORY, "OVO_GUID_GRAPHICS_MEMORY", {SizeKind::Fixed, 40, 0}, kNone, nullptr, "graphics memory sizes"},
    /*  28 */ {OVO_GUID_MONITOR_I2C_TRANSACTION, "OVO_GUID_MONITOR_I2C_TRANSACTION", {SizeKind::Fixed, 184, 0}, {SizeKind::Fixed, 184, 0}, nullptr, "monitor DDC/CI and I2C transaction"},
    /*  29 */ {OVO_GUID_DRIVER_CAPABILITY_BIT, "OVO_GUID_DRIVER_CAPABILITY_BIT", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "capability bit of the driver capability record"},
    /*  30 */ {OVO_GUID_DEFAULT_PERSISTENCE, "OVO_GUID_DEFAULT_PERSISTENCE", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "default persistence setting"},
    /*  31 */ {OVO_GUID_DRIVER_ESCAPE_14, "OVO_GUID_DRIVER_ESCAPE_14", kNone, {SizeKind::Fixed, 40, 0}, nullptr, "driver setting of escape 14"},
    /*  32 */ {OVO_GUID_TV_PICTURE_PROPERTIES, "OVO_GUID_TV_PICTURE_PROPERTIES", {SizeKind::Fixed, 176, 0}, {SizeKind::Fixed, 176, 0}, nullptr, "TV picture properties"},
    /*  33 */ {OVO_GUID_TV_SETTINGS_UNSUPPORTED, "OVO_GUID_TV_SETTINGS_UNSUPPORTED", {SizeKind::Fixed, 312, 0}, {SizeKind::Fixed, 312, 0}, nullptr, "TV settings (not supported)"},
    /*  34 */ {OVO_GUID_TV_STANDARD, "OVO_GUID_TV_STANDARD", {SizeKind::Fixed, 360, 0}, {SizeKind::Fixed, 360, 0}, nullptr, "TV standard and format"},
    /*  35 */ {OVO_GUID_TV_FORMATS_UNSUPPORTED, "OVO_GUID_TV_FORMATS_UNSUPPORTED", {SizeKind::Fixed, 1632, 0}, kNone, nullptr, "TV format list (not supported)"},
    /*  36 */ {OVO_GUID_SYNC_DISPLAY_SETTINGS, "OVO_GUID_SYNC_DISPLAY_SETTINGS", kNone, {SizeKind::Fixed, 32, 0}, nullptr, "resynchronise stored display sizes and flags"},
    /*  37 */ {OVO_GUID_MODE_LIST, "OVO_GUID_MODE_LIST", {SizeKind::Fixed, 20048, 0}, kNone, nullptr, "mode list"},
    /*  38 */ {OVO_GUID_ADAPTER_QUERY_ESCAPE_13, "OVO_GUID_ADAPTER_QUERY_ESCAPE_13", {SizeKind::Fixed, 104, 0}, kNone, nullptr, "adapter-wide GUID-addressed driver query"},
    /*  39 */ {OVO_GUID_PANEL_STATE, "OVO_GUID_PANEL_STATE", {SizeKind::Fixed, 96, 0}, {SizeKind::Fixed, 96, 0}, nullptr, "built-in panel state; forced panel mode re-set"},
    /*  40 */ {OVO_GUID_DRIVER_ESCAPE_63, "OVO_GUID_DRIVER_ESCAPE_63", {SizeKind::Fixed, 40, 0}, {SizeKind::Fixed, 40, 0}, nullptr, "driver status and setting of escape 63"},
    /*  41 */ {OVO_GUID_VALIDATE_ADVISE_CONFIG, "OVO_GUID_VALIDATE_ADVISE_CONFIG", {SizeKind::Fixed, 880, 0}, kNone, nullptr, "validate and advise a display configuration"},
    /*  42 */ {OVO_GUID_SWITCH_TO_SINGLE_DISPLAY, "OVO_GUID_SWITCH_TO_SINGLE_DISPLAY", {SizeKind::Fixed, 32, 0}, {SizeKind::Fixed, 32, 0}, nullptr, "pending switch to a single display"},
    /*  43 */ {OVO_GUID_DRIVER_ESCAPE_40, "OVO_GUID_DRIVER_ESCAPE_40", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "driver value of escape 40"},
    /*  44 */ {OVO_GUID_DISPLAY_CAPABILITIES, "OVO_GUID_DISPLAY_CAPABILITIES", {SizeKind::Fixed, 72, 0}, kNone, nullptr, "display capability query"},
    /*  45 */ {OVO_GUID_COLOUR_CAPABILITIES, "OVO_GUID_COLOUR_CAPABILITIES", {SizeKind::Fixed, 48, 0}, kNone, nullptr, "colour capability words"},
    /*  46 */ {OVO_GUID_ALL_DISPLAYS_ROTATION, "OVO_GUID_ALL_DISPLAYS_ROTATION", {SizeKind::Fixed, 88, 0}, {SizeKind::Fixed, 88, 0}, nullptr, "rotation of all displays at once"},
    /*  47 */ {OVO_GUID_DISPLAY_COLOUR_DATA, "OVO_GUID_DISPLAY_COLOUR_DATA", {SizeKind::Fixed, 96, 0}, {SizeKind::Fixed, 96, 0}, nullptr, "per-display colour data"},
    /*  48 */ {OVO_GUID_DRIVER_STRING_ESCAPE_44, "OVO_GUID_DRIVER_STRING_ESCAPE_44", kNone, {SizeKind::Fixed, 288, 0}, nullptr, "driver text setting of escape 44"},
    /*  49 */ {OVO_GUID_PROPOSED_ARRANGEMENT, "OVO_GUID_PROPOSED_ARRANGEMENT", {SizeKind::Fixed, 472, 0}, kNone, nullptr, "arrangement proposed by the driver"},
    /*  50 */ {OVO_GUID_PROPOSED_DISPLAY_ARRANGEMENT, "OVO_GUID_PROPOSED_DISPLAY_ARRANGEMENT", {SizeKind::Fixed, 472, 0}, kNone, nullptr, "arrangement proposed for one display"},
    /*  51 */ {OVO_GUID_DISPLAY_UID_LOOKUP, "OVO_GUID_DISPLAY_UID_LOOKUP", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "display-device mask and UID translation"},
    /*  52 */ {OVO_GUID_BOOT_EVENT, "OVO_GUID_BOOT_EVENT", {SizeKind::Fixed, 56, 0}, {SizeKind::Fixed, 56, 0}, nullptr, "boot event"},
    /*  53 */ {OVO_GUID_PERSISTENCE_DISABLE_BY_SDK, "OVO_GUID_PERSISTENCE_DISABLE_BY_SDK", {SizeKind::Fixed, 32, 0}, {SizeKind::Fixed, 32, 0}, nullptr, "persistence disabled by the SDK"},
    /*  54 */ {OVO_GUID_TMM_ACTIVE, "OVO_GUID_TMM_ACTIVE", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "TMM active state"},
    /*  55 */ {OVO_GUID_VENDOR_INFOFRAME, "OVO_GUID_VENDOR_INFOFRAME", {SizeKind::Fixed, 88, 0}, {SizeKind::Fixed, 88, 0}, nullptr, "vendor InfoFrame"},
    /*  56 */ {OVO_GUID_COMPLETE_PROPOSED_ARRANGEMENT, "OVO_GUID_COMPLETE_PROPOSED_ARRANGEMENT", {SizeKind::Fixed, 472, 0}, kNone, nullptr, "driver's completion of a proposed arrangement"},
    /*  57 */ {OVO_GUID_ADAPTER_COMMAND_ESCAPE_13, "OVO_GUID_ADAPTER_COMMAND_ESCAPE_13", kNone, {SizeKind::Fixed, 88, 0}, nullptr, "adapter-wide GUID-addressed driver command"},
    /*  58 */ {OVO_GUID_FEATURE_TEST_CONTROL, "OVO_GUID_FEATURE_TEST_CONTROL", {SizeKind::Fixed, 48, 0}, {SizeKind::Fixed, 48, 0}, nullptr, "feature test control word"},
    /*  59 */ {OVO_GUID_DRIVER_ESCAPE_48, "OVO_GUID_DRIVER_ESCAPE_48", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "driver value of escape 48"},
    /*  60 */ {OVO_GUID_DRIVER_PARAMETER, "OVO_GUID_DRIVER_PARAMETER", {SizeKind::Fixed, 560, 0}, {SizeKind::Fixed, 560, 0}, nullptr, "named driver parameter value"},
    /*  61 */ {OVO_GUID_DRIVER_COMMAND_ESCAPE_53, "OVO_GUID_DRIVER_COMMAND_ESCAPE_53", kNone, {SizeKind::Any, 0, 0}, nullptr, "driver command of escape 53"},
    /*  62 */ {OVO_GUID_DRIVER_ESCAPE_52, "OVO_GUID_DRIVER_ESCAPE_52", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "driver values of escape 52"},
    /*  63 */ {OVO_GUID_FAKE_DISPLAYS, "OVO_GUID_FAKE_DISPLAYS", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "fake display switches"},
    /*  64 */ {OVO_GUID_DRIVER_ESCAPE_54, "OVO_GUID_DRIVER_ESCAPE_54", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "driver bytes of escape 54"},
    /*  65 */ {OVO_GUID_CUSTOM_MODE_LIST, "OVO_GUID_CUSTOM_MODE_LIST", {SizeKind::Fixed, 28040, 0}, {SizeKind::Fixed, 28040, 0}, nullptr, "custom-mode list of a display"},
    /*  66 */ {OVO_GUID_ADD_CUSTOM_MODE, "OVO_GUID_ADD_CUSTOM_MODE", kNone, {SizeKind::Fixed, 120, 0}, nullptr, "add a custom mode"},
    /*  67 */ {OVO_GUID_CUSTOM_MODE_TIMING, "OVO_GUID_CUSTOM_MODE_TIMING", {SizeKind::Fixed, 120, 0}, kNone, nullptr, "detailed timing for a basic mode"},
    /*  68 */ {OVO_GUID_MEDIA_SETTINGS, "OVO_GUID_MEDIA_SETTINGS", {SizeKind::Fixed, 544, 0}, {SizeKind::Fixed, 544, 0}, nullptr, "media (video) settings"},
    /*  69 */ {OVO_GUID_DISPLAY_ESCAPE_64, "OVO_GUID_DISPLAY_ESCAPE_64", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "per-display driver byte of escape 64"},
    /*  70 */ {OVO_GUID_DRIVER_ESCAPE_65, "OVO_GUID_DRIVER_ESCAPE_65", {SizeKind::Fixed, 48, 0}, {SizeKind::Fixed, 48, 0}, nullptr, "driver values of escape 65"},
    /*  71 */ {OVO_GUID_DRIVER_ESCAPE_66, "OVO_GUID_DRIVER_ESCAPE_66", {SizeKind::Fixed, 296, 0}, kNone, nullptr, "driver record of escape 66"},
    /*  72 */ {OVO_GUID_DRIVER_SCALING_VALUES, "OVO_GUID_DRIVER_SCALING_VALUES", {SizeKind::Fixed, 56, 0}, {SizeKind::Fixed, 56, 0}, nullptr, "three driver scaling values of a display"},
    /*  73 */ {OVO_GUID_DRIVER_PARAMETER_BLOB, "OVO_GUID_DRIVER_PARAMETER_BLOB", {SizeKind::Fixed, 2600, 0}, {SizeKind::Fixed, 2600, 0}, nullptr, "named driver parameter data"},
    /*  74 */ {OVO_GUID_DRIVER_ESCAPE_69, "OVO_GUID_DRIVER_ESCAPE_69", {SizeKind::Fixed, 40, 0}, kNone, nullptr, "driver values of escape 69"},
    /*  75 */ {OVO_GUID_MULTI_DISPLAY_MODE_LIST, "OVO_GUID_MULTI_DISPLAY_MODE_LIST", {SizeKind::Either, 20056, 20072}, kNone, nullptr, "mode list of up to four displays"},
    /*  76 */ {OVO_GUID_DISPLAY_FEATURE_SET, "OVO_GUID_DISPLAY_FEATURE_SET", {SizeKind::Fixed, 104, 0}, {SizeKind::Fixed, 104, 0}, nullptr, "display feature set"},
    /*  77 */ {OVO_GUID_COLOUR_MATRICES, "OVO_GUID_COLOUR_MATRICES", {SizeKind::Fixed, 232, 0}, {SizeKind::Fixed, 232, 0}, nullptr, "colour matrices of a display"},
    /*  78 */ {OVO_GUID_SETTINGS_3D, "OVO_GUID_SETTINGS_3D", {SizeKind::Fixed, 72, 0}, {SizeKind::Fixed, 72, 0}, nullptr, "3D rendering settings"},
    /*  79 */ {OVO_GUID_DISPLAY_ESCAPE_70, "OVO_GUID_DISPLAY_ESCAPE_70", {SizeKind::Fixed, 40, 0}, {SizeKind::Fixed, 40, 0}, nullptr, "per-display driver values of escape 70"},
    /*  80 */ {OVO_GUID_DISPLAY_ESCAPE_72, "OVO_GUID_DISPLAY_ESCAPE_72", {SizeKind::Fixed, 72, 0}, {SizeKind::Fixed, 72, 0}, nullptr, "per-display driver record of escape 72"},
    /*  81 */ {OVO_GUID_DISPLAY_PAIRING, "OVO_GUID_DISPLAY_PAIRING", {SizeKind::Fixed, 88, 0}, {SizeKind::Fixed, 88, 0}, nullptr, "display pairing list"},
    /*  82 */ {OVO_GUID_ADAPTER_TYPE, "OVO_GUID_ADAPTER_TYPE", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "adapter type"},
    /*  83 */ {OVO_GUID_DISPLAY_DEVICE_LIST, "OVO_GUID_DISPLAY_DEVICE_LIST", {SizeKind::Fixed, 2624, 0}, kNone, nullptr, "display device names"},
    /*  84 */ {OVO_GUID_OTHER_ADAPTER_CONFIG, "OVO_GUID_OTHER_ADAPTER_CONFIG", {SizeKind::Fixed, 424, 0}, {SizeKind::Fixed, 424, 0}, nullptr, "configuration kept for the other adapter"},
    /*  85 */ {OVO_GUID_WRITE_OTHER_ADAPTER_CONFIG, "OVO_GUID_WRITE_OTHER_ADAPTER_CONFIG", kNone, {SizeKind::Fixed, 424, 0}, nullptr, "write the configuration kept for the other adapter"},
    /*  86 */ {OVO_GUID_ADAPTER_NAME, "OVO_GUID_ADAPTER_NAME", {SizeKind::Fixed, 552, 0}, kNone, nullptr, "adapter name"},
    /*  87 */ {OVO_GUID_PROFILE, "OVO_GUID_PROFILE", {SizeKind::Fixed, 2624, 0}, {SizeKind::Fixed, 2624, 0}, nullptr, "save, get, rename or delete a profile"},
    /*  88 */ {OVO_GUID_PROFILE_LIST, "OVO_GUID_PROFILE_LIST", kNone, kNone, "GetProfileList", "profile name lists"},
    /*  89 */ {OVO_GUID_DP_AUX_CHANNEL, "OVO_GUID_DP_AUX_CHANNEL", {SizeKind::Fixed, 56, 0}, {SizeKind::Fixed, 56, 0}, nullptr, "DisplayPort auxiliary channel"},
    /*  90 */ {OVO_GUID_DRIVER_POWER_OPTION, "OVO_GUID_DRIVER_POWER_OPTION", {SizeKind::Fixed, 56, 0}, {SizeKind::Fixed, 56, 0}, nullptr, "driver power option"},
    /*  91 */ {OVO_GUID_S3D_MODES, "OVO_GUID_S3D_MODES", {SizeKind::Fixed, 600, 0}, kNone, nullptr, "3D modes of a display"},
    /*  92 */ {OVO_GUID_S3D_SWITCH, "OVO_GUID_S3D_SWITCH", kNone, {SizeKind::Fixed, 64, 0}, nullptr, "switch 3D on or off"},
    /*  93 */ {OVO_GUID_DRIVER_SWITCH_ESCAPE_93, "OVO_GUID_DRIVER_SWITCH_ESCAPE_93", kNone, {SizeKind::Fixed, 32, 0}, nullptr, "driver switch of escape 93"},
    /*  94 */ {OVO_GUID_GPU_SWITCH_STATE, "OVO_GUID_GPU_SWITCH_STATE", {SizeKind::Fixed, 40, 0}, kNone, nullptr, "graphics switch state"},
    /*  95 */ {OVO_GUID_CURRENT_SYSTEM_CONFIG, "OVO_GUID_CURRENT_SYSTEM_CONFIG", kNone, kNone, "GetCurrentSystemConfig", "current configuration as a topology"},
    /*  96 */ {OVO_GUID_MODE_ENUM, "OVO_GUID_MODE_ENUM", kNone, kNone, "GetModeEnumArgs", "mode enumeration"},
    /*  97 */ {OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE, "OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE", kNone, kNone, "ValidateOrAdviseCfgModeArgs", "validate or advise a topology"},
    /*  98 */ {OVO_GUID_OPTIMAL_MODE, "OVO_GUID_OPTIMAL_MODE", kNone, kNone, "GetOptimalMode", "optimal mode"},
    /*  99 */ {OVO_GUID_COLOUR_GAMUT, "OVO_GUID_COLOUR_GAMUT", {SizeKind::Fixed, 88, 0}, {SizeKind::Fixed, 88, 0}, nullptr, "colour-gamut and enhancement matrices"},
    /* 100 */ {OVO_GUID_DRIVER_ESCAPE_95, "OVO_GUID_DRIVER_ESCAPE_95", kNone, {SizeKind::Fixed, 32, 0}, nullptr, "driver byte of escape 95"},
    /* 101 */ {OVO_GUID_DISPLAY_POWER_FEATURE, "OVO_GUID_DISPLAY_POWER_FEATURE", {SizeKind::Fixed, 40, 0}, {SizeKind::Fixed, 40, 0}, nullptr, "display power feature"},
    /* 102 */ {OVO_GUID_DP_TOPOLOGY, "OVO_GUID_DP_TOPOLOGY", kNone, kNone, "GetCompleteDPTopology, GetLeafDeviceNames, SetDPTopology", "DisplayPort topology"},
    /* 103 */ {OVO_GUID_SYSTEM_VERSIONS, "OVO_GUID_SYSTEM_VERSIONS", kNone, kNone, "GetSystemVersionsInfo", "graphics API versions"},
    /* 104 */ {OVO_GUID_AUDIO_WITHOUT_VIDEO, "OVO_GUID_AUDIO_WITHOUT_VIDEO", {SizeKind::Fixed, 64, 0}, {SizeKind::Fixed, 64, 0}, nullptr, "audio without video"},
    /* 105 */ {OVO_GUID_ROTATION_CAPS, "OVO_GUID_ROTATION_CAPS", {SizeKind::Fixed, 144, 0}, kNone, nullptr, "rotation capabilities"},
    /* 106 */ {OVO_GUID_CONNECTED_STANDBY, "OVO_GUID_CONNECTED_STANDBY", {SizeKind::Fixed, 32, 0}, kNone, nullptr, "connected-standby platform"},
    /* 107 */ {OVO_GUID_COLLAGE_BEZEL, "OVO_GUID_COLLAGE_BEZEL", {SizeKind::Fixed, 424, 0}, kNone, nullptr, "collage bezel query"},
    /* 108 */ {OVO_GUID_MONITOR_COLOUR_VALUES, "OVO_GUID_MONITOR_COLOUR_VALUES", {SizeKind::Fixed, 40, 0}, {SizeKind::Fixed, 40, 0}, nullptr, "monitor colour values (colour escape, selector 3)"},
    /* 109 */ {OVO_GUID_RESTORE_DEFAULTS, "OVO_GUID_RESTORE_DEFAULTS", kNone, {SizeKind::Any, 0, 0}, nullptr, "restore default display settings"},
    /* 110 */ {OVO_GUID_DESKTOP_POSITION, "OVO_GUID_DESKTOP_POSITION", {SizeKind::Fixed, 40, 0}, kNone, nullptr, "desktop position of a display"},
    /* 111 */ {OVO_GUID_COLOUR_ENHANCEMENT, "OVO_GUID_COLOUR_ENHANCEMENT", {SizeKind::Fixed, 56, 0}, {SizeKind::Fixed, 56, 0}, nullptr, "display colour enhancement"},
    /* 112 */ {OVO_GUID_COLOUR_OPTION, "OVO_GUID_COLOUR_OPTION", {SizeKind::Fixed, 32, 0}, {SizeKind::Fixed, 32, 0}, nullptr, "one-byte colour option"},
    /* 113 */ {OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106, "OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106", {SizeKind::Fixed, 48, 0}, {SizeKind::Fixed, 48, 0}, nullptr, "per-display values of interface escape 106"},
    /* 114 */ {OVO_GUID_COLOUR_ENHANCEMENT_CAPS, "OVO_GUID_COLOUR_ENHANCEMENT_CAPS", {SizeKind::Fixed, 40, 0}, {SizeKind::Fixed, 40, 0}, nullptr, "colour enhancement capability"},
}};

// Both ways of comparing give the same answer, because a GUID's fields (4, 2, 2 and 8 bytes) fill
// its 16 bytes without padding. The split is needed because std::memcmp cannot run in a constant
// expression. In this header the only caller is the compile-time branch of FindOperation; its
// run-time search uses CompareGuid instead.
constexpr bool SameGuid(const GUID& a, const GUID& b) noexcept {
    // At run time the caller's GUID is compared as the 16 bytes it is.
    if (!std::is_constant_evaluated()) return std::memcmp(&a, &b, sizeof(GUID)) == 0;
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    // Data4 is an array, and == on two arrays would compare their addresses, so the bytes are
    // compared one at a time.
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

namespace detail {

// GUIDs in the order of their fields, for the dispatch's lookup.
constexpr int CompareGuid(const GUID& a, const GUID& b) noexcept {
    // The order is that of the field values, not of the bytes in memory. On a little-endian
    // machine memcmp would put 0x00000100 before 0x00000001, since its lowest byte comes first and
    // is smaller. The table is sorted with this function, so a search of it must use this function
    // too. The result comes from comparisons because a difference can have the wrong sign:
    // 0xFFFFFFFF - 0, taken as an int, is -1.
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1 ? -1 : 1;
    // A later field counts only when all earlier ones are equal, so a smaller Data2 never
    // outweighs a larger Data1.
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2 ? -1 : 1;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3 ? -1 : 1;
    // The first byte that differs decides: a Data4 starting 1, 9 sorts before one starting 2, 0.
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i] ? -1 : 1;
    }
    // Zero means that all 16 bytes agree, so this result and SameGuid's true always go together.
    return 0;
}

// The catalog's rows sorted by GUID, equal GUIDs in row order, so that a
// binary search finds the first row of a GUID as a scan of the catalog would.
static_assert(kOperationCount <= 256);
// Holds each row number from 0 to 114 once. The row numbers are sorted instead of the rows,
// because the order of the rows themselves is fixed by contract. The lambda runs while compiling,
// so the table needs no start-up code and follows every change to the catalog by itself. One byte
// per entry is enough as long as the assertion above holds.
inline constexpr std::array<std::uint8_t, kOperationCount> kRowsByGuid = [] {
    std::array<std::uint8_t, kOperationCount> rows{};
    // Starting from plain row order matters: the sort below never moves a row past an equal one,
    // so equal GUIDs stay in the order laid down here.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i);
    // An insertion sort: at the start of each pass the entries before i are already in order, and
    // the pass puts entry i in its place among them. With GUIDs C, A, B in rows 0, 1, 2 the table
    // goes from 0,1,2 to 1,0,2 and then to 1,2,0. For 115 rows that is at most 6555 comparisons,
    // all of them done by the compiler, whose limit on constant evaluation a much longer catalog
    // could reach.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Kept aside because the first shift below overwrites this slot.
        const std::uint8_t row = rows[i];
        std::size_t j = i;
        // The test j > 0 has to come first, as it guards the read of rows[j - 1]. The comparison
        // is strict so that the walk stops at an equal GUID; with <= the later of two equal rows
        // would end up in front, and the search would return it instead of the first.
        for (; j > 0 && CompareGuid(kOperationCatalog[row].guid, kOperationCatalog[rows[j - 1]].guid) < 0; --j) {
            rows[j] = rows[j - 1];
        }
        // j is now 0 or stands just behind the first entry that is not greater. If nothing was
        // shifted, this writes the same value back.
        rows[j] = row;
    }
    return rows;
}();

}  // namespace detail

// Row of the first catalog GUID equal to `guid`, or -1.
constexpr int FindOperation(const GUID& guid) noexcept {
    // The compile-time branch does without std::memcpy, which a constant expression cannot call,
    // and scans the rows in order. Both branches must return the same row for the same GUID,
    // including the first of several equal ones.
    if (std::is_constant_evaluated()) {
        for (std::size_t row = 0; row < kOperationCatalog.size(); ++row) {
            // Returning at the first match is what makes the earliest row win; the sorted search
            // below has to reproduce that.
            if (SameGuid(kOperationCatalog[row].guid, guid)) return static_cast<int>(row);
        }
        return -1;
    }
    // Every call is dispatched through here: a search of the sorted rows,
    // on a copy of the caller's GUID (its block need not be aligned).
    GUID key;
    // Copying bytes asks for no alignment, whereas reading guid.Data1 through the reference would.
    // From here on only `key` is used, never `guid`.
    std::memcpy(&key, &guid, sizeof key);
    // The search keeps a half-open range: entries before `low` are less than the key, and entries
    // from `high` on are not. It ends when the two meet at the first entry that is not less. For
    // 115 entries that takes at most seven rounds.
    std::size_t low = 0;
    std::size_t high = detail::kRowsByGuid.size();
    while (low < high) {
        // Rounds down, so `middle` is always below `high`: the read that follows stays inside the
        // table, and setting `high` to `middle` always shortens the range. The first probe is
        // entry 57; if that is less than the key, the next is 58 + 57 / 2 = 86.
        const std::size_t middle = low + (high - low) / 2;
        if (detail::CompareGuid(kOperationCatalog[detail::kRowsByGuid[middle]].guid, key) < 0) {
            // The probed entry is known to be less and is left out. Without the + 1 a range from 5
            // to 6 would probe entry 5 again and again without end.
            low = middle + 1;
        } else {
            // An equal entry also comes this way and the search goes on to its left, because an
            // earlier entry may hold the same GUID. Stopping at the first equal probe could return
            // a later row of a repeated GUID.
            high = middle;
        }
    }
    // Every catalog GUID is less than the key, so `low` lies one past the last entry. This has to
    // be tested before the table is read at `low`.
    if (low == detail::kRowsByGuid.size()) return -1;
    const std::uint8_t row = detail::kRowsByGuid[low];
    // The search finds only the first GUID that is not less than the key, which for an unknown
    // GUID is simply the next greater one, so equality still has to be checked. The byte `row` and
    // -1 are both brought to int by the conditional, so -1 is returned intact.
    return detail::CompareGuid(kOperationCatalog[row].guid, key) == 0 ? row : -1;
}

// Rows reserved for the structured interface methods.
inline constexpr int kRowGetProfileList = 88;
// These constants repeat positions in the catalog and must move with it. If a row were inserted
// before this one, 95 would name what is now row 94, and the constants after it would be off by
// one in the same way.
inline constexpr int kRowGetCurrentSystemConfig = 95;
inline constexpr int kRowGetModeEnumArgs = 96;
inline constexpr int kRowValidateOrAdviseCfgModeArgs = 97;
inline constexpr int kRowGetOptimalMode = 98;
// One row stands for three methods, the two that read the DisplayPort topology or its device names
// and the one that sets it. The reserved rows are not one unbroken run: rows 99 to 101 lie between
// this one and row 98 and take ordinary blocks, so a test for a range from 95 to 103 would catch
// them too.
inline constexpr int kRowDPTopology = 102;
inline constexpr int kRowGetSystemVersionsInfo = 103;

}  // namespace kelp::service
