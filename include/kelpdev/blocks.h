// kelpdev SDK: the data block of each GetDeviceData / PutDeviceData
// operation, one struct per row and size variant, named after the
// operation's GUID constant (OVO_GUID_X -> OVO_X_DATA). Each opens with the
// error header; the layouts are the Windows x64 ones, checked field by field.
//
// Included by kelpdev/kelpdev.h after the records; do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Row 8, OVO_GUID_DISPLAY_CONFIG: the configuration block. Every change of
// the arrangement reads, edits and applies one; row 41's block holds two.

struct OVO_DISPLAY_CONFIG_PATH {
    // TV fields: meaningful only for a display bit in OVO_DISPLAY_BITS_TV; the TV
    // operations own their encoding, this record passes them through.
    std::uint32_t tvHdFormat;       // low byte used
    std::uint32_t displayBit;       // 0 = no path, ends the list
    std::uint32_t tvCurrentFormat;
    std::uint32_t tvFormatSetting;
    std::uint32_t tvDriverFormat;   // low byte used
    std::uint32_t tvFormatSetting2;
    std::uint32_t tvOverscanX;
    std::uint32_t tvOverscanY;
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;  // Hz
    std::uint16_t colorDepth;   // bits per pixel
    std::uint8_t reserved[8];
    std::uint16_t interlaced;  // 1 interlaced, 0 progressive
    std::uint16_t reserved2;
    std::int32_t left;
    std::int32_t right;
    std::int32_t top;
    std::int32_t bottom;
};
static_assert(sizeof(OVO_DISPLAY_CONFIG_PATH) == 68 && alignof(OVO_DISPLAY_CONFIG_PATH) == 4);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvHdFormat) == 0);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, displayBit) == 4);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvCurrentFormat) == 8);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvFormatSetting) == 12);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvDriverFormat) == 16);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvFormatSetting2) == 20);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvOverscanX) == 24);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, tvOverscanY) == 28);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, width) == 32);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, height) == 34);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, refreshRate) == 36);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, colorDepth) == 38);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, reserved) == 40);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, interlaced) == 48);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, left) == 52);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, right) == 56);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, top) == 60);
static_assert(offsetof(OVO_DISPLAY_CONFIG_PATH, bottom) == 64);

inline constexpr std::size_t kOvoDisplayConfigPaths = 4;

struct OVO_DISPLAY_CONFIG {
    OVODriver_ERROR header;
    std::uint32_t operatingMode;
    OVO_DISPLAY_CONFIG_PATH paths[kOvoDisplayConfigPaths];
    std::uint32_t rotation[kOvoDisplayConfigPaths];
    std::uint32_t scaling[kOvoDisplayConfigPaths];
    std::uint32_t customX[kOvoDisplayConfigPaths];
    std::uint32_t customY[kOvoDisplayConfigPaths];
    // 1 = the TV fields of the paths are to be applied (cleared after use).
    std::uint32_t tvSettingsValid;
    // Extra flags for SetDisplayConfig.
    std::uint32_t extraApplyFlags;
    std::uint32_t reserved;
    OVO_COLLAGE_CONFIG collage;
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_DISPLAY_CONFIG) == 424 && alignof(OVO_DISPLAY_CONFIG) == 8);
static_assert(offsetof(OVO_DISPLAY_CONFIG, header) == 0);
static_assert(offsetof(OVO_DISPLAY_CONFIG, operatingMode) == 24);
static_assert(offsetof(OVO_DISPLAY_CONFIG, paths) == 28);
static_assert(offsetof(OVO_DISPLAY_CONFIG, rotation) == 300);
static_assert(offsetof(OVO_DISPLAY_CONFIG, scaling) == 316);
static_assert(offsetof(OVO_DISPLAY_CONFIG, customX) == 332);
static_assert(offsetof(OVO_DISPLAY_CONFIG, customY) == 348);
static_assert(offsetof(OVO_DISPLAY_CONFIG, tvSettingsValid) == 364);
static_assert(offsetof(OVO_DISPLAY_CONFIG, extraApplyFlags) == 368);
static_assert(offsetof(OVO_DISPLAY_CONFIG, reserved) == 372);
static_assert(offsetof(OVO_DISPLAY_CONFIG, collage) == 376);
static_assert(offsetof(OVO_DISPLAY_CONFIG, reserved2) == 420);

// Operating modes (OVO_DISPLAY_CONFIG::operatingMode, OVO_TOPOLOGY::dwOpMode):
// one bit names an arrangement of displays.
enum OVO_OPERATING_MODE : std::uint32_t {
    OVO_OPMODE_SINGLE = 0x0001,
    // Two displays whose driver paths both have no source; reported by the
    // driver only.
    OVO_OPMODE_DUAL_NO_SOURCE = 0x0002,
    OVO_OPMODE_CLONE = 0x0004,
    OVO_OPMODE_EXTENDED = 0x0008,
    OVO_OPMODE_EXTENDED3 = 0x0010,
    OVO_OPMODE_CLONE3 = 0x0020,
    // A further extended arrangement; reported by the driver only, it implies
    // no number of displays.
    OVO_OPMODE_DRIVER_EXTENDED = 0x0040,
    OVO_OPMODE_COLLAGE2_LAYOUT1 = 0x0100,
    OVO_OPMODE_COLLAGE2_LAYOUT2 = 0x0200,
    OVO_OPMODE_COLLAGE3_LAYOUT1 = 0x0400,
    OVO_OPMODE_COLLAGE3_LAYOUT2 = 0x0800,
};
// Arrangements in which every display has a desktop of its own.
inline constexpr std::uint32_t OVO_OPMODES_OWN_SOURCE = 0x0058;
inline constexpr std::uint32_t OVO_OPMODES_COLLAGE = 0x0F00;

// Rotation values (OVO_DISPLAY_CONFIG::rotation, OVO_MODE_INFO::wRotation).
enum OVO_ROTATION : std::uint32_t {
    OVO_ROTATION_90 = 1,
    OVO_ROTATION_180 = 2,
    OVO_ROTATION_270 = 4,
    OVO_ROTATION_NONE = 8,
};

// Scaling values (OVO_DISPLAY_CONFIG::scaling, OVO_COMPENSATION_ARGS::wCompensation).
enum OVO_SCALING : std::uint32_t {
    // Not given: an apply takes the current scaling.
    OVO_SCALING_NOT_GIVEN = 0,
    OVO_SCALING_CENTRED = 1,
    OVO_SCALING_FULL_SCREEN = 2,
    OVO_SCALING_ASPECT_RATIO = 4,
    // The size given by the custom X and Y values.
    OVO_SCALING_CUSTOM = 8,
    // A further scaling the driver may report; applied like no scaling.
    OVO_SCALING_DRIVER_IDENTITY = 64,
};

// Groups of display-device bits.
enum OVO_DISPLAY_BITS : std::uint32_t {
    OVO_DISPLAY_BITS_GROUP1 = 0x0000000F,
    // Television outputs: the TV operations apply to them.
    OVO_DISPLAY_BITS_TV = 0x000000F0,
    OVO_DISPLAY_BITS_GROUP3 = 0x000FFF00,
    // Built-in panels, inside the third group.
    OVO_DISPLAY_BITS_BUILT_IN_PANEL = 0x0000F000,
};

// ---------------------------------------------------------------------------
// Row 14, OVO_GUID_DISPLAY_SCALING: the scaling of one display in a given
// mode and arrangement. The 144-byte form asks (Get) and sets (Put); the
// 40-byte form is the older one.

inline constexpr std::size_t kOvoScalingCustomValues = 5;

struct OVO_DISPLAY_SCALING_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBits[4];  // the arrangement's displays 1 to 4
    std::uint32_t operatingMode;   // OVO_OPERATING_MODE
    // Which display of the arrangement is meant: 1 when it is display 2, 3
    // or 4 (displaySelected[0..2]) or display 1 (display1Selected).
    std::uint32_t displaySelected[3];
    std::uint32_t display1Selected;
    std::uint32_t queryDisplayBit;  // Get: the display asked about
    // The mode.
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;
    std::uint16_t colour;  // the driver's colour-format code
    std::uint8_t carried[8];  // passed along, not read
    std::uint16_t interlaced;  // non-zero: interlaced
    std::uint16_t reserved;
    std::uint32_t scaling;       // OVO_SCALING: Get the current one, Put the one wanted
    std::uint32_t capabilities;  // Get: the scalings the display supports
    std::uint32_t preferred;     // Get: the driver's choice
    std::uint32_t cleared[2];    // Get: 0
    // The driver's custom-scaling values; customX[2] and customY[2] are the
    // custom width and height.
    std::uint32_t customX[kOvoScalingCustomValues];
    std::uint32_t customY[kOvoScalingCustomValues];
};
static_assert(sizeof(OVO_DISPLAY_SCALING_DATA) == 144 && alignof(OVO_DISPLAY_SCALING_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, displayBits) == 24);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, operatingMode) == 40);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, displaySelected) == 44);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, display1Selected) == 56);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, queryDisplayBit) == 60);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, width) == 64);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, height) == 66);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, refreshRate) == 68);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, colour) == 70);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, carried) == 72);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, interlaced) == 80);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, scaling) == 84);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, capabilities) == 88);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, preferred) == 92);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, cleared) == 96);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, customX) == 104);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, customX) + 2 * 4 == 112);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, customY) == 124);
static_assert(offsetof(OVO_DISPLAY_SCALING_DATA, customY) + 2 * 4 == 132);

struct OVO_DISPLAY_SCALING_SHORT_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint32_t reserved;
    std::uint32_t scaling;  // OVO_SCALING to set
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_DISPLAY_SCALING_SHORT_DATA) == 40 && alignof(OVO_DISPLAY_SCALING_SHORT_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_SCALING_SHORT_DATA, displayBit) == 24);
static_assert(offsetof(OVO_DISPLAY_SCALING_SHORT_DATA, scaling) == 32);

// Row 12, OVO_GUID_PANEL_CENTRING: a panel's native size, the mode it shows
// and where a centred picture sits on it.

// OVO_PANEL_CENTRING_DATA::valid: which of the answers are known.
enum OVO_PANEL_CENTRING_VALID : std::uint32_t {
    OVO_PANEL_NATIVE_SIZE_KNOWN = 0x1,
    OVO_PANEL_SCALING_KNOWN = 0x2,
    OVO_PANEL_OFFSETS_KNOWN = 0x4,
    OVO_PANEL_CURRENT_MODE_KNOWN = 0x8,
};

struct OVO_PANEL_CENTRING_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint32_t valid;  // OVO_PANEL_CENTRING_VALID bits
    std::uint32_t nativeWidth;
    std::uint32_t nativeHeight;
    std::uint32_t currentWidth;
    std::uint32_t currentHeight;
    std::uint32_t fullScreen;  // 1: the built-in panel is scaled to full screen
    std::uint32_t horizontalOffset;
    std::uint32_t verticalOffset;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_PANEL_CENTRING_DATA) == 64 && alignof(OVO_PANEL_CENTRING_DATA) == 8);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, displayBit) == 24);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, valid) == 28);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, nativeWidth) == 32);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, nativeHeight) == 36);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, currentWidth) == 40);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, currentHeight) == 44);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, fullScreen) == 48);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, horizontalOffset) == 52);
static_assert(offsetof(OVO_PANEL_CENTRING_DATA, verticalOffset) == 56);

// Row 72, OVO_GUID_DRIVER_SCALING_VALUES: three values of the driver's that
// bear on a display's scaling, passed as raw bytes.
struct OVO_DRIVER_SCALING_VALUES_DATA {
    OVODriver_ERROR header;
    std::uint8_t values[3][8];
    std::uint32_t uid;  // the display's UID
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_SCALING_VALUES_DATA) == 56 && alignof(OVO_DRIVER_SCALING_VALUES_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_SCALING_VALUES_DATA, values) == 24);
static_assert(offsetof(OVO_DRIVER_SCALING_VALUES_DATA, values) + 8 == 32);
static_assert(offsetof(OVO_DRIVER_SCALING_VALUES_DATA, values) + 16 == 40);
static_assert(offsetof(OVO_DRIVER_SCALING_VALUES_DATA, uid) == 48);

// ---------------------------------------------------------------------------
// Rows 49, 50 and 56: an arrangement the driver proposes (as a whole, for one
// display, or completing the caller's). Only the operating mode and paths 0
// and 1 (display bit, resolution, refresh rate, colour depth) of the
// configuration are used.

struct OVO_PROPOSED_ARRANGEMENT_DATA {
    OVODriver_ERROR header;
    std::uint32_t valid;  // the driver's flag; 0 when a display it names is unknown
    std::uint32_t reserved;
    OVO_DISPLAY_CONFIG config;
    std::uint32_t driverValues[2];  // two further values the driver returns
    // Row 56: 1 asks the second kind of request.
    std::uint32_t secondRequestKind;
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_PROPOSED_ARRANGEMENT_DATA) == 472 && alignof(OVO_PROPOSED_ARRANGEMENT_DATA) == 8);
static_assert(offsetof(OVO_PROPOSED_ARRANGEMENT_DATA, valid) == 24);
static_assert(offsetof(OVO_PROPOSED_ARRANGEMENT_DATA, config) == 32);
static_assert(offsetof(OVO_PROPOSED_ARRANGEMENT_DATA, driverValues) == 456);
static_assert(offsetof(OVO_PROPOSED_ARRANGEMENT_DATA, driverValues) + 4 == 460);
static_assert(offsetof(OVO_PROPOSED_ARRANGEMENT_DATA, secondRequestKind) == 464);

// The three rows share the block.
using OVO_PROPOSED_DISPLAY_ARRANGEMENT_DATA = OVO_PROPOSED_ARRANGEMENT_DATA;
using OVO_COMPLETE_PROPOSED_ARRANGEMENT_DATA = OVO_PROPOSED_ARRANGEMENT_DATA;

// ---------------------------------------------------------------------------
// Row 39, OVO_GUID_PANEL_STATE: the built-in panel's state (Get) and a forced
// mode re-set of the panel (Put).

enum OVO_PANEL_REQUEST : std::uint32_t {
    OVO_PANEL_REQUEST_STATE = 1,
    OVO_PANEL_REQUEST_VALUE = 2,
    // Put: the wanted mode is the one the display information asks for.
    OVO_PANEL_REQUEST_DISPLAY_MODE = 4,
};

struct OVO_PANEL_MODE {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;
    std::uint16_t colorDepth;
    std::uint8_t reserved[12];
};
static_assert(sizeof(OVO_PANEL_MODE) == 20 && alignof(OVO_PANEL_MODE) == 2);
static_assert(offsetof(OVO_PANEL_MODE, refreshRate) == 4);
static_assert(offsetof(OVO_PANEL_MODE, colorDepth) == 6);

struct OVO_PANEL_STATE_DATA {
    OVODriver_ERROR header;
    std::uint32_t request;  // OVO_PANEL_REQUEST
    std::uint32_t state;    // Get, request 1
    std::uint32_t value;    // Get, request 2
    // Get, request 1 with state 1: the mode the driver reports.
    std::uint16_t stateMode[4];
    std::uint8_t reserved[12];
    OVO_PANEL_MODE wantedMode;   // Put
    OVO_PANEL_MODE currentMode;  // filled by Put
};
static_assert(sizeof(OVO_PANEL_STATE_DATA) == 96 && alignof(OVO_PANEL_STATE_DATA) == 8);
static_assert(offsetof(OVO_PANEL_STATE_DATA, request) == 24);
static_assert(offsetof(OVO_PANEL_STATE_DATA, state) == 28);
static_assert(offsetof(OVO_PANEL_STATE_DATA, value) == 32);
static_assert(offsetof(OVO_PANEL_STATE_DATA, stateMode) == 36);
static_assert(offsetof(OVO_PANEL_STATE_DATA, stateMode) + 6 == 42);
static_assert(offsetof(OVO_PANEL_STATE_DATA, wantedMode) == 56);
static_assert(offsetof(OVO_PANEL_STATE_DATA, currentMode) == 76);

// ---------------------------------------------------------------------------
// Row 34, OVO_GUID_TV_STANDARD: the TV standard and format of a television
// output. The numbered properties are the driver's; each is exchanged when
// its bit is in the property mask.

inline constexpr std::size_t kOvoTvAreaSize = 256;
// Bytes of the raw data area: the driver's returned byte (a write of 1 asks
// for a table rebuild), and the selector (kOvoTvSelectorFirstByte: only the
// area's first byte is written).
inline constexpr std::size_t kOvoTvAreaReturnedByte = 1;
inline constexpr std::size_t kOvoTvAreaSelector = 2;
inline constexpr std::uint8_t kOvoTvSelectorFirstByte = 249;

// Property mask bits.
enum OVO_TV_PROPERTY : std::uint32_t {
    OVO_TV_PROPERTY_1 = 0x01,
    OVO_TV_PROPERTY_STANDARD = 0x02,
    OVO_TV_PROPERTY_3 = 0x04,
    OVO_TV_PROPERTY_4 = 0x08,
    OVO_TV_PROPERTY_5 = 0x10,  // read only
    OVO_TV_PROPERTY_6 = 0x20,
    OVO_TV_PROPERTY_7 = 0x40,
    OVO_TV_PROPERTY_8 = 0x80,
    OVO_TV_PROPERTY_9 = 0x100,  // read only; read with the raw data area
};
// TV standards are one bit each; the driver reads this when none is stored.
inline constexpr std::uint32_t OVO_TV_STANDARD_NONE = 0x8000;

struct OVO_TV_STANDARD_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;  // a TV bit (OVO_DISPLAY_BITS_TV)
    std::uint32_t propertyMask;
    std::uint32_t property1;
    std::uint32_t standard;
    std::uint32_t returnedValue;       // read
    std::uint32_t supportedStandards;  // read
    std::uint32_t property3;
    std::uint32_t property4[2];
    std::uint32_t property5[2];
    std::uint32_t property6[2];
    std::uint32_t property7;
    std::uint32_t property8;
    std::uint32_t property9[5];
    std::uint8_t area[kOvoTvAreaSize];
};
static_assert(sizeof(OVO_TV_STANDARD_DATA) == 360 && alignof(OVO_TV_STANDARD_DATA) == 8);
static_assert(offsetof(OVO_TV_STANDARD_DATA, displayBit) == 24);
static_assert(offsetof(OVO_TV_STANDARD_DATA, propertyMask) == 28);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property1) == 32);
static_assert(offsetof(OVO_TV_STANDARD_DATA, standard) == 36);
static_assert(offsetof(OVO_TV_STANDARD_DATA, returnedValue) == 40);
static_assert(offsetof(OVO_TV_STANDARD_DATA, supportedStandards) == 44);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property3) == 48);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property4) == 52);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property5) == 60);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property6) == 68);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property7) == 76);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property8) == 80);
static_assert(offsetof(OVO_TV_STANDARD_DATA, property9) == 84);
static_assert(offsetof(OVO_TV_STANDARD_DATA, area) == 104);
static_assert(offsetof(OVO_TV_STANDARD_DATA, area) + kOvoTvAreaReturnedByte == 105);
static_assert(offsetof(OVO_TV_STANDARD_DATA, area) + kOvoTvAreaSelector == 106);

// ---------------------------------------------------------------------------
// Row 41, OVO_GUID_VALIDATE_ADVISE_CONFIG: the driver's verdict on a
// requested configuration, and the configuration it advises instead.

enum OVO_CONFIG_CHECK_RESULT : std::uint32_t {
    // Accepted, or advised: the advised configuration is filled.
    OVO_CONFIG_CHECK_ACCEPTED = 5,
    // Rejected, and the driver advises nothing.
    OVO_CONFIG_CHECK_REJECTED = 8,
};

struct OVO_VALIDATE_ADVISE_CONFIG_DATA {
    OVODriver_ERROR header;
    // 1: the arrangement only; 0: the displays' modes too.
    std::uint8_t configurationOnly;
    std::uint8_t reserved[3];
    std::uint32_t result;  // OVO_CONFIG_CHECK_RESULT
    OVO_DISPLAY_CONFIG requested;
    OVO_DISPLAY_CONFIG advised;
};
static_assert(sizeof(OVO_VALIDATE_ADVISE_CONFIG_DATA) == 880 && alignof(OVO_VALIDATE_ADVISE_CONFIG_DATA) == 8);
static_assert(offsetof(OVO_VALIDATE_ADVISE_CONFIG_DATA, configurationOnly) == 24);
static_assert(offsetof(OVO_VALIDATE_ADVISE_CONFIG_DATA, result) == 28);
static_assert(offsetof(OVO_VALIDATE_ADVISE_CONFIG_DATA, requested) == 32);
static_assert(offsetof(OVO_VALIDATE_ADVISE_CONFIG_DATA, advised) == 456);

// ---------------------------------------------------------------------------
// Row 44, OVO_GUID_DISPLAY_CAPABILITIES: what the driver says one display can
// do. Each flag is 0 or 1, one bit of the driver's capability byte.

struct OVO_DISPLAY_CAPABILITIES_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;  // in: the display-device bit
    std::uint32_t capabilityBit1;
    std::uint32_t capabilityBit0;
    std::uint32_t displayInfo;  // the driver's display-information byte
    std::uint32_t capabilityBit4;
    std::uint32_t capabilityBit5;
    std::uint32_t capabilityBit6;
    // A mode the display asks for.
    std::uint16_t modeWidth;
    std::uint16_t modeHeight;
    std::uint16_t modeRefreshRate;
    std::uint16_t modeColorDepth;  // always 32
    std::uint8_t reserved[12];     // not written
};
static_assert(sizeof(OVO_DISPLAY_CAPABILITIES_DATA) == 72 && alignof(OVO_DISPLAY_CAPABILITIES_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, capabilityBit1) == 28);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, capabilityBit0) == 32);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, displayInfo) == 36);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, capabilityBit4) == 40);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, capabilityBit5) == 44);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, capabilityBit6) == 48);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, modeWidth) == 52);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, modeHeight) == 54);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, modeRefreshRate) == 56);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, modeColorDepth) == 58);
static_assert(offsetof(OVO_DISPLAY_CAPABILITIES_DATA, reserved) == 60);

// ---------------------------------------------------------------------------
// Rows 60 and 73, OVO_GUID_DRIVER_PARAMETER and OVO_GUID_DRIVER_PARAMETER_BLOB:
// a named value of the driver's parameter store.

inline constexpr std::size_t kOvoParameterNameUnits = 260;

struct OVO_DRIVER_PARAMETER_DATA {
    OVODriver_ERROR header;
    std::uint32_t category;  // 1 to 7: how the name reaches the driver
    char16_t name[kOvoParameterNameUnits];  // UTF-16, zero-terminated
    std::uint32_t value;     // out on Get, in on Put
    std::uint32_t scope;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_PARAMETER_DATA) == 560 && alignof(OVO_DRIVER_PARAMETER_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_PARAMETER_DATA, category) == 24);
static_assert(offsetof(OVO_DRIVER_PARAMETER_DATA, name) == 28);
static_assert(offsetof(OVO_DRIVER_PARAMETER_DATA, value) == 548);
static_assert(offsetof(OVO_DRIVER_PARAMETER_DATA, scope) == 552);

struct OVO_DRIVER_PARAMETER_BLOB_DATA {
    OVODriver_ERROR header;
    std::uint32_t category;
    char16_t name[kOvoParameterNameUnits];
    // The first 60 bytes are exchanged (4 for a category 6 Put).
    std::uint8_t data[2052];
};
static_assert(sizeof(OVO_DRIVER_PARAMETER_BLOB_DATA) == 2600 && alignof(OVO_DRIVER_PARAMETER_BLOB_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_PARAMETER_BLOB_DATA, category) == 24);
static_assert(offsetof(OVO_DRIVER_PARAMETER_BLOB_DATA, name) == 28);
static_assert(offsetof(OVO_DRIVER_PARAMETER_BLOB_DATA, data) == 548);

// ---------------------------------------------------------------------------
// Row 23, OVO_GUID_OPENGL_SETTINGS: the options of the maker's OpenGL driver.
// Each option is a (current, default) pair; a Get fills the defaults.

struct OVO_OPENGL_BOOL_OPTION {
    std::uint8_t current;  // 0 or 1 from a Get; any non-zero value is on for a Put
    std::uint8_t defaultValue;
};
static_assert(sizeof(OVO_OPENGL_BOOL_OPTION) == 2);

struct OVO_OPENGL_NUMBER_OPTION {
    std::uint32_t current;
    std::uint32_t defaultValue;
};
static_assert(sizeof(OVO_OPENGL_NUMBER_OPTION) == 8);

// Bit n of `mask`: option n (in the order of the fields below) is offered.
inline constexpr std::uint32_t kOvoOpenGlAllOptions = 0x1FF;

struct OVO_OPENGL_SETTINGS_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    std::uint32_t mask;  // 0: OpenGL settings are unavailable
    OVO_OPENGL_BOOL_OPTION flipImmediate;
    std::uint8_t reserved2[2];
    OVO_OPENGL_NUMBER_OPTION tripleBufferMode;
    OVO_OPENGL_BOOL_OPTION exclusiveMode;
    std::uint8_t reserved3[2];
    OVO_OPENGL_NUMBER_OPTION forceDepthBufferBits;
    OVO_OPENGL_BOOL_OPTION forceS3TC;
    OVO_OPENGL_BOOL_OPTION forceFXT1;
    OVO_OPENGL_NUMBER_OPTION reduceMemoryFootPrint;
    OVO_OPENGL_NUMBER_OPTION defaultTextureDepth;
    OVO_OPENGL_NUMBER_OPTION anisotropicFiltering;  // support_GL_EXT_texture_filter_anisotropic
    std::uint32_t reserved4;
};
static_assert(sizeof(OVO_OPENGL_SETTINGS_DATA) == 88 && alignof(OVO_OPENGL_SETTINGS_DATA) == 8);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, mask) == 28);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, flipImmediate) == 32);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, tripleBufferMode) == 36);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, exclusiveMode) == 44);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, forceDepthBufferBits) == 48);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, forceS3TC) == 56);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, forceFXT1) == 58);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, reduceMemoryFootPrint) == 60);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, defaultTextureDepth) == 68);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, anisotropicFiltering) == 76);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, reserved4) == 84);

// ---------------------------------------------------------------------------
// Row 68, OVO_GUID_MEDIA_SETTINGS: video post-processing settings in four
// groups. A Get fills, and a Put applies, only the groups whose request flag
// is 1. The same block is what media profiles store.

struct OVO_MEDIA_FLAG {
    std::uint32_t current;
    std::uint32_t defaultValue;
};
static_assert(sizeof(OVO_MEDIA_FLAG) == 8);

struct OVO_MEDIA_RANGE {
    float value;
    float defaultValue;
    float minimum;
    float maximum;
    float step;
};
static_assert(sizeof(OVO_MEDIA_RANGE) == 20);

struct OVO_MEDIA_SETTINGS_DATA {
    OVODriver_ERROR header;

    // Quality
    std::uint32_t qualityRequest;
    std::uint32_t qualitySupported;  // kept for the caller
    OVO_MEDIA_FLAG filmModeDetection;
    OVO_MEDIA_FLAG noiseReduction;
    OVO_MEDIA_FLAG noiseReductionAutoDetect;
    OVO_MEDIA_FLAG sharpness;
    OVO_MEDIA_FLAG optimalSharpness;
    OVO_MEDIA_FLAG skinToneEnhancement;
    OVO_MEDIA_FLAG adaptiveContrast;
    OVO_MEDIA_FLAG imageStabilization;
    OVO_MEDIA_FLAG noiseReductionType;  // 0 luma only, 1 luma and chroma
    OVO_MEDIA_RANGE sharpnessFactor;
    OVO_MEDIA_RANGE noiseReductionLuma;        // the factor used with type 0
    OVO_MEDIA_RANGE noiseReductionLumaChroma;  // the factor used with type 1
    OVO_MEDIA_RANGE skinTone;

    // Color
    std::uint32_t colorRequest;
    std::uint32_t colorSupported;
    OVO_MEDIA_FLAG procAmpApplyAlways;
    OVO_MEDIA_FLAG totalColorControl;
    OVO_MEDIA_RANGE hue;
    OVO_MEDIA_RANGE saturation;
    OVO_MEDIA_RANGE contrast;
    OVO_MEDIA_RANGE brightness;
    // The six colour factors of total colour control.
    OVO_MEDIA_RANGE redFactor;
    OVO_MEDIA_RANGE greenFactor;
    OVO_MEDIA_RANGE blueFactor;
    OVO_MEDIA_RANGE yellowFactor;
    OVO_MEDIA_RANGE cyanFactor;
    OVO_MEDIA_RANGE magentaFactor;
    OVO_MEDIA_FLAG inputYuvRange;
    OVO_MEDIA_FLAG inputYuvRangeApplyAlways;

    // Scaling (non-linear anamorphic scaling)
    std::uint32_t scalingRequest;
    std::uint32_t scalingSupported;
    OVO_MEDIA_FLAG nlas;
    OVO_MEDIA_RANGE verticalCrop;
    OVO_MEDIA_RANGE horizontalLinearRegion;
    OVO_MEDIA_RANGE nonLinearCrop;

    // Gamut: each of compression and expansion is a switch (0 off) and the
    // mode used while it is on (never 0).
    std::uint32_t gamutRequest;
    std::uint32_t gamutSupported;
    OVO_MEDIA_FLAG gamutCompression;
    OVO_MEDIA_FLAG gamutExpansion;
    OVO_MEDIA_FLAG gamutCompressionMode;
    OVO_MEDIA_FLAG gamutExpansionMode;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_MEDIA_SETTINGS_DATA) == 544 && alignof(OVO_MEDIA_SETTINGS_DATA) == 8);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, qualityRequest) == 24);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, qualitySupported) == 28);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, filmModeDetection) == 32);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReduction) == 40);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReductionAutoDetect) == 48);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, sharpness) == 56);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, optimalSharpness) == 64);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, skinToneEnhancement) == 72);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, adaptiveContrast) == 80);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, imageStabilization) == 88);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReductionType) == 96);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, sharpnessFactor) == 104);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReductionLuma) == 124);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReductionLumaChroma) == 144);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, skinTone) == 164);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, colorRequest) == 184);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, colorSupported) == 188);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, procAmpApplyAlways) == 192);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, totalColorControl) == 200);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, hue) == 208);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, saturation) == 228);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, contrast) == 248);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, brightness) == 268);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, redFactor) == 288);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, greenFactor) == 308);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, blueFactor) == 328);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, yellowFactor) == 348);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, cyanFactor) == 368);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, magentaFactor) == 388);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, inputYuvRange) == 408);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, inputYuvRangeApplyAlways) == 416);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, scalingRequest) == 424);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, scalingSupported) == 428);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, nlas) == 432);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, verticalCrop) == 440);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, horizontalLinearRegion) == 460);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, nonLinearCrop) == 480);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutRequest) == 500);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutSupported) == 504);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutCompression) == 508);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutExpansion) == 516);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutCompressionMode) == 524);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutExpansionMode) == 532);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, reserved) == 540);

// ---------------------------------------------------------------------------
// Row 78, OVO_GUID_SETTINGS_3D: six 3D rendering settings. Slot 4 (index 3)
// is the custom anisotropic-filtering level; slot 6 (index 5) is offered only
// by drivers that support it. The callers give the other slots their meaning.

inline constexpr std::size_t kOvo3dSlots = 6;

struct OVO_SETTINGS_3D_SLOT {
    std::uint32_t value;
    std::uint32_t companion;  // set by a Get, ignored by a Put
};
static_assert(sizeof(OVO_SETTINGS_3D_SLOT) == 8);

struct OVO_SETTINGS_3D_DATA {
    OVODriver_ERROR header;
    OVO_SETTINGS_3D_SLOT slots[kOvo3dSlots];
};
static_assert(sizeof(OVO_SETTINGS_3D_DATA) == 72 && alignof(OVO_SETTINGS_3D_DATA) == 8);
static_assert(offsetof(OVO_SETTINGS_3D_DATA, slots) == 24);
static_assert(offsetof(OVO_SETTINGS_3D_DATA, slots) + 3 * sizeof(OVO_SETTINGS_3D_SLOT) == 48);
static_assert(offsetof(OVO_SETTINGS_3D_DATA, slots) + 5 * sizeof(OVO_SETTINGS_3D_SLOT) == 64);

// ---------------------------------------------------------------------------
// Row 110, OVO_GUID_DESKTOP_POSITION: where the operating system has placed
// one display's desktop.

struct OVO_DESKTOP_POSITION_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;  // in: display-device bit; out: the display's UID
    std::int32_t x;
    std::int32_t y;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DESKTOP_POSITION_DATA) == 40 && alignof(OVO_DESKTOP_POSITION_DATA) == 8);
static_assert(offsetof(OVO_DESKTOP_POSITION_DATA, display) == 24);
static_assert(offsetof(OVO_DESKTOP_POSITION_DATA, x) == 28);
static_assert(offsetof(OVO_DESKTOP_POSITION_DATA, y) == 32);
static_assert(offsetof(OVO_DESKTOP_POSITION_DATA, reserved) == 36);

// ---------------------------------------------------------------------------
// Adapter and driver identity: rows 1 to 4, 24, 27, 29, 83 and 86.

// Row 1, OVO_GUID_CURRENT_DEVICE_NAME.
struct OVO_CURRENT_DEVICE_NAME_DATA {
    OVODriver_ERROR header;
    std::uint8_t reserved[8];
    // Get: a new string the caller frees (null when the object has no name).
    // Put: the name the object's escapes go to until the next Get.
    BSTR deviceName;
};
static_assert(sizeof(OVO_CURRENT_DEVICE_NAME_DATA) == 40 && alignof(OVO_CURRENT_DEVICE_NAME_DATA) == 8);
static_assert(offsetof(OVO_CURRENT_DEVICE_NAME_DATA, deviceName) == 32);

// Row 2, OVO_GUID_DRIVER_USABLE.
struct OVO_DRIVER_USABLE_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    std::uint32_t usable;  // 1 usable, 0 not
};
static_assert(sizeof(OVO_DRIVER_USABLE_DATA) == 32 && alignof(OVO_DRIVER_USABLE_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_USABLE_DATA, usable) == 28);

// Row 3, OVO_GUID_ADAPTER_FAMILY.
struct OVO_ADAPTER_FAMILY_DATA {
    OVODriver_ERROR header;
    std::uint32_t familyCode;   // 5 to 23; 0 when unknown
    std::uint16_t listedModel;  // 1: one of the listed adapter models (platform 14 only)
    std::uint16_t reserved;     // set to 0
    // 1: report 0 while the graphics switch is in state 5.
    std::uint32_t checkGpuSwitch;
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_ADAPTER_FAMILY_DATA) == 40 && alignof(OVO_ADAPTER_FAMILY_DATA) == 8);
static_assert(offsetof(OVO_ADAPTER_FAMILY_DATA, familyCode) == 24);
static_assert(offsetof(OVO_ADAPTER_FAMILY_DATA, listedModel) == 28);
static_assert(offsetof(OVO_ADAPTER_FAMILY_DATA, reserved) == 30);
static_assert(offsetof(OVO_ADAPTER_FAMILY_DATA, checkGpuSwitch) == 32);

// Row 4, OVO_GUID_DRIVER_VERSION: as numbers (48 bytes) ...
struct OVO_DRIVER_VERSION_DATA {
    OVODriver_ERROR header;
    std::uint32_t version;   // format 0: the four-digit version; format 1: major
    std::uint32_t revision;  // format 0: the revision when the driver gives one; format 1: minor
    std::uint32_t reserved;
    std::uint32_t build;     // format 1 only
    std::uint32_t format;    // 0 or 1; other values fill nothing else
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_DRIVER_VERSION_DATA) == 48 && alignof(OVO_DRIVER_VERSION_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_VERSION_DATA, version) == 24);
static_assert(offsetof(OVO_DRIVER_VERSION_DATA, revision) == 28);
static_assert(offsetof(OVO_DRIVER_VERSION_DATA, build) == 36);
static_assert(offsetof(OVO_DRIVER_VERSION_DATA, format) == 40);

// ... or as text (40 bytes).
struct OVO_DRIVER_VERSION_TEXT_DATA {
    OVODriver_ERROR header;
    std::uint8_t reserved[8];
    BSTR text;  // "1234" or "1234.5"; a new string the caller frees
};
static_assert(sizeof(OVO_DRIVER_VERSION_TEXT_DATA) == 40 && alignof(OVO_DRIVER_VERSION_TEXT_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_VERSION_TEXT_DATA, text) == 32);

// Row 24, OVO_GUID_POWER_SOURCE.
struct OVO_POWER_SOURCE_DATA {
    OVODriver_ERROR header;
    std::uint32_t sources;  // 3: both sources are told apart
    std::uint32_t source;   // 2 on line (or unknown), 1 on battery
};
static_assert(sizeof(OVO_POWER_SOURCE_DATA) == 32 && alignof(OVO_POWER_SOURCE_DATA) == 8);
static_assert(offsetof(OVO_POWER_SOURCE_DATA, sources) == 24);
static_assert(offsetof(OVO_POWER_SOURCE_DATA, source) == 28);

// Row 27, OVO_GUID_GRAPHICS_MEMORY.
struct OVO_GRAPHICS_MEMORY_DATA {
    OVODriver_ERROR header;
    std::uint32_t driverValue1;
    // The driver's figure, replaced by DXGI's total (dedicated video,
    // dedicated system and shared system memory, truncated to 32 bits).
    std::uint32_t totalMemory;
    std::uint32_t driverValue3;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_GRAPHICS_MEMORY_DATA) == 40 && alignof(OVO_GRAPHICS_MEMORY_DATA) == 8);
static_assert(offsetof(OVO_GRAPHICS_MEMORY_DATA, driverValue1) == 24);
static_assert(offsetof(OVO_GRAPHICS_MEMORY_DATA, totalMemory) == 28);
static_assert(offsetof(OVO_GRAPHICS_MEMORY_DATA, driverValue3) == 32);

// Row 29, OVO_GUID_DRIVER_CAPABILITY_BIT.
struct OVO_DRIVER_CAPABILITY_BIT_DATA {
    OVODriver_ERROR header;
    std::uint32_t bit;  // bit 4 of the capability record's byte 4
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_CAPABILITY_BIT_DATA) == 32 && alignof(OVO_DRIVER_CAPABILITY_BIT_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_CAPABILITY_BIT_DATA, bit) == 24);

// Row 82, OVO_GUID_ADAPTER_TYPE.
struct OVO_ADAPTER_TYPE_DATA {
    OVODriver_ERROR header;
    std::uint32_t adapterType;  // 0 none, 1 and 2 the switchable arrangements, 3 any other
    std::uint32_t adapterKind;  // 1 for adapter type 0, else the object's adapter kind
};
static_assert(sizeof(OVO_ADAPTER_TYPE_DATA) == 32 && alignof(OVO_ADAPTER_TYPE_DATA) == 8);
static_assert(offsetof(OVO_ADAPTER_TYPE_DATA, adapterType) == 24);
static_assert(offsetof(OVO_ADAPTER_TYPE_DATA, adapterKind) == 28);

// Row 83, OVO_GUID_DISPLAY_DEVICE_LIST.
inline constexpr std::size_t kOvoDisplayDeviceSlots = 10;
inline constexpr std::size_t kOvoDisplayDeviceNameBytes = 260;

struct OVO_DISPLAY_DEVICE_LIST_DATA {
    OVODriver_ERROR header;
    // The display device names, the primary first, "Uninitialized" in empty
    // slots; each zero-terminated.
    char names[kOvoDisplayDeviceSlots][kOvoDisplayDeviceNameBytes];
};
static_assert(sizeof(OVO_DISPLAY_DEVICE_LIST_DATA) == 2624 && alignof(OVO_DISPLAY_DEVICE_LIST_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_DEVICE_LIST_DATA, names) == 24);

// Row 86, OVO_GUID_ADAPTER_NAME.
inline constexpr std::size_t kOvoAdapterNameUnits = 128;

struct OVO_ADAPTER_NAME_DATA {
    OVODriver_ERROR header;
    std::uint32_t value;
    char16_t name[kOvoAdapterNameUnits];  // UTF-16, zero-terminated
    std::uint8_t reserved[268];
};
static_assert(sizeof(OVO_ADAPTER_NAME_DATA) == 552 && alignof(OVO_ADAPTER_NAME_DATA) == 8);
static_assert(offsetof(OVO_ADAPTER_NAME_DATA, value) == 24);
static_assert(offsetof(OVO_ADAPTER_NAME_DATA, name) == 28);

// Row 94, OVO_GUID_GPU_SWITCH_STATE.
struct OVO_GPU_SWITCH_STATE_DATA {
    OVODriver_ERROR header;
    std::uint32_t switchInProgress;  // 1 while a graphics switch is under way
    std::uint8_t state;
    std::uint8_t subState;     // 1 for state 3, 2 for state 4
    std::uint8_t state2Value;  // state 2 only
    std::uint8_t ready1;
    std::uint8_t ready2;
    std::uint8_t reserved[7];
};
static_assert(sizeof(OVO_GPU_SWITCH_STATE_DATA) == 40 && alignof(OVO_GPU_SWITCH_STATE_DATA) == 8);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, switchInProgress) == 24);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, state) == 28);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, subState) == 29);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, state2Value) == 30);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, ready1) == 31);
static_assert(offsetof(OVO_GPU_SWITCH_STATE_DATA, ready2) == 32);

// ---------------------------------------------------------------------------
// Pass-through driver operations. The driver gives most of these values no
// meaning the service knows of; the fields carry them as they come.

// Row 17, OVO_GUID_MONITOR_DATA_BLOCK: a monitor's EDID, 128 bytes at a time.
struct OVO_MONITOR_DATA_BLOCK_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t blockNumber;  // 0 = the base block, 1 = the first extension
    // 256 after a 128-byte read, 512 after the 256-byte retry.
    std::uint16_t length;
    std::uint8_t data[256];
    std::uint8_t reserved[6];
};
static_assert(sizeof(OVO_MONITOR_DATA_BLOCK_DATA) == 296 && alignof(OVO_MONITOR_DATA_BLOCK_DATA) == 8);
static_assert(offsetof(OVO_MONITOR_DATA_BLOCK_DATA, displayMask) == 24);
static_assert(offsetof(OVO_MONITOR_DATA_BLOCK_DATA, blockNumber) == 28);
static_assert(offsetof(OVO_MONITOR_DATA_BLOCK_DATA, length) == 32);
static_assert(offsetof(OVO_MONITOR_DATA_BLOCK_DATA, data) == 34);

// Row 19, OVO_GUID_DRIVER_ESCAPE_30.
struct OVO_DRIVER_ESCAPE_30_DATA {
    OVODriver_ERROR header;
    std::uint32_t values[5];  // p16, p20, p36, p28, p24
    std::uint32_t group;      // 0 to 5: the driver's group word 31, 1, 2, 8, 4, 16
    std::uint32_t operation;  // Get: 3, 4 or 5; Put: 1 or 2
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_30_DATA) == 56 && alignof(OVO_DRIVER_ESCAPE_30_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_30_DATA, values) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_30_DATA, group) == 44);
static_assert(offsetof(OVO_DRIVER_ESCAPE_30_DATA, operation) == 48);

// Rows 26, 43, 59, 93, 100: one value.
struct OVO_DRIVER_VALUE_DATA {
    OVODriver_ERROR header;
    std::uint32_t value;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_VALUE_DATA) == 32 && alignof(OVO_DRIVER_VALUE_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_VALUE_DATA, value) == 24);
using OVO_DRIVER_SWITCH_ESCAPE_26_DATA = OVO_DRIVER_VALUE_DATA;  // bit 0 used
using OVO_DRIVER_ESCAPE_40_DATA = OVO_DRIVER_VALUE_DATA;
using OVO_DRIVER_ESCAPE_48_DATA = OVO_DRIVER_VALUE_DATA;
using OVO_DRIVER_SWITCH_ESCAPE_93_DATA = OVO_DRIVER_VALUE_DATA;  // 1 on, anything else off
using OVO_DRIVER_ESCAPE_95_DATA = OVO_DRIVER_VALUE_DATA;         // low byte used

// Row 31, OVO_GUID_DRIVER_ESCAPE_14.
struct OVO_DRIVER_ESCAPE_14_DATA {
    OVODriver_ERROR header;
    std::uint32_t first;  // 1 selects the first value of the kind's pair
    std::uint32_t kind;   // 0 to 3
    std::uint32_t value;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_14_DATA) == 40 && alignof(OVO_DRIVER_ESCAPE_14_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_14_DATA, first) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_14_DATA, kind) == 28);
static_assert(offsetof(OVO_DRIVER_ESCAPE_14_DATA, value) == 32);

// Row 38, OVO_GUID_ADAPTER_QUERY_ESCAPE_13.
struct OVO_ADAPTER_QUERY_ESCAPE_13_DATA {
    OVODriver_ERROR header;
    std::uint32_t values1[7];
    std::uint32_t reserved;
    std::uint8_t value2[8];
    std::uint32_t values3[7];
    std::uint32_t reserved2;
    std::uint8_t value4[8];
};
static_assert(sizeof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA) == 104 && alignof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA) == 8);
static_assert(offsetof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA, values1) == 24);
static_assert(offsetof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA, value2) == 56);
static_assert(offsetof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA, values3) == 64);
static_assert(offsetof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA, value4) == 96);

// Row 40, OVO_GUID_DRIVER_ESCAPE_63.
struct OVO_DRIVER_ESCAPE_63_DATA {
    OVODriver_ERROR header;
    std::uint32_t mode;    // 1 or 2
    std::uint32_t value;
    std::uint32_t status;  // out: 1, 2 or 4
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_63_DATA) == 40 && alignof(OVO_DRIVER_ESCAPE_63_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_63_DATA, mode) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_63_DATA, value) == 28);
static_assert(offsetof(OVO_DRIVER_ESCAPE_63_DATA, status) == 32);

// Row 48, OVO_GUID_DRIVER_STRING_ESCAPE_44.
struct OVO_DRIVER_STRING_ESCAPE_44_DATA {
    OVODriver_ERROR header;
    char text[256];  // narrow, zero-terminated; at most 64 characters are sent
    std::uint32_t value;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_STRING_ESCAPE_44_DATA) == 288 && alignof(OVO_DRIVER_STRING_ESCAPE_44_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_STRING_ESCAPE_44_DATA, text) == 24);
static_assert(offsetof(OVO_DRIVER_STRING_ESCAPE_44_DATA, value) == 280);

// Row 51, OVO_GUID_DISPLAY_UID_LOOKUP: give one of the two, get the other.
struct OVO_DISPLAY_UID_LOOKUP_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t uid;
};
static_assert(sizeof(OVO_DISPLAY_UID_LOOKUP_DATA) == 32 && alignof(OVO_DISPLAY_UID_LOOKUP_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_UID_LOOKUP_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_UID_LOOKUP_DATA, uid) == 28);

// Row 55, OVO_GUID_VENDOR_INFOFRAME.
struct OVO_VENDOR_INFOFRAME_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint8_t reserved[20];
    std::uint8_t frameHeader[2];  // Get: the driver's two bytes before the frame
    // The InfoFrame: type (0x81), version, length, checksum, then up to 27
    // payload bytes. A Put's type and checksum are the service's.
    std::uint8_t frame[31];
    std::uint8_t reserved2[7];
};
static_assert(sizeof(OVO_VENDOR_INFOFRAME_DATA) == 88 && alignof(OVO_VENDOR_INFOFRAME_DATA) == 8);
static_assert(offsetof(OVO_VENDOR_INFOFRAME_DATA, displayMask) == 24);
static_assert(offsetof(OVO_VENDOR_INFOFRAME_DATA, frameHeader) == 48);
static_assert(offsetof(OVO_VENDOR_INFOFRAME_DATA, frame) == 50);

// Row 57, OVO_GUID_ADAPTER_COMMAND_ESCAPE_13.
struct OVO_ADAPTER_COMMAND_ESCAPE_13_DATA {
    OVODriver_ERROR header;
    std::uint8_t command[16];
    std::uint32_t value1;
    std::uint32_t value2;
    std::uint8_t value3[8];
    std::uint32_t value4;
    std::uint8_t reply1[8];  // out
    std::uint32_t value5;
    std::uint8_t reply2[4];  // out
    std::uint8_t reserved[12];
};
static_assert(sizeof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA) == 88 && alignof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA) == 8);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, command) == 24);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, value1) == 40);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, value2) == 44);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, value3) == 48);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, value4) == 56);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, reply1) == 60);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, value5) == 68);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, reply2) == 72);

// Rows 62 and 64, OVO_GUID_DRIVER_ESCAPE_52 and OVO_GUID_DRIVER_ESCAPE_54.
struct OVO_DRIVER_ESCAPE_52_DATA {
    OVODriver_ERROR header;
    std::uint32_t value1;
    std::uint32_t value2;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_52_DATA) == 32 && alignof(OVO_DRIVER_ESCAPE_52_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_52_DATA, value1) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_52_DATA, value2) == 28);

struct OVO_DRIVER_ESCAPE_54_DATA {
    OVODriver_ERROR header;
    std::uint8_t bytes[4];
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_54_DATA) == 32 && alignof(OVO_DRIVER_ESCAPE_54_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_54_DATA, bytes) == 24);

// Row 69, OVO_GUID_DISPLAY_ESCAPE_64.
struct OVO_DISPLAY_ESCAPE_64_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t value;  // the driver's byte
};
static_assert(sizeof(OVO_DISPLAY_ESCAPE_64_DATA) == 32 && alignof(OVO_DISPLAY_ESCAPE_64_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_64_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_64_DATA, value) == 28);

// Row 70, OVO_GUID_DRIVER_ESCAPE_65.
struct OVO_DRIVER_ESCAPE_65_DATA {
    OVODriver_ERROR header;
    std::uint32_t setting1;  // Put
    std::uint32_t setting2;  // Put
    std::uint32_t setting3;  // Put
    std::uint32_t value1;    // Get
    std::uint32_t value2;    // Get
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_65_DATA) == 48 && alignof(OVO_DRIVER_ESCAPE_65_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_65_DATA, setting1) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_65_DATA, value1) == 36);
static_assert(offsetof(OVO_DRIVER_ESCAPE_65_DATA, value2) == 40);

// Row 71, OVO_GUID_DRIVER_ESCAPE_66.
struct OVO_DRIVER_ESCAPE_66_DATA {
    OVODriver_ERROR header;
    std::uint8_t status[4];
    std::uint32_t value1;
    std::uint32_t value2;
    std::uint8_t record[256];
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_66_DATA) == 296 && alignof(OVO_DRIVER_ESCAPE_66_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_66_DATA, status) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_66_DATA, value1) == 28);
static_assert(offsetof(OVO_DRIVER_ESCAPE_66_DATA, value2) == 32);
static_assert(offsetof(OVO_DRIVER_ESCAPE_66_DATA, record) == 36);

// Row 74, OVO_GUID_DRIVER_ESCAPE_69.
struct OVO_DRIVER_ESCAPE_69_DATA {
    OVODriver_ERROR header;
    std::uint32_t value1;  // p8
    std::uint32_t value2;  // p12
    std::uint32_t value3;  // p4
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_69_DATA) == 40 && alignof(OVO_DRIVER_ESCAPE_69_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_69_DATA, value1) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_69_DATA, value2) == 28);
static_assert(offsetof(OVO_DRIVER_ESCAPE_69_DATA, value3) == 32);

// Row 76, OVO_GUID_DISPLAY_FEATURE_SET.
struct OVO_DISPLAY_FEATURE_SET_DATA {
    OVODriver_ERROR header;
    std::uint32_t value1;  // p32
    std::uint32_t reserved;
    std::uint32_t value2;  // p40
    std::uint32_t reserved2;
    std::uint32_t feature23;       // selector bit 23: the byte at p45
    std::uint8_t feature4[8];      // selector bit 4
    std::uint32_t displayMask;
    std::uint8_t reserved3[28];
    std::uint32_t feature12;  // selector bit 12
    std::uint32_t feature18;  // selector bit 18
    std::uint32_t reserved4;
    std::uint32_t feature0;  // selector bit 0
    std::uint32_t selector;
};
static_assert(sizeof(OVO_DISPLAY_FEATURE_SET_DATA) == 104 && alignof(OVO_DISPLAY_FEATURE_SET_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, value1) == 24);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, value2) == 32);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, feature23) == 40);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, feature4) == 44);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, displayMask) == 52);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, feature12) == 84);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, feature18) == 88);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, feature0) == 96);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, selector) == 100);

// Row 77, OVO_GUID_COLOUR_MATRICES.
struct OVO_COLOUR_MATRICES_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint8_t matrix[36];   // Put with mode other than 1
    std::uint32_t value1;      // Get: the driver's byte at p16
    std::uint32_t notApplied;  // Get: 1 unless the driver's word at p56 is 1
    std::uint32_t value2;      // Get: the driver's byte at p17
    std::uint32_t mode;        // 1: the four matrices with their two values
    std::uint32_t modeValue1;
    std::uint32_t modeValue2;
    std::uint8_t matrices[4][36];
};
static_assert(sizeof(OVO_COLOUR_MATRICES_DATA) == 232 && alignof(OVO_COLOUR_MATRICES_DATA) == 8);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, displayMask) == 24);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, matrix) == 28);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, value1) == 64);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, notApplied) == 68);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, value2) == 72);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, mode) == 76);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, modeValue1) == 80);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, modeValue2) == 84);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, matrices) == 88);

// Row 79, OVO_GUID_DISPLAY_ESCAPE_70.
struct OVO_DISPLAY_ESCAPE_70_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t value1;  // Get
    std::uint32_t value2;  // Get and Put
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DISPLAY_ESCAPE_70_DATA) == 40 && alignof(OVO_DISPLAY_ESCAPE_70_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_70_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_70_DATA, value1) == 28);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_70_DATA, value2) == 32);

// Row 80, OVO_GUID_DISPLAY_ESCAPE_72.
struct OVO_DISPLAY_ESCAPE_72_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t value1;
    std::uint32_t kind;  // 2: the values below are carried too
    std::uint32_t value2;
    std::uint32_t value3;
    std::uint8_t record[28];
};
static_assert(sizeof(OVO_DISPLAY_ESCAPE_72_DATA) == 72 && alignof(OVO_DISPLAY_ESCAPE_72_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, value1) == 28);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, kind) == 32);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, value2) == 36);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, value3) == 40);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, record) == 44);

// Row 81, OVO_GUID_DISPLAY_PAIRING.
struct OVO_DISPLAY_PAIR {
    std::uint32_t displayMask;
    std::uint32_t value;
};
static_assert(sizeof(OVO_DISPLAY_PAIR) == 8);

struct OVO_DISPLAY_PAIRING_DATA {
    OVODriver_ERROR header;
    OVO_DISPLAY_PAIR pairs[4];
    std::uint32_t pairCount;
    std::uint32_t candidates[4];  // Get: the displays that may be paired
    std::uint32_t candidateCount;
    std::uint32_t pairable;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DISPLAY_PAIRING_DATA) == 88 && alignof(OVO_DISPLAY_PAIRING_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_PAIRING_DATA, pairs) == 24);
static_assert(offsetof(OVO_DISPLAY_PAIRING_DATA, pairCount) == 56);
static_assert(offsetof(OVO_DISPLAY_PAIRING_DATA, candidates) == 60);
static_assert(offsetof(OVO_DISPLAY_PAIRING_DATA, candidateCount) == 76);
static_assert(offsetof(OVO_DISPLAY_PAIRING_DATA, pairable) == 80);

// Row 89, OVO_GUID_DP_AUX_CHANNEL.
inline constexpr std::size_t kOvoAuxDataBytes = 16;

struct OVO_DP_AUX_CHANNEL_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t address;
    std::uint32_t length;  // at most 16
    std::uint32_t control;
    std::uint8_t data[kOvoAuxDataBytes];
};
static_assert(sizeof(OVO_DP_AUX_CHANNEL_DATA) == 56 && alignof(OVO_DP_AUX_CHANNEL_DATA) == 8);
static_assert(offsetof(OVO_DP_AUX_CHANNEL_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DP_AUX_CHANNEL_DATA, address) == 28);
static_assert(offsetof(OVO_DP_AUX_CHANNEL_DATA, length) == 32);
static_assert(offsetof(OVO_DP_AUX_CHANNEL_DATA, control) == 36);
static_assert(offsetof(OVO_DP_AUX_CHANNEL_DATA, data) == 40);

// Row 101, OVO_GUID_DISPLAY_POWER_FEATURE.
struct OVO_DISPLAY_POWER_FEATURE_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    // Get: 1 on, 0 off, 0xFFFFFFFF when the driver could not tell. Put: the
    // low byte is sent.
    std::uint32_t value;
    std::uint32_t reserved[2];
};
static_assert(sizeof(OVO_DISPLAY_POWER_FEATURE_DATA) == 40 && alignof(OVO_DISPLAY_POWER_FEATURE_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_POWER_FEATURE_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_POWER_FEATURE_DATA, value) == 28);

// Row 107, OVO_GUID_COLLAGE_BEZEL: the configuration block, whose paths name
// the collage's displays and whose collage record receives the bezels.
using OVO_COLLAGE_BEZEL_DATA = OVO_DISPLAY_CONFIG;

// Row 108, OVO_GUID_MONITOR_COLOUR_VALUES.
struct OVO_MONITOR_COLOUR_VALUES_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t value1;  // Get: 0 when the monitor reports none
    std::uint32_t value2;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_MONITOR_COLOUR_VALUES_DATA) == 40 && alignof(OVO_MONITOR_COLOUR_VALUES_DATA) == 8);
static_assert(offsetof(OVO_MONITOR_COLOUR_VALUES_DATA, displayMask) == 24);
static_assert(offsetof(OVO_MONITOR_COLOUR_VALUES_DATA, value1) == 28);
static_assert(offsetof(OVO_MONITOR_COLOUR_VALUES_DATA, value2) == 32);

// Row 113, OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106.
struct OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint8_t value1;  // Get
    std::uint8_t value2;  // Get and Put
    std::uint8_t reserved[2];
    std::uint32_t setting1;  // Put
    std::uint32_t setting2;  // Put
    std::uint32_t setting3;  // Put
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA) == 48 &&
              alignof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, value1) == 28);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, value2) == 29);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, setting1) == 32);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, setting2) == 36);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, setting3) == 40);

// ---------------------------------------------------------------------------
// Parameter-backed settings: rows whose values the driver's parameter store
// and the service's registry key keep.

// Row 0, OVO_GUID_RELEASE_VERSION.
struct OVO_RELEASE_VERSION_DATA {
    OVODriver_ERROR header;
    std::uint32_t major;
    std::uint32_t minor;
};
static_assert(sizeof(OVO_RELEASE_VERSION_DATA) == 32 && alignof(OVO_RELEASE_VERSION_DATA) == 8);
static_assert(offsetof(OVO_RELEASE_VERSION_DATA, major) == 24);
static_assert(offsetof(OVO_RELEASE_VERSION_DATA, minor) == 28);

// Rows 15, 53, 54, 63 and 106: one value.
using OVO_ACPI_HOTKEY_DISPLAY_CHANGED_DATA = OVO_DRIVER_VALUE_DATA;
using OVO_PERSISTENCE_DISABLE_BY_SDK_DATA = OVO_DRIVER_VALUE_DATA;  // Put: 1 or 2
using OVO_TMM_ACTIVE_DATA = OVO_DRIVER_VALUE_DATA;
using OVO_FAKE_DISPLAYS_DATA = OVO_DRIVER_VALUE_DATA;     // 1: a fake TV or CRT is switched on
using OVO_CONNECTED_STANDBY_DATA = OVO_DRIVER_VALUE_DATA;  // 1 on a connected-standby platform

// Row 16, OVO_GUID_NEXT_DISPLAYS.
struct OVO_NEXT_DISPLAYS_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    // Get: the displays chosen for the next switch are ORed into the value
    // passed. Put: the value is stored for both choices as it is.
    std::uint32_t displays;
    std::uint8_t reserved2[16];
};
static_assert(sizeof(OVO_NEXT_DISPLAYS_DATA) == 48 && alignof(OVO_NEXT_DISPLAYS_DATA) == 8);
static_assert(offsetof(OVO_NEXT_DISPLAYS_DATA, displays) == 28);

// Row 30, OVO_GUID_DEFAULT_PERSISTENCE.
struct OVO_DEFAULT_PERSISTENCE_DATA {
    OVODriver_ERROR header;
    std::uint32_t displays;  // 0x3FF when persistence is on by default, else 0
    std::uint32_t value;     // 50 when persistence is on by default, else 0
};
static_assert(sizeof(OVO_DEFAULT_PERSISTENCE_DATA) == 32 && alignof(OVO_DEFAULT_PERSISTENCE_DATA) == 8);
static_assert(offsetof(OVO_DEFAULT_PERSISTENCE_DATA, displays) == 24);
static_assert(offsetof(OVO_DEFAULT_PERSISTENCE_DATA, value) == 28);

// Row 42, OVO_GUID_SWITCH_TO_SINGLE_DISPLAY.
struct OVO_SWITCH_TO_SINGLE_DISPLAY_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    // Get sets the first byte (1: a switch is pending); Put reads all four.
    std::uint8_t pending[4];
};
static_assert(sizeof(OVO_SWITCH_TO_SINGLE_DISPLAY_DATA) == 32 && alignof(OVO_SWITCH_TO_SINGLE_DISPLAY_DATA) == 8);
static_assert(offsetof(OVO_SWITCH_TO_SINGLE_DISPLAY_DATA, displayMask) == 24);
static_assert(offsetof(OVO_SWITCH_TO_SINGLE_DISPLAY_DATA, pending) == 28);

// Row 47, OVO_GUID_DISPLAY_COLOUR_DATA.
struct OVO_DISPLAY_COLOUR_DATA_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t reserved;
    std::uint8_t colourData[60];
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_DISPLAY_COLOUR_DATA_DATA) == 96 && alignof(OVO_DISPLAY_COLOUR_DATA_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_COLOUR_DATA_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_COLOUR_DATA_DATA, colourData) == 32);

// Row 52, OVO_GUID_BOOT_EVENT.
struct OVO_BOOT_EVENT_DATA {
    OVODriver_ERROR header;
    std::uint32_t valid;   // Get: 1 when the driver gave the four values
    std::uint32_t event;   // Get: bit 1 of "BootEvent"; Put: 1 sets the event
    std::uint32_t event2;  // Get: bit 2 of "BootEvent"
    std::uint32_t values[4];
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_BOOT_EVENT_DATA) == 56 && alignof(OVO_BOOT_EVENT_DATA) == 8);
static_assert(offsetof(OVO_BOOT_EVENT_DATA, valid) == 24);
static_assert(offsetof(OVO_BOOT_EVENT_DATA, event) == 28);
static_assert(offsetof(OVO_BOOT_EVENT_DATA, event2) == 32);
static_assert(offsetof(OVO_BOOT_EVENT_DATA, values) == 36);

// Row 58, OVO_GUID_FEATURE_TEST_CONTROL.
struct OVO_FEATURE_TEST_CONTROL_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    std::uint32_t value;
    std::uint8_t reserved2[16];
};
static_assert(sizeof(OVO_FEATURE_TEST_CONTROL_DATA) == 48 && alignof(OVO_FEATURE_TEST_CONTROL_DATA) == 8);
static_assert(offsetof(OVO_FEATURE_TEST_CONTROL_DATA, value) == 28);

// Row 104, OVO_GUID_AUDIO_WITHOUT_VIDEO.
struct OVO_AUDIO_WITHOUT_VIDEO_DATA {
    OVODriver_ERROR header;
    std::uint32_t mode;     // Put: 1 or 2
    std::uint32_t setting;  // Put: 0 to 6
    std::uint32_t displayCount;
    std::uint32_t displays[3];  // Get: display-device masks where known, else UIDs
    std::uint32_t direction;    // 0 on Get, 1 on Put
    std::uint32_t status;       // "AudioWoVideoStatus" (Put: low byte)
    std::uint32_t value1;       // Get: the driver's byte
    std::uint32_t value2;       // Get: the driver's byte
};
static_assert(sizeof(OVO_AUDIO_WITHOUT_VIDEO_DATA) == 64 && alignof(OVO_AUDIO_WITHOUT_VIDEO_DATA) == 8);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, mode) == 24);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, setting) == 28);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, displayCount) == 32);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, displays) == 36);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, direction) == 48);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, status) == 52);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, value1) == 56);
static_assert(offsetof(OVO_AUDIO_WITHOUT_VIDEO_DATA, value2) == 60);

// Row 111, OVO_GUID_COLOUR_ENHANCEMENT.
struct OVO_COLOUR_ENHANCEMENT_DATA {
    OVODriver_ERROR header;
    std::uint32_t supported;  // Get only; 0: nothing else is read
    std::uint32_t enabled;
    std::uint32_t manualMode;
    std::uint32_t ambientKelvin;
    std::uint32_t ambientLux;
    std::uint32_t brightness;
    std::uint32_t skinTone;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_COLOUR_ENHANCEMENT_DATA) == 56 && alignof(OVO_COLOUR_ENHANCEMENT_DATA) == 8);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, supported) == 24);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, enabled) == 28);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, manualMode) == 32);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, ambientKelvin) == 36);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, ambientLux) == 40);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, brightness) == 44);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_DATA, skinTone) == 48);

// Row 114, OVO_GUID_COLOUR_ENHANCEMENT_CAPS.
struct OVO_COLOUR_ENHANCEMENT_CAPS_DATA {
    OVODriver_ERROR header;
    std::uint32_t supported;
    std::uint32_t enabled;  // Put: written when supported
    std::uint32_t customLut;
    std::uint32_t customLutDepth;  // 17 when the driver does not say
};
static_assert(sizeof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA) == 40 && alignof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA) == 8);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA, supported) == 24);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA, enabled) == 28);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA, customLut) == 32);
static_assert(offsetof(OVO_COLOUR_ENHANCEMENT_CAPS_DATA, customLutDepth) == 36);

// ---------------------------------------------------------------------------
// Display masks, sizes and flags: rows 5, 6, 7, 13 and 36.

// Row 5, OVO_GUID_DISPLAY_DEVICE_MASKS.
struct OVO_DISPLAY_DEVICE_MASKS_DATA {
    OVODriver_ERROR header;
    // 3 asks the driver again for its displays; so does any request with
    // bit 1 set. Any other request answers from the displays already known.
    std::uint32_t request;
    std::uint32_t allDisplays;
    std::uint32_t firstDisplays;   // category 1
    std::uint32_t secondDisplays;  // category 2
};
static_assert(sizeof(OVO_DISPLAY_DEVICE_MASKS_DATA) == 40 && alignof(OVO_DISPLAY_DEVICE_MASKS_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_DEVICE_MASKS_DATA, request) == 24);
static_assert(offsetof(OVO_DISPLAY_DEVICE_MASKS_DATA, allDisplays) == 28);
static_assert(offsetof(OVO_DISPLAY_DEVICE_MASKS_DATA, firstDisplays) == 32);
static_assert(offsetof(OVO_DISPLAY_DEVICE_MASKS_DATA, secondDisplays) == 36);

// Row 6, OVO_GUID_DISPLAY_CATEGORY.
struct OVO_DISPLAY_CATEGORY_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint32_t found;     // 1 when the display is known
    std::uint32_t category;  // 1 (first display) or 2 (second)
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DISPLAY_CATEGORY_DATA) == 40 && alignof(OVO_DISPLAY_CATEGORY_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_CATEGORY_DATA, displayBit) == 24);
static_assert(offsetof(OVO_DISPLAY_CATEGORY_DATA, found) == 28);
static_assert(offsetof(OVO_DISPLAY_CATEGORY_DATA, category) == 32);

// Row 7, OVO_GUID_DISPLAY_STORED_MODE.
struct OVO_DISPLAY_STORED_MODE_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t colorDepth;    // Put: low byte used
    std::uint16_t valid;         // set to 1 by Get
    std::uint16_t refreshRate;   // Put: low byte used
    std::uint8_t reserved[40];
    std::uint32_t categoryOverride;  // 2 forces the second display's values
};
static_assert(sizeof(OVO_DISPLAY_STORED_MODE_DATA) == 88 && alignof(OVO_DISPLAY_STORED_MODE_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, displayBit) == 24);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, width) == 28);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, height) == 32);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, colorDepth) == 36);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, valid) == 40);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, refreshRate) == 42);
static_assert(offsetof(OVO_DISPLAY_STORED_MODE_DATA, categoryOverride) == 84);

// Row 13, OVO_GUID_REFRESH_RATES.
inline constexpr std::size_t kOvoRefreshRates = 20;

struct OVO_REFRESH_RATES_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint16_t count;
    // Highest first; a Put stores the first as the display's refresh rate.
    std::uint16_t rates[kOvoRefreshRates];
    std::uint8_t currentOnly;  // 1: only the rate in force
    std::uint8_t reserved;
};
static_assert(sizeof(OVO_REFRESH_RATES_DATA) == 72 && alignof(OVO_REFRESH_RATES_DATA) == 8);
static_assert(offsetof(OVO_REFRESH_RATES_DATA, displayBit) == 24);
static_assert(offsetof(OVO_REFRESH_RATES_DATA, count) == 28);
static_assert(offsetof(OVO_REFRESH_RATES_DATA, rates) == 30);
static_assert(offsetof(OVO_REFRESH_RATES_DATA, currentOnly) == 70);

// Row 36, OVO_GUID_SYNC_DISPLAY_SETTINGS.
struct OVO_SYNC_DISPLAY_SETTINGS_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    std::uint32_t result;  // 1 after the resynchronisation
};
static_assert(sizeof(OVO_SYNC_DISPLAY_SETTINGS_DATA) == 32 && alignof(OVO_SYNC_DISPLAY_SETTINGS_DATA) == 8);
static_assert(offsetof(OVO_SYNC_DISPLAY_SETTINGS_DATA, result) == 28);

// ---------------------------------------------------------------------------
// Row 105, OVO_GUID_ROTATION_CAPS: the rotations each display may take in an
// arrangement. Its block is the type library's record.
using OVO_ROTATION_CAPS_DATA = OVO_DYNAMIC_ROTATION_CAPS;
static_assert(sizeof(OVO_ROTATION_CAPS_DATA) == 144 && alignof(OVO_ROTATION_CAPS_DATA) == 8);

// ---------------------------------------------------------------------------
// Custom modes: rows 65, 66 and 67. Depths are in bits per pixel; 64 stands
// for all of 8, 16 and 32 at once.

// A basic custom mode: the driver derives the timing.
struct OVO_CUSTOM_MODE_BASIC {
    std::uint32_t colorDepth;
    std::uint32_t attribute;      // the driver's mode attribute byte, passed through
    std::uint32_t refreshRate;    // Hz
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t timingBasis;    // 0 to 3; not used by the list (row 65)
    std::uint32_t sizeReduction;  // thousandths
};
static_assert(sizeof(OVO_CUSTOM_MODE_BASIC) == 28 && alignof(OVO_CUSTOM_MODE_BASIC) == 4);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, attribute) == 4);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, refreshRate) == 8);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, width) == 12);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, height) == 16);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, timingBasis) == 20);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, sizeReduction) == 24);

// A detailed custom mode: the timing value by value, as the driver keeps it.
struct OVO_CUSTOM_MODE_DETAILED {
    std::uint32_t colorDepth;
    std::uint32_t timingFlags;        // low byte used
    std::uint32_t horizontalActive;
    std::uint32_t horizontal1;
    std::uint32_t horizontal2;
    std::uint32_t horizontal3;
    std::uint32_t horizontalPolarity;  // bit 0
    std::uint32_t horizontal4;
    std::uint32_t verticalActive;
    std::uint32_t vertical1;
    std::uint32_t vertical2;
    std::uint32_t vertical3;
    std::uint32_t verticalPolarity;    // bit 0
    std::uint32_t refreshRate;         // hundredths of a hertz
};
static_assert(sizeof(OVO_CUSTOM_MODE_DETAILED) == 56 && alignof(OVO_CUSTOM_MODE_DETAILED) == 4);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, horizontalActive) == 8);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, horizontalPolarity) == 24);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, horizontal4) == 28);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, verticalActive) == 32);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, verticalPolarity) == 48);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, refreshRate) == 52);

inline constexpr std::size_t kOvoCustomModeEntries = 1000;

// Row 65, OVO_GUID_CUSTOM_MODE_LIST: a display's custom modes, one entry per
// colour depth. A Put replaces the list (removing a mode is a Put without it).
struct OVO_CUSTOM_MODE_LIST_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;   // display-device bit
    std::uint32_t selector;  // Get only: 2 and 3 as given, anything else 1
    std::uint32_t count;     // written by Get, read by Put
    OVO_CUSTOM_MODE_BASIC entries[kOvoCustomModeEntries];
};
static_assert(sizeof(OVO_CUSTOM_MODE_LIST_DATA) == 28040 && alignof(OVO_CUSTOM_MODE_LIST_DATA) == 8);
static_assert(offsetof(OVO_CUSTOM_MODE_LIST_DATA, display) == 24);
static_assert(offsetof(OVO_CUSTOM_MODE_LIST_DATA, selector) == 28);
static_assert(offsetof(OVO_CUSTOM_MODE_LIST_DATA, count) == 32);
static_assert(offsetof(OVO_CUSTOM_MODE_LIST_DATA, entries) == 36);

// Row 66, OVO_GUID_ADD_CUSTOM_MODE.
struct OVO_ADD_CUSTOM_MODE_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;  // display-device bit
    std::uint32_t kind;     // 1 basic, 2 detailed
    std::uint32_t options;  // bit 0 goes to the driver
    OVO_CUSTOM_MODE_BASIC basic;
    OVO_CUSTOM_MODE_DETAILED detailed;
};
static_assert(sizeof(OVO_ADD_CUSTOM_MODE_DATA) == 120 && alignof(OVO_ADD_CUSTOM_MODE_DATA) == 8);
static_assert(offsetof(OVO_ADD_CUSTOM_MODE_DATA, display) == 24);
static_assert(offsetof(OVO_ADD_CUSTOM_MODE_DATA, kind) == 28);
static_assert(offsetof(OVO_ADD_CUSTOM_MODE_DATA, options) == 32);
static_assert(offsetof(OVO_ADD_CUSTOM_MODE_DATA, basic) == 36);
static_assert(offsetof(OVO_ADD_CUSTOM_MODE_DATA, detailed) == 64);

// Row 67, OVO_GUID_CUSTOM_MODE_TIMING: the detailed timing the driver would
// use for a basic mode.
struct OVO_CUSTOM_MODE_TIMING_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;  // display-device bit
    std::uint32_t reserved;
    std::uint32_t colorDepth;
    std::uint32_t timingFlags;  // bit 0
    std::uint32_t refreshRate;  // Hz
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t reserved2[2];
    OVO_CUSTOM_MODE_DETAILED timing;  // out; its depth repeats colorDepth
    std::uint32_t reserved3;
};
static_assert(sizeof(OVO_CUSTOM_MODE_TIMING_DATA) == 120 && alignof(OVO_CUSTOM_MODE_TIMING_DATA) == 8);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, display) == 24);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, colorDepth) == 32);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timingFlags) == 36);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, refreshRate) == 40);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, width) == 44);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, height) == 48);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) == 60);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) + offsetof(OVO_CUSTOM_MODE_DETAILED, horizontal1) == 72);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) + offsetof(OVO_CUSTOM_MODE_DETAILED, horizontalPolarity) == 84);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) + offsetof(OVO_CUSTOM_MODE_DETAILED, verticalActive) == 92);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) + offsetof(OVO_CUSTOM_MODE_DETAILED, verticalPolarity) == 108);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) + offsetof(OVO_CUSTOM_MODE_DETAILED, refreshRate) == 112);

// ---------------------------------------------------------------------------
// Rotation: rows 20, 21, 22 and 46. Rotations are OVO_ROTATION values; a set
// of allowed rotations is an OR of them.

// Row 20, OVO_GUID_DISPLAY_ROTATION: the rotation of one display.
struct OVO_DISPLAY_ROTATION_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;   // display-device bit
    std::uint32_t allowed;   // Get: the rotations the display may take
    std::uint32_t rotation;  // Get: its rotation; Put: the rotation to set
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DISPLAY_ROTATION_DATA) == 40 && alignof(OVO_DISPLAY_ROTATION_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_ROTATION_DATA, display) == 24);
static_assert(offsetof(OVO_DISPLAY_ROTATION_DATA, allowed) == 28);
static_assert(offsetof(OVO_DISPLAY_ROTATION_DATA, rotation) == 32);

// Row 21, OVO_GUID_ROTATION_SWITCH: rotation switched on or off.
struct OVO_ROTATION_SWITCH_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;  // Put: the display turned upright when rotation goes off
    std::uint8_t enabled;   // 1 on, 0 off
    std::uint8_t reserved[3];
};
static_assert(sizeof(OVO_ROTATION_SWITCH_DATA) == 32 && alignof(OVO_ROTATION_SWITCH_DATA) == 8);
static_assert(offsetof(OVO_ROTATION_SWITCH_DATA, display) == 24);
static_assert(offsetof(OVO_ROTATION_SWITCH_DATA, enabled) == 28);

// Row 22, OVO_GUID_ROTATION_POLICY: one of a display's two rotation policies.
inline constexpr std::uint32_t OVO_ROTATION_POLICY_OFF = 100;
inline constexpr std::uint32_t OVO_ROTATION_POLICY_ON = 101;

struct OVO_ROTATION_POLICY_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;   // display-device bit
    std::uint32_t selector;  // policy 1 or 2
    std::uint32_t value;     // OVO_ROTATION_POLICY_OFF or OVO_ROTATION_POLICY_ON
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_ROTATION_POLICY_DATA) == 40 && alignof(OVO_ROTATION_POLICY_DATA) == 8);
static_assert(offsetof(OVO_ROTATION_POLICY_DATA, display) == 24);
static_assert(offsetof(OVO_ROTATION_POLICY_DATA, selector) == 28);
static_assert(offsetof(OVO_ROTATION_POLICY_DATA, value) == 32);

// Row 46, OVO_GUID_ALL_DISPLAYS_ROTATION: the rotations of all displays at once.
struct OVO_ALL_DISPLAYS_ROTATION_DATA {
    OVODriver_ERROR header;
    // Displays sharing a source may mix 0 and 180 degrees, and 90 and 270.
    std::uint32_t dwIsDDCRotationSupported;
    std::uint32_t dwIs90270RotationSupported;
    std::uint32_t reserved;
    std::uint32_t displays[4];   // display-device bits of displays 1 to 4
    std::uint32_t rotations[4];  // Get: all four; Put: the first three are set
    std::uint32_t dwDevRotCaps[4];
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_ALL_DISPLAYS_ROTATION_DATA) == 88 && alignof(OVO_ALL_DISPLAYS_ROTATION_DATA) == 8);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, dwIsDDCRotationSupported) == 24);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, dwIs90270RotationSupported) == 28);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, displays) == 36);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, rotations) == 52);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, dwDevRotCaps) == 68);
static_assert(offsetof(OVO_ALL_DISPLAYS_ROTATION_DATA, reserved2) == 84);

// ---------------------------------------------------------------------------
// Mode lists and the legacy arrangement set: rows 9, 10, 11, 37 and 75. An
// arrangement is an operating mode with the device masks of its displays.

// One mode of a mode list.
struct OVO_MODE_ENTRY {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;
    std::uint16_t colorDepth;  // bits per pixel
    std::uint8_t reserved[8];
    std::uint16_t interlaced;  // bit 0
    std::uint16_t reserved2;
};
static_assert(sizeof(OVO_MODE_ENTRY) == 20 && alignof(OVO_MODE_ENTRY) == 2);
static_assert(offsetof(OVO_MODE_ENTRY, refreshRate) == 4);
static_assert(offsetof(OVO_MODE_ENTRY, colorDepth) == 6);
static_assert(offsetof(OVO_MODE_ENTRY, interlaced) == 16);

// A mode as the arrangement set takes it: u16 width, height, refresh rate,
// colour depth.
struct OVO_ARRANGEMENT_MODE {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;
    std::uint16_t colorDepth;
};
static_assert(sizeof(OVO_ARRANGEMENT_MODE) == 8);

inline constexpr std::size_t kOvoModeEntries = 1000;

// Row 9, OVO_GUID_VALIDATE_ARRANGEMENT: whether an arrangement with its
// modes can be set. The first 300 bytes are those of OVO_DISPLAY_CONFIG.
struct OVO_VALIDATE_ARRANGEMENT_DATA {
    OVODriver_ERROR header;
    std::uint32_t operatingMode;
    OVO_DISPLAY_CONFIG_PATH paths[kOvoDisplayConfigPaths];
    std::uint32_t result;  // 1 valid, 0 not
};
static_assert(sizeof(OVO_VALIDATE_ARRANGEMENT_DATA) == 304 && alignof(OVO_VALIDATE_ARRANGEMENT_DATA) == 8);
static_assert(offsetof(OVO_VALIDATE_ARRANGEMENT_DATA, operatingMode) == 24);
static_assert(offsetof(OVO_VALIDATE_ARRANGEMENT_DATA, paths) == 28);
static_assert(offsetof(OVO_VALIDATE_ARRANGEMENT_DATA, result) == 300);

// Row 10, OVO_GUID_SUPPORTED_ARRANGEMENTS: the arrangements the driver
// supports.
struct OVO_ARRANGEMENT {
    std::uint32_t operatingMode;
    std::uint32_t masks[4];  // device masks of displays 1 to 4; 0 unused
};
static_assert(sizeof(OVO_ARRANGEMENT) == 20);

inline constexpr std::size_t kOvoArrangements = 9478;

struct OVO_SUPPORTED_ARRANGEMENTS_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved[2];
    std::uint32_t count;
    OVO_ARRANGEMENT arrangements[kOvoArrangements];
};
static_assert(sizeof(OVO_SUPPORTED_ARRANGEMENTS_DATA) == 189600 && alignof(OVO_SUPPORTED_ARRANGEMENTS_DATA) == 8);
static_assert(offsetof(OVO_SUPPORTED_ARRANGEMENTS_DATA, count) == 32);
static_assert(offsetof(OVO_SUPPORTED_ARRANGEMENTS_DATA, arrangements) == 36);

// Row 11, OVO_GUID_ARRANGEMENT_MODE_TABLE: the modes a display offers in an
// arrangement (Get), or the arrangement to set with its modes (Put).
// Option bits 0 and 1 ask for a dual-display list; bit 0 selects display 2.
struct OVO_ARRANGEMENT_MODE_TABLE_DATA {
    OVODriver_ERROR header;
    std::uint32_t options;
    std::uint32_t operatingMode;
    std::uint32_t masks[4];
    // Put: mode 1 with option bit 0, else mode 2. Get with an option bit:
    // the other display's mode.
    OVO_ARRANGEMENT_MODE mode;
    std::uint8_t reserved[12];
    std::uint32_t count;
    // Put: entries 0 and 1 carry modes 1 and 2 as OVO_ARRANGEMENT_MODE.
    OVO_MODE_ENTRY entries[kOvoModeEntries];
};
static_assert(sizeof(OVO_ARRANGEMENT_MODE_TABLE_DATA) == 20072 && alignof(OVO_ARRANGEMENT_MODE_TABLE_DATA) == 8);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, options) == 24);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, operatingMode) == 28);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, masks) == 32);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, mode) == 48);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, count) == 68);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_DATA, entries) == 72);

// Row 11, the large form (20464 bytes or more; the service uses the first
// 20464): the modes of one display in a whole configuration.
struct OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    std::uint32_t display;  // device mask of the display asked about
    OVO_DISPLAY_CONFIG config;
    std::uint16_t count;
    std::uint16_t reserved2;
    OVO_MODE_ENTRY entries[kOvoModeEntries];
};
static_assert(sizeof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA) == 20464 &&
              alignof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA) == 8);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA, display) == 28);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA, config) == 32);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA, count) == 456);
static_assert(offsetof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA, entries) == 460);

// Row 37, OVO_GUID_MODE_LIST: the modes of two displays of an arrangement,
// display 1's first.
struct OVO_MODE_LIST_DATA {
    OVODriver_ERROR header;
    std::uint32_t operatingMode;
    std::uint32_t masks[2];
    std::uint32_t counts[2];  // entries of display 1, then of display 2
    OVO_MODE_ENTRY entries[kOvoModeEntries];
};
static_assert(sizeof(OVO_MODE_LIST_DATA) == 20048 && alignof(OVO_MODE_LIST_DATA) == 8);
static_assert(offsetof(OVO_MODE_LIST_DATA, operatingMode) == 24);
static_assert(offsetof(OVO_MODE_LIST_DATA, masks) == 28);
static_assert(offsetof(OVO_MODE_LIST_DATA, counts) == 36);
static_assert(offsetof(OVO_MODE_LIST_DATA, entries) == 44);

// Row 75, OVO_GUID_MULTI_DISPLAY_MODE_LIST: the modes display 1 offers in an
// arrangement of up to four displays (20056 bytes) ...
struct OVO_MULTI_DISPLAY_MODE_LIST_DATA {
    OVODriver_ERROR header;
    std::uint32_t operatingMode;
    std::uint32_t masks[4];
    std::uint32_t count;
    std::uint32_t reserved;
    OVO_MODE_ENTRY entries[kOvoModeEntries];
};
static_assert(sizeof(OVO_MULTI_DISPLAY_MODE_LIST_DATA) == 20056 && alignof(OVO_MULTI_DISPLAY_MODE_LIST_DATA) == 8);
static_assert(offsetof(OVO_MULTI_DISPLAY_MODE_LIST_DATA, operatingMode) == 24);
static_assert(offsetof(OVO_MULTI_DISPLAY_MODE_LIST_DATA, masks) == 28);
static_assert(offsetof(OVO_MULTI_DISPLAY_MODE_LIST_DATA, count) == 44);
static_assert(offsetof(OVO_MULTI_DISPLAY_MODE_LIST_DATA, entries) == 52);

// ... or, in the row 11 layout (20072 bytes), of the display the option bits
// select, with the other display's mode.
using OVO_MULTI_DISPLAY_MODE_LIST_LONG_DATA = OVO_ARRANGEMENT_MODE_TABLE_DATA;
