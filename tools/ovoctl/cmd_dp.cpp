// dp: the DisplayPort trees behind the outputs (GetCompleteDPTopology), drawn
// port by port with each branch device and display (leaf), its address and
// its monitor name (GetLeafDeviceNames); --json gives the records.
// dp set PORT [LEAF...]: the port's leaves sent back (SetDPTopology) with the
// named ones active and the others not.
#include "kelpdev/operations.h"
#include "platform/ole.h"
#include "platform/record_arrays.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/cmd_dp.h"
#include "tools/ovoctl/vocabulary.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {

// One output with its tree in flat form. Branches and leaves name their parent by its index in
// branches, so the order of that vector must not change. names and nameResults run parallel to
// leaves: ReadTopology adds one element to each per leaf, and readers use a single index for all
// three.
struct Port {
    OVO_PORT_TYPES type = UNKNOWN_PORT;
    std::vector<OVO_DP_TOPOLOGY_BRANCH> branches;
    std::vector<OVO_DP_TOPOLOGY_LEAF> leaves;
    // The monitor name of each leaf, and what the driver answered when asked.
    std::vector<std::string> names;
    // S_OK or a failure code, nothing else. An empty name with S_OK means that the driver answered
    // with no text.
    std::vector<HRESULT> nameResults;
};

// Success needs both a good hr and a zero ErrorOccured in header. validPorts is the driver's own
// number; ports can be shorter, because at most four are read and none are kept after a failure.
struct Topology {
    HRESULT hr = S_OK;
    OVODriver_ERROR header{};
    ULONG validPorts = 0;
    std::vector<Port> ports;
};

const char* PortTypeName(OVO_PORT_TYPES type) {
    // The enum value is the index, so the order of the names is fixed: 12 gives INT_DP_B.
    // ParsePort compares upper-cased user input with these names, so they must stay in capitals.
    static constexpr const char* kNames[] = {"ANALOG",     "DVOA",       "DVOB",       "DVOC",    "DVOD",
                                             "LVDS",       "INT_TVOUT",  "INT_HDMI_B", "INT_HDMI_C",
                                             "INT_HDMI_D", "INT_DVI",    "INT_DP_A",   "INT_DP_B",
                                             "INT_DP_C",   "INT_DP_D",   "TPV"};
    if (type == UNKNOWN_PORT) return "UNKNOWN_PORT";
    if (type >= 0 && static_cast<std::size_t>(type) < std::size(kNames)) return kNames[type];
    return "?";
}

// The records of a handed-out array, which the caller (we) then destroys.
template <typename T>
std::vector<T> TakeElements(SAFEARRAY* array) {
    // Copies the records, so the result stays valid after the array is gone. A null array gives an
    // empty vector. One whose elements do not pass the size check also gives an empty vector, but
    // it is still destroyed.
    std::vector<T> out;
    if (array == nullptr) return out;
    ULONG count = 0;
    if (platform::RecordArrayElements(array, sizeof(T), &count) && count != 0) {
        // The inner block ends the life of data before SafeArrayDestroy runs, since that call
        // refuses an array that is still locked.
        platform::ArrayData data(array);
        if (const auto* first = static_cast<const T*>(data.data())) out.assign(first, first + count);
    }
    SafeArrayDestroy(array);
    return out;
}

// The name bytes as text: up to 13 of them, not terminated when all are used.
std::string NameText(const BYTE (&name)[13]) { return TextFromBytes(name, sizeof name); }

// Works in two passes: first the ports and their arrays are taken over, then the driver is asked
// for the name of each leaf. A failed read returns with no ports, so the second pass has nothing
// to ask. Failure is reported in the result and not thrown; RunShow and RunSet each decide what to
// do with it.
Topology ReadTopology(IOVODriver& driver) {
    Topology topology;
    OVO_GET_DP_TOPOLOGY record{};
    topology.hr = driver.GetCompleteDPTopology(OVO_GUID_DP_TOPOLOGY, &record, 1);
    topology.header = record.ErrorInfo;
    // The copied header outlives record, so it gives up the string pointer; later users of the
    // header find null there.
    topology.header.ExtendedErrorBstr = nullptr;
    topology.validPorts = record.ulNumValidPorts;
    // The loop reads four entries at most, whatever number the driver reports.
    const ULONG ports = std::min<ULONG>(record.ulNumValidPorts, 4);
    for (ULONG i = 0; i < ports; ++i) {
        // On a failure only the ports already filled carry arrays; the
        // record started zeroed, so the others hold none.
        const OVO_DP_TOPOLOGY& entry = record.topologyList[i];
        Port port;
        port.type = entry.ePortType;
        // Both arrays are taken even after a failure, because TakeElements is also what frees
        // them. Only the line that stores the port depends on success.
        port.branches = TakeElements<OVO_DP_TOPOLOGY_BRANCH>(entry.Branches);
        port.leaves = TakeElements<OVO_DP_TOPOLOGY_LEAF>(entry.Leaves);
        if (SUCCEEDED(topology.hr) && topology.header.ErrorOccured == 0) topology.ports.push_back(std::move(port));
    }
    for (Port& port : topology.ports) {
        for (const OVO_DP_TOPOLOGY_LEAF& leaf : port.leaves) {
            OVO_GET_DP_LEAF_NAME request{};
            request.ePortType = port.type;
            // The driver gets the whole leaf record back to identify the display, and the name is
            // then read from the leaf inside the same request.
            request.leaf = leaf;
            const HRESULT hr = driver.GetLeafDeviceNames(OVO_GUID_DP_TOPOLOGY, &request);
            const bool named = SUCCEEDED(hr) && request.ErrorInfo.ErrorOccured == 0;
            port.names.push_back(named ? NameText(request.leaf.ucMonitorName) : std::string());
            // A call can succeed and still set ErrorOccured; that case is stored as E_FAIL. Other
            // success codes are stored as S_OK, so later code can simply compare with S_OK. One
            // leaf without a name does not spoil the rest of the tree.
            port.nameResults.push_back(named ? S_OK : (FAILED(hr) ? hr : E_FAIL));
        }
    }
    return topology;
}

// "1.8": the address bytes up to the last one in use, "-" for none.
std::string AddressText(const DP_RELATIVEADDRESS& address) {
    // Counting back from the end drops only the trailing zeros. The bytes 1, 8, 0, 0 give "1.8",
    // while 1, 0, 8 gives "1.0.8", as a zero in the middle is part of the path.
    std::size_t used = std::size(address.ucAddress);
    while (used > 0 && address.ucAddress[used - 1] == 0) --used;
    if (used == 0) return "-";
    std::string text;
    for (std::size_t i = 0; i < used; ++i) text += (i == 0 ? "" : ".") + std::to_string(address.ucAddress[i]);
    return text;
}

// Keeps every address byte, trailing zeros included, so a script sees the full record where
// AddressText shortens it.
nlohmann::json AddressJson(const DP_RELATIVEADDRESS& address) {
    return {{"ucTotalLinkCount", address.ucTotalLinkCount},
            {"ucAddress", std::vector<unsigned>(std::begin(address.ucAddress), std::end(address.ucAddress))}};
}

// Keeps the records flat, with parent indexes as the driver gave them; only TreePrinter turns them
// into a tree. After a failed read topologyList is empty, though ulNumValidPorts still shows the
// number the driver reported.
nlohmann::json TopologyJson(const Topology& topology) {
    nlohmann::json ports = nlohmann::json::array();
    for (const Port& port : topology.ports) {
        nlohmann::json branches = nlohmann::json::array();
        for (const OVO_DP_TOPOLOGY_BRANCH& b : port.branches) {
            branches.push_back({{"RelativeAddress", AddressJson(b.RelativeAddress)},
                                {"ulParentBranchIndex", b.ulParentBranchIndex},
                                {"bLoopDetected", b.bLoopDetected}});
        }
        nlohmann::json leaves = nlohmann::json::array();
        for (std::size_t i = 0; i < port.leaves.size(); ++i) {
            const OVO_DP_TOPOLOGY_LEAF& l = port.leaves[i];
            nlohmann::json leaf = {{"RelativeAddress", AddressJson(l.RelativeAddress)},
                                   {"eLeafType", l.eLeafType},
                                   {"ulParentBranchIndex", l.ulParentBranchIndex},
                                   {"bOSAwareDisplay", l.bOSAwareDisplay},
                                   {"bActiveDisplay", l.bActiveDisplay},
                                   {"bHasInBuiltBranch", l.bHasInBuiltBranch}};
            if (port.nameResults[i] == S_OK) {
                leaf["monitorName"] = port.names[i];
            } else {
                // null marks a name that could not be read, with the reason beside it, so it
                // differs from a display whose name is an empty string.
                leaf["monitorName"] = nullptr;
                leaf["monitorNameHresult"] = HresultName(port.nameResults[i]);
            }
            leaves.push_back(std::move(leaf));
        }
        ports.push_back({{"ePortType", port.type},
                         {"portTypeName", PortTypeName(port.type)},
                         {"ulNumBranches", port.branches.size()},
                         {"Branches", branches},
                         {"ulNumLeaves", port.leaves.size()},
                         {"Leaves", leaves}});
    }
    // The cast shows the code as an unsigned number: E_FAIL appears as 2147500037 and not as a
    // negative value.
    return {{"hresult", static_cast<std::uint32_t>(topology.hr)},
            {"hresultName", HresultName(topology.hr)},
            {"header", HeaderJson(topology.header)},
            {"ulNumValidPorts", topology.validPorts},
            {"topologyList", ports}};
}

// Zero takes the plural with "no": 0, 1 and 2 give "no leaves", "1 leaf" and "2 leaves".
std::string Plural(std::size_t n, const char* one, const char* many) {
    return n == 0 ? std::string("no ") + many : std::to_string(n) + " " + (n == 1 ? one : many);
}

// Draws one port's tree: each branch with the branches and leaves whose
// parent it is, from those that hang off the port. A parent index the driver
// gave that names no branch puts the entry at the port; a branch on a loop
// of parents is drawn once, where it is first met.
class TreePrinter {
public:
    TreePrinter(Report& report, const Port& port) : report_(report), port_(port), drawn_(port.branches.size(), false) {}

    void Print() {
        const ULONG branches = static_cast<ULONG>(port_.branches.size());
        // An index at or beyond the number of branches names no branch; 0xFFFFFFFF falls under
        // this as well. A branch that names itself is also put at the port. Leaves pass false,
        // because a leaf's number and a branch's number are unrelated and may be equal by chance.
        const auto atPort = [&](ULONG parent, bool isBranch, ULONG self) {
            return parent >= branches || (isBranch && parent == self);
        };
        for (ULONG b = 0; b < branches; ++b) {
            if (atPort(port_.branches[b].ulParentBranchIndex, true, b)) Branch(b, 1);
        }
        // Branches left over here have parents that lead round in a circle. If 0 has parent 1 and
        // 1 has parent 0, neither hangs off the port: Branch(0) is called here and draws 1 below
        // it, and 1 is then skipped.
        for (ULONG b = 0; b < branches; ++b) {
            if (!drawn_[b]) Branch(b, 1);  // only reachable through a loop
        }
        // By now every branch has been drawn once and has printed its own leaves, so only those
        // with no valid parent remain. Each leaf therefore appears exactly once.
        for (ULONG l = 0; l < port_.leaves.size(); ++l) {
            if (atPort(port_.leaves[l].ulParentBranchIndex, false, 0)) Leaf(l, 1);
        }
    }

private:
    static std::string Indent(int depth) { return std::string(static_cast<std::size_t>(2 * depth), ' '); }

    void Branch(ULONG index, int depth) {
        drawn_[index] = true;
        const OVO_DP_TOPOLOGY_BRANCH& branch = port_.branches[index];
        report_.Printf("%sbranch %u  links %u  address %s%s\n", Indent(depth).c_str(), static_cast<unsigned>(index),
                    branch.RelativeAddress.ucTotalLinkCount, AddressText(branch.RelativeAddress).c_str(),
                    branch.bLoopDetected != 0 ? "  loop detected" : "");
        for (ULONG b = 0; b < port_.branches.size(); ++b) {
            if (b != index && !drawn_[b] && port_.branches[b].ulParentBranchIndex == index) Branch(b, depth + 1);
        }
        for (ULONG l = 0; l < port_.leaves.size(); ++l) {
            if (port_.leaves[l].ulParentBranchIndex == index) Leaf(l, depth + 1);
        }
    }

    void Leaf(ULONG index, int depth) {
        const OVO_DP_TOPOLOGY_LEAF& leaf = port_.leaves[index];
        std::string flags;
        const auto add = [&](bool set, const char* text) {
            if (set) flags += (flags.empty() ? "" : ", ") + std::string(text);
        };
        add(leaf.bActiveDisplay != 0, "active");
        add(leaf.bOSAwareDisplay != 0, "OS-aware");
        add(leaf.bHasInBuiltBranch != 0, "in-built branch");
        const std::string name = port_.nameResults[index] == S_OK ? "\"" + port_.names[index] + "\""
                                                                   : "(no name: " + HresultName(port_.nameResults[index]) + ")";
        report_.Printf("%sleaf %u  links %u  address %s  %s%s%s\n", Indent(depth).c_str(), static_cast<unsigned>(index),
                    leaf.RelativeAddress.ucTotalLinkCount, AddressText(leaf.RelativeAddress).c_str(), name.c_str(),
                    flags.empty() ? "" : "  ", flags.c_str());
    }

    Report& report_;
    const Port& port_;
    // One mark per branch, by its index in port_.branches.
    std::vector<bool> drawn_;
};

}  // namespace

Report RunDpShow(Context& context) {
    const Topology topology = ReadTopology(context.session().driver());
    const Outcome outcome = OutcomeOfHeader(topology.hr, topology.header);
    Report report;
    report.json = TopologyJson(topology);
    if (!outcome.ok()) {
        report.exit = outcome.exit();
        report.Printf("DisplayPort topology: %s, ErrorOccured %d, LastSystemErrorVal %u, ExtendedError %d\n",
                    HresultText(topology.hr).c_str(), topology.header.ErrorOccured,
                    static_cast<unsigned>(topology.header.LastSystemErrorVal),
                    static_cast<int>(topology.header.ExtendedError));
        return report;
    }
    report.Printf("DisplayPort topology: %s\n", Plural(topology.ports.size(), "port", "ports").c_str());
    for (std::size_t i = 0; i < topology.ports.size(); ++i) {
        const Port& port = topology.ports[i];
        report.Printf("port %zu  %s (%d)  %s, %s\n", i, PortTypeName(port.type), static_cast<int>(port.type),
                      Plural(port.branches.size(), "branch", "branches").c_str(),
                      Plural(port.leaves.size(), "leaf", "leaves").c_str());
        TreePrinter(report, port).Print();
    }
    return report;
}

namespace {

// A port as `dp` lists it: its position, or its type's name.
std::size_t ParsePort(const std::string& text, const Topology& topology) {
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < topology.ports.size(); ++i) {
        if (upper == PortTypeName(topology.ports[i].type)) return i;
    }
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
        text.size() < 4 && std::stoul(text) < topology.ports.size()) {
        return std::stoul(text);
    }
    std::string known;
    for (std::size_t i = 0; i < topology.ports.size(); ++i) {
        known += (i == 0 ? "" : ", ") + std::to_string(i) + " " + PortTypeName(topology.ports[i].type);
    }
    throw UsageError("no DisplayPort port " + Quoted(text) + " (" + (known.empty() ? "the driver reports none" : known) + ")");
}

std::size_t ParseLeaf(const std::string& text, const Port& port) {
    const bool digits = !text.empty() && text.size() < 6 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (port.leaves.empty()) throw UsageError("leaf " + Quoted(text) + ": the port has no leaves");
    if (!digits || std::stoul(text) >= port.leaves.size()) {
        throw UsageError("leaf " + Quoted(text) + " is not one of the port's " +
                         Plural(port.leaves.size(), "leaf", "leaves") + " (0 to " +
                         std::to_string(port.leaves.size() - 1) + ")");
    }
    return std::stoul(text);
}

}  // namespace

Report RunDpSet(Context& context, const DpSetArgs& args) {
    IOVODriver& driver = context.session().driver();
    const Topology topology = ReadTopology(driver);
    if (FAILED(topology.hr) || topology.header.ErrorOccured != 0) {
        throw std::runtime_error("cannot read the DisplayPort topology (" + HresultText(topology.hr) + ")");
    }
    const Port& port = topology.ports[ParsePort(args.port, topology)];
    std::set<std::size_t> active;
    for (const std::string& leaf : args.leaves) active.insert(ParseLeaf(leaf, port));

    platform::RecordInfoRef info;
    if (FAILED(info.Load(GUID_OVO_DP_TOPOLOGY_LEAF, platform::kLocaleNeutral))) {
        throw std::runtime_error("no record information for OVO_DP_TOPOLOGY_LEAF");
    }
    SAFEARRAY* leaves = platform::CreateRecordArray(info.get(), static_cast<ULONG>(port.leaves.size()));
    if (leaves == nullptr) throw std::runtime_error("cannot create the leaf array");
    if (!port.leaves.empty()) {
        platform::ArrayData data(leaves);
        auto* out = static_cast<OVO_DP_TOPOLOGY_LEAF*>(data.data());
        for (std::size_t i = 0; out != nullptr && i < port.leaves.size(); ++i) {
            out[i] = port.leaves[i];
            out[i].bActiveDisplay = active.count(i) != 0 ? 1 : 0;
        }
    }
    OVO_SET_DP_TOPOLOGY request{};
    request.ePortType = port.type;
    request.ulNumLeaves = static_cast<ULONG>(port.leaves.size());
    request.Leaves = leaves;
    const HRESULT hr = driver.SetDPTopology(OVO_GUID_DP_TOPOLOGY, &request);
    SafeArrayDestroy(leaves);
    const Outcome outcome = OutcomeOfHeader(hr, request.ErrorInfo);
    const OVODriver_ERROR& header = outcome.header;
    const bool failed = !outcome.ok();

    Report report;
    report.json = {{"hresult", static_cast<std::uint32_t>(hr)},
                   {"hresultName", HresultName(hr)},
                   {"header", HeaderJson(header)},
                   {"ePortType", port.type},
                   {"portTypeName", PortTypeName(port.type)},
                   {"ulNumLeaves", request.ulNumLeaves},
                   {"activeLeaves", std::vector<std::size_t>(active.begin(), active.end())}};
    report.exit = outcome.exit();
    std::string chosen;
    for (const std::size_t leaf : active) chosen += (chosen.empty() ? "" : ", ") + std::to_string(leaf);
    report.Printf("SetDPTopology %s: %s of %zu active (%s): %s\n", PortTypeName(port.type),
                  Plural(active.size(), "leaf", "leaves").c_str(), port.leaves.size(),
                  chosen.empty() ? "none" : chosen.c_str(), HresultText(hr).c_str());
    if (failed) {
        report.Printf("  ErrorOccured %d  LastSystemErrorVal %u  ExtendedError %d\n", header.ErrorOccured,
                      static_cast<unsigned>(header.LastSystemErrorVal), static_cast<int>(header.ExtendedError));
    }
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    CLI::App* dp = app.add_subcommand("dp", "show the DisplayPort trees: ports, branch devices and displays (leaves)");
    dp->callback([&context, dp] {
        if (dp->get_subcommands().empty()) context.answer(RunDpShow(context));
    });
    auto args = std::make_shared<DpSetArgs>();
    CLI::App* set = dp->add_subcommand("set", "send a port's leaves back with the named ones active, the others not");
    set->add_option("port", args->port, "port: its position in 'dp' or its type (INT_DP_B)")->required();
    set->add_option("leaves", args->leaves, "the leaves to make active, by their number in 'dp'");
    Bind(set, context, [&context, args] { return RunDpSet(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "dp");

}  // namespace kelp::ovoctl
