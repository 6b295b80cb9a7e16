// TV output on the laptop extended onto a television ("tv" machine): the
// picture properties, the TV standard write with its two phases and bounded
// wait, the mode re-set after it, and the apply engines' TV step.
#include "features/tv_output.h"

#include "config/apply_steps.h"
#include "config/current_config.h"
#include "config/notifications.h"
#include "config/tv_standard.h"
#include "wire/byte_view.h"
#include "driver/registry_keys.h"
#include "kelpdev/operations.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/tv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kelp::features {
namespace {

using driver::ByteView;
using testing::ComPtr;
using testing::GetBlock;
using testing::PutBlock;

// The caller names the television by the bit 0x10, while the requests sent to the driver carry the
// id 0x02000300 at offset 4. The tests give the bit and look for the id, so a request with the
// right bit and the wrong id still fails them.
constexpr std::uint32_t kTvUid = 0x02000300;
constexpr std::uint32_t kTvBit = 0x10;
constexpr std::uint32_t kPanelBit = 0x1000;
constexpr std::uint32_t kPropertySetCode = 13;
constexpr std::uint32_t kPhasedCode = config::TvStandardPhasedWire::kCode;
constexpr std::uint32_t kParameterCode = 19;

// The parameter name of an escape 19 payload (ASCII names only).
std::string ParameterName(const std::uint8_t* payload) {
    std::string name;
    // The name starts at byte 6 and has two bytes per character, of which the low one is taken
    // here. Sixty-four characters fill bytes 6 to 133, which is why the parameter's value is found
    // at 134. A name that fills the whole field has no zero, so the count ends the loop.
    for (std::size_t i = 0; i < 64 && payload[6 + 2 * i] != 0; ++i) name.push_back(static_cast<char>(payload[6 + 2 * i]));
    return name;
}

// Runs the driver on the simulated machine with the television and lets each test look at both
// ends: the blocks a caller passes in, and the escapes, parameters and registry values that come
// out on the simulated side.
class TvOutputTest : public testing::DriverTest {
protected:
    TvOutputTest() : DriverTest("tv") {}
    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        // Starting the driver may send escapes of its own. They are dropped here so that the
        // counts in the tests cover the calls of the test alone.
        machine->kmd.log.clear();
    }
    // Output() holds how the simulated driver behaves: which picture properties it keeps, whether
    // a standard change takes two phases and whether it confirms. Record() holds the state that
    // results, the current standard and the overscan values.
    sim::SimTvOutput& Output() { return machine->driverModel.tvOutput.displays[kTvUid]; }
    sim::SimTvRecord& Record() { return *machine->driverModel.FindDisplay(kTvUid)->tv; }
    // Gives null for a parameter that was never set, so a test that cannot count on an earlier
    // write has to check the pointer first.
    const sim::SimParameter* Parameter(const char* name) { return machine->driverModel.FindParameter(name); }
    // The reads of the standard change's confirmation.
    std::size_t ConfirmationReads() {
        std::size_t reads = 0;
        // The count comes from the log, so it starts at the last clearing of the log. A request
        // counts if it has 1 in the 16-bit field at offset 4 and the success parameter's name;
        // other requests for that parameter, such as one that sets it back, are left out.
        for (const sim::EscapeRecord* sent : machine->kmd.Logged(kParameterCode)) {
            // The view also allows writing, as the injected handler further down does, so it gets
            // a copy and the logged record stays as it was sent.
            std::vector<std::uint8_t> in = sent->in;
            const ByteView p(in.data(), in.size());
            const std::string name = ParameterName(in.data());
            if (p.u16(4) == 1 && name == config::kTvStandardSetSuccessParameter) ++reads;
        }
        return reads;
    }
    OVO_TV_STANDARD_DATA StandardChange(std::uint32_t standard) {
        // Everything but the display, the property mask and the standard stays zero. A test that
        // needs more, such as the selector, sets it on the returned block.
        OVO_TV_STANDARD_DATA block{};
        block.displayBit = kTvBit;
        block.propertyMask = OVO_TV_PROPERTY_STANDARD;
        block.standard = standard;
        return block;
    }

    ComPtr<IOVODriver> driver;
};

TEST_F(TvOutputTest, EveryTvRowRefusesADisplayOutsideTheTvBits) {
    // The panel is a display, but not a TV; 0x20 names no display at all.
    for (const std::uint32_t bit : {kPanelBit, 0x20u, 0u}) {
        SCOPED_TRACE(bit);
        machine->kmd.log.clear();
        OVO_TV_PICTURE_PROPERTIES_DATA picture{};
        picture.displayBit = bit;
        picture.propertyMask = OVO_TV_PICTURE_1;
        OVO_TV_SETTINGS_UNSUPPORTED_DATA settings{};
        settings.displayBit = bit;
        OVO_TV_FORMATS_UNSUPPORTED_DATA formats{};
        formats.displayBit = bit;
        OVO_TV_STANDARD_DATA standard = StandardChange(0x4);
        standard.displayBit = bit;
        // All six calls run in the listed order while this list is built. The pairs hold pointers
        // to the headers and not copies, so the loop below reads each header as the last call on
        // its block left it.
        const std::vector<std::pair<HRESULT, const OVODriver_ERROR*>> calls = {
            {GetBlock(driver.p, OVO_GUID_TV_PICTURE_PROPERTIES, picture), &picture.header},
            {PutBlock(driver.p, OVO_GUID_TV_PICTURE_PROPERTIES, picture), &picture.header},
            {GetBlock(driver.p, OVO_GUID_TV_SETTINGS_UNSUPPORTED, settings), &settings.header},
            {PutBlock(driver.p, OVO_GUID_TV_SETTINGS_UNSUPPORTED, settings), &settings.header},
            {PutBlock(driver.p, OVO_GUID_TV_STANDARD, standard), &standard.header},
            {GetBlock(driver.p, OVO_GUID_TV_FORMATS_UNSUPPORTED, formats), &formats.header},
        };
        for (const auto& [hr, header] : calls) {
            // The refusal travels in the block's header while the call itself returns S_OK, so a
            // caller who tests the HRESULT alone takes the request for a success.
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(header->ErrorOccured, 1);
            EXPECT_EQ(header->ExtendedError, OVOERROR_INVALID_PARAMETER);
        }
        // The display bit is checked before anything is sent. Both counts are unsigned, so a sum
        // of 0 means that neither kind of escape went out.
        EXPECT_EQ(machine->kmd.Count(kPropertySetCode) + machine->kmd.Count(kPhasedCode), 0u);
    }
}

TEST_F(TvOutputTest, UnsupportedRowsAnswerInTheHeader) {
    OVO_TV_SETTINGS_UNSUPPORTED_DATA settings{};
    settings.displayBit = kTvBit;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_TV_SETTINGS_UNSUPPORTED, settings), S_OK);
    // With a valid TV bit the request gets past the display check, and the two rows then differ:
    // this one raises the error flag but leaves the code at no error, the other reports a driver
    // failure. The flag and the code have to be read separately.
    EXPECT_EQ(settings.header.ErrorOccured, 1);
    EXPECT_EQ(settings.header.ExtendedError, OVOERROR_NO_ERROR);
    OVO_TV_FORMATS_UNSUPPORTED_DATA formats{};
    formats.displayBit = kTvBit;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_TV_FORMATS_UNSUPPORTED, formats), S_OK);
    EXPECT_EQ(formats.header.ErrorOccured, 1);
    EXPECT_EQ(formats.header.ExtendedError, OVOERROR_DRIVER_FAIL);
}

TEST_F(TvOutputTest, PictureReadTranslatesTheDriversFirstTwoBits) {
    // The driver keeps only its property 0x01, which is the block's 0x02,
    // in the group at 52.
    Output().pictureMask = 0x01;
    Output().picture[1] = {61, 1, 2, 3, 4};
    // This group is filled although the mask leaves its property out. If the read copied groups
    // without regard to the returned mask, the 99 would show up in the caller's block.
    Output().picture[0] = {99, 99, 99, 99, 99};
    auto block = testing::FilledBlock<OVO_TV_PICTURE_PROPERTIES_DATA>(0);
    block.displayBit = kTvBit;
    // All seven properties are asked for, and the mask in the block is then replaced by what came
    // back: the driver's 0x01 becomes the block's 0x02, and the other six bits are cleared.
    block.propertyMask = 0x7F;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_TV_PICTURE_PROPERTIES, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(block.propertyMask, 0x02u);
    EXPECT_EQ(block.groups[1].current, 61u);
    EXPECT_EQ(block.groups[1].values[3], 4u);
    EXPECT_EQ(block.groups[0].current, 0u) << "a group the driver did not return stays as it was";

    // The request named the properties by the driver's bits.
    const auto sent = machine->kmd.Logged(kPropertySetCode);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> in = sent[0]->in;
    const ByteView p(in.data(), in.size());
    EXPECT_EQ(p.u32(4), kTvUid);
    EXPECT_EQ(p.u32(8), 0xFBA0991Cu) << "the picture-property set";
    EXPECT_EQ(p.u32(24), 1u) << "read";
    // Exchanging the two lowest bits of 0x7F gives 0x7F again, so this value shows that the whole
    // mask was sent. The exchange itself shows in the write test, where a single one of the two
    // bits is set.
    EXPECT_EQ(p.u32(28), 0x7Fu);
}

TEST_F(TvOutputTest, PictureWriteSendsTheFirstValueOfEachGivenGroup) {
    OVO_TV_PICTURE_PROPERTIES_DATA block{};
    block.displayBit = kTvBit;
    block.propertyMask = OVO_TV_PICTURE_1 | OVO_TV_PICTURE_3;  // groups at 32 and 92
    // A group is five 32-bit words, the current value and four more, so group n lies at 32 + 20 *
    // n in the request: group 0 at 32, group 1 at 52 and group 3 at 92.
    block.groups[0] = {70, {1, 2, 3, 4}};
    block.groups[3] = {12, {5, 6, 7, 8}};
    block.groups[1] = {33, {}};  // not asked for
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_TV_PICTURE_PROPERTIES, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);

    const auto sent = machine->kmd.Logged(kPropertySetCode);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> in = sent[0]->in;
    const ByteView p(in.data(), in.size());
    EXPECT_EQ(p.u32(24), 2u) << "write";
    EXPECT_EQ(p.u32(28), 0x02u | 0x04u) << "block 0x01 is driver 0x02";
    EXPECT_EQ(p.u32(32), 70u);
    EXPECT_EQ(p.u32(36), 0u) << "only the current value goes";
    EXPECT_EQ(p.u32(52), 0u);
    EXPECT_EQ(p.u32(92), 12u);
    EXPECT_EQ(Output().picture[0][0], 70u);
    EXPECT_EQ(Output().picture[3][0], 12u);

    // A property the driver does not keep fails the write.
    Output().pictureMask = 0x02;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_TV_PICTURE_PROPERTIES, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_DRIVER_FAIL);
}

TEST_F(TvOutputTest, StandardChangeTakesTwoPhasesThenSetsTheModeAgain) {
    machine->simRegistry().SetDword(std::string("HKEY_LOCAL_MACHINE\\") + driver::kServiceKey,
                                    config::kPersistenceSwitchValue, 1);
    // The flag starts at 0 so that the 1 found at the end can only have been written during the
    // change.
    machine->simRegistry().SetDword(std::string("HKEY_CURRENT_USER\\") + config::kConfigurationsKey,
                                    config::kTvChangeFlagValue, 0);
    OVO_TV_STANDARD_DATA block = StandardChange(0x4);
    block.area[kOvoTvAreaSelector] = 3;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_TV_STANDARD, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);

    // Phase 1, answered with 3, then the same request in phase 2.
    const auto sent = machine->kmd.Logged(kPhasedCode);
    ASSERT_EQ(sent.size(), 2u);
    // The two requests must agree in every field checked here except the last: the phase takes the
    // final four bytes of the 840, with 1 in the first request and 2 in the second.
    for (std::size_t i = 0; i < 2; ++i) {
        std::vector<std::uint8_t> in = sent[i]->in;
        const ByteView p(in.data(), in.size());
        ASSERT_EQ(in.size(), 840u);
        EXPECT_EQ(p.u32(0), 55u);
        EXPECT_EQ(p.u32(4), kTvUid);
        EXPECT_EQ(p.u32(8), 0x02C62061u);
        EXPECT_EQ(p.u32(28), 2u) << "write";
        EXPECT_EQ(p.u32(32), 0x02u);
        EXPECT_EQ(p.u32(40), 0x4u) << "the standard";
        EXPECT_EQ(p.u8(110), 3) << "the selector";
        EXPECT_EQ(p.u8(111), 1) << "a standard change";
        EXPECT_EQ(p.u32(836), i + 1) << "the phase";
    }
    EXPECT_EQ(Record().standard, 0x4u);
    EXPECT_EQ(ConfirmationReads(), 1u) << "the driver confirmed at once";
    // A 1 left behind would be read by the next change as its own confirmation before the driver
    // had done anything.
    EXPECT_EQ(Parameter(config::kTvStandardSetSuccessParameter)->value, 0u) << "set back for the next change";
    EXPECT_EQ(Parameter("TVDisplay_TVStandard")->value, 0x4u);
    const sim::RegValue* pending = machine->simRegistry().Find(
        std::string("HKEY_CURRENT_USER\\") + config::kConfigurationsKey, config::kTvChangeFlagValue);
    ASSERT_NE(pending, nullptr) << "the persistence program was told";
    EXPECT_EQ(pending->data[0], 1);
    EXPECT_FALSE(machine->simMessages().SentTo(0).empty()) << "the display change was broadcast";
    // The mode went through the other depth and back, 150 ms apart.
    EXPECT_GE(machine->simSystem().sleptMilliseconds, config::kTvModeResetPauseMilliseconds);
}

TEST_F(TvOutputTest, DriverAnsweringInOnePhaseNeedsNoConfirmation) {
    // The driver now finishes on the first request. A second phase would show as a count of 2, and
    // a needless wait as a read of the success parameter.
    Output().twoPhase = false;
    OVO_TV_STANDARD_DATA block = StandardChange(0x1);
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_TV_STANDARD, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(machine->kmd.Count(kPhasedCode), 1u);
    EXPECT_EQ(ConfirmationReads(), 0u);
    EXPECT_EQ(Record().standard, 0x1u);
}

// The wait for the confirmation is bounded by count and by time; a change
// the driver never confirms is a failure, and the lock is not held beyond
// about a second.
TEST_F(TvOutputTest, ConfirmationWaitIsBoundedAndAnUnconfirmedChangeFails) {
    struct Case {
        const char* what;
        std::uint32_t standard;
        int confirmOnRead;            // 0: never
        std::uint64_t slowReadMs;     // the clock moves this much per read
        bool succeeds;
        std::size_t reads;
        std::uint64_t maxElapsedMs;
    };
    // The waits follow from a pause of 5 ms between reads. Forty reads have 39 pauses, 195 ms. Two
    // hundred reads have 199 pauses, 995 ms, so the count ends that wait. With 45 ms per read a
    // round takes 50 ms, so the 21st read starts at 1000 ms and ends at 1045, and the time ends
    // that one.
    const Case cases[] = {
        {"confirmed on the 40th read", 0x20, 40, 0, true, 40, 39 * 5},
        {"never confirmed", 0x8, 0, 0, false, 200, 1000},
        // 45 ms per read and 5 between: the 21st read ends past the second.
        {"never confirmed, slow driver", 0x10, 0, 45, false, 21, 1000 + 45 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The simulated driver no longer confirms by itself, so the handler injected below alone
        // decides on which read the confirmation appears.
        Output().confirms = false;
        machine->kmd.log.clear();
        machine->simMessages().sent.clear();
        const std::uint64_t start = machine->simSystem().clockMilliseconds;
        int reads = 0;
        machine->kmd.Inject(kParameterCode,
                            sim::Injection{.runHandler = true, .custom = [&](sim::KmdContext& context, ByteView p) {
                                const std::string name = ParameterName(p.data());
                                if (p.u16(4) != 1 || name != config::kTvStandardSetSuccessParameter) return true;
                                machine->simSystem().clockMilliseconds += c.slowReadMs;
                                // The count is 1 at the first read, so a confirmOnRead of 0 is
                                // never met. On the chosen read the model's parameter and the
                                // answer being returned are both set to 1, which lets that very
                                // read confirm: the count ends at 40 and not at 41.
                                if (++reads == c.confirmOnRead) {
                                    context.model.SetParameter(config::kTvStandardSetSuccessParameter, 1);
                                    p.u32(134) = 1;
                                    p.u32(138) = 0;
                                }
                                return true;
                            }});
        OVO_TV_STANDARD_DATA block = StandardChange(c.standard);
        ASSERT_EQ(PutBlock(driver.p, OVO_GUID_TV_STANDARD, block), S_OK);
        EXPECT_EQ(block.header.ErrorOccured, c.succeeds ? 0 : 1);
        if (!c.succeeds) {
            EXPECT_EQ(block.header.ExtendedError, OVOERROR_DRIVER_FAIL);
        }
        EXPECT_EQ(ConfirmationReads(), c.reads);
        // The wait alone: the mode re-set after a success pauses as well.
        const std::uint64_t waited = machine->simSystem().clockMilliseconds - start -
                                     (c.succeeds ? config::kTvModeResetPauseMilliseconds : 0);
        EXPECT_LE(waited, c.maxElapsedMs);
        EXPECT_EQ(Parameter(config::kTvStandardSetSuccessParameter)->value, 0u);
        EXPECT_FALSE(machine->simMessages().SentTo(0).empty()) << "a failed change is broadcast as well";
        // Each case asks for a different standard. After the first case 0x20 is kept, so the
        // failing cases with 0x8 and 0x10 would be noticed if they replaced it.
        const sim::SimParameter* kept = Parameter("TVDisplay_TVStandard");
        EXPECT_EQ(kept != nullptr && kept->value == c.standard, c.succeeds) << "only a confirmed standard is kept";
        // The handler holds references to the read counter and to the case, both of which end with
        // this round of the loop, so it has to be removed before the next round sends anything.
        machine->kmd.ClearInjections();
    }
}

TEST_F(TvOutputTest, TvStepWritesOnlyWhatDiffersFromTheDriver) {
    const config::Context ctx = Impl(driver.p);
    // The values are set before the configuration is read, so the block starts out equal to the
    // driver and each case differs just where its row says so.
    Record().values[56] = 7;   // overscan X (property 4)
    Record().values[60] = 40;  // overscan Y
    OVO_DISPLAY_CONFIG block{};
    ASSERT_TRUE(config::ReadCurrentConfig(ctx, block));
    ASSERT_EQ(block.paths[1].displayBit, kTvBit);
    block.tvSettingsValid = 1;

    struct Case {
        const char* what;
        std::uint32_t format;
        std::uint32_t overscanX;
        bool formatChanged;
        bool overscanChanged;
        std::size_t plainWrites;
        std::size_t phased;
    };
    // The cases build on each other and depend on their order. The second writes an overscan of 9,
    // and the third keeps 9, so that the format is the one thing left that differs. The starting
    // standard is read once, when this table is built.
    const Case cases[] = {
        {"nothing differs", Record().standard, 7, false, false, 0, 0},
        {"overscan", Record().standard, 9, false, true, 1, 0},
        {"format", 0x4, 9, true, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine->kmd.log.clear();
        block.paths[1].tvCurrentFormat = c.format;
        block.paths[1].tvOverscanX = c.overscanX;
        block.paths[1].tvOverscanY = 40;
        const config::TvChanges changes = config::ApplyTvSettings(ctx, block);
        EXPECT_EQ(changes.format[1], c.formatChanged);
        EXPECT_EQ(changes.overscan[1], c.overscanChanged);
        EXPECT_FALSE(changes.format[0]) << "the panel is no TV";
        std::size_t writes = 0;
        for (const sim::EscapeRecord* sent : machine->kmd.Logged(kPropertySetCode)) {
            // The log holds reads under the same escape code. These requests carry the operation
            // at byte 28, with 2 for a write, unlike the picture requests, which have it at 24.
            writes += sent->in[28] == 2 ? 1 : 0;
        }
        EXPECT_EQ(writes, c.plainWrites);
        EXPECT_EQ(machine->kmd.Count(kPhasedCode), c.phased);
    }
    EXPECT_EQ(Record().standard, 0x4u);
    EXPECT_EQ(Record().values[56], 9u);
}

// Row 8 Put with TV settings: the TV step runs before the change and the
// flag is cleared after it.
TEST_F(TvOutputTest, ConfigurationPutCarriesTheTvOverscan) {
    OVO_DISPLAY_CONFIG block{};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_CONFIG, block), S_OK);
    block.tvSettingsValid = 1;
    block.paths[1].tvOverscanX = 11;
    block.paths[1].tvOverscanY = 12;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_CONFIG, block), S_OK);
    // The flag is cleared in the caller's own block, so a caller who sends the same block again
    // with new TV values has to set it again.
    EXPECT_EQ(block.tvSettingsValid, 0u);
    EXPECT_EQ(Record().values[56], 11u);
    EXPECT_EQ(Record().values[60], 12u);
    // A fresh block is read back, since the one just sent holds 11 whether or not the value
    // reached the driver.
    OVO_DISPLAY_CONFIG now{};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_CONFIG, now), S_OK);
    EXPECT_EQ(now.paths[1].tvOverscanX, 11u);
}

}  // namespace
}  // namespace kelp::features
