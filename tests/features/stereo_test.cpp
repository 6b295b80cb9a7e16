// Stereoscopic 3D: the 3D mode list (row 91) and switching 3D on and off
// (row 92) on a desktop with a 3D monitor.
#include "features/stereo.h"

#include "kelpdev/operations.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/stereo.h"

#include <gtest/gtest.h>

#include <array>

namespace kelp::features {
namespace {

using testing::ComPtr;
using testing::GetBlock;
using testing::Packed;
using testing::PutBlock;

// Asks for 3D mode lists and switches 3D on a simulated desktop, then checks the answers, the
// packets sent and the display configuration before, during and after 3D. Tests first adjust the
// simulated driver's model where needed, call Open() to create the driver, and then use Modes(),
// Switch() and Current(), which each send one block and return it with the answers written in. A
// switch reports refusals in the block's header while the call returns S_OK; on legacy systems the
// call itself fails. The clone fixture reuses all this with both displays on one source.
constexpr std::uint32_t kStereoBit = 0x100;   // the 3D monitor, digital
// Keys the monitor's entry in the simulated driver's 3D state, and is the UID expected in packets
// about it.
constexpr std::uint32_t kStereoUid = 0x03000100;
constexpr std::uint32_t kOtherBit = 0x1;      // the monitor without 3D

class StereoMonitorTest : public testing::DriverTest {
protected:
    StereoMonitorTest() : DriverTest("stereo") {}

    // Called by each test itself, after its changes to the model, so that the driver is created
    // with them in place.
    void Open() {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        machine->kmd.log.clear();
    }

    OVO_S3D_MODES_DATA Modes(std::uint32_t bit, HRESULT expected = S_OK) {
        OVO_S3D_MODES_DATA block{};
        block.displayBit = bit;
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_S3D_MODES, block), expected);
        return block;
    }

    // Zero width, height and refresh rate name no mode, which both on and off accept. The S_OK
    // check also holds for refused switches, so callers must look at the returned header.
    OVO_S3D_SWITCH_DATA Switch(std::uint32_t bit, bool on, std::uint32_t width = 0, std::uint32_t height = 0,
                               std::uint32_t refreshRate = 0) {
        OVO_S3D_SWITCH_DATA block{};
        block.displayBit = bit;
        block.on = on ? 1 : 0;
        // Sent as none, so a format found in the returned block was written by the call.
        block.format = OVO_S3D_FORMAT_NONE;
        block.width = width;
        block.height = height;
        block.refreshRate = refreshRate;
        block.colorDepth = 32;
        EXPECT_EQ(PutBlock(driver.p, OVO_GUID_S3D_SWITCH, block), S_OK);
        return block;
    }

    OVO_DISPLAY_CONFIG Current() {
        OVO_DISPLAY_CONFIG config{};
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_CONFIG, config), S_OK);
        return config;
    }

    // A running total since the machine was made; compare it before and after a step to see
    // whether that step applied anything.
    std::size_t Applies() { return machine->simDisplayConfig().setCalls.size(); }

    ComPtr<IOVODriver> driver;
};

TEST_F(StereoMonitorTest, ListsTheDriversModesAt32Bits) {
    Open();
    const OVO_S3D_MODES_DATA block = Modes(kStereoBit);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(block.state, 0u);
    EXPECT_EQ(block.formatInForce, OVO_S3D_FORMAT_NONE);
    ASSERT_EQ(block.count, 5u);
    const OVO_S3D_MODE_ENTRY& packed = block.modes[2];  // 1920 x 1080 at 24 Hz, frame packed
    EXPECT_EQ(packed.width, 1920u);
    EXPECT_EQ(packed.height, 1080u);
    EXPECT_EQ(packed.refreshRate, 24u);
    EXPECT_EQ(packed.colorDepth, 32u);
    EXPECT_EQ(packed.formatValues[0], 2u);
    EXPECT_EQ(packed.formatValues[1], 1u);
    EXPECT_EQ(Packed(testing::SentPayload<StereoModesWire>(machine->kmd).uid), kStereoUid);
}

TEST_F(StereoMonitorTest, ListHoldsNoMoreThanTwentyModes) {
    // 25 modes the packet carries, and a count beyond what the packet holds.
    auto& modes = machine->driverModel.stereo.displays[kStereoUid].modes;
    modes.clear();
    // Widths run from 1000 to 1024, so each mode can be told by its width and the twentieth,
    // modes[19], is 1019.
    for (std::uint16_t i = 0; i < 25; ++i) modes.push_back({static_cast<std::uint16_t>(1000 + i), 700, 60, {1, 0, 0}});
    Open();
    // An empty value leaves the simulated count alone; the other claims far more modes than there
    // are. Both must give the same twenty.
    for (const std::optional<std::uint32_t> reported : {std::optional<std::uint32_t>{}, std::optional(0xFFFFFFFFu)}) {
        machine->driverModel.stereo.reportedCount = reported;
        const OVO_S3D_MODES_DATA block = Modes(kStereoBit);
        ASSERT_EQ(block.count, kOvoS3dModes);
        EXPECT_EQ(block.modes[19].width, 1019u) << "the driver's first twenty, in its order";
        EXPECT_EQ(block.formatInForce, OVO_S3D_FORMAT_NONE) << "the format after the list is the driver's, not a mode";
    }
}

TEST_F(StereoMonitorTest, DisplayOutsideTheConfigurationIsAnInvalidTarget) {
    Open();
    // The third output has no display; 0x2 is no display at all.
    for (const std::uint32_t bit : {0x2u, 0x200u}) {
        SCOPED_TRACE(bit);
        const OVO_S3D_MODES_DATA modes = Modes(bit);
        EXPECT_EQ(modes.header.ErrorOccured, 1);
        EXPECT_EQ(modes.header.ExtendedError, OVOERROR_S3D_STATUS_INVALID_TARGET);
        const OVO_S3D_SWITCH_DATA on = Switch(bit, true);
        EXPECT_EQ(on.header.ErrorOccured, 1);
        EXPECT_EQ(on.header.ExtendedError, OVOERROR_S3D_STATUS_INVALID_TARGET);
    }
    // Both requests are refused before the driver is asked, so neither kind of packet is logged
    // and no configuration is applied.
    EXPECT_EQ(machine->kmd.Count(StereoModesWire::kCode), 0u);
    EXPECT_EQ(machine->kmd.Count(StereoSwitchWire::kCode), 0u);
    EXPECT_EQ(Applies(), 0u);
}

TEST_F(StereoMonitorTest, GraphicsModeWithout3dIsReported) {
    // The driver gives this status for the mode list; it must come back as the matching extended
    // error with an empty list, not as a failed call.
    machine->driverModel.stereo.modesStatus = kStereoStatusInvalidGpuMode;
    Open();
    const OVO_S3D_MODES_DATA block = Modes(kStereoBit);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_S3D_STATUS_INVALID_GPU_MODE);
    EXPECT_EQ(block.count, 0u);
}

TEST_F(StereoMonitorTest, LegacySystemsAreRefused) {
    machine->simSystem().version = platform::OsVersion{6, 0, 6002, 2};
    Open();
    ASSERT_TRUE(Impl(driver.p).object().legacyDisplay);
    (void)Modes(kStereoBit, E_FAIL);
    // Built by hand because Switch() expects S_OK, and here the call has to fail.
    OVO_S3D_SWITCH_DATA block{};
    block.displayBit = kStereoBit;
    block.on = 1;
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_S3D_SWITCH, block), E_FAIL);
    EXPECT_EQ(machine->kmd.Count(StereoSwitchWire::kCode), 0u);
}

TEST_F(StereoMonitorTest, OnThenOffRestoresModeAndScaling) {
    Open();
    const OVO_DISPLAY_CONFIG before = Current();
    ASSERT_EQ(before.paths[0].displayBit, kStereoBit);
    // The starting scaling must differ from full screen, or the change on the way in and the
    // return on the way out could not be seen.
    ASSERT_EQ(before.scaling[0], OVO_SCALING_ASPECT_RATIO);

    const OVO_S3D_SWITCH_DATA on = Switch(kStereoBit, true, 1920, 1080, 120);
    EXPECT_EQ(on.header.ErrorOccured, 0);
    EXPECT_EQ(on.scaling, OVO_SCALING_FULL_SCREEN) << "the scaling the driver asks for";
    // The packet as the driver reads it.
    const auto& sent = machine->kmd.Logged(StereoSwitchWire::kCode).at(0)->in;
    // Little-endian fields: 1920 is 80 07 and 1080 is 38 04. The 32 takes a single byte, so the
    // fields after it are unaligned and the packet is 45 bytes; padding would change both size and
    // contents.
    const std::array<std::uint8_t, 45> expected = {
        91, 0, 0, 0,  1, 0, 0, 0,  0x00, 0x01, 0x00, 0x03,  0, 0, 0, 0,  0x80, 0x07, 0, 0,  0x38, 0x04, 0, 0,
        120, 0, 0, 0,  32,  63, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0};
    ASSERT_EQ(sent.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sent.begin()));

    const OVO_DISPLAY_CONFIG in3d = Current();
    EXPECT_EQ(in3d.paths[0].refreshRate, 120u);
    EXPECT_EQ(in3d.scaling[0], OVO_SCALING_FULL_SCREEN);
    EXPECT_EQ(in3d.paths[1].refreshRate, before.paths[1].refreshRate) << "the other display keeps its mode";
    EXPECT_EQ(Modes(kStereoBit).formatInForce, 1u);
    // The name carries the UID 0x03000100 in hex without its leading zero, so what is kept belongs
    // to one display.
    ASSERT_NE(machine->driverModel.FindParameter("Display1_3000100_S3D_BackUpMode"), nullptr);

    // No mode is passed, so the one that comes back cannot have been taken from this request.
    const OVO_S3D_SWITCH_DATA off = Switch(kStereoBit, false);
    EXPECT_EQ(off.header.ErrorOccured, 0);
    EXPECT_EQ(off.format, 1u) << "the format that was in force";
    const OVO_DISPLAY_CONFIG after = Current();
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after.paths[i].width, before.paths[i].width);
        EXPECT_EQ(after.paths[i].height, before.paths[i].height);
        EXPECT_EQ(after.paths[i].refreshRate, before.paths[i].refreshRate);
        EXPECT_EQ(after.paths[i].colorDepth, before.paths[i].colorDepth);
        EXPECT_EQ(after.scaling[i], before.scaling[i]);
    }
    EXPECT_EQ(Modes(kStereoBit).formatInForce, OVO_S3D_FORMAT_NONE);
}

TEST_F(StereoMonitorTest, SwitchingOnAgainKeepsTheModeFromBefore3d) {
    Open();
    const OVO_DISPLAY_CONFIG before = Current();
    // Switching on without a mode still changes the scaling to full screen. If the second switch
    // saved the state afresh, it would keep full screen and the last check would fail.
    ASSERT_EQ(Switch(kStereoBit, true).header.ErrorOccured, 0);
    ASSERT_EQ(Current().scaling[0], OVO_SCALING_FULL_SCREEN);
    // The driver answers that 3D is on already; what is kept stays.
    ASSERT_EQ(Switch(kStereoBit, true, 1920, 1080, 120).header.ErrorOccured, 0);
    ASSERT_EQ(Switch(kStereoBit, false).header.ErrorOccured, 0);
    const OVO_DISPLAY_CONFIG after = Current();
    EXPECT_EQ(after.paths[0].refreshRate, before.paths[0].refreshRate);
    EXPECT_EQ(after.scaling[0], before.scaling[0]);
}

TEST_F(StereoMonitorTest, DriverResultsAndTheirErrors) {
    struct Case {
        std::uint32_t result;
        int occurred;
        OVOErrorCode error;
        bool applied;
    };
    // The already-on, already-off and nothing-to-set results count as success but apply nothing.
    // The named refusals map to their own extended errors, while 0x80000006 and 4 set the error
    // flag without an extended code.
    const Case cases[] = {
        {kStereoResultAlreadyOn, 0, OVOERROR_NO_ERROR, false},
        {kStereoResultAlreadyOff, 0, OVOERROR_NO_ERROR, false},
        {kStereoResultNothingToSet, 0, OVOERROR_NO_ERROR, false},
        {kStereoResultInvalidModeFormat, 1, OVOERROR_S3D_STATUS_INVALID_MODE_FORMAT, false},
        {kStereoResultInvalidTarget, 1, OVOERROR_S3D_STATUS_INVALID_TARGET, false},
        {kStereoResultInUse, 1, OVOERROR_S3D_STATUS_ALREADY_IN_USE_BY_ANOTHER_PROCESS, false},
        {kStereoResultNotPrimary, 1, OVOERROR_S3D_STATUS_DEVICE_NOT_PRIMARY, false},
        {kStereoResultInvalidGpuMode, 1, OVOERROR_S3D_STATUS_INVALID_GPU_MODE, false},
        {0x80000006, 1, OVOERROR_NO_ERROR, false},
        {4, 1, OVOERROR_NO_ERROR, false},
        // Last: the only one that changes the configuration.
        {kStereoResultDone, 0, OVOERROR_NO_ERROR, true},
    };
    Open();
    const OVO_DISPLAY_CONFIG before = Current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        machine->driverModel.stereo.switchResult = c.result;
        // Taken anew in each round, since the total keeps growing across the table.
        const std::size_t applies = Applies();
        const OVO_S3D_SWITCH_DATA block = Switch(kStereoBit, true, 1920, 1080, 120);
        EXPECT_EQ(block.header.ErrorOccured, c.occurred);
        EXPECT_EQ(block.header.ExtendedError, c.error);
        EXPECT_EQ(Applies() > applies, c.applied);
        if (!c.applied) {
            EXPECT_EQ(Current().paths[0].refreshRate, before.paths[0].refreshRate);
        }
    }
}

// The 3D monitor cloned onto the monitor without 3D.
class StereoMonitorCloned : public StereoMonitorTest {
protected:
    // Runs after the base constructor has made the machine and before Open(), so the driver finds
    // the clone from the start.
    StereoMonitorCloned() {
        sim::DriverModel& model = machine->driverModel;
        // Both displays on the first display device's source.
        model.topology.paths[1].source = 0;
        model.displays[1].device = 0;
        // A mode both show.
        model.displayDevices[0].current->width = 1280;
        model.displayDevices[0].current->height = 1024;
        // With both paths on the first source, the second display device is left without state
        // flags and without a mode.
        model.displayDevices[1].stateFlags = 0;
        model.displayDevices[1].current.reset();
    }
};

TEST_F(StereoMonitorCloned, ListsOnlyTheModesBothDisplaysShow) {
    Open();
    // Confirms that the changed model is really seen as a clone; otherwise the shorter list below
    // would prove nothing.
    ASSERT_EQ(Current().operatingMode, OVO_OPMODE_CLONE);
    // In this clone a display bit of 0 gives the same list as the 3D monitor's own bit.
    for (const std::uint32_t bit : {kStereoBit, 0u}) {
        SCOPED_TRACE(bit);
        const OVO_S3D_MODES_DATA block = Modes(bit);
        EXPECT_EQ(block.header.ErrorOccured, 0);
        // Of the five 3D modes the second monitor shows 1280 x 720 at 60 Hz
        // only.
        ASSERT_EQ(block.count, 1u);
        EXPECT_EQ(block.modes[0].width, 1280u);
        EXPECT_EQ(block.modes[0].height, 720u);
        EXPECT_EQ(block.modes[0].refreshRate, 60u);
        EXPECT_EQ(block.modes[0].formatValues[0], 2u);
    }
}

TEST_F(StereoMonitorCloned, BothDisplaysTakeTheModeAndGetTheirScalingsBack) {
    Open();
    const OVO_DISPLAY_CONFIG before = Current();
    // 1280 x 720 at 60 Hz is the one 3D mode that both displays can show.
    ASSERT_EQ(Switch(kStereoBit, true, 1280, 720, 60).header.ErrorOccured, 0);
    const OVO_DISPLAY_CONFIG in3d = Current();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(in3d.paths[i].width, 1280u);
        EXPECT_EQ(in3d.paths[i].height, 720u);
    }
    ASSERT_EQ(Switch(kStereoBit, false).header.ErrorOccured, 0);
    const OVO_DISPLAY_CONFIG after = Current();
    // One switch, naming just the 3D monitor, has to restore both paths, each with its own earlier
    // scaling.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after.paths[i].width, before.paths[i].width);
        EXPECT_EQ(after.paths[i].height, before.paths[i].height);
        EXPECT_EQ(after.scaling[i], before.scaling[i]);
    }
}

}  // namespace
}  // namespace kelp::features
