/*
 * Exercises the rotation blocks against simulated machines: one display's rotation, the on/off
 * switch, the policy bits of a display and the rotation of all displays at once. A test seeds the
 * simulated driver model, sends a block through Get or Put, then checks both the block and the
 * model, such as stored parameters and device orientations. RotationTest holds the driver and the
 * helpers, and the two fixtures derived from it only choose another machine. State carries on
 * within a test, so later steps often build on what earlier ones stored.
 */
#include "features/rotation.h"

#include "driver/translation_table.h"
#include "tests/support/fixture.h"
#include "wire/parameter.h"
#include "wire/topology.h"

#include <gtest/gtest.h>

#include <optional>

namespace kelp::features {
namespace {

constexpr std::uint32_t kPanelBit = 0x1000;

class RotationTest : public testing::DriverTest {
protected:
    explicit RotationTest(const char* machineName = "laptop-portrait") : DriverTest(machineName) {}
    void SetUp() override { driver = NewDriver(); }

    template <typename Block>
    HRESULT Get(const GUID& id, Block& block) {
        // The id is copied so that the call gets a pointer to a GUID of its own. The block serves
        // as input and output, with its size passed along.
        GUID guid = id;
        return driver->GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    }
    template <typename Block>
    HRESULT Put(const GUID& id, Block& block) {
        GUID guid = id;
        return driver->PutDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    }

    // Gives the stored value of a named parameter, or nothing if it was never stored. Tests need
    // that difference, since a stored 0 and a missing parameter lead to different results.
    std::optional<std::uint32_t> Parameter(const std::string& name) {
        const sim::SimParameter* p = machine->driverModel.FindParameter(name);
        return p != nullptr ? std::optional(p->value) : std::nullopt;
    }

    testing::ComPtr<IOVODriver> driver;
};

TEST_F(RotationTest, OneDisplaysRotationAndWhatItMayTake) {
    // Allowed rotations are keyed by UID; 0x04000100 is the panel, which the blocks name by its
    // bit 0x1000.
    machine->driverModel.rotation.allowed[0x04000100] = 0x0B;
    machine->driverModel.displayDevices[0].current->orientation = 1;
    OVO_DISPLAY_ROTATION_DATA block{};
    block.display = kPanelBit;
    ASSERT_EQ(Get(OVO_GUID_DISPLAY_ROTATION, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(block.allowed, 0x0Bu);
    EXPECT_EQ(block.rotation, 1u);
    EXPECT_GT(machine->simDisplayDevices().monitorEnumerations["\\\\.\\DISPLAY1"], 0) << "the mode lists are read again";
    EXPECT_EQ(Parameter("Display1_EnableRotation"), 1u);

    // A display the arrangement does not hold has nothing allowed.
    OVO_DISPLAY_ROTATION_DATA other{};
    other.display = 0x1;
    // A marker the call has to overwrite: the display isn't in the arrangement, yet the call
    // succeeds and reports 0 rather than leaving the caller's value.
    other.allowed = 0xEE;
    ASSERT_EQ(Get(OVO_GUID_DISPLAY_ROTATION, other), S_OK);
    EXPECT_EQ(other.allowed, 0u);
    EXPECT_EQ(other.rotation, 0u);
}

// A stored switch, on or off, is enough for rotations to be offered. Only when none is stored does
// the capability byte decide: 1 offers 0x0F and stores the switch as 1, 0 offers nothing and
// stores nothing.
TEST_F(RotationTest, AvailabilityDecidesWhetherAnythingIsAllowed) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> stored;  // "Display1_EnableRotation"
        std::uint8_t capability;              // byte 26 of the capability record
        std::uint32_t allowed;
        std::optional<std::uint32_t> storedAfter;
    };
    const Case cases[] = {
        {"switch stored on", 1, 0, 0x0F, 1},
        {"switch stored off: still offered, and kept", 0, 0, 0x0F, 0},
        {"not stored, the driver rotates: stored as on", std::nullopt, 1, 0x0F, 1},
        {"not stored, the driver does not rotate", std::nullopt, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh machine. The old driver is released before its machine is
        // replaced, and the new one is built only once the parameter and the capability byte are
        // in place.
        driver.Reset();
        machine = sim::Machine::Named("laptop-portrait");
        // Forgets the capability record kept for the process; otherwise a case could be answered
        // from the record of the one before.
        process.driverCapabilities.Set(std::nullopt);
        // Removes the switch the machine may come with, so that the cases without a stored value
        // really start without one.
        machine->driverModel.parameters.erase({0, "Display1_EnableRotation"});
        if (c.stored) machine->driverModel.SetParameter("Display1_EnableRotation", *c.stored);
        machine->driverModel.capabilityRecord[26] = c.capability;
        driver = NewDriver();
        OVO_DISPLAY_ROTATION_DATA block{};
        block.display = kPanelBit;
        ASSERT_EQ(Get(OVO_GUID_DISPLAY_ROTATION, block), S_OK);
        EXPECT_EQ(block.allowed, c.allowed);
        EXPECT_EQ(Parameter("Display1_EnableRotation"), c.storedAfter);
    }
}

TEST_F(RotationTest, NothingIsOfferedWithoutTheCapabilityRecord) {
    machine->kmd.FailEscape(17);
    // SetUp has already built a driver, so a kept record must be dropped for the failing escape to
    // matter.
    process.driverCapabilities.Set(std::nullopt);
    OVO_DISPLAY_ROTATION_DATA block{};
    block.display = kPanelBit;
    ASSERT_EQ(Get(OVO_GUID_DISPLAY_ROTATION, block), S_OK);
    EXPECT_EQ(block.allowed, 0u);
    // Only the allowed set is empty; the rotation in force is still reported, unlike for a display
    // outside the arrangement, which reads 0.
    EXPECT_EQ(block.rotation, 8u);
}

TEST_F(RotationTest, TheSwitchReadsTheStoredValue) {
    for (const std::uint32_t stored : {1u, 0u, 2u}) {
        machine->driverModel.SetParameter("Display1_EnableRotation", stored);
        OVO_ROTATION_SWITCH_DATA block{};
        block.enabled = 0xEE;
        ASSERT_EQ(Get(OVO_GUID_ROTATION_SWITCH, block), S_OK);
        // Only a stored 1 counts as on, so 2 reads as off. The 0xEE set before makes sure that a 0
        // was written by the call.
        EXPECT_EQ(block.enabled, stored == 1 ? 1 : 0) << stored;
    }
}

TEST_F(RotationTest, PolicySelectorsAndValues) {
    // Both policy bits start set. Selector 1 stands for bit 0x1 and selector 2 for bit 0x2, so
    // switching selector 1 off turns 0x3 into 0x2 and switching it on again gives 0x3.
    machine->driverModel.SetParameter("Display1_RotationPolicy", 0x3);
    OVO_ROTATION_POLICY_DATA block{};
    block.display = kPanelBit;
    block.selector = 1;
    block.value = OVO_ROTATION_POLICY_OFF;
    ASSERT_EQ(Put(OVO_GUID_ROTATION_POLICY, block), S_OK);
    EXPECT_EQ(Parameter("Display1_RotationPolicy"), 0x2u) << "value 100 clears the selected bit";
    // Cleared so that the OFF read next, which isn't 0, has to come from the call.
    block.value = 0;
    ASSERT_EQ(Get(OVO_GUID_ROTATION_POLICY, block), S_OK);
    EXPECT_EQ(block.value, OVO_ROTATION_POLICY_OFF);
    block.selector = 2;
    ASSERT_EQ(Get(OVO_GUID_ROTATION_POLICY, block), S_OK);
    EXPECT_EQ(block.value, OVO_ROTATION_POLICY_ON);

    block.selector = 1;
    block.value = OVO_ROTATION_POLICY_ON;
    ASSERT_EQ(Put(OVO_GUID_ROTATION_POLICY, block), S_OK);
    EXPECT_EQ(Parameter("Display1_RotationPolicy"), 0x3u);

    // Selector 3 isn't taken as both bits together. Put and Get refuse it with different codes,
    // and the stored value stays 0x3.
    block.selector = 3;
    EXPECT_EQ(Put(OVO_GUID_ROTATION_POLICY, block), E_UNSUPPORTED_OPERATION);
    EXPECT_EQ(Get(OVO_GUID_ROTATION_POLICY, block), E_FAIL);
    EXPECT_EQ(Parameter("Display1_RotationPolicy"), 0x3u);
}

TEST_F(RotationTest, APolicyNeverStoredReadsAsUnsupportedAndStartsFromNothing) {
    OVO_ROTATION_POLICY_DATA block{};
    block.display = kPanelBit;
    block.selector = 2;
    EXPECT_EQ(Get(OVO_GUID_ROTATION_POLICY, block), E_UNSUPPORTED_OPERATION);
    // Put needs no stored value to start from: it takes 0 and sets the bit of selector 2, giving
    // 0x2.
    block.value = OVO_ROTATION_POLICY_ON;
    ASSERT_EQ(Put(OVO_GUID_ROTATION_POLICY, block), S_OK);
    EXPECT_EQ(Parameter("Display1_RotationPolicy"), 0x2u);
}

class ExtendedRotationTest : public RotationTest {
protected:
    ExtendedRotationTest() : RotationTest("default") {}
};

TEST_F(ExtendedRotationTest, TheParameterCategoryFollowsTheDesktopPosition) {
    // The second monitor sits right of the first: category 2, and its device
    // becomes the one the object's escapes go to.
    EXPECT_EQ(DisplayParameterCategory(Impl(driver.p), 0x1), 1u);
    // Asking for a category also changes the object's current device, so the order of these calls
    // matters: the device left in place is that of the display asked for last.
    EXPECT_EQ(Impl(driver.p).object().currentDeviceName, "\\\\.\\DISPLAY1");
    process.lastLegacyMode = 3;
    driver::LoadDisplayUidRecord(Impl(driver.p), 2);
    EXPECT_EQ(DisplayParameterCategory(Impl(driver.p), 0x2), 2u);
    EXPECT_EQ(Impl(driver.p).object().currentDeviceName, "\\\\.\\DISPLAY2");

    OVO_ROTATION_POLICY_DATA block{};
    block.display = 0x2;
    block.selector = 2;
    block.value = OVO_ROTATION_POLICY_ON;
    ASSERT_EQ(Put(OVO_GUID_ROTATION_POLICY, block), S_OK);
    // Display 0x2 is in category 2, so its policy is stored under the Display2 prefix.
    EXPECT_EQ(Parameter("Display2_RotationPolicy"), 0x2u);

    // Without the extended desktop set last, the second display's category
    // comes from its position alone.
    process.lastLegacyMode = driver::ProcessState::kNoLegacyMode;
    // With its device at x = 1280, display 0x1 falls in category 2 instead of 1: the category
    // follows the position, not the display bit.
    machine->driverModel.displayDevices[0].current->positionX = 1280;
    EXPECT_EQ(DisplayParameterCategory(Impl(driver.p), 0x1), 2u);
}

TEST_F(ExtendedRotationTest, AllDisplaysAtOnce) {
    // The driver could mix this pair, yet the block below still reports 0, because these two
    // displays have separate sources.
    machine->driverModel.rotation.mixPair82 = true;
    machine->driverModel.rotation.allowed[0x01000200] = 0x0A;
    machine->driverModel.displayDevices[1].current->orientation = 2;
    OVO_ALL_DISPLAYS_ROTATION_DATA block{};
    ASSERT_EQ(Get(OVO_GUID_ALL_DISPLAYS_ROTATION, block), S_OK);
    EXPECT_EQ(block.displays[0], 0x1u);
    EXPECT_EQ(block.displays[1], 0x2u);
    EXPECT_EQ(block.displays[2], 0u);
    // Orientation 0 reads as rotation 8, while orientation 2, set on the second device above,
    // reads as 2.
    EXPECT_EQ(block.rotations[0], 8u);
    EXPECT_EQ(block.rotations[1], 2u);
    EXPECT_EQ(block.dwDevRotCaps[1], 0x0Au);
    EXPECT_EQ(block.dwIsDDCRotationSupported, 0u) << "an extended desktop shares no source";

    // Displays with sources of their own take each its own rotation.
    machine->driverModel.rotation.allowed[0x01000100] = 0x0F;
    machine->driverModel.rotation.allowed[0x01000200] = 0x0F;
    block.rotations[0] = OVO_ROTATION_180;
    block.rotations[1] = OVO_ROTATION_90;
    ASSERT_EQ(Put(OVO_GUID_ALL_DISPLAYS_ROTATION, block), S_OK);
    OVO_ALL_DISPLAYS_ROTATION_DATA after{};
    ASSERT_EQ(Get(OVO_GUID_ALL_DISPLAYS_ROTATION, after), S_OK);
    EXPECT_EQ(after.rotations[0], +OVO_ROTATION_180);
    EXPECT_EQ(after.rotations[1], +OVO_ROTATION_90);

    machine->kmd.FailEscape(87);
    EXPECT_EQ(Get(OVO_GUID_ALL_DISPLAYS_ROTATION, block), E_FAIL);
    // The failure shows only in the return value; the block's error flag stays 0.
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(Put(OVO_GUID_ALL_DISPLAYS_ROTATION, block), E_FAIL) << "nothing is applied without the capabilities";
    // Still the half turn from the Put that succeeded, so the refused one changed nothing.
    EXPECT_EQ(machine->driverModel.displayDevices[0].current->orientation, 2u);
}


TEST_F(ExtendedRotationTest, TurningOneDisplayIsAnApplyReadBack) {
    machine->driverModel.rotation.allowed[0x01000200] = 0x0F;
    // The fixture never clears the messages, so the broadcast is recognised by growth over this
    // count.
    const std::size_t sentBefore = machine->simMessages().sent.size();
    OVO_DISPLAY_ROTATION_DATA block{};
    block.display = 0x2;
    block.rotation = OVO_ROTATION_180;
    ASSERT_EQ(Put(OVO_GUID_DISPLAY_ROTATION, block), S_OK);
    EXPECT_EQ(machine->driverModel.displayDevices[1].current->orientation, 2u);
    EXPECT_EQ(machine->driverModel.displayDevices[0].current->orientation, 0u) << "the other display stays";
    EXPECT_GT(machine->simMessages().sent.size(), sentBefore) << "the display change is broadcast";

    OVO_DISPLAY_ROTATION_DATA read{};
    read.display = 0x2;
    ASSERT_EQ(Get(OVO_GUID_DISPLAY_ROTATION, read), S_OK);
    EXPECT_EQ(read.rotation, +OVO_ROTATION_180);

    // Without a current configuration nothing is applied.
    machine->kmd.FailEscape(config::CurrentTopologyWire::kCode);
    block.rotation = OVO_ROTATION_NONE;
    EXPECT_TRUE(FAILED(Put(OVO_GUID_DISPLAY_ROTATION, block)));
    // The block asked for no rotation, so an orientation still at 2 shows that nothing was
    // applied.
    EXPECT_EQ(machine->driverModel.displayDevices[1].current->orientation, 2u);
}

TEST_F(ExtendedRotationTest, SwitchingRotationOffTurnsATurnedDisplayUprightFirst) {
    machine->driverModel.rotation.allowed[0x01000200] = 0x0F;
    machine->driverModel.SetParameter("Display1_EnableRotation", 1);
    OVO_DISPLAY_ROTATION_DATA turn{};
    turn.display = 0x2;
    turn.rotation = OVO_ROTATION_180;
    ASSERT_EQ(Put(OVO_GUID_DISPLAY_ROTATION, turn), S_OK);
    // Makes sure the display really is turned; otherwise the upright check after switching off
    // would prove nothing.
    ASSERT_EQ(machine->driverModel.displayDevices[1].current->orientation, 2u);

    OVO_ROTATION_SWITCH_DATA off{};
    off.display = 0x2;
    off.enabled = 0;
    ASSERT_EQ(Put(OVO_GUID_ROTATION_SWITCH, off), S_OK);
    EXPECT_EQ(machine->driverModel.displayDevices[1].current->orientation, 0u);
    // The switch is stored under Display1 although the block names display 0x2, whereas a policy
    // for that display goes under Display2.
    EXPECT_EQ(Parameter("Display1_EnableRotation"), 0u);

    OVO_ROTATION_SWITCH_DATA on{};
    on.enabled = 1;
    ASSERT_EQ(Put(OVO_GUID_ROTATION_SWITCH, on), S_OK);
    EXPECT_EQ(Parameter("Display1_EnableRotation"), 1u);
    // Reads into the block that still holds enabled 0, so the 1 has to come from the call.
    ASSERT_EQ(Get(OVO_GUID_ROTATION_SWITCH, off), S_OK);
    EXPECT_EQ(off.enabled, 1);

    // A switch the driver does not store fails; the display stays upright.
    machine->kmd.FailEscape(driver::ParameterValueWire::kCode);
    off.enabled = 0;
    EXPECT_EQ(Put(OVO_GUID_ROTATION_SWITCH, off), E_FAIL);
}

class ClonedRotationTest : public RotationTest {
protected:
    ClonedRotationTest() : RotationTest("laptop-clone") {}
};

// Displays sharing a source may differ only in a pair the driver mixes. With 8/2 mixed, asking for
// 8 and 4 gives 8 and 8, as the second falls back to the first, while 8 and 2 stay as asked.
TEST_F(ClonedRotationTest, AllDisplaysInASharedSourceTakeOnlyWhatTheDriverMixes) {
    struct Case {
        const char* name;
        bool mix82;
        bool mix14;
        std::uint32_t first, second;
        std::uint32_t wantFirst, wantSecond;
    };
    const Case cases[] = {
        {"8/2 mixed, 8 with 4: both follow the first", true, false, 8, 4, 8, 8},
        {"8/2 mixed, 8 with 2: kept", true, false, 8, 2, 8, 2},
        {"1/4 mixed, 4 with 1: kept", false, true, 4, 1, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The machine is kept from case to case, so both flags are set each time and none lingers
        // from the case before.
        machine->driverModel.rotation.mixPair82 = c.mix82;
        machine->driverModel.rotation.mixPair14 = c.mix14;
        OVO_ALL_DISPLAYS_ROTATION_DATA block{};
        // Fills the block with the displays in use, so that only the two rotations have to be
        // changed before it is put back.
        ASSERT_EQ(Get(OVO_GUID_ALL_DISPLAYS_ROTATION, block), S_OK);
        block.rotations[0] = c.first;
        block.rotations[1] = c.second;
        ASSERT_EQ(Put(OVO_GUID_ALL_DISPLAYS_ROTATION, block), S_OK);
        OVO_ALL_DISPLAYS_ROTATION_DATA after{};
        ASSERT_EQ(Get(OVO_GUID_ALL_DISPLAYS_ROTATION, after), S_OK);
        EXPECT_EQ(after.rotations[0], c.wantFirst);
        EXPECT_EQ(after.rotations[1], c.wantSecond);
    }
}

}  // namespace
}  // namespace kelp::features
