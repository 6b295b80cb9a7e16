// The simulated system's SetDisplayConfig: it refuses what Windows refuses,
// changes nothing then, and otherwise makes the arrangement the one both the
// system and the driver report; the driver's own change of arrangement
// (D3DKMTInvalidateActiveVidPn) does the same from a topology record.
#include "sim/arrangement.h"
#include "sim/display_config.h"
#include "sim/machine.h"
#include "sim/topology.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace kelp::sim {
namespace {

using namespace kelp::platform;

constexpr std::uint32_t kFirst = 0x01000100;   // 1920 x 1080 at 60 Hz
constexpr std::uint32_t kSecond = 0x01000200;  // 1280 x 1024 at 75 Hz
// Applies the given arrays without saving them to the database. Tests that validate or save put
// their own flags together.
constexpr std::uint32_t kSupplied = kSdcApply | kSdcUseSuppliedDisplayConfig;

// One display in an arrangement. The uid names the target and the source names the desktop it
// shows, so two rows with the same source are clones. Width and height are given before rotation.
// Rows can leave out the last two fields and get no rotation and the display's own scaling.
struct Wanted {
    std::uint32_t uid;
    std::uint32_t source;
    std::uint32_t width;
    std::uint32_t height;
    std::int32_t x;
    std::int32_t y;
    std::uint32_t refresh;
    std::uint32_t rotation = 1;  // DISPLAYCONFIG_ROTATION
    std::uint32_t scaling = 128;  // DISPLAYCONFIG_SCALING_PREFERRED: as the display has it
};

// Arrays as the apply engine builds them: per path a target mode, and a
// source mode per source, both of the display's own size.
SimCcdConfig Build(const std::vector<Wanted>& wanted) {
    SimCcdConfig config;
    // Modes are appended in row order. Two rows with their own sources give source, target,
    // source, target at indexes 0 to 3. Two clones give one source at 0 and targets at 1 and 2.
    for (const Wanted& w : wanted) {
        DisplayConfigPath path;
        path.sourceAdapter = path.targetAdapter = kSimAdapterLuid;
        path.sourceId = w.source;
        path.targetId = w.uid;
        path.rotation = w.rotation;
        path.scaling = w.scaling;
        path.refreshNumerator = w.refresh;
        path.refreshDenominator = 1;
        path.scanLineOrdering = 1;
        for (std::size_t m = 0; m < config.modes.size(); ++m) {
            // The type is tested as well as the id, because sources and targets are numbered
            // separately and share this one array.
            if (config.modes[m].infoType == kModeInfoTypeSource && config.modes[m].id == w.source) {
                path.sourceModeIndex = static_cast<std::uint32_t>(m);
            }
        }
        // Still invalid means no earlier row used this source; this relies on a new path starting
        // with that value. For a later clone the first row's size and position stand, and its own
        // x and y go unused.
        if (path.sourceModeIndex == kModeIndexInvalid) {
            DisplayConfigMode source;
            source.infoType = kModeInfoTypeSource;
            source.id = w.source;
            source.adapter = kSimAdapterLuid;
            source.width = w.width;
            source.height = w.height;
            source.pixelFormat = 4;
            source.positionX = w.x;
            source.positionY = w.y;
            // Taken before the push, when the size of the array is the index the new mode will
            // get.
            path.sourceModeIndex = static_cast<std::uint32_t>(config.modes.size());
            config.modes.push_back(source);
        }
        // Unlike the source mode, a target mode is added for every row, since each display has its
        // own timing even when it shares a desktop.
        DisplayConfigMode target;
        target.infoType = kModeInfoTypeTarget;
        target.id = w.uid;
        target.adapter = kSimAdapterLuid;
        target.activeWidth = w.width;
        target.activeHeight = w.height;
        target.vSyncNumerator = w.refresh;
        target.vSyncDenominator = 1;
        target.scanLineOrdering = 1;
        path.targetModeIndex = static_cast<std::uint32_t>(config.modes.size());
        config.modes.push_back(target);
        config.paths.push_back(path);
    }
    return config;
}

// Returns the system's error code unchanged, so tests can expect a refusal as well as a success.
// The counts come from the arrays themselves, so a bad index in a path is the caller's doing and
// not a wrong count.
std::uint32_t Set(Machine& machine, const SimCcdConfig& config, std::uint32_t flags = kSupplied) {
    return machine.simDisplayConfig().Set(static_cast<std::uint32_t>(config.paths.size()), config.paths.data(),
                                          static_cast<std::uint32_t>(config.modes.size()), config.modes.data(), flags);
}

SimCcdConfig Active(Machine& machine) { return machine.simDisplayConfig().Reported(kQdcOnlyActivePaths); }

// The second desktop starts at x = 1920, the right edge of the first, so the two touch without
// overlapping.
const SimCcdConfig kExtended = Build({{kFirst, 0, 1920, 1080, 0, 0, 60}, {kSecond, 1, 1280, 1024, 1920, 0, 75}});

TEST(SimSetDisplayConfigTest, RefusesWhatWindowsRefusesAndChangesNothing) {
    // The edit spoils the arrays and the flags spoil the request. A case that tests flags has an
    // empty edit, so the arrangement it passes is the unedited one.
    struct Case {
        const char* name;
        std::function<void(SimCcdConfig&)> edit;
        std::uint32_t flags = kSupplied;
    };
    // The edits count on the order in which Build lays out modes: 0 and 1 are the first path's
    // source and target, 2 and 3 the second's. So 4 is the first index out of range, index 1 names
    // a target mode, and modes[0] is the first source.
    const Case cases[] = {
        {"source mode index out of range", [](SimCcdConfig& c) { c.paths[1].sourceModeIndex = 9; }},
        {"target mode index out of range", [](SimCcdConfig& c) { c.paths[0].targetModeIndex = 4; }},
        {"source mode index naming a target mode", [](SimCcdConfig& c) { c.paths[0].sourceModeIndex = 1; }},
        {"no source mode", [](SimCcdConfig& c) { c.paths[0].sourceModeIndex = kModeIndexInvalid; }},
        {"a source the adapter does not have",
         [](SimCcdConfig& c) {
             // The path and its mode are renumbered together. Changing one of them would make the
             // two disagree, and the refusal could come from that instead of the unknown source.
             c.paths[1].sourceId = 7;
             c.modes[c.paths[1].sourceModeIndex].id = 7;
         }},
        {"a target that is no display",
         [](SimCcdConfig& c) {
             // Again both ids change, so that the unknown display is what is left to refuse.
             c.paths[1].targetId = 0x01000900;
             c.modes[c.paths[1].targetModeIndex].id = 0x01000900;
         }},
        {"one target on two paths",
         [](SimCcdConfig& c) {
             // The sources stay 0 and 1, so this is one display asked to show two desktops, not a
             // clone.
             c.paths[1].targetId = kFirst;
             c.modes[c.paths[1].targetModeIndex].id = kFirst;
         }},
        {"overlapping desktops", [](SimCcdConfig& c) { c.modes[c.paths[1].sourceModeIndex].positionX = 1000; }},
        {"no desktop at the origin",
         [](SimCcdConfig& c) {
             // Both desktops move by the same amount, to 8 and 1928. They still touch, and what is
             // missing is a desktop at the origin.
             for (DisplayConfigMode& m : c.modes) m.positionX += 8;
         }},
        {"a mode the display does not list",
         [](SimCcdConfig& c) {
             // Source and target get the new size together, so they agree with each other and the
             // size itself is what the second display cannot show.
             c.modes[c.paths[1].sourceModeIndex].width = 1920;
             c.modes[c.paths[1].sourceModeIndex].height = 1080;
             c.modes[c.paths[1].targetModeIndex].activeWidth = 1920;
             c.modes[c.paths[1].targetModeIndex].activeHeight = 1080;
         }},
        {"a refresh rate the display does not list", [](SimCcdConfig& c) { c.paths[0].refreshNumerator = 144; }},
        {"a colour depth the display does not list", [](SimCcdConfig& c) { c.modes[0].pixelFormat = 2; }},
        {"an unknown adapter", [](SimCcdConfig& c) { c.paths[0].sourceAdapter = c.paths[0].targetAdapter = {1, 2}; }},
        {"apply and validate at once", [](SimCcdConfig&) {}, kSupplied | kSdcValidate},
        {"neither apply nor validate", [](SimCcdConfig&) {}, kSdcUseSuppliedDisplayConfig},
        {"saving a validation", [](SimCcdConfig&) {}, kSdcValidate | kSdcUseSuppliedDisplayConfig | kSdcSaveToDatabase},
        {"a topology flag with supplied arrays", [](SimCcdConfig&) {}, kSupplied | 0x4},
        {"every path inactive",
         [](SimCcdConfig& c) {
             // Clearing the flags takes the active mark off the paths, which leaves an arrangement
             // with no display in use.
             for (DisplayConfigPath& p : c.paths) p.flags = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh machine per case, so a change that slipped through in one cannot disturb the
        // next.
        auto machine = Machine::Named("default");
        const SimCcdConfig before = Active(*machine);
        // The whole driver model as JSON, so a change in any saved part of it is caught and not
        // just one in the paths.
        const nlohmann::json model = machine->driverModel.Save();
        // Asks for 1024 x 768 on the second display, which is not what it shows at the start.
        // Applying the arrays by mistake would therefore alter the model.
        SimCcdConfig edited = Build({{kFirst, 0, 1920, 1080, 0, 0, 60}, {kSecond, 1, 1024, 768, 1920, 0, 75}});
        c.edit(edited);
        EXPECT_EQ(Set(*machine, edited, c.flags), kErrorInvalidParameter);
        // A refusal must leave a reason, which other tests print when a call they expect to
        // succeed fails.
        EXPECT_FALSE(machine->simDisplayConfig().lastRejection.empty());
        EXPECT_EQ(machine->driverModel.Save(), model) << "a refused change changes nothing";
        // The snapshot covers the driver's side; this compares what the system reports.
        EXPECT_EQ(Active(*machine).paths, before.paths);
    }
}

TEST(SimSetDisplayConfigTest, AppliesTheArrangementOnBothSides) {
    auto machine = Machine::Named("default");
    // The second monitor becomes the primary, at 1024 x 768, with the first
    // to its right.
    const SimCcdConfig wanted = Build({{kSecond, 0, 1024, 768, 0, 0, 60}, {kFirst, 1, 1680, 1050, 1024, 0, 60}});
    ASSERT_EQ(Set(*machine, wanted), kErrorSuccess) << machine->simDisplayConfig().lastRejection;

    // A reference, not a copy, so the later checks see the model as it is after each call.
    const DriverModel& model = machine->driverModel;
    ASSERT_EQ(model.topology.paths.size(), 2u);
    // Paths come in the order they were supplied, so the new primary is first.
    EXPECT_EQ(model.topology.paths[0].uid, kSecond);
    EXPECT_EQ(model.topology.paths[1].uid, kFirst);
    const auto second = CurrentModeOf(model, kSecond);
    const auto first = CurrentModeOf(model, kFirst);
    ASSERT_TRUE(second && first);
    EXPECT_EQ(std::tie(second->width, second->height, second->refreshRate, second->x), std::make_tuple(1024, 768, 60, 0));
    // The first display starts at x = 1024, the width of the desktop to its left.
    EXPECT_EQ(std::tie(first->width, first->height, first->x), std::make_tuple(1680, 1050, 1024));

    // The system reports it too: source 0 is "\\.\DISPLAY1", now the primary.
    DisplayMode shown;
    ASSERT_TRUE(machine->displayDevices().EnumDisplaySettings("\\\\.\\DISPLAY1", kEnumCurrentSettings, false, &shown));
    EXPECT_EQ(std::tie(shown.width, shown.height, shown.positionX), std::make_tuple(1024u, 768u, 0));
    // Source 0 now lies at the origin, and that makes its device the primary.
    EXPECT_TRUE(model.displayDevices[0].primary());
    EXPECT_FALSE(model.displayDevices[1].primary());
    const SimCcdConfig active = Active(*machine);
    ASSERT_EQ(active.paths.size(), 2u);
    EXPECT_EQ(active.paths[0].targetId, kSecond);
    EXPECT_EQ(active.modes[active.paths[1].sourceModeIndex].positionX, 1024);

    // Applying what is active again changes nothing.
    const nlohmann::json after = model.Save();
    // Feeds the reported arrays straight back in. This also checks that what the system reports is
    // valid input, with indexes and modes that Set accepts.
    ASSERT_EQ(Set(*machine, active), kErrorSuccess) << machine->simDisplayConfig().lastRejection;
    EXPECT_EQ(model.Save(), after);
}

TEST(SimSetDisplayConfigTest, ValidationChangesNothing) {
    auto machine = Machine::Named("default");
    const nlohmann::json before = machine->driverModel.Save();
    // One display at a size other than its current one, so a validation that applied it by mistake
    // would change the model.
    const SimCcdConfig single = Build({{kFirst, 0, 1280, 1024, 0, 0, 60}});
    EXPECT_EQ(Set(*machine, single, kSdcValidate | kSdcUseSuppliedDisplayConfig), kErrorSuccess);
    EXPECT_EQ(machine->driverModel.Save(), before);
}

TEST(SimSetDisplayConfigTest, TheDatabaseChangesOnlyWhenAskedToSave) {
    auto machine = Machine::Named("default");
    SimDisplayConfig& ccd = machine->simDisplayConfig();
    // Kept as a copy from before the first change, to compare with after an apply that does not
    // save.
    const SimCcdConfig original = ccd.Reported(kQdcDatabaseCurrent);

    ASSERT_EQ(Set(*machine, Build({{kFirst, 0, 1920, 1080, 0, 0, 60}})), kErrorSuccess);
    EXPECT_EQ(Active(*machine).paths.size(), 1u);
    EXPECT_EQ(ccd.Reported(kQdcDatabaseCurrent).paths, original.paths) << "not saved";

    // The save flag goes together with apply here, so the extended arrangement becomes both active
    // and stored.
    ASSERT_EQ(Set(*machine, kExtended, kSupplied | kSdcSaveToDatabase), kErrorSuccess);
    // Changes the active arrangement once more without saving. The database must still hold the
    // two paths of the step before, not this single one.
    ASSERT_EQ(Set(*machine, Build({{kSecond, 0, 1280, 1024, 0, 0, 75}})), kErrorSuccess);
    const SimCcdConfig saved = ccd.Reported(kQdcDatabaseCurrent);
    ASSERT_EQ(saved.paths.size(), 2u);
    EXPECT_EQ(saved.paths[1].targetId, kSecond);

    // The saved state of a tool run keeps the database.
    auto next = Machine::Named("default");
    // The state passes from one machine to another, so the database has to be part of what
    // SaveState writes.
    next->LoadState(machine->SaveState());
    EXPECT_EQ(next->simDisplayConfig().Reported(kQdcDatabaseCurrent).modes, saved.modes);
}

TEST(SimSetDisplayConfigTest, ADisplayThatLeavesKeepsItsScalingForItsReturn) {
    auto machine = Machine::Named("laptop-extended");
    constexpr std::uint32_t kPanel = 0x04000100;
    constexpr std::uint32_t kMonitor = 0x01000200;
    // Copied by value while the path exists. After the next call the display has no path, and a
    // pointer into the topology would be of no use.
    const SimScaling monitor = FindTopologyPath(machine->driverModel, kMonitor)->scaling;
    ASSERT_EQ(Set(*machine, Build({{kPanel, 0, 1920, 1080, 0, 0, 60}})), kErrorSuccess);
    // The display that was left out has no path in the driver's topology, so the driver has to
    // remember its scaling somewhere else.
    EXPECT_EQ(FindTopologyPath(machine->driverModel, kMonitor), nullptr);
    DisplayMode shown;
    EXPECT_FALSE(machine->displayDevices().EnumDisplaySettings("\\\\.\\DISPLAY2", kEnumCurrentSettings, false, &shown))
        << "a device without a desktop has no current settings";
    // The device stays in the list and only loses its desktop, so index 1 can still be used.
    EXPECT_FALSE(machine->driverModel.displayDevices[1].attached());

    auto next = Machine::Named("laptop-extended");
    // Moving to a second machine shows that the remembered scaling is in the saved state and not
    // just in the memory of the first.
    next->LoadState(machine->SaveState());
    // Build asks for the preferred scaling, which leaves the choice to what the display had. The
    // values checked below can then come from the remembered ones and not from this request.
    ASSERT_EQ(Set(*next, Build({{kPanel, 0, 1920, 1080, 0, 0, 60}, {kMonitor, 1, 1280, 1024, 1920, 0, 75}})),
              kErrorSuccess)
        << next->simDisplayConfig().lastRejection;
    const SimTopologyPath* back = FindTopologyPath(next->driverModel, kMonitor);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->scaling.caps, monitor.caps);
    EXPECT_EQ(back->scaling.current, monitor.current);
}

TEST(SimSetDisplayConfigTest, CloneDisplaysShareTheirDesktopButTurnOnTheirOwn) {
    auto machine = Machine::Named("laptop-clone");
    constexpr std::uint32_t kPanel = 0x04000100;
    constexpr std::uint32_t kMonitor = 0x01000200;
    // 90 degrees on the panel, 270 on the monitor (ROTATE90 = 2, ROTATE270 = 4).
    const SimCcdConfig clone = Build({{kPanel, 0, 1280, 1024, 0, 0, 60, 2}, {kMonitor, 0, 1280, 1024, 0, 0, 60, 4}});
    // Both rows name source 0, so the arrays hold one source mode for two paths while the rotation
    // stays with the path.
    ASSERT_EQ(Set(*machine, clone), kErrorSuccess) << machine->simDisplayConfig().lastRejection;
    const auto panel = CurrentModeOf(machine->driverModel, kPanel);
    const auto monitor = CurrentModeOf(machine->driverModel, kMonitor);
    ASSERT_TRUE(panel && monitor);
    // The driver's mode numbers rotations differently from the request: 2 on the panel reads back
    // as 1, while the monitor's 4 stays 4.
    EXPECT_EQ(panel->rotation, 1);
    EXPECT_EQ(monitor->rotation, 4);
    EXPECT_EQ(std::tie(panel->width, panel->height), std::make_tuple(1280, 1024)) << "the driver's mode";
    // The desktop takes the turned size, 1024 x 1280, while the driver's modes above keep 1280 x
    // 1024. Code that compares the two must allow for the swap.
    const DisplayMode& desktop = *machine->driverModel.displayDevices[0].current;
    EXPECT_EQ(std::tie(desktop.width, desktop.height), std::make_tuple(1024u, 1280u)) << "the desktop is turned";
    const SimCcdConfig active = Active(*machine);
    ASSERT_EQ(active.paths.size(), 2u);
    // The shared desktop comes back as a single source mode that both paths point to.
    EXPECT_EQ(active.paths[0].sourceModeIndex, active.paths[1].sourceModeIndex);
    // The system reports the rotation in the numbering of the request.
    EXPECT_EQ(active.paths[1].rotation, 4u);
}

// A topology record as the legacy engine hands it to the driver.
std::array<std::uint8_t, kSimTopologySize> Record(const std::vector<std::array<std::uint32_t, 5>>& paths) {
    std::array<std::uint8_t, kSimTopologySize> bytes{};
    driver::ByteView record(bytes.data(), bytes.size());
    // The path count comes first, and the paths start at byte 16. The array is zeroed, so bytes
    // not set here are 0.
    record.u32(0) = static_cast<std::uint32_t>(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto& [source, uid, width, height, refresh] = paths[i];
        // Path i starts at 16 + kSimPathSize * i, and the offsets below are relative to that
        // start.
        driver::ByteView path = record.sub(16 + kSimPathSize * i, kSimPathSize);
        path.u32(0) = source;
        path.u32(4) = uid;
        // Counted from 1, unlike the index i.
        path.u32(8) = static_cast<std::uint32_t>(i + 1);
        // Size, depth and refresh rate are 16-bit fields, so a larger number in the list would be
        // cut. No position is written, which leaves placing the desktops to the driver.
        path.u16(16) = static_cast<std::uint16_t>(width);
        path.u16(18) = static_cast<std::uint16_t>(height);
        path.u16(20) = 32;
        path.u16(22) = static_cast<std::uint16_t>(refresh);
        path.u32(24) = 1;
        path.u16(32) = 8;
    }
    return bytes;
}

TEST(SimVidPnTest, TheDriverTakesATopologyItCanSetAndRefusesOneItCannot) {
    auto machine = Machine::Named("default");
    DcHandle dc = machine->deviceContexts().CreateDC("DISPLAY", nullptr);
    AdapterHandle adapter = 0;
    AdapterLuid luid;
    // The handle opened here from the device context is what the later calls use to name the
    // adapter. The LUID that comes with it must be the one the simulated display arrays carry.
    ASSERT_EQ(machine->kernelThunks().OpenAdapterFromHdc(KernelThunkEntry("D3DKMTOpenAdapterFromHdc"), dc, &adapter,
                                                         &luid),
              kStatusSuccess);
    EXPECT_EQ(luid, kSimAdapterLuid);
    void* invalidate = KernelThunkEntry("D3DKMTInvalidateActiveVidPn");

    const nlohmann::json before = machine->driverModel.Save();
    // The same unknown uid as in the refusals above, this time through the driver's own entry.
    const auto unknown = Record({{0, 0x01000900, 1920, 1080, 60}});
    EXPECT_NE(machine->kernelThunks().InvalidateActiveVidPn(invalidate, adapter, unknown.data(), kSimTopologySize),
              kStatusSuccess);
    // The first path is fine and the second asks for a size its display does not list. The record
    // must be refused as a whole, with the good path not applied either.
    const auto badMode = Record({{0, kFirst, 1920, 1080, 60}, {1, kSecond, 1920, 1080, 60}});
    EXPECT_NE(machine->kernelThunks().InvalidateActiveVidPn(invalidate, adapter, badMode.data(), kSimTopologySize),
              kStatusSuccess);
    // Compared once after both refusals, so neither may have changed the model.
    EXPECT_EQ(machine->driverModel.Save(), before);

    // Both monitors side by side again, the second one first.
    const auto swapped = Record({{0, kSecond, 1280, 1024, 75}, {1, kFirst, 1920, 1080, 60}});
    ASSERT_EQ(machine->kernelThunks().InvalidateActiveVidPn(invalidate, adapter, swapped.data(), kSimTopologySize),
              kStatusSuccess)
        << machine->simKernelThunks().lastRefusal;
    const auto first = CurrentModeOf(machine->driverModel, kFirst);
    ASSERT_TRUE(first);
    // The record holds no positions. Desktops are placed in path order, so the first display
    // starts at 1280, the width of the second.
    EXPECT_EQ(first->x, 1280) << "the driver places the desktops side by side";
    EXPECT_EQ(machine->driverModel.topology.paths[0].uid, kSecond);
    // The adapter is closed before the device context it was opened from is deleted.
    machine->kernelThunks().CloseAdapter(KernelThunkEntry("D3DKMTCloseAdapter"), adapter);
    machine->deviceContexts().DeleteDC(dc);
}

}  // namespace
}  // namespace kelp::sim
