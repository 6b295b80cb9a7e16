#include "config/apply_steps.h"

#include "config/completion.h"
#include "config/current_config.h"
#include "config/tv_standard.h"
#include "config/validate_advise.h"
#include "driver/escape.h"
#include "platform/ole.h"
#include "wire/payload.h"

#include <algorithm>
#include <cstring>

namespace kelp::config {

using namespace kelp::platform;

// Stops at the first gap: display bits 1, 0, 4 give a count of 1, and the third path is not seen
// by loops that use this count.
std::size_t PresentPaths(const OVO_DISPLAY_CONFIG& block) noexcept {
    std::size_t count = 0;
    while (count < kDisplayConfigPaths && block.paths[count].displayBit != 0) ++count;
    return count;
}

TvChanges ApplyTvSettings(const Context& ctx, OVO_DISPLAY_CONFIG& block) {
    TvChanges changes;
    for (std::size_t i = 0; i < kMaxDriverPaths && block.paths[i].displayBit != 0; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& path = block.paths[i];
        if ((path.displayBit & kTvDisplayBits) == 0) continue;
        OVO_TV_STANDARD_DATA record{};
        record.displayBit = path.displayBit;
        record.propertyMask = OVO_TV_PROPERTY_STANDARD | OVO_TV_PROPERTY_4;
        // A TV output the driver cannot tell about keeps its settings; the
        // apply goes on for the other displays.
        if (!ReadTvStandard(ctx, record)) continue;

        // What the driver is told is what differs: the path's format
        // setting field names further properties to pass on with a new
        // format, the bits of what differs go with them in any case.
        std::uint32_t mask = 0;
        if (path.tvCurrentFormat != record.standard) {
            changes.format[i] = true;
            record.standard = path.tvCurrentFormat;
            record.supportedStandards = path.tvFormatSetting2;
            mask |= path.tvFormatSetting | OVO_TV_PROPERTY_STANDARD;
            record.area[kOvoTvAreaReturnedByte] = static_cast<std::uint8_t>(path.tvHdFormat);
            record.area[kOvoTvAreaSelector] = static_cast<std::uint8_t>(path.tvDriverFormat);
        }
        if (path.tvOverscanX != record.property4[0] || path.tvOverscanY != record.property4[1]) {
            changes.overscan[i] = true;
            record.property4[0] = path.tvOverscanX;
            record.property4[1] = path.tvOverscanY;
            mask |= OVO_TV_PROPERTY_4;
        }
        if (mask == 0) continue;
        record.propertyMask = mask;
        (void)WriteTvStandard(ctx, record);
    }
    return changes;
}

driver::Result ProposalOf(const Context& ctx, const OVO_DISPLAY_CONFIG& block, ValidateAdviseWire& payload) {
    // Whatever the caller had in the payload is lost, even when the conversion then fails.
    payload = driver::NewPayload<ValidateAdviseWire>();
    OVO_TOPOLOGY topology{};
    if (const driver::Result r = TopologyFromDisplayConfig(block, topology); !r) return r;
    ObjectTranslator translator(ctx);
    const driver::Result converted = DriverTopologyFromTopology(topology, translator, payload.topology);
    // The path array belongs to this function once the block has been converted. It is freed
    // before the second result is looked at, so a failed conversion does not leak it.
    SafeArrayDestroy(topology.pSafePathInfo);
    return converted;
}

namespace {

void WriteAdvice(const ValidateAdviseWire& payload, OVO_DISPLAY_CONFIG& block) {
    // The answer's path count is the driver's; the block has room for four
    // paths, the record for three.
    const std::uint32_t count = BoundedPathCount(payload.topology);
    // Paths beyond the answer's count keep the values the caller gave.
    for (std::uint32_t i = 0; i < count; ++i) {
        const DriverMode& mode = payload.topology.paths[i].mode;
        OVO_DISPLAY_CONFIG_PATH& path = block.paths[i];
        path.width = mode.width;
        path.height = mode.height;
        // Passed on as the driver gives it: callers compare it with what
        // they asked for.
        path.colorDepth = mode.colorFormat;
        path.refreshRate = mode.refreshRate;
        block.scaling[i] = mode.current.scaling;
        // Any other scan order leaves the interlaced flag as the caller set it.
        if (mode.scanOrder == kScanOrderProgressive) path.interlaced = 0;
        if (mode.scanOrder == kScanOrderInterlaced) path.interlaced = 1;
    }
}

}  // namespace

// Acceptance needs a good escape result as well as the accepted word in the payload. A proposal
// accepted throughout takes two escapes; one refused at both stages takes four.
driver::Result ValidateAndAdvise(const Context& ctx, ValidateAdviseWire& payload, OVO_DISPLAY_CONFIG& block) {
    driver::Result last = SendValidateAdvise(ctx, payload, OVO_VALIDATE_CFG);
    // The bit is tested whatever the escape returned, and the caller finds it in the payload's
    // result word.
    if ((payload.resultWord & kValidateNeedsSingleDisplayStep) != 0) return last;
    // This result is overwritten by the next send: the advice matters through the payload, which
    // then goes on to the mode validation.
    if (!last || payload.resultWord != kValidateAccepted) last = SendValidateAdvise(ctx, payload, OVO_ADVISE_CFG);
    last = SendValidateAdvise(ctx, payload, OVO_VALIDATE_MODE);
    // Taken from the mode validation's answer, before a further send replaces it.
    const bool pathsAccepted = PathsAccepted(payload);
    if ((payload.resultWord & kValidateSwitchPathFirst) != 0) return last;
    if (last && payload.resultWord == kValidateAccepted && pathsAccepted) return last;
    last = SendValidateAdvise(ctx, payload, OVO_ADVISE_MODE);
    WriteAdvice(payload, block);
    return last;
}

bool SameAsCurrent(const Context& ctx, const OVO_DISPLAY_CONFIG& block, bool* readable) {
    OVO_DISPLAY_CONFIG current{};
    const bool read = static_cast<bool>(ReadCurrentConfig(ctx, current));
    if (readable != nullptr) *readable = read;
    if (!read) return false;
    if (block.operatingMode != current.operatingMode) return false;
    for (std::size_t i = 0; i < kDisplayConfigPaths; ++i) {
        if (block.paths[i].displayBit != current.paths[i].displayBit) return false;
    }
    const bool placed = block.operatingMode == kOpModeExtended || block.operatingMode == kOpModeExtended3;
    const std::size_t count = PresentPaths(block);
    for (std::size_t i = 0; i < count; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& want = block.paths[i];
        const OVO_DISPLAY_CONFIG_PATH& have = current.paths[i];
        if (placed && (want.left != have.left || want.right != have.right || want.top != have.top ||
                       want.bottom != have.bottom)) {
            return false;
        }
        if (block.scaling[i] != current.scaling[i] || block.rotation[i] != current.rotation[i] ||
            want.tvCurrentFormat != have.tvCurrentFormat || want.tvOverscanX != have.tvOverscanX ||
            want.tvOverscanY != have.tvOverscanY) {
            return false;
        }
        if (block.scaling[i] == kScalingCustom &&
            (block.customX[i] != current.customX[i] || block.customY[i] != current.customY[i])) {
            return false;
        }
        // A display turned by 90 or 270 degrees reports its desktop turned.
        const bool turned = block.rotation[i] == kRotation90 || block.rotation[i] == kRotation270;
        const bool sameSize = turned ? want.width == have.height && want.height == have.width
                                     : want.width == have.width && want.height == have.height;
        if (!sameSize || want.refreshRate != have.refreshRate || want.colorDepth != have.colorDepth ||
            want.interlaced != have.interlaced) {
            return false;
        }
    }
    return true;
}

driver::Result UpdateCustomScaling(const Context& ctx, const OVO_DISPLAY_CONFIG& block) {
    OVO_DISPLAY_CONFIG current{};
    if (const driver::Result read = ReadCurrentConfig(ctx, current); !read) return read;
    ObjectTranslator translator(ctx);
    std::optional<driver::Result> last;
    for (std::size_t i = 0; i < kDisplayConfigPaths; ++i) {
        if (block.paths[i].displayBit == 0) continue;
        const bool on = block.scaling[i] == kScalingCustom;
        if (!on && current.scaling[i] != kScalingCustom) continue;
        auto payload = driver::NewPayload<CustomScalingWire>();
        payload.uid = translator.UidOfBit(block.paths[i].displayBit).value_or(0);
        if (on) {
            payload.customX = block.customX[i];
            payload.customY = block.customY[i];
            payload.enable = kCustomScalingOn;
        } else {
            payload.enable = kCustomScalingOff;
        }
        last = driver::SendEscape(ctx, payload);
    }
    return last.value_or(driver::Result::Failure(E_FAIL));
}

driver::Result CustomScalingStep::Run(const Context& ctx, const OVO_DISPLAY_CONFIG& block) {
    switched_ = 0;
    OVO_DISPLAY_CONFIG current{};
    if (const driver::Result read = ReadCurrentConfig(ctx, current); !read) return read;
    ObjectTranslator translator(ctx);
    for (std::size_t i = 0; i < kDisplayConfigPaths; ++i) {
        if (block.paths[i].displayBit == 0) continue;
        const bool on = block.scaling[i] == kScalingCustom;
        const bool wasOn = current.scaling[i] == kScalingCustom;
        if (!on && !wasOn) continue;
        auto payload = driver::NewPayload<CustomScalingWire>();
        payload.uid = translator.UidOfBit(block.paths[i].displayBit).value_or(0);
        CustomScalingWire before = payload;
        if (on) {
            payload.customX = block.customX[i];
            payload.customY = block.customY[i];
            payload.enable = kCustomScalingOn;
        } else {
            payload.enable = kCustomScalingOff;
        }
        // The display's own custom size stays with it while it is off, so
        // that what it had is what it gets back.
        if (wasOn) {
            before.customX = current.customX[i];
            before.customY = current.customY[i];
            before.enable = kCustomScalingOn;
        } else {
            before.enable = kCustomScalingOff;
        }
        if (const driver::Result sent = driver::SendEscape(ctx, payload); !sent) {
            Undo(ctx);
            return sent;
        }
        undo_[switched_++] = before;
    }
    return driver::Result::Ok();
}

void CustomScalingStep::Undo(const Context& ctx) {
    for (std::size_t k = switched_; k > 0; --k) {
        CustomScalingWire payload = undo_[k - 1];
        (void)driver::SendEscape(ctx, payload);
    }
    switched_ = 0;
}

void NoticeConfigChange(const Context& ctx, std::uint8_t phase, const DriverTopology& topology) {
    auto payload = driver::NewPayload<ConfigChangeNoticeWire>();
    payload.phase = phase;
    // The record is copied as raw bytes, so the build must stop if the two sizes ever drift apart.
    static_assert(sizeof payload.topology == sizeof topology);
    std::memcpy(payload.topology, &topology, sizeof topology);
    (void)driver::SendEscape(ctx, payload);
}

// `timing` carries the question and the answer: it is reset, given the topology and sent, so
// earlier contents are lost.
driver::Result ReadTopologyTiming(const Context& ctx, const DriverTopology& topology, TopologyTimingWire& timing) {
    timing = driver::NewPayload<TopologyTimingWire>();
    static_assert(sizeof timing.topology == sizeof topology);
    std::memcpy(timing.topology, &topology, sizeof topology);
    return driver::SendEscape(ctx, timing);
}

AdapterLuid AdapterLuidOf(const Context& ctx) {
    Platform& platform = ctx.platform();
    const auto& entries = ctx.object().kernelEntries;
    const std::string& name = ctx.object().currentDeviceName;
    AdapterHandle adapter = 0;
    AdapterLuid luid;
    {
        const ScopedDc dc(platform.deviceContexts(), nullptr, name.c_str());
        if (dc.get() != 0) {
            (void)platform.kernelThunks().OpenAdapterFromHdc(entries[driver::KernelThunk::OpenAdapterFromHdc],
                                                             dc.get(), &adapter, &luid);
        }
    }
    if (adapter == 0) {
        const ScopedDc screen(platform.deviceContexts(), "DISPLAY", nullptr);
        (void)platform.kernelThunks().OpenAdapterFromHdc(entries[driver::KernelThunk::OpenAdapterFromHdc],
                                                         screen.get(), &adapter, &luid);
    }
    if (adapter != 0) {
        platform.kernelThunks().CloseAdapter(entries[driver::KernelThunk::CloseAdapter], adapter);
    }
    return luid;
}

std::uint32_t CcdRotationOf(std::uint32_t rotation) noexcept {
    switch (rotation) {
    case kRotation90:
        return 2;
    case kRotation180:
        return 3;
    case kRotation270:
        return 4;
    case kRotationNone:
        return 1;
    default:
        // The system's rotation values start at 1, so 0 marks a rotation that has no counterpart.
        return 0;
    }
}

std::uint32_t CcdPixelFormatOf(std::uint32_t bitsPerPixel) noexcept {
    switch (bitsPerPixel) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 32:
        return 4;
    default:
        // A depth of 24 ends here too, although the system has a value for it.
        return 0;
    }
}

std::uint32_t CcdScanLineOrderingOf(const OVO_DISPLAY_CONFIG_PATH& path) noexcept {
    // Only a flag of exactly 1 means interlaced; any other value counts as progressive.
    return path.interlaced == 1 ? 2 : 1;
}

// Rates stay fractions, so a value such as 60000/1001 is not rounded. The scan line ordering comes
// from the caller, not from the timing record.
void FillTargetSignal(const TimingRecordWire& timing, std::uint32_t scanLineOrdering, DisplayConfigMode& mode) {
    mode.pixelRate = timing.pixelRate;
    mode.hSyncNumerator = timing.hSyncNumerator;
    mode.hSyncDenominator = timing.hSyncDenominator;
    mode.vSyncNumerator = timing.vSyncNumerator;
    mode.vSyncDenominator = timing.vSyncDenominator;
    mode.activeWidth = timing.activeWidth;
    mode.activeHeight = timing.activeHeight;
    mode.totalWidth = timing.totalWidth;
    mode.totalHeight = timing.totalHeight;
    // The driver's standards 0, 1, 2 are the system's 0, 1 and 3.
    mode.videoStandard = timing.videoStandard == 2 ? 3 : timing.videoStandard;
    mode.scanLineOrdering = scanLineOrdering;
}

std::optional<std::uint32_t> CcdScalingOf(const Context& ctx, OVO_DISPLAY_CONFIG& block, std::size_t path,
                                          bool fallBack, std::uint32_t& extraFlags) {
    const std::optional<PathScalings> answered = QueryPathScalings(ctx, block, path);
    const PathScalings scalings = answered.value_or(PathScalings{});
    std::uint32_t& wanted = block.scaling[path];
    // Without an answer nothing is known to be unsupported: the request
    // stands, and the system refuses it if the display cannot take it.
    if (fallBack && answered && (scalings.capabilities & wanted) == 0) {
        wanted = (scalings.capabilities & scalings.preferred) != 0 ? scalings.preferred : kScalingDriverIdentity;
    }
    // Moving between custom scaling and the driver's own scaling is no mode
    // change to the system; it must not optimise the change away.
    if ((scalings.current == kScalingDriverIdentity && wanted == kScalingCustom) ||
        (scalings.current == kScalingCustom && (wanted == kScalingCustom || wanted == kScalingDriverIdentity))) {
        extraFlags |= kSdcNoOptimization;
    }
    switch (wanted) {
    case kScalingCentred:
        return 2;  // DISPLAYCONFIG_SCALING_CENTERED
    case kScalingFullScreen:
        return 3;  // DISPLAYCONFIG_SCALING_STRETCHED
    case kScalingAspectRatio:
        return 4;  // DISPLAYCONFIG_SCALING_ASPECTRATIOCENTEREDMAX
    case kScalingNotGiven:
    case kScalingCustom:
    case kScalingDriverIdentity:
        return 1;  // DISPLAYCONFIG_SCALING_IDENTITY
    default:
        return std::nullopt;
    }
}

}  // namespace kelp::config
