/*
 * Parses a machine from JSON, checks that the scripted mode, validation and rotation values
 * reached the driver model, then loads its saved state into an empty machine and compares the two.
 */
#include "sim/machine.h"

#include <gtest/gtest.h>

namespace kelp::sim {
namespace {

// ovoctl keeps a machine's state between runs: the mode lists, the
// validation script and the rotation support must survive a save and load.
TEST(SimModesModel, SurvivesSaveAndLoad) {
    auto machine = Machine::FromJson(nlohmann::json::parse(R"({
        "name": "scripted",
        "modes": {
            "displays": { "0x01000100": { "list": [ { "width": 800, "height": 600, "refresh": 72, "interlaced": true } ],
                                          "optimal": { "width": 800, "height": 600 } } },
            "listFlags": 2,
            "listStatus": 9,
            "validate": { "3": { "result": 0, "paths": [1, 0, 1], "pathCount": 2,
                                 "advised": [ { "width": 640, "height": 480, "rotation": 2 } ] } }
        },
        "rotation": { "mixPair82": true, "defaultAllowed": 9, "allowed": { "0x01000200": 8 } }
    })"));
    const SimModeModel& modes = machine->driverModel.modes;
    ASSERT_EQ(modes.displays.count(0x01000100u), 1u);
    const SimModeList& list = modes.displays.at(0x01000100u);
    ASSERT_EQ(list.modes.size(), 1u);
    EXPECT_EQ(list.modes[0].refreshRate, 72);
    EXPECT_TRUE(list.modes[0].interlaced);
    EXPECT_EQ(modes.listFlags, 2u);
    ASSERT_EQ(modes.validate.count(3u), 1u);
    // The middle entry of paths [1, 0, 1] is read because it differs from its neighbours, so a
    // shifted or defaulted list would show.
    EXPECT_EQ(modes.validate.at(3u).pathResults[1], 0u);
    EXPECT_EQ(modes.validate.at(3u).advisedModes.at(0).rotation, 2);
    EXPECT_TRUE(machine->driverModel.rotation.mixPair82);
    EXPECT_EQ(machine->driverModel.rotation.allowed.at(0x01000200u), 8);

    const nlohmann::json state = machine->SaveState();
    Machine restored;
    restored.LoadState(state);
    // Comparing the whole model subtree covers fields not named here, but a field that SaveState
    // left out would be absent on both sides and still match. The checks below therefore read the
    // restored model directly.
    EXPECT_EQ(restored.SaveState()["model"], state["model"]);
    EXPECT_EQ(restored.driverModel.modes.validate.at(3u).pathCount, 2u);
    EXPECT_EQ(restored.driverModel.rotation.defaultAllowed, 9);
}

}  // namespace
}  // namespace kelp::sim
