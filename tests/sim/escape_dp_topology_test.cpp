// The simulated driver's DisplayPort trees: kept across a save and load, and
// delivered through the simulator library, which learns a variable-length
// payload's size from the payload itself.
#include "sim/machine.h"
#include "wire/dp_topology.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kelp::sim {
namespace {

using dptopology::DPLeafRecordWire;
using dptopology::DPSetTopologyWire;
using dptopology::DPTopologyQueryWire;

std::unique_ptr<Machine> HubMachine() {
    return Machine::FromJson(nlohmann::json::parse(R"({
        "name": "hub",
        "driver": { "dpTopology": { "ports": [ { "type": 14,
            "branches": [ { "address": [], "links": 1, "loop": true } ],
            "leaves": [ { "address": [1, 2, 3, 4, 5, 6, 7, 8], "parent": 0, "active": false, "type": 3,
                          "name": "A NAME TOO LONG FOR THE FIELD" } ] } ] } }
    })"));
}

TEST(SimDpTopology, SurvivesSaveAndLoad) {
    auto machine = HubMachine();
    const SimDpTopology& topology = machine->driverModel.dpTopology;
    ASSERT_EQ(topology.ports.size(), 1u);
    const SimDpLeaf& leaf = topology.ports[0].leaves.at(0);
    EXPECT_EQ(leaf.address.links, 8);  // one link per address byte given
    EXPECT_EQ(leaf.address.bytes[7], 8);
    EXPECT_FALSE(leaf.active);
    EXPECT_EQ(leaf.name, "A NAME TOO LO");
    EXPECT_EQ(topology.ports[0].branches.at(0).parent, 0xFFFFFFFFu);
    EXPECT_TRUE(topology.ports[0].branches.at(0).loop);

    const nlohmann::json state = machine->SaveState();
    Machine restored;
    restored.LoadState(state);
    EXPECT_EQ(restored.SaveState()["model"], state["model"]);
    EXPECT_EQ(restored.driverModel.dpTopology.ports.at(0).leaves.at(0).address, leaf.address);
}

// "DoEsc" receives no size: the topology query and the leaf choice state
// theirs, and the library answers as many bytes as they say, no more.
TEST(SimDpTopology, LibraryTakesTheSizeThePayloadStates) {
    auto machine = HubMachine();
    Kmd& kmd = machine->kmd;

    // The full query of one port with one branch and one leaf, and a guard
    // the answer must not reach.
    std::vector<std::uint8_t> query(92 + 13 + 15 + 16, 0xA5);
    DPTopologyQueryWire header{};
    header.code = 96;
    header.portCount = 1;
    header.ports[0] = {14, 92, 1, 105, 1};
    header.totalSize = 92 + 13 + 15;
    std::memset(query.data(), 0, header.totalSize);
    std::memcpy(query.data(), &header, sizeof header);
    ASSERT_EQ(kmd.ReceiveFromLibrary(96, query.data()), 0);
    EXPECT_EQ(query[92 + 12], 1);  // the branch's loop flag
    EXPECT_EQ(query[105 + 1], 1);  // the leaf's first address byte
    for (std::size_t i = header.totalSize; i < query.size(); ++i) EXPECT_EQ(query[i], 0xA5) << i;

    // A choice that makes the leaf active.
    std::vector<std::uint8_t> choice(sizeof(DPSetTopologyWire) + sizeof(DPLeafRecordWire));
    const DPSetTopologyWire set{97, 14, 20, 1, static_cast<std::uint32_t>(choice.size())};
    DPLeafRecordWire leaf{8, {1, 2, 3, 4, 5, 6, 7}, 0, 1, 1, 0};
    std::memcpy(choice.data(), &set, sizeof set);
    std::memcpy(choice.data() + sizeof set, &leaf, sizeof leaf);
    ASSERT_EQ(kmd.ReceiveFromLibrary(97, choice.data()), 0);
    EXPECT_TRUE(machine->driverModel.dpTopology.ports[0].leaves[0].active);

    // A size beyond what the library believes is left to the driver.
    DPSetTopologyWire huge{97, 14, 20, 0, kMaxLibraryPayloadSize + 1};
    EXPECT_EQ(kmd.ReceiveFromLibrary(97, &huge), 1);
    // A leaf the port does not have is refused, and nothing changes.
    leaf.address[0] = 9;
    leaf.activeDisplay = 0;
    std::memcpy(choice.data() + sizeof set, &leaf, sizeof leaf);
    EXPECT_EQ(kmd.ReceiveFromLibrary(97, choice.data()), 1);
    EXPECT_TRUE(machine->driverModel.dpTopology.ports[0].leaves[0].active);
}

}  // namespace
}  // namespace kelp::sim
