// Setting a display's scaling (row 14 Put, both block forms) and the
// driver's scaling values (row 72).
#include "features/scaling.h"

#include "kelpdev/operations.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/apply.h"
#include "wire/scaling.h"
#include "wire/topology.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace kelp::features {
namespace {

using testing::ComPtr;
using testing::GetBlock;
using testing::Packed;
using testing::PutBlock;
using testing::SentPayload;

// Sends scaling and panel-centring requests through the driver's block interface on a simulated
// machine, then checks the packets logged, the configuration applied, the scaling left in the
// simulated topology and the messages posted. Fixture, driver and test share that machine: what
// the driver must see when it is created goes in before Open() or Show(), which create it and
// clear the packet log. For the long scaling block, BlockFor() turns the current configuration
// into a request. A call answers twice, by its HRESULT and in the block's header, and the two can
// differ.
class ScalingPutTest : public testing::DriverTest {
protected:
    explicit ScalingPutTest(const char* name) : DriverTest(name) {}

    // Both logs are emptied after the driver is created, so packets and messages counted later
    // come from the test's own calls. The set calls behind Applies() are not reset here.
    void Open() {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        machine->kmd.log.clear();
        machine->simMessages().sent.clear();
    }

    // A block asking for `scaling` of the display with `bit`, in its place and
    // mode of the current configuration, as the control panel builds it.
    OVO_DISPLAY_SCALING_DATA BlockFor(std::uint32_t bit, std::uint32_t scaling) {
        OVO_DISPLAY_CONFIG current{};
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_CONFIG, current), S_OK);
        OVO_DISPLAY_SCALING_DATA block{};
        for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) {
            // Each place gets its display bit, but just the asked display gets a selection flag
            // and its mode. A bit that no path holds leaves flags and mode at zero.
            block.displayBits[i] = current.paths[i].displayBit;
            if (current.paths[i].displayBit != bit) continue;
            // The first place has a flag of its own and the array starts with the second place:
            // the third display, i = 2, sets displaySelected[1].
            if (i == 0) {
                block.display1Selected = 1;
            } else {
                block.displaySelected[i - 1] = 1;
            }
            block.width = current.paths[i].width;
            block.height = current.paths[i].height;
            block.refreshRate = current.paths[i].refreshRate;
            block.colour = current.paths[i].colorDepth;
        }
        block.operatingMode = current.operatingMode;
        block.queryDisplayBit = bit;
        block.scaling = scaling;
        // Drops whatever reading the configuration logged, so a following Count() covers the
        // request alone. A reference into the log taken earlier must not be used after this.
        machine->kmd.log.clear();
        return block;
    }

    // The aspect-change posts to every window.
    std::size_t AspectChanges() {
        // A registered message has no fixed number, so it is looked up by name. Only posts with
        // both parameters zero count.
        const std::uint32_t message = machine->simMessages().Registered("OVO_ASPECTCHANGE");
        std::size_t count = 0;
        for (const auto& sent : machine->simMessages().SentTo(platform::kHwndBroadcast)) {
            if (sent.message == message && sent.wParam == 0 && sent.lParam == 0) ++count;
        }
        return count;
    }

    // Runs from the creation of the machine, since nothing in this fixture resets it; a new
    // machine starts again at zero.
    std::size_t Applies() { return machine->simDisplayConfig().setCalls.size(); }

    ComPtr<IOVODriver> driver;
};

// The third display shows a custom-scaled picture of 1200 x 960.
class ThreeDisplaysCustomScaled : public ScalingPutTest {
protected:
    ThreeDisplaysCustomScaled() : ScalingPutTest("three-displays") {}
    void SetUp() override { Open(); }
    static constexpr std::uint32_t kBit = 0x100;
    static constexpr std::uint32_t kUid = 0x03000300;
};

TEST_F(ThreeDisplaysCustomScaled, NewCustomSizeGoesToTheDriverWithoutAnApply) {
    OVO_DISPLAY_SCALING_DATA block = BlockFor(kBit, OVO_SCALING_CUSTOM);
    // Custom sizes are kept by place, so the third display's size goes to index 2.
    block.customX[2] = 1000;
    block.customY[2] = 800;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_SCALING, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);

    ASSERT_EQ(machine->kmd.Count(SetScalingWire::kCode), 1u);
    // The packet as the driver reads it.
    const auto& sent = machine->kmd.Logged(SetScalingWire::kCode)[0]->in;
    // Numbers are little-endian: the UID 0x03000300 is 00 03 00 03, the width 1000 (0x3E8) is E8
    // 03 and the height 800 (0x320) is 20 03.
    const std::array<std::uint8_t, 28> expected = {4, 0, 0, 0, 0x00, 0x03, 0x00, 0x03, 8, 0, 0, 0, 0xE8, 0x03,
                                                   0, 0, 0x20, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // std::equal below takes its length from `expected` alone, so a shorter packet would be read
    // past its end without this stop.
    ASSERT_EQ(sent.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sent.begin()));
    EXPECT_EQ(Applies(), 0u);
    EXPECT_EQ(machine->kmd.Count(config::ConfigChangeNoticeWire::kCode), 0u) << "no change of the arrangement";
    EXPECT_EQ(AspectChanges(), 1u);

    // The next query sees the new size.
    OVO_DISPLAY_SCALING_DATA after = BlockFor(kBit, 0);
    // The block goes in with scaling 0 and no custom size, so the values checked next can only
    // come from the query. BlockFor() clears the log, which is why the packet is checked before
    // this point.
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_SCALING, after), S_OK);
    EXPECT_EQ(after.scaling, OVO_SCALING_CUSTOM);
    EXPECT_EQ(after.customX[2], 1000u);
    EXPECT_EQ(after.customY[2], 800u);
}

// A request that matches the present state succeeds but has no effect: no packet, no apply and no
// aspect-change post.
TEST_F(ThreeDisplaysCustomScaled, ScalingInForceIsLeftAlone) {
    struct Case {
        std::uint32_t scaling;
        std::uint32_t width;
        std::uint32_t height;
    };
    // Same custom size; and a request of the scaling in force on a display
    // (the first) whose scaling is not custom.
    OVO_DISPLAY_SCALING_DATA custom = BlockFor(kBit, OVO_SCALING_CUSTOM);
    custom.customX[2] = 1200;
    custom.customY[2] = 960;
    OVO_DISPLAY_SCALING_DATA first = BlockFor(0x1, OVO_SCALING_ASPECT_RATIO);
    // Goes through pointers so that the header the call writes is seen in the block itself; a list
    // of blocks would hold copies.
    for (OVO_DISPLAY_SCALING_DATA* block : {&custom, &first}) {
        machine->kmd.log.clear();
        EXPECT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_SCALING, *block), S_OK);
        EXPECT_EQ(block->header.ErrorOccured, 0);
        EXPECT_EQ(machine->kmd.Count(SetScalingWire::kCode), 0u);
    }
    EXPECT_EQ(Applies(), 0u);
    EXPECT_EQ(AspectChanges(), 0u);
}

// Only a new custom size goes out as a scaling packet. Moving from custom to centred goes through
// the display configuration instead, and the aspect change is still posted once.
TEST_F(ThreeDisplaysCustomScaled, LeavingCustomScalingIsApplied) {
    OVO_DISPLAY_SCALING_DATA block = BlockFor(kBit, OVO_SCALING_CENTRED);
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_SCALING, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(machine->kmd.Count(SetScalingWire::kCode), 0u);
    // At least one, so the test does not fix how many set calls an apply takes.
    EXPECT_GE(Applies(), 1u);
    EXPECT_EQ(machine->driverModel.topology.paths[2].scaling.current, OVO_SCALING_CENTRED);
    EXPECT_EQ(AspectChanges(), 1u);
}

// The laptop's monitor supports centred, full screen and aspect ratio (7),
// shows full screen and prefers aspect ratio.
class LaptopWithMonitor : public ScalingPutTest {
protected:
    // There is no SetUp() here: each test calls Open() itself, so it can change the machine before
    // the driver is created.
    LaptopWithMonitor() : ScalingPutTest("laptop-extended") {}
    // Although it has the lowest bit, the monitor is the second path of the topology, after the
    // panel, so its scaling is read from paths[1].
    static constexpr std::uint32_t kMonitorBit = 0x1;
};

TEST_F(LaptopWithMonitor, UnsupportedScalingFallsBackToPreferredOrTheDriversOwn) {
    struct Case {
        const char* what;
        std::uint32_t requested;
        std::uint16_t preferred;
        std::uint32_t applied;
    };
    // The supported mask is 7. Centred is in it and is applied as asked; custom is not, so the
    // preferred value 4, which is in the mask, is used. With a preferred value of 8, 7 & 8 is 0,
    // so neither will do and the driver's identity scaling is applied.
    for (const Case c : {Case{"supported", OVO_SCALING_CENTRED, 4, OVO_SCALING_CENTRED},
                         Case{"preferred", OVO_SCALING_CUSTOM, 4, OVO_SCALING_ASPECT_RATIO},
                         Case{"preferred unsupported", OVO_SCALING_CUSTOM, 8, OVO_SCALING_DRIVER_IDENTITY}}) {
        SCOPED_TRACE(c.what);
        // The driver of the round before is released while the machine it was made on still
        // exists.
        driver.Reset();
        // A fresh machine puts the scaling back to full screen and the counts to zero; otherwise
        // one case would start from the result of the last.
        machine = sim::Machine::Named("laptop-extended");
        machine->driverModel.topology.paths[1].scaling.preferred = c.preferred;
        Open();
        OVO_DISPLAY_SCALING_DATA block = BlockFor(kMonitorBit, c.requested);
        ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_SCALING, block), S_OK);
        // Falling back to another scaling is not an error for the caller, who gets plain success
        // in all three cases.
        EXPECT_EQ(block.header.ErrorOccured, 0);
        EXPECT_EQ(machine->kmd.Count(SetScalingWire::kCode), 0u);
        EXPECT_EQ(machine->driverModel.topology.paths[1].scaling.current, c.applied);
        EXPECT_EQ(machine->driverModel.topology.paths[0].scaling.current, 4u) << "the panel keeps its scaling";
        EXPECT_EQ(AspectChanges(), 1u);
    }
}

TEST_F(LaptopWithMonitor, LegacySystemsApplyThroughTheDriver) {
    // Windows Vista: the display-configuration interface is not relied on.
    machine->simSystem().version = platform::OsVersion{6, 0, 6002, 2};
    Open();
    // Makes sure the legacy path is really in use; the checks below would mean little on the other
    // one.
    ASSERT_TRUE(Impl(driver.p).object().legacyDisplay);
    OVO_DISPLAY_SCALING_DATA block = BlockFor(kMonitorBit, OVO_SCALING_CENTRED);
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_SCALING, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(Applies(), 0u);
    // With no set call made, the invalidated topology is the sign that the change went through the
    // kernel thunks.
    EXPECT_FALSE(machine->simKernelThunks().invalidatedTopologies.empty());
    EXPECT_EQ(machine->driverModel.topology.paths[1].scaling.current, OVO_SCALING_CENTRED);
    EXPECT_EQ(AspectChanges(), 1u);
}

TEST_F(LaptopWithMonitor, FailedApplyIsReported) {
    Open();
    OVO_DISPLAY_SCALING_DATA block = BlockFor(kMonitorBit, OVO_SCALING_CENTRED);
    // Set after BlockFor(), so that the configuration has been read before calls begin to fail.
    machine->simDisplayConfig().failWith = 31;  // ERROR_GEN_FAILURE
    const HRESULT hr = PutBlock(driver.p, OVO_GUID_DISPLAY_SCALING, block);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(block.header.ErrorOccured, 1);
    // The monitor still has the scaling it started with, so a failed apply leaves the simulated
    // state untouched.
    EXPECT_EQ(machine->driverModel.topology.paths[1].scaling.current, OVO_SCALING_FULL_SCREEN);
}

TEST_F(LaptopWithMonitor, DisplayOutsideTheArrangementIsRefused) {
    Open();
    OVO_DISPLAY_SCALING_DATA block = BlockFor(kMonitorBit, OVO_SCALING_CENTRED);
    // The monitor is asked about at its place, but named as a display that
    // the arrangement does not hold.
    block.displayBits[1] = 0x2;
    // The call itself returns S_OK and the refusal is found only in the header, unlike a failed
    // apply, where both report it.
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_SCALING, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    EXPECT_EQ(Applies(), 0u);
}

// The older, 40-byte block.
class ShortScalingBlock : public ScalingPutTest {
protected:
    ShortScalingBlock() : ScalingPutTest("default") {}
    void SetUp() override { Open(); }
};

// The short form names a display by its bit alone, without place or mode. It sends the scaling
// packet even for centred, which the long form applies through the configuration, and leaves the
// custom size at zero.
TEST_F(ShortScalingBlock, PutTellsTheDriverAndBroadcastsTheChange) {
    OVO_DISPLAY_SCALING_SHORT_DATA block{};
    block.displayBit = 0x1;
    block.scaling = OVO_SCALING_CENTRED;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_SCALING, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    const SetScalingWire sent = SentPayload<SetScalingWire>(machine->kmd);
    EXPECT_EQ(Packed(sent.uid), 0x01000100u);
    EXPECT_EQ(Packed(sent.scaling), OVO_SCALING_CENTRED);
    EXPECT_EQ(Packed(sent.customWidth), 0u);
    EXPECT_EQ(Packed(sent.customHeight), 0u);
    EXPECT_EQ(machine->driverModel.topology.paths[0].scaling.current, OVO_SCALING_CENTRED);
    std::size_t displayChanges = 0;
    // This change is announced to window 0, while AspectChanges() looks under kHwndBroadcast, so
    // the two lists must not be mixed up.
    for (const auto& broadcast : machine->simMessages().SentTo(0)) {
        if (broadcast.message == platform::kWmDisplayChange) ++displayChanges;
    }
    EXPECT_EQ(displayChanges, 1u);
}

TEST_F(ShortScalingBlock, FailuresAreReported) {
    OVO_DISPLAY_SCALING_SHORT_DATA unknown{};
    unknown.displayBit = 0x80000;
    unknown.scaling = OVO_SCALING_CENTRED;
    // An unknown bit is turned down before a packet is sent, as the count of zero below shows.
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_SCALING, unknown), E_FAIL);
    EXPECT_EQ(unknown.header.ErrorOccured, 1);
    EXPECT_EQ(unknown.header.ExtendedError, OVOERROR_INCORRECT_DEVICE);
    EXPECT_EQ(machine->kmd.Count(SetScalingWire::kCode), 0u);

    OVO_DISPLAY_SCALING_SHORT_DATA refused{};
    refused.displayBit = 0x1;
    refused.scaling = OVO_SCALING_CENTRED;
    // Stays on for the rest of the test, so the unknown display has to be tried first.
    machine->kmd.failEverything = true;
    EXPECT_TRUE(FAILED(PutBlock(driver.p, OVO_GUID_DISPLAY_SCALING, refused)));
    EXPECT_EQ(refused.header.ErrorOccured, 1);
    // Messages are not cleared between the two requests, so this covers both failures.
    EXPECT_TRUE(machine->simMessages().SentTo(0).empty()) << "nothing changed, nothing announced";
}

TEST_F(ShortScalingBlock, GetIsNotOffered) {
    OVO_DISPLAY_SCALING_SHORT_DATA block{};
    block.displayBit = 0x1;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_SCALING, block), E_FAIL);
    // The header stays clear here; the HRESULT alone tells the caller that this form cannot be
    // read.
    EXPECT_EQ(block.header.ErrorOccured, 0);
}

TEST_F(ShortScalingBlock, DriverScalingValuesRoundTripAndSetTheScalingAgain) {
    OVO_DRIVER_SCALING_VALUES_DATA put{};
    put.uid = 0x01000100;
    // Fills the table as one run of bytes counting from 1, so a swapped or shifted cell shows.
    // With rows of eight, values[2][7] is byte 2 * 8 + 7 = 23 and holds 24.
    for (std::size_t i = 0; i < sizeof put.values; ++i) (&put.values[0][0])[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DRIVER_SCALING_VALUES, put), S_OK);
    EXPECT_EQ(put.header.ErrorOccured, 0);
    const ScalingValuesWire written = SentPayload<ScalingValuesWire>(machine->kmd);
    EXPECT_EQ(written.operation, kScalingValuesWrite);
    EXPECT_EQ(Packed(written.uid), 0x01000100u);
    EXPECT_EQ(written.values[2][7], 24);
    // The display's scaling was asked again for its place and mode.
    const auto queries = machine->kmd.Logged(config::ScalingQueryWire::kCode);
    // Exactly one query, so writing the values sets the scaling again once for the one display.
    ASSERT_EQ(queries.size(), 1u);

    OVO_DRIVER_SCALING_VALUES_DATA got{};
    got.uid = 0x01000100;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_SCALING_VALUES, got), S_OK);
    EXPECT_EQ(std::memcmp(got.values, put.values, sizeof got.values), 0);

    // A UID the service does not know has no path to set again.
    OVO_DRIVER_SCALING_VALUES_DATA stranger = put;
    stranger.uid = 0x01000900;
    // Added once the driver is already running: the simulated driver knows this display, but there
    // is no path for it.
    machine->driverModel.displays.push_back(sim::SimDisplay{.uid = 0x01000900});
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_DRIVER_SCALING_VALUES, stranger), E_FAIL);
    EXPECT_EQ(stranger.header.ErrorOccured, 1);
}

// The laptop's built-in panel (bit 0x1000), natively 1280 x 800.
class LaptopPanelCentring : public testing::DriverTest {
protected:
    // The panel is set up here, before Show() creates the driver, so the driver finds these modes
    // and this native size.
    LaptopPanelCentring() : DriverTest("laptop") {
        sim::SimDisplay& panel = machine->driverModel.displays[0];
        panel.modes = {Mode(1280, 800), Mode(1024, 768), Mode(800, 600)};
        // The display information's mode is the panel's native one: height,
        // width, refresh rate.
        panel.capability.mode = {800, 1280, 60};
    }
    static platform::DisplayMode Mode(std::uint32_t width, std::uint32_t height) {
        platform::DisplayMode mode;
        mode.width = width;
        mode.height = height;
        mode.bitsPerPel = 32;
        mode.frequency = 60;
        return mode;
    }
    // Shows `width` x `height` on the panel, scaled so, and opens the driver.
    void Show(std::uint32_t width, std::uint32_t height, std::uint16_t scaling) {
        // Written straight into the model, so a size missing from the panel's mode list, such as
        // 1920 x 1080, can be shown too. The device must have a current mode, as the optional is
        // dereferenced unchecked.
        platform::DisplayMode& current = *machine->driverModel.displayDevices[0].current;
        current.width = width;
        current.height = height;
        machine->driverModel.topology.paths[0].scaling.current = scaling;
        driver = NewDriver();
        ASSERT_TRUE(driver);
        machine->kmd.log.clear();
    }
    OVO_PANEL_CENTRING_DATA Ask(HRESULT expected = S_OK) {
        // Filled with 0xEE so that a field the query leaves alone does not pass for zero; an
        // offset of 0 must have been written.
        auto block = testing::FilledBlock<OVO_PANEL_CENTRING_DATA>(0xEE);
        block.displayBit = 0x1000;
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_PANEL_CENTRING, block), expected);
        return block;
    }
    ComPtr<IOVODriver> driver;
};

TEST_F(LaptopPanelCentring, SmallerModeIsCentredByHalfTheDifference) {
    Show(1024, 768, OVO_SCALING_ASPECT_RATIO);
    const OVO_PANEL_CENTRING_DATA block = Ask();
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(block.valid, 0xFu);
    EXPECT_EQ(block.nativeWidth, 1280u);
    EXPECT_EQ(block.nativeHeight, 800u);
    EXPECT_EQ(block.currentWidth, 1024u);
    EXPECT_EQ(block.currentHeight, 768u);
    EXPECT_EQ(block.fullScreen, 0u);
    // (1280 - 1024) / 2 = 128 across and (800 - 768) / 2 = 16 down.
    EXPECT_EQ(block.horizontalOffset, 128u);
    EXPECT_EQ(block.verticalOffset, 16u);
    // For a mode that fits the panel the offsets are worked out without asking the driver.
    EXPECT_EQ(machine->kmd.Count(CentringOffsetsWire::kCode), 0u);
}

TEST_F(LaptopPanelCentring, FullScreenHasNoOffsets) {
    Show(1024, 768, OVO_SCALING_FULL_SCREEN);
    const OVO_PANEL_CENTRING_DATA block = Ask();
    EXPECT_EQ(block.fullScreen, 1u);
    // The flag for known offsets is absent, so the zero offset is a cleared field and not a
    // measured value.
    EXPECT_EQ(block.valid, unsigned{OVO_PANEL_NATIVE_SIZE_KNOWN | OVO_PANEL_SCALING_KNOWN | OVO_PANEL_CURRENT_MODE_KNOWN});
    EXPECT_EQ(block.horizontalOffset, 0u);
}

TEST_F(LaptopPanelCentring, LargerModeAsksTheDriverOnThePanelsPipe) {
    Show(1920, 1080, OVO_SCALING_FULL_SCREEN);
    // The driver lists the panel on its second pipe, behind a count far
    // beyond the record, and answers offsets of its own.
    sim::Injection pipes;
    pipes.custom = [](sim::KmdContext&, driver::ByteView payload) {
        PipeListsWire wire;
        std::memcpy(&wire, payload.data(), sizeof wire);
        // The count cannot serve as the limit of a search; it has to stop at kPipeRecordUids.
        wire.pipes[1].count = 0xFFFFFFFF;
        // The last slot of the record, so a search that stops one short would miss the panel.
        wire.pipes[1].uids[kPipeRecordUids - 1] = 0x04000100;
        std::memcpy(payload.data(), &wire, sizeof wire);
        return true;
    };
    machine->kmd.Inject(PipeListsWire::kCode, std::move(pipes));
    sim::Injection offsets;
    offsets.custom = [](sim::KmdContext&, driver::ByteView payload) {
        // Half the difference would be (1280 - 1920) / 2 = -320, so 7 and 9 can only be the
        // driver's answer.
        payload.u16(offsetof(CentringOffsetsWire, horizontal)) = 7;
        payload.u16(offsetof(CentringOffsetsWire, vertical)) = 9;
        return true;
    };
    machine->kmd.Inject(CentringOffsetsWire::kCode, std::move(offsets));

    const OVO_PANEL_CENTRING_DATA block = Ask();
    EXPECT_EQ(block.fullScreen, 0u) << "a mode beyond the panel is not scaled to it";
    EXPECT_EQ(block.valid, 0xFu);
    EXPECT_EQ(block.horizontalOffset, 7u);
    EXPECT_EQ(block.verticalOffset, 9u);
    // Pipes count from zero, so the second record, pipes[1], is asked for as pipe 1.
    EXPECT_EQ(SentPayload<CentringOffsetsWire>(machine->kmd).pipe, 1);
    const PipeListsWire asked = SentPayload<PipeListsWire>(machine->kmd);
    EXPECT_EQ(Packed(asked.dataSize), 504u);
    EXPECT_EQ(Packed(asked.request), 1u);

    // A driver that answers neither leaves the offsets unknown.
    machine->kmd.ClearInjections();
    // Only the packet for the offsets fails now; the custom pipe list went with the cleared
    // injections.
    machine->kmd.Inject(CentringOffsetsWire::kCode, sim::Injection{.fail = true});
    const OVO_PANEL_CENTRING_DATA unanswered = Ask();
    EXPECT_EQ(unanswered.valid & OVO_PANEL_OFFSETS_KNOWN, 0u);
}

TEST_F(LaptopPanelCentring, UnknownDisplayIsRefused) {
    Show(1024, 768, OVO_SCALING_ASPECT_RATIO);
    // Built by hand because Ask() always names the panel's own bit.
    auto block = testing::FilledBlock<OVO_PANEL_CENTRING_DATA>(0);
    block.displayBit = 0x80000;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_PANEL_CENTRING, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_INCORRECT_DEVICE);
    EXPECT_EQ(block.header.LastSystemErrorVal, 0u);
}

}  // namespace
}  // namespace kelp::features
