// Which handler answers each escape code, and which loaders read the driver's
// state from a machine file. One line per code, named by the service's wire
// struct of it where there is one; keep codes in numeric order.
#include "sim/escapes.h"
#include "wire/ddc.h"
#include "sim/topology.h"
#include "wire/custom_mode.h"
#include "wire/identity.h"
#include "wire/mode_list.h"

namespace kelp::sim {
namespace {

// The list escapes carry 36 bytes and 16 per record counted in the head.
std::uint32_t CustomModeListSize(const std::uint8_t* head) {
    // The record count sits in bytes 8 to 11, low byte first, so 03 00 00 00 means 3. The head
    // must reach at least 12 bytes for this read. Codes 58 and 60 both take their size from here.
    const std::uint32_t count = static_cast<std::uint32_t>(head[8]) | static_cast<std::uint32_t>(head[9]) << 8 |
                                static_cast<std::uint32_t>(head[10]) << 16 | static_cast<std::uint32_t>(head[11]) << 24;
    // The same formula the packets are built with gives the size. Three records make 36 + 3 * 16 =
    // 84 bytes, and a count of 0 leaves the 36 bytes that the table names for both codes.
    return static_cast<std::uint32_t>(features::CustomModeListPacketSize(count));
}

// Puts the value together from single bytes, so the offset need not be aligned and the byte order
// of the host does not matter: 10 01 00 00 gives 0x110, which is 272. It checks no length, so the
// caller must know that four bytes follow the offset.
std::uint32_t U32At(const std::uint8_t* head, std::size_t offset) {
    // Each byte is widened before its shift; left as a byte it would be promoted to a signed int,
    // and a high bit in the top byte would reach the sign.
    return static_cast<std::uint32_t>(head[offset]) | static_cast<std::uint32_t>(head[offset + 1]) << 8 |
           static_cast<std::uint32_t>(head[offset + 2]) << 16 | static_cast<std::uint32_t>(head[offset + 3]) << 24;
}

// The supported arrangements: the head and the room it names.
std::uint32_t ArrangementListSize(const std::uint8_t* head) {
    // recordBytes is a length in bytes, not a number of records, so it is added as it stands: a
    // request that names 256 makes the packet 256 bytes longer than the fixed struct.
    return static_cast<std::uint32_t>(sizeof(features::SupportedArrangementsWire)) +
           U32At(head, offsetof(features::SupportedArrangementsWire, recordBytes));
}

// The two-display mode list: its listing request carries the mode area.
std::uint32_t TwoDisplayModeListSize(const std::uint8_t* head) {
    using Wire = features::TwoDisplayModeListWire;
    // One set bit of kListFlags is enough to make the request a listing one.
    const bool listing = (U32At(head, offsetof(Wire, flags)) & Wire::kListFlags) != 0;
    // Without a listing flag areaBytes is ignored, even when it is not zero, and the packet is the
    // bare struct. With a flag and an areaBytes of 4096, the size is the struct plus 4096.
    return static_cast<std::uint32_t>(sizeof(Wire)) + (listing ? U32At(head, offsetof(Wire, areaBytes)) : 0);
}

// A row written out by hand gives the code, the packet size and the handler; a fourth value is the
// offset of the field in which a packet carries its total size, and a fifth is a function that
// works the size out from the packet's head. Rows with such a function put 0 in the fourth place.
// For rows of varying size the second value is the size of the fixed part. AnswerSetting and
// AnswerQuery stand in several rows, so a change to either reaches all the codes that name it.
constexpr EscapeEntry kEscapeTable[] = {
    AnswersBytes<driver::DriverVersionWire>(&AnswerDriverVersion),
    Answers<features::ModeRefreshRatesWire, &AnswerModeRefreshRates>(),
    Answers<features::SetScalingWire, &AnswerSetScaling>(),
    Answers<features::PipeListsWire, &AnswerPipeLists>(),
    Answers<driver::DisplayCapabilitiesWire, &AnswerDisplayCapabilities>(),
    {8, 277, &AnswerMonitorData},
    Answers<features::ModeTableWire, &AnswerModeTable>(),
    Answers<features::GammaRampWriteWire, &AnswerGammaWrite>(),
    Answers<features::GammaRampReadWire, &AnswerGammaRead>(),
    // Every property set's packet has the size of the TV standard's.
    AnswersBytes<config::TvStandardPropertyWire>(&AnswerPropertySet),
    {14, 12, &AnswerSetting},
    Answers<driver::DriverCapabilitiesWire, &AnswerDriverCapabilities>(),
    Answers<driver::ParameterValueWire, &AnswerParameterValue>(),
    Answers<driver::ParameterBlobWire, &AnswerParameterBlob>(),
    Answers<features::CentringOffsetsWire, &AnswerCentringOffsets>(),
    {26, 8, &AnswerSetting},
    AnswersBytes<driver::GraphicsMemoryWire>(&AnswerGraphicsMemory),
    {features::MonitorTransactionWire::kCode, static_cast<std::uint32_t>(features::MonitorTransactionSize(0, 0)),
     &AnswerMonitorTransaction, 0, &MonitorTransactionPacketSize},
    Answers<driver::DisplayListWire, &AnswerDisplayList>(),
    {30, 48, &AnswerDriverEscape30},
    Answers<config::SingleDisplayStepWire, &AnswerSingleDisplayStep>(),
    {features::TwoDisplayModeListWire::kCode, sizeof(features::TwoDisplayModeListWire), &AnswerTwoDisplayModeList, 0,
     &TwoDisplayModeListSize},
    Answers<features::CompleteArrangementSecondKindWire, &AnswerCheckArrangement>(),
    {features::SupportedArrangementsWire::kCode, sizeof(features::SupportedArrangementsWire), &AnswerSupportedArrangements,
     0, &ArrangementListSize},
    {40, 8, &AnswerQuery},
    Answers<features::DisplayInformationWire, &AnswerDisplayInformation>(),
    Answers<features::ProposedArrangementWire, &AnswerProposedArrangement>(),
    {44, 136, &AnswerSetting},
    Answers<features::ProposedDisplayArrangementWire, &AnswerProposedDisplayArrangement>(),
    Answers<config::RotationMixingWire, &AnswerRotationMixing>(),
    {48, 8, &AnswerQuery},
    Answers<features::CompleteArrangementWire, &AnswerCompleteArrangement>(),
    {52, 12, &AnswerQuery},
    {53, 4, &AnswerSetting},
    {54, 8, &AnswerQuery},
    Answers<config::TvStandardPhasedWire, &AnswerTvStandardPhased>(),
    {57, 44, &AnswerAddCustomMode},
    {58, 36, &AnswerReadCustomModes, 0, &CustomModeListSize},
    {59, 36, &AnswerCustomModeTiming},
    {60, 36, &AnswerWriteCustomModes, 0, &CustomModeListSize},
    AnswersBytes<driver::AdapterPlatformWire>(&AnswerAdapterPlatform),
    Answers<driver::BootEventWire, &AnswerBootEvent>(),
    {63, 96, &AnswerDriverEscape63},
    {64, 9, &AnswerDisplayEscape64},
    {65, 28, &AnswerDriverEscape65},
    {66, 272, &AnswerQuery},
    Answers<features::ScalingValuesWire, &AnswerScalingValues>(),
    Answers<features::MultiDisplayModeTableWire, &AnswerMultiDisplayModeTable>(),
    {69, 16, &AnswerQuery},
    {70, 105, &AnswerDisplayEscape70},
    {71, 48, &AnswerDisplayPairing},
    {72, 56, &AnswerDisplayEscape72},
    AnswersBytes<features::ColourGamutWire>(&AnswerColourGamut),
    Answers<config::TopologyTimingWire, &AnswerTopologyTiming>(),
    Answers<features::PowerSettingsWire, &AnswerPowerSettings>(),
    Answers<features::OtherAdapterConfigReadWire, &AnswerOtherAdapterRead>(),
    Answers<features::OtherAdapterConfigWriteWire, &AnswerOtherAdapterWrite>(),
    {79, 156, &AnswerAuxChannel},
    AnswersBytes<driver::AdapterNameWire>(&AnswerAdapterName),
    Answers<config::CustomScalingWire, &AnswerCustomScaling>(),
    Answers<features::PowerOptionWire, &AnswerPowerOption>(),
    AnswersBytes<config::ModeListWire>(&AnswerModeList),
    Answers<config::ValidateAdviseWire, &AnswerValidateAdvise>(),
    Answers<config::ScalingQueryWire, &AnswerScalingQuery>(),
    Answers<config::RotationCapsWire, &AnswerRotationCaps>(),
    Answers<config::CurrentTopologyWire, &AnswerCurrentTopology>(),
    Answers<features::StereoSwitchWire, &AnswerStereoSwitch>(),
    Answers<features::StereoModesWire, &AnswerStereoModes>(),
    {93, 12, &AnswerSetting},
    AnswersBytes<driver::GpuSwitchStateWire>(&AnswerGpuSwitchState),
    {95, 13, &AnswerSetting},
    // The topology query and the leaf selection carry their own total size.
    {dptopology::DPTopologyQueryWire::kCode, sizeof(dptopology::DPTopologyQueryWire), &AnswerDpTopologyQuery,
     offsetof(dptopology::DPTopologyQueryWire, totalSize)},
    {dptopology::DPSetTopologyWire::kCode, sizeof(dptopology::DPSetTopologyWire), &AnswerDpSetTopology,
     offsetof(dptopology::DPSetTopologyWire, totalSize)},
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
    {&LoadCustomModes, &SaveCustomModes},
    {&LoadModeLists, &SaveModeLists},
    {&LoadStereo, &SaveStereo},
    {&LoadTvOutput, &SaveTvOutput},
    {&LoadColour, &SaveColour},
    {&LoadPower, &SavePower},
};

}  // namespace

// The span takes its length from the array, so a new row needs no count changed elsewhere. It
// views static storage, and callers may keep it for the life of the program.
std::span<const EscapeEntry> EscapeTable() { return kEscapeTable; }
// Each pair belongs together: what a saver writes, its loader must be able to read back, as
// SaveStereo and LoadStereo do with the "stereo" section. Groups that share a parent must write
// only their own key below it; SaveTopology and SaveTvOutput both write under "driver" and leave
// each other's part alone. A group left out of this array is neither loaded nor saved through it.
std::span<const ModelGroup> ModelGroups() { return kModelGroups; }

}  // namespace kelp::sim
