/*
 * Checks how rotations are settled when several displays show one picture or share one desktop.
 * The first test feeds a plain rule with a mixing pair, a mode and three rotations, without a
 * driver. The fixture tests then send a rotation capability block through GetDeviceData to a
 * simulated machine and compare the block, the escapes logged and the error fields. Rotations are
 * single bits: 8 is upright, 1 is 90, 2 is 180 and 4 is 270, so a capability mask of 15 allows all
 * four. The last test joins both halves, since the combined rule first runs the query to learn
 * which pairs may be mixed.
 */
#include "config/rotation_caps.h"

#include "config/topology.h"
#include "kelpdev/operations.h"
#include "support/fixture.h"
#include "wire/rotation.h"

#include <gtest/gtest.h>

#include <optional>

namespace kelp::config {
namespace {

// One input and result of the plain rule. The first flag of mixing permits the pair 8 and 2 on
// different displays, the second the pair 1 and 4; the order within a pair does not matter.
struct CloneRuleCase {
    const char* name;
    RotationMixing mixing;
    std::uint32_t opMode;
    std::array<std::uint32_t, 3> requested;
    std::array<std::uint32_t, 3> expected;
};

// A permitted pair keeps the first two rotations and zeroes the third, so 8, 2, 4 becomes 8, 2, 0.
// Without one the first rotation is copied to all three, so 2, 8, 1 becomes 2, 2, 2. Two equal
// rotations count as no pair even with both flags set. Modes 0x10, 0x20, 0x400 and 0x800 pass the
// request through untouched.
TEST(CloneRotationRule, GivesRotationsTheDriverAccepts) {
    const CloneRuleCase cases[] = {
        {"8/2 mixing, 8 and 4 asked: all follow path 0", {true, false}, 0x0004, {8, 4, 1}, {8, 8, 8}},
        {"8/2 mixing, 8 and 2", {true, false}, 0x0004, {8, 2, 4}, {8, 2, 0}},
        {"8/2 mixing, 2 and 8", {true, false}, 0x0100, {2, 8, 0}, {2, 8, 0}},
        {"1/4 mixing, 4 and 1", {false, true}, 0x0004, {4, 1, 8}, {4, 1, 0}},
        {"1/4 mixing, 1 and 4", {false, true}, 0x0200, {1, 4, 8}, {1, 4, 0}},
        {"1/4 pair without 1/4 mixing", {true, false}, 0x0004, {4, 1, 8}, {4, 4, 4}},
        {"8/2 pair without 8/2 mixing", {false, true}, 0x0004, {8, 2, 8}, {8, 8, 8}},
        {"no mixing at all", {false, false}, 0x0004, {2, 8, 1}, {2, 2, 2}},
        {"same rotation twice is no pair", {true, true}, 0x0004, {8, 8, 2}, {8, 8, 8}},
        {"three-display extended keeps all", {false, false}, 0x0010, {8, 2, 1}, {8, 2, 1}},
        {"three-display clone keeps all", {false, false}, 0x0020, {8, 2, 1}, {8, 2, 1}},
        {"three-display collage 1 keeps all", {false, false}, 0x0400, {4, 2, 1}, {4, 2, 1}},
        {"three-display collage 2 keeps all", {false, false}, 0x0800, {4, 2, 1}, {4, 2, 1}},
        {"two-display extended follows the rule", {false, false}, 0x0008, {8, 2, 0}, {8, 8, 8}},
    };
    for (const CloneRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CombineCloneRotations(c.mixing, c.opMode, c.requested), c.expected);
    }
}


// ---------------------------------------------------------------------------
// The capability query

constexpr std::uint32_t kPanel = 0x04000100;
constexpr std::uint32_t kMonitor = 0x01000200;

// Runs on a machine whose current arrangement is a clone of panel and monitor. The driver object
// is made in SetUp, so a test that needs another machine must release this one first.
class RotationCapsTest : public testing::DriverTest {
protected:
    RotationCapsTest() : DriverTest("laptop-clone") {}
    void SetUp() override { driver = NewDriver(); }

    config::Context ctx() { return Impl(driver.p); }
    // A UID the translator does not know gives 0, the value an empty rotInfo slot carries.
    std::uint32_t Bit(std::uint32_t uid) { return config::ObjectTranslator(ctx()).BitOfUid(uid).value_or(0); }

    // A caller-built block for two displays at 1920 x 1080 and 1280 x 1024.
    OVO_DYNAMIC_ROTATION_CAPS Given(std::uint32_t opMode, std::uint32_t rotation0 = 8, std::uint32_t rotation1 = 8) {
        OVO_DYNAMIC_ROTATION_CAPS caps{};
        caps.bUseGivenSettings = 1;
        caps.dwOpMode = opMode;
        // The last two fields start as 0xEE, so an output the query forgets to write cannot pass
        // for a real 0 or 15.
        caps.rotInfo[0] = {1920, 1080, Bit(kPanel), rotation0, 0xEE, 0xEE};
        caps.rotInfo[1] = {1280, 1024, Bit(kMonitor), rotation1, 0xEE, 0xEE};
        return caps;
    }

    // The block is both input and output: the answer is written over the caller's settings, so
    // each query needs a fresh block.
    HRESULT Get(OVO_DYNAMIC_ROTATION_CAPS& caps) {
        GUID guid = OVO_GUID_ROTATION_CAPS;
        return driver->GetDeviceData(&guid, sizeof caps, reinterpret_cast<unsigned char*>(&caps));
    }

    sim::SimRotationModel& rotation() { return machine->driverModel.rotation; }

    testing::ComPtr<IOVODriver> driver;
};

// Rotations are withheld only when DCRotationCaps is 1 and the power status says battery. Taking 1
// and 2 out of 0x0F leaves 0x0C. An absent value or a failed power query leaves the full mask.
TEST_F(RotationCapsTest, BatteryWithholdsNinetyAndOneEighty) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> dcRotationCaps;
        std::optional<std::uint8_t> acLine;  // none: the power query fails
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"battery, restricted", 1, 0, 0x0C},
        {"on line, restricted", 1, 1, 0x0F},
        {"battery, not restricted", 0, 0, 0x0F},
        {"battery, value absent", std::nullopt, 0, 0x0F},
        {"power unknown, restricted", 1, std::nullopt, 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old object goes before its machine is replaced. The registry value and power state
        // are then set before the new object is made, so they hold whether it reads them at
        // creation or at the query.
        driver.Reset();
        machine = sim::Machine::Named("laptop-clone");
        if (c.dcRotationCaps) {
            machine->simRegistry().SetDword("HKLM\\Software\\Corvane\\Display\\kelpovo\\kelpcfg", "DCRotationCaps",
                                            *c.dcRotationCaps);
        }
        if (c.acLine) {
            machine->simSystem().power = platform::PowerStatus{*c.acLine, 1, 50};
        } else {
            machine->simSystem().power.reset();
        }
        driver = NewDriver();
        OVO_DYNAMIC_ROTATION_CAPS caps = Given(0x0008);
        ASSERT_EQ(Get(caps), S_OK);
        EXPECT_EQ(caps.rotInfo[0].dwDevRotCaps, c.expected);
        EXPECT_EQ(caps.rotInfo[1].dwDevRotCaps, c.expected);
        // Only the two withheld bits are compared: 0x0C & 0x03 is 0 on battery, and 0x0F & 0x03 is
        // 3 otherwise.
        EXPECT_EQ(caps.dwCombinedRotCaps & 0x03u, c.expected & 0x03u) << "no display is offered 1 or 2 on battery";
    }
}

// Visibility is the set of rotations a user may choose for a display. Display 0 keeps its full 15
// here. In a shared-source mode the second display gets only the pair that display 0's rotation
// belongs to, and only if that pair may be mixed: with 8/2 mixing and display 0 at 2 that is 8 | 2
// = 0x0A.
TEST_F(RotationCapsTest, VisibilityFollowsTheArrangement) {
    struct Case {
        const char* name;
        std::uint32_t opMode;
        bool mix82;
        bool mix14;
        std::uint16_t allowed1;
        std::uint32_t rotation0;
        std::uint32_t visibility0;
        std::uint32_t visibility1;
        std::uint32_t rotation1After;  // the second display's rotation afterwards
    };
    const Case cases[] = {
        {"extended: each its own", 0x0008, false, false, 15, 8, 15, 15, 4},
        {"only no rotation: nothing to choose", 0x0008, false, false, 8, 8, 15, 0, 4},
        {"clone, 8/2 mixing, display 0 upright", 0x0004, true, false, 15, 8, 15, 0x0A, 4},
        {"clone, 8/2 mixing, display 0 at 180", 0x0004, true, false, 15, 2, 15, 0x0A, 4},
        {"clone, 1/4 mixing, display 0 at 90", 0x0004, false, true, 15, 1, 15, 0x05, 4},
        {"clone, 1/4 mixing, display 0 upright", 0x0004, false, true, 15, 8, 15, 0, 4},
        {"clone, no mixing: follows display 0", 0x0004, false, false, 15, 2, 15, 0, 2},
        {"collage, both pairs, display 0 at 270", 0x0100, true, true, 15, 4, 15, 0x05, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Machine and driver serve all cases, so each one sets both flags and the monitor's mask
        // again; otherwise a value from the previous case would leak in.
        rotation().mixPair82 = c.mix82;
        rotation().mixPair14 = c.mix14;
        rotation().allowed[kMonitor] = c.allowed1;
        // The second display asks for 4 each time. It changes only in the case without mixing,
        // where it takes display 0's 2.
        OVO_DYNAMIC_ROTATION_CAPS caps = Given(c.opMode, c.rotation0, 4);
        ASSERT_EQ(Get(caps), S_OK);
        EXPECT_EQ(caps.rotInfo[0].dwDevRotVisibility, c.visibility0);
        EXPECT_EQ(caps.rotInfo[1].dwDevRotVisibility, c.visibility1);
        EXPECT_EQ(caps.rotInfo[1].dwDevRotation, c.rotation1After);
        EXPECT_EQ(caps.dwCombinedRotCaps, c.visibility0 | c.visibility1);
        // The mask picks the modes in which displays share a source. It has the bits of clone
        // (0x0004) and collage (0x0100) but not that of extended (0x0008), where both support
        // flags must stay 0.
        const bool shared = (c.opMode & 0x0FA4) != 0;
        EXPECT_EQ(caps.dwIsDDCRotationSupported, shared && c.mix82 ? 1u : 0u);
        EXPECT_EQ(caps.dwIs90270RotationSupported, shared && c.mix14 ? 1u : 0u);
    }
}

// One capability packet goes out per display, and each describes both paths. Path records are 160
// bytes long and start at byte 24, so the second begins at 184.
TEST_F(RotationCapsTest, PacketsDescribeTheArrangement) {
    OVO_DYNAMIC_ROTATION_CAPS caps = Given(0x0008, 2, 8);
    ASSERT_EQ(Get(caps), S_OK);
    EXPECT_EQ(machine->kmd.Count(RotationMixingWire::kCode), 0u) << "no mixing in an extended desktop";
    const auto packets = machine->kmd.Logged(RotationCapsWire::kCode);
    ASSERT_EQ(packets.size(), 2u);
    // The const_cast is needed because ByteView takes a writable pointer; the view borrows the
    // record's bytes and does not keep them alive.
    auto view = [](const sim::EscapeRecord* record) {
        return driver::ByteView(const_cast<std::uint8_t*>(record->in.data()), record->in.size());
    };
    const driver::ByteView first = view(packets[0]);
    EXPECT_EQ(first.u32(8), 2u);
    EXPECT_EQ(first.u32(16), 0u);
    EXPECT_EQ(first.u32(24 + 4), kPanel);
    EXPECT_EQ(first.u32(24 + 8), 1u);
    // The word at offset 12 of a path marks its part in this packet: 5 on the path being asked
    // about, 0 on one not yet reached, and 1 on one whose rotation is already settled.
    EXPECT_EQ(first.u32(24 + 12), 5u);
    EXPECT_EQ(first.u16(24 + 16), 1920u);
    EXPECT_EQ(first.u16(24 + 18), 1080u);
    EXPECT_EQ(first.u32(184 + 0), 1u) << "source index in an extended desktop";
    EXPECT_EQ(first.u32(184 + 4), kMonitor);
    EXPECT_EQ(first.u32(184 + 12), 0u);
    const driver::ByteView second = view(packets[1]);
    EXPECT_EQ(second.u32(24 + 12), 1u) << "display 0's rotation given";
    EXPECT_EQ(second.u16(24 + 32), 2u);
    EXPECT_EQ(second.u32(184 + 12), 5u);

    // A collage layout and no source indices in a shared-source mode.
    machine->kmd.log.clear();
    OVO_DYNAMIC_ROTATION_CAPS collage = Given(0x0200);
    ASSERT_EQ(Get(collage), S_OK);
    // at(0) throws if no packet was logged, so a missing escape ends the test instead of reading
    // past the vector.
    const driver::ByteView shared = view(machine->kmd.Logged(RotationCapsWire::kCode).at(0));
    EXPECT_EQ(shared.u32(16), 2u);
    EXPECT_EQ(shared.u32(184 + 0), 0u);
}

// The model would allow the 8/2 pair, but one display with info 1 is enough to skip the mixing
// escape altogether. The monitor then has nothing to choose.
TEST_F(RotationCapsTest, DisplayReportingInformationOneStopsMixing) {
    rotation().mixPair82 = true;
    machine->driverModel.FindDisplay(kMonitor)->capability.info = 1;
    OVO_DYNAMIC_ROTATION_CAPS caps = Given(0x0004);
    ASSERT_EQ(Get(caps), S_OK);
    EXPECT_EQ(machine->kmd.Count(RotationMixingWire::kCode), 0u);
    EXPECT_EQ(caps.dwIsDDCRotationSupported, 0u);
    EXPECT_EQ(caps.rotInfo[1].dwDevRotVisibility, 0u);
}

// In clone mode the mixing escape comes first, and its failure ends the query before any
// capability escape is sent. The second half uses extended mode, which asks for no mixing, so the
// capability escape is the one that fails.
TEST_F(RotationCapsTest, FailuresAndWhatStays) {
    machine->kmd.FailEscape(RotationMixingWire::kCode);
    OVO_DYNAMIC_ROTATION_CAPS mixing = Given(0x0004);
    EXPECT_EQ(Get(mixing), E_FAIL);
    EXPECT_EQ(mixing.ErrorInfo.ErrorOccured, 1);
    EXPECT_EQ(mixing.rotInfo[0].dwDevRotCaps, 0u) << "cleared before the escapes";
    EXPECT_EQ(machine->kmd.Count(RotationCapsWire::kCode), 0u);

    machine->kmd.ClearInjections();
    machine->kmd.FailEscape(RotationCapsWire::kCode);
    OVO_DYNAMIC_ROTATION_CAPS caps = Given(0x0008);
    EXPECT_EQ(Get(caps), E_FAIL);
    EXPECT_EQ(caps.ErrorInfo.ErrorOccured, 1);
}

// With bUseGivenSettings left at 0 the query takes mode, displays and resolutions from the
// machine's current arrangement and writes them into the block.
TEST_F(RotationCapsTest, CurrentConfigurationFillsTheBlock) {
    OVO_DYNAMIC_ROTATION_CAPS caps{};
    caps.rotInfo[3].dwDisplayDev = 0;
    ASSERT_EQ(Get(caps), S_OK);
    EXPECT_EQ(caps.dwOpMode, 0x0004u);
    EXPECT_EQ(caps.rotInfo[0].dwDisplayDev, Bit(kPanel));
    EXPECT_EQ(caps.rotInfo[1].dwDisplayDev, Bit(kMonitor));
    EXPECT_EQ(caps.rotInfo[0].dwHzRes, 1920u);
    EXPECT_EQ(caps.rotInfo[2].dwDisplayDev, 0u);
    EXPECT_EQ(machine->kmd.Count(RotationCapsWire::kCode), 2u);
}

// On success the rotations are rewritten in place by the rule, here with the 8/2 pair found by the
// query.
TEST_F(RotationCapsTest, CombinedRuleRestsOnTheQuery) {
    rotation().mixPair82 = true;
    OVO_DYNAMIC_ROTATION_CAPS caps = Given(0x0004);
    std::array<std::uint32_t, 3> rotations = {8, 2, 8};
    ASSERT_TRUE(CombinedCloneRotation(ctx(), caps, rotations));
    EXPECT_EQ(rotations, (std::array<std::uint32_t, 3>{8, 2, 0}));

    machine->kmd.FailEscape(RotationCapsWire::kCode);
    OVO_DYNAMIC_ROTATION_CAPS failing = Given(0x0004);
    // These values would become 8, 8, 8 if the rule ran, so finding them unchanged shows that the
    // failed query stopped it.
    rotations = {8, 4, 1};
    EXPECT_FALSE(CombinedCloneRotation(ctx(), failing, rotations));
    EXPECT_EQ(rotations, (std::array<std::uint32_t, 3>{8, 4, 1})) << "the caller keeps its rotations";
}

}  // namespace
}  // namespace kelp::config
