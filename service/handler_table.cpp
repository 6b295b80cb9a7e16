// Each feature adds its rows here, in catalog order.
#include "service/handlers.h"

#include "config/apply.h"
#include "config/config_check.h"
#include "config/current_config.h"
#include "config/rotation_caps.h"
#include "config/scaling_query.h"
#include "config/tv_standard.h"
#include "driver/capabilities.h"
#include "driver/gpu_switch_state.h"
#include "driver/identity.h"
#include "driver/parameter_settings.h"
#include "driver/pass_through.h"
#include "driver/parameter_store.h"
#include "features/display_masks.h"
#include "features/display_pairing.h"
#include "features/colour.h"
#include "features/custom_modes.h"
#include "features/mode_lists.h"
#include "features/monitor_channel.h"
#include "features/rotation.h"
#include "features/power.h"
#include "features/proposals.h"
#include "features/restore_defaults.h"
#include "features/scaling.h"
#include "features/stereo.h"
#include "features/tv_output.h"
#include "kelpdev/operations.h"
#include "profiles/profile_operations.h"
#include "service/catalog.h"
#include "settings/media.h"
#include "settings/opengl.h"
#include "settings/settings_3d.h"

#include <array>

namespace kelp::service {
namespace {

using enum Direction;
using enum ReportPolicy;

constexpr HandlerEntry kHandlerEntries[] = {
    Row<OVO_GUID_RELEASE_VERSION, Get, &driver::GetReleaseVersion>(HresultOnly),
    Row<OVO_GUID_CURRENT_DEVICE_NAME, Get, &driver::GetCurrentDeviceName>(HeaderAndHresult),
    Row<OVO_GUID_CURRENT_DEVICE_NAME, Put, &driver::PutCurrentDeviceName>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_USABLE, Get, &driver::GetDriverUsable>(HeaderAndHresult),
    Row<OVO_GUID_ADAPTER_FAMILY, Get, &driver::GetAdapterFamily>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_VERSION, Get, &driver::GetDriverVersion>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_VERSION, Get, &driver::GetDriverVersionText>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_DEVICE_MASKS, Get, &features::GetDisplayDeviceMasks>(HeaderWithSOk),
    Row<OVO_GUID_DISPLAY_CATEGORY, Get, &features::GetDisplayCategory>(HeaderWithSOk),
    Row<OVO_GUID_DISPLAY_STORED_MODE, Get, &features::GetDisplayStoredMode>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_STORED_MODE, Put, &features::PutDisplayStoredMode>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_CONFIG, Get, &config::GetDisplayConfig>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_CONFIG, Put, &config::PutDisplayConfig>(HeaderAndHresult),
    Row<OVO_GUID_VALIDATE_ARRANGEMENT, Get, &features::GetValidateArrangement>(HeaderAndHresult),
    Row<OVO_GUID_SUPPORTED_ARRANGEMENTS, Get, &features::GetSupportedArrangements>(HeaderAndHresult),
    Row<OVO_GUID_ARRANGEMENT_MODE_TABLE, Get, &features::GetArrangementModeTable>(HeaderAndHresult),
    Row<OVO_GUID_ARRANGEMENT_MODE_TABLE, Get, &features::GetConfigurationModeTable>(HeaderAndHresult),
    Row<OVO_GUID_ARRANGEMENT_MODE_TABLE, Put, &features::PutArrangementModeTable>(HeaderAndHresult),
    Row<OVO_GUID_PANEL_CENTRING, Get, &features::GetPanelCentring>(HeaderAndHresult),
    Row<OVO_GUID_REFRESH_RATES, Get, &features::GetRefreshRates>(HresultOnly),
    Row<OVO_GUID_REFRESH_RATES, Put, &features::PutRefreshRates>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_SCALING, Get, &config::QueryScaling>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_SCALING, Get, &features::GetScalingShort>(HresultOnly),
    Row<OVO_GUID_DISPLAY_SCALING, Put, &features::PutScaling>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_SCALING, Put, &features::PutScalingShort>(HeaderAndHresult),
    Row<OVO_GUID_ACPI_HOTKEY_DISPLAY_CHANGED, Get, &driver::GetAcpiHotkeyDisplayChanged>(HeaderWithSOk),
    Row<OVO_GUID_ACPI_HOTKEY_DISPLAY_CHANGED, Put, &driver::PutAcpiHotkeyDisplayChanged>(HeaderWithSOk),
    Row<OVO_GUID_NEXT_DISPLAYS, Get, &driver::GetNextDisplays>(HeaderWithSOk),
    Row<OVO_GUID_NEXT_DISPLAYS, Put, &driver::PutNextDisplays>(HeaderWithSOk),
    Row<OVO_GUID_MONITOR_DATA_BLOCK, Get, &driver::GetMonitorDataBlock>(HeaderAndHresult),
    Row<OVO_GUID_GAMMA_RAMP, Get, &features::GetGammaRamp>(HeaderAndHresult),
    Row<OVO_GUID_GAMMA_RAMP, Put, &features::PutGammaRamp>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_30, Get, &driver::GetDriverEscape30>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_30, Put, &driver::PutDriverEscape30>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_ROTATION, Get, &features::GetDisplayRotation>(HresultOnly),
    Row<OVO_GUID_DISPLAY_ROTATION, Put, &features::PutDisplayRotation>(HresultOnly),
    Row<OVO_GUID_ROTATION_SWITCH, Get, &features::GetRotationSwitch>(HeaderAndHresult),
    Row<OVO_GUID_ROTATION_SWITCH, Put, &features::PutRotationSwitch>(HresultOnly),
    Row<OVO_GUID_ROTATION_POLICY, Get, &features::GetRotationPolicy>(HresultOnly),
    Row<OVO_GUID_ROTATION_POLICY, Put, &features::PutRotationPolicy>(HresultOnly),
    Row<OVO_GUID_OPENGL_SETTINGS, Get, &settings::GetOpenGlSettings>(HeaderWithSOk),
    Row<OVO_GUID_OPENGL_SETTINGS, Put, &settings::PutOpenGlSettings>(HeaderAndHresult),
    Row<OVO_GUID_POWER_SOURCE, Get, &driver::GetPowerSource>(HeaderWithSOk),
    Row<OVO_GUID_POWER_SAVING_SETTINGS, Get, &features::GetPowerSavingSettings>(HeaderWithSOk),
    Row<OVO_GUID_POWER_SAVING_SETTINGS, Put, &features::PutPowerSavingSettings>(HeaderWithSOk),
    Row<OVO_GUID_DRIVER_SWITCH_ESCAPE_26, Put, &driver::PutDriverSwitch26>(HeaderAndHresult),
    Row<OVO_GUID_GRAPHICS_MEMORY, Get, &driver::GetGraphicsMemory>(HeaderWithSOk),
    Row<OVO_GUID_MONITOR_I2C_TRANSACTION, Get, &features::MonitorTransaction>(HeaderAndHresult),
    Row<OVO_GUID_MONITOR_I2C_TRANSACTION, Put, &features::MonitorTransaction>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_CAPABILITY_BIT, Get, &driver::GetDriverCapabilityBit>(HeaderAndHresult),
    Row<OVO_GUID_DEFAULT_PERSISTENCE, Get, &driver::GetDefaultPersistence>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_14, Put, &driver::PutDriverEscape14>(HeaderAndHresult),
    Row<OVO_GUID_TV_PICTURE_PROPERTIES, Get, &features::GetTvPictureProperties>(HeaderWithSOk),
    Row<OVO_GUID_TV_PICTURE_PROPERTIES, Put, &features::PutTvPictureProperties>(HeaderWithSOk),
    Row<OVO_GUID_TV_SETTINGS_UNSUPPORTED, Get, &features::GetTvSettingsUnsupported>(HeaderWithSOk),
    Row<OVO_GUID_TV_SETTINGS_UNSUPPORTED, Put, &features::PutTvSettingsUnsupported>(HeaderWithSOk),
    Row<OVO_GUID_TV_STANDARD, Get, &config::ReadTvStandard>(HeaderWithSOk),
    Row<OVO_GUID_TV_STANDARD, Put, &config::PutTvStandard>(HeaderWithSOk),
    Row<OVO_GUID_TV_FORMATS_UNSUPPORTED, Get, &features::GetTvFormatsUnsupported>(HeaderWithSOk),
    Row<OVO_GUID_SYNC_DISPLAY_SETTINGS, Put, &features::PutSyncDisplaySettings>(HeaderAndHresult),
    Row<OVO_GUID_MODE_LIST, Get, &features::GetTwoDisplayModeList>(HeaderAndHresult),
    Row<OVO_GUID_ADAPTER_QUERY_ESCAPE_13, Get, &driver::GetAdapterQuery13>(HeaderAndHresult),
    Row<OVO_GUID_PANEL_STATE, Get, &features::GetPanelState>(HeaderAndHresult),
    Row<OVO_GUID_PANEL_STATE, Put, &features::PutPanelState>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_63, Get, &driver::GetDriverEscape63>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_63, Put, &driver::PutDriverEscape63>(HeaderAndHresult),
    Row<OVO_GUID_VALIDATE_ADVISE_CONFIG, Get, &config::GetConfigCheck>(HeaderAndHresult),
    Row<OVO_GUID_SWITCH_TO_SINGLE_DISPLAY, Get, &driver::GetSwitchToSingleDisplay>(HeaderAndHresult),
    Row<OVO_GUID_SWITCH_TO_SINGLE_DISPLAY, Put, &driver::PutSwitchToSingleDisplay>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_40, Get, &driver::GetDriverEscape40>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_CAPABILITIES, Get, &driver::GetDisplayCapabilities>(HeaderAndHresult),
    Row<OVO_GUID_COLOUR_CAPABILITIES, Get, &features::GetColourCapabilities>(HeaderAndHresult),
    Row<OVO_GUID_ALL_DISPLAYS_ROTATION, Get, &features::GetAllDisplaysRotation>(HresultOnly),
    Row<OVO_GUID_ALL_DISPLAYS_ROTATION, Put, &features::PutAllDisplaysRotation>(HresultOnly),
    Row<OVO_GUID_DISPLAY_COLOUR_DATA, Get, &driver::GetDisplayColourData>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_COLOUR_DATA, Put, &driver::PutDisplayColourData>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_STRING_ESCAPE_44, Put, &driver::PutDriverText44>(HeaderAndHresult),
    Row<OVO_GUID_PROPOSED_ARRANGEMENT, Get, &features::GetProposedArrangement>(HeaderAndHresult),
    Row<OVO_GUID_PROPOSED_DISPLAY_ARRANGEMENT, Get, &features::GetProposedDisplayArrangement>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_UID_LOOKUP, Get, &driver::GetDisplayUidLookup>(HresultOnly),
    Row<OVO_GUID_BOOT_EVENT, Get, &driver::GetBootEvent>(HeaderAndHresult),
    Row<OVO_GUID_BOOT_EVENT, Put, &driver::PutBootEvent>(HeaderAndHresult),
    Row<OVO_GUID_PERSISTENCE_DISABLE_BY_SDK, Get, &driver::GetPersistenceDisableBySdk>(HresultOnly),
    Row<OVO_GUID_PERSISTENCE_DISABLE_BY_SDK, Put, &driver::PutPersistenceDisableBySdk>(HeaderAndHresult),
    Row<OVO_GUID_TMM_ACTIVE, Get, &driver::GetTmmActive>(HresultOnly),
    Row<OVO_GUID_VENDOR_INFOFRAME, Get, &driver::GetVendorInfoFrame>(HeaderAndHresult),
    Row<OVO_GUID_VENDOR_INFOFRAME, Put, &driver::PutVendorInfoFrame>(HeaderAndHresult),
    Row<OVO_GUID_COMPLETE_PROPOSED_ARRANGEMENT, Get, &features::GetCompleteProposedArrangement>(HeaderAndHresult),
    Row<OVO_GUID_ADAPTER_COMMAND_ESCAPE_13, Put, &driver::PutAdapterCommand13>(HeaderAndHresult),
    Row<OVO_GUID_FEATURE_TEST_CONTROL, Get, &driver::GetFeatureTestControl>(HresultOnly),
    Row<OVO_GUID_FEATURE_TEST_CONTROL, Put, &driver::PutFeatureTestControl>(HresultOnly),
    Row<OVO_GUID_DRIVER_ESCAPE_48, Get, &driver::GetDriverEscape48>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_PARAMETER, Get, &driver::GetDriverParameter>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_PARAMETER, Put, &driver::PutDriverParameter>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_COMMAND_ESCAPE_53, Put, &driver::PutDriverCommand53>(HresultOnly),
    Row<OVO_GUID_DRIVER_ESCAPE_52, Get, &driver::GetDriverEscape52>(HeaderAndHresult),
    Row<OVO_GUID_FAKE_DISPLAYS, Get, &driver::GetFakeDisplays>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_54, Get, &driver::GetDriverEscape54>(HeaderAndHresult),
    Row<OVO_GUID_CUSTOM_MODE_LIST, Get, &features::GetCustomModeList>(HeaderAndHresult),
    Row<OVO_GUID_CUSTOM_MODE_LIST, Put, &features::PutCustomModeList>(HeaderAndHresult),
    Row<OVO_GUID_ADD_CUSTOM_MODE, Put, &features::PutAddCustomMode>(HeaderAndHresult),
    Row<OVO_GUID_CUSTOM_MODE_TIMING, Get, &features::GetCustomModeTiming>(HeaderAndHresult),
    Row<OVO_GUID_MEDIA_SETTINGS, Get, &settings::GetMediaSettings>(HeaderAndHresult),
    Row<OVO_GUID_MEDIA_SETTINGS, Put, &settings::PutMediaSettings>(HresultOnly),
    Row<OVO_GUID_DISPLAY_ESCAPE_64, Get, &driver::GetDisplayEscape64>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_65, Get, &driver::GetDriverEscape65>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_65, Put, &driver::PutDriverEscape65>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_66, Get, &driver::GetDriverEscape66>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_SCALING_VALUES, Get, &features::GetDriverScalingValues>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_SCALING_VALUES, Put, &features::PutDriverScalingValues>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_PARAMETER_BLOB, Get, &driver::GetDriverParameterBlob>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_PARAMETER_BLOB, Put, &driver::PutDriverParameterBlob>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_69, Get, &driver::GetDriverEscape69>(HeaderAndHresult),
    Row<OVO_GUID_MULTI_DISPLAY_MODE_LIST, Get, &features::GetMultiDisplayModeList>(HeaderAndHresult),
    Row<OVO_GUID_MULTI_DISPLAY_MODE_LIST, Get, &features::GetMultiDisplayModeListLong>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_FEATURE_SET, Get, &driver::GetDisplayFeatureSet>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_FEATURE_SET, Put, &driver::PutDisplayFeatureSet>(HeaderAndHresult),
    Row<OVO_GUID_COLOUR_MATRICES, Get, &driver::GetColourMatrices>(HeaderAndHresult),
    Row<OVO_GUID_COLOUR_MATRICES, Put, &driver::PutColourMatrices>(HeaderAndHresult),
    Row<OVO_GUID_SETTINGS_3D, Get, &settings::Get3dSettings>(HresultOnly),
    Row<OVO_GUID_SETTINGS_3D, Put, &settings::Put3dSettings>(HresultOnly),
    Row<OVO_GUID_DISPLAY_ESCAPE_70, Get, &driver::GetDisplayEscape70>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_ESCAPE_70, Put, &driver::PutDisplayEscape70>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_ESCAPE_72, Get, &driver::GetDisplayEscape72>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_ESCAPE_72, Put, &driver::PutDisplayEscape72>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_PAIRING, Get, &features::GetDisplayPairing>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_PAIRING, Put, &features::PutDisplayPairing>(HeaderAndHresult),
    Row<OVO_GUID_ADAPTER_TYPE, Get, &driver::GetAdapterType>(HeaderWithSOk),
    Row<OVO_GUID_DISPLAY_DEVICE_LIST, Get, &driver::GetDisplayDeviceList>(HeaderAndHresult),
    Row<OVO_GUID_OTHER_ADAPTER_CONFIG, Get, &features::GetOtherAdapterConfig>(HresultOnly),
    Row<OVO_GUID_OTHER_ADAPTER_CONFIG, Put, &features::PutOtherAdapterConfig>(HresultOnly),
    Row<OVO_GUID_WRITE_OTHER_ADAPTER_CONFIG, Put, &features::PutWriteOtherAdapterConfig>(HresultOnly),
    Row<OVO_GUID_ADAPTER_NAME, Get, &driver::GetAdapterName>(HeaderAndHresult),
    // The managers write the header themselves.
    Row<OVO_GUID_PROFILE, Get, &profiles::GetProfile>(HeaderAndHresult),
    Row<OVO_GUID_PROFILE, Put, &profiles::PutProfile>(HeaderAndHresult),
    Row<OVO_GUID_DP_AUX_CHANNEL, Get, &driver::GetAuxChannel>(HeaderAndHresult),
    Row<OVO_GUID_DP_AUX_CHANNEL, Put, &driver::PutAuxChannel>(HeaderAndHresult),
    Row<OVO_GUID_S3D_MODES, Get, &features::GetStereoModes>(HeaderAndHresult),
    Row<OVO_GUID_S3D_SWITCH, Put, &features::PutStereoSwitch>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_POWER_OPTION, Get, &features::GetDriverPowerOption>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_POWER_OPTION, Put, &features::PutDriverPowerOption>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_SWITCH_ESCAPE_93, Put, &driver::PutDriverSwitch93>(HeaderWithSOk),
    Row<OVO_GUID_GPU_SWITCH_STATE, Get, &driver::GetGpuSwitchState>(HeaderAndHresult),
    Row<OVO_GUID_COLOUR_GAMUT, Get, &features::GetColourGamut>(HeaderAndHresult),
    Row<OVO_GUID_COLOUR_GAMUT, Put, &features::PutColourGamut>(HeaderAndHresult),
    Row<OVO_GUID_DRIVER_ESCAPE_95, Put, &driver::PutDriverEscape95>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_POWER_FEATURE, Get, &driver::GetDisplayPowerFeature>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_POWER_FEATURE, Put, &driver::PutDisplayPowerFeature>(HeaderAndHresult),
    Row<OVO_GUID_AUDIO_WITHOUT_VIDEO, Get, &driver::GetAudioWithoutVideo>(HeaderAndHresult),
    Row<OVO_GUID_AUDIO_WITHOUT_VIDEO, Put, &driver::PutAudioWithoutVideo>(HeaderAndHresult),
    Row<OVO_GUID_ROTATION_CAPS, Get, &config::QueryRotationCaps>(HeaderAndHresult),
    Row<OVO_GUID_CONNECTED_STANDBY, Get, &driver::GetConnectedStandby>(HresultOnly),
    Row<OVO_GUID_COLLAGE_BEZEL, Get, &driver::GetCollageBezel>(HeaderAndHresult),
    Row<OVO_GUID_MONITOR_COLOUR_VALUES, Get, &driver::GetMonitorColourValues>(HeaderAndHresult),
    Row<OVO_GUID_MONITOR_COLOUR_VALUES, Put, &driver::PutMonitorColourValues>(HeaderAndHresult),
    Row<OVO_GUID_RESTORE_DEFAULTS, Put, &features::PutRestoreDefaults>(HresultOnly),
    Row<OVO_GUID_DESKTOP_POSITION, Get, &config::GetDesktopPosition>(HresultOnly),
    Row<OVO_GUID_COLOUR_ENHANCEMENT, Get, &driver::GetColourEnhancement>(HeaderAndHresult),
    Row<OVO_GUID_COLOUR_ENHANCEMENT, Put, &driver::PutColourEnhancement>(HeaderAndHresult),
    Row<OVO_GUID_COLOUR_OPTION, Get, &features::GetColourOption>(HeaderWithSOk),
    Row<OVO_GUID_COLOUR_OPTION, Put, &features::PutColourOption>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106, Get, &driver::GetDisplayInterface106>(HeaderAndHresult),
    Row<OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106, Put, &driver::PutDisplayInterface106>(HeaderAndHresult),
    Row<OVO_GUID_COLOUR_ENHANCEMENT_CAPS, Get, &driver::GetColourEnhancementCaps>(HeaderAndHresult),
    Row<OVO_GUID_COLOUR_ENHANCEMENT_CAPS, Put, &driver::PutColourEnhancementCaps>(HeaderAndHresult),
};

std::array<RowHandlers, kOperationCount> BuildTable() {
    std::array<RowHandlers, kOperationCount> table{};
    for (const HandlerEntry& entry : kHandlerEntries) {
        // Row<> has checked both against the catalog when the table was built.
        const int row = FindOperation(*entry.guid);
        const int variant = CatalogVariant(*entry.guid, entry.direction, entry.blockSize);
        if (row < 0 || variant < 0) continue;
        auto& slots = entry.direction == Get ? table[row].get : table[row].put;
        slots[variant] = RowHandler{entry.thunk, entry.policy, entry.blockSize};
    }
    return table;
}

// Hands out the table as a mutable reference because ScopedHandlerOverride writes to it; other
// readers get it as const through HandlersForRow.
std::array<RowHandlers, kOperationCount>& Table() {
    // A function-local static is built on the first call, and the language makes that first call
    // safe when several threads race for it. Building on demand also means a caller that runs
    // during static initialisation still finds a filled table. The guarantee covers the
    // construction only, not later writes by an override.
    static std::array<RowHandlers, kOperationCount> table = BuildTable();
    return table;
}

}  // namespace

// Returns a reference into the live table, not a snapshot. A caller that keeps the reference while
// an override is created or destroyed sees the row's handlers change under it.
const RowHandlers& HandlersForRow(int row) noexcept {
    // Static so that the reference returned for a row out of range stays valid after the call. Its
    // slots are all empty, so callers can test a slot in the same way for a bad row as for a row
    // without handlers.
    static const RowHandlers none{};
    // Negative rows are let in on purpose, so the result of a failed lookup can be passed straight
    // on: row -1 gives the empty handlers. The count is cast to int to keep the comparison signed;
    // compared as unsigned, -1 would turn into a huge value.
    if (row < 0 || row >= static_cast<int>(kOperationCount)) return none;
    return Table()[row];
}

// Gives the raw list, not the built table. It still contains entries that BuildTable skipped,
// which is what lets a check against the catalog find them, and it does not change under an
// override. The count pointer is written unconditionally and must not be null.
const HandlerEntry* HandlerEntries(std::size_t* count) noexcept {
    *count = std::size(kHandlerEntries);
    return kHandlerEntries;
}

HRESULT ApplyReportPolicy(const driver::Result& result, ReportPolicy policy, OVODriver_ERROR& header) noexcept {
    switch (policy) {
    case HeaderAndHresult:
        result.ReportTo(header);
        return result.hr();
    case HeaderWithSOk:
        result.ReportTo(header);
        return result.reported() ? S_OK : result.hr();
    case HresultOnly:
        if (result.reportedByAnyRow()) result.ReportTo(header);
        return result.hr();
    }
    return result.hr();
}

// Saves a copy of the whole row before replacing it. The lookup uses at(), so a row out of range,
// negative ones included, throws std::out_of_range before anything is written; the unchecked index
// in the body relies on that.
ScopedHandlerOverride::ScopedHandlerOverride(int row, const RowHandlers& handlers) : row_(row), saved_(Table().at(row)) {
    // Replaces both directions and all their slots at once. Handlers that fill in only a Get leave
    // the row without a Put until the override ends. The write takes no lock, so no other thread
    // may be using the table at that moment.
    Table()[row] = handlers;
}

// Puts back what this object found, which need not be the built handlers. Overrides of the same
// row must therefore end in the reverse order of their creation, as nested scopes do; if the outer
// one ended first, the inner one would later restore the outer one's handlers.
ScopedHandlerOverride::~ScopedHandlerOverride() { Table()[row_] = saved_; }

}  // namespace kelp::service
