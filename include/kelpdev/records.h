// Records and enums of the KELPDEVLib type library.
//
// Callers build these records from the type library (automation clients) or
// from this header (C++ clients), and the service fills SAFEARRAYs of them
// through the library's record information, so the two must describe the same
// bytes. service/kelpdev.idl is the other half; change both together.
//
// Included by kelpdev/kelpdev.h after OVODriver_ERROR; do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Record GUIDs, for GetRecordInfoFromGuids when building record SAFEARRAYs.

// {607EB72E-0934-4BBE-8DF0-35BE31AD260B}
constexpr GUID GUID_OVO_TOPOLOGY = {0x607EB72E, 0x0934, 0x4BBE, {0x8D, 0xF0, 0x35, 0xBE, 0x31, 0xAD, 0x26, 0x0B}};
// {8C97C773-8478-42B6-85BD-1E3F44BA0B8F}
constexpr GUID GUID_OVO_PATH_INFO = {0x8C97C773, 0x8478, 0x42B6, {0x85, 0xBD, 0x1E, 0x3F, 0x44, 0xBA, 0x0B, 0x8F}};
// {9454855B-97C3-4125-B813-EA48B387AD29}
constexpr GUID GUID_OVO_MODE_INFO = {0x9454855B, 0x97C3, 0x4125, {0xB8, 0x13, 0xEA, 0x48, 0xB3, 0x87, 0xAD, 0x29}};
// {DE762098-D709-41F7-9887-FD03A07DF7D4}
constexpr GUID GUID_OVO_COMPENSTATION = {0xDE762098, 0xD709, 0x41F7, {0x98, 0x87, 0xFD, 0x03, 0xA0, 0x7D, 0xF7, 0xD4}};
// {E613DA31-99A6-4A7F-9805-4BD634BDD954}
constexpr GUID GUID_OVO_COMPENSATION_ARGS = {0xE613DA31, 0x99A6, 0x4A7F, {0x98, 0x05, 0x4B, 0xD6, 0x34, 0xBD, 0xD9, 0x54}};
// {9A958ABA-B629-40E0-9C46-5297CC50FC04}
constexpr GUID GUID_OVO_TV_FORMATS = {0x9A958ABA, 0xB629, 0x40E0, {0x9C, 0x46, 0x52, 0x97, 0xCC, 0x50, 0xFC, 0x04}};
// {C74265C7-DFD6-4B2C-B33C-D4D476A3D5F9}
constexpr GUID GUID_OVO_GET_DP_TOPOLOGY = {0xC74265C7, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x76, 0xA3, 0xD5, 0xF9}};
// {C74265C6-DFD6-4B2C-B33C-D4D476A3D5F9}
constexpr GUID GUID_OVO_DP_TOPOLOGY = {0xC74265C6, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x76, 0xA3, 0xD5, 0xF9}};
// {869F8B8C-160B-453B-B8CB-FB39A56551C1}
constexpr GUID GUID_OVO_DP_TOPOLOGY_BRANCH = {0x869F8B8C, 0x160B, 0x453B, {0xB8, 0xCB, 0xFB, 0x39, 0xA5, 0x65, 0x51, 0xC1}};
// {869F8B8D-160B-453B-B8CB-FB39A56551C1}
constexpr GUID GUID_DP_RELATIVEADDRESS = {0x869F8B8D, 0x160B, 0x453B, {0xB8, 0xCB, 0xFB, 0x39, 0xA5, 0x65, 0x51, 0xC1}};
// {FFD48C07-D3BF-462D-9F70-23074655DA2C}
constexpr GUID GUID_OVO_DP_TOPOLOGY_LEAF = {0xFFD48C07, 0xD3BF, 0x462D, {0x9F, 0x70, 0x23, 0x07, 0x46, 0x55, 0xDA, 0x2C}};
// {C74265C7-DFD6-4B2C-B33C-D4D478A3D5F9}: one byte away from
// GUID_OVO_GET_DP_TOPOLOGY (78 for 76); existing callers use it as it stands.
constexpr GUID GUID_OVO_GET_DP_LEAF_NAME = {0xC74265C7, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x78, 0xA3, 0xD5, 0xF9}};
// {C74265C8-DFD6-4B2C-B33C-D4D476A3D5F9}
constexpr GUID GUID_OVO_SET_DP_TOPOLOGY = {0xC74265C8, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x76, 0xA3, 0xD5, 0xF9}};

// ---------------------------------------------------------------------------
// Topology records.

// Position of a path in the caller's view of the configuration.
enum OVO_IMP_ORDINAL : std::int32_t {
    // A zero-filled OVO_PATH_INFO reads as OVO_Invalid, so a path whose ordinal was left unset
    // can't pass for the primary one.
    OVO_Invalid = 0,
    OVO_Primary = 1,
    OVO_Secondary = 2,
    OVO_Third = 3,
    // One past the last position: a usable ordinal lies between 1 and 3, so a bounds test must
    // exclude 4 as well as 0.
    OVO_Max_Ordinal = 4,
};

// What the driver is asked for, or has answered, about a path's mode.
enum OVO_MODE_INFO_TYPE : std::int32_t {
    // Zero is a meaningful state here, unlike in OVO_IMP_ORDINAL: a zero-filled path already says
    // that its mode is not pinned.
    OVO_MODE_NOT_PINNED = 0,
    OVO_MODE_PINNED = 1,
    OVO_MODE_LIST_NUM_ONLY_QUERIED = 2,
    OVO_MODE_LIST_DETAILS_QUERIED = 3,
    OVO_MODE_INFO_SCALING_QUERIED = 4,
    OVO_MODE_INFO_ROTATION_QUERIED = 5,
    OVO_MODE_INFO_PREF_MODE_QUERIED = 6,
    OVO_MAX_MODE_INFO_TYPE = 7,
};

// The library's name for this enum keeps its leading underscore.
enum _OVO_SCAN_LINE_ORDER : std::int32_t {
    OVO_SCANORDER_UNKNOWN = 0,
    OVO_PROGRESSIVE = 1,
    OVO_INTERLACED = 2,
};

// The seam between display k and display k+1 of a collage.
struct OVO_BEZEL_VALUES {
    LONG lBezelX;
    LONG lBezelY;
    LONG lMaxBezelX;
    LONG lMaxBezelY;
};
// The size check alone would miss a swap of two fields of equal width. Exchanging lBezelX and
// lBezelY keeps 16 bytes but reverses what an automation client reads, so the offsets are pinned
// one by one as well.
static_assert(sizeof(OVO_BEZEL_VALUES) == 16);
static_assert(offsetof(OVO_BEZEL_VALUES, lBezelX) == 0);
static_assert(offsetof(OVO_BEZEL_VALUES, lBezelY) == 4);
static_assert(offsetof(OVO_BEZEL_VALUES, lMaxBezelX) == 8);
static_assert(offsetof(OVO_BEZEL_VALUES, lMaxBezelY) == 12);

struct OVO_COLLAGE_CONFIG {
    ULONG dwCollageLayout;  // 0 none, 1 or 2
    ULONG dwEnableCollageMode;
    ULONG dwEnableBezelCorrection;
    // One entry per seam, so two entries serve at most three displays in a row: index 0 lies
    // between displays 0 and 1, index 1 between displays 1 and 2.
    OVO_BEZEL_VALUES bezelValues[2];
};
// Three ULONGs take 12 bytes and two seams 32, which gives 44. The 4-byte alignment is what lets
// the block start at offset 12 inside OVO_TOPOLOGY without a gap.
static_assert(sizeof(OVO_COLLAGE_CONFIG) == 44 && alignof(OVO_COLLAGE_CONFIG) == 4);
static_assert(offsetof(OVO_COLLAGE_CONFIG, dwCollageLayout) == 0);
static_assert(offsetof(OVO_COLLAGE_CONFIG, dwEnableCollageMode) == 4);
static_assert(offsetof(OVO_COLLAGE_CONFIG, dwEnableBezelCorrection) == 8);
static_assert(offsetof(OVO_COLLAGE_CONFIG, bezelValues) == 12);

// Shared by value: OVO_COMPENSTATION holds it twice and OVO_MODE_INFO once more directly, so a
// field added here grows a mode by three times its size and shifts what follows.
struct OVO_COMPENSATION_ARGS {
    USHORT wCompensation;  // scaling value
    USHORT wCustomX;
    USHORT wCustomY;
};
// The 2-byte alignment matters as much as the size. Widening one field to ULONG would raise it to
// 4 and push systemCompensation in OVO_MODE_INFO from offset 10 to 12.
static_assert(sizeof(OVO_COMPENSATION_ARGS) == 6 && alignof(OVO_COMPENSATION_ARGS) == 2);
static_assert(offsetof(OVO_COMPENSATION_ARGS, wCompensation) == 0);
static_assert(offsetof(OVO_COMPENSATION_ARGS, wCustomX) == 2);
static_assert(offsetof(OVO_COMPENSATION_ARGS, wCustomY) == 4);

// The misspelt name is the library's.
struct OVO_COMPENSTATION {
    OVO_COMPENSATION_ARGS stCompensationCaps;
    OVO_COMPENSATION_ARGS stCurrentCompensation;
};
static_assert(sizeof(OVO_COMPENSTATION) == 12 && alignof(OVO_COMPENSTATION) == 2);
static_assert(offsetof(OVO_COMPENSTATION, stCompensationCaps) == 0);
static_assert(offsetof(OVO_COMPENSTATION, stCurrentCompensation) == 6);

struct OVO_TV_FORMATS {
    ULONG dwPreferredTVFormat;
    ULONG dwCurrentTVFormat;
};
static_assert(sizeof(OVO_TV_FORMATS) == 8);
static_assert(offsetof(OVO_TV_FORMATS, dwPreferredTVFormat) == 0);
static_assert(offsetof(OVO_TV_FORMATS, dwCurrentTVFormat) == 4);

// Embedded by value in OVO_PATH_INFO and OVO_MODE_ENUM_ARGS, and also the element of the
// pSafeModeInfo array, so a change of size here reaches the path, enumeration and array layouts
// together.
struct OVO_MODE_INFO {
    USHORT wSourceX;
    USHORT wSourceY;
    USHORT wColorBPP;
    USHORT wRefreshRate;
    USHORT wRotation;  // 1, 2, 4 or 8
    OVO_COMPENSTATION systemCompensation;
    OVO_COMPENSATION_ARGS stPreferredCompensation;
    LONG bIsHDTVFormat;
    ULONG dwSupportedTVFormats;
    OVO_TV_FORMATS tvFormats;
    ULONG dwOverScanX;
    ULONG dwOverScanY;
    // Three-valued despite the name. OVO_INTERLACED is 2, so a plain nonzero test would take an
    // interlaced mode for a progressive one; compare with OVO_PROGRESSIVE instead.
    _OVO_SCAN_LINE_ORDER bIsProgressive;
};
// There is no padding: five USHORTs end at 10, the three compensation blocks end at 28, and the
// 4-byte fields run from there to 56. A single USHORT added among the first five would move
// bIsHDTVFormat to 32, with two bytes of padding before it.
static_assert(sizeof(OVO_MODE_INFO) == 56 && alignof(OVO_MODE_INFO) == 4);
static_assert(offsetof(OVO_MODE_INFO, wSourceX) == 0);
static_assert(offsetof(OVO_MODE_INFO, wSourceY) == 2);
static_assert(offsetof(OVO_MODE_INFO, wColorBPP) == 4);
static_assert(offsetof(OVO_MODE_INFO, wRefreshRate) == 6);
static_assert(offsetof(OVO_MODE_INFO, wRotation) == 8);
static_assert(offsetof(OVO_MODE_INFO, systemCompensation) == 10);
static_assert(offsetof(OVO_MODE_INFO, stPreferredCompensation) == 22);
static_assert(offsetof(OVO_MODE_INFO, bIsHDTVFormat) == 28);
static_assert(offsetof(OVO_MODE_INFO, dwSupportedTVFormats) == 32);
static_assert(offsetof(OVO_MODE_INFO, tvFormats) == 36);
static_assert(offsetof(OVO_MODE_INFO, dwOverScanX) == 44);
static_assert(offsetof(OVO_MODE_INFO, dwOverScanY) == 48);
static_assert(offsetof(OVO_MODE_INFO, bIsProgressive) == 52);

struct OVO_PATH_INFO {
    ULONG dwSourceId;
    // A mask with the device's bit set, not an index: the device at bit 3 is given as 8.
    ULONG dwTargetId;  // display-device bit
    OVO_IMP_ORDINAL eImpOrdinal;
    OVO_MODE_INFO_TYPE eModeInfoType;
    OVO_MODE_INFO modeInfo;
    // The order is left, right, top, bottom, whereas a Windows RECT is left, top, right, bottom.
    // Copy the edges one at a time; a block copy between the two would exchange right and top.
    LONG iLeft;
    LONG iRight;
    LONG iTop;
    LONG iBottom;
};
// This size is also the distance between elements of the path SAFEARRAY: path 2 starts at byte
// 176. If the library's record had another size, the first path would still start correctly and
// later ones would be read from the wrong place.
static_assert(sizeof(OVO_PATH_INFO) == 88 && alignof(OVO_PATH_INFO) == 4);
static_assert(offsetof(OVO_PATH_INFO, dwSourceId) == 0);
static_assert(offsetof(OVO_PATH_INFO, dwTargetId) == 4);
static_assert(offsetof(OVO_PATH_INFO, eImpOrdinal) == 8);
static_assert(offsetof(OVO_PATH_INFO, eModeInfoType) == 12);
static_assert(offsetof(OVO_PATH_INFO, modeInfo) == 16);
static_assert(offsetof(OVO_PATH_INFO, iLeft) == 72);
static_assert(offsetof(OVO_PATH_INFO, iRight) == 76);
static_assert(offsetof(OVO_PATH_INFO, iTop) == 80);
static_assert(offsetof(OVO_PATH_INFO, iBottom) == 84);

// Held by value in the configuration, enumeration and validation records, while its paths live
// outside it in a SAFEARRAY. Copying one of these structs copies the pointer and not the paths, so
// two copies name the same array and it must be destroyed just once.
struct OVO_TOPOLOGY {
    // The count stands apart from the array's own bounds and nothing in the type ties them
    // together, so code that builds a topology has to keep both in step.
    ULONG dwNumOfPaths;
    ULONG dwOpMode;  // operating mode
    LONG bIsIDDCRotSupported;
    OVO_COLLAGE_CONFIG collageConfig;
    SAFEARRAY* pSafePathInfo;  // of OVO_PATH_INFO
};
// The layout assumes 8-byte pointers. The fields before the pointer end at 56, already a multiple
// of 8, so it needs no padding; with 4-byte pointers the record would be 60 bytes and this check
// would stop the build.
static_assert(sizeof(OVO_TOPOLOGY) == 64 && alignof(OVO_TOPOLOGY) == 8);
static_assert(offsetof(OVO_TOPOLOGY, dwNumOfPaths) == 0);
static_assert(offsetof(OVO_TOPOLOGY, dwOpMode) == 4);
static_assert(offsetof(OVO_TOPOLOGY, bIsIDDCRotSupported) == 8);
static_assert(offsetof(OVO_TOPOLOGY, collageConfig) == 12);
static_assert(offsetof(OVO_TOPOLOGY, pSafePathInfo) == 56);

struct OVO_GET_CURRCONFIG_ARGS {
    OVODriver_ERROR ErrorInfo;
    // Separate from ErrorInfo, which fills the first 24 bytes, so the record has two places for a
    // result.
    ULONG dwError;  // driver status
    OVO_TOPOLOGY systemTopology;
};
// dwError ends at 28, but the topology needs 8-byte alignment and starts at 32. The four bytes
// between are padding, and the IDL side must arrive at the same gap.
static_assert(sizeof(OVO_GET_CURRCONFIG_ARGS) == 96);
static_assert(offsetof(OVO_GET_CURRCONFIG_ARGS, ErrorInfo) == 0);
static_assert(offsetof(OVO_GET_CURRCONFIG_ARGS, dwError) == 24);
static_assert(offsetof(OVO_GET_CURRCONFIG_ARGS, systemTopology) == 32);

// ---------------------------------------------------------------------------
// Mode enumeration, validation and advice.

enum OVO_VAL_ADV_CFG_MODE_OPERATION : std::int32_t {
    // Values start at 1, so a zero-filled argument record names no operation and the caller has to
    // choose one explicitly.
    OVO_VALIDATE_CFG = 1,
    OVO_VALIDATE_MODE = 2,
    OVO_ADVISE_CFG = 3,
    OVO_ADVISE_MODE = 4,
};

struct OVO_MODE_ENUM_ARGS {
    OVODriver_ERROR ErrorInfo;
    ULONG dwError;
    OVO_TOPOLOGY systemTopology;
    ULONG dwFlags;
    OVO_MODE_INFO optimalMode;
    // Besides holding the count, this field ends at 160 and so puts the pointer after it on an
    // 8-byte boundary. Removing it would leave a 4-byte hole rather than a shorter record.
    ULONG dwNumOfModes;
    SAFEARRAY* pSafeModeInfo;  // of OVO_MODE_INFO
};
static_assert(sizeof(OVO_MODE_ENUM_ARGS) == 168);
static_assert(offsetof(OVO_MODE_ENUM_ARGS, ErrorInfo) == 0);
static_assert(offsetof(OVO_MODE_ENUM_ARGS, dwError) == 24);
static_assert(offsetof(OVO_MODE_ENUM_ARGS, systemTopology) == 32);
static_assert(offsetof(OVO_MODE_ENUM_ARGS, dwFlags) == 96);
static_assert(offsetof(OVO_MODE_ENUM_ARGS, optimalMode) == 100);
static_assert(offsetof(OVO_MODE_ENUM_ARGS, dwNumOfModes) == 156);
static_assert(offsetof(OVO_MODE_ENUM_ARGS, pSafeModeInfo) == 160);

struct OVO_VAL_ADV_CFG_MODE_ARGS {
    OVODriver_ERROR ErrorInfo;
    ULONG dwError;
    OVO_VAL_ADV_CFG_MODE_OPERATION operation;
    // Three ULONGs end at 44 and the topology starts at 48. A fourth element would fit into that
    // padding without moving anything or changing the size, so only a check on the array's own
    // length would notice it.
    ULONG dwValidateError[3];
    OVO_TOPOLOGY systemTopology;
};
static_assert(sizeof(OVO_VAL_ADV_CFG_MODE_ARGS) == 112);
static_assert(offsetof(OVO_VAL_ADV_CFG_MODE_ARGS, ErrorInfo) == 0);
static_assert(offsetof(OVO_VAL_ADV_CFG_MODE_ARGS, dwError) == 24);
static_assert(offsetof(OVO_VAL_ADV_CFG_MODE_ARGS, operation) == 28);
static_assert(offsetof(OVO_VAL_ADV_CFG_MODE_ARGS, dwValidateError) == 32);
static_assert(offsetof(OVO_VAL_ADV_CFG_MODE_ARGS, systemTopology) == 48);

// ---------------------------------------------------------------------------
// Rotation capabilities (the data block of the rotation-capability Get).

struct OVO_ROT_INFO {
    ULONG dwHzRes;
    ULONG dwVtRes;
    ULONG dwDisplayDev;  // display-device bit; 0 ends the list
    ULONG dwDevRotation;
    ULONG dwDevRotCaps;
    ULONG dwDevRotVisibility;
};
static_assert(sizeof(OVO_ROT_INFO) == 24);
static_assert(offsetof(OVO_ROT_INFO, dwHzRes) == 0);
static_assert(offsetof(OVO_ROT_INFO, dwVtRes) == 4);
static_assert(offsetof(OVO_ROT_INFO, dwDisplayDev) == 8);
static_assert(offsetof(OVO_ROT_INFO, dwDevRotation) == 12);
static_assert(offsetof(OVO_ROT_INFO, dwDevRotCaps) == 16);
static_assert(offsetof(OVO_ROT_INFO, dwDevRotVisibility) == 20);

struct OVO_DYNAMIC_ROTATION_CAPS {
    OVODriver_ERROR ErrorInfo;
    LONG bUseGivenSettings;
    ULONG dwOpMode;
    ULONG dwIsDDCRotationSupported;
    ULONG dwIs90270RotationSupported;
    ULONG dwCombinedRotCaps;
    // The list ends at the first entry whose dwDisplayDev is 0, but with all four entries in use
    // there is no such entry. A loop must therefore stop after four entries too.
    OVO_ROT_INFO rotInfo[4];
};
// The fields end at 44 + 4 * 24 = 140. The other members need only 4-byte alignment, so the last
// four bytes come from ErrorInfo, whose 8-byte alignment rounds the record up to 144.
static_assert(sizeof(OVO_DYNAMIC_ROTATION_CAPS) == 144);
static_assert(offsetof(OVO_DYNAMIC_ROTATION_CAPS, ErrorInfo) == 0);
static_assert(offsetof(OVO_DYNAMIC_ROTATION_CAPS, bUseGivenSettings) == 24);
static_assert(offsetof(OVO_DYNAMIC_ROTATION_CAPS, dwOpMode) == 28);
static_assert(offsetof(OVO_DYNAMIC_ROTATION_CAPS, dwIsDDCRotationSupported) == 32);
static_assert(offsetof(OVO_DYNAMIC_ROTATION_CAPS, dwIs90270RotationSupported) == 36);
static_assert(offsetof(OVO_DYNAMIC_ROTATION_CAPS, dwCombinedRotCaps) == 40);
static_assert(offsetof(OVO_DYNAMIC_ROTATION_CAPS, rotInfo) == 44);

// ---------------------------------------------------------------------------
// DisplayPort topology.

// Passed through between driver and caller unchanged.
enum OVO_PORT_TYPES : std::int32_t {
    // The one negative value, which is why the underlying type has to be signed. A zero-filled
    // record says ANALOG, not unknown, so an unknown port must be set explicitly.
    UNKNOWN_PORT = -1,
    ANALOG = 0,
    DVOA = 1,
    DVOB = 2,
    DVOC = 3,
    DVOD = 4,
    LVDS = 5,
    INT_TVOUT = 6,
    INT_HDMI_B = 7,
    INT_HDMI_C = 8,
    INT_HDMI_D = 9,
    INT_DVI = 10,
    INT_DP_A = 11,
    INT_DP_B = 12,
    INT_DP_C = 13,
    INT_DP_D = 14,
    TPV = 15,
    MAX_PORT_TYPES = 16,
};

enum DP_LEAFTYPE : std::int32_t {
    eUnknown = 0,
    eDP = 1,
    eDVI_HDMI = 2,
    eVGA = 3,
    eTotalLeafTypes = 4,
};

// The route from the DisplayPort output to a branch or leaf. The driver's
// records carry only seven address bytes; the eighth exists for callers only.
struct DP_RELATIVEADDRESS {
    BYTE ucTotalLinkCount;
    BYTE ucAddress[8];
};
// Being made of bytes, the address has alignment 1 and an odd size, so the records that embed it
// get three bytes of padding before their next 4-byte field.
static_assert(sizeof(DP_RELATIVEADDRESS) == 9 && alignof(DP_RELATIVEADDRESS) == 1);
static_assert(offsetof(DP_RELATIVEADDRESS, ucTotalLinkCount) == 0);
static_assert(offsetof(DP_RELATIVEADDRESS, ucAddress) == 1);

struct OVO_DP_TOPOLOGY_BRANCH {
    DP_RELATIVEADDRESS RelativeAddress;
    ULONG ulParentBranchIndex;
    LONG bLoopDetected;
};
// The address ends at 9 and the parent index starts at 12. Bytes 9 to 11 are padding with no
// defined content, so compare two branches field by field and not with memcmp.
static_assert(sizeof(OVO_DP_TOPOLOGY_BRANCH) == 20);
static_assert(offsetof(OVO_DP_TOPOLOGY_BRANCH, RelativeAddress) == 0);
static_assert(offsetof(OVO_DP_TOPOLOGY_BRANCH, ulParentBranchIndex) == 12);
static_assert(offsetof(OVO_DP_TOPOLOGY_BRANCH, bLoopDetected) == 16);

struct OVO_DP_TOPOLOGY_LEAF {
    DP_RELATIVEADDRESS RelativeAddress;
    DP_LEAFTYPE eLeafType;
    ULONG ulParentBranchIndex;
    LONG bOSAwareDisplay;
    LONG bActiveDisplay;
    LONG bHasInBuiltBranch;
    // To use the name as a C string, copy it into a buffer of at least 14 bytes and terminate it
    // there; string functions run on the field itself could read past its end.
    BYTE ucMonitorName[13];  // not terminated when all 13 bytes are used
};
// The name ends at 45 and three tail bytes bring the record to 48, a multiple of its 4-byte
// alignment. In the Leaves array, leaf 1 therefore starts at byte 48.
static_assert(sizeof(OVO_DP_TOPOLOGY_LEAF) == 48);
static_assert(offsetof(OVO_DP_TOPOLOGY_LEAF, RelativeAddress) == 0);
static_assert(offsetof(OVO_DP_TOPOLOGY_LEAF, eLeafType) == 12);
static_assert(offsetof(OVO_DP_TOPOLOGY_LEAF, ulParentBranchIndex) == 16);
static_assert(offsetof(OVO_DP_TOPOLOGY_LEAF, bOSAwareDisplay) == 20);
static_assert(offsetof(OVO_DP_TOPOLOGY_LEAF, bActiveDisplay) == 24);
static_assert(offsetof(OVO_DP_TOPOLOGY_LEAF, bHasInBuiltBranch) == 28);
static_assert(offsetof(OVO_DP_TOPOLOGY_LEAF, ucMonitorName) == 32);

// One port with its branches and leaves in two separate arrays, each with its own count. As with
// OVO_TOPOLOGY, a struct copy shares both arrays with the original.
struct OVO_DP_TOPOLOGY {
    OVO_PORT_TYPES ePortType;
    ULONG ulNumBranches;
    SAFEARRAY* Branches;  // of OVO_DP_TOPOLOGY_BRANCH
    ULONG ulNumLeaves;
    SAFEARRAY* Leaves;  // of OVO_DP_TOPOLOGY_LEAF
};
// ulNumLeaves ends at 20, so four bytes of padding precede the Leaves pointer at 24. Grouping the
// two counts together would save eight bytes but break the match with the library.
static_assert(sizeof(OVO_DP_TOPOLOGY) == 32 && alignof(OVO_DP_TOPOLOGY) == 8);
static_assert(offsetof(OVO_DP_TOPOLOGY, ePortType) == 0);
static_assert(offsetof(OVO_DP_TOPOLOGY, ulNumBranches) == 4);
static_assert(offsetof(OVO_DP_TOPOLOGY, Branches) == 8);
static_assert(offsetof(OVO_DP_TOPOLOGY, ulNumLeaves) == 16);
static_assert(offsetof(OVO_DP_TOPOLOGY, Leaves) == 24);

struct OVO_GET_DP_TOPOLOGY {
    OVODriver_ERROR ErrorInfo;
    INT Cmd;  // not read
    ULONG ulNumValidPorts;
    LONG bIsDPTopologyValid;  // not written
    // Fixed room for four ports, stored inline, so ulNumValidPorts must not exceed 4 when it is
    // used as a loop bound.
    OVO_DP_TOPOLOGY topologyList[4];
};
// bIsDPTopologyValid ends at 36 and the list starts at 40 for the sake of its pointers; four ports
// of 32 bytes then end at 168.
static_assert(sizeof(OVO_GET_DP_TOPOLOGY) == 168);
static_assert(offsetof(OVO_GET_DP_TOPOLOGY, ErrorInfo) == 0);
static_assert(offsetof(OVO_GET_DP_TOPOLOGY, Cmd) == 24);
static_assert(offsetof(OVO_GET_DP_TOPOLOGY, ulNumValidPorts) == 28);
static_assert(offsetof(OVO_GET_DP_TOPOLOGY, bIsDPTopologyValid) == 32);
static_assert(offsetof(OVO_GET_DP_TOPOLOGY, topologyList) == 40);

struct OVO_GET_DP_LEAF_NAME {
    OVODriver_ERROR ErrorInfo;
    OVO_PORT_TYPES ePortType;
    INT Cmd;  // not read
    // A single leaf stored inline, so this record carries no SAFEARRAY of its own to release,
    // unlike the two other DisplayPort argument records.
    OVO_DP_TOPOLOGY_LEAF leaf;
};
static_assert(sizeof(OVO_GET_DP_LEAF_NAME) == 80);
static_assert(offsetof(OVO_GET_DP_LEAF_NAME, ErrorInfo) == 0);
static_assert(offsetof(OVO_GET_DP_LEAF_NAME, ePortType) == 24);
static_assert(offsetof(OVO_GET_DP_LEAF_NAME, Cmd) == 28);
static_assert(offsetof(OVO_GET_DP_LEAF_NAME, leaf) == 32);

struct OVO_SET_DP_TOPOLOGY {
    OVODriver_ERROR ErrorInfo;
    OVO_PORT_TYPES ePortType;
    ULONG ulNumLeaves;
    SAFEARRAY* Leaves;  // of OVO_DP_TOPOLOGY_LEAF
};
// Port type and leaf count fill bytes 24 to 31 exactly, so the pointer follows at 32 without
// padding.
static_assert(sizeof(OVO_SET_DP_TOPOLOGY) == 40);
static_assert(offsetof(OVO_SET_DP_TOPOLOGY, ErrorInfo) == 0);
static_assert(offsetof(OVO_SET_DP_TOPOLOGY, ePortType) == 24);
static_assert(offsetof(OVO_SET_DP_TOPOLOGY, ulNumLeaves) == 28);
static_assert(offsetof(OVO_SET_DP_TOPOLOGY, Leaves) == 32);

// ---------------------------------------------------------------------------
// System versions.

struct OVO_SYSTEM_INFO_VERSIONS {
    OVODriver_ERROR ErrorInfo;
    // A version held as a number can't tell 4.1 from 4.10, and a fraction such as 4.3 has no exact
    // binary form, so compare with a threshold rather than for equality with a computed value.
    double dDirectXVersionSupported;
    double dComputeShaderVersion;
    double dOGLVersion;
    double dOCLVersion;
    ULONG dwReserved;  // not written
};
// Four doubles end at 56 and dwReserved at 60; the 8-byte alignment adds the last four bytes.
// Dropping the reserved field would shrink the record to 56 and break the match with the library.
static_assert(sizeof(OVO_SYSTEM_INFO_VERSIONS) == 64 && alignof(OVO_SYSTEM_INFO_VERSIONS) == 8);
static_assert(offsetof(OVO_SYSTEM_INFO_VERSIONS, ErrorInfo) == 0);
static_assert(offsetof(OVO_SYSTEM_INFO_VERSIONS, dDirectXVersionSupported) == 24);
static_assert(offsetof(OVO_SYSTEM_INFO_VERSIONS, dComputeShaderVersion) == 32);
static_assert(offsetof(OVO_SYSTEM_INFO_VERSIONS, dOGLVersion) == 40);
static_assert(offsetof(OVO_SYSTEM_INFO_VERSIONS, dOCLVersion) == 48);
static_assert(offsetof(OVO_SYSTEM_INFO_VERSIONS, dwReserved) == 56);

// Every enum of the library is a 32-bit automation enum.
static_assert(sizeof(OVO_IMP_ORDINAL) == 4 && sizeof(OVO_MODE_INFO_TYPE) == 4 &&
              sizeof(_OVO_SCAN_LINE_ORDER) == 4 && sizeof(OVO_VAL_ADV_CFG_MODE_OPERATION) == 4 &&
              sizeof(OVO_PORT_TYPES) == 4 && sizeof(DP_LEAFTYPE) == 4);
