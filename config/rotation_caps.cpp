/*
 * Works out which rotations each display of an arrangement may take by asking the driver, and
 * reduces requested rotations to a set it accepts. The capability query fills a caller's block in
 * stages: arrangement, mixing flags, then one driver question per display, display 0 first because
 * the later answers depend on its rotation. The combined rule runs that query just for its mixing
 * flags and operating mode, then applies a pure function to the requested rotations. The block is
 * the only state carried between the steps.
 */
#include "config/rotation_caps.h"

#include "config/current_config.h"
#include "config/topology.h"
#include "driver/capabilities.h"
#include "driver/escape.h"
#include "driver/registry_keys.h"
#include "platform/registry_key.h"
#include "wire/rotation.h"

#include <algorithm>

namespace kelp::config {

namespace {

// Withheld on battery when "DCRotationCaps" is 1: 90 and 180 degrees.
constexpr std::uint32_t kBatteryRotations = 0x0C;

// Whether the display reports 1 in the display-information byte of its
// capability query; such a display cannot take part in mixing.
bool ReportsInfoOne(const Context& ctx, std::uint32_t displayBit) {
    OVO_DISPLAY_CAPABILITIES_DATA block{};
    block.displayMask = displayBit;
    // A failed query counts as no, so a display that gives no answer does not rule out mixing.
    return driver::QueryDisplayCapabilities(ctx, block) && block.displayInfo == 1;
}

// The restriction needs both the registry value 1 and a power status read as offline. A missing
// value, a failed status read or any other line status leaves all rotations allowed.
bool OnBatteryWithRestriction(const Context& ctx) {
    platform::Platform& platform = ctx.platform();
    if (platform::ReadDwordOr(platform.registry(), platform::kHkeyLocalMachine, driver::kConfigKey,
                              kBatteryRotationValue, 0) != 1) {
        return false;
    }
    platform::PowerStatus power;
    return platform.systemInfo().GetPowerStatus(&power) && power.acLineStatus == 0;
}

// Order does not matter: 8,2 and 2,8 both match the pair. Equal rotations such as 8,8 do not.
bool IsPair(std::uint32_t a, std::uint32_t b, std::uint32_t x, std::uint32_t y) {
    return (a == x && b == y) || (a == y && b == x);
}

}  // namespace

std::array<std::uint32_t, 3> CombineCloneRotations(const RotationMixing& mixing, std::uint32_t opMode,
                                                   const std::array<std::uint32_t, 3>& requested) {
    if (opMode == kOpModeExtended3 || (opMode & kOpModesShared3) != 0) return requested;
    const auto [r1, r2, r3] = requested;
    (void)r3;
    // The 1/4 test comes second and wins; the two cannot both match.
    std::array<std::uint32_t, 3> result = {r1, r1, r1};
    // With pair82 set, a request of 8,2,4 becomes 8,2,0; without it the result is 8,8,8.
    if (mixing.pair82 && IsPair(r1, r2, 8, 2)) result = {r1, r2, 0};
    if (mixing.pair14 && IsPair(r1, r2, 4, 1)) result = {r1, r2, 0};
    return result;
}

driver::Result QueryRotationCaps(const Context& ctx, OVO_DYNAMIC_ROTATION_CAPS& caps) {
    if (caps.bUseGivenSettings == 0) {
        // Read into a local block, so a failed read leaves the caller's block untouched.
        OVO_DISPLAY_CONFIG current{};
        if (const driver::Result read = ReadCurrentConfig(ctx, current); !read) return read;
        caps.dwOpMode = current.operatingMode;
        for (std::size_t i = 0; i < kDisplayConfigPaths; ++i) {
            const OVO_DISPLAY_CONFIG_PATH& path = current.paths[i];
            if (path.displayBit == 0) continue;
            // Entry i stays matched to path i, because the driver's path list is later built by
            // the same index.
            OVO_ROT_INFO& info = caps.rotInfo[i];
            info.dwDisplayDev = path.displayBit;
            info.dwDevRotation = current.rotation[i];
            info.dwHzRes = path.width;
            info.dwVtRes = path.height;
        }
    }

    // The list ends at the first entry without a display; entries after such a gap are not looked
    // at.
    std::size_t displays = 0;
    bool anyInfoOne = false;
    while (displays < std::size(caps.rotInfo) && caps.rotInfo[displays].dwDisplayDev != 0) {
        if (ReportsInfoOne(ctx, caps.rotInfo[displays].dwDisplayDev)) anyInfoOne = true;
        ++displays;
    }
    for (std::size_t i = 0; i < displays; ++i) {
        caps.rotInfo[i].dwDevRotCaps = 0;
        caps.rotInfo[i].dwDevRotVisibility = 0;
    }
    caps.dwIsDDCRotationSupported = 0;
    caps.dwIs90270RotationSupported = 0;
    caps.dwCombinedRotCaps = 0;

    const bool shared = (caps.dwOpMode & kOpModesSharedSource) != 0;
    // One display reporting 1 is enough to skip the escape. Both flags then stay 0 and the later
    // displays must follow display 0.
    if (shared && !anyInfoOne) {
        auto mixing = driver::NewPayload<RotationMixingWire>();
        if (const driver::Result sent = driver::SendEscape(ctx, mixing); !sent) return sent;
        caps.dwIsDDCRotationSupported = mixing.pair82;
        caps.dwIs90270RotationSupported = mixing.pair14;
    }

    // The mask holds what stays allowed, not what is withheld: on battery a driver answer of 0x0F
    // is cut to 0x0C.
    const std::uint32_t rotationMask = OnBatteryWithRestriction(ctx) ? kBatteryRotations : kAllRotations;

    auto packet = driver::NewPayload<RotationCapsWire>();
    const std::size_t queried = std::min<std::size_t>(displays, kMaxDriverPaths);
    packet.topology.pathCount = static_cast<std::uint32_t>(displays);
    packet.topology.collageLayout = CollageLayoutOf(caps.dwOpMode);
    ObjectTranslator translator(ctx);
    for (std::size_t i = 0; i < queried; ++i) {
        const OVO_ROT_INFO& info = caps.rotInfo[i];
        DriverPath& path = packet.topology.paths[i];
        if ((caps.dwOpMode & kOpModesOwnSource) != 0) path.sourceId = static_cast<std::uint32_t>(i);
        // A display the table does not know goes as UID 0; the driver decides.
        path.uid = translator.UidOfBit(info.dwDisplayDev).value_or(0);
        path.ordinal = static_cast<std::uint32_t>(i + 1);
        path.mode.width = static_cast<std::uint16_t>(info.dwHzRes);
        path.mode.height = static_cast<std::uint16_t>(info.dwVtRes);
    }

    const bool mix82 = caps.dwIsDDCRotationSupported != 0;
    const bool mix14 = caps.dwIs90270RotationSupported != 0;
    DriverPath* paths = packet.topology.paths;
    for (std::size_t i = 0; i < queried; ++i) {
        // The packet is reused, and the previous answers have overwritten its rotation fields.
        // Display 0's rotation is therefore put back from the block, and the query mark of the
        // previous round is cleared so that only path i is asked about.
        if (i > 0) {
            // Later displays are asked with display 0's rotation fixed.
            paths[0].modeInfoType = kPathPinned;
            paths[0].mode.rotation = static_cast<std::uint16_t>(caps.rotInfo[0].dwDevRotation);
            paths[1].modeInfoType = 0;
            paths[2].modeInfoType = 0;
        }
        paths[i].modeInfoType = kPathRotationQueried;
        if (const driver::Result sent = driver::SendEscape(ctx, packet); !sent) return sent.WithHresult(E_FAIL);
        OVO_ROT_INFO& info = caps.rotInfo[i];
        // After the escape this field holds a set of rotation flags rather than a single rotation.
        const std::uint32_t allowed = paths[i].mode.rotation & rotationMask;
        info.dwDevRotCaps = allowed;

        std::uint32_t visibility = 0;
        if (shared && i > 0) {
            const OVO_ROT_INFO& first = caps.rotInfo[0];
            // Display 0's visibility was settled in the first round, so the order of the loop
            // matters here.
            if ((!mix82 && !mix14) || first.dwDevRotVisibility == 0) {
                // Without mixing the display can only follow display 0.
                info.dwDevRotation = first.dwDevRotation;
            } else {
                const std::uint32_t r0 = first.dwDevRotation;
                // Only the pair containing display 0's rotation is offered: with mix82, display 0
                // unrotated and 0x0F allowed, the result is 0x0A. If that pair cannot be mixed,
                // nothing is offered.
                if (mix82 && (r0 == OVO_ROTATION_NONE || r0 == OVO_ROTATION_180)) visibility = allowed & kRotationPair82;
                if (mix14 && (r0 == OVO_ROTATION_90 || r0 == OVO_ROTATION_270)) visibility = allowed & kRotationPair14;
            }
        } else {
            // Only "no rotation" leaves nothing to choose.
            visibility = allowed == OVO_ROTATION_NONE ? 0 : allowed;
        }
        info.dwDevRotVisibility = visibility;
        caps.dwCombinedRotCaps |= visibility;
    }
    return driver::Result::Ok();
}

driver::Result CombinedCloneRotation(const Context& ctx, OVO_DYNAMIC_ROTATION_CAPS& caps,
                                     std::array<std::uint32_t, 3>& rotations) {
    if (const driver::Result queried = QueryRotationCaps(ctx, caps); !queried) return queried;
    const RotationMixing mixing{caps.dwIsDDCRotationSupported != 0, caps.dwIs90270RotationSupported != 0};
    // The mode is taken from the block after the query, which may have replaced it with the
    // current configuration's.
    rotations = CombineCloneRotations(mixing, caps.dwOpMode, rotations);
    return driver::Result::Ok();
}

}  // namespace kelp::config
