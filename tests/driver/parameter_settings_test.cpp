// The parameter-backed settings through GetDeviceData and PutDeviceData: for
// the rows of named parameters, which parameter lands at which offset (and
// back), and what a parameter store that refuses makes of the call; then the
// rows with more to them.
#include "driver/parameter_settings.h"

#include "driver/escape.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/byte_view.h"
#include "wire/parameter.h"
#include "wire/parameter_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kelp::driver {
namespace {

using testing::ComPtr;
using testing::FilledBlock;
using testing::GetBlock;
using testing::PutBlock;

// kBit is the mask form and kUid the UID form of the same simulated display: row 47 turns the bit
// into this UID and row 104 turns the UID back into the bit. Likewise 0x2 pairs with 0x01000200 in
// rows 16 and 42.
constexpr std::uint32_t kBit = 0x1;
constexpr std::uint32_t kUid = 0x01000100;

enum class Dir { Get, Put };

// One named parameter and its place in the block. The offset counts bytes from the start of the
// block, header included, so no value in the table sits below 24. The scope is part of a
// parameter's identity in the store: the same name under another scope is another parameter.
struct Stored {
    const char* name;
    std::size_t offset;
    std::uint32_t scope = 0;
};

struct Row {
    const char* what;
    const GUID* operation;
    Dir dir;
    std::uint32_t size;
    std::vector<Stored> parameters;
    // With a refusing parameter store.
    HRESULT failHr;
    // The expected first byte of the header after a refused call. It is kept apart from failHr
    // because the two do not move together: row 15 answers S_OK with the flag set, row 53 answers
    // E_FAIL with the flag clear.
    int failOccurred;
};

// clang-format off
const std::vector<Row>& Rows() {
    // The order of the parameters within a row matters, since the round-trip test numbers its
    // values by position. Sizes cover the whole block, so they can exceed the last value: row 111
    // ends its values at 52 but passes 56 bytes, and row 58 starts at 28 rather than 24.
    static const std::vector<Row> rows = {
        {"0 get", &OVO_GUID_RELEASE_VERSION, Dir::Get, 32,
         {{"PC_Release_Major", 24}, {"PC_Release_Minor", 28}}, E_FAIL, 0},
        {"15 get", &OVO_GUID_ACPI_HOTKEY_DISPLAY_CHANGED, Dir::Get, 32, {{"ACPIHotkeyDisplayChanged", 24}}, S_OK, 1},
        {"15 put", &OVO_GUID_ACPI_HOTKEY_DISPLAY_CHANGED, Dir::Put, 32, {{"ACPIHotkeyDisplayChanged", 24}}, S_OK, 1},
        {"53 get", &OVO_GUID_PERSISTENCE_DISABLE_BY_SDK, Dir::Get, 32, {{"PersistenceDisableBySDK", 24}}, E_FAIL, 0},
        {"54 get", &OVO_GUID_TMM_ACTIVE, Dir::Get, 32, {{"TMM_ACTIVE", 24}}, E_FAIL, 0},
        {"58 get", &OVO_GUID_FEATURE_TEST_CONTROL, Dir::Get, 48, {{"FeatureTestControl", 28}}, E_FAIL, 0},
        {"58 put", &OVO_GUID_FEATURE_TEST_CONTROL, Dir::Put, 48, {{"FeatureTestControl", 28}}, E_FAIL, 0},
        {"111 get", &OVO_GUID_COLOUR_ENHANCEMENT, Dir::Get, 56,
         {{"SupportedDPP", 24, 3}, {"EnabledDPP", 28, 3}, {"EnabledManualMode", 32, 3}, {"AmbientKelvin", 36, 3},
          {"AmbientLux", 40, 3}, {"Brightness", 44, 3}, {"SkinTone", 48, 3}}, E_FAIL, 1},
    };
    return rows;
}
// clang-format on

class ParameterSettingsTest : public testing::DriverTest {
protected:
    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        // Drops whatever creating the driver logged, so that a count of escapes in a test covers
        // that test's own calls.
        machine->kmd.log.clear();
    }

    // Sends a raw block through the entry point for the direction. The GUID is copied first
    // because the entry points are given a pointer to a modifiable one, while the table's GUIDs
    // are const.
    HRESULT Call(const GUID& operation, Dir dir, std::vector<std::uint8_t>& block) {
        GUID guid = operation;
        const auto cb = static_cast<LONG>(block.size());
        return dir == Dir::Get ? driver->GetDeviceData(&guid, cb, block.data())
                               : driver->PutDeviceData(&guid, cb, block.data());
    }

    // Reads the simulated store directly, not through the driver, so it shows what a Put really
    // left there even while escapes are being refused.
    std::optional<std::uint32_t> Parameter(const char* name, std::uint32_t scope = 0) {
        const sim::SimParameter* p = machine->driverModel.FindParameter(name, scope);
        // A blob gives the same empty answer as a missing parameter; tests that expect a blob have
        // to call FindParameter themselves.
        if (p == nullptr || p->isBlob) return std::nullopt;
        return p->value;
    }

    ComPtr<IOVODriver> driver;
};

TEST_F(ParameterSettingsTest, EveryNamedParameterGoesToItsOffsetAndBack) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.what);
        std::vector<std::uint8_t> block(row.size, 0);
        // A view onto the block's own storage: values written through it are what the driver
        // receives, and reads after the call see what the driver wrote.
        const ByteView b(block.data(), block.size());
        // Values run 0x101, 0x102 and so on, one per parameter, so two swapped offsets cannot pass
        // unnoticed. In row 111 this also makes SupportedDPP 0x101, and it must not be zero or the
        // other six values would not be read.
        std::uint32_t value = 0x100;
        for (const Stored& p : row.parameters) {
            ++value;
            if (row.dir == Dir::Get) {
                machine->driverModel.SetParameter(p.name, value, p.scope);
            } else {
                b.u32(p.offset) = value;
            }
        }
        ASSERT_EQ(Call(*row.operation, row.dir, block), S_OK);
        EXPECT_EQ(block[0], 0);
        // Starts the numbering again so that the second loop expects the same value for each
        // parameter that the first loop handed out.
        value = 0x100;
        for (const Stored& p : row.parameters) {
            ++value;
            if (row.dir == Dir::Get) {
                EXPECT_EQ(b.u32(p.offset), value) << p.name;
            } else {
                EXPECT_EQ(Parameter(p.name, p.scope), value) << p.name;
            }
        }
    }
}

TEST_F(ParameterSettingsTest, EveryRowReportsARefusingStoreAsItsRowSays) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.what);
        machine->kmd.FailEscape(ParameterValueWire::kCode);
        std::vector<std::uint8_t> block(row.size, 0x5A);
        // Only the 24 header bytes are zeroed. The 0x5A left in the fields would show up any write
        // made by a refused call, including one that merely clears a field.
        std::memset(block.data(), 0, 24);
        const std::vector<std::uint8_t> passed = block;
        EXPECT_EQ(Call(*row.operation, row.dir, block), row.failHr);
        EXPECT_EQ(block[0], row.failOccurred);
        // The comparison skips the header, because its first byte may rightly have changed to the
        // error flag.
        EXPECT_TRUE(std::equal(block.begin() + 24, block.end(), passed.begin() + 24)) << "fields as passed";
        // Takes the refusal away again, so that each row runs with just the one it installs
        // itself.
        machine->kmd.ClearInjections();
    }
}

// A read that fails part-way keeps what it read.
TEST_F(ParameterSettingsTest, Row111StopsAtTheFirstMissingValue) {
    // The first three values in reading order are present and AmbientKelvin, the fourth, is not.
    // The 7 is a value the filler could not produce, so finding it proves that the third read
    // reached the block before the call failed.
    machine->driverModel.SetParameter("SupportedDPP", 1, 3);
    machine->driverModel.SetParameter("EnabledDPP", 1, 3);
    machine->driverModel.SetParameter("EnabledManualMode", 7, 3);
    auto block = FilledBlock<OVO_COLOUR_ENHANCEMENT_DATA>(0xEE);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_COLOUR_ENHANCEMENT, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.manualMode, 7u);
    EXPECT_EQ(block.ambientKelvin, 0xEEEEEEEEu);
}

TEST_F(ParameterSettingsTest, Row111WithoutTheFeatureTouchesNothingElse) {
    // A stored zero is an answer, not a failure: the Get succeeds and stops after the first field.
    // A store that refuses the same read gives E_FAIL, as the table has it.
    machine->driverModel.SetParameter("SupportedDPP", 0, 3);
    auto block = FilledBlock<OVO_COLOUR_ENHANCEMENT_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_COLOUR_ENHANCEMENT, block), S_OK);
    EXPECT_EQ(block.supported, 0u);
    for (const std::uint32_t v : {block.enabled, block.manualMode, block.ambientKelvin, block.ambientLux,
                                  block.brightness, block.skinTone}) {
        EXPECT_EQ(v, 0xEEEEEEEEu);
    }
    // A Put needs the feature.
    machine->kmd.log.clear();
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_COLOUR_ENHANCEMENT, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    // The block still holds 0xEEEEEEEE in its enabled field, so a write made before the feature
    // check would leave a value here.
    EXPECT_FALSE(Parameter("EnabledDPP", 3).has_value());
}

TEST_F(ParameterSettingsTest, Row111PutWritesTheSixValuesWhenSupported) {
    machine->driverModel.SetParameter("SupportedDPP", 1, 3);
    // The supported field stays zero and the Put still succeeds, so the check goes by the stored
    // SupportedDPP and not by what the caller passes. The three fields set are the first, third
    // and sixth of the settings, enough to show a shift in the order.
    OVO_COLOUR_ENHANCEMENT_DATA block{};
    block.enabled = 1;
    block.ambientKelvin = 6500;
    block.skinTone = 4;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_COLOUR_ENHANCEMENT, block), S_OK);
    EXPECT_EQ(Parameter("EnabledDPP", 3), 1u);
    EXPECT_EQ(Parameter("AmbientKelvin", 3), 6500u);
    EXPECT_EQ(Parameter("SkinTone", 3), 4u);
}

TEST_F(ParameterSettingsTest, Row114MissingLookupDepthIs17) {
    // The 2 comes back as 2: any nonzero value means supported, and it is passed on without being
    // reduced to 1.
    machine->driverModel.SetParameter("SupportedDPP", 2, 3);
    machine->driverModel.SetParameter("EnabledDPP", 1, 3);
    auto block = FilledBlock<OVO_COLOUR_ENHANCEMENT_CAPS_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_COLOUR_ENHANCEMENT_CAPS, block), S_OK);
    EXPECT_EQ(block.supported, 2u);
    EXPECT_EQ(block.enabled, 1u);
    EXPECT_EQ(block.customLut, 0u);
    EXPECT_EQ(block.customLutDepth, 17u);

    // The depth is stored without the scope 3 that SupportedDPP and EnabledDPP carry. Once present
    // it replaces the default of 17.
    machine->driverModel.SetParameter("CustomLUTDepth", 33);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_COLOUR_ENHANCEMENT_CAPS, block), S_OK);
    EXPECT_EQ(block.customLutDepth, 33u);

    // Without the feature the block is all zeros, and nothing fails.
    machine->driverModel.SetParameter("SupportedDPP", 0, 3);
    // Filled afresh so that the zeros below must have been written by the call.
    block = FilledBlock<OVO_COLOUR_ENHANCEMENT_CAPS_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_COLOUR_ENHANCEMENT_CAPS, block), S_OK);
    // Zero, neither the default 17 nor the 33 still in the store: the feature check comes before
    // the depth is considered.
    EXPECT_EQ(block.customLutDepth, 0u);
    EXPECT_EQ(block.enabled, 0u);
}

TEST_F(ParameterSettingsTest, Row53PutOutsideOneAndTwoWritesNothing) {
    // The store is keyed by scope and name. Erasing the entry first means that finding no value
    // after a refused Put proves nothing was written, whatever the simulated machine started with.
    machine->driverModel.parameters.erase({0, "PersistenceDisableBySDK"});
    // The nearest values on either side of the accepted range.
    for (const std::uint32_t value : {0u, 3u}) {
        OVO_PERSISTENCE_DISABLE_BY_SDK_DATA block{};
        block.value = value;
        EXPECT_EQ(PutBlock(driver.p, OVO_GUID_PERSISTENCE_DISABLE_BY_SDK, block), E_FAIL);
        EXPECT_EQ(block.header.ErrorOccured, 1);
        EXPECT_FALSE(Parameter("PersistenceDisableBySDK").has_value());
    }
    OVO_PERSISTENCE_DISABLE_BY_SDK_DATA block{};
    block.value = 2;
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_PERSISTENCE_DISABLE_BY_SDK, block), S_OK);
    EXPECT_EQ(Parameter("PersistenceDisableBySDK"), 2u);
}

TEST_F(ParameterSettingsTest, Row16AddsKnownDisplaysToTheValuePassed) {
    OVO_NEXT_DISPLAYS_DATA block{};
    // The Get treats this field as input too: the bit set here has to survive. Unknown UIDs add
    // nothing and are no error, so the first result is still 0x100.
    block.displays = 0x100;
    machine->driverModel.SetParameter("NextDisplay_UID1", 0x0A000001);  // unknown
    machine->driverModel.SetParameter("NextDisplay_UID2", 0x0B000002);  // unknown
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_NEXT_DISPLAYS, block), S_OK);
    EXPECT_EQ(block.displays, 0x100u);

    // This UID belongs to bit 0x2, so the result is 0x100 plus 0x2, or 0x102. The first parameter
    // is still unknown and still adds nothing.
    machine->driverModel.SetParameter("NextDisplay_UID2", 0x01000200);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_NEXT_DISPLAYS, block), S_OK);
    EXPECT_EQ(block.displays, 0x102u);

    // On a Put the field arrives in both parameters unchanged, with no translation from a mask to
    // UIDs.
    block.displays = 0x01000100;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_NEXT_DISPLAYS, block), S_OK);
    EXPECT_EQ(Parameter("NextDisplay_UID1"), 0x01000100u);
    EXPECT_EQ(Parameter("NextDisplay_UID2"), 0x01000100u);

    // After a failed first write the second is not tried.
    machine->kmd.FailEscape(ParameterValueWire::kCode);
    machine->kmd.log.clear();
    // A refused write shows only in the header flag; the call itself answers S_OK. The refused
    // escape is still counted, so a count of one means that the second write was never sent.
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_NEXT_DISPLAYS, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(machine->kmd.Count(ParameterValueWire::kCode), 1u);
}

TEST_F(ParameterSettingsTest, Row47NamesTheParameterAfterTheUid) {
    OVO_DISPLAY_COLOUR_DATA_DATA block{};
    block.displayMask = kBit;
    // Byte i holds i + 1, so a copy that is shifted or cut short differs from the original.
    for (std::size_t i = 0; i < sizeof block.colourData; ++i) block.colourData[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_COLOUR_DATA, block), S_OK);
    // The UID goes into the name in decimal: 0x01000100 gives Display1_16777472ColorEx. The name
    // has to match exactly, or the later Get would not find the data.
    const sim::SimParameter* stored = machine->driverModel.FindParameter("Display1_" + std::to_string(kUid) + "ColorEx");
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->isBlob);
    EXPECT_EQ(stored->blob.size(), 60u);

    OVO_DISPLAY_COLOUR_DATA_DATA read{};
    read.displayMask = kBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_COLOUR_DATA, read), S_OK);
    EXPECT_EQ(0, std::memcmp(read.colourData, block.colourData, sizeof block.colourData));

    // A mask the table does not know is UID 0.
    block.displayMask = 0x40;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_COLOUR_DATA, block), S_OK);
    EXPECT_NE(machine->driverModel.FindParameter("Display1_0ColorEx"), nullptr);

    // Mask 0x2 is a known display, so its name carries its own UID and does not fall back on the
    // UID 0 entry just written.
    read.displayMask = 0x2;  // nothing stored for it
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_COLOUR_DATA, read), E_FAIL);
    EXPECT_EQ(read.header.ErrorOccured, 1);
}

TEST_F(ParameterSettingsTest, Row42PendingSwitchAndItsDisplay) {
    auto block = FilledBlock<OVO_SWITCH_TO_SINGLE_DISPLAY_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_SWITCH_TO_SINGLE_DISPLAY, block), S_OK);
    EXPECT_EQ(block.displayMask, 0u);
    EXPECT_EQ(block.pending[0], 0);
    // The five bytes are the four of displayMask and the first of pending; the other three pending
    // bytes keep what the caller had.
    EXPECT_EQ(block.pending[1], 0xEE) << "only five bytes are cleared";

    block = {};
    block.displayMask = 0x2;
    // Whichever byte is set, the store receives a plain 1, and the Get below reports it in the
    // first byte.
    block.pending[2] = 1;  // any of the four bytes
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_SWITCH_TO_SINGLE_DISPLAY, block), S_OK);
    EXPECT_EQ(Parameter("SwitchToSPSD"), 1u);
    EXPECT_EQ(Parameter("SwitchToDisplayUID"), 0x01000200u);

    block = FilledBlock<OVO_SWITCH_TO_SINGLE_DISPLAY_DATA>(0);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_SWITCH_TO_SINGLE_DISPLAY, block), S_OK);
    EXPECT_EQ(block.pending[0], 1);
    EXPECT_EQ(block.displayMask, 0x2u);

    // An unknown UID fails this Get, whereas row 16 leaves such a display out and row 104 hands
    // the UID back as it is.
    machine->driverModel.SetParameter("SwitchToDisplayUID", 0x0C000000);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_SWITCH_TO_SINGLE_DISPLAY, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);
}

TEST_F(ParameterSettingsTest, Row52BootEventFromEitherSource) {
    // Four little-endian 32-bit values, 1 to 4, followed by one byte that decides the valid field:
    // 1 here, and set to 0 further down to make the escape's answer count for nothing.
    machine->driverModel.passThrough.values["62"] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1};
    // 0x06 has the bits 0x2 and 0x4 set, and both event fields come back as 1. The Put at the end
    // of this test stores 2 for an event of 1.
    machine->driverModel.SetParameter("BootEvent", 0x06);
    auto block = FilledBlock<OVO_BOOT_EVENT_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_BOOT_EVENT, block), S_OK);
    EXPECT_EQ(block.valid, 1u);
    EXPECT_EQ(block.values[0], 1u);
    EXPECT_EQ(block.values[3], 4u);
    EXPECT_EQ(block.event, 1u);
    EXPECT_EQ(block.event2, 1u);

    // The escape refused, the parameter there: an answer, with the flag.
    machine->kmd.FailEscape(BootEventWire::kCode);
    block = FilledBlock<OVO_BOOT_EVENT_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_BOOT_EVENT, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    // The refused escape leaves its fields as passed, while the parameter is still read and fills
    // event.
    EXPECT_EQ(block.valid, 0xEEEEEEEEu);
    EXPECT_EQ(block.event, 1u);

    // Neither: a failure.
    machine->kmd.ClearInjections();
    machine->driverModel.passThrough.values["62"].back() = 0;
    machine->driverModel.parameters.clear();
    block = FilledBlock<OVO_BOOT_EVENT_DATA>(0xEE);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_BOOT_EVENT, block), E_FAIL);
    // Here valid is written as 0, since the escape did answer, only with its last byte clear. With
    // the parameter gone as well, neither source has anything and the call fails.
    EXPECT_EQ(block.valid, 0u);

    block.event = 1;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_BOOT_EVENT, block), S_OK);
    EXPECT_EQ(Parameter("BootEvent"), 2u);
}

TEST_F(ParameterSettingsTest, Row104DirectionAndRanges) {
    auto block = FilledBlock<OVO_AUDIO_WITHOUT_VIDEO_DATA>(0);
    // Direction 1 belongs to a Put, so a Get that carries it is refused. The last of the bad cases
    // is the reverse, a Put with direction 0.
    block.direction = 1;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_AUDIO_WITHOUT_VIDEO, block), E_INVALIDARG);
    // Each case breaks one rule: mode 0, mode 3, setting 7, direction 0. The next test passes mode
    // 2, setting 6 and direction 1 and is accepted.
    struct Bad {
        std::uint32_t mode, setting, direction;
    } bad[] = {{0, 0, 1}, {3, 0, 1}, {1, 7, 1}, {1, 0, 0}};
    for (const Bad& b : bad) {
        block = FilledBlock<OVO_AUDIO_WITHOUT_VIDEO_DATA>(0);
        block.mode = b.mode;
        block.setting = b.setting;
        block.direction = b.direction;
        EXPECT_EQ(PutBlock(driver.p, OVO_GUID_AUDIO_WITHOUT_VIDEO, block), E_INVALIDARG);
    }
    // The arguments are checked before anything is sent, so bad input never reaches the kernel
    // side.
    EXPECT_EQ(machine->kmd.Count(AudioWithoutVideoWire::kCode), 0u);
}

TEST_F(ParameterSettingsTest, Row104PutThenGetTranslatesTheDisplays) {
    OVO_AUDIO_WITHOUT_VIDEO_DATA block{};
    block.mode = 2;
    block.setting = 6;
    block.displayCount = 2;
    block.displays[0] = kUid;
    block.displays[1] = 0x0A000000;  // unknown: stays a UID
    block.direction = 1;
    // Only the low eight bits are kept: 0x1FF is stored as 0xFF.
    block.status = 0x1FF;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_AUDIO_WITHOUT_VIDEO, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(Parameter("AudioWoVideoStatus"), 0xFFu);

    OVO_AUDIO_WITHOUT_VIDEO_DATA read{};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_AUDIO_WITHOUT_VIDEO, read), S_OK);
    EXPECT_EQ(read.mode, 2u);
    EXPECT_EQ(read.setting, 6u);
    EXPECT_EQ(read.displayCount, 2u);
    EXPECT_EQ(read.displays[0], kBit);
    EXPECT_EQ(read.displays[1], 0x0A000000u);
    EXPECT_EQ(read.status, 0xFFu);

    // A status the store cannot give is a registry failure, not the call's.
    machine->driverModel.parameters.clear();
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_AUDIO_WITHOUT_VIDEO, read), S_OK);
    EXPECT_EQ(read.header.ErrorOccured, 1);
    EXPECT_EQ(read.header.ExtendedError, OVOERROR_REGISTRY);

    // Without the escape there is nothing to report, so the call itself fails. The block still
    // holds the registry error from the call before, so the driver error must have replaced it.
    machine->kmd.FailEscape(AudioWithoutVideoWire::kCode);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_AUDIO_WITHOUT_VIDEO, read), E_FAIL);
    EXPECT_EQ(read.header.ExtendedError, OVOERROR_DRIVER_FAIL);
}

TEST_F(ParameterSettingsTest, Row104CountBeyondThreeTranslatesThree) {
    machine->kmd.Inject(AudioWithoutVideoWire::kCode, sim::Injection{.custom = [](sim::KmdContext&, ByteView p) {
                            // Puts a known UID in the three display slots at 16, 20 and 24, then
                            // an impossible count at 28. The count comes back as it is, but a
                            // translation loop that trusted it would run far past the array.
                            for (std::size_t i = 0; i < 3; ++i) p.u32(16 + 4 * i) = kUid;
                            p.u32(28) = 0xFFFFFFFF;
                            return true;
                        }});
    OVO_AUDIO_WITHOUT_VIDEO_DATA read{};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_AUDIO_WITHOUT_VIDEO, read), S_OK);
    EXPECT_EQ(read.displayCount, 0xFFFFFFFFu);
    for (const std::uint32_t display : read.displays) EXPECT_EQ(display, kBit);
}

TEST_F(ParameterSettingsTest, Row63AsksOnlyForTheFakesTheDriverOffers) {
    machine->driverModel.SetParameter("EnableFakeTV", 1);
    machine->driverModel.SetParameter("EnableFakeCRT", 1);
    // A fresh process, so that the record is fetched from this machine.
    struct Case {
        // The two bytes go into the capability record at offsets 13 and 84. Both fake parameters
        // are stored as 1 throughout, so the value depends on the record alone: with both bytes
        // clear the stored settings are ignored, and either byte is enough for 1.
        std::uint8_t byte13, byte84;
        std::uint32_t value;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}};
    for (const Case& c : cases) {
        machine->driverModel.capabilityRecord[13] = c.byte13;
        machine->driverModel.capabilityRecord[84] = c.byte84;
        ProcessState fresh;
        ComPtr<IOVODriver> object;
        // The object is made after the record has been changed and uses its own process state,
        // because the fixture's driver may already hold an earlier record.
        ASSERT_EQ(service::CreateDriverObject(*machine, fresh, nullptr, IID_IOVODriver, object.out()), S_OK);
        auto block = FilledBlock<OVO_FAKE_DISPLAYS_DATA>(0xEE);
        ASSERT_EQ(GetBlock(object.p, OVO_GUID_FAKE_DISPLAYS, block), S_OK);
        EXPECT_EQ(block.value, c.value);
    }
}

TEST_F(ParameterSettingsTest, Row106IsOneOnlyForOne) {
    // The 2 is the telling case: the answer is a comparison with 1, not a test for nonzero.
    for (const std::uint32_t stored : {1u, 2u, 0u}) {
        machine->driverModel.SetParameter("ConnectedStandbyPlatform", stored);
        auto block = FilledBlock<OVO_CONNECTED_STANDBY_DATA>(0xEE);
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_CONNECTED_STANDBY, block), S_OK);
        EXPECT_EQ(block.value, stored == 1 ? 1u : 0u);
    }
    machine->driverModel.parameters.clear();
    auto block = FilledBlock<OVO_CONNECTED_STANDBY_DATA>(0xEE);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_CONNECTED_STANDBY, block), E_FAIL);
    // A missing parameter fails the call but leaves the flag clear, unlike row 111, where the flag
    // is set as well.
    EXPECT_EQ(block.header.ErrorOccured, 0);
}

// ---------------------------------------------------------------------------
// Row 30, on the two kinds of system

class DefaultPersistenceTest : public testing::DriverTest {};

TEST_F(DefaultPersistenceTest, OnlyLegacySystemsPersistByDefault) {
    const std::string key = std::string("HKEY_LOCAL_MACHINE\\") + kServiceKey;
    // An empty stored means that the registry value is absent. The outcome is one of two pairs:
    // 0x3FF with 50 when persistence applies by default, or two zeros when it does not. On a
    // legacy system a stored 1 or 3 turns it off, while 2 or no value leaves it on.
    struct Case {
        std::uint32_t minor;
        std::optional<std::uint32_t> stored;
        bool asText;
        std::uint32_t displays, value;
    } cases[] = {
        {1, std::nullopt, false, 0, 0},      // not legacy: the registry is not looked at
        {0, std::nullopt, false, 0x3FF, 50},
        {0, 1, false, 0, 0},
        {0, 3, false, 0, 0},
        {0, 2, false, 0x3FF, 50},
        {0, 1, true, 0x3FF, 50},             // a value of the wrong type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minor) + " " + std::to_string(c.stored.value_or(99)));
        machine->simSystem().version.minor = c.minor;
        // Removes what the previous case stored; otherwise a case without a value would read its
        // predecessor's.
        machine->simRegistry().RemoveKey(key);
        // Brings the key back with an unrelated value in it, so that the absent case tests a
        // missing value and not a missing key.
        machine->simRegistry().SetDword(key, "AdapterType", 0);
        if (c.stored && !c.asText) machine->simRegistry().SetDword(key, kDefaultPersistenceValue, *c.stored);
        // The text "1" would turn persistence off if it were read as a number. Being the wrong
        // type it counts as absent, and the default of 50 stands.
        if (c.stored && c.asText) machine->simRegistry().SetString(key, kDefaultPersistenceValue, "1");
        // Created after the version and the registry are in place, so that the object sees this
        // case's system whenever it reads them.
        ComPtr<IOVODriver> object = NewDriver();
        auto block = FilledBlock<OVO_DEFAULT_PERSISTENCE_DATA>(0xEE);
        ASSERT_EQ(GetBlock(object.p, OVO_GUID_DEFAULT_PERSISTENCE, block), S_OK);
        EXPECT_EQ(block.displays, c.displays);
        EXPECT_EQ(block.value, c.value);
    }
}

}  // namespace
}  // namespace kelp::driver
