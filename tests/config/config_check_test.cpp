// Operation index 41: validate a requested configuration, with the driver's
// advice where it rejects it.
#include "config/config_check.h"

#include "config/topology.h"
#include "driver/payload.h"
#include "kelpdev/operations.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace kelp::config {
namespace {

using driver::ByteView;
using testing::ComPtr;

class ConfigCheckTest : public testing::DriverTest {
protected:
    ConfigCheckTest() : DriverTest("laptop-extended") {}

    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        block_.fill(0);
        OVO_DISPLAY_CONFIG& requested = Requested();
        requested.operatingMode = kOpModeExtended;
        requested.paths[0] = {.displayBit = 0x1000, .width = 1600, .height = 900, .refreshRate = 60, .colorDepth = 32};
        requested.paths[1] = {.displayBit = 0x1, .width = 1280, .height = 1024, .refreshRate = 75, .colorDepth = 16};
        requested.rotation[0] = requested.rotation[1] = kRotationNone;
        requested.scaling[0] = kScalingCentred;
        result() = 0xEE;  // what an early return leaves
    }

    OVO_DISPLAY_CONFIG& Requested() { return *reinterpret_cast<OVO_DISPLAY_CONFIG*>(block_.data() + 32); }
    OVO_DISPLAY_CONFIG& Advised() { return *reinterpret_cast<OVO_DISPLAY_CONFIG*>(block_.data() + 456); }
    std::uint32_t& result() { return *reinterpret_cast<std::uint32_t*>(block_.data() + 28); }
    OVODriver_ERROR& header() { return *reinterpret_cast<OVODriver_ERROR*>(block_.data()); }

    HRESULT Check(bool configurationOnly) {
        block_[24] = configurationOnly ? 1 : 0;
        GUID guid = OVO_GUID_VALIDATE_ADVISE_CONFIG;
        return driver->GetDeviceData(&guid, static_cast<LONG>(block_.size()), block_.data());
    }

    void Script(std::uint32_t operation, sim::SimValidateAnswer answer) {
        machine->driverModel.modes.validate[operation] = std::move(answer);
    }
    const std::vector<std::uint32_t>& Operations() { return machine->driverModel.modes.validateRequests; }

    // The topology of the first validate-and-advise request.
    ByteView FirstRequestTopology() {
        const auto sent = machine->kmd.Logged(0x55);
        if (sent.empty()) return {};
        first_ = sent.front()->in;
        return ByteView(first_.data(), first_.size()).sub(24, 496);
    }

    ComPtr<IOVODriver> driver;

private:
    alignas(8) std::array<std::uint8_t, kConfigCheckBlockSize> block_{};
    std::vector<std::uint8_t> first_;
};

TEST_F(ConfigCheckTest, AcceptedConfigurationComesBackAsAdvice) {
    ASSERT_EQ(Check(false), S_OK);
    EXPECT_EQ(result(), kConfigCheckAccepted);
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
    const ByteView topology = FirstRequestTopology();
    EXPECT_EQ(topology.u32(0), 2u);
    const ByteView second = topology.sub(16 + 160, 160);
    EXPECT_EQ(second.u32(0), 1u);
    EXPECT_EQ(second.u32(4), 0x01000200u);
    EXPECT_EQ(second.u32(12), 1u);
    EXPECT_EQ(second.u16(16 + 60), kScalingFullScreen);
    EXPECT_EQ(topology.sub(16, 160).u16(16 + 60), kScalingCentred);
}

TEST_F(ConfigCheckTest, RejectedWithoutAdviceGivesEight) {
    Script(OVO_VALIDATE_CFG, {.result = 0});
    Script(OVO_ADVISE_CFG, {.result = 0});
    EXPECT_EQ(Check(true), S_OK);
    EXPECT_EQ(result(), kConfigCheckRejected);
    EXPECT_EQ(Operations(), (std::vector<std::uint32_t>{OVO_VALIDATE_CFG, OVO_ADVISE_CFG}));
}

TEST_F(ConfigCheckTest, RejectedModeIsAdvised) {
    sim::SimValidateAnswer advice{.result = 1};
    advice.advisedModes = {sim::SimMode{.width = 1920, .height = 1080, .colorFormat = 8, .refreshRate = 60,
                                        .rotation = kRotationNone, .scaling = kScalingAspectRatio},
                           sim::SimMode{.width = 1024, .height = 768, .colorFormat = 4, .refreshRate = 60,
                                        .interlaced = true, .rotation = kRotation90, .scaling = kScalingCentred}};
    Script(OVO_VALIDATE_MODE, {.result = 1, .pathResults = {1, 0, 1}});
    Script(OVO_ADVISE_MODE, advice);
    ASSERT_EQ(Check(false), S_OK);
    EXPECT_EQ(result(), kConfigCheckAccepted);
    EXPECT_EQ(Operations(),
              (std::vector<std::uint32_t>{OVO_VALIDATE_CFG, OVO_VALIDATE_MODE, OVO_ADVISE_MODE}));
    const OVO_DISPLAY_CONFIG& advised = Advised();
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
    const Case cases[] = {
        {OVO_VALIDATE_CFG, 0x00800001, {OVO_VALIDATE_CFG}, 0xEE},
        {OVO_VALIDATE_MODE, 0x00040000, {OVO_VALIDATE_CFG, OVO_VALIDATE_MODE}, kConfigCheckAccepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        machine->driverModel.modes = {};
        Script(c.operation, {.result = c.result});
        result() = 0xEE;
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
    machine->kmd.FailEscape(kEscapeCurrentTopology);
    EXPECT_EQ(Check(false), E_FAIL);
    EXPECT_EQ(header().ErrorOccured, 1);
    EXPECT_EQ(header().ExtendedError, OVOERROR_DRIVER_FAIL);
    EXPECT_EQ(machine->kmd.Count(0x55), 0u);
    EXPECT_EQ(result(), 0xEEu);
}

TEST_F(ConfigCheckTest, FailedEscapeGivesEight) {
    machine->kmd.FailEscape(0x55);
    EXPECT_EQ(Check(true), E_FAIL);
    EXPECT_EQ(result(), kConfigCheckRejected);
}

// Answers whose topology claims more paths than its three records count as
// failures: rejected, reported, and no advice read past the record.
TEST_F(ConfigCheckTest, AnswersWithTooManyPathsAreRejected) {
    for (const std::uint32_t paths : {4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(paths);
        for (const std::uint32_t operation : {OVO_VALIDATE_CFG, OVO_ADVISE_CFG}) {
            Script(operation, {.result = 1, .pathCount = paths});
        }
        header() = {};
        Advised().operatingMode = 0xAB;
        EXPECT_EQ(Check(false), E_FAIL);
        EXPECT_EQ(result(), kConfigCheckRejected);
        EXPECT_EQ(header().ErrorOccured, 1);
        EXPECT_EQ(header().ExtendedError, OVOERROR_DRIVER_FAIL);
        EXPECT_EQ(Advised().paths[0].displayBit, 0u);
    }
}

}  // namespace
}  // namespace kelp::config
