// The display-configuration snapshot: reads that survive a configuration
// changing under them, its lookups, and the edits an apply makes before it
// hands the snapshot to SetDisplayConfig.
#include "config/display_config_snapshot.h"

#include "kelpdev/operations.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

namespace kelp::config {
namespace {

using platform::DisplayConfigMode;
using platform::DisplayConfigPath;

constexpr std::uint32_t kThirdUid = 0x03000300;

// Three monitors side by side; the third can be held back and attached
// while the service is between its two calls.
class ThreeDisplaysTest : public testing::DriverTest {
protected:
    ThreeDisplaysTest() : testing::DriverTest("three-displays") {}

    sim::SimDisplayConfig& ccd() { return machine->simDisplayConfig(); }

    // Takes the third display off the desktop; the returned action puts it back.
    std::function<void()> DetachThird() {
        auto& paths = machine->driverModel.topology.paths;
        const sim::SimTopologyPath third = paths.back();
        paths.pop_back();
        return [this, third] { machine->driverModel.topology.paths.push_back(third); };
    }
};

TEST_F(ThreeDisplaysTest, ReadAndLookups) {
    DisplayConfigSnapshot snapshot;
    ASSERT_TRUE(snapshot.Read(ccd(), platform::kQdcOnlyActivePaths));
    ASSERT_EQ(snapshot.pathCount(), 3u);
    EXPECT_EQ(snapshot.modeCount(), 6u);

    const DisplayConfigPath* third = snapshot.PathOfTarget(kThirdUid);
    ASSERT_NE(third, nullptr);
    const DisplayConfigMode* source = snapshot.SourceModeOf(*third);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->positionX, 3840);
    EXPECT_EQ(source->width, 1280u);
    const DisplayConfigMode* target = snapshot.TargetModeOf(*third);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->id, kThirdUid);
    EXPECT_EQ(snapshot.PathOfTarget(0x7777), nullptr);

    // A mode index that names no mode, or a mode of the other kind, gives nothing.
    DisplayConfigPath odd = *third;
    odd.sourceModeIndex = odd.targetModeIndex;
    EXPECT_EQ(snapshot.SourceModeOf(odd), nullptr);
    odd.targetModeIndex = 99;
    EXPECT_EQ(snapshot.TargetModeOf(odd), nullptr);
    odd.sourceModeIndex = platform::kModeIndexInvalid;
    EXPECT_EQ(snapshot.SourceModeOf(odd), nullptr);

    const DisplayConfigPath* primary = snapshot.LastPathAtOrigin();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->targetId, 0x01000100u);
    EXPECT_FALSE(snapshot.SpansAdapters());
}

TEST_F(ThreeDisplaysTest, DisplayAttachedBetweenSizeQueryAndQuery) {
    ccd().afterNextSizeQuery = DetachThird();
    // The sizes are those of two displays, the query finds three.
    DisplayConfigSnapshot snapshot;
    ASSERT_TRUE(snapshot.Read(ccd(), platform::kQdcDatabaseCurrent));
    EXPECT_EQ(snapshot.pathCount(), 3u);
    EXPECT_NE(snapshot.PathOfTarget(kThirdUid), nullptr);
    EXPECT_EQ(ccd().queries.size(), 2u);
}

TEST_F(ThreeDisplaysTest, AConfigurationThatNeverSettlesIsReportedAsTheSystemAnswered) {
    struct Case {
        int outgrown;
        bool read;
        std::size_t queries;
    };
    const Case cases[] = {
        {kSnapshotReadAttempts - 1, true, kSnapshotReadAttempts},
        {kSnapshotReadAttempts, false, kSnapshotReadAttempts},
        {1000, false, kSnapshotReadAttempts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outgrown);
        ccd().queries.clear();
        ccd().outgrownQueries = c.outgrown;
        DisplayConfigSnapshot snapshot;
        const driver::Result result = snapshot.Read(ccd(), platform::kQdcOnlyActivePaths);
        EXPECT_EQ(static_cast<bool>(result), c.read);
        EXPECT_EQ(ccd().queries.size(), c.queries);
        EXPECT_EQ(snapshot.pathCount(), c.read ? 3u : 0u);
        if (!c.read) {
            EXPECT_EQ(result.hr(), E_FAIL);
            EXPECT_EQ(result.lastError(), platform::kErrorInsufficientBuffer);
        }
    }
}

TEST_F(ThreeDisplaysTest, OtherFailuresAreNotAskedAgain) {
    DisplayConfigSnapshot snapshot;
    ASSERT_TRUE(snapshot.Read(ccd(), platform::kQdcOnlyActivePaths));
    ccd().failWith = platform::kErrorGenFailure;
    ccd().queries.clear();
    const driver::Result result = snapshot.Read(ccd(), platform::kQdcOnlyActivePaths);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.lastError(), platform::kErrorGenFailure);
    EXPECT_EQ(snapshot.pathCount(), 0u);
    EXPECT_EQ(snapshot.modeCount(), 0u);
    EXPECT_TRUE(ccd().queries.empty());
}

TEST_F(ThreeDisplaysTest, EditedCopyIsWhatSetDisplayConfigGets) {
    DisplayConfigSnapshot current;
    ASSERT_TRUE(current.Read(ccd(), platform::kQdcOnlyActivePaths));

    DisplayConfigSnapshot edited = current;
    // Drop the second display; its modes go with it and the others' indices follow.
    edited.RemovePath(1);
    edited.DropUnusedModes();
    ASSERT_EQ(edited.pathCount(), 2u);
    ASSERT_EQ(edited.modeCount(), 4u);
    for (const DisplayConfigPath& path : edited.paths()) {
        ASSERT_NE(edited.SourceModeOf(path), nullptr);
        ASSERT_NE(edited.TargetModeOf(path), nullptr);
        EXPECT_EQ(edited.TargetModeOf(path)->id, path.targetId);
    }
    EXPECT_EQ(edited.SourceModeOf(*edited.PathOfTarget(kThirdUid))->positionX, 3840);
    // Move the third display next to the first.
    edited.SourceModeOf(*edited.PathOfTarget(kThirdUid))->positionX = 1920;

    // The original is untouched.
    EXPECT_EQ(current.pathCount(), 3u);
    EXPECT_EQ(current.SourceModeOf(*current.PathOfTarget(kThirdUid))->positionX, 3840);
    EXPECT_FALSE(edited == current);

    ASSERT_TRUE(edited.Apply(ccd(), platform::kSdcApply | platform::kSdcUseSuppliedDisplayConfig));
    ASSERT_EQ(ccd().setCalls.size(), 1u);
    const auto& call = ccd().setCalls.back();
    EXPECT_EQ(call.flags, platform::kSdcApply | platform::kSdcUseSuppliedDisplayConfig);
    ASSERT_EQ(call.paths.size(), 2u);
    EXPECT_EQ(call.paths[1].targetId, kThirdUid);
    EXPECT_EQ(call.modes.size(), 4u);
    EXPECT_EQ(call.modes[call.paths[1].sourceModeIndex].positionX, 1920);

    ccd().setResult = platform::kErrorInvalidParameter;
    const driver::Result refused = edited.Apply(ccd(), platform::kSdcApply);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.lastError(), platform::kErrorInvalidParameter);
}

// Configurations larger than what the snapshot keeps inline (every path of a
// many-output system) keep their order through growth, copies and removal.
TEST(DisplayConfigSnapshotTest, ManyPathsAndModes) {
    DisplayConfigSnapshot snapshot;
    for (std::uint32_t i = 0; i < 20; ++i) {
        DisplayConfigMode source;
        source.infoType = platform::kModeInfoTypeSource;
        source.id = i;
        source.positionX = static_cast<std::int32_t>(100 * i);
        DisplayConfigPath path;
        path.targetId = 0x100 + i;
        path.sourceModeIndex = snapshot.AddMode(source);
        if (i == 7) path.sourceAdapter.lowPart = 2;
        snapshot.AddPath(path);
    }
    EXPECT_TRUE(snapshot.SpansAdapters());
    DisplayConfigSnapshot copy = snapshot;
    EXPECT_TRUE(copy == snapshot);
    for (std::size_t i = 0; i < 15; ++i) copy.RemovePath(0);
    copy.DropUnusedModes();
    ASSERT_EQ(copy.pathCount(), 5u);
    ASSERT_EQ(copy.modeCount(), 5u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        const DisplayConfigPath& path = copy.paths()[i];
        EXPECT_EQ(path.targetId, 0x100 + 15 + i);
        ASSERT_NE(copy.SourceModeOf(path), nullptr);
        EXPECT_EQ(copy.SourceModeOf(path)->positionX, static_cast<std::int32_t>(100 * (15 + i)));
    }
    EXPECT_FALSE(copy.SpansAdapters());
    EXPECT_EQ(snapshot.pathCount(), 20u);
    EXPECT_EQ(snapshot.PathOfTarget(0x100 + 19)->sourceModeIndex, 19u);
    EXPECT_EQ(snapshot.LastPathAtOrigin()->targetId, 0x100u);
}

// Index 110 reads the active paths: a display attached while it reads is
// found, not a failure.
TEST_F(ThreeDisplaysTest, DesktopPositionOfADisplayAttachedDuringTheRead) {
    auto driver = NewDriver();
    ASSERT_TRUE(driver);
    ccd().afterNextSizeQuery = DetachThird();
    alignas(8) OVO_DESKTOP_POSITION_DATA block{};
    block.display = 0x100;  // the third display's bit
    GUID guid = OVO_GUID_DESKTOP_POSITION;
    ASSERT_EQ(driver->GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block)), S_OK);
    EXPECT_EQ(block.display, kThirdUid);
    EXPECT_EQ(block.x, 3840);
    EXPECT_EQ(block.y, 0);
}

}  // namespace
}  // namespace kelp::config
