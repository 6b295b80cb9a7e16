// The DisplayPort topology escapes as the kernel-mode driver reads them:
// the topology query (96), the leaf selection (97) and the leaf monitor name
// (98), with the driver's packed branch and leaf records. Sent by
// dptopology/dp_topology.cpp and answered by sim/escape_dp_topology.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::dptopology {

// The packet has room for four port entries, and the caller's record for
// four topologies.
inline constexpr std::size_t kMaxPorts = 4;
// The driver's records carry seven of the caller's eight address bytes.
inline constexpr std::size_t kWireAddressBytes = 7;
inline constexpr std::size_t kMonitorNameBytes = 13;

// The largest topology packet the service asks for. A DisplayPort output
// drives a handful of branch devices and displays (a link carries at most 63
// streams); counts that add up to more than this are a corrupt answer, not a
// topology, and must not make the service allocate what they claim.
inline constexpr std::uint32_t kMaxTopologyPacketSize = 64 * 1024;

#pragma pack(push, 1)

struct DPBranchRecordWire {
    std::uint8_t totalLinkCount;
    std::uint8_t address[kWireAddressBytes];
    std::uint32_t parentBranchIndex;
    std::uint8_t loopDetected;
};
static_assert(sizeof(DPBranchRecordWire) == 13);
static_assert(offsetof(DPBranchRecordWire, totalLinkCount) == 0);
static_assert(offsetof(DPBranchRecordWire, address) == 1);
static_assert(offsetof(DPBranchRecordWire, parentBranchIndex) == 8);
static_assert(offsetof(DPBranchRecordWire, loopDetected) == 12);

struct DPLeafRecordWire {
    std::uint8_t totalLinkCount;
    std::uint8_t address[kWireAddressBytes];
    std::uint32_t parentBranchIndex;
    std::uint8_t osAwareDisplay;
    std::uint8_t activeDisplay;
    std::uint8_t hasInBuiltBranch;
};
static_assert(sizeof(DPLeafRecordWire) == 15);
static_assert(offsetof(DPLeafRecordWire, totalLinkCount) == 0);
static_assert(offsetof(DPLeafRecordWire, address) == 1);
static_assert(offsetof(DPLeafRecordWire, parentBranchIndex) == 8);
static_assert(offsetof(DPLeafRecordWire, osAwareDisplay) == 12);
static_assert(offsetof(DPLeafRecordWire, activeDisplay) == 13);
static_assert(offsetof(DPLeafRecordWire, hasInBuiltBranch) == 14);

// Where one port's records lie in the full topology packet (offsets from the
// packet's start).
struct DPPortEntryWire {
    std::uint32_t portType;  // an OVO_PORT_TYPES value
    std::uint32_t branchOffset;
    std::uint32_t branchCount;
    std::uint32_t leafOffset;
    std::uint32_t leafCount;
};
static_assert(sizeof(DPPortEntryWire) == 20);
static_assert(offsetof(DPPortEntryWire, portType) == 0);
static_assert(offsetof(DPPortEntryWire, branchOffset) == 4);
static_assert(offsetof(DPPortEntryWire, branchCount) == 8);
static_assert(offsetof(DPPortEntryWire, leafOffset) == 12);
static_assert(offsetof(DPPortEntryWire, leafCount) == 16);

// The topology query. Asked first as this header alone (the driver fills the
// port count, types and counts), then with the records behind it, each
// port's branches and then its leaves, in port order.
struct DPTopologyQueryWire {
    static constexpr std::uint32_t kCode = 96;
    std::uint32_t code;
    std::uint32_t portCount;
    DPPortEntryWire ports[kMaxPorts];
    std::uint32_t totalSize;
};
static_assert(sizeof(DPTopologyQueryWire) == 92);
static_assert(offsetof(DPTopologyQueryWire, code) == 0);
static_assert(offsetof(DPTopologyQueryWire, portCount) == 4);
static_assert(offsetof(DPTopologyQueryWire, ports) == 8);
static_assert(offsetof(DPTopologyQueryWire, totalSize) == 88);

// The caller's choice of leaves on one port: this header, then `leafCount`
// leaf records from `leafOffset` (always right behind the header).
struct DPSetTopologyWire {
    static constexpr std::uint32_t kCode = 97;
    std::uint32_t code;
    std::uint32_t portType;
    std::uint32_t leafOffset;
    std::uint32_t leafCount;
    std::uint32_t totalSize;
};
static_assert(sizeof(DPSetTopologyWire) == 20);
static_assert(offsetof(DPSetTopologyWire, code) == 0);
static_assert(offsetof(DPSetTopologyWire, portType) == 4);
static_assert(offsetof(DPSetTopologyWire, leafOffset) == 8);
static_assert(offsetof(DPSetTopologyWire, leafCount) == 12);
static_assert(offsetof(DPSetTopologyWire, totalSize) == 16);

// The monitor name of one leaf, found by its port, address and parent; the
// leaf record's flag bytes stay 0.
struct DPLeafNameWire {
    static constexpr std::uint32_t kCode = 98;
    std::uint32_t code;
    DPLeafRecordWire leaf;
    std::uint32_t portType;
    std::uint8_t monitorName[kMonitorNameBytes];  // out
    std::uint8_t reserved;
    std::uint32_t leafType;  // a DP_LEAFTYPE value
};
static_assert(sizeof(DPLeafNameWire) == 41);
static_assert(offsetof(DPLeafNameWire, code) == 0);
static_assert(offsetof(DPLeafNameWire, leaf) == 4);
static_assert(offsetof(DPLeafNameWire, portType) == 19);
static_assert(offsetof(DPLeafNameWire, monitorName) == 23);
static_assert(offsetof(DPLeafNameWire, reserved) == 36);
static_assert(offsetof(DPLeafNameWire, leafType) == 37);

#pragma pack(pop)

}  // namespace kelp::dptopology
