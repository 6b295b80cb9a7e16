// Which handler answers each escape code, and which loaders read the driver's
// state from a machine file. One line per code; keep codes in numeric order.
#include "sim/escapes.h"
#include "sim/topology.h"

namespace kelp::sim {
namespace {

constexpr EscapeEntry kEscapeTable[] = {
    {1, 42, &AnswerDriverVersion},
    Answers<features::ModeRefreshRatesWire, &AnswerModeRefreshRates>(),
    Answers<driver::DisplayCapabilitiesWire, &AnswerDisplayCapabilities>(),
    {8, 277, &AnswerMonitorData},
    {13, 836, &AnswerPropertySet},
    {14, 12, &AnswerSetting},
    Answers<driver::DriverCapabilitiesWire, &AnswerDriverCapabilities>(),
    Answers<driver::ParameterValueWire, &AnswerParameterValue>(),
    Answers<driver::ParameterBlobWire, &AnswerParameterBlob>(),
    {26, 8, &AnswerSetting},
    {27, 24, &AnswerGraphicsMemory},
    Answers<driver::DisplayListWire, &AnswerDisplayList>(),
    {30, 48, &AnswerDriverEscape30},
    Answers<config::SingleDisplayStepWire, &AnswerSingleDisplayStep>(),
    {40, 8, &AnswerQuery},
    {44, 136, &AnswerSetting},
    {47, 12, &AnswerRotationMixing},
    {48, 8, &AnswerQuery},
    {52, 12, &AnswerQuery},
    {53, 4, &AnswerSetting},
    {54, 8, &AnswerQuery},
    {61, 9, &AnswerAdapterPlatform},
    Answers<driver::BootEventWire, &AnswerBootEvent>(),
    {63, 96, &AnswerDriverEscape63},
    {64, 9, &AnswerDisplayEscape64},
    {65, 28, &AnswerDriverEscape65},
    {66, 272, &AnswerQuery},
    {69, 16, &AnswerQuery},
    {70, 105, &AnswerDisplayEscape70},
    {71, 48, &AnswerDisplayPairing},
    {72, 56, &AnswerDisplayEscape72},
    {73, 276, &AnswerEscape73},
    Answers<config::TopologyTimingWire, &AnswerTopologyTiming>(),
    {79, 156, &AnswerAuxChannel},
    {80, 520, &AnswerAdapterName},
    Answers<config::CustomScalingWire, &AnswerCustomScaling>(),
    {config::ModeListWire::kCode, sizeof(config::ModeListWire), &AnswerModeList},
    Answers<config::ValidateAdviseWire, &AnswerValidateAdvise>(),
    Answers<config::ScalingQueryWire, &AnswerScalingQuery>(),
    {87, 504, &AnswerRotationCaps},
    Answers<config::CurrentTopologyWire, &AnswerCurrentTopology>(),
    {93, 12, &AnswerSetting},
    {94, 16, &AnswerGpuSwitchState},
    {95, 13, &AnswerSetting},
    // The topology query and the leaf selection carry their own total size.
    {96, 92, &AnswerDpTopologyQuery, 88},
    {97, 20, &AnswerDpSetTopology, 16},
    Answers<dptopology::DPLeafNameWire, &AnswerDpLeafName>(),
    {100, 17, &AnswerDisplayPower},
    Answers<driver::AudioWithoutVideoWire, &AnswerAudioWithoutVideo>(),
    Answers<config::ConfigChangeNoticeWire, &AnswerConfigChangeNotice>(),
    Answers<config::CollageSetWire, &AnswerCollageSet>(),
    Answers<config::CollageConfigWire, &AnswerCollageConfig>(),
    Answers<config::CollageEnabledWire, &AnswerCollageEnabled>(),
    {106, 30, &AnswerDisplayInterface106},
};

// DriverModel::Load reads the common model first; each group that keeps more
// state adds its loader and saver here.
constexpr ModelGroup kModelGroups[] = {
    {&LoadTopology, &SaveTopology},
    {&LoadApply, &SaveApply},
    {&LoadRotation, &SaveRotation},
    {&LoadModes, &SaveModes},
    {&LoadIdentity, &SaveIdentity},
    {&LoadDpTopology, &SaveDpTopology},
    {&LoadPassThrough, &SavePassThrough},
};

}  // namespace

std::span<const EscapeEntry> EscapeTable() { return kEscapeTable; }
std::span<const ModelGroup> ModelGroups() { return kModelGroups; }

}  // namespace kelp::sim
