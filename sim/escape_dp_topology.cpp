// The DisplayPort trees behind the outputs: the topology query (96), the
// caller's choice of leaves (97) and a leaf's monitor name (98), answered
// from DriverModel::dpTopology. Answers dptopology/dp_topology.cpp.
#include "sim/escapes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelp::sim {

using driver::ByteView;
using dptopology::DPBranchRecordWire;
using dptopology::DPLeafNameWire;
using dptopology::DPLeafRecordWire;
using dptopology::DPSetTopologyWire;
using dptopology::DPTopologyQueryWire;
using dptopology::kMaxPorts;
using dptopology::kWireAddressBytes;

namespace {

// A template serves both branch and leaf records, which name these fields alike. The parent index
// is not part of the address and is left for the caller to set.
template <typename Wire>
void WriteAddress(const SimDpAddress& address, Wire& wire) {
    wire.totalLinkCount = address.links;
    std::memcpy(wire.address, address.bytes.data(), kWireAddressBytes);
}

// A record names a leaf by what it carries of the address (link count and
// seven bytes) and its parent branch.
template <typename Wire>
bool Names(const Wire& wire, const SimDpLeaf& leaf) {
    // All three parts must agree, as the same address bytes under another parent mean another
    // leaf. Address bytes beyond those on the wire cannot tell leaves apart; FindLeaf then takes
    // the first match.
    return wire.totalLinkCount == leaf.address.links &&
           std::memcmp(wire.address, leaf.address.bytes.data(), kWireAddressBytes) == 0 &&
           wire.parentBranchIndex == leaf.parent;
}

// The first port of the type is taken. The pointer refers into the model's vector, so it holds
// while no port is added or removed; the same goes for FindLeaf and a port's leaves.
SimDpPort* FindPort(DriverModel& model, std::uint32_t type) {
    for (SimDpPort& port : model.dpTopology.ports) {
        if (port.type == type) return &port;
    }
    return nullptr;
}

SimDpLeaf* FindLeaf(SimDpPort& port, const DPLeafRecordWire& wire) {
    for (SimDpLeaf& leaf : port.leaves) {
        if (Names(wire, leaf)) return &leaf;
    }
    return nullptr;
}

// Writes `count` records at `offset`; false when they do not fit the packet.
template <typename Record, typename Make>
bool WriteRecords(ByteView payload, std::uint32_t offset, std::size_t count, Make make) {
    // Records are built one at a time and copied straight into the payload, so those before a
    // failing one have already been written when this returns false. A count of zero succeeds
    // without looking at the offset.
    for (std::size_t i = 0; i < count; ++i) {
        const Record record = make(i);
        if (!payload.copyFrom(offset + i * sizeof record, &record, sizeof record)) return false;
    }
    return true;
}

SimDpAddress AddressFromJson(const nlohmann::json& j) {
    SimDpAddress address;
    const auto bytes = j.value("address", nlohmann::json::array());
    std::size_t n = 0;
    for (; n < bytes.size() && n < address.bytes.size(); ++n) {
        address.bytes[n] = static_cast<std::uint8_t>(JsonU32(bytes[n]));
    }
    // Without a "links" key, the link count is the number of address bytes read: an address of [1,
    // 2] gives 2. Bytes past the size of the address array are ignored and not counted.
    address.links = static_cast<std::uint8_t>(j.contains("links") ? JsonU32(j["links"]) : n);
    return address;
}

void AddressToJson(const SimDpAddress& address, nlohmann::json& j) {
    std::size_t used = address.bytes.size();
    while (used > 0 && address.bytes[used - 1] == 0) --used;
    // The link count is written on its own because trailing zero bytes are trimmed from the
    // address. The bytes 1, 0 with two links are saved as [1], from which a reader could infer no
    // more than one link.
    j["links"] = address.links;
    j["address"] = std::vector<unsigned>(address.bytes.begin(), address.bytes.begin() + static_cast<std::ptrdiff_t>(used));
}

std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

// The caller asks twice: first with the bare header to learn the counts, then with a larger packet
// whose offsets and counts say where the records go. The payload's size alone tells the two apart.
bool AnswerDpTopologyQuery(KmdContext& context, ByteView payload) {
    DPTopologyQueryWire query;
    if (!payload.copyTo(0, &query, sizeof query)) return false;
    const auto& ports = context.model.dpTopology.ports;
    // Ports past the size of the header's table are left out. This bound also keeps every index
    // into query.ports below valid, whatever port count the caller sends.
    const std::size_t known = std::min(ports.size(), kMaxPorts);

    // The first query is the header alone: the driver says how many ports
    // have a tree and how many records each needs.
    if (payload.size() == sizeof query) {
        query.portCount = static_cast<std::uint32_t>(known);
        for (std::size_t i = 0; i < known; ++i) {
            // The two zeros are the record offsets, which the caller fills in for its second
            // query.
            query.ports[i] = {ports[i].type, 0, static_cast<std::uint32_t>(ports[i].branches.size()), 0,
                              static_cast<std::uint32_t>(ports[i].leaves.size())};
        }
        return payload.copyFrom(0, &query, sizeof query);
    }

    // The full query: records at the offsets the service laid out, as many
    // as it made room for (the tree may have changed since it asked).
    if (query.totalSize != payload.size()) return false;
    // Ports are paired with the caller's entries by position, not by type; the type is written
    // into the entry below so the caller can see which port it got.
    const std::size_t answered = std::min<std::size_t>(known, query.portCount);
    for (std::size_t i = 0; i < answered; ++i) {
        auto& entry = query.ports[i];
        const SimDpPort& port = ports[i];
        // Each count is the smaller of what the port has now and what the caller left room for. If
        // a port grew from three leaves to five in between, three are returned; if it shrank to
        // two, two are.
        const std::size_t branches = std::min<std::size_t>(port.branches.size(), entry.branchCount);
        const std::size_t leaves = std::min<std::size_t>(port.leaves.size(), entry.leafCount);
        const bool fits =
            WriteRecords<DPBranchRecordWire>(payload, entry.branchOffset, branches, [&](std::size_t k) {
                const SimDpBranch& branch = port.branches[k];
                // Starting from a zeroed record keeps stray stack bytes out of the fields not set
                // here.
                DPBranchRecordWire wire{};
                WriteAddress(branch.address, wire);
                wire.parentBranchIndex = branch.parent;
                wire.loopDetected = branch.loop ? 1 : 0;
                return wire;
            }) &&
            WriteRecords<DPLeafRecordWire>(payload, entry.leafOffset, leaves, [&](std::size_t k) {
                const SimDpLeaf& leaf = port.leaves[k];
                DPLeafRecordWire wire{};
                WriteAddress(leaf.address, wire);
                wire.parentBranchIndex = leaf.parent;
                wire.osAwareDisplay = leaf.osAware ? 1 : 0;
                wire.activeDisplay = leaf.active ? 1 : 0;
                wire.hasInBuiltBranch = leaf.inBuiltBranch ? 1 : 0;
                return wire;
            });
        // A record that does not fit refuses the whole query. The header is changed just in the
        // local copy until the end, so the payload's header has not been updated at this point,
        // though some records may have been written.
        if (!fits) return false;
        entry.portType = port.type;
        // The counts go back as the number of records written, so the caller must read these and
        // not the ones it sent.
        entry.branchCount = static_cast<std::uint32_t>(branches);
        entry.leafCount = static_cast<std::uint32_t>(leaves);
    }
    query.portCount = static_cast<std::uint32_t>(answered);
    return payload.copyFrom(0, &query, sizeof query);
}

bool AnswerDpSetTopology(KmdContext& context, ByteView payload) {
    DPSetTopologyWire request;
    if (!payload.copyTo(0, &request, sizeof request)) return false;
    // The size the request states must equal the size that arrived, the same rule the full
    // topology query follows.
    if (request.totalSize != payload.size()) return false;
    SimDpPort* port = FindPort(context.model, request.portType);
    if (port == nullptr) return false;
    // Every leaf named must be one of the port's before any flag changes.
    std::vector<std::pair<SimDpLeaf*, DPLeafRecordWire>> chosen;
    // This pass changes nothing in the model; it resolves each record to a leaf and gives up at
    // the first that is cut off or unknown. Without it, a bad third record would leave the first
    // two already applied.
    for (std::uint32_t i = 0; i < request.leafCount; ++i) {
        DPLeafRecordWire wire;
        if (!payload.copyTo(request.leafOffset + std::size_t{i} * sizeof wire, &wire, sizeof wire)) return false;
        SimDpLeaf* leaf = FindLeaf(*port, wire);
        if (leaf == nullptr) return false;
        chosen.emplace_back(leaf, wire);
    }
    for (const auto& [leaf, wire] : chosen) {
        // Leaves the request does not name keep their flags, and an empty request succeeds without
        // a change. If a leaf is named twice, the later record wins.
        leaf->active = wire.activeDisplay != 0;
        leaf->osAware = wire.osAwareDisplay != 0;
    }
    return true;
}

bool AnswerDpLeafName(KmdContext& context, DPLeafNameWire& request) {
    SimDpPort* port = FindPort(context.model, request.portType);
    SimDpLeaf* leaf = port != nullptr ? FindLeaf(*port, request.leaf) : nullptr;
    if (leaf == nullptr) return false;
    // Clearing the field first keeps old bytes from following a shorter name. A name that fills
    // the field is copied without a terminator, so a reader must stop at the field's size.
    std::memset(request.monitorName, 0, sizeof request.monitorName);
    std::memcpy(request.monitorName, leaf->name.data(), std::min(leaf->name.size(), sizeof request.monitorName));
    return true;
}

// A machine without the section keeps the topology it has, whereas a section without ports empties
// it. The new topology is built apart and moved in last, so malformed input that throws leaves the
// old one whole.
void LoadDpTopology(DriverModel& model, const nlohmann::json& machine) {
    const auto driverSection = machine.find("driver");
    if (driverSection == machine.end()) return;
    const auto section = driverSection->find("dpTopology");
    if (section == driverSection->end()) return;
    SimDpTopology topology;
    for (const auto& p : section->value("ports", nlohmann::json::array())) {
        SimDpPort port;
        if (p.contains("type")) port.type = JsonU32(p["type"]);
        for (const auto& b : p.value("branches", nlohmann::json::array())) {
            SimDpBranch branch;
            branch.address = AddressFromJson(b);
            if (b.contains("parent")) branch.parent = JsonU32(b["parent"]);
            branch.loop = b.value("loop", false);
            port.branches.push_back(branch);
        }
        for (const auto& l : p.value("leaves", nlohmann::json::array())) {
            SimDpLeaf leaf;
            leaf.address = AddressFromJson(l);
            if (l.contains("parent")) leaf.parent = JsonU32(l["parent"]);
            // A leaf that says nothing about its state counts as known to the system and active.
            leaf.osAware = l.value("osAware", true);
            leaf.active = l.value("active", true);
            leaf.inBuiltBranch = l.value("inBuiltBranch", false);
            if (l.contains("type")) leaf.type = JsonU32(l["type"]);
            // A name longer than the driver's field is cut where a character
            // starts, not inside one (machine files are UTF-8).
            leaf.name = l.value("name", std::string());
            // The loop steps back while the first byte to be cut is a continuation byte (binary
            // 10xxxxxx). If the limit falls between the bytes C3 A9 of one character, the length
            // moves back to C3 and the whole character is dropped. A name that fits has length
            // equal to its size, so the loop does not run.
            std::size_t length = std::min(leaf.name.size(), dptopology::kMonitorNameBytes);
            while (length > 0 && length < leaf.name.size() &&
                   (static_cast<unsigned char>(leaf.name[length]) & 0xC0) == 0x80) {
                --length;
            }
            leaf.name.resize(length);
            port.leaves.push_back(std::move(leaf));
        }
        topology.ports.push_back(std::move(port));
    }
    model.dpTopology = std::move(topology);
}

// Every value LoadDpTopology reads is written out, even where it equals a default, so a reload
// does not depend on those defaults.
void SaveDpTopology(const DriverModel& model, nlohmann::json& machine) {
    nlohmann::json ports = nlohmann::json::array();
    for (const SimDpPort& port : model.dpTopology.ports) {
        nlohmann::json branches = nlohmann::json::array();
        for (const SimDpBranch& branch : port.branches) {
            nlohmann::json j = {{"parent", Hex32(branch.parent)}, {"loop", branch.loop}};
            AddressToJson(branch.address, j);
            branches.push_back(std::move(j));
        }
        nlohmann::json leaves = nlohmann::json::array();
        for (const SimDpLeaf& leaf : port.leaves) {
            nlohmann::json j = {{"parent", Hex32(leaf.parent)}, {"osAware", leaf.osAware},
                                {"active", leaf.active},        {"inBuiltBranch", leaf.inBuiltBranch},
                                {"type", leaf.type},            {"name", leaf.name}};
            AddressToJson(leaf.address, j);
            leaves.push_back(std::move(j));
        }
        ports.push_back({{"type", port.type}, {"branches", branches}, {"leaves", leaves}});
    }
    // The topology alone is replaced; other keys under "driver" stay, and the "driver" object is
    // created if the machine has none.
    machine["driver"]["dpTopology"] = {{"ports", ports}};
}

}  // namespace kelp::sim
