/*
 * Translates display arrangements between the driver's packed topology, the type-library records
 * and the configuration block, and derives operating modes from them. The lookups at the top keep
 * no state and work on source ids, collage layouts and mode bits. Of the conversions,
 * PathInfoFromDriver and DriverPathFromPathInfo handle one path in either direction,
 * DriverTopologyFromTopology runs the latter over a caller's array once its size is checked, and
 * TopologyFromDisplayConfig builds a new array whose length follows from the operating mode.
 */
#include "config/topology.h"

#include "platform/record_arrays.h"

#include <cstring>

namespace kelp::config {

using platform::RecordInfoRef;
using platform::ArrayData;
using platform::RecordArrayElements;
using platform::CreateRecordArray;
using platform::kLocaleNeutral;

// An oversized count becomes 0 and is not clamped: with room for three paths, 5 gives 0, so a loop
// over the result reads no record of such an answer.
std::uint32_t BoundedPathCount(const DriverTopology& topology) noexcept {
    return topology.pathCount <= kMaxDriverPaths ? topology.pathCount : 0;
}

OperatingModeRule OperatingModeOf(const DriverTopology& topology) noexcept {
    const std::uint32_t s0 = topology.paths[0].sourceId;
    const std::uint32_t s1 = topology.paths[1].sourceId;
    const std::uint32_t s2 = topology.paths[2].sourceId;
    // Shared-source arrangements are told apart by the collage layout; a
    // layout the driver should not report names none of them.
    auto shared = [&](std::uint32_t none, std::uint32_t layout1, std::uint32_t layout2) -> OperatingModeRule {
        switch (topology.collageLayout) {
        case 0:
            return {true, none};
        case 1:
            return {true, layout1};
        case 2:
            return {true, layout2};
        default:
            return {true, 0};
        }
    };
    switch (topology.pathCount) {
    case 1:
        return {true, kOpModeSingle};
    case 2:
        // This test must come before the comparison below: two paths without a source have equal
        // ids and would otherwise be taken for a shared-source arrangement.
        if (s0 == kNoSource) return {true, s1 == kNoSource ? kOpModeDualNoSource : kOpModeExtended};
        if (s0 != s1) return {true, kOpModeExtended};
        return shared(kOpModeClone, kOpModeCollage2Layout1, kOpModeCollage2Layout2);
    case 3:
        // Sources 0, 0, 0 with layout 2 give kOpModeCollage3Layout2, and 0, 1, 2 give
        // kOpModeExtended3; 0, 0, 1 passes neither test and stays unrecognised.
        if (s0 == s1 && s1 == s2) return shared(kOpModeClone3, kOpModeCollage3Layout1, kOpModeCollage3Layout2);
        if (s0 != s1 && s1 != s2 && s0 != s2) return {true, kOpModeExtended3};
        return {};
    default:
        return {};
    }
}

// The mode is compared as a whole value, so a mask with two mode bits set gives 0, as does
// kOpModeDriverExtended. TopologyFromDisplayConfig sizes its array by this count.
std::uint32_t PathCountOf(std::uint32_t operatingMode) noexcept {
    switch (operatingMode) {
    case kOpModeSingle:
        return 1;
    case kOpModeDualNoSource:
    case kOpModeClone:
    case kOpModeExtended:
    case kOpModeCollage2Layout1:
    case kOpModeCollage2Layout2:
        return 2;
    case kOpModeExtended3:
    case kOpModeClone3:
    case kOpModeCollage3Layout1:
    case kOpModeCollage3Layout2:
        return 3;
    default:
        return 0;
    }
}

// Codes are matched exactly: 8 and 4096 both give 32, while 1 or a combined value such as 6 gives
// 0.
std::uint16_t BitsPerPixelOf(std::uint32_t colorFormat) noexcept {
    switch (colorFormat) {
    case 2:
        return 8;
    case 4:
        return 16;
    case 8:
    case 16:
    case 32:
    case 64:
    case 128:
    case 256:
    case 512:
    case 1024:
    case 2048:
    case 4096:
        return 32;
    default:
        return 0;
    }
}

// Differs from OperatingModeOf in that path 0's source is not looked at and mixed sources still
// get a mode: 0, 0, 1 gives kOpModeExtended3. On a shared source, a layout other than 1 or 2
// counts as clone here, not as mode 0.
std::uint32_t AdvisedOperatingModeOf(const DriverTopology& topology) noexcept {
    const std::uint32_t layout = topology.collageLayout;
    switch (topology.pathCount) {
    case 1:
        return kOpModeSingle;
    case 2:
        if (topology.paths[1].sourceId != 0) return kOpModeExtended;
        return layout == 1 ? kOpModeCollage2Layout1 : layout == 2 ? kOpModeCollage2Layout2 : kOpModeClone;
    case 3:
        if (topology.paths[1].sourceId != 0 || topology.paths[2].sourceId != 0) return kOpModeExtended3;
        return layout == 1 ? kOpModeCollage3Layout1 : layout == 2 ? kOpModeCollage3Layout2 : kOpModeClone3;
    default:
        return 0;
    }
}

// Each mask has two bits, so one test serves two modes: 0x0400 lies in 0x0500 and gives 1, 0x0800
// lies in 0x0A00 and gives 2.
std::uint32_t CollageLayoutOf(std::uint32_t operatingMode) noexcept {
    if ((operatingMode & kOpModesCollageLayout1) != 0) return 1;
    if ((operatingMode & kOpModesCollageLayout2) != 0) return 2;
    return 0;
}

std::optional<std::size_t> EntryOfOrdinal(std::uint32_t ordinal, std::size_t entries) noexcept {
    // With three entries, ordinals 0 and 1 both give entry 0, ordinal 3 gives entry 2 and ordinal
    // 4 gives nothing.
    const std::size_t entry = ordinal == 0 ? 0 : static_cast<std::size_t>(ordinal) - 1;
    if (entry >= entries) return std::nullopt;
    return entry;
}

namespace {

OVO_COMPENSATION_ARGS ArgsOf(const DriverCompensation& block) noexcept {
    return {block.scaling, block.customX(), block.customY()};
}

}  // namespace

OVO_PATH_INFO PathInfoFromDriver(const DriverPath& path, DisplayTranslator& translator) noexcept {
    OVO_PATH_INFO info{};
    info.dwSourceId = path.sourceId;
    info.dwTargetId = translator.BitOfUid(path.uid).value_or(path.uid);
    // An ordinal or mode type outside the accepted range is not cast to its enum; the field keeps
    // the zero it was initialised with.
    if (path.ordinal >= 1 && path.ordinal <= 4) info.eImpOrdinal = static_cast<OVO_IMP_ORDINAL>(path.ordinal);
    if (path.modeInfoType <= 6) info.eModeInfoType = static_cast<OVO_MODE_INFO_TYPE>(path.modeInfoType);
    OVO_MODE_INFO& mode = info.modeInfo;
    mode.wSourceX = path.mode.width;
    mode.wSourceY = path.mode.height;
    // The type library's field carries the driver's code here, not bits per
    // pixel: mode lists and advice are compared with what the driver sent.
    mode.wColorBPP = path.mode.colorFormat;
    mode.wRefreshRate = path.mode.refreshRate;
    mode.wRotation = path.mode.rotation;
    mode.bIsProgressive = path.mode.scanOrder == kScanOrderProgressive ? OVO_PROGRESSIVE : OVO_INTERLACED;
    mode.systemCompensation.stCompensationCaps = ArgsOf(path.mode.capabilities);
    mode.systemCompensation.stCurrentCompensation = ArgsOf(path.mode.current);
    mode.stPreferredCompensation = ArgsOf(path.mode.preferred);
    mode.bIsHDTVFormat = kPlaceholderHdFormat;
    mode.dwSupportedTVFormats = 0;
    mode.tvFormats.dwPreferredTVFormat = kPlaceholderPreferredTvFormat;
    mode.tvFormats.dwCurrentTVFormat = kPlaceholderCurrentTvFormat;
    mode.dwOverScanX = kPlaceholderOverscan;
    mode.dwOverScanY = kPlaceholderOverscan;
    return info;
}

DriverPath DriverPathFromPathInfo(const OVO_PATH_INFO& info, DisplayTranslator& translator) noexcept {
    DriverPath path{};
    path.sourceId = info.dwSourceId;
    path.uid = translator.UidOfBit(info.dwTargetId).value_or(info.dwTargetId);
    if (info.eImpOrdinal >= 1 && info.eImpOrdinal <= 4) path.ordinal = static_cast<std::uint32_t>(info.eImpOrdinal);
    // The lower bound is tested as well because the enum may hold a negative value, which the cast
    // would turn into a huge unsigned one.
    if (info.eModeInfoType >= 0 && info.eModeInfoType <= 6) {
        path.modeInfoType = static_cast<std::uint32_t>(info.eModeInfoType);
    }
    const OVO_MODE_INFO& mode = info.modeInfo;
    path.mode.width = mode.wSourceX;
    path.mode.height = mode.wSourceY;
    path.mode.refreshRate = mode.wRefreshRate;
    path.mode.rotation = mode.wRotation;
    path.mode.colorFormat = mode.wColorBPP;
    path.mode.colorFormat2 = mode.wColorBPP;
    // A value that is neither of the two leaves scanOrder at 0. The known ones are passed on
    // unchanged, so the library's constants have to match the driver's codes.
    if (mode.bIsProgressive == OVO_PROGRESSIVE || mode.bIsProgressive == OVO_INTERLACED) {
        path.mode.scanOrder = static_cast<std::uint32_t>(mode.bIsProgressive);
    }
    const auto& caps = mode.systemCompensation.stCompensationCaps;
    const auto& current = mode.systemCompensation.stCurrentCompensation;
    const auto& preferred = mode.stPreferredCompensation;
    path.mode.capabilities.Set(caps.wCompensation, caps.wCustomX, caps.wCustomY);
    path.mode.current.Set(current.wCompensation, current.wCustomX, current.wCustomY);
    path.mode.preferred.Set(preferred.wCompensation, preferred.wCustomX, preferred.wCustomY);
    return path;
}

driver::Result DriverTopologyFromTopology(const OVO_TOPOLOGY& topology, DisplayTranslator& translator,
                                          DriverTopology& out) noexcept {
    // Cleared before any check, so that each early return below leaves a path count of 0.
    std::memset(&out, 0, sizeof out);
    const std::uint32_t layout = topology.collageConfig.dwCollageLayout;
    // Stored before the path list is examined, so the layout survives a null or rejected list. A
    // layout of 3 becomes 0.
    out.collageLayout = layout == 1 || layout == 2 ? layout : 0;
    if (topology.pSafePathInfo == nullptr) return driver::Result::Ok();
    ULONG elements = 0;
    // The element count is compared once the array has been accepted. Three announced paths in an
    // array of two are refused here, before a record is read.
    if (!RecordArrayElements(topology.pSafePathInfo, sizeof(OVO_PATH_INFO), &elements) ||
        topology.dwNumOfPaths > elements || topology.dwNumOfPaths > kMaxDriverPaths) {
        return driver::Result::Failure(E_INVALIDARG);
    }
    ArrayData data(topology.pSafePathInfo);
    if (data.data() == nullptr) return driver::Result::Ok();
    const auto* paths = static_cast<const OVO_PATH_INFO*>(data.data());
    out.pathCount = topology.dwNumOfPaths;
    for (std::uint32_t i = 0; i < out.pathCount; ++i) out.paths[i] = DriverPathFromPathInfo(paths[i], translator);
    return driver::Result::Ok();
}

driver::Result TopologyFromDisplayConfig(const OVO_DISPLAY_CONFIG& config, OVO_TOPOLOGY& topology) noexcept {
    const std::uint32_t mode = config.operatingMode;
    // The count comes from the mode alone, not from which display bits are set. A mode that
    // implies no count yields an empty array and success.
    const std::uint32_t count = PathCountOf(mode);
    topology.dwNumOfPaths = count;
    topology.dwOpMode = mode;
    topology.collageConfig.dwCollageLayout = config.collage.dwCollageLayout;
    topology.pSafePathInfo = nullptr;
    RecordInfoRef info;
    if (const HRESULT hr = info.Load(GUID_OVO_PATH_INFO, kLocaleNeutral); FAILED(hr)) {
        return driver::Result::Failure(hr);
    }
    SAFEARRAY* array = CreateRecordArray(info.get(), count);
    if (array == nullptr) return driver::Result::Failure(E_OUTOFMEMORY);
    ArrayData data(array);
    // An empty array may have no data to point at; that is accepted because the loop below then
    // does not run.
    if (data.data() == nullptr && count != 0) {
        SafeArrayDestroy(array);
        // E_FAIL steps in when the status is no failure code, so this path cannot report success.
        return driver::Result::Failure(FAILED(data.status()) ? data.status() : E_FAIL);
    }
    auto* paths = static_cast<OVO_PATH_INFO*>(data.data());
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& source = config.paths[i];
        OVO_PATH_INFO& path = paths[i];
        path = OVO_PATH_INFO{};
        // The ids follow the convention OperatingModeOf reads: two paths get 0 and 1 in an
        // own-source mode, and 0 and 0 in a shared one.
        path.dwSourceId = (mode & kOpModesOwnSource) != 0 ? i : 0;
        path.dwTargetId = source.displayBit;
        path.eImpOrdinal = static_cast<OVO_IMP_ORDINAL>(i + 1);
        path.eModeInfoType = OVO_MODE_PINNED;
        path.modeInfo.wSourceX = source.width;
        path.modeInfo.wSourceY = source.height;
        path.modeInfo.wRefreshRate = source.refreshRate;
        path.modeInfo.wColorBPP = source.colorDepth;
        path.modeInfo.wRotation = static_cast<USHORT>(config.rotation[i]);
        // Exactly 1 means interlaced; any other value is taken as progressive.
        path.modeInfo.bIsProgressive = source.interlaced == 1 ? OVO_INTERLACED : OVO_PROGRESSIVE;
        path.modeInfo.systemCompensation.stCurrentCompensation = {static_cast<USHORT>(config.scaling[i]),
                                                                  static_cast<USHORT>(config.customX[i]),
                                                                  static_cast<USHORT>(config.customY[i])};
        path.modeInfo.tvFormats.dwCurrentTVFormat = source.tvDriverFormat;
        path.modeInfo.dwOverScanX = source.tvOverscanX;
        path.modeInfo.dwOverScanY = source.tvOverscanY;
        path.iLeft = source.left;
        path.iRight = source.right;
        path.iTop = source.top;
        path.iBottom = source.bottom;
    }
    data.Release();
    // Ownership passes to the topology here, after the records are filled; until then the pointer
    // stays null, so a failed call leaves the caller nothing to destroy.
    topology.pSafePathInfo = array;
    return driver::Result::Ok();
}

}  // namespace kelp::config
