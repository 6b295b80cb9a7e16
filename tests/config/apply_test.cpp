// The CCD apply engine and row 8 Put on the simulated machine: what reaches
// the driver and the operating system for each kind of change, and that a
// read afterwards shows what was applied.
#include "config/apply.h"

#include "config/apply_steps.h"
#include "config/current_config.h"
#include "config/topology.h"
#include "driver/translation_table.h"
#include "kelpdev/operations.h"
#include "platform/registry_key.h"
#include "sim/arrangement.h"
#include "tests/support/fixture.h"
#include "wire/apply.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace kelp::config {
namespace {

using namespace kelp::platform;
using testing::ComPtr;

// Runs requests through a driver object on a named simulated machine, mainly with Put, and with
// ApplyDisplayConfig or UpdateCustomScaling where a test needs one step alone. Use replaces the
// machine and drops the driver object, so Open has to follow it before anything is read or put.
// After a request, SetCalls gives the arrays and flags the system received, Notices the begin and
// end escapes, and Current the arrangement read back. These logs belong to the machine and grow
// until Use replaces it. The constant holds the flags expected of an ordinary Put; a reapply goes
// without the save flag.
constexpr std::uint32_t kSaved = kSdcApply | kSdcUseSuppliedDisplayConfig | kSdcSaveToDatabase;

// A machine, a process and a driver object on them, replaced as a whole for
// each case of a table.
class ApplyTest : public ::testing::Test {
protected:
    // The driver object goes first because it was created on the old rig's machine and process
    // state. Afterwards driver is empty and machine points into the new rig; references taken from
    // the old machine are no longer valid.
    void Use(const char* name) {
        driver.Reset();
        rig = std::make_unique<Rig>(name);
        machine = rig->machine.get();
    }
    // Can be called again on the same machine, for which the earlier object is released first.
    // Changes to the machine that the new object should find at its creation, such as the system
    // version, must be made before.
    void Open() {
        driver.Reset();
        ASSERT_EQ(service::CreateDriverObject(*machine, rig->process, nullptr, IID_IOVODriver, driver.out()), S_OK);
    }
    // The cast relies on the object having been created by Open; without it the pointer is null.
    Context ctx() { return static_cast<service::COVODriver*>(driver.p)->context(); }

    OVO_DISPLAY_CONFIG Current() {
        OVO_DISPLAY_CONFIG config{};
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        EXPECT_EQ(driver->GetDeviceData(&guid, sizeof config, reinterpret_cast<unsigned char*>(&config)), S_OK);
        return config;
    }
    HRESULT Put(OVO_DISPLAY_CONFIG& config) {
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        return driver->PutDeviceData(&guid, sizeof config, reinterpret_cast<unsigned char*>(&config));
    }

    // Returns the machine's own list, not a copy, so the reference lasts only as long as the
    // current rig.
    const std::vector<sim::SimDisplayConfig::SetCall>& SetCalls() { return machine->simDisplayConfig().setCalls; }
    // The phases of the begin and end notices sent, in order.
    std::vector<std::uint8_t> Notices() {
        std::vector<std::uint8_t> phases;
        for (const sim::EscapeRecord* record : machine->kmd.Logged(ConfigChangeNoticeWire::kCode)) {
            // The byte at offset 4 of the notice's input is the phase, which the tests compare
            // with kChangeBegins and kChangeEnds.
            phases.push_back(record->in[4]);
        }
        return phases;
    }
    std::string Rejection() { return machine->simDisplayConfig().lastRejection; }

    // Members are destroyed in reverse order, so the process state goes before the machine it was
    // used with.
    struct Rig {
        explicit Rig(const char* name) : machine(sim::Machine::Named(name)) {}
        std::unique_ptr<sim::Machine> machine;
        driver::ProcessState process;
    };
    // Must stay declared before machine, whose initialiser reads it.
    std::unique_ptr<Rig> rig = std::make_unique<Rig>("default");
    sim::Machine* machine = rig->machine.get();
    ComPtr<IOVODriver> driver;

    // Releases the driver object while rig is still whole, independent of the order in which the
    // members are declared.
    ~ApplyTest() override { driver.Reset(); }
};

// Leaves the rectangle at zero, meaning that the caller gives no position.
OVO_DISPLAY_CONFIG_PATH Path(std::uint32_t bit, std::uint16_t width, std::uint16_t height, std::uint16_t refresh) {
    OVO_DISPLAY_CONFIG_PATH path{};
    path.displayBit = bit;
    path.width = width;
    path.height = height;
    path.refreshRate = refresh;
    path.colorDepth = 32;
    return path;
}

// Fills one entry for each path given and sets its rotation to none. Scaling is left open for the
// apply to complete. The number of paths is not checked, so it must not exceed what the block
// holds.
OVO_DISPLAY_CONFIG Config(std::uint32_t mode, std::initializer_list<OVO_DISPLAY_CONFIG_PATH> paths) {
    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = mode;
    std::size_t i = 0;
    for (const OVO_DISPLAY_CONFIG_PATH& path : paths) {
        config.paths[i] = path;
        config.rotation[i] = kRotationNone;
        ++i;
    }
    return config;
}

TEST_F(ApplyTest, AConfigurationEqualToTheCurrentOneIsLeftAloneUnlessReapplied) {
    Open();
    OVO_DISPLAY_CONFIG config = Current();
    // Separates the two possible reasons for an empty SetCalls: the log must grow during Put,
    // which shows that the driver was asked and the request not just dropped.
    const std::size_t escapes = machine->kmd.log.size();
    EXPECT_EQ(Put(config), S_OK);
    EXPECT_EQ(config.header.ErrorOccured, 0);
    EXPECT_TRUE(SetCalls().empty());
    EXPECT_TRUE(Notices().empty());
    EXPECT_GT(machine->kmd.log.size(), escapes) << "it was compared with the current configuration";

    config = Current();
    // Goes round Put to pass Reapply::Yes, which applies a block although it equals the current
    // configuration.
    EXPECT_TRUE(ApplyDisplayConfig(ctx(), config, Reapply::Yes));
    ASSERT_EQ(SetCalls().size(), 1u) << Rejection();
    // The mask leaves other flags out of the comparison: both required flags must be set and the
    // save flag must be clear.
    EXPECT_EQ(SetCalls()[0].flags & (kSdcApply | kSdcUseSuppliedDisplayConfig | kSdcSaveToDatabase),
              kSdcApply | kSdcUseSuppliedDisplayConfig)
        << "a reapply is not saved";
    // One pair in all, so the earlier Put, which changed nothing, sent no notice.
    EXPECT_EQ(Notices(), (std::vector<std::uint8_t>{kChangeBegins, kChangeEnds}));
    EXPECT_EQ(Current().paths[1].left, config.paths[1].left);
}

// The arrays SetDisplayConfig is given for each operating mode, on a machine
// that checks them as Windows does and applies them; a read afterwards shows
// the arrangement.
TEST_F(ApplyTest, ArraysForEachOperatingMode) {
    // The expected counts follow from how modes are shared. Each path has a target mode of its
    // own, placed before a source mode it introduces. Clone paths share the first path's source,
    // so two clones need 2 + 1 = 3 modes, with targets at 0 and 2 and the source at 1. Extended
    // paths have a source each, so two need 4 modes: the second path has its target at 2 and its
    // source at 3.
    struct Case {
        const char* machine;
        OVO_DISPLAY_CONFIG config;
        std::uint32_t paths;
        std::uint32_t modes;
        std::uint32_t extraFlags;
        // Per path: source id, source mode index, target mode index.
        std::vector<std::array<std::uint32_t, 3>> indices;
    };
    // The extra flags follow the kind of arrangement: clone and collage cases expect forced mode
    // enumeration and no optimisation, while plain single and extended cases expect neither.
    const std::vector<Case> cases = {
        {"default", Config(kOpModeSingle, {Path(0x1, 1680, 1050, 60)}), 1, 2, 0, {{0, 1, 0}}},
        {"default", Config(kOpModeClone, {Path(0x1, 1280, 1024, 60), Path(0x2, 1280, 1024, 60)}), 2, 3,
         kSdcForceModeEnumeration | kSdcNoOptimization, {{0, 1, 0}, {0, 1, 2}}},
        {"default", Config(kOpModeExtended, {Path(0x2, 1280, 1024, 75), Path(0x1, 1920, 1080, 60)}), 2, 4, 0,
         {{0, 1, 0}, {1, 3, 2}}},
        {"three-displays",
         Config(kOpModeExtended3, {Path(0x1, 1920, 1080, 60), Path(0x2, 1680, 1050, 60), Path(0x100, 1024, 768, 75)}),
         // Its third display is custom-scaled and stays so.
         3, 6, kSdcNoOptimization, {{0, 1, 0}, {1, 3, 2}, {2, 5, 4}}},
        {"three-displays",
         Config(kOpModeClone3, {Path(0x1, 1024, 768, 75), Path(0x2, 1024, 768, 75), Path(0x100, 1024, 768, 75)}), 3,
         4, kSdcForceModeEnumeration | kSdcNoOptimization, {{0, 1, 0}, {0, 1, 2}, {0, 1, 3}}},
        {"collage", Config(kOpModeCollage2Layout1, {Path(0x1, 1680, 1050, 60), Path(0x2, 1680, 1050, 60)}), 2, 3,
         kSdcForceModeEnumeration | kSdcNoOptimization, {{0, 1, 0}, {0, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " mode " + std::to_string(c.config.operatingMode));
        Use(c.machine);
        // The UIDs are those of the three displays the case asks for, bits 0x1, 0x2 and 0x100. The
        // arrangement is added to this case's machine alone, since Use builds a new one for each
        // case.
        if (c.config.operatingMode == kOpModeClone3) {
            // An adapter whose driver offers one desktop on three displays.
            machine->driverModel.modeLists.arrangements =
                std::vector<sim::SimSupportedArrangement>{{10, {0x01000100, 0x01000200, 0x03000300}}};
        }
        Open();
        // Put writes into the block it is given, so it gets a copy; the untouched request in the
        // table serves for the comparison after the read.
        OVO_DISPLAY_CONFIG config = c.config;
        ASSERT_EQ(Put(config), S_OK) << Rejection();
        ASSERT_EQ(SetCalls().size(), 1u);
        const auto& call = SetCalls()[0];
        EXPECT_EQ(call.paths.size(), c.paths);
        EXPECT_EQ(call.modes.size(), c.modes);
        EXPECT_EQ(call.flags, kSaved | c.extraFlags);
        for (std::size_t i = 0; i < c.indices.size(); ++i) {
            const DisplayConfigPath& path = call.paths[i];
            EXPECT_EQ(path.sourceId, c.indices[i][0]) << "path " << i;
            EXPECT_EQ(path.sourceModeIndex, c.indices[i][1]) << "path " << i;
            EXPECT_EQ(path.targetModeIndex, c.indices[i][2]) << "path " << i;
            EXPECT_EQ(path.flags, kPathActive);
            EXPECT_EQ(path.sourceAdapter, sim::kSimAdapterLuid) << "the LUID of the object's adapter";
            // The modes are found through the path's own indices, as the system finds them, so a
            // wrong index shows up here as a mode of the wrong kind or size.
            const DisplayConfigMode& source = call.modes[path.sourceModeIndex];
            EXPECT_EQ(source.infoType, kModeInfoTypeSource);
            EXPECT_EQ(source.width, config.paths[i].width);
            EXPECT_EQ(source.pixelFormat, 4u);
            const DisplayConfigMode& target = call.modes[path.targetModeIndex];
            EXPECT_EQ(target.infoType, kModeInfoTypeTarget);
            EXPECT_EQ(target.id, path.targetId);
            // A rate of 60 is expected as the fraction 60/1.
            EXPECT_EQ(path.refreshNumerator, config.paths[i].refreshRate) << "the driver's timing";
            EXPECT_EQ(path.refreshDenominator, 1u);
        }

        const OVO_DISPLAY_CONFIG now = Current();
        EXPECT_EQ(now.operatingMode, c.config.operatingMode);
        for (std::size_t i = 0; i < c.paths; ++i) {
            // Compared with the table's request and not with config, which Put may have completed.
            EXPECT_EQ(now.paths[i].displayBit, c.config.paths[i].displayBit) << "path " << i;
            EXPECT_EQ(now.paths[i].width, c.config.paths[i].width) << "path " << i;
            EXPECT_EQ(now.paths[i].refreshRate, c.config.paths[i].refreshRate) << "path " << i;
        }
        EXPECT_EQ(Notices(), (std::vector<std::uint8_t>{kChangeBegins, kChangeEnds}));
    }
}

TEST_F(ApplyTest, ExtendedDisplaysWithoutRectanglesArePlacedSideBySide) {
    Use("three-displays");
    Open();
    // The first display is narrower than the second: a third display at the
    // second one's width would lie over the second.
    OVO_DISPLAY_CONFIG config = Config(
        kOpModeExtended3, {Path(0x1, 1024, 768, 60), Path(0x2, 1920, 1080, 60), Path(0x100, 1280, 1024, 75)});
    config.paths[0].top = 0;
    ASSERT_EQ(Put(config), S_OK) << Rejection();
    const auto& call = SetCalls().at(0);
    // Each display starts where the one before it ends: 0, then 1024, then 1024 + 1920 = 2944.
    // Starting the third at 1920 would put it inside the second, which covers 1024 to 2944.
    EXPECT_EQ(call.modes[call.paths[1].sourceModeIndex].positionX, 1024);
    EXPECT_EQ(call.modes[call.paths[2].sourceModeIndex].positionX, 1024 + 1920);
    // The computed rectangle is also written back to the caller's block: 2944 to 4224.
    EXPECT_EQ(config.paths[2].left, 2944);
    EXPECT_EQ(config.paths[2].right, 2944 + 1280);

    const OVO_DISPLAY_CONFIG now = Current();
    EXPECT_EQ(now.paths[1].left, 1024);
    EXPECT_EQ(now.paths[2].left, 2944);
    EXPECT_EQ(now.paths[2].top, 0);
}

// A caller's rectangle at the end of the coordinate range: the display placed
// after it starts and ends at the range's end instead of overflowing.
TEST_F(ApplyTest, ADisplayPlacedAfterOneAtTheEndOfTheRangeStaysInIt) {
    Use("three-displays");
    Open();
    OVO_DISPLAY_CONFIG config = Config(
        kOpModeExtended3, {Path(0x1, 1024, 768, 60), Path(0x2, 1920, 1080, 60), Path(0x100, 1280, 1024, 75)});
    // This rectangle ends exactly at the largest 32-bit value, so the third display has no room
    // left: its start is already the limit, and adding its width of 1280 would overflow.
    config.paths[1].left = std::numeric_limits<std::int32_t>::max() - 100;
    config.paths[1].right = std::numeric_limits<std::int32_t>::max();
    config.paths[1].bottom = 1080;
    (void)Put(config);
    // Both edges stop at the limit, which leaves a rectangle without width. What Put returns is
    // not part of this test.
    EXPECT_EQ(config.paths[2].left, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(config.paths[2].right, std::numeric_limits<std::int32_t>::max());
}

TEST_F(ApplyTest, ScalingLeftOpenIsCompleted) {
    Open();
    // Supported: the display keeps its current scaling (aspect ratio kept).
    OVO_DISPLAY_CONFIG config = Config(kOpModeSingle, {Path(0x1, 1280, 1024, 60)});
    ASSERT_EQ(Put(config), S_OK) << Rejection();
    // The scaling the engine chose is written back to the block, so the caller sees what was
    // applied.
    EXPECT_EQ(config.scaling[0], kScalingAspectRatio);
    EXPECT_EQ(SetCalls().at(0).paths[0].scaling, 4u);

    // A display that supports no scaling at all gets none, and identity.
    machine->driverModel.topology.paths[0].scaling.caps = 0;
    // The mode differs from the one just applied, so this Put cannot be skipped as equal to the
    // current configuration.
    config = Config(kOpModeSingle, {Path(0x1, 1024, 768, 60)});
    ASSERT_EQ(Put(config), S_OK) << Rejection();
    EXPECT_EQ(config.scaling[0], kScalingNotGiven);
    // The second call, index 1, belongs to the second Put. The display has no scaling to offer, so
    // the system gets 1, identity, while the block says not given.
    EXPECT_EQ(SetCalls().at(1).paths[0].scaling, 1u);
}

// Escape 0x51 goes to a display entering or leaving custom scaling, and
// only such a display's UID is looked up.
TEST_F(ApplyTest, CustomScalingIsSentOnlyToTheDisplaysEnteringOrLeavingIt) {
    Open();
    const OVO_DISPLAY_CONFIG current = Current();
    std::uint64_t calls = machine->platformCalls;
    OVO_DISPLAY_CONFIG read{};
    ASSERT_TRUE(ReadCurrentConfig(ctx(), read));
    // The cost of one plain read of the configuration in platform calls. The cases that send
    // nothing are measured against it, so a single additional UID lookup would show.
    const std::uint64_t readCalls = machine->platformCalls - calls;

    struct Case {
        const char* name;
        std::uint32_t scaling;  // asked of the first display
        std::optional<std::uint32_t> enable;
    };
    // The order matters, since each case starts from what the one before left in the driver: the
    // first custom case enters, the second finds custom scaling on and sends it again, the next
    // leaves it, and the last finds nothing to undo.
    const Case cases[] = {
        {"nothing custom: nothing to send", current.scaling[0], std::nullopt},
        {"entering", kScalingCustom, kCustomScalingOn},
        {"staying", kScalingCustom, kCustomScalingOn},
        {"leaving", current.scaling[0], kCustomScalingOff},
        {"nothing custom again", current.scaling[0], std::nullopt},
    };
    for (const Case& c : cases) {
        // Built from the configuration read before the loop, so only the scaling and custom size
        // differ from it. The size is filled in for every case, also where it must not be used.
        OVO_DISPLAY_CONFIG block = current;
        block.scaling[0] = c.scaling;
        block.customX[0] = 1600;
        block.customY[0] = 900;
        const std::size_t sent = machine->kmd.Count(CustomScalingWire::kCode);
        calls = machine->platformCalls;
        const driver::Result result = UpdateCustomScaling(ctx(), block);
        const std::uint64_t made = machine->platformCalls - calls;
        if (!c.enable) {
            // Here E_FAIL means that there was nothing to send; the count of escapes and the
            // platform calls confirm that the work ended after the read.
            EXPECT_EQ(result.hr(), E_FAIL) << c.name;
            EXPECT_EQ(machine->kmd.Count(CustomScalingWire::kCode), sent) << c.name;
            EXPECT_EQ(made, readCalls) << c.name << ": the current configuration's read and nothing else";
            continue;
        }
        EXPECT_EQ(result.hr(), S_OK) << c.name;
        // Must hold before the last record is read below, because that record has to come from
        // this case.
        ASSERT_EQ(machine->kmd.Count(CustomScalingWire::kCode), sent + 1) << c.name;
        CustomScalingWire wire;
        const sim::EscapeRecord* record = machine->kmd.Logged(CustomScalingWire::kCode).back();
        ASSERT_EQ(record->in.size(), sizeof wire);
        std::memcpy(&wire, record->in.data(), sizeof wire);
        EXPECT_EQ(testing::Packed(wire.uid), driver::UidFromDeviceMask(ctx(), current.paths[0].displayBit)) << c.name;
        EXPECT_EQ(testing::Packed(wire.enable), *c.enable) << c.name;
        const bool on = *c.enable == kCustomScalingOn;
        // Switching off sends zeros, although the block still holds 1600 by 900.
        EXPECT_EQ(testing::Packed(wire.customX), on ? 1600u : 0u) << c.name;
        EXPECT_EQ(testing::Packed(wire.customY), on ? 900u : 0u) << c.name;
    }
}

TEST_F(ApplyTest, CloneAtNinetyAndTwoSeventyUsesTheWorkaroundAndRestoresItOnFailure) {
    // Set before Open, so the driver object is created on a machine that already has this rotation
    // behaviour.
    machine->driverModel.rotation.mixPair14 = true;
    Open();
    OVO_DISPLAY_CONFIG config = Config(kOpModeClone, {Path(0x1, 1280, 1024, 60), Path(0x2, 1280, 1024, 60)});
    config.rotation[0] = kRotation90;
    config.rotation[1] = kRotation270;
    ASSERT_EQ(Put(config), S_OK) << Rejection();
    const sim::SimParameter* workaround = machine->driverModel.FindParameter("Display1_EnableIDDC_WA");
    ASSERT_NE(workaround, nullptr);
    // The pair of 90 and 270 degrees switches the parameter on, and it stays on after a successful
    // apply.
    EXPECT_EQ(workaround->value, 1u);
    EXPECT_EQ(SetCalls().at(0).paths[1].rotation, 4u);

    // Back to upright, but the system refuses: the parameter returns to 1.
    machine->simDisplayConfig().setResult = kErrorGenFailure;
    config.rotation[0] = config.rotation[1] = kRotationNone;
    // The upright pair no longer needs the workaround, but since the system refuses the change,
    // the arrangement that does need it stays, and the parameter must fit that one.
    EXPECT_EQ(Put(config), E_FAIL);
    EXPECT_EQ(config.header.ErrorOccured, 1);
    // The system's own error code reaches the caller through the header, while Put returns the
    // general E_FAIL.
    EXPECT_EQ(config.header.LastSystemErrorVal, kErrorGenFailure);
    EXPECT_EQ(machine->driverModel.FindParameter("Display1_EnableIDDC_WA")->value, 1u);
    // Two notices for each of the two Puts: the end notice must be sent on the failing way out as
    // well.
    EXPECT_EQ(Notices().size(), 4u) << "begin and end also around the failed apply";
}

TEST_F(ApplyTest, PortraitPanelTurnsItsCloneCompanion) {
    Use("laptop-clone");
    machine->driverModel.portraitPanel = true;
    Open();
    OVO_DISPLAY_CONFIG config = Current();
    // Only the sizes are changed. The test asks for no turn, so the 270 degrees checked below for
    // path 1, in the block and in the system's array, are the apply's doing.
    config.paths[0].width = config.paths[1].width = 1280;
    config.paths[0].height = config.paths[1].height = 1024;
    ASSERT_EQ(Put(config), S_OK) << Rejection();
    EXPECT_EQ(config.rotation[1], kRotation270);
    EXPECT_EQ(SetCalls().at(0).paths[1].rotation, 4u);  // DISPLAYCONFIG_ROTATION_ROTATE270
}

TEST_F(ApplyTest, SingleDisplayStepAppliesTheFirstDisplayAloneFirst) {
    // The driver asks for the single-display step on every validation; the
    // nested applies go on to the CCD apply instead of asking again.
    sim::SimValidateAnswer single;
    single.result = kValidateNeedsSingleDisplayStep;
    // The answer stays in place for each later validation, so an apply that asked again inside the
    // step would start the same step over and over.
    machine->driverModel.modes.validate[OVO_VALIDATE_CFG] = single;
    Open();
    OVO_DISPLAY_CONFIG config = Config(kOpModeExtended, {Path(0x2, 1280, 1024, 75), Path(0x1, 1920, 1080, 60)});
    ASSERT_EQ(Put(config), S_OK) << Rejection();
    ASSERT_EQ(SetCalls().size(), 2u);
    EXPECT_EQ(SetCalls()[0].paths.size(), 1u);
    // Bit 0x2, the first path of the request, is UID 0x01000200. The legacy engine's step differs:
    // it sets the current first display alone.
    EXPECT_EQ(SetCalls()[0].paths[0].targetId, 0x01000200u) << "the caller's first display alone";
    EXPECT_EQ(SetCalls()[1].paths.size(), 2u);
    // The pairs are nested: the outer begin, a begin and end around the single display, a begin
    // and end around the full request, then the outer end.
    EXPECT_EQ(Notices(), (std::vector<std::uint8_t>{1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(Current().paths[0].displayBit, 0x2u);
}

// Path counts the driver's three path records cannot hold, in each answer
// the apply reads them from: nothing is read or written past the records or
// the caller's four paths, and nothing is applied on such an answer.
TEST_F(ApplyTest, DriverPathCountsPastItsRecordsAreNeverFollowed) {
    // Each case plants a path count in one kind of validation answer. The driver's records hold
    // three paths, so a count of 4 is the smallest that does not fit.
    struct Case {
        const char* what;
        std::uint32_t operation;
        std::uint32_t result;
        std::uint32_t pathCount;
    };
    const Case cases[] = {
        {"validate configuration, one path too many", OVO_VALIDATE_CFG, 1, 4},
        {"validate configuration, huge", OVO_VALIDATE_CFG, 1, 0xFFFFFFFF},
        {"validate mode naming a path to switch first", OVO_VALIDATE_MODE, kValidateSwitchPathFirst, 0xFFFFFFFF},
        {"advise mode with advice for every path", OVO_ADVISE_MODE, 0, 0x40000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use("three-displays");
        sim::SimValidateAnswer answer;
        answer.result = c.result;
        // All three real records ask for the step as well, so a loop that trusted the count would
        // have work to do on each of them before running past the end.
        answer.pathResults = {kValidateSwitchPathFirst, kValidateSwitchPathFirst, kValidateSwitchPathFirst};
        answer.pathCount = c.pathCount;
        answer.advisedModes.assign(3, sim::SimMode{640, 480, 32, 60});
        machine->driverModel.modes.validate[c.operation] = answer;
        // Advice is asked for after the mode itself was refused, so the validation before it must
        // answer 0 for the apply to get that far.
        if (c.operation == OVO_ADVISE_MODE) {
            sim::SimValidateAnswer refused;
            refused.result = 0;
            machine->driverModel.modes.validate[OVO_VALIDATE_MODE] = refused;
        }
        Open();
        const OVO_DISPLAY_CONFIG before = Current();
        OVO_DISPLAY_CONFIG config = before;
        config.paths[1].width = 1280;
        config.paths[1].height = 1024;
        config.paths[1].refreshRate = 75;
        // Also serves as a marker: it lies just after the three paths the driver knows, so a write
        // past them would change its width of 800.
        config.paths[3] = Path(0x8, 800, 600, 60);  // a fourth path the driver has no record for
        const HRESULT hr = Put(config);
        // The failure may be reported in either of two ways: as the result code, or as S_OK with
        // the error noted in the header.
        EXPECT_TRUE(hr == E_FAIL || (hr == S_OK && config.header.ErrorOccured == 1)) << std::hex << hr;
        const auto& asked = machine->driverModel.modes.validateRequests;
        // Guards against passing for the wrong reason: if the apply had stopped earlier, the
        // planted count would not have been tested at all.
        ASSERT_NE(std::find(asked.begin(), asked.end(), c.operation), asked.end()) << "the answer was never read";
        EXPECT_TRUE(SetCalls().empty()) << "applied on a corrupt answer";
        // The unary plus makes a temporary value, so the assertion does not bind a reference to
        // the member of the record itself.
        EXPECT_EQ(+config.paths[3].width, 800) << "the fourth path is the caller's";
        EXPECT_EQ(+Current().paths[1].width, +before.paths[1].width);
    }
}

TEST_F(ApplyTest, PathFirstStepKeepsTheNamedPathsModeForAFirstApply) {
    sim::SimValidateAnswer first;
    first.result = kValidateSwitchPathFirst;
    // Only the middle entry names its path, so path 1 is the one treated differently in the first
    // apply.
    first.pathResults = {1, kValidateSwitchPathFirst, 1};
    machine->driverModel.modes.validate[OVO_VALIDATE_MODE] = first;
    Open();
    OVO_DISPLAY_CONFIG config = Current();
    config.paths[1].width = 1024;
    config.paths[1].height = 768;
    config.paths[1].left = config.paths[1].right = config.paths[1].top = config.paths[1].bottom = 0;
    ASSERT_EQ(Put(config), S_OK) << Rejection();
    // Two applies although the planted answer stays in place: the step is made once and not
    // repeated for the full request.
    ASSERT_EQ(SetCalls().size(), 2u);
    const auto& step = SetCalls()[0];
    EXPECT_EQ(step.modes[step.paths[1].sourceModeIndex].width, 1280u) << "path 1 keeps its current mode";
    const auto& requested = SetCalls()[1];
    EXPECT_EQ(requested.modes[requested.paths[1].sourceModeIndex].width, 1024u);
    // One pair encloses both applies, unlike the single-display step, where each nested apply
    // sends its own.
    EXPECT_EQ(Notices(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(Current().paths[1].width, 1024);
}

TEST_F(ApplyTest, CollageBezelsAreClampedToTheDriversMaximum) {
    Use("collage");
    Open();
    OVO_DISPLAY_CONFIG config = Current();
    ASSERT_EQ(config.operatingMode, kOpModeCollage2Layout1);
    config.collage.dwEnableBezelCorrection = 1;
    // Of the two values only this one is too large: 5000 becomes 3840, while 12 passes unchanged.
    config.collage.bezelValues[0].lBezelX = 5000;  // the maximum is 1920 + 1920
    config.collage.bezelValues[0].lBezelY = 12;
    ASSERT_EQ(Put(config), S_OK) << Rejection();
    const auto sets = machine->kmd.Logged(CollageSetWire::kCode);
    ASSERT_EQ(sets.size(), 1u);
    CollageSetWire sent;
    std::memcpy(&sent, sets[0]->in.data(), sizeof sent);
    EXPECT_EQ(testing::Packed(sent.bezels[0].x), 3840);
    EXPECT_EQ(testing::Packed(sent.bezels[0].y), 12);
    EXPECT_EQ(testing::Packed(sent.layout), 1u);
    EXPECT_EQ(testing::Packed(sent.seams), 1u);
    // The driver model must have stored the clamped value too, not just received it.
    EXPECT_EQ(machine->driverModel.topology.bezels[0][0], 3840);

    // Without bezel correction the caller's bezels are cleared and zeros sent.
    config = Current();
    config.collage.dwEnableBezelCorrection = 0;
    config.collage.bezelValues[0].lBezelX = 40;
    // Called directly with Reapply::Yes, so the apply runs even if the block matches the current
    // configuration.
    ASSERT_EQ(ApplyDisplayConfig(ctx(), config, Reapply::Yes).hr(), S_OK) << Rejection();
    EXPECT_EQ(config.collage.bezelValues[0].lBezelX, 0);
    // The log still holds the first part's escape, so the last one is taken.
    std::memcpy(&sent, machine->kmd.Logged(CollageSetWire::kCode).back()->in.data(), sizeof sent);
    EXPECT_EQ(testing::Packed(sent.bezels[0].x), 0);
}

TEST_F(ApplyTest, AnUntranslatableCollageDisplayIsAnIncorrectDevice) {
    Use("collage");
    Open();
    OVO_DISPLAY_CONFIG config = Current();
    // No display of this machine has bit 0x8, so it has no UID to put into the collage.
    config.paths[1].displayBit = 0x8;
    EXPECT_EQ(Put(config), E_FAIL);
    EXPECT_EQ(config.header.ErrorOccured, 1);
    EXPECT_EQ(config.header.ExtendedError, OVOERROR_INCORRECT_DEVICE);
    // The error is found before the system is asked, so nothing has to be undone.
    EXPECT_TRUE(SetCalls().empty());
}

TEST_F(ApplyTest, AnUnsupportedModeIsRefusedAndChangesNothing) {
    Open();
    const nlohmann::json before = machine->driverModel.Save();
    // The second display does not offer this mode. The request gets as far as the simulated
    // system, which refuses it: hence the system error code and the recorded rejection below.
    OVO_DISPLAY_CONFIG config = Config(kOpModeSingle, {Path(0x2, 1920, 1080, 60)});
    EXPECT_EQ(Put(config), E_FAIL);
    EXPECT_EQ(config.header.ErrorOccured, 1);
    EXPECT_EQ(config.header.LastSystemErrorVal, kErrorInvalidParameter);
    EXPECT_FALSE(Rejection().empty());
    // Compares the topology alone, since other parts of the saved model may change during an
    // attempt.
    EXPECT_EQ(machine->driverModel.Save()["driver"]["topology"], before["driver"]["topology"]);
}

// Custom scaling is given to the driver before the system sets the
// arrangement: a refusal of either leaves the driver as it was.
TEST_F(ApplyTest, CustomScalingIsTakenBackWhenTheApplyFails) {
    Open();
    const nlohmann::json before = machine->driverModel.Save();
    OVO_DISPLAY_CONFIG config = Config(kOpModeSingle, {Path(0x1, 1280, 1024, 60)});
    config.scaling[0] = kScalingCustom;
    config.customX[0] = 1200;
    config.customY[0] = 960;

    // The driver refuses the custom scaling: the system is not asked.
    machine->kmd.FailEscape(CustomScalingWire::kCode, 1);
    // A copy takes the error and whatever else Put writes, so the second half starts from the
    // unchanged request.
    OVO_DISPLAY_CONFIG refused = config;
    EXPECT_EQ(Put(refused), E_FAIL);
    EXPECT_EQ(refused.header.ErrorOccured, 1);
    EXPECT_TRUE(SetCalls().empty());

    // The system refuses the arrangement: the driver's custom scaling is
    // switched back off, and the display has its own scaling again.
    machine->simDisplayConfig().setResult = kErrorGenFailure;
    EXPECT_EQ(Put(config), E_FAIL);
    // The count covers both Puts: one refused escape from the first, then on and off from the
    // second.
    EXPECT_EQ(machine->kmd.Count(CustomScalingWire::kCode), 3u) << "refused, on, off again";
    // The whole driver section is compared, so a custom size or switch left behind would be
    // noticed.
    EXPECT_EQ(machine->driverModel.Save()["driver"], before["driver"]);
}

TEST_F(ApplyTest, TheSimulatorLibraryAppliesInsteadOfTheSystem) {
    Open();
    int calls = 0;
    // The library's entries are set to lambdas without captures, which cannot reach the local
    // calls. A static pointer can be used without capture; it is assigned in a separate statement
    // so that a repeated run points it at its own counter.
    static int* counter;
    counter = &calls;
    ctx().object().simulator.doEsc = [](std::uint32_t, void*) { return 1; };
    ctx().object().simulator.setCurrConfig = [](void* payload) {
        ++*counter;
        // Succeeds, with 0, only when the byte at offset 24 of the payload is 1, and gives E_FAIL
        // otherwise. The S_OK from Put therefore also checks what the library was handed.
        return static_cast<const std::uint8_t*>(payload)[24] == 1 ? 0 : static_cast<int>(0x80004005u);
    };
    OVO_DISPLAY_CONFIG config = Config(kOpModeSingle, {Path(0x1, 1280, 1024, 60)});
    EXPECT_EQ(Put(config), S_OK);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(SetCalls().empty());
    EXPECT_TRUE(Notices().empty()) << "nothing else happens";
}

TEST_F(ApplyTest, RowEightPutTakesTheLegacyEngineUnderTheLegacyFlag) {
    // Set before Open, because the flag checked below is read from the newly created object.
    machine->simSystem().version = OsVersion{6, 0, 6002, 2};
    Open();
    ASSERT_TRUE(ctx().object().legacyDisplay);
    OVO_DISPLAY_CONFIG config = Config(kOpModeSingle, {Path(0x1, 1280, 1024, 60)});
    ASSERT_EQ(Put(config), S_OK) << machine->simKernelThunks().lastRefusal;
    EXPECT_TRUE(SetCalls().empty());
    // Exactly one change through the kernel thunks and no SetDisplayConfig call show which engine
    // handled the Put.
    EXPECT_EQ(machine->simKernelThunks().invalidations, 1);
    EXPECT_EQ(Current().operatingMode, kOpModeSingle);
}

}  // namespace
}  // namespace kelp::config
