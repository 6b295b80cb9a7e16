// Hostile answers from the kernel-mode driver: the simulated driver answers
// the escapes the service sends with bytes from the input (over its own
// answer, instead of it, or as a refusal), while a data-block row or a
// structured method that sends those escapes runs. Every count in an answer
// is outside input: the service must stay inside its buffers, hand out only
// well-formed arrays whose sizes agree with the counts it reports, and leak
// nothing once the caller and the Free methods have released what it gave.
//
// Input: machine, options, operation, injections (code, kind, bytes or
// patches), then the block's bytes from offset 24 (data-block rows) or the
// caller's choices (structured methods).
#include "config/topology.h"
#include "fuzz/fuzz_support.h"
#include "service/catalog.h"
#include "service/handlers.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

using namespace kelp;
using service::Direction;

// The escapes the service sends.
// Codes added later go at the end, so that the committed inputs keep naming
// the escapes they were written for.
constexpr std::uint32_t kCodes[] = {7, 13, 17, 19, 20, 29, 47, 0x54, 0x55, 86, 87, 0x59, 0x68, 0x69, 96, 97, 98,
                                    57, 58, 59, 60, 10, 34, 36, 41, 68, 4, 6, 25, 35, 43, 46, 49, 67, 91, 92,
                                    12, 11, 28, 73,
                                    55, 76, 77, 78, 82};

constexpr std::uint8_t kOptionInjectBeforeConstruction = 0x02;
constexpr std::uint8_t kOptionAgain = 0x04;
constexpr std::uint8_t kOptionNextObject = 0x08;

struct BlockOperation {
    int row;
    Direction direction;
    int variant;
};

// Every data-block handler of the table, in row order: rows added later are
// fuzzed without a change here.
const std::vector<BlockOperation>& BlockOperations() {
    static const std::vector<BlockOperation> operations = [] {
        std::vector<BlockOperation> out;
        for (int row = 0; row < static_cast<int>(service::kOperationCount); ++row) {
            const service::RowHandlers& handlers = service::HandlersForRow(row);
            for (int variant = 0; variant < 2; ++variant) {
                if (handlers.get[variant]) out.push_back({row, Direction::Get, variant});
                if (handlers.put[variant]) out.push_back({row, Direction::Put, variant});
            }
        }
        return out;
    }();
    return operations;
}

// The operation an input names by row, direction and size variant; a choice
// without a handler moves on to the next handler in row order.
const BlockOperation* ChooseBlockOperation(int row, Direction direction, int variant) {
    const auto& operations = BlockOperations();
    if (operations.empty()) return nullptr;
    for (const BlockOperation& op : operations) {
        if (op.row > row || (op.row == row && op.direction == direction && op.variant == variant)) return &op;
    }
    return &operations.front();
}

enum Structured : std::uint8_t {
    kCurrentConfig,
    kModeEnum,
    kValidateAdvise,
    kOptimalMode,
    kDpTopology,
    kDpLeafName,
    kSetDpTopology,
    kStructuredCount,
};

struct Patch {
    std::uint16_t offset;
    std::uint8_t width;
    std::uint32_t value;
};

void InstallInjection(sim::Kmd& kmd, fuzz::FuzzInput& input) {
    const std::uint8_t which = input.u8() % (std::size(kCodes) + 1);
    const std::uint32_t code = which < std::size(kCodes) ? kCodes[which] : input.u32();
    const std::uint8_t mode = input.u8();
    const int times = (mode >> 4) == 0 ? -1 : mode >> 4;
    sim::Injection injection;
    injection.times = times;
    switch (mode & 0x03) {
    case 0:  // the driver's answer with the input's bytes over its start
    case 1: {  // the input's bytes in place of an answer
        const auto bytes = input.bytes(input.u16() % 1024);
        injection.answer.assign(bytes.begin(), bytes.end());
        injection.runHandler = (mode & 0x03) == 0;
        if (injection.answer.empty()) injection.answer.push_back(0);
        break;
    }
    case 2:
        injection.fail = true;
        break;
    default: {  // single fields changed, the counts among them
        std::vector<Patch> patches(input.u8() % 16);
        for (Patch& patch : patches) {
            patch.offset = input.u16();
            patch.width = static_cast<std::uint8_t>(1u << (input.u8() % 3));
            patch.value = input.u32();
        }
        injection.runHandler = (mode & 0x04) == 0;
        injection.custom = [patches](sim::KmdContext&, driver::ByteView payload) {
            if (payload.empty()) return true;
            for (const Patch& patch : patches) {
                const std::size_t at = patch.offset % payload.size();
                if (patch.width == 1) payload.u8(at) = static_cast<std::uint8_t>(patch.value);
                if (patch.width == 2) payload.u16(at) = static_cast<std::uint16_t>(patch.value);
                if (patch.width == 4) payload.u32(at) = patch.value;
            }
            return true;
        };
        break;
    }
    }
    kmd.Inject(code, std::move(injection));
}

// Up to four injections from the input; returns where the caller's part of
// the input starts.
std::size_t InstallInjections(sim::Kmd& kmd, const std::uint8_t* data, std::size_t size, std::size_t start) {
    fuzz::FuzzInput input(data + start, size - start);
    const std::uint8_t count = input.u8() % 5;
    for (std::uint8_t i = 0; i < count; ++i) InstallInjection(kmd, input);
    return start + input.consumed();
}

void RunBlockOperation(fuzz::World& world, const BlockOperation& op, fuzz::FuzzInput& input) {
    const service::OperationRow& row = service::kOperationCatalog[static_cast<std::size_t>(op.row)];
    const service::SizeRule& rule = op.direction == Direction::Get ? row.get : row.put;
    std::uint32_t cb = op.variant == 0 ? rule.first : rule.second;
    // Rows without a size check get a block of a header and a little more.
    if (cb < sizeof(OVODriver_ERROR)) cb = 32;
    fuzz::GuardedBlock block(cb);
    const auto bytes = input.rest();
    if (!bytes.empty()) {
        std::memcpy(block.data() + sizeof(OVODriver_ERROR), bytes.data(),
                    std::min<std::size_t>(bytes.size(), cb - sizeof(OVODriver_ERROR)));
    }
    fuzz::NullCallerStrings(row.guid, op.direction == Direction::Put, block.data(), cb);
    GUID guid = row.guid;
    const HRESULT hr = op.direction == Direction::Get
                           ? world.driver->GetDeviceData(&guid, static_cast<LONG>(cb), block.data())
                           : world.driver->PutDeviceData(&guid, static_cast<LONG>(cb), block.data());
    block.CheckGuards();
    fuzz::CheckBlockResult(hr, row.guid, op.direction == Direction::Put);
    OVODriver_ERROR header;
    std::memcpy(&header, block.data(), sizeof header);
    fuzz::CheckHeader(header, "", fuzz::ReportsText(row.guid));
    // A failure's text is the caller's to free.
    SysFreeString(header.ExtendedErrorBstr);
    // A Get that succeeded handed its caller a new string: free it, as the
    // caller would.
    if (op.direction == Direction::Get && SUCCEEDED(hr) && header.ErrorOccured == 0) {
        BSTR handed = nullptr;
        if (guid == OVO_GUID_CURRENT_DEVICE_NAME && cb == sizeof(OVO_CURRENT_DEVICE_NAME_DATA)) {
            std::memcpy(&handed, block.data() + offsetof(OVO_CURRENT_DEVICE_NAME_DATA, deviceName), sizeof handed);
        } else if (guid == OVO_GUID_DRIVER_VERSION && cb == sizeof(OVO_DRIVER_VERSION_TEXT_DATA)) {
            std::memcpy(&handed, block.data() + offsetof(OVO_DRIVER_VERSION_TEXT_DATA, text), sizeof handed);
        }
        SysFreeString(handed);
    }
}

// The caller's view of the current topology, as the SDK builds its requests
// from it: the service's own answer, or one path on the first display when
// the (hostile) driver gave none.
SAFEARRAY* CurrentPaths(fuzz::World& world, OVO_TOPOLOGY* topology) {
    OVO_GET_CURRCONFIG_ARGS current{};
    world.driver->GetCurrentSystemConfig(service::kOperationCatalog[service::kRowGetCurrentSystemConfig].guid,
                                         &current);
    world.driver->FreePathInfo();
    *topology = current.systemTopology;
    if (topology->pSafePathInfo != nullptr) return topology->pSafePathInfo;
    OVO_PATH_INFO path{};
    path.dwTargetId = 1;
    path.eImpOrdinal = static_cast<OVO_IMP_ORDINAL>(1);
    SAFEARRAY* array = nullptr;
    {
        IRecordInfo* info = nullptr;
        if (FAILED(GetRecordInfoFromGuids(LIBID_KELPDEVLib, 1, 0, 0, GUID_OVO_PATH_INFO, &info))) {
            fuzz::Fail("no record information for OVO_PATH_INFO");
        }
        SAFEARRAYBOUND bound{1, 0};
        array = SafeArrayCreateEx(VT_RECORD, 1, &bound, info);
        info->Release();
    }
    void* data = nullptr;
    if (array == nullptr || FAILED(SafeArrayAccessData(array, &data))) fuzz::Fail("cannot build a path list");
    std::memcpy(data, &path, sizeof path);
    SafeArrayUnaccessData(array);
    *topology = OVO_TOPOLOGY{};
    topology->dwNumOfPaths = 1;
    topology->dwOpMode = config::kOpModeSingle;
    topology->pSafePathInfo = array;
    return array;
}

// What the caller asks of each path (nothing pinned, a mode list, scaling,
// the preferred mode, ...): three bits per path, the type's value itself.
void ChooseModeInfoTypes(SAFEARRAY* paths, std::uint16_t choice) {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(paths, &data))) return;
    auto* info = static_cast<OVO_PATH_INFO*>(data);
    for (ULONG i = 0; i < paths->rgsabound[0].cElements && i < 5; ++i) {
        info[i].eModeInfoType = static_cast<OVO_MODE_INFO_TYPE>((choice >> (3 * i)) & 0x07);
    }
    SafeArrayUnaccessData(paths);
}

void RunStructured(fuzz::World& world, Structured op, fuzz::FuzzInput& input, SAFEARRAY* callerPaths,
                   const OVO_TOPOLOGY& callerTopology) {
    const auto& catalog = service::kOperationCatalog;
    switch (op) {
    case kCurrentConfig: {
        OVO_GET_CURRCONFIG_ARGS args{};
        const HRESULT hr = world.driver->GetCurrentSystemConfig(catalog[service::kRowGetCurrentSystemConfig].guid, &args);
        fuzz::CheckResult(hr);
        fuzz::CheckHeader(args.ErrorInfo);
        if (args.systemTopology.pSafePathInfo != nullptr) {
            const ULONG n = fuzz::CheckRecordArray(args.systemTopology.pSafePathInfo, sizeof(OVO_PATH_INFO));
            fuzz::Require(n == args.systemTopology.dwNumOfPaths, "the path list disagrees with dwNumOfPaths");
            fuzz::Require(n <= config::kMaxDriverPaths, "more paths than the driver's topology holds");
        }
        fuzz::DestroyHandedOut(args.systemTopology.pSafePathInfo);
        fuzz::Require(SUCCEEDED(world.driver->FreePathInfo()), "FreePathInfo failed");
        break;
    }
    case kModeEnum: {
        OVO_MODE_ENUM_ARGS args{};
        args.systemTopology = callerTopology;
        const HRESULT hr = world.driver->GetModeEnumArgs(catalog[service::kRowGetModeEnumArgs].guid, &args);
        fuzz::CheckResult(hr);
        fuzz::CheckHeader(args.ErrorInfo);
        fuzz::Require(args.systemTopology.pSafePathInfo == callerPaths, "the caller's path list was replaced");
        if (args.pSafeModeInfo != nullptr) {
            const ULONG n = fuzz::CheckRecordArray(args.pSafeModeInfo, sizeof(OVO_MODE_INFO));
            fuzz::Require(n == args.dwNumOfModes, "the mode list disagrees with dwNumOfModes");
        }
        fuzz::DestroyHandedOut(args.pSafeModeInfo);
        fuzz::Require(SUCCEEDED(world.driver->FreeModeEnumArgs()), "FreeModeEnumArgs failed");
        break;
    }
    case kValidateAdvise: {
        OVO_VAL_ADV_CFG_MODE_ARGS args{};
        args.dwError = input.u32();
        args.operation = static_cast<OVO_VAL_ADV_CFG_MODE_OPERATION>(1 + input.u8() % 4);
        for (ULONG& value : args.dwValidateError) value = input.u32();
        args.systemTopology = callerTopology;
        OVO_TOPOLOGY out{};
        ULONG error = 0;
        SAFEARRAY* results = nullptr;
        const HRESULT hr = world.driver->ValidateOrAdviseCfgModeArgs(
            catalog[service::kRowValidateOrAdviseCfgModeArgs].guid, &args, &out, &error, &results);
        fuzz::CheckResult(hr);
        fuzz::CheckHeader(args.ErrorInfo);
        if (out.pSafePathInfo != nullptr) {
            fuzz::Require(fuzz::CheckRecordArray(out.pSafePathInfo, sizeof(OVO_PATH_INFO)) <= config::kMaxDriverPaths,
                          "more advised paths than the driver's topology holds");
        }
        if (results != nullptr) {
            fuzz::Require(fuzz::CheckUlongArray(results) <= config::kMaxDriverPaths,
                          "more path results than the driver's topology holds");
        }
        fuzz::DestroyHandedOut(out.pSafePathInfo);
        fuzz::DestroyHandedOut(results);
        fuzz::Require(SUCCEEDED(world.driver->FreeOptimalMode()), "FreeOptimalMode failed");
        break;
    }
    case kDpTopology: {
        // Whatever the driver counts, the record holds four ports and the
        // arrays agree with the counts beside them.
        OVO_GET_DP_TOPOLOGY args{};
        const bool details = (input.u8() & 1) != 0;
        const HRESULT hr = world.driver->GetCompleteDPTopology(catalog[service::kRowDPTopology].guid, &args,
                                                               details ? 1 : 0);
        fuzz::CheckResult(hr);
        fuzz::CheckHeader(args.ErrorInfo);
        fuzz::Require(args.ulNumValidPorts <= 4 || args.ErrorInfo.ErrorOccured != 0,
                      "more ports than the record holds, reported as a success");
        for (std::size_t i = 0; i < 4; ++i) {
            OVO_DP_TOPOLOGY& port = args.topologyList[i];
            if (!details) {
                fuzz::Require(port.Branches == nullptr && port.Leaves == nullptr, "a count-only query made arrays");
            }
            if (port.Branches != nullptr) {
                fuzz::Require(fuzz::CheckRecordArray(port.Branches, sizeof(OVO_DP_TOPOLOGY_BRANCH)) == port.ulNumBranches,
                              "the branch array disagrees with ulNumBranches");
            }
            if (port.Leaves != nullptr) {
                fuzz::Require(fuzz::CheckRecordArray(port.Leaves, sizeof(OVO_DP_TOPOLOGY_LEAF)) == port.ulNumLeaves,
                              "the leaf array disagrees with ulNumLeaves");
            }
            fuzz::DestroyHandedOut(port.Branches);
            fuzz::DestroyHandedOut(port.Leaves);
        }
        break;
    }
    case kDpLeafName: {
        OVO_GET_DP_LEAF_NAME args{};
        input.fill(&args.ePortType, sizeof args - offsetof(OVO_GET_DP_LEAF_NAME, ePortType));
        const HRESULT hr = world.driver->GetLeafDeviceNames(catalog[service::kRowDPTopology].guid, &args);
        fuzz::CheckResult(hr);
        fuzz::CheckHeader(args.ErrorInfo);
        break;
    }
    case kSetDpTopology: {
        // The caller's leaves, as many as the array holds.
        const ULONG count = input.u8() % 6;
        SAFEARRAY* leaves = nullptr;
        {
            IRecordInfo* info = nullptr;
            if (FAILED(GetRecordInfoFromGuids(LIBID_KELPDEVLib, 1, 0, 0, GUID_OVO_DP_TOPOLOGY_LEAF, &info))) {
                fuzz::Fail("no record information for OVO_DP_TOPOLOGY_LEAF");
            }
            SAFEARRAYBOUND bound{count, 0};
            leaves = SafeArrayCreateEx(VT_RECORD, 1, &bound, info);
            info->Release();
        }
        void* data = nullptr;
        if (leaves == nullptr || FAILED(SafeArrayAccessData(leaves, &data))) fuzz::Fail("cannot build a leaf array");
        input.fill(data, count * sizeof(OVO_DP_TOPOLOGY_LEAF));
        SafeArrayUnaccessData(leaves);
        OVO_SET_DP_TOPOLOGY args{};
        args.ePortType = static_cast<OVO_PORT_TYPES>(input.u8() % 16);
        args.ulNumLeaves = count;
        args.Leaves = leaves;
        const HRESULT hr = world.driver->SetDPTopology(catalog[service::kRowDPTopology].guid, &args);
        fuzz::CheckResult(hr);
        fuzz::CheckHeader(args.ErrorInfo);
        fuzz::Require(args.Leaves == leaves && leaves->cLocks == 0, "the caller's leaf array was replaced or left locked");
        fuzz::Require(SUCCEEDED(SafeArrayDestroy(leaves)), "the caller's leaf array could not be destroyed");
        break;
    }
    case kOptimalMode:
    default: {
        OVO_GET_CURRCONFIG_ARGS args{};
        args.systemTopology = callerTopology;
        const HRESULT hr = world.driver->GetOptimalMode(catalog[service::kRowGetOptimalMode].guid, &args);
        fuzz::CheckResult(hr);
        fuzz::CheckHeader(args.ErrorInfo);
        // The answer replaces the caller's pointer; the caller still owns
        // the array it passed.
        SAFEARRAY* answered = args.systemTopology.pSafePathInfo;
        if (answered != nullptr && answered != callerPaths) {
            fuzz::Require(fuzz::CheckRecordArray(answered, sizeof(OVO_PATH_INFO)) <= config::kMaxDriverPaths,
                          "more optimal paths than the driver's topology holds");
            fuzz::DestroyHandedOut(answered);
        }
        fuzz::Require(SUCCEEDED(world.driver->FreeOptimalMode()), "FreeOptimalMode failed");
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput head(data, size);
    const std::uint8_t machineIndex = head.u8();
    const std::uint8_t options = head.u8();
    // A catalog row (with the direction and size variant of the next byte),
    // or beyond the catalog one of the structured methods.
    const std::uint8_t operation = head.u8();
    const std::uint8_t selector = head.u8();
    const BlockOperation* op = nullptr;
    if (operation < service::kOperationCount) {
        op = ChooseBlockOperation(operation, (selector & 0x01) != 0 ? Direction::Put : Direction::Get,
                                  (selector >> 1) & 0x01);
    }
    const bool block = op != nullptr;
    const auto structured = static_cast<Structured>((operation - service::kOperationCount) % kStructuredCount);
    const std::size_t injectionsAt = size < 4 ? size : 4;

    fuzz::World world(machineIndex, options);
    // Construction sends escapes of its own; an input may answer those too.
    const bool early = (options & kOptionInjectBeforeConstruction) != 0;
    std::size_t callerAt = early ? InstallInjections(world.machine->kmd, data, size, injectionsAt) : injectionsAt;
    if (!world.Start()) return 0;

    // The structured methods start from the topology a caller read first.
    OVO_TOPOLOGY topology{};
    SAFEARRAY* paths = block ? nullptr : CurrentPaths(world, &topology);
    if (!early) callerAt = InstallInjections(world.machine->kmd, data, size, injectionsAt);

    const auto run = [&] {
        fuzz::FuzzInput caller(data + callerAt, size - callerAt);
        if (block) {
            RunBlockOperation(world, *op, caller);
            return;
        }
        ChooseModeInfoTypes(paths, caller.u16());
        RunStructured(world, structured, caller, paths, topology);
    };
    run();
    // What a hostile answer leaves behind (the cached capability record, the
    // translation table, the kept arrays) must not break the calls after it:
    // the same call once the driver answers normally again, and the next
    // object the process creates.
    if ((options & kOptionAgain) != 0) {
        world.machine->kmd.ClearInjections();
        run();
    }
    if ((options & kOptionNextObject) != 0 && world.Start()) run();
    if (paths != nullptr) fuzz::Require(SUCCEEDED(SafeArrayDestroy(paths)), "the caller's path list was left locked");
    return 0;
}
