#include "config/modes.h"

#include "config/topology.h"
#include "config/validate_advise.h"
#include "driver/escape.h"
#include "kelpdev/operations.h"
#include "platform/ole.h"
#include "platform/record_arrays.h"
#include "wire/byte_view.h"
#include "wire/payload.h"
#include "wire/topology.h"

#include <cstring>
#include <new>
#include <vector>

namespace kelp::config {

using platform::RecordInfoRef;
using platform::ArrayData;
using platform::CreateRecordArray;
using platform::CopyRecordArray;
using platform::kLocaleNeutral;
using platform::kLocaleEnglishUs;

using driver::Result;

namespace {

// Mode records carry no display: converting them needs no translation.
class NoTranslation final : public DisplayTranslator {
public:
    std::optional<std::uint32_t> BitOfUid(std::uint32_t) override { return std::nullopt; }
    std::optional<std::uint32_t> UidOfBit(std::uint32_t) override { return std::nullopt; }
};

OVO_MODE_INFO ModeInfoFromDriver(const DriverMode& mode) {
    NoTranslation none;
    DriverPath path{};
    path.mode = mode;
    return PathInfoFromDriver(path, none).modeInfo;
}

// Mode i of a listing answer, which may hold more modes than the fixed
// payload does.
DriverMode ListedMode(driver::ByteView answer, std::size_t i) {
    DriverMode mode{};
    answer.copyTo(offsetof(ModeListWire, modes) + i * sizeof(DriverMode), &mode, sizeof mode);
    return mode;
}

HRESULT DestroySlot(SAFEARRAY*& slot) {
    HRESULT hr = S_OK;
    if (slot != nullptr) hr = SafeArrayDestroy(slot);
    slot = nullptr;
    return hr;
}

// The answer's topology back into the object's path-list slot, with its path
// count and collage layout noted beside it. Returns the slot's array, null
// when it could not be built.
SAFEARRAY* KeepAnsweredPaths(const Context& ctx, const DriverTopology& answer) {
    DestroySlot(ctx.config().optimalMode);
    OVO_TOPOLOGY& kept = ctx.config().optimalModeTopology;
    kept = OVO_TOPOLOGY{};
    const std::uint32_t count = BoundedPathCount(answer);
    RecordInfoRef info;
    if (FAILED(info.Load(GUID_OVO_PATH_INFO, kLocaleEnglishUs))) return nullptr;
    SAFEARRAY* array = CreateRecordArray(info.get(), count);
    if (array == nullptr) return nullptr;
    ArrayData data(array);
    if (data.data() != nullptr) {
        ObjectTranslator translator(ctx);
        auto* paths = static_cast<OVO_PATH_INFO*>(data.data());
        for (std::uint32_t i = 0; i < count; ++i) paths[i] = PathInfoFromDriver(answer.paths[i], translator);
        kept.dwNumOfPaths = count;
        if (answer.collageLayout <= 2) kept.collageConfig.dwCollageLayout = answer.collageLayout;
    }
    data.Release();
    ctx.config().optimalMode = array;
    return array;
}

// The caller's copy of the slot's array; false when it could not be made.
bool HandOutPaths(SAFEARRAY* kept, SAFEARRAY** target) {
    if (target == nullptr) return true;
    if (kept == nullptr) return false;
    SAFEARRAY* copy = nullptr;
    if (FAILED(CopyRecordArray(kept, &copy))) return false;
    *target = copy;
    return true;
}

// The caller's topology as the driver's record. A record whose path count
// does not fit its path list is refused before anything is read from it.
Result ProposedTopology(const Context& ctx, const OVO_TOPOLOGY& topology, DriverTopology& out) {
    ObjectTranslator translator(ctx);
    return DriverTopologyFromTopology(topology, translator, out);
}

// A method goes on past a failure it only reports (an array it could not
// hand back): the header tells, the HRESULT stays the method's own.
Result WithNotedFailure(const Result& result, bool noted) {
    if (!noted || result.reported()) return result;
    return Result::Failure(result.hr());
}

// The fixed mode the service proposes for every path asking for its
// preferred mode.
void WriteFixedOptimalMode(DriverMode& mode) {
    mode.width = 1600;
    mode.height = 1200;
    mode.colorFormat = 12;
    mode.colorFormat2 = 0x80;
    mode.refreshRate = 75;
    mode.scanOrder = kScanOrderProgressive;
    mode.rotation = 15;
    mode.capabilities.Set(12, 10, 10);
    mode.current.Set(16, 14, 14);
    mode.preferred.Set(12, 10, 10);
}

}  // namespace

Result GetModeEnumArgs(const Context& ctx, const GUID& guid, OVO_MODE_ENUM_ARGS& args) {
    // The caller still holds the array of an earlier call.
    if (args.pSafeModeInfo != nullptr) return Result::Failure(E_FAIL);
    if (!(guid == OVO_GUID_MODE_ENUM)) return Result::Status(E_UNSUPPORTED_OPERATION);

    OVO_TOPOLOGY& topology = args.systemTopology;
    if ((topology.dwOpMode & kOpModesCollageLayout1) != 0) {
        topology.collageConfig.dwCollageLayout = 1;
    } else if ((topology.dwOpMode & kOpModesCollageLayout2) != 0) {
        topology.collageConfig.dwCollageLayout = 2;
    } else {
        topology.collageConfig = OVO_COLLAGE_CONFIG{};
    }

    auto request = driver::NewPayload<ModeListWire>();
    request.flags = kModeListRequestFlag;
    if (const Result r = ProposedTopology(ctx, topology, request.topology); !r) return r;

    std::uint32_t modeCount = 0;
    {
        ArrayData paths(topology.pSafePathInfo);
        if (paths.data() == nullptr) return Result::Failure(E_FAIL);
        // The conversion checked that dwNumOfPaths fits both the array and
        // the driver's three path records.
        const auto* info = static_cast<const OVO_PATH_INFO*>(paths.data());
        // Counted before the driver answers: each answer rewrites the
        // topology, its path count with it.
        const std::uint32_t pathCount = request.topology.pathCount;
        for (std::uint32_t i = 0; i < pathCount; ++i) {
            if (info[i].eModeInfoType != OVO_MODE_LIST_DETAILS_QUERIED) continue;
            // First ask only for the count of this path's list.
            request.topology.paths[i].modeInfoType = kPathCountModes;
            const Result counted = driver::SendEscape(ctx, request);
            if (!counted || request.count == 0 || request.count > kMaxModeListEntries) {
                paths.Release();
                args.dwError = request.status;
                return counted ? Result::Failure(E_FAIL) : counted;
            }
            modeCount = request.count;
            args.dwNumOfModes = modeCount;
            request.topology.paths[i].modeInfoType = kPathListModes;
            args.dwError = request.status;
        }
    }
    args.dwNumOfModes = modeCount;
    if (modeCount == 0) return Result::Status(E_FAIL);

    // The details: the same request in a buffer with room for every mode.
    std::vector<std::uint8_t> details;
    bool haveDetails = false;
    try {
        details.assign(sizeof(ModeListWire) + (modeCount - 1) * sizeof(DriverMode), 0);
        haveDetails = true;
    } catch (const std::bad_alloc&) {
        // Without memory no detail request is sent: the caller gets an array
        // of zeroed modes and keeps its optimal mode and flags.
    }
    const driver::ByteView answer(details.data(), details.size());
    ModeListWire head{};
    if (haveDetails) {
        std::memcpy(details.data(), &request, sizeof request);
        const Result listed = driver::SendDriverEscape(ctx, ModeListWire::kCode,
                                                       static_cast<std::int32_t>(details.size()), details.data());
        if (!listed) return listed.WithHresult(E_FAIL);
        std::memcpy(&head, details.data(), sizeof head);
        // The driver may answer another count than it announced; only the
        // modes that fit the buffer exist.
        modeCount = head.count < modeCount ? head.count : modeCount;
        args.dwNumOfModes = modeCount;
    }

    // The object still keeps the list of an earlier call that was not freed:
    // the caller learns the count only.
    if (ctx.config().modeList != nullptr) return Result::Ok();

    RecordInfoRef info;
    if (FAILED(info.Load(GUID_OVO_MODE_INFO, kLocaleNeutral))) {
        args.pSafeModeInfo = nullptr;
        return Result::Failure(E_FAIL);
    }
    SAFEARRAY* modes = CreateRecordArray(info.get(), modeCount);
    args.pSafeModeInfo = modes;
    if (modes == nullptr) return Result::Failure(S_OK);
    bool noted = false;
    ArrayData data(modes);
    if (data.data() == nullptr) {
        noted = true;
    } else if (haveDetails) {
        auto* elements = static_cast<OVO_MODE_INFO*>(data.data());
        for (std::uint32_t i = 0; i < modeCount; ++i) elements[i] = ModeInfoFromDriver(ListedMode(answer, i));
    }
    if (haveDetails) {
        args.optimalMode = ModeInfoFromDriver(head.optimal);
        if ((head.flags & kModeListAnswerFlag) != 0) args.dwFlags = kModeEnumFlagReported;
    }
    if (FAILED(data.Release())) noted = true;
    const HRESULT copied = CopyRecordArray(modes, &ctx.config().modeList);
    return WithNotedFailure(Result::Status(copied), noted || FAILED(copied));
}

Result FreeModeEnumArgs(const Context& ctx) { return Result::Status(DestroySlot(ctx.config().modeList)); }

Result ValidateOrAdviseCfgModeArgs(const Context& ctx, const GUID& guid, OVO_VAL_ADV_CFG_MODE_ARGS& args,
                                   OVO_TOPOLOGY* outTopology, ULONG* error, SAFEARRAY** validateErrors) {
    if (args.operation < OVO_VALIDATE_CFG || args.operation > OVO_ADVISE_MODE) return Result::Failure(E_FAIL);
    if (!(guid == OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE)) return Result::Status(E_UNSUPPORTED_OPERATION);
    if (args.systemTopology.pSafePathInfo == nullptr) return Result::Status(E_FAIL);

    auto payload = driver::NewPayload<ValidateAdviseWire>();
    payload.resultWord = args.dwError & 0xFFFFu;
    // Six bytes only: the driver reads the first result and the low half of
    // the second as the request's own flags.
    std::memcpy(payload.pathResults, args.dwValidateError, 6);
    if (const Result r = ProposedTopology(ctx, args.systemTopology, payload.topology); !r) return r;

    const Result sent = SendValidateAdvise(ctx, payload, args.operation);

    const DriverTopology& answer = payload.topology;
    SAFEARRAY* kept = KeepAnsweredPaths(ctx, answer);
    bool noted = !HandOutPaths(kept, outTopology != nullptr ? &outTopology->pSafePathInfo : nullptr);
    if (error != nullptr) *error = payload.resultWord;

    const std::uint32_t paths = BoundedPathCount(answer);
    if (paths != 0 && validateErrors != nullptr) {
        SAFEARRAY* results = SafeArrayCreateVector(VT_UI4, 0, paths);
        void* raw = nullptr;
        if (results == nullptr || FAILED(SafeArrayAccessData(results, &raw))) {
            if (results != nullptr) SafeArrayDestroy(results);
            noted = true;
        } else {
            auto* values = static_cast<ULONG*>(raw);
            for (std::uint32_t i = 0; i < paths; ++i) values[i] = payload.pathResults[i];
            SafeArrayUnaccessData(results);
            *validateErrors = results;
        }
    }
    return WithNotedFailure(sent, noted);
}

Result GetOptimalMode(const Context& ctx, const GUID& guid, OVO_GET_CURRCONFIG_ARGS& args) {
    OVO_TOPOLOGY& topology = args.systemTopology;
    bool noted = topology.dwNumOfPaths == 0 || topology.pSafePathInfo == nullptr;
    if (!(guid == OVO_GUID_OPTIMAL_MODE)) return Result::Failure(E_UNSUPPORTED_OPERATION);

    auto payload = driver::NewPayload<OptimalModeWire>();
    if (const Result r = ProposedTopology(ctx, topology, payload.topology); !r) return r;
    // The service answers this request itself: the driver has no escape for
    // it, and callers expect this one fixed proposal.
    for (std::uint32_t i = 0; i < payload.topology.pathCount; ++i) {
        if (payload.topology.paths[i].modeInfoType == kPathPreferredModeQueried) {
            WriteFixedOptimalMode(payload.topology.paths[i].mode);
        }
    }

    SAFEARRAY* kept = KeepAnsweredPaths(ctx, payload.topology);
    if (!HandOutPaths(kept, &topology.pSafePathInfo)) noted = true;
    return WithNotedFailure(Result::Ok(), noted);
}

Result FreeOptimalMode(const Context& ctx) { return Result::Status(DestroySlot(ctx.config().optimalMode)); }

}  // namespace kelp::config
