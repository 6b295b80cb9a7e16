// ovoctl's check with the operating system (SetDisplayConfig, validate only),
// the dry run's verdict through the registered service, answered here by the
// simulated system as it answers an apply: what it takes and what it refuses,
// and nothing changed either way.
#include "tools/ovoctl/system_check.h"

#include "sim/display_config.h"
#include "sim/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {

using namespace kelp::platform;

struct Shown {
    std::uint32_t uid;
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t rate;
    std::uint32_t rotation = OVO_ROTATION_NONE;
    std::int32_t left = 0;  // extended desktops; 0,0 with no size: right of the one before
    std::int32_t top = 0;
};

// The displays' bits are their positions in the list; the system knows them
// by UID.
OVO_DISPLAY_CONFIG Block(std::uint32_t operatingMode, const std::vector<Shown>& shown,
                         std::vector<SystemTarget>* targets) {
    OVO_DISPLAY_CONFIG block{};
    block.operatingMode = operatingMode;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        OVO_DISPLAY_CONFIG_PATH& path = block.paths[i];
        path.displayBit = 1u << i;
        path.width = shown[i].width;
        path.height = shown[i].height;
        path.refreshRate = shown[i].rate;
        path.colorDepth = 32;
        if (shown[i].left != 0 || shown[i].top != 0) {
            path.left = shown[i].left;
            path.top = shown[i].top;
            path.right = path.left + path.width;
            path.bottom = path.top + path.height;
        }
        block.rotation[i] = shown[i].rotation;
        block.scaling[i] = OVO_SCALING_NOT_GIVEN;
        targets->push_back({path.displayBit, shown[i].uid});
    }
    return block;
}

constexpr std::uint32_t kFirst = 0x01000100;   // default machine: 1920 x 1080 at 60 Hz
constexpr std::uint32_t kSecond = 0x01000200;  // 1280 x 1024 at 75 Hz

struct Case {
    const char* name;
    const char* machine;
    std::uint32_t operatingMode;
    std::vector<Shown> shown;
    const char* refusal;  // nullptr: accepted; else part of the system's reason
};

TEST(SystemCheckTest, TheSystemsVerdictAndNothingChanged) {
    const std::vector<Case> cases = {
        {"extended, each in a mode it offers", "default", OVO_OPMODE_EXTENDED,
         {{kFirst, 1920, 1080, 60}, {kSecond, 1280, 1024, 75}}, nullptr},
        {"the second display alone", "default", OVO_OPMODE_SINGLE, {{kSecond, 1280, 1024, 75}}, nullptr},
        {"extended, placed left of the first", "default", OVO_OPMODE_EXTENDED,
         {{kFirst, 1920, 1080, 60}, {kSecond, 1280, 1024, 75, OVO_ROTATION_NONE, -1280, 0}}, nullptr},
        {"a rate the display does not offer", "default", OVO_OPMODE_EXTENDED,
         {{kFirst, 1920, 1080, 60}, {kSecond, 1280, 1024, 61}}, "cannot show 1280x1024 at 61 Hz"},
        {"a display the system does not have", "default", OVO_OPMODE_SINGLE, {{0x01000700, 1920, 1080, 60}}, "no display of the adapter"},
        {"three displays extended", "three-displays", OVO_OPMODE_EXTENDED3,
         {{kFirst, 1920, 1080, 60}, {kSecond, 1920, 1080, 60}, {0x03000300, 1280, 1024, 75}}, nullptr},
        {"three displays cloned, an arrangement the driver does not list", "three-displays", OVO_OPMODE_CLONE3,
         {{kFirst, 1280, 1024, 60}, {kSecond, 1280, 1024, 60}, {0x03000300, 1280, 1024, 60}}, "does not support this arrangement of 3 displays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto machine = sim::Machine::Named(c.machine);
        sim::SimDisplayConfig& ccd = machine->simDisplayConfig();
        const nlohmann::json before = machine->driverModel.Save();
        const sim::SimCcdConfig active = ccd.Reported(kQdcOnlyActivePaths);

        std::vector<SystemTarget> targets;
        const OVO_DISPLAY_CONFIG block = Block(c.operatingMode, c.shown, &targets);
        ccd.setCalls.clear();
        const SystemCheck check = ValidateWithSystem(ccd, block, targets);

        ASSERT_TRUE(check.made) << check.problem;
        if (c.refusal == nullptr) {
            EXPECT_EQ(check.error, kErrorSuccess) << ccd.lastRejection;
        } else {
            EXPECT_EQ(check.error, kErrorInvalidParameter);
            EXPECT_NE(ccd.lastRejection.find(c.refusal), std::string::npos) << ccd.lastRejection;
        }
        ASSERT_EQ(ccd.setCalls.size(), 1u);
        EXPECT_EQ(ccd.setCalls[0].flags, kSdcValidate | kSdcUseSuppliedDisplayConfig | kSdcAllowChanges);
        EXPECT_EQ(ccd.setCalls[0].paths.size(), c.shown.size());
        EXPECT_EQ(machine->driverModel.Save(), before);
        EXPECT_EQ(ccd.Reported(kQdcOnlyActivePaths).paths, active.paths);
    }
}

// A clone shares one desktop: one source mode, every path on source 0.
TEST(SystemCheckTest, ACloneSharesOneSource) {
    auto machine = sim::Machine::Named("default");
    std::vector<SystemTarget> targets;
    const OVO_DISPLAY_CONFIG block = Block(OVO_OPMODE_CLONE, {{kFirst, 1280, 1024, 60}, {kSecond, 1280, 1024, 60}}, &targets);
    const SystemCheck check = ValidateWithSystem(machine->simDisplayConfig(), block, targets);
    ASSERT_TRUE(check.made) << check.problem;
    ASSERT_EQ(check.paths.size(), 2u);
    ASSERT_EQ(check.modes.size(), 1u);
    EXPECT_EQ(check.paths[0].sourceId, 0u);
    EXPECT_EQ(check.paths[1].sourceId, 0u);
    EXPECT_EQ(check.paths[1].sourceModeIndex, 0u);
    EXPECT_EQ(check.paths[1].targetId, kSecond);
    EXPECT_EQ(check.paths[1].targetModeIndex, kModeIndexInvalid);
}

// Where the system has no display configuration to check against, nothing
// is asked and the check says so.
TEST(SystemCheckTest, NoConfigurationToReadIsNoVerdict) {
    auto machine = sim::Machine::Named("default");
    machine->simDisplayConfig().failWith = kErrorNotSupported;
    std::vector<SystemTarget> targets;
    const OVO_DISPLAY_CONFIG block = Block(OVO_OPMODE_SINGLE, {{kFirst, 1920, 1080, 60}}, &targets);
    const SystemCheck check = ValidateWithSystem(machine->simDisplayConfig(), block, targets);
    EXPECT_FALSE(check.made);
    EXPECT_NE(check.problem.find("50 ERROR_NOT_SUPPORTED"), std::string::npos) << check.problem;
}

}  // namespace
}  // namespace kelp::ovoctl
