// Restoring the default display settings (row 109, Put).
#include "features/restore_defaults.h"

#include "kelpdev/operations.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/colour.h"

#include <gtest/gtest.h>

namespace kelp::features {
namespace {

using testing::ComPtr;
using testing::GetBlock;

constexpr std::uint32_t kPanelUid = 0x04000100;

// Base for the restore tests. Restore sends the request and starts the bookkeeping afresh, so
// Applied and DisplayChanges speak only of the latest Restore.
class RestoreDefaultsTest : public testing::DriverTest {
protected:
    explicit RestoreDefaultsTest(const char* name) : DriverTest(name) {}

    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
    }

    HRESULT Restore() {
        machine->kmd.log.clear();
        machine->simMessages().sent.clear();
        // The list of set calls isn't cleared like the two logs; its length is remembered instead
        // and Applied looks for growth beyond it.
        applies = machine->simDisplayConfig().setCalls.size();
        GUID guid = OVO_GUID_RESTORE_DEFAULTS;
        unsigned char unread[4] = {};
        return driver->PutDeviceData(&guid, sizeof unread, unread);
    }

    std::size_t DisplayChanges() const {
        std::size_t count = 0;
        // The comparison adds 1 for a display change message and 0 for any other.
        for (const auto& sent : machine->simMessages().SentTo(0)) count += sent.message == platform::kWmDisplayChange;
        return count;
    }

    bool Applied() const { return machine->simDisplayConfig().setCalls.size() > applies; }

    ComPtr<IOVODriver> driver;
    std::size_t applies = 0;
};

// The panel extended onto a monitor, both in other modes than their own.
class LaptopExtended : public RestoreDefaultsTest {
protected:
    LaptopExtended() : RestoreDefaultsTest("laptop-extended") {}
};

// Starts from two displays in other modes and expects one path left, the panel's, in its own mode.
TEST_F(LaptopExtended, PanelAloneInItsPreferredModeWithIdentityGamma) {
    ASSERT_EQ(Restore(), S_OK);
    EXPECT_TRUE(Applied());
    OVO_DISPLAY_CONFIG now{};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_CONFIG, now), S_OK);
    EXPECT_EQ(now.operatingMode, static_cast<std::uint32_t>(OVO_OPMODE_SINGLE));
    EXPECT_EQ(now.paths[0].displayBit, 0x1000u);
    EXPECT_EQ(now.paths[1].displayBit, 0u);
    EXPECT_EQ(now.paths[0].width, 1920);
    EXPECT_EQ(now.paths[0].height, 1080);
    EXPECT_EQ(now.paths[0].refreshRate, 60);
    EXPECT_EQ(now.paths[0].colorDepth, 32);
    EXPECT_EQ(now.rotation[0], static_cast<std::uint32_t>(OVO_ROTATION_NONE));
    const auto ramp = machine->driverModel.colour.RampOf(kPanelUid);
    EXPECT_EQ(ramp[0], 0);
    // In an identity ramp entry i holds i * 256, so entry 255 is 65280. Entry 511 is 256 + 255 and
    // ends the second run of 256 with the same value.
    EXPECT_EQ(ramp[255], 255 * 256);
    EXPECT_EQ(ramp[511], 255 * 256);
    // The restore announces itself once, however many settings it changed.
    EXPECT_EQ(DisplayChanges(), 1u);
}

TEST_F(LaptopExtended, AlreadyAtDefaultsAppliesNothingAndBroadcastsOnlyForColour) {
    ASSERT_EQ(Restore(), S_OK);
    // Now at the defaults: the colour defaults are written all the same,
    // but nothing differed, so nothing is announced.
    ASSERT_EQ(Restore(), S_OK);
    EXPECT_FALSE(Applied());
    // Exactly one, because Restore cleared the log of the first run's write.
    EXPECT_EQ(machine->kmd.Count(GammaRampWriteWire::kCode), 1u);
    EXPECT_EQ(DisplayChanges(), 0u);

    // Colour enhancement changed behind its back is put back and announced.
    machine->driverModel.SetParameterBlob("Display1_" + std::to_string(kPanelUid) + "ColorEx",
                                          std::vector<std::uint8_t>(60, 7));
    ASSERT_EQ(Restore(), S_OK);
    EXPECT_FALSE(Applied());
    EXPECT_EQ(DisplayChanges(), 1u);
}

TEST_F(LaptopExtended, DisplayWithoutReadableEdidGets1024x768) {
    // Without an EDID the panel's preferred mode can't be read, so the fallback size takes its
    // place at 60 Hz.
    machine->driverModel.FindDisplay(kPanelUid)->edid.clear();
    OVO_DISPLAY_CONFIG block{};
    // Calls the function that works out the defaults directly, so the result is seen without
    // applying it.
    ASSERT_TRUE(DefaultConfiguration(Impl(driver.p), block));
    EXPECT_EQ(block.paths[0].displayBit, 0x1000u);
    EXPECT_EQ(block.paths[0].width, kFallbackWidth);
    EXPECT_EQ(block.paths[0].height, kFallbackHeight);
    EXPECT_EQ(block.paths[0].refreshRate, 60);
}

TEST_F(LaptopExtended, RefusedApplyStillRestoresTheColourDefaultsAndIsReported) {
    // Makes the first display configuration set call fail. The fired count below confirms that the
    // restore really got that far.
    machine->faults.Arm({.at = 1, .kinds = static_cast<std::uint32_t>(sim::SimCall::DisplayConfigSet)});
    // The error is returned only after the colour defaults have been written, as the ramp write
    // below shows.
    EXPECT_EQ(Restore(), E_FAIL);
    EXPECT_EQ(machine->faults.fired(), 1u);
    // The arrangement stays as it was, so only the colour is announced.
    OVO_DISPLAY_CONFIG now{};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_CONFIG, now), S_OK);
    EXPECT_NE(now.paths[1].displayBit, 0u);
    EXPECT_EQ(machine->kmd.Count(GammaRampWriteWire::kCode), 1u);
    EXPECT_EQ(machine->driverModel.colour.RampOf(kPanelUid)[255], 255 * 256);
    EXPECT_EQ(DisplayChanges(), 1u);
}

TEST_F(LaptopExtended, FailedArrangementListChangesNothing) {
    // Unlike a refused apply, a failure this early ends the restore before the colour step, so no
    // gamma ramp is written either.
    machine->kmd.FailEscape(36);
    EXPECT_EQ(Restore(), E_FAIL);
    EXPECT_FALSE(Applied());
    EXPECT_EQ(machine->kmd.Count(GammaRampWriteWire::kCode), 0u);
}

}  // namespace
}  // namespace kelp::features
