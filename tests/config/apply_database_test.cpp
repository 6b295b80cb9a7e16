// The database-based apply: the edits of the system's active configuration,
// the overlap repair and its single retry, and the check that sends an apply
// there.
#include "config/apply_database.h"

#include "config/apply.h"
#include "config/apply_steps.h"
#include "kelpdev/operations.h"
#include "sim/display_config.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace kelp::config {
namespace {

using namespace kelp::platform;
using testing::ComPtr;

// Compared for equality below, so an extra flag fails a test just as a dropped one does.
constexpr std::uint32_t kDatabaseFlags =
    kSdcApply | kSdcUseSuppliedDisplayConfig | kSdcSaveToDatabase | kSdcAllowChanges;
// Target ids as the system's paths carry them. Requests name the same displays by bit: 0x1 is the
// first, 0x2 the second and 0x100 the third.
constexpr std::uint32_t kFirst = 0x01000100;
constexpr std::uint32_t kSecond = 0x01000200;
constexpr std::uint32_t kThird = 0x03000300;

// Drives the apply at two depths: Put sends a configuration through the public driver interface,
// where the check decides the route, while ApplyFromActive calls the database apply directly. Both
// are judged by the set calls the simulated system recorded and by what the driver reports
// afterwards.
class DatabaseApplyTest : public testing::DriverTest {
protected:
    explicit DatabaseApplyTest(const char* name = "default") : DriverTest(name) {}
    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
    }
    Context ctx() { return Impl(driver.p); }
    HRESULT Put(OVO_DISPLAY_CONFIG& config) {
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        return driver->PutDeviceData(&guid, sizeof config, reinterpret_cast<unsigned char*>(&config));
    }
    // A failed read is reported as a test failure but still returns a record, because a fatal
    // assertion cannot be used in a function that returns a value.
    OVO_DISPLAY_CONFIG Current() {
        OVO_DISPLAY_CONFIG config{};
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        EXPECT_EQ(driver->GetDeviceData(&guid, sizeof config, reinterpret_cast<unsigned char*>(&config)), S_OK);
        return config;
    }
    // Applies `config` from the active configuration, as the CCD apply hands
    // it over, with the topology the driver would have advised.
    driver::Result ApplyFromActive(OVO_DISPLAY_CONFIG& config) {
        // The proposal has to be fetched first, since its topology is an input of the apply. The
        // configuration goes in by reference, and a test can read the placed rectangles back from
        // it.
        ValidateAdviseWire proposal;
        EXPECT_TRUE(ProposalOf(ctx(), config, proposal));
        return ApplyFromDatabase(ctx(), config, proposal.topology);
    }
    // The system shows only the displays `uids` active.
    void OnlyActive(std::initializer_list<std::uint32_t> uids) {
        sim::SimCcdConfig all = machine->simDisplayConfig().Reported(kQdcOnlyActivePaths);
        sim::SimCcdConfig some;
        // The mode list is copied whole, although paths are dropped, because the remaining paths
        // refer to their modes by index.
        some.modes = all.modes;
        for (const DisplayConfigPath& path : all.paths) {
            if (std::find(uids.begin(), uids.end(), path.targetId) != uids.end()) some.paths.push_back(path);
        }
        // Changes only what the system side reports. The driver's own topology stays as it was,
        // and that disagreement is what the check looks for.
        machine->simDisplayConfig().activeOverride = some;
    }
    const std::vector<sim::SimDisplayConfig::SetCall>& SetCalls() { return machine->simDisplayConfig().setCalls; }
    std::string Rejection() { return machine->simDisplayConfig().lastRejection; }

    ComPtr<IOVODriver> driver;
};

// The rectangle stays all zero, so a test that does not fill it in leaves the placing of the
// display to the apply.
OVO_DISPLAY_CONFIG_PATH Path(std::uint32_t bit, std::uint16_t width, std::uint16_t height, std::uint16_t refresh) {
    OVO_DISPLAY_CONFIG_PATH path{};
    path.displayBit = bit;
    path.width = width;
    path.height = height;
    path.refreshRate = refresh;
    path.colorDepth = 32;
    return path;
}

// Entries beyond the given paths stay zero. The list must not be longer than the record's path
// array, as nothing here checks it.
OVO_DISPLAY_CONFIG Config(std::uint32_t mode, std::initializer_list<OVO_DISPLAY_CONFIG_PATH> paths) {
    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = mode;
    std::size_t i = 0;
    for (const OVO_DISPLAY_CONFIG_PATH& path : paths) {
        config.paths[i] = path;
        config.rotation[i] = kRotationNone;
        config.scaling[i] = kScalingAspectRatio;
        ++i;
    }
    return config;
}

TEST_F(DatabaseApplyTest, ASingleDisplayOnTheSecondKeepsItsPathAndClearsTheOther) {
    OVO_DISPLAY_CONFIG config = Config(kOpModeSingle, {Path(0x2, 1280, 1024, 75)});
    ASSERT_TRUE(ApplyFromActive(config)) << Rejection();
    ASSERT_EQ(SetCalls().size(), 1u);
    const auto& call = SetCalls()[0];
    EXPECT_EQ(call.flags, kDatabaseFlags);
    // Both displays were active, so both paths are sent: the unwanted one stays in the array with
    // its flags at zero instead of being removed.
    ASSERT_EQ(call.paths.size(), 2u);
    EXPECT_EQ(call.paths[0].flags, 0u) << "the first display's path is cleared";
    EXPECT_EQ(call.paths[1].targetId, kSecond);
    const DisplayConfigMode& source = call.modes[call.paths[1].sourceModeIndex];
    EXPECT_EQ(std::make_pair(source.positionX, source.positionY), std::make_pair(0, 0)) << "moved to be the primary";
    EXPECT_EQ(Current().operatingMode, kOpModeSingle);
    EXPECT_EQ(Current().paths[0].displayBit, 0x2u);
}

TEST_F(DatabaseApplyTest, EveryActiveDisplayRequestedIsRefusedUnsent) {
    // The request read back from the driver names just the displays already active. The empty call
    // list tells this refusal from one by the system, which also ends in E_FAIL but leaves its
    // calls recorded.
    OVO_DISPLAY_CONFIG config = Current();
    EXPECT_EQ(ApplyFromActive(config).hr(), E_FAIL);
    EXPECT_TRUE(SetCalls().empty());
}

TEST_F(DatabaseApplyTest, ASecondFailureIsAFailure) {
    // Makes the set calls fail whatever they contain. Exactly two recorded calls then show that
    // the retry happens and that no third attempt follows.
    machine->simDisplayConfig().setResult = kErrorGenFailure;
    OVO_DISPLAY_CONFIG config = Config(kOpModeSingle, {Path(0x2, 1280, 1024, 75)});
    EXPECT_EQ(ApplyFromActive(config).hr(), E_FAIL);
    EXPECT_EQ(SetCalls().size(), 2u);
}

TEST_F(DatabaseApplyTest, TheCheckSendsAnApplyHereWhenTheSystemShowsFewerDisplays) {
    EXPECT_FALSE(NeedsDatabaseApply(ctx())) << "the system and the driver agree";
    // From here the system reports one display while the driver still drives two, so Put below
    // takes the database route by itself.
    OnlyActive({kFirst});
    EXPECT_TRUE(NeedsDatabaseApply(ctx()));
    OVO_DISPLAY_CONFIG config = Config(kOpModeSingle, {Path(0x2, 1280, 1024, 75)});
    ASSERT_EQ(Put(config), S_OK) << Rejection();
    ASSERT_EQ(SetCalls().size(), 1u);
    EXPECT_EQ(SetCalls()[0].flags, kDatabaseFlags);
    // The system's single active path is reused with a new target, from the first display to the
    // second, so no path is added.
    ASSERT_EQ(SetCalls()[0].paths.size(), 1u);
    EXPECT_EQ(SetCalls()[0].paths[0].targetId, kSecond) << "the active path turned to the requested display";
    EXPECT_EQ(Current().paths[0].displayBit, 0x2u);
}

class ThreeDisplaysDatabaseApplyTest : public DatabaseApplyTest {
protected:
    ThreeDisplaysDatabaseApplyTest() : DatabaseApplyTest("three-displays") {}
};

TEST_F(ThreeDisplaysDatabaseApplyTest, OneActiveDisplayGivesWayToAnExtendedPairOfOthers) {
    // The third monitor alone.
    OVO_DISPLAY_CONFIG single = Config(kOpModeSingle, {Path(0x100, 1280, 1024, 75)});
    single.paths[0].colorDepth = 16;
    ASSERT_EQ(Put(single), S_OK) << Rejection();
    // Drops the call made by the set-up, so that index 0 below is the database apply.
    machine->simDisplayConfig().setCalls.clear();

    OVO_DISPLAY_CONFIG config = Config(kOpModeExtended, {Path(0x1, 1920, 1080, 60), Path(0x2, 1920, 1080, 60)});
    ASSERT_TRUE(ApplyFromActive(config)) << Rejection();
    ASSERT_EQ(SetCalls().size(), 1u);
    const auto& call = SetCalls()[0];
    ASSERT_EQ(call.paths.size(), 2u);
    EXPECT_EQ(call.paths[0].targetId, kFirst) << "the active path turned to the first";
    EXPECT_EQ(call.paths[0].sourceId, 0u);
    EXPECT_EQ(call.paths[1].targetId, kSecond);
    // The reused path holds source 0, the highest in use, so the added path gets 0 + 1.
    EXPECT_EQ(call.paths[1].sourceId, 1u) << "one above the highest source in use";
    EXPECT_EQ(call.paths[1].sourceStatus, kPathStatusInUse);
    // Two modes came with the reused path and two belong to the added one.
    EXPECT_EQ(call.modes.size(), 4u) << "a source and a target mode appended";
    // No rectangles were given, so the second desktop starts where the first one's 1920 pixels
    // end.
    EXPECT_EQ(call.modes[call.paths[1].sourceModeIndex].positionX, 1920);

    const OVO_DISPLAY_CONFIG now = Current();
    EXPECT_EQ(now.operatingMode, kOpModeExtended);
    EXPECT_EQ(now.paths[0].displayBit, 0x1u);
    EXPECT_EQ(now.paths[1].displayBit, 0x2u);
    EXPECT_EQ(now.paths[1].left, 1920);
    (void)kThird;
}

TEST_F(ThreeDisplaysDatabaseApplyTest, AThirdExtendedDisplayStartsAtTheSecondOnesRightEdge) {
    // The system also drives a display on another adapter, left of ours:
    // the check sends the apply here, and that path is not one requested.
    sim::SimCcdConfig active = machine->simDisplayConfig().Reported(kQdcOnlyActivePaths);
    ASSERT_FALSE(active.paths.empty());
    DisplayConfigPath foreign = active.paths[0];
    const AdapterLuid other{sim::kSimAdapterLuid.lowPart + 1, 0};
    // Source and target both move to the other adapter. Ids are only unique within an adapter, so
    // source id 0 does not clash with ours.
    foreign.sourceAdapter = foreign.targetAdapter = other;
    foreign.sourceId = 0;
    foreign.targetId = 0x09000900;
    DisplayConfigMode source = active.modes.at(foreign.sourceModeIndex);
    DisplayConfigMode target = active.modes.at(foreign.targetModeIndex);
    source.adapter = target.adapter = other;
    source.id = 0;
    // Puts the right edge at x = 0, so this desktop touches ours at the origin without covering
    // any of it.
    source.positionX = -static_cast<std::int32_t>(source.width);
    target.id = foreign.targetId;
    // Taken before the two modes are pushed: with four modes in the list, the source lands at
    // index 4 and the target at 5. The pushes below must keep that order.
    foreign.sourceModeIndex = static_cast<std::uint32_t>(active.modes.size());
    foreign.targetModeIndex = foreign.sourceModeIndex + 1;
    active.modes.push_back(source);
    active.modes.push_back(target);
    active.paths.push_back(foreign);
    machine->simDisplayConfig().activeOverride = active;
    ASSERT_TRUE(NeedsDatabaseApply(ctx()));

    // The narrow display first and no rectangles: at the second display's
    // width (1920) the third would lie over the second (1280 to 3200). The
    // displays are also reordered, each reused path turned to another one.
    OVO_DISPLAY_CONFIG config = Config(
        kOpModeExtended3, {Path(0x100, 1280, 1024, 75), Path(0x1, 1920, 1080, 60), Path(0x2, 1920, 1080, 60)});
    config.paths[0].colorDepth = 16;
    // The simulated system knows no second adapter and refuses the arrays
    // for the other display's path; what matters is how ours were placed.
    (void)ApplyFromActive(config);
    ASSERT_FALSE(SetCalls().empty());
    // The first call shows the original placing; a refusal may be followed by a retry with altered
    // positions.
    const auto& call = SetCalls()[0];
    EXPECT_EQ(call.flags, kDatabaseFlags);
    std::map<std::uint32_t, std::int32_t> left;
    // Keyed by target id, because the reused paths need not stand in the order of the request.
    for (const DisplayConfigPath& path : call.paths) {
        if ((path.flags & kPathActive) != 0 && path.targetId != foreign.targetId) {
            left[path.targetId] = call.modes.at(path.sourceModeIndex).positionX;
        }
    }
    // Each left edge is the sum of the widths before it: 0, then 1280, then 1280 + 1920 = 3200.
    EXPECT_EQ(left, (std::map<std::uint32_t, std::int32_t>{{kThird, 0}, {kFirst, 1280}, {kSecond, 3200}}));
    // The computed rectangle is also written back into the caller's configuration, not just into
    // the modes sent.
    EXPECT_EQ(+config.paths[2].left, 3200);
    EXPECT_EQ(+config.paths[2].right, 3200 + 1920);
}

TEST_F(ThreeDisplaysDatabaseApplyTest, OverlappingDesktopsAreRepairedAndTriedOnceMore) {
    OVO_DISPLAY_CONFIG single = Config(kOpModeSingle, {Path(0x100, 1280, 1024, 75)});
    single.paths[0].colorDepth = 16;
    ASSERT_EQ(Put(single), S_OK) << Rejection();
    machine->simDisplayConfig().setCalls.clear();

    OVO_DISPLAY_CONFIG config = Config(kOpModeExtended, {Path(0x1, 1920, 1080, 60), Path(0x2, 1920, 1080, 60)});
    config.paths[0].right = 1920;
    config.paths[0].bottom = 1080;
    // The first desktop ends at 1920, so the two share the columns from 1000 to 1920. The first
    // call carries this layout and is refused; the retry moves the second desktop to 1920 and
    // leaves its top at 0.
    config.paths[1].left = 1000;  // over the first display
    config.paths[1].right = 2920;
    config.paths[1].bottom = 1080;
    ASSERT_TRUE(ApplyFromActive(config)) << Rejection();
    ASSERT_EQ(SetCalls().size(), 2u);
    const auto& retry = SetCalls()[1];
    const DisplayConfigPath& moved = retry.paths[1];
    EXPECT_EQ(moved.targetId, kSecond);
    EXPECT_EQ(retry.modes[moved.sourceModeIndex].positionX, 1920);
    EXPECT_EQ(retry.modes[moved.sourceModeIndex].positionY, 0);
    EXPECT_EQ(Current().paths[1].left, 1920);
}

TEST(OverlapRepairTest, ALayoutInOrderIsLeftAloneAndAStrayDesktopJoinsIt) {
    DisplayConfigSnapshot snapshot;
    // Adds one source mode and a path pointing at it. The mode goes in first because the path
    // needs the index AddMode returns. The lambda captures the snapshot by reference, so it also
    // fills the fresh one assigned later.
    const auto add = [&](std::uint32_t id, std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
        DisplayConfigMode mode;
        mode.infoType = kModeInfoTypeSource;
        mode.id = id;
        mode.width = w;
        mode.height = h;
        mode.positionX = x;
        mode.positionY = y;
        DisplayConfigPath path;
        path.sourceId = id;
        path.sourceModeIndex = snapshot.AddMode(mode);
        snapshot.AddPath(path);
    };
    // The first desktop covers x from 0 up to 1920 and the second begins at 1920: a shared edge
    // counts as touching, not overlapping, and the false result means nothing was moved.
    add(0, 0, 0, 1920, 1080);
    add(1, 1920, 0, 1280, 1024);
    EXPECT_FALSE(RepairOverlaps(snapshot));

    // A desktop touching nothing goes to the right edge of the layout, at
    // the top.
    snapshot = DisplayConfigSnapshot{};
    add(0, 0, 0, 1920, 1080);
    add(1, 1920, 0, 1280, 1024);
    // Spans y from 2000 to 2600, well below the others, which end at 1080. It overlaps nothing,
    // yet is still moved because it touches nothing.
    add(2, 100, 2000, 800, 600);
    EXPECT_TRUE(RepairOverlaps(snapshot));
    // The layout's right edge is 1920 + 1280 = 3200. Modes were added in order, so index 2 is the
    // stray desktop.
    EXPECT_EQ(snapshot.modes()[2].positionX, 3200);
    EXPECT_EQ(snapshot.modes()[2].positionY, 0);
}

}  // namespace
}  // namespace kelp::config
