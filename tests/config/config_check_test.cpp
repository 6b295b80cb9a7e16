// Operation index 41: validate a requested configuration, with the driver's
// advice where it rejects it.
#include "config/config_check.h"

#include "config/topology.h"
#include "kelpdev/operations.h"
#include "tests/support/fixture.h"
#include "wire/topology.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kelp::config {
namespace {

using testing::ComPtr;

// Runs the validate-and-advise operation against the simulated "laptop-extended" machine. SetUp
// fills one block with a valid two-display request, a test scripts the simulated driver's answers,
// Check sends the block, and the accessors read the verdict, advice and error header back from
// that same block. Operations and FirstRequest show what reached the driver. The block lives as
// long as the test, so a test that checks more than once must reset the fields it compares.
class ConfigCheckTest : public testing::DriverTest {
protected:
    ConfigCheckTest() : DriverTest("laptop-extended") {}

    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        block_ = {};
        OVO_DISPLAY_CONFIG& requested = Requested();
        requested.operatingMode = kOpModeExtended;
        requested.paths[0] = {.displayBit = 0x1000, .width = 1600, .height = 900, .refreshRate = 60, .colorDepth = 32};
        requested.paths[1] = {.displayBit = 0x1, .width = 1280, .height = 1024, .refreshRate = 75, .colorDepth = 16};
        requested.rotation[0] = requested.rotation[1] = kRotationNone;
        // Only the first path gets a scaling. The second stays zero on purpose, so the check has
        // to fill it in from the configuration now in use.
        requested.scaling[0] = kScalingCentred;
        result() = 0xEE;  // what an early return leaves
    }

    OVO_DISPLAY_CONFIG& Requested() { return block_.requested; }
    OVO_DISPLAY_CONFIG& Advised() { return block_.advised; }
    std::uint32_t& result() { return block_.result; }
    OVODriver_ERROR& header() { return block_.header; }

    // The block is both input and output: the HRESULT tells whether the check could run, while the
    // verdict on the configuration is left in result(). With configurationOnly false, an accepted
    // configuration goes on to a check of its modes.
    HRESULT Check(bool configurationOnly) {
        block_.configurationOnly = configurationOnly ? 1 : 0;
        GUID guid = OVO_GUID_VALIDATE_ADVISE_CONFIG;
        return driver->GetDeviceData(&guid, sizeof block_, reinterpret_cast<unsigned char*>(&block_));
    }

    // Sets the answer for one operation. Operations left unscripted are answered from the
    // simulated machine's own listing, so a test scripts just the steps it wants to change.
    void Script(std::uint32_t operation, sim::SimValidateAnswer answer) {
        machine->driverModel.modes.validate[operation] = std::move(answer);
    }
    // Lists the operations in the order they were sent, which lets a test prove that a later step
    // was not reached.
    const std::vector<std::uint32_t>& Operations() { return machine->driverModel.modes.validateRequests; }

    // The first validate-and-advise request.
    ValidateAdviseWire FirstRequest() {
        ValidateAdviseWire request{};
        const auto sent = machine->kmd.Logged(ValidateAdviseWire::kCode);
        // The size test keeps the copy inside the logged buffer. With no matching request the
        // zeroed record is returned, and a caller's expectation such as two paths then fails.
        if (!sent.empty() && sent.front()->in.size() == sizeof request) {
            std::memcpy(&request, sent.front()->in.data(), sizeof request);
        }
        return request;
    }

    ComPtr<IOVODriver> driver;

private:
    OVO_VALIDATE_ADVISE_CONFIG_DATA block_{};
};

TEST_F(ConfigCheckTest, AcceptedConfigurationComesBackAsAdvice) {
    ASSERT_EQ(Check(false), S_OK);
    EXPECT_EQ(result(), OVO_CONFIG_CHECK_ACCEPTED);
    // The configuration is validated before its modes, and since both pass, neither advise
    // operation is sent.
    EXPECT_EQ(Operations(), (std::vector<std::uint32_t>{OVO_VALIDATE_CFG, OVO_VALIDATE_MODE}));
    const OVO_DISPLAY_CONFIG& advised = Advised();
    EXPECT_EQ(advised.operatingMode, kOpModeExtended);
    EXPECT_EQ(advised.paths[0].displayBit, 0x1000u);
    EXPECT_EQ(advised.paths[1].displayBit, 0x1u);
    EXPECT_EQ(advised.paths[0].width, 1600);
    EXPECT_EQ(advised.paths[1].refreshRate, 75);
    EXPECT_EQ(advised.paths[2].displayBit, 0u);

    // The proposal went to the driver as pinned paths with their own
    // sources, and the unset scaling was completed from the current one.
    const DriverTopology topology = FirstRequest().topology;
    EXPECT_EQ(topology.pathCount, 2u);
    const DriverPath& second = topology.paths[1];
    EXPECT_EQ(second.sourceId, 1u);
    // Display bit 0x1 of the request has become the driver's uid 0x01000200. Bits are the caller's
    // naming, uids the driver's.
    EXPECT_EQ(second.uid, 0x01000200u);
    EXPECT_EQ(second.modeInfoType, kPathPinned);
    // SetUp left this scaling at zero, so full screen can only come from the current
    // configuration. The first path's explicit centred scaling must survive the same completion.
    EXPECT_EQ(second.mode.current.scaling, kScalingFullScreen);
    EXPECT_EQ(topology.paths[0].mode.current.scaling, kScalingCentred);
}

TEST_F(ConfigCheckTest, RejectedWithoutAdviceGivesEight) {
    Script(OVO_VALIDATE_CFG, {.result = 0});
    Script(OVO_ADVISE_CFG, {.result = 0});
    // A rejection is a normal outcome, so the call still returns S_OK and the verdict is found
    // only in the result field.
    EXPECT_EQ(Check(true), S_OK);
    EXPECT_EQ(result(), OVO_CONFIG_CHECK_REJECTED);
    EXPECT_EQ(Operations(), (std::vector<std::uint32_t>{OVO_VALIDATE_CFG, OVO_ADVISE_CFG}));
}

// The modes of a configuration the driver rejected may pass their own check;
// the configuration stays rejected, and an apply of it would fail.
TEST_F(ConfigCheckTest, RejectedConfigurationStaysRejectedWhenItsModesPass) {
    Script(OVO_VALIDATE_CFG, {.result = 0});
    Script(OVO_ADVISE_CFG, {.result = 0});
    // The mode check is asked for here, yet no OVO_VALIDATE_MODE may follow the rejection. If it
    // did, the unscripted modes could pass and overwrite the verdict.
    EXPECT_EQ(Check(false), S_OK);
    EXPECT_EQ(result(), OVO_CONFIG_CHECK_REJECTED);
    EXPECT_EQ(Operations(), (std::vector<std::uint32_t>{OVO_VALIDATE_CFG, OVO_ADVISE_CFG}));
}

// Unscripted, the simulated driver takes only the arrangements it lists: a
// three-display clone on an adapter that lists none is rejected.
class ConfigCheckListingTest : public testing::DriverTest {
protected:
    ConfigCheckListingTest() : DriverTest("three-displays") {}
};

TEST_F(ConfigCheckListingTest, TheSimulatedDriverRejectsAnArrangementItDoesNotList) {
    ComPtr<IOVODriver> driver = NewDriver();
    ASSERT_TRUE(driver);
    // Both passes use the same displays and mode and differ only in arrangement, so the differing
    // verdicts come from the arrangement alone.
    for (const bool clone : {false, true}) {
        OVO_VALIDATE_ADVISE_CONFIG_DATA block{};
        OVO_DISPLAY_CONFIG& requested = block.requested;
        requested.operatingMode = clone ? kOpModeClone3 : kOpModeExtended3;
        const std::uint16_t width = 1280, height = 1024;
        const std::uint32_t bits[] = {0x1, 0x2, 0x100};
        for (int i = 0; i < 3; ++i) {
            OVO_DISPLAY_CONFIG_PATH& path = requested.paths[i];
            path = {.displayBit = bits[i], .width = width, .height = height, .refreshRate = 60, .colorDepth = 32};
            // Extended displays lie side by side, with left edges 0, 1280 and 2560 and the last
            // right edge at 3840. Clones all cover 0 to 1280.
            path.left = clone ? 0 : i * width;
            path.right = path.left + width;
            path.bottom = height;
            requested.rotation[i] = kRotationNone;
        }
        GUID guid = OVO_GUID_VALIDATE_ADVISE_CONFIG;
        ASSERT_EQ(driver->GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block)), S_OK);
        EXPECT_EQ(block.result, clone ? OVO_CONFIG_CHECK_REJECTED : OVO_CONFIG_CHECK_ACCEPTED) << "clone " << clone;
    }
}

TEST_F(ConfigCheckTest, RejectedModeIsAdvised) {
    sim::SimValidateAnswer advice{.result = 1};
    advice.advisedModes = {sim::SimMode{.width = 1920, .height = 1080, .colorFormat = 8, .refreshRate = 60,
                                        .rotation = kRotationNone, .scaling = kScalingAspectRatio},
                           sim::SimMode{.width = 1024, .height = 768, .colorFormat = 4, .refreshRate = 60,
                                        .interlaced = true, .rotation = kRotation90, .scaling = kScalingCentred}};
    // The overall result is 1, but the second entry of pathResults is 0. That one failing path is
    // enough to make the check ask for mode advice.
    Script(OVO_VALIDATE_MODE, {.result = 1, .pathResults = {1, 0, 1}});
    Script(OVO_ADVISE_MODE, advice);
    ASSERT_EQ(Check(false), S_OK);
    EXPECT_EQ(result(), OVO_CONFIG_CHECK_ACCEPTED);
    EXPECT_EQ(Operations(),
              (std::vector<std::uint32_t>{OVO_VALIDATE_CFG, OVO_VALIDATE_MODE, OVO_ADVISE_MODE}));
    const OVO_DISPLAY_CONFIG& advised = Advised();
    // Advice replaces the modes of both paths, including the first, which had passed at 1600 by
    // 900. Colour format 8 comes back as 32 bits and format 4 as 16.
    EXPECT_EQ(advised.paths[0].width, 1920);
    EXPECT_EQ(advised.paths[0].colorDepth, 32);
    EXPECT_EQ(advised.scaling[0], kScalingAspectRatio);
    EXPECT_EQ(advised.paths[1].width, 1024);
    EXPECT_EQ(advised.paths[1].colorDepth, 16);
    EXPECT_EQ(advised.paths[1].interlaced, 1);
    EXPECT_EQ(advised.rotation[1], kRotation90);
}

TEST_F(ConfigCheckTest, DriverStepsEndTheCheckEarly) {
    struct Case {
        std::uint32_t operation;
        std::uint32_t result;
        std::vector<std::uint32_t> sent;
        std::uint32_t field;  // the configuration step's verdict stands
    };
    // The first row stops before any verdict, so the 0xEE marker remains. The second stops in the
    // mode step, after the configuration was accepted, so that verdict remains.
    const Case cases[] = {
        {OVO_VALIDATE_CFG, 0x00800001, {OVO_VALIDATE_CFG}, 0xEE},
        {OVO_VALIDATE_MODE, 0x00040000, {OVO_VALIDATE_CFG, OVO_VALIDATE_MODE}, OVO_CONFIG_CHECK_ACCEPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Clears the previous row's script along with the logged requests. Without this,
        // Operations would also list what the earlier row sent.
        machine->driverModel.modes = {};
        Script(c.operation, {.result = c.result});
        result() = 0xEE;
        // A marker value: finding 0xAB afterwards proves that an early end writes no advice.
        Advised().operatingMode = 0xAB;
        EXPECT_EQ(Check(false), S_OK);
        EXPECT_EQ(result(), c.field);
        EXPECT_EQ(Advised().operatingMode, 0xABu);
        EXPECT_EQ(Operations(), c.sent);
    }
}

TEST_F(ConfigCheckTest, UnreadableCurrentConfigurationStopsTheCheck) {
    // The completion's read fails: its header becomes the block's, and
    // nothing is validated.
    machine->kmd.FailEscape(CurrentTopologyWire::kCode);
    EXPECT_EQ(Check(false), E_FAIL);
    EXPECT_EQ(header().ErrorOccured, 1);
    EXPECT_EQ(header().ExtendedError, OVOERROR_DRIVER_FAIL);
    EXPECT_EQ(machine->kmd.Count(ValidateAdviseWire::kCode), 0u);
    // The check stopped before validation, so there is no verdict and the marker stays. A failure
    // of the validation request itself does set the rejected result.
    EXPECT_EQ(result(), 0xEEu);
}

TEST_F(ConfigCheckTest, FailedEscapeGivesEight) {
    machine->kmd.FailEscape(ValidateAdviseWire::kCode);
    EXPECT_EQ(Check(true), E_FAIL);
    EXPECT_EQ(result(), OVO_CONFIG_CHECK_REJECTED);
}

// Answers whose topology claims more paths than its three records count as
// failures: rejected, reported, and no advice read past the record.
TEST_F(ConfigCheckTest, AnswersWithTooManyPathsAreRejected) {
    // Four is the first count past the three records. 0xFFFFFFFF is the largest, and would be -1
    // if a bounds check treated it as signed.
    for (const std::uint32_t paths : {4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(paths);
        for (const std::uint32_t operation : {OVO_VALIDATE_CFG, OVO_ADVISE_CFG}) {
            // The result of 1 would mean acceptance, so the path count alone must cause the
            // rejection. The advise step is scripted alike because a rejected configuration leads
            // to it.
            Script(operation, {.result = 1, .pathCount = paths});
        }
        header() = {};
        Advised().operatingMode = 0xAB;
        EXPECT_EQ(Check(false), E_FAIL);
        EXPECT_EQ(result(), OVO_CONFIG_CHECK_REJECTED);
        EXPECT_EQ(header().ErrorOccured, 1);
        EXPECT_EQ(header().ExtendedError, OVOERROR_DRIVER_FAIL);
        EXPECT_EQ(Advised().paths[0].displayBit, 0u);
    }
}

}  // namespace
}  // namespace kelp::config
