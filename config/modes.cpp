#include "config/modes.h"

#include "config/record_arrays.h"
#include "config/context.h"
#include "config/topology.h"
#include "config/validate_advise.h"
#include "driver/escape.h"
#include "platform/ole.h"
#include "service/catalog.h"
#include "driver/error_header.h"

#include <cstring>
#include <new>
#include <vector>

namespace kelp::config {

using driver::ReportFailure;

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

DriverMode DriverModeAt(driver::ByteView bytes, std::size_t offset) {
    DriverMode mode{};
    bytes.copyTo(offset, &mode, sizeof mode);
    return mode;
}

void WriteTopology(driver::ByteView bytes, std::size_t offset, const DriverTopology& topology) {
    bytes.copyFrom(offset, &topology, sizeof topology);
}

DriverTopology TopologyAt(driver::ByteView bytes, std::size_t offset) {
    DriverTopology topology{};
    bytes.copyTo(offset, &topology, sizeof topology);
    return topology;
}

// Where path i's mode-information type sits in a payload whose topology
// record starts at `topologyOffset`.
std::size_t ModeInfoTypeOffset(std::size_t topologyOffset, std::size_t path) {
    return topologyOffset + offsetof(DriverTopology, paths) + path * sizeof(DriverPath) +
           offsetof(DriverPath, modeInfoType);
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

// The caller's copy of the slot's array.
void HandOutPaths(SAFEARRAY* kept, SAFEARRAY** target, OVODriver_ERROR* header) {
    if (target == nullptr) return;
    if (kept == nullptr) {
        ReportFailure(header);
        return;
    }
    SAFEARRAY* copy = nullptr;
    if (FAILED(CopyRecordArray(kept, &copy))) {
        ReportFailure(header);
        return;
    }
    *target = copy;
}

// The caller's topology as the driver's record. A record whose path count
// does not fit its path list is refused before anything is read from it.
HRESULT ProposedTopology(const Context& ctx, const OVO_TOPOLOGY& topology, DriverTopology* out,
                         OVODriver_ERROR* header) {
    ObjectTranslator translator(ctx);
    const HRESULT hr = DriverTopologyFromTopology(topology, translator, out);
    if (FAILED(hr)) ReportFailure(header);
    return hr;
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

HRESULT GetModeEnumArgs(const Context& ctx, const GUID& guid, OVO_MODE_ENUM_ARGS* args) {
    if (args == nullptr) return E_POINTER;
    driver::ClearHeader(args, sizeof *args);
    OVODriver_ERROR* header = &args->ErrorInfo;
    // The caller still holds the array of an earlier call.
    if (args->pSafeModeInfo != nullptr) {
        ReportFailure(header);
        return E_FAIL;
    }
    if (service::FindOperation(guid) != service::kRowGetModeEnumArgs) return E_UNSUPPORTED_OPERATION;

    OVO_TOPOLOGY& topology = args->systemTopology;
    if ((topology.dwOpMode & kOpModesCollageLayout1) != 0) {
        topology.collageConfig.dwCollageLayout = 1;
    } else if ((topology.dwOpMode & kOpModesCollageLayout2) != 0) {
        topology.collageConfig.dwCollageLayout = 2;
    } else {
        topology.collageConfig = OVO_COLLAGE_CONFIG{};
    }

    driver::EscapePayload<kModeListPayloadSize> request(kEscapeModeList);
    const driver::ByteView bytes = request.view();
    bytes.u32(kModeListFlagsOffset) = kModeListRequestFlag;
    DriverTopology proposal{};
    if (const HRESULT hr = ProposedTopology(ctx, topology, &proposal, header); FAILED(hr)) return hr;
    WriteTopology(bytes, kModeListTopologyOffset, proposal);

    std::uint32_t modeCount = 0;
    {
        ArrayData paths(topology.pSafePathInfo);
        if (paths.data() == nullptr) {
            ReportFailure(header);
            return E_FAIL;
        }
        // The conversion checked that dwNumOfPaths fits both the array and
        // the driver's three path records.
        const auto* info = static_cast<const OVO_PATH_INFO*>(paths.data());
        for (std::uint32_t i = 0; i < proposal.pathCount; ++i) {
            if (info[i].eModeInfoType != OVO_MODE_LIST_DETAILS_QUERIED) continue;
            // First ask only for the count of this path's list.
            bytes.u32(ModeInfoTypeOffset(kModeListTopologyOffset, i)) = OVO_MODE_LIST_NUM_ONLY_QUERIED;
            const HRESULT hr = driver::SendEscape(ctx, request, header);
            const std::uint32_t answered = bytes.u32(kModeListCountOffset);
            if (FAILED(hr) || answered == 0 || answered > kMaxModeListEntries) {
                paths.Release();
                ReportFailure(header);
                args->dwError = bytes.u32(kModeListStatusOffset);
                return E_FAIL;
            }
            modeCount = answered;
            args->dwNumOfModes = answered;
            bytes.u32(ModeInfoTypeOffset(kModeListTopologyOffset, i)) = OVO_MODE_LIST_DETAILS_QUERIED;
            args->dwError = bytes.u32(kModeListStatusOffset);
            header->ErrorOccured = 0;
        }
    }
    args->dwNumOfModes = modeCount;
    if (modeCount == 0) return E_FAIL;

    // The details: the same request in a buffer with room for every mode.
    std::vector<std::uint8_t> details;
    bool haveDetails = false;
    HRESULT hr = S_OK;
    try {
        details.assign(kModeListPayloadSize + (modeCount - 1) * kDriverModeSize, 0);
        haveDetails = true;
    } catch (const std::bad_alloc&) {
        // Without memory no detail request is sent: the caller gets an array
        // of zeroed modes and keeps its optimal mode and flags.
    }
    driver::ByteView answer(details.data(), details.size());
    if (haveDetails) {
        answer.copyFrom(0, request.data(), kModeListPayloadSize);
        answer.u32(0) = kEscapeModeList;
        hr = driver::SendDriverEscape(ctx, kEscapeModeList, static_cast<std::int32_t>(details.size()),
                                      details.data(), header);
        if (FAILED(hr)) return E_FAIL;
        // The driver may answer another count than it announced; only the
        // modes that fit the buffer exist.
        const std::uint32_t answered = answer.u32(kModeListCountOffset);
        modeCount = answered < modeCount ? answered : modeCount;
        args->dwNumOfModes = modeCount;
    }

    // The object still keeps the list of an earlier call that was not freed:
    // the caller learns the count only.
    if (ctx.config().modeList != nullptr) return hr;

    RecordInfoRef info;
    hr = info.Load(GUID_OVO_MODE_INFO, kLocaleNeutral);
    if (FAILED(hr)) {
        ReportFailure(header);
        args->pSafeModeInfo = nullptr;
        return E_FAIL;
    }
    SAFEARRAY* modes = CreateRecordArray(info.get(), modeCount);
    args->pSafeModeInfo = modes;
    if (modes == nullptr) {
        ReportFailure(header);
        return hr;
    }
    ArrayData data(modes);
    if (data.data() == nullptr) {
        ReportFailure(header);
    } else if (haveDetails) {
        auto* elements = static_cast<OVO_MODE_INFO*>(data.data());
        for (std::uint32_t i = 0; i < modeCount; ++i) {
            elements[i] = ModeInfoFromDriver(DriverModeAt(answer, kModeListModesOffset + i * kDriverModeSize));
        }
    }
    if (haveDetails) {
        args->optimalMode = ModeInfoFromDriver(DriverModeAt(answer, kModeListOptimalOffset));
        if ((answer.u32(kModeListFlagsOffset) & kModeListAnswerFlag) != 0) args->dwFlags = kModeEnumFlagReported;
    }
    if (FAILED(data.Release())) ReportFailure(header);
    hr = CopyRecordArray(modes, &ctx.config().modeList);
    if (FAILED(hr)) ReportFailure(header);
    return hr;
}

HRESULT FreeModeEnumArgs(const Context& ctx) { return DestroySlot(ctx.config().modeList); }

HRESULT ValidateOrAdviseCfgModeArgs(const Context& ctx, const GUID& guid, OVO_VAL_ADV_CFG_MODE_ARGS* args,
                                    OVO_TOPOLOGY* outTopology, ULONG* error, SAFEARRAY** validateErrors) {
    if (args == nullptr) return E_POINTER;
    driver::ClearHeader(args, sizeof *args);
    OVODriver_ERROR* header = &args->ErrorInfo;
    if (args->operation < OVO_VALIDATE_CFG || args->operation > OVO_ADVISE_MODE) {
        ReportFailure(header);
        return E_FAIL;
    }
    if (service::FindOperation(guid) != service::kRowValidateOrAdviseCfgModeArgs) return E_UNSUPPORTED_OPERATION;
    if (args->systemTopology.pSafePathInfo == nullptr) return E_FAIL;

    ValidateAdvisePayload payload;
    payload.resultWord() = args->dwError & 0xFFFFu;
    // Six bytes only: the driver reads the first result and the low half of
    // the second as the request's own flags.
    payload.view().copyFrom(ValidateAdvisePayload::kPathResultsOffset, args->dwValidateError, 6);
    DriverTopology proposal{};
    if (const HRESULT hr = ProposedTopology(ctx, args->systemTopology, &proposal, header); FAILED(hr)) return hr;
    payload.setTopology(proposal);

    const HRESULT sent = SendValidateAdvise(ctx, payload, args->operation, header);

    const DriverTopology answer = payload.topology();
    SAFEARRAY* kept = KeepAnsweredPaths(ctx, answer);
    HandOutPaths(kept, outTopology != nullptr ? &outTopology->pSafePathInfo : nullptr, header);
    if (error != nullptr) *error = payload.resultWord();

    const std::uint32_t paths = BoundedPathCount(answer);
    if (paths != 0 && validateErrors != nullptr) {
        SAFEARRAY* results = SafeArrayCreateVector(VT_UI4, 0, paths);
        void* raw = nullptr;
        if (results == nullptr || FAILED(SafeArrayAccessData(results, &raw))) {
            if (results != nullptr) SafeArrayDestroy(results);
            ReportFailure(header);
        } else {
            auto* values = static_cast<ULONG*>(raw);
            for (std::uint32_t i = 0; i < paths; ++i) values[i] = payload.pathResult(i);
            SafeArrayUnaccessData(results);
            *validateErrors = results;
        }
    }
    return sent;
}

HRESULT GetOptimalMode(const Context& ctx, const GUID& guid, OVO_GET_CURRCONFIG_ARGS* args) {
    if (args == nullptr) return E_POINTER;
    OVODriver_ERROR* header = &args->ErrorInfo;
    OVO_TOPOLOGY& topology = args->systemTopology;
    if (topology.dwNumOfPaths == 0 || topology.pSafePathInfo == nullptr) header->ErrorOccured = 1;
    if (service::FindOperation(guid) != service::kRowGetOptimalMode) {
        header->ErrorOccured = 1;
        return E_UNSUPPORTED_OPERATION;
    }

    driver::EscapePayload<kOptimalModePayloadSize> payload(kEscapeOptimalMode);
    DriverTopology proposal{};
    if (const HRESULT hr = ProposedTopology(ctx, topology, &proposal, header); FAILED(hr)) return hr;
    // The service answers this request itself: the driver has no escape for
    // it, and callers expect this one fixed proposal.
    for (std::uint32_t i = 0; i < proposal.pathCount; ++i) {
        if (proposal.paths[i].modeInfoType == OVO_MODE_INFO_PREF_MODE_QUERIED) {
            WriteFixedOptimalMode(proposal.paths[i].mode);
        }
    }
    WriteTopology(payload.view(), 8, proposal);

    SAFEARRAY* kept = KeepAnsweredPaths(ctx, TopologyAt(payload.view(), 8));
    HandOutPaths(kept, &topology.pSafePathInfo, header);
    return S_OK;
}

HRESULT FreeOptimalMode(const Context& ctx) { return DestroySlot(ctx.config().optimalMode); }

}  // namespace kelp::config
