// Which handler answers each escape code, and which loaders read the driver's
// state from a machine file. One line per code; keep codes in numeric order.
#include "sim/escapes.h"
#include "sim/topology.h"

namespace kelp::sim {
namespace {

constexpr EscapeEntry kEscapeTable[] = {
    {1, 42, &AnswerDriverVersion},
    Answers<driver::DisplayCapabilitiesWire, &AnswerDisplayCapabilities>(),
    {13, 836, &AnswerPropertySet},
    Answers<driver::DriverCapabilitiesWire, &AnswerDriverCapabilities>(),
    Answers<driver::ParameterValueWire, &AnswerParameterValue>(),
    Answers<driver::ParameterBlobWire, &AnswerParameterBlob>(),
    {27, 24, &AnswerGraphicsMemory},
    Answers<driver::DisplayListWire, &AnswerDisplayList>(),
    Answers<config::SingleDisplayStepWire, &AnswerSingleDisplayStep>(),
    {47, 12, &AnswerRotationMixing},
    {61, 9, &AnswerAdapterPlatform},
    Answers<config::TopologyTimingWire, &AnswerTopologyTiming>(),
    {80, 520, &AnswerAdapterName},
    Answers<config::CustomScalingWire, &AnswerCustomScaling>(),
    {config::ModeListWire::kCode, sizeof(config::ModeListWire), &AnswerModeList},
    Answers<config::ValidateAdviseWire, &AnswerValidateAdvise>(),
    Answers<config::ScalingQueryWire, &AnswerScalingQuery>(),
    {87, 504, &AnswerRotationCaps},
    Answers<config::CurrentTopologyWire, &AnswerCurrentTopology>(),
    {94, 16, &AnswerGpuSwitchState},
    // The topology query and the leaf selection carry their own total size.
    {96, 92, &AnswerDpTopologyQuery, 88},
    {97, 20, &AnswerDpSetTopology, 16},
    Answers<dptopology::DPLeafNameWire, &AnswerDpLeafName>(),
    Answers<config::ConfigChangeNoticeWire, &AnswerConfigChangeNotice>(),
    Answers<config::CollageSetWire, &AnswerCollageSet>(),
    Answers<config::CollageConfigWire, &AnswerCollageConfig>(),
    Answers<config::CollageEnabledWire, &AnswerCollageEnabled>(),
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
};

}  // namespace

std::span<const EscapeEntry> EscapeTable() { return kEscapeTable; }
std::span<const ModelGroup> ModelGroups() { return kModelGroups; }

}  // namespace kelp::sim
