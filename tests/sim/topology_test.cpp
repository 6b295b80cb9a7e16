// The simulated driver's arrangement and the simulated system's display
// configuration agree on every shipped machine.
#include "sim/display_config.h"
#include "sim/machine.h"
#include "sim/topology.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kelp::sim {
namespace {

using driver::ByteView;

// Names that Machine::Named takes. The first test runs its checks on each of them, so a new
// shipped machine is covered by adding its name here.
const char* const kMachines[] = {"default", "laptop", "laptop-extended", "laptop-clone",
                                 "three-displays", "tv", "collage"};

TEST(SimTopologyTest, DriverAndSystemReportTheSameArrangement) {
    for (const char* name : kMachines) {
        SCOPED_TRACE(name);
        auto machine = Machine::Named(name);
        // 504 bytes are an 8-byte prefix, a 16-byte header and room for three paths of 160 bytes:
        // 8 + 16 + 3 * 160.
        std::array<std::uint8_t, 504> payload{};
        ByteView view(payload.data(), payload.size());
        // The escape code goes into the payload's first word as well as into the call. The word at
        // offset 4 is the status that comes back, 0 for success.
        view.u32(0) = 0x59;
        ASSERT_EQ(machine->kmd.ReceiveFromLibrary(0x59, payload.data()), 0);
        EXPECT_EQ(view.u32(4), 0u);
        const std::uint32_t count = view.u32(8);
        ASSERT_GE(count, 1u);
        // The payload has room for three paths, so a larger count would send the loop below past
        // its end.
        ASSERT_LE(count, 3u);

        std::vector<platform::DisplayConfigPath> paths;
        std::vector<platform::DisplayConfigMode> modes;
        machine->simDisplayConfig().Current(&paths, &modes);
        ASSERT_EQ(paths.size(), count);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Path i starts at 24 + 160 * i, so the last possible one, i = 2, covers bytes 344 to
            // 503.
            ByteView path = view.sub(8 + 16 + 160 * i, 160);
            EXPECT_EQ(paths[i].targetId, path.u32(4)) << "path " << i;
            EXPECT_EQ(paths[i].sourceId, path.u32(0)) << "path " << i;
            // The mode indexes come from the code under test. Each is asserted to be in range
            // before it is used, so a wrong one fails the test and does not read outside the
            // vector.
            ASSERT_LT(paths[i].sourceModeIndex, modes.size());
            const platform::DisplayConfigMode& source = modes[paths[i].sourceModeIndex];
            EXPECT_EQ(source.infoType, platform::kModeInfoTypeSource);
            EXPECT_EQ(source.width, path.u16(16));
            EXPECT_EQ(source.height, path.u16(18));
            // The desktop position is the display device's.
            const auto mode = CurrentModeOf(machine->driverModel, path.u32(4));
            ASSERT_TRUE(mode.has_value());
            EXPECT_EQ(source.positionX, mode->x);
            EXPECT_EQ(source.positionY, mode->y);
            ASSERT_LT(paths[i].targetModeIndex, modes.size());
            EXPECT_EQ(modes[paths[i].targetModeIndex].id, path.u32(4));
        }
    }
}

// Two paths that show one source name the same source mode. Three modes are then one shared source
// and a target for each path, where laptop-extended in the next test has four.
TEST(SimTopologyTest, SharedSourcesShareOneSourceMode) {
    auto machine = Machine::Named("laptop-clone");
    std::vector<platform::DisplayConfigPath> paths;
    std::vector<platform::DisplayConfigMode> modes;
    machine->simDisplayConfig().Current(&paths, &modes);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].sourceModeIndex, paths[1].sourceModeIndex);
    EXPECT_EQ(modes.size(), 3u);
}

TEST(SimTopologyTest, QueryRefusesShortBuffers) {
    auto machine = Machine::Named("laptop-extended");
    platform::DisplayConfig& ccd = machine->displayConfig();
    std::uint32_t pathCount = 0;
    std::uint32_t modeCount = 0;
    ASSERT_EQ(ccd.GetBufferSizes(platform::kQdcOnlyActivePaths, &pathCount, &modeCount), 0u);
    EXPECT_EQ(pathCount, 2u);
    EXPECT_EQ(modeCount, 4u);
    std::vector<platform::DisplayConfigPath> paths(pathCount);
    std::vector<platform::DisplayConfigMode> modes(modeCount - 1);
    // The count passed to Query states the buffer's capacity. Only the modes are one short, 3 of
    // 4, while the paths fit exactly, so the refusal can come only from the mode buffer.
    std::uint32_t shortModes = modeCount - 1;
    EXPECT_EQ(ccd.Query(platform::kQdcOnlyActivePaths, &pathCount, paths.data(), &shortModes, modes.data()),
              platform::kErrorInsufficientBuffer);
}

// The state is loaded into a default-constructed Machine, and the results are compared with
// literals. A field that SaveState or LoadState drops therefore shows up as the default machine's
// value, unless that happens to be equal.
TEST(SimTopologyTest, TopologySurvivesSaveAndLoad) {
    auto machine = Machine::Named("collage");
    const nlohmann::json saved = machine->SaveState();
    Machine restored;
    restored.LoadState(saved);
    const SimTopology& topology = restored.driverModel.topology;
    ASSERT_EQ(topology.paths.size(), 2u);
    EXPECT_EQ(topology.paths[1].uid, 0x01000200u);
    EXPECT_EQ(topology.collageLayout, 1u);
    EXPECT_TRUE(topology.collageEnabled);
    EXPECT_TRUE(topology.bezelCorrection);
    EXPECT_EQ(topology.bezels[0][0], 24);
}

}  // namespace
}  // namespace kelp::sim
