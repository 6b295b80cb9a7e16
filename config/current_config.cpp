#include "config/current_config.h"

#include "config/record_arrays.h"
#include "config/context.h"
#include "config/display_config_snapshot.h"
#include "driver/capabilities.h"
#include "driver/display_inventory.h"
#include "driver/escape.h"
#include "driver/parameter_store.h"
#include "driver/translation_table.h"
#include "features/tv_standard.h"
#include "platform/registry_key.h"
#include "driver/error_header.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace kelp::config {

using driver::ByteView;
using driver::EscapePayload;

// ---------------------------------------------------------------------------
// Display translation through the object's table

std::optional<std::uint32_t> ObjectTranslator::BitOfUid(std::uint32_t uid) {
    std::uint32_t mask = 0;
    if (!driver::DeviceMaskFromUid(ctx_, uid, &mask)) return std::nullopt;
    return mask;
}

std::optional<std::uint32_t> ObjectTranslator::UidOfBit(std::uint32_t bit) {
    std::uint32_t uid = 0;
    if (!driver::UidFromDeviceMask(ctx_, bit, &uid)) return std::nullopt;
    return uid;
}

// ---------------------------------------------------------------------------
// Driver reads

HRESULT ReadDriverTopology(const Context& ctx, DriverTopology* topology, std::uint32_t* status,
                           OVODriver_ERROR* header) {
    EscapePayload<kCurrentTopologyPayloadSize> payload(kEscapeCurrentTopology);
    const HRESULT hr = driver::SendEscape(ctx, payload, header);
    std::memset(topology, 0, sizeof *topology);
    *status = 0;
    if (FAILED(hr)) return hr;
    *status = payload.u32(4);
    payload.view().copyTo(kTopologyOffsetInCurrentPayload, topology, sizeof *topology);
    return hr;
}

namespace {

// The driver refused the read: the header says so, and the result is a
// failure so that no caller works on an empty configuration.
HRESULT ReportDriverStatus(OVODriver_ERROR* header, std::uint32_t status) {
    driver::ReportFailure(header, OVOERROR_DRIVER_FAIL);
    header->LastSystemErrorVal = status;
    return E_FAIL;
}

// A path count the driver's record cannot hold is a corrupt answer.
HRESULT ReportCorruptTopology(OVODriver_ERROR* header) {
    driver::ReportFailure(header, OVOERROR_DRIVER_FAIL);
    return E_FAIL;
}

}  // namespace

HRESULT ReadCollageConfig(const Context& ctx, std::uint32_t layout, const std::uint32_t* uids,
                          std::size_t displays, OVO_COLLAGE_CONFIG* collage, OVODriver_ERROR* header) {
    EscapePayload<kCollageConfigPayloadSize> payload(kEscapeCollageConfig);
    displays = std::min<std::size_t>(displays, kMaxDriverPaths);
    payload.u32(7) = layout;
    for (std::size_t i = 0; i < displays; ++i) payload.u32(11 + 4 * i) = uids[i];
    payload.u32(63) = displays == 0 ? 0 : static_cast<std::uint32_t>(displays - 1);
    const HRESULT hr = driver::SendEscape(ctx, payload, header);
    if (FAILED(hr) || header->ErrorOccured != 0) return hr;
    for (std::size_t k = 0; k + 1 < displays && k < 2; ++k) {
        OVO_BEZEL_VALUES& seam = collage->bezelValues[k];
        seam.lBezelX = static_cast<LONG>(static_cast<std::uint32_t>(payload.u32(47 + 8 * k)));
        seam.lBezelY = static_cast<LONG>(static_cast<std::uint32_t>(payload.u32(51 + 8 * k)));
        // Sums of driver-reported sizes: wrap rather than overflow.
        seam.lMaxBezelX = static_cast<LONG>(payload.u32(23 + 8 * k) + payload.u32(23 + 8 * (k + 1)));
        seam.lMaxBezelY = static_cast<LONG>(payload.u32(27 + 8 * k) + payload.u32(27 + 8 * (k + 1)));
    }
    collage->dwEnableBezelCorrection = payload.u8(4);
    return hr;
}

HRESULT ReadCollageEnabled(const Context& ctx, ULONG* enabled, OVODriver_ERROR* header) {
    EscapePayload<kCollageEnabledPayloadSize> payload(kEscapeCollageEnabled);
    payload.u32(8) = 0;
    const HRESULT hr = driver::SendEscape(ctx, payload, header);
    if (FAILED(hr)) return hr;
    *enabled = header->ErrorOccured != 0 ? 0 : payload.u8(12);
    return hr;
}

// ---------------------------------------------------------------------------
// The operating system's view

std::optional<std::size_t> PrimaryTargetPosition(const Context& ctx, const std::uint32_t* uids, std::size_t count) {
    DisplayConfigSnapshot snapshot;
    if (!snapshot.Read(ctx.platform().displayConfig(), platform::kQdcDatabaseCurrent)) return std::nullopt;
    const platform::DisplayConfigPath* primary = snapshot.LastPathAtOrigin();
    if (primary == nullptr) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        if (uids[i] == primary->targetId) return i;
    }
    return std::nullopt;
}

bool SwitchableGraphicsAllowsPrimaryLookup(const Context& ctx) {
    const std::uint32_t adapterType =
        platform::ReadDwordOr(ctx.platform().registry(), platform::kHkeyLocalMachine, driver::kServiceKey,
                              "AdapterType", 0);
    if (adapterType != 0) return false;
    // Category 5: the name as given, without a display prefix.
    std::uint32_t hide = 0;
    return driver::ReadDriverParameter(ctx, 5, std::string_view(kSwitchableHideParameter), &hide, 0) && hide == 1;
}

namespace {

// Where the display of the operating system's primary sits among the
// driver's paths.
std::size_t PrimaryPositionFromLookup(const Context& ctx, const DriverTopology& topology) {
    if (ctx.object().switchableGraphics != 0 && !SwitchableGraphicsAllowsPrimaryLookup(ctx)) return 0;
    std::array<std::uint32_t, kMaxDriverPaths> uids{};
    for (std::size_t i = 0; i < kMaxDriverPaths; ++i) uids[i] = topology.paths[i].uid;
    return PrimaryTargetPosition(ctx, uids.data(), uids.size()).value_or(0);
}

// The primary from the display device list, whose first name is the primary
// display device.
std::size_t PrimaryPositionFromDeviceList(const Context& ctx) {
    const std::string first = driver::DisplayDeviceList(ctx)[0];
    static constexpr const char* kNames[] = {"\\\\.\\Display1", "\\\\.\\Display2", "\\\\.\\Display3",
                                             "\\\\.\\Display4"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string name = kNames[i];
        if (first.size() != name.size()) continue;
        bool same = true;
        for (std::size_t c = 0; c < name.size() && same; ++c) {
            same = std::tolower(static_cast<unsigned char>(first[c])) == std::tolower(static_cast<unsigned char>(name[c]));
        }
        if (same) return i;
    }
    return 0;
}

// Callers list the operating system's primary display first: the path whose
// source is the primary's takes ordinal 1 from path 0.
void PutPrimaryFirst(DriverTopology& topology, std::uint32_t pathCount, std::size_t primary) {
    for (std::uint32_t i = 0; i < pathCount; ++i) {
        if (topology.paths[i].sourceId != primary) continue;
        if (i != 0) std::swap(topology.paths[i].ordinal, topology.paths[0].ordinal);
        return;
    }
}

bool PrimaryFirstApplies(const Context& ctx, std::uint32_t operatingMode) {
    return !ctx.object().legacyDisplay && (operatingMode & kOpModesOwnSource) != 0;
}

// The TV standard read answers a TV output's format and overscan; the
// property 3 value carries the current format, the property 4 pair the
// overscan.
constexpr std::uint32_t kTvReadMask = 0x04 | 0x08;

void ReadTvValues(const Context& ctx, OVO_PATH_INFO& entry) {
    alignas(8) std::array<unsigned char, features::kTvStandardBlockSize> block{};
    ByteView view(block.data(), block.size());
    view.u32(24) = entry.dwTargetId;
    view.u32(28) = kTvReadMask;
    view.u8(106) = static_cast<std::uint8_t>(entry.modeInfo.tvFormats.dwCurrentTVFormat);
    features::ReadTvStandard(ctx, block.data());
    if (driver::HeaderOf(block.data())->ErrorOccured != 0) return;
    entry.modeInfo.bIsHDTVFormat = view.u8(105);
    entry.modeInfo.tvFormats.dwCurrentTVFormat = static_cast<std::uint8_t>(view.u32(48));
    entry.modeInfo.dwOverScanX = view.u32(52);
    entry.modeInfo.dwOverScanY = view.u32(56);
}

// Converts the driver's paths into `entries` (ordinal order), with the TV
// values of TV outputs and the desktop rectangles the operating system
// reports. Paths whose ordinal lies beyond the paths reported are dropped.
void FillPathEntries(const Context& ctx, const DriverTopology& topology, std::uint32_t pathCount,
                     OVO_PATH_INFO* entries) {
    driver::BuildDisplayTranslationTable(ctx, driver::kDisplayListReload, nullptr, true);
    ObjectTranslator translator(ctx);
    for (std::uint32_t i = 0; i < pathCount; ++i) {
        const std::optional<std::size_t> entry = EntryOfOrdinal(topology.paths[i].ordinal, pathCount);
        if (!entry) continue;
        entries[*entry] = PathInfoFromDriver(topology.paths[i], translator);
        if ((entries[*entry].dwTargetId & kTvDisplayBits) != 0) ReadTvValues(ctx, entries[*entry]);
    }
    // The display device list is in path order (primary first). A display
    // without current settings keeps its own rectangle empty rather than
    // shifting the later displays' rectangles onto the wrong paths.
    const auto names = driver::DisplayDeviceList(ctx);
    for (std::uint32_t i = 0; i < pathCount && i < names.size(); ++i) {
        platform::DisplayMode mode;
        if (!ctx.platform().displayDevices().EnumDisplaySettings(names[i].c_str(), platform::kEnumCurrentSettings,
                                                                    false, &mode)) {
            continue;
        }
        entries[i].iLeft = mode.positionX;
        entries[i].iTop = mode.positionY;
        entries[i].iRight = mode.positionX + static_cast<std::int32_t>(mode.width);
        entries[i].iBottom = mode.positionY + static_cast<std::int32_t>(mode.height);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// ReadCurrentConfig

HRESULT ReadCurrentConfig(const Context& ctx, OVO_DISPLAY_CONFIG* block) {
    if (block == nullptr) return E_POINTER;
    OVODriver_ERROR* header = &block->header;
    DriverTopology topology;
    std::uint32_t status = 0;
    if (const HRESULT hr = ReadDriverTopology(ctx, &topology, &status, header); FAILED(hr)) return hr;
    if (status != 0) return ReportDriverStatus(header, status);
    if (topology.pathCount > kMaxDriverPaths) return ReportCorruptTopology(header);

    if (topology.collageLayout <= 2) block->collage.dwCollageLayout = topology.collageLayout;
    const OperatingModeRule rule = OperatingModeOf(topology);
    if (!rule.recognised) return S_OK;
    block->operatingMode = rule.mode;
    const std::uint32_t pathCount = topology.pathCount;

    if (PrimaryFirstApplies(ctx, rule.mode)) {
        PutPrimaryFirst(topology, pathCount, PrimaryPositionFromLookup(ctx, topology));
    }

    std::array<OVO_PATH_INFO, kMaxDriverPaths> entries{};
    FillPathEntries(ctx, topology, pathCount, entries.data());

    for (std::uint32_t i = 0; i < pathCount; ++i) {
        const OVO_PATH_INFO& entry = entries[i];
        const OVO_MODE_INFO& mode = entry.modeInfo;
        OVO_DISPLAY_CONFIG_PATH& path = block->paths[i];
        path.displayBit = entry.dwTargetId;
        path.width = mode.wSourceX;
        path.height = mode.wSourceY;
        path.refreshRate = mode.wRefreshRate;
        path.colorDepth = BitsPerPixelOf(mode.wColorBPP);
        path.interlaced = mode.bIsProgressive == OVO_INTERLACED ? 1 : 0;
        path.left = entry.iLeft;
        path.right = entry.iRight;
        path.top = entry.iTop;
        path.bottom = entry.iBottom;
        block->rotation[i] = mode.wRotation;
        block->scaling[i] = mode.systemCompensation.stCurrentCompensation.wCompensation;
        block->customX[i] = mode.systemCompensation.stCurrentCompensation.wCustomX;
        block->customY[i] = mode.systemCompensation.stCurrentCompensation.wCustomY;
        if ((entry.dwTargetId & kTvDisplayBits) != 0) {
            path.tvHdFormat = static_cast<std::uint32_t>(mode.bIsHDTVFormat);
            path.tvCurrentFormat = mode.tvFormats.dwCurrentTVFormat;
            path.tvDriverFormat = mode.tvFormats.dwCurrentTVFormat;
            path.tvOverscanX = mode.dwOverScanX;
            path.tvOverscanY = mode.dwOverScanY;
        }
    }

    if ((rule.mode & kOpModesCollage) != 0) {
        std::array<std::uint32_t, kMaxDriverPaths> uids{};
        bool translated = true;
        for (std::uint32_t i = 0; i < pathCount && translated; ++i) {
            translated = driver::UidFromDeviceMask(ctx, block->paths[i].displayBit, &uids[i]);
        }
        if (!translated) {
            driver::ReportFailure(header, OVOERROR_INCORRECT_DEVICE);
        } else {
            // The bezel values are extras; the configuration stands without them.
            ReadCollageConfig(ctx, block->collage.dwCollageLayout, uids.data(), pathCount, &block->collage, header);
        }
    }
    return ReadCollageEnabled(ctx, &block->collage.dwEnableCollageMode, header);
}

// ---------------------------------------------------------------------------
// GetCurrentSystemConfig / FreePathInfo

HRESULT GetCurrentSystemConfig(const Context& ctx, OVO_GET_CURRCONFIG_ARGS* args) {
    OVODriver_ERROR* header = &args->ErrorInfo;
    OVO_TOPOLOGY& out = args->systemTopology;
    DriverTopology topology;
    std::uint32_t status = 0;
    if (const HRESULT hr = ReadDriverTopology(ctx, &topology, &status, header); FAILED(hr)) {
        args->dwError = status;
        return hr;
    }
    if (status != 0) {
        args->dwError = status;
        driver::ReportFailure(header);
        return E_FAIL;
    }
    if (topology.pathCount > kMaxDriverPaths) return ReportCorruptTopology(header);

    const std::uint32_t pathCount = topology.pathCount;
    const OperatingModeRule rule = OperatingModeOf(topology);
    out.dwNumOfPaths = pathCount;
    out.dwOpMode = rule.mode;
    if ((rule.mode & kOpModesCollage) != 0) out.collageConfig.dwCollageLayout = topology.collageLayout;

    // A display that reports display information 1 rules out rotating clone
    // displays, whatever the driver's topology flag says.
    out.bIsIDDCRotSupported = static_cast<LONG>(topology.cloneRotationSupported);
    for (std::uint32_t i = 0; i < pathCount; ++i) {
        alignas(8) std::array<unsigned char, driver::kDisplayCapabilityBlockSize> caps{};
        std::uint32_t mask = 0;
        if (!driver::DeviceMaskFromUid(ctx, topology.paths[i].uid, &mask)) mask = 0;
        ByteView(caps.data(), caps.size()).u32(24) = mask;
        if (SUCCEEDED(driver::QueryDisplayCapabilities(ctx, caps.data())) &&
            ByteView(caps.data(), caps.size()).u32(36) == 1) {
            out.bIsIDDCRotSupported = 0;
        }
    }

    if (PrimaryFirstApplies(ctx, rule.mode)) {
        // Without switchable graphics the display device list already has
        // the primary first; with it, only the operating system knows.
        const std::size_t primary = ctx.object().switchableGraphics != 0 ? PrimaryPositionFromLookup(ctx, topology)
                                                                   : PrimaryPositionFromDeviceList(ctx);
        PutPrimaryFirst(topology, pathCount, primary);
    }

    // The caller must free the array of the previous call first.
    if (out.pSafePathInfo != nullptr) return E_FAIL;

    RecordInfoRef info;
    if (const HRESULT hr = info.Load(GUID_OVO_PATH_INFO, kLocaleNeutral); FAILED(hr)) {
        driver::ReportFailure(header);
        return E_FAIL;
    }
    if (ctx.config().pathList != nullptr) {
        SafeArrayDestroy(ctx.config().pathList);
        ctx.config().pathList = nullptr;
    }
    SAFEARRAY* array = CreateRecordArray(info.get(), pathCount);
    if (array == nullptr) {
        driver::ReportFailure(header);
        return E_OUTOFMEMORY;
    }
    out.pSafePathInfo = array;
    {
        ArrayData data(array);
        if (data.data() == nullptr && pathCount != 0) {
            driver::ReportFailure(header);
            return FAILED(data.status()) ? data.status() : E_FAIL;
        }
        std::array<OVO_PATH_INFO, kMaxDriverPaths> entries{};
        FillPathEntries(ctx, topology, pathCount, entries.data());
        if (pathCount != 0) std::memcpy(data.data(), entries.data(), pathCount * sizeof(OVO_PATH_INFO));
        if (FAILED(data.Release())) driver::ReportFailure(header);
    }
    if (FAILED(CopyRecordArray(array, &ctx.config().pathList))) driver::ReportFailure(header);

    if ((rule.mode & kOpModesCollage) != 0) {
        std::array<std::uint32_t, kMaxDriverPaths> uids{};
        for (std::uint32_t i = 0; i < pathCount; ++i) uids[i] = topology.paths[i].uid;
        ReadCollageConfig(ctx, topology.collageLayout, uids.data(), pathCount, &out.collageConfig, header);
    }
    return ReadCollageEnabled(ctx, &out.collageConfig.dwEnableCollageMode, header);
}

HRESULT FreePathInfo(const Context& ctx) {
    if (ctx.config().pathList == nullptr) return S_OK;
    SAFEARRAY* kept = ctx.config().pathList;
    ctx.config().pathList = nullptr;
    return SafeArrayDestroy(kept);
}

// ---------------------------------------------------------------------------
// Catalog handlers

HRESULT GetDisplayConfig(const Context& ctx, unsigned char* block, LONG) {
    // The block's header was cleared by the dispatch; the rest is the
    // caller's memory and is filled only where the read has values.
    auto* config = reinterpret_cast<OVO_DISPLAY_CONFIG*>(block);
    OVO_DISPLAY_CONFIG fresh{};
    const HRESULT hr = ReadCurrentConfig(ctx, &fresh);
    std::memcpy(config, &fresh, sizeof fresh);
    return hr;
}

HRESULT GetDesktopPosition(const Context& ctx, unsigned char* block, LONG cb) {
    ByteView view(block, static_cast<std::size_t>(cb));
    std::uint32_t uid = 0;
    if (driver::UidsFromDeviceMask(ctx, view.u32(24), 1, &uid) == 0) return E_FAIL;
    view.u32(24) = uid;
    DisplayConfigSnapshot snapshot;
    if (!snapshot.Read(ctx.platform().displayConfig(), platform::kQdcOnlyActivePaths)) return E_FAIL;
    for (const platform::DisplayConfigPath& path : snapshot.paths()) {
        if (path.targetId != uid) continue;
        const platform::DisplayConfigMode* source = snapshot.SourceModeOf(path);
        if (source == nullptr) continue;
        view.u32(28) = static_cast<std::uint32_t>(source->positionX);
        view.u32(32) = static_cast<std::uint32_t>(source->positionY);
        return S_OK;
    }
    return E_FAIL;
}

}  // namespace kelp::config
