// The simulated driver's escape handlers, one group per file, each answering
// what the service file of the same name sends (sim/escape_parameter_store.cpp
// answers driver/parameter_store.cpp). Registered in sim/escape_table.cpp.
#pragma once

#include "sim/arrangement.h"
#include "sim/kmd.h"
#include "wire/apply.h"
#include "wire/capabilities.h"
#include "wire/colour.h"
#include "wire/display_masks.h"
#include "wire/dp_topology.h"
#include "wire/mode_list.h"
#include "wire/parameter.h"
#include "wire/parameter_settings.h"
#include "wire/power.h"
#include "wire/proposals.h"
#include "wire/rotation.h"
#include "wire/scaling.h"
#include "wire/stereo.h"
#include "wire/topology.h"
#include "wire/translation_table.h"
#include "wire/tv.h"

#include <cstddef>
#include <string>

namespace kelp::sim {

// UTF-16 text of a wire field (up to `count` units, ending at a terminator)
// as UTF-8.
inline std::string Utf8Of(const char16_t* units, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && units[i] != 0; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            out.push_back(static_cast<char>(0xC0 | unit >> 6));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | unit >> 12));
            out.push_back(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return out;
}

// sim/escape_parameter_store.cpp: the parameter store, codes 19 and 20.
bool AnswerParameterValue(KmdContext& context, driver::ParameterValueWire& payload);
bool AnswerParameterBlob(KmdContext& context, driver::ParameterBlobWire& payload);

// sim/escape_translation_table.cpp: the display list, code 29.
bool AnswerDisplayList(KmdContext& context, driver::DisplayListWire& payload);

// sim/escape_capabilities.cpp: the driver capability record (17) and the
// display capability query (7).
bool AnswerDriverCapabilities(KmdContext& context, driver::DriverCapabilitiesWire& payload);
bool AnswerDisplayCapabilities(KmdContext& context, driver::DisplayCapabilitiesWire& payload);

// sim/escape_property_set.cpp: the property-set escape, code 13, and the
// TV standard record's read and write in it.
bool AnswerPropertySet(KmdContext& context, driver::ByteView payload);
bool AnswerTvStandard(SimTvRecord& tv, config::TvStandardPropertyWire& payload);

// sim/escape_tv_output.cpp: the picture-property set of escape 13 (nullopt
// for other sets) and the two-phase standard change, code 55.
std::optional<bool> AnswerTvPicture(KmdContext& context, SimDisplay& display, driver::ByteView payload);
bool AnswerTvStandardPhased(KmdContext& context, config::TvStandardPhasedWire& payload);
void LoadTvOutput(DriverModel& model, const nlohmann::json& machine);
void SaveTvOutput(const DriverModel& model, nlohmann::json& machine);

// sim/escape_topology.cpp: the current topology (0x59), the collage
// configuration (0x68) and the collage state (0x69).
bool AnswerCurrentTopology(KmdContext& context, config::CurrentTopologyWire& payload);
bool AnswerCollageConfig(KmdContext& context, config::CollageConfigWire& payload);
bool AnswerCollageEnabled(KmdContext& context, config::CollageEnabledWire& payload);

// sim/escape_proposals.cpp: the proposed arrangements, codes 43 (as a
// whole), 46 (one display), 49 and 35 (the caller's, completed or checked).
bool AnswerProposedArrangement(KmdContext& context, features::ProposedArrangementWire& payload);
bool AnswerProposedDisplayArrangement(KmdContext& context, features::ProposedDisplayArrangementWire& payload);
bool AnswerCompleteArrangement(KmdContext& context, features::CompleteArrangementWire& payload);
bool AnswerCheckArrangement(KmdContext& context, features::CompleteArrangementSecondKindWire& payload);

// sim/escape_scaling.cpp: the scaling query (86), setting a scaling (4), the
// pipe lists (6), the centring offsets (25) and the scaling values (67).
bool AnswerScalingQuery(KmdContext& context, config::ScalingQueryWire& payload);
bool AnswerSetScaling(KmdContext& context, features::SetScalingWire& payload);
bool AnswerPipeLists(KmdContext& context, features::PipeListsWire& payload);
bool AnswerCentringOffsets(KmdContext& context, features::CentringOffsetsWire& payload);
bool AnswerScalingValues(KmdContext& context, features::ScalingValuesWire& payload);

// sim/escape_rotation.cpp: rotation mixing (47) and the rotation capability
// query (87).
bool AnswerRotationMixing(KmdContext& context, config::RotationMixingWire& payload);
bool AnswerRotationCaps(KmdContext& context, config::RotationCapsWire& payload);
void LoadRotation(DriverModel& model, const nlohmann::json& machine);
void SaveRotation(const DriverModel& model, nlohmann::json& machine);

// sim/escape_modes.cpp: mode lists (0x54) and validate and advise (0x55).
bool AnswerModeList(KmdContext& context, driver::ByteView payload);
bool AnswerValidateAdvise(KmdContext& context, config::ValidateAdviseWire& payload);
void LoadModes(DriverModel& model, const nlohmann::json& machine);
void SaveModes(const DriverModel& model, nlohmann::json& machine);

// sim/escape_identity.cpp: the driver version (1), graphics memory (27),
// the adapter's platform (61) and name (80), the graphics switch state (94).
bool AnswerDriverVersion(KmdContext& context, driver::ByteView payload);
bool AnswerGraphicsMemory(KmdContext& context, driver::ByteView payload);
bool AnswerAdapterPlatform(KmdContext& context, driver::ByteView payload);
bool AnswerAdapterName(KmdContext& context, driver::ByteView payload);
bool AnswerGpuSwitchState(KmdContext& context, driver::ByteView payload);
void LoadIdentity(DriverModel& model, const nlohmann::json& machine);
void SaveIdentity(const DriverModel& model, nlohmann::json& machine);
// sim/escape_apply.cpp: the begin and end notices of a change (0x66), the
// timing records of a topology (0x4B), custom scaling (0x51), the collage set
// (0x67) and the legacy single-display announcement (0x21).
bool AnswerConfigChangeNotice(KmdContext& context, config::ConfigChangeNoticeWire& payload);
bool AnswerTopologyTiming(KmdContext& context, config::TopologyTimingWire& payload);
bool AnswerCustomScaling(KmdContext& context, config::CustomScalingWire& payload);
bool AnswerCollageSet(KmdContext& context, config::CollageSetWire& payload);
bool AnswerSingleDisplayStep(KmdContext& context, config::SingleDisplayStepWire& payload);
void LoadApply(DriverModel& model, const nlohmann::json& machine);
void SaveApply(const DriverModel& model, nlohmann::json& machine);

// sim/escape_dp_topology.cpp: the DisplayPort trees, codes 96 (query), 97
// (the caller's choice of leaves) and 98 (a leaf's monitor name).
bool AnswerDpTopologyQuery(KmdContext& context, driver::ByteView payload);
bool AnswerDpSetTopology(KmdContext& context, driver::ByteView payload);
bool AnswerDpLeafName(KmdContext& context, dptopology::DPLeafNameWire& payload);
void LoadDpTopology(DriverModel& model, const nlohmann::json& machine);
void SaveDpTopology(const DriverModel& model, nlohmann::json& machine);

// sim/escape_pass_through.cpp: EDIDs (8), the auxiliary channel (79), the
// display power feature (100), display pairs (71), and the escapes of values
// only the driver understands.
bool AnswerMonitorData(KmdContext& context, driver::ByteView payload);
bool AnswerAuxChannel(KmdContext& context, driver::ByteView payload);
bool AnswerDisplayPower(KmdContext& context, driver::ByteView payload);
bool AnswerDisplayPairing(KmdContext& context, driver::ByteView payload);
bool AnswerSetting(KmdContext& context, driver::ByteView payload);
bool AnswerQuery(KmdContext& context, driver::ByteView payload);
bool AnswerDriverEscape30(KmdContext& context, driver::ByteView payload);
bool AnswerDriverEscape63(KmdContext& context, driver::ByteView payload);
bool AnswerDisplayEscape64(KmdContext& context, driver::ByteView payload);
bool AnswerDriverEscape65(KmdContext& context, driver::ByteView payload);
bool AnswerDisplayEscape70(KmdContext& context, driver::ByteView payload);
bool AnswerDisplayEscape72(KmdContext& context, driver::ByteView payload);
bool AnswerEscape73(KmdContext& context, driver::ByteView payload);
bool AnswerDisplayInterface106(KmdContext& context, driver::ByteView payload);
// The pass-through sets of the property-set escape 13; nullopt for others.
std::optional<bool> AnswerPassThroughPropertySet(KmdContext& context, driver::ByteView payload);
void LoadPassThrough(DriverModel& model, const nlohmann::json& machine);
void SavePassThrough(const DriverModel& model, nlohmann::json& machine);
// sim/escape_custom_modes.cpp: custom modes, codes 57 (add), 58 (read),
// 59 (timing of a basic mode) and 60 (write).
bool AnswerAddCustomMode(KmdContext& context, driver::ByteView payload);
bool AnswerReadCustomModes(KmdContext& context, driver::ByteView payload);
bool AnswerCustomModeTiming(KmdContext& context, driver::ByteView payload);
bool AnswerWriteCustomModes(KmdContext& context, driver::ByteView payload);
void LoadCustomModes(DriverModel& model, const nlohmann::json& machine);
void SaveCustomModes(const DriverModel& model, nlohmann::json& machine);

// sim/escape_parameter_settings.cpp: the boot event values (62) and audio
// without video (101).
bool AnswerBootEvent(KmdContext& context, driver::BootEventWire& payload);
bool AnswerAudioWithoutVideo(KmdContext& context, driver::AudioWithoutVideoWire& payload);

// sim/escape_display_masks.cpp: the refresh rates of a mode (2).
bool AnswerModeRefreshRates(KmdContext& context, features::ModeRefreshRatesWire& payload);
// sim/escape_mode_lists.cpp: supported arrangements (36), the mode table
// (10), the two-display mode list (34), the four-display mode table (68),
// the panel's display information (41), and the monitors' limits that the
// display capability query (7) carries.
bool AnswerSupportedArrangements(KmdContext& context, driver::ByteView payload);
bool AnswerModeTable(KmdContext& context, features::ModeTableWire& payload);
bool AnswerTwoDisplayModeList(KmdContext& context, driver::ByteView payload);
bool AnswerMultiDisplayModeTable(KmdContext& context, features::MultiDisplayModeTableWire& payload);
bool AnswerDisplayInformation(KmdContext& context, features::DisplayInformationWire& payload);
void WriteModeLimits(const DriverModel& model, const SimDisplay& display, driver::ByteView payload);
// A display's mode list as the driver lists it: the one the machine gives, else the
// modes its monitor can show, the first of them optimal.
SimModeList ModeListOf(const DriverModel& model, std::uint32_t uid);
// The arrangements the driver supports (escape 36): the machine's list, or
// every connected display alone (on a display device now or not), every
// pair cloned and extended and, with three displays connected, the three
// extended.
std::vector<SimSupportedArrangement> SupportedArrangements(const DriverModel& model);
// Whether the driver supports the arrangement of a topology record, as its
// validation of a configuration checks it (collage arrangements are the
// driver's own and always taken).
bool SupportsArrangement(const DriverModel& model, driver::ByteView topologyRecord);
bool SupportsArrangement(const DriverModel& model, const SimArrangement& arrangement);
void LoadModeLists(DriverModel& model, const nlohmann::json& machine);
void SaveModeLists(const DriverModel& model, nlohmann::json& machine);

// sim/escape_stereo.cpp: the 3D modes of a display (92) and switching 3D on
// or off (91).
bool AnswerStereoModes(KmdContext& context, features::StereoModesWire& payload);
bool AnswerStereoSwitch(KmdContext& context, features::StereoSwitchWire& payload);
void LoadStereo(DriverModel& model, const nlohmann::json& machine);
void SaveStereo(const DriverModel& model, nlohmann::json& machine);
// sim/escape_colour.cpp: the gamma ramps (12 read, 11 write), the colour
// capability property set (13) and the colour-gamut matrices (73, parts 1
// and 2; the other uses of 73 go on to AnswerEscape73).
bool AnswerGammaRead(KmdContext& context, features::GammaRampReadWire& payload);
bool AnswerGammaWrite(KmdContext& context, features::GammaRampWriteWire& payload);
std::optional<bool> AnswerColourPropertySet(KmdContext& context, driver::ByteView payload);
bool AnswerColourGamut(KmdContext& context, driver::ByteView payload);
void LoadColour(DriverModel& model, const nlohmann::json& machine);
void SaveColour(const DriverModel& model, nlohmann::json& machine);

// sim/escape_monitor_channel.cpp: the monitors' DDC lines (28).
bool AnswerMonitorTransaction(KmdContext& context, driver::ByteView payload);
std::uint32_t MonitorTransactionPacketSize(const std::uint8_t* head);

// sim/escape_power.cpp: the power-saving settings (76), the power option
// (82) and the other adapter's configuration (77 read, 78 write).
bool AnswerPowerSettings(KmdContext& context, features::PowerSettingsWire& payload);
bool AnswerPowerOption(KmdContext& context, features::PowerOptionWire& payload);
bool AnswerOtherAdapterRead(KmdContext& context, features::OtherAdapterConfigReadWire& payload);
bool AnswerOtherAdapterWrite(KmdContext& context, features::OtherAdapterConfigWriteWire& payload);
void LoadPower(DriverModel& model, const nlohmann::json& machine);
void SavePower(const DriverModel& model, nlohmann::json& machine);

}  // namespace kelp::sim
