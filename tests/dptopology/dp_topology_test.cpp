// DisplayPort topology through IOVODriver: the tree of a hub with
// daisy-chained monitors, a monitor straight on its output, a leaf's monitor
// name and the caller's choice of leaves, against the simulated driver and
// against driver answers and caller records a test writes itself.
#include "kelpdev/operations.h"
#include "platform/record_arrays.h"
#include "service/catalog.h"
#include "tests/support/fixture.h"
#include "wire/byte_view.h"
#include "wire/dp_topology.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace kelp::dptopology {
namespace {

using testing::ComPtr;

// The parent index of a branch or leaf that hangs directly on the port, with no branch device
// above it.
constexpr std::uint32_t kToPort = 0xFFFFFFFF;
// Never dereferenced: marks an array pointer the caller left in a record.
SAFEARRAY* const kCallersArray = reinterpret_cast<SAFEARRAY*>(std::uintptr_t{0x5AFEA000});

// Copies the records out, so the result stays usable after the array is destroyed. An array of
// another element size is reported as a test failure and gives an empty vector, so callers check
// the size before indexing. The array is read here, which is why kCallersArray must never be
// passed in.
template <typename T>
std::vector<T> Elements(SAFEARRAY* array) {
    std::vector<T> out;
    ULONG count = 0;
    if (!platform::RecordArrayElements(array, sizeof(T), &count)) {
        ADD_FAILURE() << "not an array of " << sizeof(T) << "-byte records";
        return out;
    }
    if (count == 0) return out;
    platform::ArrayData data(array);
    const auto* first = static_cast<const T*>(data.data());
    out.assign(first, first + count);
    return out;
}

// On failure the GUID stays zeroed, so the comparison in the test fails instead of the helper.
// SafeArrayGetRecordInfo hands out a counted reference, hence the Release.
GUID RecordGuidOf(SAFEARRAY* array) {
    IRecordInfo* info = nullptr;
    GUID guid{};
    if (SUCCEEDED(SafeArrayGetRecordInfo(array, &info)) && info != nullptr) {
        info->GetGuid(&guid);
        info->Release();
    }
    return guid;
}

// A caller's array of `count` leaf records, each from `make(i)`.
template <typename Make>
SAFEARRAY* LeafArray(ULONG count, Make make) {
    platform::RecordInfoRef info;
    EXPECT_EQ(info.Load(GUID_OVO_DP_TOPOLOGY_LEAF, platform::kLocaleNeutral), S_OK);
    SAFEARRAY* array = platform::CreateRecordArray(info.get(), count);
    // With a null array or no elements there is nothing to fill, and `make` is not called. The
    // array belongs to the test, which has to destroy it itself; TearDown knows only those that
    // came through Query.
    if (array != nullptr && count != 0) {
        platform::ArrayData data(array);
        auto* leaves = static_cast<OVO_DP_TOPOLOGY_LEAF*>(data.data());
        for (ULONG i = 0; i < count; ++i) leaves[i] = make(i);
    }
    return array;
}

// Zeroed leaves, for tests where the number of records matters and their contents do not.
SAFEARRAY* LeafArray(ULONG count) {
    return LeafArray(count, [](ULONG) { return OVO_DP_TOPOLOGY_LEAF{}; });
}

class DpTopologyTest : public testing::DriverTest {
protected:
    explicit DpTopologyTest(const char* machineName = "dp-mst") : DriverTest(machineName) {}

    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        // Creating the driver may log escapes of its own; the counts in the tests start from here.
        machine->kmd.log.clear();
    }
    void TearDown() override {
        for (OVO_GET_DP_TOPOLOGY& record : handedOut_) {
            // The count may be the caller's filler: after a refused first query it is still
            // 0xCDCDCDCD. The limit of 4 keeps the loop inside topologyList, and the marker check
            // below skips the entries that were never filled.
            for (ULONG i = 0; i < record.ulNumValidPorts && i < 4; ++i) {
                for (SAFEARRAY* array : {record.topologyList[i].Branches, record.topologyList[i].Leaves}) {
                    if (array != nullptr && array != kCallersArray) {
                        EXPECT_EQ(SafeArrayDestroy(array), S_OK);
                    }
                }
            }
        }
    }

    // The record a caller passes: its arrays the caller's, the rest marked.
    static OVO_GET_DP_TOPOLOGY CallersRecord() {
        OVO_GET_DP_TOPOLOGY record;
        std::memset(&record, 0xCD, sizeof record);
        // Left as 0xCD bytes, these pointers could not be told from real arrays, and TearDown
        // would try to destroy them. The marker also lets a test see whether a port entry was
        // written.
        for (OVO_DP_TOPOLOGY& port : record.topologyList) port.Branches = port.Leaves = kCallersArray;
        return record;
    }

    // GetCompleteDPTopology; the arrays it hands out are destroyed after the test.
    HRESULT Query(OVO_GET_DP_TOPOLOGY& record, bool details) {
        const HRESULT hr = driver->GetCompleteDPTopology(OVO_GUID_DP_TOPOLOGY, &record, details ? 1 : 0);
        // Stores a shallow copy whatever the result was, so arrays handed out before a failure are
        // freed too. A test must not destroy these arrays itself, or TearDown would destroy them a
        // second time.
        handedOut_.push_back(record);
        return hr;
    }

    // Copies the input bytes of each logged escape with this code, so they remain valid when the
    // log is cleared. In these tests 96 is the topology query, 97 sends the chosen leaves and 98
    // asks for a leaf's name.
    std::vector<std::vector<std::uint8_t>> Sent(std::uint32_t code) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const sim::EscapeRecord* record : machine->kmd.Logged(code)) out.push_back(record->in);
        return out;
    }

    // Changes made through this reference are seen by the next query; an index beyond the model's
    // ports throws.
    sim::SimDpPort& ModelPort(std::size_t i) { return machine->driverModel.dpTopology.ports.at(i); }

    ComPtr<IOVODriver> driver;

private:
    std::vector<OVO_GET_DP_TOPOLOGY> handedOut_;
};

// dp-mst: port INT_DP_B, an MST hub (branch 0) with a monitor on its second
// port (leaf 2) and on its first a monitor with an in-built branch (branch
// 1, leaf 0) that a second monitor is daisy-chained to (leaf 1).
class MstHubWithDaisyChain : public DpTopologyTest {};

// dp-single: port INT_DP_B with one monitor and no branch device, port
// INT_DP_C with nothing on it.
class DirectMonitorAndEmptyPort : public DpTopologyTest {
protected:
    DirectMonitorAndEmptyPort() : DpTopologyTest("dp-single") {}
};

TEST_F(MstHubWithDaisyChain, CountOnlyQueryFillsThePortCountAlone) {
    OVO_GET_DP_TOPOLOGY record = CallersRecord();
    // The record is filled with 0xCD and markers, so comparing it with this copy shows which
    // fields the call left alone.
    const OVO_GET_DP_TOPOLOGY before = record;
    ASSERT_EQ(Query(record, false), S_OK);
    EXPECT_EQ(record.ErrorInfo.ErrorOccured, 0);
    EXPECT_EQ(record.ErrorInfo.ExtendedErrorBstr, nullptr);
    EXPECT_EQ(record.ulNumValidPorts, 1u);
    EXPECT_EQ(record.Cmd, before.Cmd);
    EXPECT_EQ(record.bIsDPTopologyValid, before.bIsDPTopologyValid);
    EXPECT_EQ(std::memcmp(record.topologyList, before.topologyList, sizeof record.topologyList), 0);
    // One query of the header alone, stating its own size.
    const auto sent = Sent(96);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 92u);
    // ByteView wants a mutable pointer, hence the const_cast; the packet is only read here.
    driver::ByteView packet(const_cast<std::uint8_t*>(sent[0].data()), sent[0].size());
    EXPECT_EQ(packet.u32(0), 96u);
    EXPECT_EQ(packet.u32(88), 92u);
}

TEST_F(MstHubWithDaisyChain, DetailsGiveTheTreeAsRecordArrays) {
    OVO_GET_DP_TOPOLOGY record = CallersRecord();
    ASSERT_EQ(Query(record, true), S_OK);
    EXPECT_EQ(record.ErrorInfo.ErrorOccured, 0);
    ASSERT_EQ(record.ulNumValidPorts, 1u);
    const OVO_DP_TOPOLOGY& port = record.topologyList[0];
    EXPECT_EQ(port.ePortType, INT_DP_B);
    EXPECT_EQ(port.ulNumBranches, 2u);
    EXPECT_EQ(port.ulNumLeaves, 3u);
    // The port entries the caller did not get stay as they were.
    EXPECT_EQ(record.topologyList[1].Branches, kCallersArray);

    // Must pass before the arrays are examined, since the marker points at no real memory.
    ASSERT_NE(port.Branches, kCallersArray);
    EXPECT_EQ(RecordGuidOf(port.Branches), GUID_OVO_DP_TOPOLOGY_BRANCH);
    EXPECT_EQ(RecordGuidOf(port.Leaves), GUID_OVO_DP_TOPOLOGY_LEAF);
    LONG lower = -1;
    EXPECT_EQ(SafeArrayGetLBound(port.Leaves, 1, &lower), S_OK);
    EXPECT_EQ(lower, 0);
    // A lock left behind by the service would make the caller's SafeArrayDestroy fail with
    // DISP_E_ARRAYISLOCKED.
    EXPECT_EQ(port.Branches->cLocks, 0u);
    EXPECT_EQ(port.Leaves->cLocks, 0u);

    const auto branches = Elements<OVO_DP_TOPOLOGY_BRANCH>(port.Branches);
    ASSERT_EQ(branches.size(), 2u);
    // One link means the branch is attached to the port itself, so it needs no address byte. The
    // second branch is two links away and has one address byte: port 1 of the hub.
    EXPECT_EQ(branches[0].RelativeAddress.ucTotalLinkCount, 1);
    EXPECT_EQ(branches[0].ulParentBranchIndex, kToPort);
    EXPECT_EQ(branches[1].RelativeAddress.ucTotalLinkCount, 2);
    EXPECT_EQ(branches[1].RelativeAddress.ucAddress[0], 1);
    EXPECT_EQ(branches[1].ulParentBranchIndex, 0u);
    EXPECT_EQ(branches[1].bLoopDetected, 0);

    const auto leaves = Elements<OVO_DP_TOPOLOGY_LEAF>(port.Leaves);
    ASSERT_EQ(leaves.size(), 3u);
    // Three links take two address bytes: port 1 of the hub, then port 1 of the in-built branch.
    // The parent is therefore branch 1, not the hub.
    const OVO_DP_TOPOLOGY_LEAF& chained = leaves[1];
    EXPECT_EQ(chained.RelativeAddress.ucTotalLinkCount, 3);
    EXPECT_EQ(chained.RelativeAddress.ucAddress[0], 1);
    EXPECT_EQ(chained.RelativeAddress.ucAddress[1], 1);
    EXPECT_EQ(chained.ulParentBranchIndex, 1u);
    EXPECT_EQ(chained.bActiveDisplay, 1);
    EXPECT_EQ(chained.bOSAwareDisplay, 1);
    EXPECT_EQ(leaves[0].bHasInBuiltBranch, 1);
    EXPECT_EQ(leaves[2].ulParentBranchIndex, 0u);
    // The driver's records carry no leaf type and no name.
    for (const OVO_DP_TOPOLOGY_LEAF& leaf : leaves) {
        EXPECT_EQ(leaf.eLeafType, eUnknown);
        EXPECT_TRUE(std::all_of(std::begin(leaf.ucMonitorName), std::end(leaf.ucMonitorName),
                                [](BYTE b) { return b == 0; }));
    }

    // The full query, as its table lays it out: the port's branches right
    // after the 92-byte header, then its leaves.
    const auto sent = Sent(96);
    // The first query is the 92-byte header, which brings the counts; the second is sized from
    // those counts and brings the records.
    ASSERT_EQ(sent.size(), 2u);
    // 13 bytes per branch and 15 per leaf: 92 + 26 + 45 = 163. The leaves start after the two
    // branches, at 92 + 26 = 118, which is the leaf offset checked below.
    const std::uint32_t full = 92 + 13 * 2 + 15 * 3;
    ASSERT_EQ(sent[1].size(), full);
    driver::ByteView packet(const_cast<std::uint8_t*>(sent[1].data()), sent[1].size());
    EXPECT_EQ(packet.u32(0), 96u);
    // The port count. The five words from 8 to 27 then describe the first port, and the total size
    // closes the header at 88.
    EXPECT_EQ(packet.u32(4), 1u);
    EXPECT_EQ(packet.u32(8), 12u);   // port type
    EXPECT_EQ(packet.u32(12), 92u);  // branch offset
    EXPECT_EQ(packet.u32(16), 2u);
    EXPECT_EQ(packet.u32(20), 118u);  // leaf offset
    EXPECT_EQ(packet.u32(24), 3u);
    EXPECT_EQ(packet.u32(88), full);
}

TEST_F(DirectMonitorAndEmptyPort, PortsWithoutBranchesGetEmptyArrays) {
    OVO_GET_DP_TOPOLOGY record = CallersRecord();
    ASSERT_EQ(Query(record, true), S_OK);
    ASSERT_EQ(record.ulNumValidPorts, 2u);
    const OVO_DP_TOPOLOGY& direct = record.topologyList[0];
    const OVO_DP_TOPOLOGY& empty = record.topologyList[1];
    EXPECT_EQ(direct.ePortType, INT_DP_B);
    EXPECT_EQ(empty.ePortType, INT_DP_C);
    EXPECT_EQ(direct.ulNumBranches, 0u);
    EXPECT_EQ(empty.ulNumBranches, 0u);
    EXPECT_EQ(empty.ulNumLeaves, 0u);
    // Real, empty arrays rather than nulls or the caller's old pointers.
    for (SAFEARRAY* array : {direct.Branches, empty.Branches, empty.Leaves}) {
        // These checks are fatal because Elements reads the array, which neither null nor the
        // marker would survive.
        ASSERT_NE(array, nullptr);
        ASSERT_NE(array, kCallersArray);
    }
    // Elements also reports a wrong record size, so an empty array made for another size of record
    // would not pass.
    EXPECT_TRUE(Elements<OVO_DP_TOPOLOGY_BRANCH>(direct.Branches).empty());
    EXPECT_TRUE(Elements<OVO_DP_TOPOLOGY_BRANCH>(empty.Branches).empty());
    EXPECT_TRUE(Elements<OVO_DP_TOPOLOGY_LEAF>(empty.Leaves).empty());
    const auto leaves = Elements<OVO_DP_TOPOLOGY_LEAF>(direct.Leaves);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].RelativeAddress.ucTotalLinkCount, 1);
    EXPECT_EQ(leaves[0].ulParentBranchIndex, kToPort);
    // The last query has room for one leaf and no branch: 92 + 15 = 107 bytes.
    EXPECT_EQ(Sent(96).back().size(), 92u + 15u);
}

// Only the link count and seven address bytes cross to and from the driver.
TEST_F(MstHubWithDaisyChain, EighthAddressByteStaysBehind) {
    // Leaf 1 is the daisy-chained monitor. Eight links and eight different address bytes make it
    // visible which byte is dropped: the last one comes back as 0.
    sim::SimDpLeaf& deep = ModelPort(0).leaves[1];
    deep.address.links = 8;
    deep.address.bytes = {1, 2, 3, 4, 5, 6, 7, 8};

    OVO_GET_DP_TOPOLOGY record = CallersRecord();
    ASSERT_EQ(Query(record, true), S_OK);
    const auto leaves = Elements<OVO_DP_TOPOLOGY_LEAF>(record.topologyList[0].Leaves);
    ASSERT_EQ(leaves.size(), 3u);
    const std::array<BYTE, 8> read = std::to_array(leaves[1].RelativeAddress.ucAddress);
    EXPECT_EQ(read, (std::array<BYTE, 8>{1, 2, 3, 4, 5, 6, 7, 0}));

    // The caller's record with all eight bytes: the driver still finds the
    // leaf by the seven it is sent.
    OVO_DP_TOPOLOGY_LEAF caller = leaves[1];
    // Any value but the model's 8 would do; what matters is that 0xEE appears in neither packet
    // below and does not stop the lookup.
    caller.RelativeAddress.ucAddress[7] = 0xEE;
    OVO_GET_DP_LEAF_NAME name{};
    name.ePortType = INT_DP_B;
    name.leaf = caller;
    ASSERT_EQ(driver->GetLeafDeviceNames(OVO_GUID_DP_TOPOLOGY, &name), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(name.leaf.ucMonitorName), "CV-2710");
    const auto asked = Sent(98);
    ASSERT_EQ(asked.size(), 1u);
    // Byte 4 holds the link count and bytes 5 to 11 the address, so the parent index begins at 12,
    // where an eighth address byte would otherwise have been.
    EXPECT_EQ(std::vector<std::uint8_t>(asked[0].begin() + 4, asked[0].begin() + 12),
              (std::vector<std::uint8_t>{8, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(asked[0][12], 1);  // the parent index follows at once

    SAFEARRAY* chosen = LeafArray(1, [&](ULONG) { return caller; });
    OVO_SET_DP_TOPOLOGY set{};
    set.ePortType = INT_DP_B;
    set.ulNumLeaves = 1;
    set.Leaves = chosen;
    ASSERT_EQ(driver->SetDPTopology(OVO_GUID_DP_TOPOLOGY, &set), S_OK);
    const auto sent = Sent(97);
    ASSERT_EQ(sent.size(), 1u);
    // 20 bytes of header and one leaf record of 15.
    ASSERT_EQ(sent[0].size(), 35u);
    // The same layout, starting at 20: link count, seven address bytes, then the low byte of the
    // parent index, 1.
    EXPECT_EQ(std::vector<std::uint8_t>(sent[0].begin() + 20, sent[0].begin() + 29),
              (std::vector<std::uint8_t>{8, 1, 2, 3, 4, 5, 6, 7, 1}));
    EXPECT_EQ(SafeArrayDestroy(chosen), S_OK);
}

TEST_F(MstHubWithDaisyChain, OnlyTheReservedGuidIsAccepted) {
    // Three GUIDs known from elsewhere in the program and one made up: being a known GUID is not
    // enough for these methods.
    const GUID guids[] = {kelp::service::kOperationCatalog[0].guid, OVO_GUID_CURRENT_SYSTEM_CONFIG,
                          OVO_GUID_SYSTEM_VERSIONS, GUID{0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}}};
    for (const GUID& guid : guids) {
        OVO_GET_DP_TOPOLOGY topology = CallersRecord();
        // The topology query answers a foreign GUID with a different code from the other two
        // methods, and callers can tell them apart. It is called directly because a refused call
        // hands out no arrays to track.
        EXPECT_EQ(driver->GetCompleteDPTopology(guid, &topology, 1), E_UNSUPPORTED_OPERATION);
        // The record came in as 0xCD bytes, so a 0 here means the error block is reset even when
        // the GUID is refused, while the port entries stay untouched.
        EXPECT_EQ(topology.ErrorInfo.ErrorOccured, 0);
        EXPECT_EQ(topology.topologyList[0].Leaves, kCallersArray);

        OVO_GET_DP_LEAF_NAME name;
        std::memset(&name, 0xCD, sizeof name);
        // A pointer that is not a real string: the method has to overwrite it with null, not use
        // or free it.
        name.ErrorInfo.ExtendedErrorBstr = reinterpret_cast<BSTR>(std::uintptr_t{0xB5});
        EXPECT_EQ(driver->GetLeafDeviceNames(guid, &name), E_INVALIDARG);
        EXPECT_EQ(name.ErrorInfo.ErrorOccured, 0);
        EXPECT_EQ(name.ErrorInfo.ExtendedErrorBstr, nullptr);

        OVO_SET_DP_TOPOLOGY set{};
        // An empty leaf array with a count of 0 is valid input, so the array gives no reason for
        // the refusal.
        set.Leaves = LeafArray(0);
        EXPECT_EQ(driver->SetDPTopology(guid, &set), E_INVALIDARG);
        EXPECT_EQ(SafeArrayDestroy(set.Leaves), S_OK);
    }
    EXPECT_EQ(driver->GetCompleteDPTopology(OVO_GUID_DP_TOPOLOGY, nullptr, 1), E_POINTER);
    EXPECT_EQ(driver->GetLeafDeviceNames(OVO_GUID_DP_TOPOLOGY, nullptr), E_POINTER);
    EXPECT_EQ(driver->SetDPTopology(OVO_GUID_DP_TOPOLOGY, nullptr), E_POINTER);
    // Wrong GUIDs and null records are turned away before any escape is made.
    for (const std::uint32_t code : {96u, 97u, 98u}) EXPECT_EQ(machine->kmd.Count(code), 0u) << code;
}

TEST_F(MstHubWithDaisyChain, RefusedQueries) {
    // The first refusal is told in the header alone; the second, after the
    // caller was promised ports, fails the call.
    struct Case {
        const char* what;
        bool refuseFirst;
        HRESULT expected;
    };
    for (const Case c : {Case{"first", true, S_OK}, Case{"second", false, E_FAIL}}) {
        SCOPED_TRACE(c.what);
        machine->kmd.Inject(96, sim::Injection{.runHandler = true,
                                               .custom = [&](sim::KmdContext&, driver::ByteView payload) {
                                                   // Returning false refuses the escape. With
                                                   // refuseFirst the 92-byte query gives true != true,
                                                   // so it is refused. Without it that query gives true
                                                   // != false and passes, and the larger second one
                                                   // gives false != false and is refused.
                                                   return (payload.size() == 92) != c.refuseFirst;
                                               }});
        OVO_GET_DP_TOPOLOGY record = CallersRecord();
        record.ulNumValidPorts = 0xCDCDCDCD;
        EXPECT_EQ(Query(record, true), c.expected);
        EXPECT_EQ(record.ErrorInfo.ErrorOccured, 1);
        EXPECT_EQ(record.ErrorInfo.ExtendedError, OVOERROR_DRIVER_FAIL);
        // After a refused first query the caller's count is untouched. When the second is refused,
        // the count of 1 from the first has already been written, although no arrays were.
        EXPECT_EQ(record.ulNumValidPorts, c.refuseFirst ? 0xCDCDCDCDu : 1u);
        EXPECT_EQ(record.topologyList[0].Branches, kCallersArray);
        // The injection refers to this iteration's `c`, so it has to be gone before the loop moves
        // on.
        machine->kmd.ClearInjections();
    }
}

// Counts are the driver's word; none may take the service past the record
// or the packet, and one that claims more than it laid out is a corrupt
// answer, not a bigger tree.
TEST_F(MstHubWithDaisyChain, HostileCountsInTheDriversAnswers) {
    struct Case {
        const char* what;
        bool second;  // patch the full query's answer (else the first)
        std::size_t offset;
        std::uint32_t value;
        HRESULT expected;
        std::size_t queries;
        ULONG ports;
    };
    // Offset 4 is the port count, 16 and 24 the first port's branch and leaf counts. Too large a
    // port count is reported as 4, the record's capacity. A bad first answer stops after one
    // query. In the second answer 4 leaves exceed the 3 laid out and fail, but 2 leaves or 0 ports
    // are accepted, as the tree may shrink between the two queries.
    const Case cases[] = {
        {"five ports", false, 4, 5, E_FAIL, 1, 4},
        {"port count all ones", false, 4, 0xFFFFFFFF, E_FAIL, 1, 4},
        {"branch count all ones", false, 16, 0xFFFFFFFF, E_FAIL, 1, 1},
        {"leaves beyond any tree", false, 24, 5000, E_FAIL, 1, 1},
        {"more leaves than laid out", true, 24, 4, E_FAIL, 2, 1},
        {"more ports than laid out", true, 4, 2, E_FAIL, 2, 1},
        {"a leaf was unplugged", true, 24, 2, S_OK, 2, 1},
        {"the port went away", true, 4, 0, S_OK, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine->kmd.log.clear();
        machine->kmd.Inject(96, sim::Injection{.runHandler = true,
                                               .custom = [&](sim::KmdContext&, driver::ByteView payload) {
                                                   // Picks which answer to patch: for the 92-byte query
                                                   // the left side is false and matches second ==
                                                   // false; for the full query it is true. Handler and
                                                   // patch work together, so a single word differs from
                                                   // the model's answer.
                                                   if ((payload.size() != 92) == c.second) {
                                                       payload.u32(c.offset) = c.value;
                                                   }
                                                   return true;
                                               }});
        // The guard lies right behind the record, so writing a fifth port entry would show up in
        // it.
        struct Guarded {
            OVO_GET_DP_TOPOLOGY record;
            std::array<std::uint8_t, 64> guard;
        } caller;
        caller.record = CallersRecord();
        caller.guard.fill(0xA5);
        EXPECT_EQ(Query(caller.record, true), c.expected);
        EXPECT_EQ(caller.record.ErrorInfo.ErrorOccured, c.expected == S_OK ? 0 : 1);
        if (c.expected != S_OK) {
            EXPECT_EQ(caller.record.ErrorInfo.ExtendedError, OVOERROR_DRIVER_FAIL);
            // A corrupt answer is rejected before any array is handed out, so the caller's pointer
            // is still there.
            EXPECT_EQ(caller.record.topologyList[0].Leaves, kCallersArray);
        }
        EXPECT_EQ(caller.record.ulNumValidPorts, c.ports);
        EXPECT_EQ(machine->kmd.Count(96), c.queries);
        EXPECT_TRUE(std::all_of(caller.guard.begin(), caller.guard.end(), [](std::uint8_t b) { return b == 0xA5; }));
        // This applies to the unplugged leaf alone: the array must have the 2 leaves of the second
        // answer, not the 3 counted by the first.
        if (c.expected == S_OK && c.ports == 1) {
            EXPECT_EQ(Elements<OVO_DP_TOPOLOGY_LEAF>(caller.record.topologyList[0].Leaves).size(), c.value);
        }
        machine->kmd.ClearInjections();
    }
}

TEST_F(MstHubWithDaisyChain, LeafNamesComeFromTheDriver) {
    OVO_GET_DP_TOPOLOGY record = CallersRecord();
    ASSERT_EQ(Query(record, true), S_OK);
    const auto leaves = Elements<OVO_DP_TOPOLOGY_LEAF>(record.topologyList[0].Leaves);
    ASSERT_EQ(leaves.size(), 3u);

    struct Case {
        std::size_t leaf;
        const char* name;  // 13 bytes, unterminated when all are used
    };
    // The first name uses all 13 bytes; the second has 7 characters and is padded with six zeros.
    // That is why the names are compared with memcmp: the first has no terminator within its 13
    // bytes.
    for (const Case c : {Case{0, "CORVANE CV27Q"}, Case{2, "CV-2410\0\0\0\0\0\0"}}) {
        OVO_GET_DP_LEAF_NAME name{};
        name.ePortType = INT_DP_B;
        name.leaf = leaves[c.leaf];
        // The topology query gives leaves no type, so the caller's own choice is set here and must
        // reach the driver as the 2 at byte 37.
        name.leaf.eLeafType = eDVI_HDMI;
        ASSERT_EQ(driver->GetLeafDeviceNames(OVO_GUID_DP_TOPOLOGY, &name), S_OK);
        EXPECT_EQ(name.ErrorInfo.ErrorOccured, 0);
        EXPECT_EQ(std::memcmp(name.leaf.ucMonitorName, c.name, 13), 0) << c.name;
        // The packet: port type at 19, leaf type at 37, the leaf's flag bytes 0.
        const auto sent = Sent(98).back();
        ASSERT_EQ(sent.size(), 41u);
        driver::ByteView packet(const_cast<std::uint8_t*>(sent.data()), sent.size());
        EXPECT_EQ(packet.u32(19), 12u);
        EXPECT_EQ(packet.u32(37), 2u);
        // The OR is 0 only if all three bytes are. Leaf 0 has its in-built branch flag set, so
        // this shows the flags are not passed on.
        EXPECT_EQ(packet.u8(16) | packet.u8(17) | packet.u8(18), 0);
    }

    // A leaf the driver does not know: the name stays as the caller had it.
    OVO_GET_DP_LEAF_NAME unknown{};
    // The leaf's address is valid on INT_DP_B, but the model has no INT_DP_D port, so the lookup
    // fails.
    unknown.ePortType = INT_DP_D;
    unknown.leaf = leaves[0];
    std::memset(unknown.leaf.ucMonitorName, 'x', sizeof unknown.leaf.ucMonitorName);
    EXPECT_EQ(driver->GetLeafDeviceNames(OVO_GUID_DP_TOPOLOGY, &unknown), E_FAIL);
    EXPECT_EQ(unknown.ErrorInfo.ErrorOccured, 1);
    EXPECT_EQ(unknown.ErrorInfo.ExtendedError, OVOERROR_DRIVER_FAIL);
    EXPECT_EQ(unknown.leaf.ucMonitorName[0], 'x');
}

TEST_F(MstHubWithDaisyChain, NoLeavesSendATwentyBytePacket) {
    SAFEARRAY* none = LeafArray(0);
    OVO_SET_DP_TOPOLOGY set{};
    set.ePortType = INT_DP_B;
    set.Leaves = none;
    ASSERT_EQ(driver->SetDPTopology(OVO_GUID_DP_TOPOLOGY, &set), S_OK);
    EXPECT_EQ(set.ErrorInfo.ErrorOccured, 0);
    const auto sent = Sent(97);
    ASSERT_EQ(sent.size(), 1u);
    // Five little-endian words: the code 97, port type 12, the offset 20 where leaf records begin,
    // a leaf count of 0 and the total size, 20. With no leaves the last equals the offset.
    EXPECT_EQ(sent[0], (std::vector<std::uint8_t>{97, 0, 0, 0, 12, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0}));
    EXPECT_EQ(none->cLocks, 0u);
    EXPECT_EQ(SafeArrayDestroy(none), S_OK);
}

TEST_F(MstHubWithDaisyChain, ChosenLeavesReachTheDriver) {
    OVO_GET_DP_TOPOLOGY record = CallersRecord();
    ASSERT_EQ(Query(record, true), S_OK);
    const auto leaves = Elements<OVO_DP_TOPOLOGY_LEAF>(record.topologyList[0].Leaves);
    ASSERT_EQ(leaves.size(), 3u);

    // Three in the array, two sent: the daisy-chained monitor switched off
    // (flags travel as their low bytes) and the first one left on.
    SAFEARRAY* chosen = LeafArray(3, [&](ULONG i) {
        // Element 0 is the daisy-chained leaf 1; elements 1 and 2 are both leaf 0. The third lies
        // beyond ulNumLeaves and must not be sent.
        OVO_DP_TOPOLOGY_LEAF leaf = leaves[i == 0 ? 1 : 0];
        // Type and name are changed so that they would be noticed in the packet if they were sent.
        leaf.eLeafType = eVGA;
        leaf.ucMonitorName[0] = 'Z';
        // Nonzero as an integer, but its low byte is 0, so the driver is told that this leaf is
        // inactive.
        if (i == 0) leaf.bActiveDisplay = 0x100;
        return leaf;
    });
    OVO_SET_DP_TOPOLOGY set{};
    set.ePortType = INT_DP_B;
    set.ulNumLeaves = 2;
    set.Leaves = chosen;
    ASSERT_EQ(driver->SetDPTopology(OVO_GUID_DP_TOPOLOGY, &set), S_OK);
    EXPECT_EQ(chosen->cLocks, 0u);
    const auto sent = Sent(97);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 20u + 2 * 15);
    EXPECT_EQ(sent[0][12], 2);  // leaf count
    EXPECT_EQ(sent[0][16], 50);  // total size
    // Leaf record 0: link count, seven address bytes, parent, OS-aware,
    // active, in-built branch; no leaf type, no name.
    EXPECT_EQ(std::vector<std::uint8_t>(sent[0].begin() + 20, sent[0].begin() + 35),
              (std::vector<std::uint8_t>{3, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
    // The second record starts at 35, and its last byte, at 49, is the in-built branch flag: eight
    // address bytes with the link count, four for the parent, then OS-aware, active and in-built
    // at 12, 13 and 14.
    EXPECT_EQ(sent[0][20 + 15 + 14], 1);  // the first monitor's in-built branch

    // Confirms that the simulated driver applied the packet to the right leaves, and not just that
    // the bytes looked right.
    EXPECT_FALSE(ModelPort(0).leaves[1].active);
    EXPECT_TRUE(ModelPort(0).leaves[0].active);
    EXPECT_EQ(SafeArrayDestroy(chosen), S_OK);
}

TEST_F(MstHubWithDaisyChain, MismatchedLeafArraysAreRefusedBeforeAnythingIsSent) {
    platform::RecordInfoRef branchInfo;
    platform::RecordInfoRef pathInfo;
    ASSERT_EQ(branchInfo.Load(GUID_OVO_DP_TOPOLOGY_BRANCH, platform::kLocaleNeutral), S_OK);
    ASSERT_EQ(pathInfo.Load(GUID_OVO_PATH_INFO, platform::kLocaleNeutral), S_OK);
    // Two dimensions of two elements, each starting at 0: four proper leaf records, refused for
    // their shape alone.
    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    struct Case {
        const char* what;
        SAFEARRAY* array;
        ULONG count;
    };
    // A null array is refused even for a count of 0, unlike an empty one. The branch, path and
    // number arrays hold more elements than the count of 1 asks for, so it is the element type
    // that rules them out.
    const Case cases[] = {
        {"no array", nullptr, 0},
        {"no array for one leaf", nullptr, 1},
        {"fewer leaves than the count", LeafArray(3), 4},
        {"an empty array for one leaf", LeafArray(0), 1},
        {"a count far beyond the array", LeafArray(1), 0xFFFFFFFF},
        {"branch records", platform::CreateRecordArray(branchInfo.get(), 4), 1},
        {"path records", platform::CreateRecordArray(pathInfo.get(), 4), 1},
        {"numbers", SafeArrayCreateVector(VT_UI4, 0, 48), 1},
        {"two dimensions of leaves", [&] {
             platform::RecordInfoRef info;
             EXPECT_EQ(info.Load(GUID_OVO_DP_TOPOLOGY_LEAF, platform::kLocaleNeutral), S_OK);
             // The array keeps its own reference to the record info, so `info` may go out of scope
             // when the lambda returns.
             return SafeArrayCreateEx(VT_RECORD, 2, square, info.get());
         }(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OVO_SET_DP_TOPOLOGY set{};
        set.ePortType = INT_DP_B;
        set.ulNumLeaves = c.count;
        set.Leaves = c.array;
        EXPECT_EQ(driver->SetDPTopology(OVO_GUID_DP_TOPOLOGY, &set), E_INVALIDARG);
        EXPECT_EQ(set.ErrorInfo.ErrorOccured, 1);
        EXPECT_EQ(set.ErrorInfo.ExtendedError, OVOERROR_INVALID_PARAMETER);
        EXPECT_EQ(set.Leaves, c.array);
        if (c.array != nullptr) {
            // A refusal must not leave the array locked either, or the caller could not destroy it
            // on the next line.
            EXPECT_EQ(c.array->cLocks, 0u);
            EXPECT_EQ(SafeArrayDestroy(c.array), S_OK);
        }
    }
    // Checked once after the loop: not one of the cases reached the driver.
    EXPECT_EQ(machine->kmd.Count(97), 0u);
}

// Under the legacy display flag the three methods hold the object lock, as
// a Put always does: a Put from another thread waits until they are done.
TEST_F(MstHubWithDaisyChain, LegacyDisplayFlagSerialisesWithPuts) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "current");
        // Minor version 0 gives the legacy flag and 1 does not. It has to be set before NewDriver,
        // because the flag belongs to the new driver's object; the assertion below makes sure the
        // setup took effect.
        machine->simSystem().version.minor = legacy ? 0 : 1;
        driver = NewDriver();
        ASSERT_EQ(Impl(driver.p).object().legacyDisplay, legacy);
        for (const std::uint32_t code : {96u, 97u, 98u}) {
            SCOPED_TRACE(code);
            // Atomic because the Put thread sets it while the injection polls it.
            std::atomic<bool> putDone{false};
            bool putDoneInside = false;
            std::thread put;
            machine->kmd.Inject(code, sim::Injection{.runHandler = true,
                                                     .custom = [&](sim::KmdContext&, driver::ByteView) {
                                                         // Started from inside the escape, so the method
                                                         // under test is certainly still running and, in
                                                         // legacy mode, holding the lock.
                                                         put = std::thread([&] {
                                                             GUID unknown{};
                                                             unsigned char block[32] = {};
                                                             // The GUID and block are dummies and the result is
                                                             // ignored; the call only has to compete for the
                                                             // lock.
                                                             driver->PutDeviceData(&unknown, sizeof block, block);
                                                             putDone = true;
                                                         });
                                                         // Long enough for an unblocked Put to finish.
                                                         const auto until = std::chrono::steady_clock::now() +
                                                                            std::chrono::milliseconds(legacy ? 50 : 5000);
                                                         // In legacy mode the Put cannot finish, so the full
                                                         // 50 ms pass. Otherwise the loop ends as soon as the
                                                         // Put is done, and 5000 ms is just the ceiling for a
                                                         // slow machine.
                                                         while (!putDone && std::chrono::steady_clock::now() < until) {
                                                             std::this_thread::yield();
                                                         }
                                                         // Taken before the escape returns, because putDone
                                                         // itself turns true later in both modes.
                                                         putDoneInside = putDone;
                                                         return true;
                                                     }});
            if (code == 96) {
                OVO_GET_DP_TOPOLOGY record = CallersRecord();
                // A query without details sends a single escape. A second one would run the
                // injection again and assign to a thread that is still joinable, which ends the
                // process.
                Query(record, false);
            } else if (code == 97) {
                OVO_SET_DP_TOPOLOGY set{};
                set.ePortType = INT_DP_B;
                set.Leaves = LeafArray(0);
                driver->SetDPTopology(OVO_GUID_DP_TOPOLOGY, &set);
                SafeArrayDestroy(set.Leaves);
            } else {
                OVO_GET_DP_LEAF_NAME name{};
                name.ePortType = INT_DP_B;
                name.leaf.RelativeAddress.ucTotalLinkCount = 2;
                // Two links and address byte 2 name the monitor on the hub's second port, a leaf
                // the model has.
                name.leaf.RelativeAddress.ucAddress[0] = 2;
                driver->GetLeafDeviceNames(OVO_GUID_DP_TOPOLOGY, &name);
            }
            EXPECT_EQ(putDoneInside, !legacy);
            // The Put finishes once the method has let go of the lock.
            ASSERT_TRUE(put.joinable());
            // The thread uses putDone and the driver by reference, and destroying a joinable
            // std::thread terminates the process, so it is joined before this iteration ends.
            put.join();
            EXPECT_TRUE(putDone);
            // The injection holds references to this iteration's locals and must not outlive them.
            machine->kmd.ClearInjections();
        }
    }
}

}  // namespace
}  // namespace kelp::dptopology
