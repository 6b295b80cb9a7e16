#include "dptopology/dp_topology.h"

#include "driver/escape.h"
#include "platform/record_arrays.h"
#include "wire/dp_topology.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace kelp::dptopology {

using driver::Result;

namespace {

// Locale 0: the neutral registration every installation of the type library has.
constexpr LCID kRecordLocale = platform::kLocaleNeutral;

// An answer the record or the packet cannot hold.
Result CorruptAnswer() { return Result::Failure(E_FAIL, OVOERROR_DRIVER_FAIL); }

// The full query's layout: the first answer's ports and counts, each port's
// records behind the header in port order, branches before leaves. Nothing
// when the counts add up to more than any topology needs.
bool LayOut(const DPTopologyQueryWire& first, DPTopologyQueryWire* full) {
    *full = driver::NewPayload<DPTopologyQueryWire>();
    full->portCount = first.portCount;
    std::uint64_t offset = sizeof(DPTopologyQueryWire);
    for (std::uint32_t i = 0; i < first.portCount; ++i) {
        const DPPortEntryWire& reported = first.ports[i];
        DPPortEntryWire& entry = full->ports[i];
        entry.portType = reported.portType;
        entry.branchCount = reported.branchCount;
        entry.leafCount = reported.leafCount;
        entry.branchOffset = static_cast<std::uint32_t>(offset);
        offset += std::uint64_t{sizeof(DPBranchRecordWire)} * reported.branchCount;
        if (offset > kMaxTopologyPacketSize) return false;
        entry.leafOffset = static_cast<std::uint32_t>(offset);
        offset += std::uint64_t{sizeof(DPLeafRecordWire)} * reported.leafCount;
        if (offset > kMaxTopologyPacketSize) return false;
    }
    full->totalSize = static_cast<std::uint32_t>(offset);
    return true;
}

template <typename Record>
Record RecordAt(const std::uint8_t* packet, std::uint32_t offset, std::uint32_t index) {
    Record record;
    std::memcpy(&record, packet + offset + std::size_t{index} * sizeof(Record), sizeof record);
    return record;
}

// Only the link count and seven address bytes travel; the caller's eighth
// byte stays behind, and comes back as the 0 of a fresh record.
template <typename Wire>
void AddressFromWire(const Wire& wire, DP_RELATIVEADDRESS& address) {
    address.ucTotalLinkCount = wire.totalLinkCount;
    std::memcpy(address.ucAddress, wire.address, kWireAddressBytes);
}

template <typename Wire>
void AddressToWire(const DP_RELATIVEADDRESS& address, Wire& wire) {
    wire.totalLinkCount = address.ucTotalLinkCount;
    std::memcpy(wire.address, address.ucAddress, kWireAddressBytes);
}

OVO_DP_TOPOLOGY_BRANCH BranchFromWire(const DPBranchRecordWire& wire) {
    OVO_DP_TOPOLOGY_BRANCH branch{};
    AddressFromWire(wire, branch.RelativeAddress);
    branch.ulParentBranchIndex = wire.parentBranchIndex;
    branch.bLoopDetected = wire.loopDetected;
    return branch;
}

// The driver's records carry neither a leaf type nor a monitor name; both
// stay 0 (GetLeafDeviceNames asks for the name).
OVO_DP_TOPOLOGY_LEAF LeafFromWire(const DPLeafRecordWire& wire) {
    OVO_DP_TOPOLOGY_LEAF leaf{};
    AddressFromWire(wire, leaf.RelativeAddress);
    leaf.ulParentBranchIndex = wire.parentBranchIndex;
    leaf.bOSAwareDisplay = wire.osAwareDisplay;
    leaf.bActiveDisplay = wire.activeDisplay;
    leaf.bHasInBuiltBranch = wire.hasInBuiltBranch;
    return leaf;
}

// The flags travel as their low bytes; what they mean is the driver's.
DPLeafRecordWire LeafToWire(const OVO_DP_TOPOLOGY_LEAF& leaf) {
    DPLeafRecordWire wire{};
    AddressToWire(leaf.RelativeAddress, wire);
    wire.parentBranchIndex = leaf.ulParentBranchIndex;
    wire.osAwareDisplay = static_cast<std::uint8_t>(leaf.bOSAwareDisplay);
    wire.activeDisplay = static_cast<std::uint8_t>(leaf.bActiveDisplay);
    wire.hasInBuiltBranch = static_cast<std::uint8_t>(leaf.bHasInBuiltBranch);
    return wire;
}

// A new array of `count` records, element i made by `make(i)`, handed to
// the caller in `*out`. The array is filled in place and given away as it
// is: a copy through the record information would drop the nested address
// record on some OLE implementations.
template <typename Element, typename Make>
Result MakeRecordArray(IRecordInfo* info, std::uint32_t count, SAFEARRAY** out, Make make) {
    SAFEARRAY* array = platform::CreateRecordArray(info, count);
    if (array == nullptr) return Result::Failure(E_OUTOFMEMORY);
    // A type library whose record is not the size of ours would be written past.
    if (SafeArrayGetElemsize(array) != sizeof(Element)) {
        SafeArrayDestroy(array);
        return Result::Failure(E_FAIL);
    }
    if (count != 0) {
        platform::ArrayData data(array);
        if (data.data() == nullptr) {
            // An access that succeeds without data is still no array to fill.
            const HRESULT hr = data.status();
            SafeArrayDestroy(array);
            return Result::Failure(hr);
        }
        auto* elements = static_cast<Element*>(data.data());
        for (std::uint32_t i = 0; i < count; ++i) elements[i] = make(i);
        if (const HRESULT hr = data.Release(); FAILED(hr)) {
            SafeArrayDestroy(array);
            return Result::Failure(hr);
        }
    }
    *out = array;
    return Result::Ok();
}

// Whether `array` is a one-dimensional array of leaf records; `elements`
// receives its element count.
bool IsLeafArray(SAFEARRAY* array, ULONG* elements) {
    if (!platform::RecordArrayElements(array, sizeof(OVO_DP_TOPOLOGY_LEAF), elements)) return false;
    IRecordInfo* info = nullptr;
    if (FAILED(SafeArrayGetRecordInfo(array, &info)) || info == nullptr) return false;
    GUID guid{};
    const bool leaves = SUCCEEDED(info->GetGuid(&guid)) && guid == GUID_OVO_DP_TOPOLOGY_LEAF;
    info->Release();
    return leaves;
}

}  // namespace

Result GetCompleteDPTopology(const driver::Context& ctx, OVO_GET_DP_TOPOLOGY& record, bool listDetails) {
    auto query = driver::NewPayload<DPTopologyQueryWire>();
    query.totalSize = sizeof query;
    if (const Result r = driver::SendEscape(ctx, query); !r) return r.WithHresult(S_OK);
    if (query.portCount > kMaxPorts) {
        record.ulNumValidPorts = static_cast<ULONG>(kMaxPorts);
        return CorruptAnswer();
    }
    record.ulNumValidPorts = query.portCount;
    if (!listDetails) return Result::Ok();

    DPTopologyQueryWire layout;
    if (!LayOut(query, &layout)) return CorruptAnswer();
    const std::unique_ptr<std::uint8_t[]> packet(new (std::nothrow) std::uint8_t[layout.totalSize]());
    if (packet == nullptr) return Result::Failure(E_OUTOFMEMORY, OVOERROR_OUT_OF_MEMORY);
    std::memcpy(packet.get(), &layout, sizeof layout);
    if (const Result r = driver::SendDriverEscape(ctx, DPTopologyQueryWire::kCode,
                                                  static_cast<std::int32_t>(layout.totalSize), packet.get());
        !r) {
        return r.WithHresult(E_FAIL);
    }

    // The driver answers in place, at the offsets it was given. Its counts
    // may have shrunk since the first answer (a display was unplugged), but
    // records beyond the ones laid out have no room in the packet.
    DPTopologyQueryWire answer;
    std::memcpy(&answer, packet.get(), sizeof answer);
    if (answer.portCount > layout.portCount) return CorruptAnswer();
    for (std::uint32_t i = 0; i < answer.portCount; ++i) {
        if (answer.ports[i].branchCount > layout.ports[i].branchCount ||
            answer.ports[i].leafCount > layout.ports[i].leafCount) {
            return CorruptAnswer();
        }
    }
    record.ulNumValidPorts = answer.portCount;

    platform::RecordInfoRef branchInfo;
    platform::RecordInfoRef leafInfo;
    if (const HRESULT hr = branchInfo.Load(GUID_OVO_DP_TOPOLOGY_BRANCH, kRecordLocale); FAILED(hr)) {
        return Result::Failure(hr);
    }
    if (const HRESULT hr = leafInfo.Load(GUID_OVO_DP_TOPOLOGY_LEAF, kRecordLocale); FAILED(hr)) {
        return Result::Failure(hr);
    }
    // Ports already filled stay filled when a later array fails; their
    // arrays are the caller's.
    for (std::uint32_t i = 0; i < answer.portCount; ++i) {
        const DPPortEntryWire& reported = answer.ports[i];
        const DPPortEntryWire& laidOut = layout.ports[i];
        OVO_DP_TOPOLOGY& port = record.topologyList[i];
        port.ePortType = static_cast<OVO_PORT_TYPES>(reported.portType);
        port.ulNumBranches = reported.branchCount;
        port.ulNumLeaves = reported.leafCount;
        if (const Result r = MakeRecordArray<OVO_DP_TOPOLOGY_BRANCH>(
                branchInfo.get(), reported.branchCount, &port.Branches,
                [&](std::uint32_t k) {
                    return BranchFromWire(RecordAt<DPBranchRecordWire>(packet.get(), laidOut.branchOffset, k));
                });
            !r) {
            return r;
        }
        if (const Result r = MakeRecordArray<OVO_DP_TOPOLOGY_LEAF>(
                leafInfo.get(), reported.leafCount, &port.Leaves,
                [&](std::uint32_t k) {
                    return LeafFromWire(RecordAt<DPLeafRecordWire>(packet.get(), laidOut.leafOffset, k));
                });
            !r) {
            return r;
        }
    }
    return Result::Ok();
}

Result GetLeafDeviceNames(const driver::Context& ctx, OVO_GET_DP_LEAF_NAME& record) {
    auto payload = driver::NewPayload<DPLeafNameWire>();
    // The driver finds the leaf by its port, address and parent; the flag
    // bytes stay 0.
    AddressToWire(record.leaf.RelativeAddress, payload.leaf);
    payload.leaf.parentBranchIndex = record.leaf.ulParentBranchIndex;
    payload.portType = static_cast<std::uint32_t>(record.ePortType);
    payload.leafType = static_cast<std::uint32_t>(record.leaf.eLeafType);
    if (const Result r = driver::SendEscape(ctx, payload); !r) return r;
    std::memcpy(record.leaf.ucMonitorName, payload.monitorName, kMonitorNameBytes);
    return Result::Ok();
}

Result SetDPTopology(const driver::Context& ctx, OVO_SET_DP_TOPOLOGY& record) {
    // The count is the caller's word about its own array: an array that is
    // not leaf records, or holds fewer than the count, would be read past.
    const std::uint32_t count = record.ulNumLeaves;
    ULONG elements = 0;
    if (!IsLeafArray(record.Leaves, &elements) || count > elements) {
        return Result::Failure(E_INVALIDARG, OVOERROR_INVALID_PARAMETER);
    }
    const std::uint64_t size = sizeof(DPSetTopologyWire) + std::uint64_t{sizeof(DPLeafRecordWire)} * count;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return Result::Failure(E_FAIL, OVOERROR_OUT_OF_MEMORY);
    }
    const std::unique_ptr<std::uint8_t[]> packet(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]());
    if (packet == nullptr) return Result::Failure(E_FAIL, OVOERROR_OUT_OF_MEMORY);

    auto header = driver::NewPayload<DPSetTopologyWire>();
    header.portType = static_cast<std::uint32_t>(record.ePortType);
    header.leafOffset = sizeof(DPSetTopologyWire);
    header.leafCount = count;
    header.totalSize = static_cast<std::uint32_t>(size);
    std::memcpy(packet.get(), &header, sizeof header);
    {
        platform::ArrayData data(record.Leaves);
        if (FAILED(data.status())) return Result::Failure(data.status());
        if (count != 0 && data.data() == nullptr) return Result::Failure(E_FAIL);
        const auto* leaves = static_cast<const OVO_DP_TOPOLOGY_LEAF*>(data.data());
        for (std::uint32_t i = 0; i < count; ++i) {
            const DPLeafRecordWire wire = LeafToWire(leaves[i]);
            std::memcpy(packet.get() + header.leafOffset + std::size_t{i} * sizeof wire, &wire, sizeof wire);
        }
    }
    return driver::SendDriverEscape(ctx, DPSetTopologyWire::kCode, static_cast<std::int32_t>(size), packet.get());
}

}  // namespace kelp::dptopology
