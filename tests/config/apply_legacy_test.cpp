// The legacy engine on a simulated system with the legacy display flag (a
// Windows Vista machine): the topologies the driver receives through the
// video-present-network change, the waits, the placement of extended
// displays and the persistence notification.
#include "config/apply_legacy.h"

#include "config/notifications.h"
#include "kelpdev/operations.h"
#include "platform/registry_key.h"
#include "sim/call_faults.h"
#include "sim/topology.h"
#include "tests/support/fixture.h"
#include "wire/apply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace kelp::config {
namespace {

using namespace kelp::platform;
using testing::ComPtr;

// Each test builds an OVO_DISPLAY_CONFIG, sends it through the driver object with Put and then
// checks what the simulated machine recorded: the topology bytes of each change, the
// display-device changes and the milliseconds slept. Current reads the configuration back through
// the same GUID, so a test can compare what was sent with what is reported afterwards. SetUp has
// to set the system version before it creates the driver object, because the legacy flag is
// checked on the new object. The records add up over a test, so a count covers all its Puts so
// far.
class LegacyApplyTest : public testing::DriverTest {
protected:
    void SetUp() override {
        machine->simSystem().version = OsVersion{6, 0, 6002, 2};
        driver = NewDriver();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // with a null driver or with the other engine.
        ASSERT_TRUE(driver);
        ASSERT_TRUE(Impl(driver.p).object().legacyDisplay);
    }
    // Hands over the caller's own block, not a copy: what the engine writes back, such as a
    // swapped width and height, is what the tests then read in config.
    HRESULT Put(OVO_DISPLAY_CONFIG& config) {
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        return driver->PutDeviceData(&guid, sizeof config, reinterpret_cast<unsigned char*>(&config));
    }
    OVO_DISPLAY_CONFIG Current() {
        OVO_DISPLAY_CONFIG config{};
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        EXPECT_EQ(driver->GetDeviceData(&guid, sizeof config, reinterpret_cast<unsigned char*>(&config)), S_OK);
        return config;
    }
    // The topology records the driver received, in order.
    std::vector<DriverTopology> Received() {
        std::vector<DriverTopology> topologies;
        for (const auto& bytes : machine->simKernelThunks().invalidatedTopologies) {
            DriverTopology topology;
            // The recorded change is plain bytes, so it is copied into a typed record instead of
            // being cast. Each entry must hold at least a whole DriverTopology.
            std::memcpy(&topology, bytes.data(), sizeof topology);
            topologies.push_back(topology);
        }
        return topologies;
    }
    // Streamed into the assertions on Put, so that a failed apply prints the simulated kernel's
    // reason beside the result code.
    std::string Refusal() { return machine->simKernelThunks().lastRefusal; }

    ComPtr<IOVODriver> driver;
};

// The rectangle stays zero, which leaves the position of an extended display to the engine.
OVO_DISPLAY_CONFIG_PATH Path(std::uint32_t bit, std::uint16_t width, std::uint16_t height, std::uint16_t refresh) {
    OVO_DISPLAY_CONFIG_PATH path{};
    path.displayBit = bit;
    path.width = width;
    path.height = height;
    path.refreshRate = refresh;
    path.colorDepth = 32;
    return path;
}

TEST_F(LegacyApplyTest, APortraitRequestReachesTheDriverInLandscape) {
    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = kOpModeSingle;
    config.paths[0] = Path(0x1, 1080, 1920, 60);
    config.rotation[0] = kRotation90;
    ASSERT_EQ(Put(config), S_OK) << Refusal();
    ASSERT_EQ(Received().size(), 1u);
    // The caller describes the turned picture, 1080 by 1920. The driver must get the same mode
    // unturned, so the two numbers arrive swapped as 1920 by 1080.
    EXPECT_EQ(Received()[0].paths[0].mode.width, 1920);
    EXPECT_EQ(Received()[0].paths[0].mode.height, 1080);
    EXPECT_EQ(config.paths[0].width, 1920) << "a single display keeps the swapped values";
    const OVO_DISPLAY_CONFIG now = Current();
    EXPECT_EQ(now.paths[0].width, 1920) << "the driver's mode";
    EXPECT_EQ(now.paths[0].right - now.paths[0].left, 1080) << "the desktop is turned";
    // The legacy engine must not reach the system through SetDisplayConfig; the driver change
    // above is the whole apply.
    EXPECT_TRUE(machine->simDisplayConfig().setCalls.empty());
}

TEST_F(LegacyApplyTest, AChangeTheDriverCompletesAtOnceIsNotWaitedFor) {
    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = kOpModeSingle;
    config.paths[0] = Path(0x1, 1280, 1024, 60);
    config.rotation[0] = kRotationNone;
    ASSERT_EQ(Put(config), S_OK) << Refusal();
    // The sleep counter is not reset between the two Puts. This zero is what lets the total at the
    // end stand for the second Put alone.
    EXPECT_EQ(machine->simSystem().sleptMilliseconds, 0u);

    // A driver slower than the three polls is waited for between them, and
    // no longer.
    config.paths[0] = Path(0x1, 1024, 768, 60);
    // The lambda is stored in the injection and captures by value, so the count lives behind a
    // shared pointer: the lambda can raise it without being mutable, and its copies share it.
    auto unanswered = std::make_shared<int>(0);
    machine->kmd.Inject(0x59, sim::Injection{.runHandler = true,
                                             .custom = [unanswered](sim::KmdContext& context, driver::ByteView payload) {
                                                 // After the change, the driver still reports the old mode.
                                                 if (context.machine.simKernelThunks().invalidations == 2 &&
                                                     (*unanswered)++ < 3) {
                                                     // Puts the first request's width back into the
                                                     // answer. The count is raised only once the second
                                                     // change has been made, because the test for it
                                                     // comes first in the condition; reads before that
                                                     // change therefore use up none of the three stale
                                                     // answers.
                                                     payload.u16(8 + 16 + 16) = 1280;
                                                 }
                                                 return true;
                                             }});
    ASSERT_EQ(Put(config), S_OK) << Refusal();
    // Three polls have two gaps, hence two pauses. All three saw the old width, and Put still
    // succeeds: running out of polls is not an error.
    EXPECT_EQ(machine->simSystem().sleptMilliseconds, 2 * kVidPnPollMilliseconds);
}

TEST_F(LegacyApplyTest, ExtendedModesGetTheirOwnValuesBack) {
    OVO_DISPLAY_CONFIG config = Current();
    config.paths[0].width = 1080;
    config.paths[0].height = 1920;
    config.rotation[0] = kRotation90;
    // The position read from the current arrangement belongs to the first display before it was
    // turned, so it is cleared and the engine places the second display anew.
    config.paths[1].left = config.paths[1].right = config.paths[1].top = config.paths[1].bottom = 0;
    ASSERT_EQ(Put(config), S_OK) << Refusal();
    EXPECT_EQ(Received().back().paths[0].mode.width, 1920);
    // Unlike the single display of the portrait test, the caller's block has its 1080 by 1920
    // again after the driver was given the swapped values.
    EXPECT_EQ(config.paths[0].width, 1080);
    EXPECT_EQ(config.paths[0].height, 1920);
}

TEST_F(LegacyApplyTest, ANewPrimaryFromTheSecondDisplaySetsTheFirstAloneFirst) {
    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = kOpModeExtended;
    config.paths[0] = Path(0x2, 1280, 1024, 75);
    config.paths[1] = Path(0x1, 1920, 1080, 60);
    config.rotation[0] = config.rotation[1] = kRotationNone;
    ASSERT_EQ(Put(config), S_OK) << Refusal();
    EXPECT_EQ(machine->kmd.Count(SingleDisplayStepWire::kCode), 1u);
    const auto received = Received();
    // Bit 0x1 is UID 0x01000100 and bit 0x2 is 0x01000200. The request puts 0x2 first, so the
    // engine sends 0x1 alone and then the pair starting with 0x2.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].pathCount, 1u);
    EXPECT_EQ(received[0].paths[0].uid, 0x01000100u) << "the current first display alone";
    EXPECT_EQ(received[1].pathCount, 2u);
    EXPECT_EQ(received[1].paths[0].uid, 0x01000200u);

    // The later display is placed with ChangeDisplaySettingsEx: tested,
    // stored without reset, then all applied together.
    const auto& changes = machine->simDisplayDevices().changes;
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].flags, kCdsTest);
    EXPECT_EQ(changes[0].device, "\\\\.\\DISPLAY2");
    EXPECT_EQ(changes[0].mode->fields, 0x5C0020u);
    // The new first display is 1280 wide and starts at 0, so the second one begins at 1280.
    EXPECT_EQ(changes[0].mode->positionX, 1280);
    EXPECT_EQ(changes[1].flags, kCdsUpdateRegistry | kCdsNoReset);
    EXPECT_EQ(changes[2].device, "");
    EXPECT_FALSE(changes[2].mode.has_value());

    const OVO_DISPLAY_CONFIG now = Current();
    EXPECT_EQ(now.paths[0].displayBit, 0x2u);
    EXPECT_EQ(now.paths[1].left, 1280);
}

// The driver keeps no earlier arrangement to go back to: when it refuses
// the requested one after the first display was set alone, the engine sets
// the arrangement it started from again.
TEST_F(LegacyApplyTest, ARefusalAfterTheFirstDisplayWasSetAloneSetsTheOldArrangementAgain) {
    // Taken before the request, as the reference for the comparison at the end.
    const OVO_DISPLAY_CONFIG before = Current();
    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = kOpModeExtended;
    config.paths[0] = Path(0x2, 1280, 1024, 75);
    config.paths[1] = Path(0x1, 1920, 1080, 60);
    config.rotation[0] = config.rotation[1] = kRotationNone;
    // The first change (the current first display alone) is taken, the
    // second (the requested pair) refused.
    machine->faults.Arm({.at = 2, .kinds = static_cast<std::uint32_t>(sim::SimCall::VidPnChange)});
    EXPECT_EQ(Put(config), E_FAIL);
    machine->faults.Disarm();
    const auto received = Received();
    // The refused change is recorded as well: the first display alone, the refused pair, then the
    // old pair.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].pathCount, 2u) << "the old pair again";
    EXPECT_TRUE(machine->simDisplayDevices().changes.empty()) << "nothing placed";
    const OVO_DISPLAY_CONFIG now = Current();
    EXPECT_EQ(now.operatingMode, before.operatingMode);
    EXPECT_EQ(now.paths[0].displayBit, before.paths[0].displayBit);
    EXPECT_EQ(now.paths[1].displayBit, before.paths[1].displayBit);
}

// Positions the system does not take are reported; the arrangement the
// driver took stands.
TEST_F(LegacyApplyTest, AnExtendedDisplayThatCannotBePlacedIsReported) {
    machine->simDisplayDevices().failChangesWith = kDispChangeFailed;
    OVO_DISPLAY_CONFIG config = Current();
    config.paths[1].width = 1024;
    config.paths[1].height = 768;
    EXPECT_EQ(Put(config), E_FAIL);
    // Only the placement failed, after the driver had taken the change. Put reports the failure
    // but does not go back, so the new width of 1024 stays.
    EXPECT_EQ(Current().paths[1].width, 1024);
}

TEST_F(LegacyApplyTest, AScalingOnlyChangeTogglesTheColourDepthOnce) {
    OVO_DISPLAY_CONFIG config = Current();
    config.scaling[0] = kScalingFullScreen;
    ASSERT_EQ(Put(config), S_OK) << Refusal();
    const auto received = Received();
    // Nothing but the scaling differs, so the engine sends the arrangement twice: with display 0
    // at 16 bits, then at 32 bits again. The new scaling is checked in the second record.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].paths[0].mode.colorFormat, 16) << "first at the other depth";
    EXPECT_EQ(received[0].paths[1].mode.colorFormat, 32) << "the unchanged display stays";
    EXPECT_EQ(received[1].paths[0].mode.colorFormat, 32);
    EXPECT_EQ(received[1].paths[0].mode.current.scaling, kScalingFullScreen);
    // A lower bound, because pauses between polls may add to the toggle's own pause.
    EXPECT_GE(machine->simSystem().sleptMilliseconds, kColourTogglePauseMilliseconds);
    EXPECT_EQ(Current().scaling[0], kScalingFullScreen);
}

TEST_F(LegacyApplyTest, TheDriverRefusingTheChangeIsAFailureAlsoWhenExtended) {
    machine->simKernelThunks().failInvalidation = kStatusUnsuccessful;
    OVO_DISPLAY_CONFIG config = Current();
    config.paths[1].width = 1024;
    config.paths[1].height = 768;
    EXPECT_EQ(Put(config), E_FAIL);
    EXPECT_TRUE(machine->simDisplayDevices().changes.empty()) << "nothing placed";
    // The driver took nothing, so the second display still has its old width of 1280, in contrast
    // to a failed placement, where the new mode stands.
    EXPECT_EQ(Current().paths[1].width, 1280);
}

TEST_F(LegacyApplyTest, WithoutTheVidPnEntryTheApplyFails) {
    // The object from SetUp is released before the library's entries change; the new one is
    // created with a fresh process state, so nothing found for the old object is carried over.
    driver.Reset();
    machine->PlaceGdi32({"D3DKMTInvalidateActiveVidPn"});
    driver::ProcessState fresh;
    ASSERT_EQ(service::CreateDriverObject(*machine, fresh, nullptr, IID_IOVODriver, driver.out()), S_OK);
    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = kOpModeSingle;
    config.paths[0] = Path(0x1, 1280, 1024, 60);
    config.rotation[0] = kRotationNone;
    EXPECT_EQ(Put(config), E_FAIL);
    EXPECT_EQ(machine->simKernelThunks().invalidations, 0);
    // The process state is a local of this test while driver belongs to the fixture, so the object
    // must be released here, before the state it was created with goes away.
    driver.Reset();
}

TEST_F(LegacyApplyTest, ThePersistenceProgramIsToldWhenTheSwitchIsOn) {
    Registry& registry = machine->registry();
    RegKey::Create(registry, kHkeyLocalMachine, kServiceKey, kKeyAllAccess).WriteDword(kPersistenceSwitchValue, 1);
    RegKey::Create(registry, kHkeyCurrentUser, kConfigurationsKey, kKeyAllAccess).WriteDword(kTvChangeFlagValue, 1);
    // The window has to exist before Put, with this class and title, for the notification to have
    // a receiver.
    const WindowHandle window = machine->simMessages().OpenWindow(kPersistWindowClass, kPersistWindowTitle);
    OVO_DISPLAY_CONFIG config = Current();
    config.paths[1].width = 1024;
    config.paths[1].height = 768;
    ASSERT_EQ(Put(config), S_OK) << Refusal();
    // The flag started at 1 and ends at 3: the notification adds 2 and keeps what was already
    // there.
    EXPECT_EQ(ReadDwordOr(registry, kHkeyCurrentUser, kConfigurationsKey, kTvChangeFlagValue, 0), 3u);
    const auto sent = machine->simMessages().SentTo(window);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, kWmDisplayChange);
    EXPECT_EQ(sent[0].wParam, 0u);
    EXPECT_EQ(sent[0].lParam, 0);
}

}  // namespace
}  // namespace kelp::config
