#include "config/current_config.h"

#include "config/context.h"
#include "config/display_config_snapshot.h"
#include "config/tv_standard.h"
#include "driver/capabilities.h"
#include "driver/display_inventory.h"
#include "driver/escape.h"
#include "driver/parameter_store.h"
#include "driver/translation_table.h"
#include "platform/record_arrays.h"
#include "platform/registry_key.h"
#include "wire/payload.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace kelp::config {

using platform::RecordInfoRef;
using platform::ArrayData;
using platform::CreateRecordArray;
using platform::CopyRecordArray;
using platform::kLocaleNeutral;

using driver::ByteView;

// ---------------------------------------------------------------------------
// Display translation through the object's table

std::optional<std::uint32_t> ObjectTranslator::BitOfUid(std::uint32_t uid) {
    return driver::DeviceMaskFromUid(ctx_, uid);
}

std::optional<std::uint32_t> ObjectTranslator::UidOfBit(std::uint32_t bit) {
    return driver::UidFromDeviceMask(ctx_, bit);
}

// ---------------------------------------------------------------------------
// Driver reads

driver::Result ReadDriverTopology(const Context& ctx, CurrentTopologyWire& answer) {
    answer = driver::NewPayload<CurrentTopologyWire>();
    if (const driver::Result sent = driver::SendEscape(ctx, answer); !sent) return sent;
    // The driver refused the read: a failure, so that no caller works on an
    // empty configuration.
    if (answer.status != 0) return driver::Result::Failure(E_FAIL, OVOERROR_DRIVER_FAIL, answer.status);
    // A path count the driver's record cannot hold is a corrupt answer.
    if (answer.topology.pathCount > kMaxDriverPaths) return driver::Result::Failure(E_FAIL, OVOERROR_DRIVER_FAIL);
    return driver::Result::Ok();
}

driver::Result ReadCollageConfig(const Context& ctx, std::uint32_t layout, std::span<const std::uint32_t> uids,
                                 OVO_COLLAGE_CONFIG& collage) {
    auto payload = driver::NewPayload<CollageConfigWire>();
    const std::size_t displays = std::min<std::size_t>(uids.size(), kMaxDriverPaths);
    payload.layout = layout;
    for (std::size_t i = 0; i < displays; ++i) payload.uids[i] = uids[i];
    payload.seams = displays == 0 ? 0 : static_cast<std::uint32_t>(displays - 1);
    if (const driver::Result sent = driver::SendEscape(ctx, payload); !sent) return sent;
    for (std::size_t k = 0; k + 1 < displays; ++k) {
        OVO_BEZEL_VALUES& seam = collage.bezelValues[k];
        seam.lBezelX = payload.bezels[k].x;
        seam.lBezelY = payload.bezels[k].y;
        // Sums of driver-reported sizes: wrap rather than overflow.
        seam.lMaxBezelX = static_cast<LONG>(payload.sizes[k].width + payload.sizes[k + 1].width);
        seam.lMaxBezelY = static_cast<LONG>(payload.sizes[k].height + payload.sizes[k + 1].height);
    }
    collage.dwEnableBezelCorrection = payload.bezelCorrection;
    return driver::Result::Ok();
}

driver::Result ReadCollageEnabled(const Context& ctx, ULONG& enabled) {
    auto payload = driver::NewPayload<CollageEnabledWire>();
    if (const driver::Result sent = driver::SendEscape(ctx, payload); !sent) return sent;
    enabled = payload.enabled;
    return driver::Result::Ok();
}

// ---------------------------------------------------------------------------
// The operating system's view

std::optional<std::size_t> PrimaryTargetPosition(const Context& ctx, std::span<const std::uint32_t> uids) {
    DisplayConfigSnapshot snapshot;
    if (!snapshot.Read(ctx.platform().displayConfig(), platform::kQdcDatabaseCurrent)) return std::nullopt;
    const platform::DisplayConfigPath* primary = snapshot.LastPathAtOrigin();
    if (primary == nullptr) return std::nullopt;
    for (std::size_t i = 0; i < uids.size(); ++i) {
        if (uids[i] == primary->targetId) return i;
    }
    return std::nullopt;
}

bool SwitchableGraphicsAllowsPrimaryLookup(const Context& ctx) {
    const std::uint32_t adapterType =
        platform::ReadDwordOr(ctx.platform().registry(), platform::kHkeyLocalMachine, driver::kServiceKey,
                              driver::kAdapterTypeValue, 0);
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
    return PrimaryTargetPosition(ctx, uids).value_or(0);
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
constexpr std::uint32_t kTvReadMask = OVO_TV_PROPERTY_3 | OVO_TV_PROPERTY_4;

void ReadTvValues(const Context& ctx, OVO_PATH_INFO& entry) {
    OVO_TV_STANDARD_DATA record{};
    record.displayBit = entry.dwTargetId;
    record.propertyMask = kTvReadMask;
    record.area[kOvoTvAreaSelector] = static_cast<std::uint8_t>(entry.modeInfo.tvFormats.dwCurrentTVFormat);
    if (!ReadTvStandard(ctx, record)) return;
    entry.modeInfo.bIsHDTVFormat = record.area[kOvoTvAreaReturnedByte];
    entry.modeInfo.tvFormats.dwCurrentTVFormat = static_cast<std::uint8_t>(record.property3);
    entry.modeInfo.dwOverScanX = record.property4[0];
    entry.modeInfo.dwOverScanY = record.property4[1];
}

// Converts the driver's paths into `entries` (ordinal order), with the TV
// values of TV outputs and the desktop rectangles the operating system
// reports. Paths whose ordinal lies beyond the paths reported are dropped.
void FillPathEntries(const Context& ctx, const DriverTopology& topology, std::uint32_t pathCount,
                     OVO_PATH_INFO* entries) {
    (void)driver::BuildDisplayTranslationTable(ctx, driver::kDisplayListReload, nullptr, true);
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

driver::Result ReadCurrentConfig(const Context& ctx, OVO_DISPLAY_CONFIG& block) {
    CurrentTopologyWire answer;
    if (const driver::Result read = ReadDriverTopology(ctx, answer); !read) return read;
    DriverTopology& topology = answer.topology;

    if (topology.collageLayout <= 2) block.collage.dwCollageLayout = topology.collageLayout;
    const OperatingModeRule rule = OperatingModeOf(topology);
    if (!rule.recognised) return driver::Result::Ok();
    block.operatingMode = rule.mode;
    const std::uint32_t pathCount = topology.pathCount;

    if (PrimaryFirstApplies(ctx, rule.mode)) {
        PutPrimaryFirst(topology, pathCount, PrimaryPositionFromLookup(ctx, topology));
    }

    std::array<OVO_PATH_INFO, kMaxDriverPaths> entries{};
    FillPathEntries(ctx, topology, pathCount, entries.data());

    for (std::uint32_t i = 0; i < pathCount; ++i) {
        const OVO_PATH_INFO& entry = entries[i];
        const OVO_MODE_INFO& mode = entry.modeInfo;
        OVO_DISPLAY_CONFIG_PATH& path = block.paths[i];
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
        block.rotation[i] = mode.wRotation;
        block.scaling[i] = mode.systemCompensation.stCurrentCompensation.wCompensation;
        block.customX[i] = mode.systemCompensation.stCurrentCompensation.wCustomX;
        block.customY[i] = mode.systemCompensation.stCurrentCompensation.wCustomY;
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
            const std::optional<std::uint32_t> uid = ObjectTranslator(ctx).UidOfBit(block.paths[i].displayBit);
            translated = uid.has_value();
            uids[i] = uid.value_or(0);
        }
        // The bezel values are extras; the configuration stands without them,
        // so neither an untranslatable display nor a failed read ends it.
        if (translated) {
            (void)ReadCollageConfig(ctx, block.collage.dwCollageLayout, std::span(uids).first(pathCount),
                                    block.collage);
        }
    }
    return ReadCollageEnabled(ctx, block.collage.dwEnableCollageMode);
}

// ---------------------------------------------------------------------------
// GetCurrentSystemConfig / FreePathInfo

driver::Result GetCurrentSystemConfig(const Context& ctx, OVO_GET_CURRCONFIG_ARGS& args) {
    OVO_TOPOLOGY& out = args.systemTopology;
    CurrentTopologyWire answer;
    if (const driver::Result read = ReadDriverTopology(ctx, answer); !read) {
        // The caller learns the driver's status in dwError; the header only
        // that the read failed.
        args.dwError = answer.status;
        return answer.status != 0 ? driver::Result::Failure(E_FAIL) : read;
    }
    DriverTopology& topology = answer.topology;

    const std::uint32_t pathCount = topology.pathCount;
    const OperatingModeRule rule = OperatingModeOf(topology);
    out.dwNumOfPaths = pathCount;
    out.dwOpMode = rule.mode;
    if ((rule.mode & kOpModesCollage) != 0) out.collageConfig.dwCollageLayout = topology.collageLayout;

    // A display that reports display information 1 rules out rotating clone
    // displays, whatever the driver's topology flag says.
    out.bIsIDDCRotSupported = static_cast<LONG>(topology.cloneRotationSupported);
    for (std::uint32_t i = 0; i < pathCount; ++i) {
        OVO_DISPLAY_CAPABILITIES_DATA caps{};
        caps.displayMask = driver::DeviceMaskFromUid(ctx, topology.paths[i].uid).value_or(0);
        if (driver::QueryDisplayCapabilities(ctx, caps) && caps.displayInfo == 1) out.bIsIDDCRotSupported = 0;
    }

    if (PrimaryFirstApplies(ctx, rule.mode)) {
        // Without switchable graphics the display device list already has
        // the primary first; with it, only the operating system knows.
        const std::size_t primary = ctx.object().switchableGraphics != 0 ? PrimaryPositionFromLookup(ctx, topology)
                                                                         : PrimaryPositionFromDeviceList(ctx);
        PutPrimaryFirst(topology, pathCount, primary);
    }

    // The caller must free the array of the previous call first.
    if (out.pSafePathInfo != nullptr) return driver::Result::Status(E_FAIL);

    RecordInfoRef info;
    if (FAILED(info.Load(GUID_OVO_PATH_INFO, kLocaleNeutral))) return driver::Result::Failure(E_FAIL);
    if (ctx.config().pathList != nullptr) {
        SafeArrayDestroy(ctx.config().pathList);
        ctx.config().pathList = nullptr;
    }
    SAFEARRAY* array = CreateRecordArray(info.get(), pathCount);
    if (array == nullptr) return driver::Result::Failure(E_OUTOFMEMORY);
    out.pSafePathInfo = array;
    // A failure to hand back or keep the array is reported, but the read
    // goes on: the caller's array is filled all the same.
    driver::Result kept = driver::Result::Ok();
    {
        ArrayData data(array);
        if (data.data() == nullptr && pathCount != 0) {
            return driver::Result::Failure(FAILED(data.status()) ? data.status() : E_FAIL);
        }
        std::array<OVO_PATH_INFO, kMaxDriverPaths> entries{};
        FillPathEntries(ctx, topology, pathCount, entries.data());
        if (pathCount != 0) std::memcpy(data.data(), entries.data(), pathCount * sizeof(OVO_PATH_INFO));
        if (FAILED(data.Release())) kept = driver::Result::Failure(S_OK);
    }
    if (FAILED(CopyRecordArray(array, &ctx.config().pathList))) kept = driver::Result::Failure(S_OK);

    if ((rule.mode & kOpModesCollage) != 0) {
        std::array<std::uint32_t, kMaxDriverPaths> uids{};
        for (std::uint32_t i = 0; i < pathCount; ++i) uids[i] = topology.paths[i].uid;
        // As in the configuration read, the bezel values are extras.
        (void)ReadCollageConfig(ctx, topology.collageLayout, std::span(uids).first(pathCount), out.collageConfig);
    }
    if (const driver::Result enabled = ReadCollageEnabled(ctx, out.collageConfig.dwEnableCollageMode); !enabled) {
        return enabled;
    }
    return kept;
}

driver::Result FreePathInfo(const Context& ctx) {
    if (ctx.config().pathList == nullptr) return driver::Result::Ok();
    SAFEARRAY* kept = ctx.config().pathList;
    ctx.config().pathList = nullptr;
    return driver::Result::Status(SafeArrayDestroy(kept));
}

// ---------------------------------------------------------------------------
// Catalog handlers

driver::Result GetDisplayConfig(const Context& ctx, OVO_DISPLAY_CONFIG& block) {
    // The block's header was cleared by the dispatch; the rest is the
    // caller's memory and is filled only where the read has values.
    OVO_DISPLAY_CONFIG fresh{};
    const driver::Result read = ReadCurrentConfig(ctx, fresh);
    block = fresh;
    return read;
}

driver::Result GetDesktopPosition(const Context& ctx, OVO_DESKTOP_POSITION_DATA& block) {
    std::uint32_t uid = 0;
    if (driver::UidsFromDeviceMask(ctx, block.display, 1, &uid) == 0) return driver::Result::Status(E_FAIL);
    block.display = uid;
    DisplayConfigSnapshot snapshot;
    if (!snapshot.Read(ctx.platform().displayConfig(), platform::kQdcOnlyActivePaths)) {
        return driver::Result::Status(E_FAIL);
    }
    for (const platform::DisplayConfigPath& path : snapshot.paths()) {
        if (path.targetId != uid) continue;
        const platform::DisplayConfigMode* source = snapshot.SourceModeOf(path);
        if (source == nullptr) continue;
        block.x = source->positionX;
        block.y = source->positionY;
        return driver::Result::Ok();
    }
    return driver::Result::Status(E_FAIL);
}

}  // namespace kelp::config
