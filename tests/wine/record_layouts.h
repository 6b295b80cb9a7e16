// The C++ side of every type-library record: its size, alignment and each
// field's offset, in declaration order. The Wine tests compare this with the
// registered type library. Keep it in step with include/kelpdev/records.h;
// a renamed field stops this table compiling, a field added to one side only
// shows as a count mismatch.
#pragma once

#include "kelpdev/kelpdev.h"

#include <cstddef>
#include <vector>

namespace kelp::wine_tests {

// One field's entry in a record's row. It is an aggregate with no constructor, so the braces that
// KELP_FIELD expands to can fill it in member order: the name first, then the offset.
struct FieldLayout {
    // Points at a string literal, so it stays valid for the whole run and nobody frees it. The
    // spelling is exactly that of the C++ member, case included.
    const char* name;
    // Counted in bytes from the start of the record that directly holds the field. A nested record
    // gets one entry for where it begins: bezelValues in OVO_COLLAGE_CONFIG is one entry, and the
    // members inside it are listed only in the row of OVO_BEZEL_VALUES, with offsets that start
    // again from zero.
    std::size_t offset;
};

// One record's row. Size, alignment and offsets come from the compiler that builds the tests, so
// they follow the packing and pointer width of that build and must be compared with a type library
// of the same bitness.
struct RecordLayout {
    // Typed by hand as a string, unlike the field names, so the compiler does not notice when it
    // differs from the type measured beside it.
    const char* name;
    // Includes the padding after the last field. A small field added at the end can fit into that
    // padding and leave the size unchanged, which is why the number of fields has to be compared
    // as well.
    std::size_t size;
    // The size is a multiple of this value. A change of packing can show here even when the
    // offsets happen to stay the same, for instance when the fields already sit next to each other
    // without gaps.
    std::size_t alignment;
    // The order matters as well as the content: entry i here stands for the i-th declared member.
    // The length of the vector is the C++ side's field count, so leaving a member out compiles but
    // makes the row wrong.
    std::vector<FieldLayout> fields;
};

// Uses the same token for the text and for offsetof, so a name and its offset cannot drift apart.
// KELP_FIELD(OVO_TV_FORMATS, dwCurrentTVFormat) becomes {"dwCurrentTVFormat",
// offsetof(OVO_TV_FORMATS, dwCurrentTVFormat)}. The records have to stay standard-layout types,
// because offsetof is guaranteed only for those. The macro is undefined after the table, so it
// does not reach the files that include this header.
#define KELP_FIELD(record, field) {#field, offsetof(record, field)}

// Being inline, the function may be included in several test sources and still be one function
// with one table. Callers get a const reference and need not copy the rows.
inline const std::vector<RecordLayout>& RecordLayouts() {
    // Built on the first call and kept until the program ends; the language makes that first call
    // safe from several threads. Each row repeats the record's name in the string, in sizeof, in
    // alignof and in every KELP_FIELD. When copying a row for a new record, change all of them,
    // since a leftover name of another record with a matching field still compiles. Rows with
    // pointer members, such as pSafePathInfo, measure differently in 32-bit and 64-bit builds.
    static const std::vector<RecordLayout> layouts = {
        {"OVODriver_ERROR", sizeof(OVODriver_ERROR), alignof(OVODriver_ERROR),
         {KELP_FIELD(OVODriver_ERROR, ErrorOccured), KELP_FIELD(OVODriver_ERROR, LastSystemErrorVal), KELP_FIELD(OVODriver_ERROR, ExtendedError), KELP_FIELD(OVODriver_ERROR, ExtendedErrorBstr)}},
        {"OVO_BEZEL_VALUES", sizeof(OVO_BEZEL_VALUES), alignof(OVO_BEZEL_VALUES),
         {KELP_FIELD(OVO_BEZEL_VALUES, lBezelX), KELP_FIELD(OVO_BEZEL_VALUES, lBezelY), KELP_FIELD(OVO_BEZEL_VALUES, lMaxBezelX), KELP_FIELD(OVO_BEZEL_VALUES, lMaxBezelY)}},
        {"OVO_COLLAGE_CONFIG", sizeof(OVO_COLLAGE_CONFIG), alignof(OVO_COLLAGE_CONFIG),
         {KELP_FIELD(OVO_COLLAGE_CONFIG, dwCollageLayout), KELP_FIELD(OVO_COLLAGE_CONFIG, dwEnableCollageMode), KELP_FIELD(OVO_COLLAGE_CONFIG, dwEnableBezelCorrection), KELP_FIELD(OVO_COLLAGE_CONFIG, bezelValues)}},
        {"OVO_COMPENSATION_ARGS", sizeof(OVO_COMPENSATION_ARGS), alignof(OVO_COMPENSATION_ARGS),
         {KELP_FIELD(OVO_COMPENSATION_ARGS, wCompensation), KELP_FIELD(OVO_COMPENSATION_ARGS, wCustomX), KELP_FIELD(OVO_COMPENSATION_ARGS, wCustomY)}},
        {"OVO_COMPENSTATION", sizeof(OVO_COMPENSTATION), alignof(OVO_COMPENSTATION),
         {KELP_FIELD(OVO_COMPENSTATION, stCompensationCaps), KELP_FIELD(OVO_COMPENSTATION, stCurrentCompensation)}},
        {"OVO_TV_FORMATS", sizeof(OVO_TV_FORMATS), alignof(OVO_TV_FORMATS),
         {KELP_FIELD(OVO_TV_FORMATS, dwPreferredTVFormat), KELP_FIELD(OVO_TV_FORMATS, dwCurrentTVFormat)}},
        {"OVO_MODE_INFO", sizeof(OVO_MODE_INFO), alignof(OVO_MODE_INFO),
         {KELP_FIELD(OVO_MODE_INFO, wSourceX), KELP_FIELD(OVO_MODE_INFO, wSourceY), KELP_FIELD(OVO_MODE_INFO, wColorBPP), KELP_FIELD(OVO_MODE_INFO, wRefreshRate), KELP_FIELD(OVO_MODE_INFO, wRotation), KELP_FIELD(OVO_MODE_INFO, systemCompensation), KELP_FIELD(OVO_MODE_INFO, stPreferredCompensation), KELP_FIELD(OVO_MODE_INFO, bIsHDTVFormat), KELP_FIELD(OVO_MODE_INFO, dwSupportedTVFormats), KELP_FIELD(OVO_MODE_INFO, tvFormats), KELP_FIELD(OVO_MODE_INFO, dwOverScanX), KELP_FIELD(OVO_MODE_INFO, dwOverScanY), KELP_FIELD(OVO_MODE_INFO, bIsProgressive)}},
        {"OVO_PATH_INFO", sizeof(OVO_PATH_INFO), alignof(OVO_PATH_INFO),
         {KELP_FIELD(OVO_PATH_INFO, dwSourceId), KELP_FIELD(OVO_PATH_INFO, dwTargetId), KELP_FIELD(OVO_PATH_INFO, eImpOrdinal), KELP_FIELD(OVO_PATH_INFO, eModeInfoType), KELP_FIELD(OVO_PATH_INFO, modeInfo), KELP_FIELD(OVO_PATH_INFO, iLeft), KELP_FIELD(OVO_PATH_INFO, iRight), KELP_FIELD(OVO_PATH_INFO, iTop), KELP_FIELD(OVO_PATH_INFO, iBottom)}},
        {"OVO_TOPOLOGY", sizeof(OVO_TOPOLOGY), alignof(OVO_TOPOLOGY),
         {KELP_FIELD(OVO_TOPOLOGY, dwNumOfPaths), KELP_FIELD(OVO_TOPOLOGY, dwOpMode), KELP_FIELD(OVO_TOPOLOGY, bIsIDDCRotSupported), KELP_FIELD(OVO_TOPOLOGY, collageConfig), KELP_FIELD(OVO_TOPOLOGY, pSafePathInfo)}},
        {"OVO_GET_CURRCONFIG_ARGS", sizeof(OVO_GET_CURRCONFIG_ARGS), alignof(OVO_GET_CURRCONFIG_ARGS),
         {KELP_FIELD(OVO_GET_CURRCONFIG_ARGS, ErrorInfo), KELP_FIELD(OVO_GET_CURRCONFIG_ARGS, dwError), KELP_FIELD(OVO_GET_CURRCONFIG_ARGS, systemTopology)}},
        {"OVO_MODE_ENUM_ARGS", sizeof(OVO_MODE_ENUM_ARGS), alignof(OVO_MODE_ENUM_ARGS),
         {KELP_FIELD(OVO_MODE_ENUM_ARGS, ErrorInfo), KELP_FIELD(OVO_MODE_ENUM_ARGS, dwError), KELP_FIELD(OVO_MODE_ENUM_ARGS, systemTopology), KELP_FIELD(OVO_MODE_ENUM_ARGS, dwFlags), KELP_FIELD(OVO_MODE_ENUM_ARGS, optimalMode), KELP_FIELD(OVO_MODE_ENUM_ARGS, dwNumOfModes), KELP_FIELD(OVO_MODE_ENUM_ARGS, pSafeModeInfo)}},
        {"OVO_VAL_ADV_CFG_MODE_ARGS", sizeof(OVO_VAL_ADV_CFG_MODE_ARGS), alignof(OVO_VAL_ADV_CFG_MODE_ARGS),
         {KELP_FIELD(OVO_VAL_ADV_CFG_MODE_ARGS, ErrorInfo), KELP_FIELD(OVO_VAL_ADV_CFG_MODE_ARGS, dwError), KELP_FIELD(OVO_VAL_ADV_CFG_MODE_ARGS, operation), KELP_FIELD(OVO_VAL_ADV_CFG_MODE_ARGS, dwValidateError), KELP_FIELD(OVO_VAL_ADV_CFG_MODE_ARGS, systemTopology)}},
        {"OVO_ROT_INFO", sizeof(OVO_ROT_INFO), alignof(OVO_ROT_INFO),
         {KELP_FIELD(OVO_ROT_INFO, dwHzRes), KELP_FIELD(OVO_ROT_INFO, dwVtRes), KELP_FIELD(OVO_ROT_INFO, dwDisplayDev), KELP_FIELD(OVO_ROT_INFO, dwDevRotation), KELP_FIELD(OVO_ROT_INFO, dwDevRotCaps), KELP_FIELD(OVO_ROT_INFO, dwDevRotVisibility)}},
        {"OVO_DYNAMIC_ROTATION_CAPS", sizeof(OVO_DYNAMIC_ROTATION_CAPS), alignof(OVO_DYNAMIC_ROTATION_CAPS),
         {KELP_FIELD(OVO_DYNAMIC_ROTATION_CAPS, ErrorInfo), KELP_FIELD(OVO_DYNAMIC_ROTATION_CAPS, bUseGivenSettings), KELP_FIELD(OVO_DYNAMIC_ROTATION_CAPS, dwOpMode), KELP_FIELD(OVO_DYNAMIC_ROTATION_CAPS, dwIsDDCRotationSupported), KELP_FIELD(OVO_DYNAMIC_ROTATION_CAPS, dwIs90270RotationSupported), KELP_FIELD(OVO_DYNAMIC_ROTATION_CAPS, dwCombinedRotCaps), KELP_FIELD(OVO_DYNAMIC_ROTATION_CAPS, rotInfo)}},
        {"DP_RELATIVEADDRESS", sizeof(DP_RELATIVEADDRESS), alignof(DP_RELATIVEADDRESS),
         {KELP_FIELD(DP_RELATIVEADDRESS, ucTotalLinkCount), KELP_FIELD(DP_RELATIVEADDRESS, ucAddress)}},
        {"OVO_DP_TOPOLOGY_BRANCH", sizeof(OVO_DP_TOPOLOGY_BRANCH), alignof(OVO_DP_TOPOLOGY_BRANCH),
         {KELP_FIELD(OVO_DP_TOPOLOGY_BRANCH, RelativeAddress), KELP_FIELD(OVO_DP_TOPOLOGY_BRANCH, ulParentBranchIndex), KELP_FIELD(OVO_DP_TOPOLOGY_BRANCH, bLoopDetected)}},
        {"OVO_DP_TOPOLOGY_LEAF", sizeof(OVO_DP_TOPOLOGY_LEAF), alignof(OVO_DP_TOPOLOGY_LEAF),
         {KELP_FIELD(OVO_DP_TOPOLOGY_LEAF, RelativeAddress), KELP_FIELD(OVO_DP_TOPOLOGY_LEAF, eLeafType), KELP_FIELD(OVO_DP_TOPOLOGY_LEAF, ulParentBranchIndex), KELP_FIELD(OVO_DP_TOPOLOGY_LEAF, bOSAwareDisplay), KELP_FIELD(OVO_DP_TOPOLOGY_LEAF, bActiveDisplay), KELP_FIELD(OVO_DP_TOPOLOGY_LEAF, bHasInBuiltBranch), KELP_FIELD(OVO_DP_TOPOLOGY_LEAF, ucMonitorName)}},
        {"OVO_DP_TOPOLOGY", sizeof(OVO_DP_TOPOLOGY), alignof(OVO_DP_TOPOLOGY),
         {KELP_FIELD(OVO_DP_TOPOLOGY, ePortType), KELP_FIELD(OVO_DP_TOPOLOGY, ulNumBranches), KELP_FIELD(OVO_DP_TOPOLOGY, Branches), KELP_FIELD(OVO_DP_TOPOLOGY, ulNumLeaves), KELP_FIELD(OVO_DP_TOPOLOGY, Leaves)}},
        {"OVO_GET_DP_TOPOLOGY", sizeof(OVO_GET_DP_TOPOLOGY), alignof(OVO_GET_DP_TOPOLOGY),
         {KELP_FIELD(OVO_GET_DP_TOPOLOGY, ErrorInfo), KELP_FIELD(OVO_GET_DP_TOPOLOGY, Cmd), KELP_FIELD(OVO_GET_DP_TOPOLOGY, ulNumValidPorts), KELP_FIELD(OVO_GET_DP_TOPOLOGY, bIsDPTopologyValid), KELP_FIELD(OVO_GET_DP_TOPOLOGY, topologyList)}},
        {"OVO_GET_DP_LEAF_NAME", sizeof(OVO_GET_DP_LEAF_NAME), alignof(OVO_GET_DP_LEAF_NAME),
         {KELP_FIELD(OVO_GET_DP_LEAF_NAME, ErrorInfo), KELP_FIELD(OVO_GET_DP_LEAF_NAME, ePortType), KELP_FIELD(OVO_GET_DP_LEAF_NAME, Cmd), KELP_FIELD(OVO_GET_DP_LEAF_NAME, leaf)}},
        {"OVO_SET_DP_TOPOLOGY", sizeof(OVO_SET_DP_TOPOLOGY), alignof(OVO_SET_DP_TOPOLOGY),
         {KELP_FIELD(OVO_SET_DP_TOPOLOGY, ErrorInfo), KELP_FIELD(OVO_SET_DP_TOPOLOGY, ePortType), KELP_FIELD(OVO_SET_DP_TOPOLOGY, ulNumLeaves), KELP_FIELD(OVO_SET_DP_TOPOLOGY, Leaves)}},
        {"OVO_SYSTEM_INFO_VERSIONS", sizeof(OVO_SYSTEM_INFO_VERSIONS), alignof(OVO_SYSTEM_INFO_VERSIONS),
         {KELP_FIELD(OVO_SYSTEM_INFO_VERSIONS, ErrorInfo), KELP_FIELD(OVO_SYSTEM_INFO_VERSIONS, dDirectXVersionSupported), KELP_FIELD(OVO_SYSTEM_INFO_VERSIONS, dComputeShaderVersion), KELP_FIELD(OVO_SYSTEM_INFO_VERSIONS, dOGLVersion), KELP_FIELD(OVO_SYSTEM_INFO_VERSIONS, dOCLVersion), KELP_FIELD(OVO_SYSTEM_INFO_VERSIONS, dwReserved)}},
    };
    // The table is static, so the reference outlives the call.
    return layouts;
}

#undef KELP_FIELD

}  // namespace kelp::wine_tests
