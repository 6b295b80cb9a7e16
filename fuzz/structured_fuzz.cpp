// Hostile records through the structured methods, in sequences as callers
// make them (a Get twice without its Free, a Free alone, a record passed
// back with the array of an earlier answer): path counts that disagree with
// their SAFEARRAY, arrays of the wrong element type or of another record,
// null arrays, two dimensions, odd lower bounds, arrays the caller still has
// locked. The service may refuse any of them, but must never read past an
// array, destroy or keep an array the caller owns, leave one locked, or
// hand out an array that is not well formed.
//
// Input: machine, options, then up to eight steps, each a method, a GUID
// choice, the record's bytes and a description of each array it carries.
#include "fuzz/fuzz_support.h"
#include "service/catalog.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

using namespace kelp;

enum Method : std::uint8_t {
    kModeEnum,
    kFreeModeEnum,
    kValidateAdvise,
    kCurrentConfig,
    kFreePathInfo,
    kOptimalMode,
    kFreeOptimalMode,
    kProfileList,
    kDpTopology,
    kLeafNames,
    kSetDpTopology,
    kSystemVersions,
    kMethodCount,
};

constexpr int kReservedRow[kMethodCount] = {
    service::kRowGetModeEnumArgs, -1, service::kRowValidateOrAdviseCfgModeArgs, service::kRowGetCurrentSystemConfig,
    -1, service::kRowGetOptimalMode, -1, service::kRowGetProfileList, service::kRowDPTopology,
    service::kRowDPTopology, service::kRowDPTopology, service::kRowGetSystemVersionsInfo,
};

// The arrays of one input: those the harness made as the caller and those
// the service handed out, all the caller's to destroy.
class CallerArrays {
public:
    ~CallerArrays() {
        for (Owned& owned : arrays_) {
            for (ULONG i = 0; i < owned.callerLocks; ++i) SafeArrayUnlock(owned.array);
            fuzz::Require(SUCCEEDED(SafeArrayDestroy(owned.array)), "a caller's array could not be destroyed");
        }
    }

    // An array as the input describes it.
    SAFEARRAY* Make(fuzz::FuzzInput& input);
    // Takes what the service placed in a field: a new array becomes the
    // caller's after it passed the checks.
    void Adopt(SAFEARRAY* array, VARTYPE vt, std::size_t elementSize);
    // Every array the caller owns keeps the locks the caller left on it.
    void CheckLocks() const {
        for (const Owned& owned : arrays_) {
            fuzz::Require(owned.array->cLocks == owned.callerLocks, "a call left a caller's array locked or unlocked");
        }
    }
    bool Owns(SAFEARRAY* array) const {
        return std::any_of(arrays_.begin(), arrays_.end(), [&](const Owned& o) { return o.array == array; });
    }

private:
    struct Owned {
        SAFEARRAY* array;
        ULONG callerLocks;
    };
    SAFEARRAY* Keep(SAFEARRAY* array, fuzz::FuzzInput& input, bool fill = true, std::ptrdiff_t pointerOffset = -1);
    std::vector<Owned> arrays_;
};

SAFEARRAY* RecordVector(const GUID& record, SAFEARRAYBOUND* bounds, UINT dims) {
    IRecordInfo* info = nullptr;
    if (FAILED(GetRecordInfoFromGuids(LIBID_KELPDEVLib, 1, 0, 0, record, &info))) fuzz::Fail("no record information");
    SAFEARRAY* array = SafeArrayCreateEx(VT_RECORD, dims, bounds, info);
    info->Release();
    return array;
}

SAFEARRAY* CallerArrays::Make(fuzz::FuzzInput& input) {
    const std::uint8_t kind = input.u8();
    const ULONG count = input.u8() % 6;
    SAFEARRAYBOUND bound{count, 0};
    switch (kind % 14) {
    case 0:
        return nullptr;
    case 1:  // what callers pass: paths from 0
        return Keep(RecordVector(GUID_OVO_PATH_INFO, &bound, 1), input);
    case 2:  // paths from another lower bound
        bound.lLbound = static_cast<LONG>(input.u32());
        return Keep(RecordVector(GUID_OVO_PATH_INFO, &bound, 1), input);
    case 3:  // another record
        return Keep(RecordVector(GUID_OVO_MODE_INFO, &bound, 1), input);
    case 4:  // a record with a pointer of its own, left null
        return Keep(RecordVector(GUID_OVO_TOPOLOGY, &bound, 1), input, true,
                    offsetof(OVO_TOPOLOGY, pSafePathInfo));
    case 5:
        return Keep(SafeArrayCreateVector(VT_UI4, 0, count), input);
    case 6:  // strings: null BSTRs, which destroy cleanly
        return Keep(SafeArrayCreateVector(VT_BSTR, 0, count), input, false);
    case 7: {  // two dimensions of paths
        SAFEARRAYBOUND bounds[2] = {{count, 0}, {2, 0}};
        return Keep(RecordVector(GUID_OVO_PATH_INFO, bounds, 2), input);
    }
    case 8: {  // paths the caller still has locked
        SAFEARRAY* array = Keep(RecordVector(GUID_OVO_PATH_INFO, &bound, 1), input);
        if (array != nullptr && SUCCEEDED(SafeArrayLock(array))) arrays_.back().callerLocks = 1;
        return array;
    }
    case 9:  // the bytes of paths as a byte vector
        return Keep(SafeArrayCreateVector(VT_UI1, 0, count * sizeof(OVO_PATH_INFO)), input);
    case 11:  // DisplayPort leaves, what SetDPTopology takes
        return Keep(RecordVector(GUID_OVO_DP_TOPOLOGY_LEAF, &bound, 1), input);
    case 12: {  // leaves the caller still has locked
        SAFEARRAY* array = Keep(RecordVector(GUID_OVO_DP_TOPOLOGY_LEAF, &bound, 1), input);
        if (array != nullptr && SUCCEEDED(SafeArrayLock(array))) arrays_.back().callerLocks = 1;
        return array;
    }
    case 13:  // DisplayPort branches, the other record of a topology
        return Keep(RecordVector(GUID_OVO_DP_TOPOLOGY_BRANCH, &bound, 1), input);
    default:  // an array the caller already holds, passed again
        return arrays_.empty() ? nullptr : arrays_[input.u8() % arrays_.size()].array;
    }
}

// Fills the new array's elements from the input (not strings, which stay
// null); a record's own pointer field is left null.
SAFEARRAY* CallerArrays::Keep(SAFEARRAY* array, fuzz::FuzzInput& input, bool fill, std::ptrdiff_t pointerOffset) {
    if (array == nullptr) fuzz::Fail("the harness could not build a caller's array");
    const std::size_t elementSize = SafeArrayGetElemsize(array);
    std::size_t elements = 1;
    for (UINT d = 0; d < SafeArrayGetDim(array); ++d) elements *= array->rgsabound[d].cElements;
    void* data = nullptr;
    if (fill && elements != 0 && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        input.fill(bytes, elements * elementSize);
        if (pointerOffset >= 0) {
            for (std::size_t i = 0; i < elements; ++i) {
                std::memset(bytes + i * elementSize + pointerOffset, 0, sizeof(void*));
            }
        }
        SafeArrayUnaccessData(array);
    }
    arrays_.push_back({array, 0});
    return array;
}

void CallerArrays::Adopt(SAFEARRAY* array, VARTYPE vt, std::size_t elementSize) {
    if (array == nullptr || Owns(array)) return;
    if (vt == VT_RECORD) {
        fuzz::CheckRecordArray(array, elementSize);
    } else if (vt == VT_UI4) {
        fuzz::CheckUlongArray(array);
    } else {
        fuzz::Require(array->cLocks == 0, "a handed-out array is still locked");
    }
    arrays_.push_back({array, 0});
}

// The caller's topology: the record's fields from the input, its path list
// as described.
void ReadTopology(fuzz::FuzzInput& input, CallerArrays& arrays, OVO_TOPOLOGY* topology) {
    input.fill(topology, offsetof(OVO_TOPOLOGY, pSafePathInfo));
    // Small path counts are the interesting ones; the input can still say 0xFFFFFFFF.
    if ((topology->dwNumOfPaths & 0x80000000u) == 0) topology->dwNumOfPaths %= 8;
    topology->pSafePathInfo = arrays.Make(input);
}

GUID ChooseGuid(fuzz::FuzzInput& input, Method method, bool* own) {
    const std::uint8_t choice = input.u8();
    *own = true;
    if (choice < 200 && kReservedRow[method] >= 0) return service::kOperationCatalog[kReservedRow[method]].guid;
    GUID guid{};
    if (choice == 255) {
        input.fill(&guid, sizeof guid);
    } else {
        guid = service::kOperationCatalog[input.u8() % service::kOperationCount].guid;
    }
    *own = kReservedRow[method] >= 0 && service::FindOperation(guid) == kReservedRow[method];
    return guid;
}

constexpr const char* kMethodNames[kMethodCount] = {
    "GetModeEnumArgs", "FreeModeEnumArgs", "ValidateOrAdviseCfgModeArgs", "GetCurrentSystemConfig",
    "FreePathInfo",    "GetOptimalMode",   "FreeOptimalMode",             "GetProfileList",
    "GetCompleteDPTopology", "GetLeafDeviceNames", "SetDPTopology", "GetSystemVersionsInfo",
};

void CheckAnswer(Method method, HRESULT hr, bool ownGuid, const OVODriver_ERROR& header) {
    const char* name = kMethodNames[method];
    fuzz::CheckResult(hr, name);
    fuzz::CheckHeader(header, name);
    if (!ownGuid) fuzz::Require(FAILED(hr), "accepted another operation's GUID", name);
}

// GetOptimalMode runs no argument check: the caller's header stays as it
// came, and only what the service writes into it must follow the rules.
void CheckHeaderWrites(const OVODriver_ERROR& before, const OVODriver_ERROR& after, const char* name) {
    if (after.ErrorOccured != before.ErrorOccured) {
        fuzz::Require(after.ErrorOccured == 0 || after.ErrorOccured == 1, "ErrorOccured is neither 0 nor 1", name);
    }
    if (after.ExtendedError != before.ExtendedError) {
        fuzz::Require(static_cast<std::uint32_t>(after.ExtendedError) < OVOERROR_MAX_ERROR,
                      "ExtendedError outside the codes callers know", name);
    }
    fuzz::Require(after.ExtendedErrorBstr == before.ExtendedErrorBstr, "ExtendedErrorBstr was changed", name);
}

void Step(IOVODriver* driver, fuzz::FuzzInput& input, CallerArrays& arrays) {
    const auto method = static_cast<Method>(input.u8() % kMethodCount);
    const std::uint8_t flags = input.u8();
    const bool nullRecord = (flags & 0x01) != 0;
    bool own = true;
    const GUID guid = ChooseGuid(input, method, &own);
    HRESULT hr = S_OK;
    switch (method) {
    case kModeEnum: {
        OVO_MODE_ENUM_ARGS args{};
        input.fill(&args, offsetof(OVO_MODE_ENUM_ARGS, systemTopology));
        ReadTopology(input, arrays, &args.systemTopology);
        input.fill(&args.dwFlags, offsetof(OVO_MODE_ENUM_ARGS, pSafeModeInfo) - offsetof(OVO_MODE_ENUM_ARGS, dwFlags));
        args.pSafeModeInfo = arrays.Make(input);
        SAFEARRAY* const passedPaths = args.systemTopology.pSafePathInfo;
        hr = driver->GetModeEnumArgs(guid, nullRecord ? nullptr : &args);
        if (nullRecord) break;
        CheckAnswer(method, hr, own, args.ErrorInfo);
        fuzz::Require(args.systemTopology.pSafePathInfo == passedPaths, "the caller's path list was replaced");
        if (args.pSafeModeInfo != nullptr && !arrays.Owns(args.pSafeModeInfo)) {
            arrays.Adopt(args.pSafeModeInfo, VT_RECORD, sizeof(OVO_MODE_INFO));
            fuzz::Require(args.pSafeModeInfo->rgsabound[0].cElements == args.dwNumOfModes,
                          "the mode list disagrees with dwNumOfModes");
        }
        break;
    }
    case kValidateAdvise: {
        OVO_VAL_ADV_CFG_MODE_ARGS args{};
        input.fill(&args, offsetof(OVO_VAL_ADV_CFG_MODE_ARGS, systemTopology));
        // Mostly one of the four operations; the input can still say another.
        if ((flags & 0x80) == 0) args.operation = static_cast<OVO_VAL_ADV_CFG_MODE_OPERATION>(1 + (args.operation & 3));
        ReadTopology(input, arrays, &args.systemTopology);
        OVO_TOPOLOGY out{};
        ReadTopology(input, arrays, &out);
        SAFEARRAY* const passedOut = out.pSafePathInfo;
        ULONG error = 0;
        SAFEARRAY* results = (flags & 0x10) != 0 ? arrays.Make(input) : nullptr;
        SAFEARRAY* const passedResults = results;
        hr = driver->ValidateOrAdviseCfgModeArgs(guid, nullRecord ? nullptr : &args, (flags & 0x02) ? nullptr : &out,
                                                 (flags & 0x04) ? nullptr : &error,
                                                 (flags & 0x08) ? nullptr : &results);
        if (nullRecord) break;
        CheckAnswer(method, hr, own, args.ErrorInfo);
        if (out.pSafePathInfo != passedOut) {
            arrays.Adopt(out.pSafePathInfo, VT_RECORD, sizeof(OVO_PATH_INFO));
            fuzz::Require(out.pSafePathInfo->rgsabound[0].cElements <= 3, "more advised paths than the driver holds");
        }
        if (results != passedResults) {
            arrays.Adopt(results, VT_UI4, sizeof(ULONG));
            fuzz::Require(results->rgsabound[0].cElements <= 3, "more path results than the driver holds");
        }
        break;
    }
    case kCurrentConfig:
    case kOptimalMode: {
        OVO_GET_CURRCONFIG_ARGS args{};
        input.fill(&args, offsetof(OVO_GET_CURRCONFIG_ARGS, systemTopology));
        ReadTopology(input, arrays, &args.systemTopology);
        SAFEARRAY* const passed = args.systemTopology.pSafePathInfo;
        const OVODriver_ERROR before = args.ErrorInfo;
        hr = method == kCurrentConfig ? driver->GetCurrentSystemConfig(guid, nullRecord ? nullptr : &args)
                                      : driver->GetOptimalMode(guid, nullRecord ? nullptr : &args);
        if (nullRecord) break;
        if (method == kOptimalMode) {
            fuzz::CheckResult(hr, kMethodNames[method]);
            CheckHeaderWrites(before, args.ErrorInfo, kMethodNames[method]);
            if (!own) fuzz::Require(FAILED(hr), "accepted another operation's GUID", kMethodNames[method]);
        } else {
            CheckAnswer(method, hr, own, args.ErrorInfo);
        }
        if (args.systemTopology.pSafePathInfo != passed) {
            arrays.Adopt(args.systemTopology.pSafePathInfo, VT_RECORD, sizeof(OVO_PATH_INFO));
            if (method == kCurrentConfig && args.systemTopology.pSafePathInfo != nullptr) {
                fuzz::Require(args.systemTopology.pSafePathInfo->rgsabound[0].cElements ==
                                  args.systemTopology.dwNumOfPaths,
                              "the path list disagrees with dwNumOfPaths");
            }
        }
        break;
    }
    case kProfileList: {
        const LONG cb = static_cast<LONG>(input.u16() % 512);
        fuzz::GuardedBlock block(cb > 0 ? static_cast<std::size_t>(cb) : 16);
        input.fill(block.data(), block.size());
        SAFEARRAY* user = nullptr;
        SAFEARRAY* system = nullptr;
        hr = driver->GetProfileList(guid, cb, nullRecord ? nullptr : block.data(), (flags & 0x02) ? nullptr : &user,
                                    (flags & 0x04) ? nullptr : &system);
        block.CheckGuards();
        fuzz::CheckResult(hr);
        if (!nullRecord && cb >= static_cast<LONG>(sizeof(OVODriver_ERROR))) {
            OVODriver_ERROR header;
            std::memcpy(&header, block.data(), sizeof header);
            CheckAnswer(method, hr, own, header);
        }
        arrays.Adopt(user, VT_BSTR, 0);
        arrays.Adopt(system, VT_BSTR, 0);
        break;
    }
    case kDpTopology: {
        // The caller passes nulls, or (flag 0x02) the arrays of an earlier
        // answer, which the service replaces without destroying them.
        OVO_GET_DP_TOPOLOGY args{};
        input.fill(&args, offsetof(OVO_GET_DP_TOPOLOGY, topologyList));
        if ((flags & 0x02) != 0) {
            for (OVO_DP_TOPOLOGY& port : args.topologyList) {
                port.Branches = arrays.Make(input);
                port.Leaves = arrays.Make(input);
            }
        }
        const OVO_GET_DP_TOPOLOGY before = args;
        const bool details = (input.u8() & 1) != 0;
        hr = driver->GetCompleteDPTopology(guid, nullRecord ? nullptr : &args, details ? 1 : 0);
        if (nullRecord) break;
        CheckAnswer(method, hr, own, args.ErrorInfo);
        for (std::size_t i = 0; i < 4; ++i) {
            const OVO_DP_TOPOLOGY& port = args.topologyList[i];
            if (port.Branches != before.topologyList[i].Branches) {
                arrays.Adopt(port.Branches, VT_RECORD, sizeof(OVO_DP_TOPOLOGY_BRANCH));
                fuzz::Require(port.Branches == nullptr || port.Branches->rgsabound[0].cElements == port.ulNumBranches,
                              "the branch array disagrees with ulNumBranches");
            }
            if (port.Leaves != before.topologyList[i].Leaves) {
                arrays.Adopt(port.Leaves, VT_RECORD, sizeof(OVO_DP_TOPOLOGY_LEAF));
                fuzz::Require(port.Leaves == nullptr || port.Leaves->rgsabound[0].cElements == port.ulNumLeaves,
                              "the leaf array disagrees with ulNumLeaves");
            }
            if (!details) {
                fuzz::Require(port.Branches == before.topologyList[i].Branches &&
                                  port.Leaves == before.topologyList[i].Leaves,
                              "a count-only query replaced an array");
            }
        }
        break;
    }
    case kLeafNames: {
        OVO_GET_DP_LEAF_NAME args{};
        input.fill(&args, sizeof args);
        hr = driver->GetLeafDeviceNames(guid, nullRecord ? nullptr : &args);
        if (nullRecord) break;
        CheckAnswer(method, hr, own, args.ErrorInfo);
        break;
    }
    case kSetDpTopology: {
        // A leaf count that may say more than the array holds, or (flag 0x80)
        // any count at all.
        OVO_SET_DP_TOPOLOGY args{};
        input.fill(&args, offsetof(OVO_SET_DP_TOPOLOGY, Leaves));
        if ((flags & 0x80) == 0) args.ulNumLeaves %= 8;
        args.Leaves = arrays.Make(input);
        SAFEARRAY* const passed = args.Leaves;
        hr = driver->SetDPTopology(guid, nullRecord ? nullptr : &args);
        if (nullRecord) break;
        CheckAnswer(method, hr, own, args.ErrorInfo);
        fuzz::Require(args.Leaves == passed, "the caller's leaf array was replaced");
        ULONG held = 0;
        VARTYPE vt = VT_EMPTY;
        GUID record{};
        IRecordInfo* info = nullptr;
        const bool leaves = passed != nullptr && SafeArrayGetDim(passed) == 1 &&
                            SUCCEEDED(SafeArrayGetVartype(passed, &vt)) && vt == VT_RECORD &&
                            SUCCEEDED(SafeArrayGetRecordInfo(passed, &info)) && info != nullptr &&
                            SUCCEEDED(info->GetGuid(&record)) && record == GUID_OVO_DP_TOPOLOGY_LEAF;
        if (info != nullptr) info->Release();
        if (leaves) held = passed->rgsabound[0].cElements;
        if (!leaves || args.ulNumLeaves > held) {
            fuzz::Require(hr == E_INVALIDARG || !own, "a leaf count the array cannot back was not refused");
        }
        break;
    }
    case kSystemVersions: {
        OVO_SYSTEM_INFO_VERSIONS args{};
        input.fill(&args, sizeof args);
        hr = driver->GetSystemVersionsInfo(guid, nullRecord ? nullptr : &args);
        if (nullRecord) break;
        CheckAnswer(method, hr, own, args.ErrorInfo);
        break;
    }
    case kFreeModeEnum:
        hr = driver->FreeModeEnumArgs();
        fuzz::Require(SUCCEEDED(hr), "FreeModeEnumArgs failed");
        break;
    case kFreePathInfo:
        hr = driver->FreePathInfo();
        fuzz::Require(SUCCEEDED(hr), "FreePathInfo failed");
        break;
    case kFreeOptimalMode:
    default:
        hr = driver->FreeOptimalMode();
        fuzz::Require(SUCCEEDED(hr), "FreeOptimalMode failed");
        break;
    }
    if (nullRecord && method != kFreeModeEnum && method != kFreePathInfo && method != kFreeOptimalMode) {
        fuzz::Require(hr == E_POINTER, "a null record did not answer E_POINTER");
    }
    arrays.CheckLocks();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t machineIndex = input.u8();
    const std::uint8_t options = input.u8();
    // Declared first so that they outlive the object: the service must not
    // rely on a caller's arrays after a call returns.
    CallerArrays arrays;
    fuzz::World world(machineIndex, options);
    if (!world.Start()) return 0;
    const std::uint8_t steps = 1 + input.u8() % 8;
    for (std::uint8_t i = 0; i < steps && !input.done(); ++i) Step(world.driver, input, arrays);
    return 0;
}
