#include "features/rotation_caps.h"

#include "config/current_config.h"
#include "config/context.h"
#include "config/topology.h"
#include "driver/capabilities.h"
#include "driver/escape.h"
#include "platform/registry_key.h"
#include "driver/error_header.h"

#include <algorithm>
#include <cstring>

namespace kelp::features {

using config::kOpModeExtended3;
using config::kOpModesOwnSource;
using config::kOpModesShared3;
using config::kOpModesSharedSource;

namespace {

constexpr std::size_t kCapsPacketSize = 504;
constexpr std::size_t kCapsEntries = 3;
constexpr std::size_t kCapsEntryOffset = 24;
constexpr std::size_t kCapsEntrySize = 160;
constexpr std::uint32_t kCommandNone = 0;
constexpr std::uint32_t kCommandRotationGiven = 1;
constexpr std::uint32_t kCommandReportAllowed = 5;
// Withheld on battery when "DCRotationCaps" is 1: 90 and 180 degrees.
constexpr std::uint32_t kBatteryRotations = 0x0C;

std::size_t Entry(std::size_t i) { return kCapsEntryOffset + i * kCapsEntrySize; }

// Whether the display reports 1 in the display-information byte of its
// capability query; such a display cannot take part in mixing.
bool ReportsInfoOne(const config::Context& ctx, std::uint32_t displayBit) {
    OVO_DISPLAY_CAPABILITIES_DATA block{};
    block.displayMask = displayBit;
    return driver::QueryDisplayCapabilities(ctx, block) && block.displayInfo == 1;
}

bool OnBatteryWithRestriction(const config::Context& ctx) {
    platform::Platform& platform = ctx.platform();
    if (platform::ReadDwordOr(platform.registry(), platform::kHkeyLocalMachine, kConfigKey, kBatteryRotationValue,
                              0) != 1) {
        return false;
    }
    platform::PowerStatus power;
    return platform.systemInfo().GetPowerStatus(&power) && power.acLineStatus == 0;
}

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
    if (mixing.pair82 && IsPair(r1, r2, 8, 2)) result = {r1, r2, 0};
    if (mixing.pair14 && IsPair(r1, r2, 4, 1)) result = {r1, r2, 0};
    return result;
}

HRESULT QueryRotationCaps(const config::Context& ctx, OVO_DYNAMIC_ROTATION_CAPS& caps) {
    if (caps.bUseGivenSettings == 0) {
        config::OVO_DISPLAY_CONFIG current{};
        if (const driver::Result read = config::ReadCurrentConfig(ctx, current); !read) {
            read.ReportTo(caps.ErrorInfo);
            return read.hr();
        }
        caps.dwOpMode = current.operatingMode;
        for (std::size_t i = 0; i < 4; ++i) {
            const config::OVO_DISPLAY_CONFIG_PATH& path = current.paths[i];
            if (path.displayBit == 0) continue;
            OVO_ROT_INFO& info = caps.rotInfo[i];
            info.dwDisplayDev = path.displayBit;
            info.dwDevRotation = current.rotation[i];
            info.dwHzRes = path.width;
            info.dwVtRes = path.height;
        }
    }

    std::size_t displays = 0;
    bool anyInfoOne = false;
    while (displays < 4 && caps.rotInfo[displays].dwDisplayDev != 0) {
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
    if (shared && !anyInfoOne) {
        driver::EscapePayload<12> mixing(kEscapeRotationMixing);
        if (const HRESULT hr = driver::SendEscape(ctx, mixing, &caps.ErrorInfo); FAILED(hr)) return hr;
        caps.dwIsDDCRotationSupported = mixing.u32(4);
        caps.dwIs90270RotationSupported = mixing.u32(8);
    }

    const std::uint32_t rotationMask = OnBatteryWithRestriction(ctx) ? kBatteryRotations : kAllRotations;

    driver::EscapePayload<kCapsPacketSize> packet(kEscapeRotationCaps);
    const std::size_t queried = std::min(displays, kCapsEntries);
    packet.u32(8) = static_cast<std::uint32_t>(displays);
    packet.u32(16) = config::CollageLayoutOf(caps.dwOpMode);
    config::ObjectTranslator translator(ctx);
    for (std::size_t i = 0; i < queried; ++i) {
        const OVO_ROT_INFO& info = caps.rotInfo[i];
        const std::size_t entry = Entry(i);
        if ((caps.dwOpMode & kOpModesOwnSource) != 0) packet.u32(entry) = static_cast<std::uint32_t>(i);
        // A display the table does not know goes as UID 0; the driver decides.
        packet.u32(entry + 4) = translator.UidOfBit(info.dwDisplayDev).value_or(0);
        packet.u32(entry + 8) = static_cast<std::uint32_t>(i + 1);
        packet.u16(entry + 16) = static_cast<std::uint16_t>(info.dwHzRes);
        packet.u16(entry + 18) = static_cast<std::uint16_t>(info.dwVtRes);
    }

    HRESULT last = S_OK;
    const bool mix82 = caps.dwIsDDCRotationSupported != 0;
    const bool mix14 = caps.dwIs90270RotationSupported != 0;
    for (std::size_t i = 0; i < queried; ++i) {
        if (i > 0) {
            // Later displays are asked with display 0's rotation fixed.
            packet.u32(Entry(0) + 12) = kCommandRotationGiven;
            packet.u16(Entry(0) + 32) = static_cast<std::uint16_t>(caps.rotInfo[0].dwDevRotation);
            packet.u32(Entry(1) + 12) = kCommandNone;
            packet.u32(Entry(2) + 12) = kCommandNone;
        }
        packet.u32(Entry(i) + 12) = kCommandReportAllowed;
        last = driver::SendEscape(ctx, packet, &caps.ErrorInfo);
        if (FAILED(last)) return E_FAIL;
        OVO_ROT_INFO& info = caps.rotInfo[i];
        const std::uint32_t allowed = packet.u16(Entry(i) + 32) & rotationMask;
        info.dwDevRotCaps = allowed;

        std::uint32_t visibility = 0;
        if (shared && i > 0) {
            const OVO_ROT_INFO& first = caps.rotInfo[0];
            if ((!mix82 && !mix14) || first.dwDevRotVisibility == 0) {
                // Without mixing the display can only follow display 0.
                info.dwDevRotation = first.dwDevRotation;
            } else {
                const std::uint32_t r0 = first.dwDevRotation;
                if (mix82 && (r0 == 8 || r0 == 2)) visibility = allowed & kRotationPair82;
                if (mix14 && (r0 == 1 || r0 == 4)) visibility = allowed & kRotationPair14;
            }
        } else {
            // Only "no rotation" leaves nothing to choose.
            visibility = allowed == 8 ? 0 : allowed;
        }
        info.dwDevRotVisibility = visibility;
        caps.dwCombinedRotCaps |= visibility;
    }
    return last;
}

HRESULT CombinedCloneRotation(const config::Context& ctx, OVO_DYNAMIC_ROTATION_CAPS& caps,
                              std::array<std::uint32_t, 3>& rotations) {
    if (const HRESULT hr = QueryRotationCaps(ctx, caps); FAILED(hr)) return hr;
    const RotationMixing mixing{caps.dwIsDDCRotationSupported != 0, caps.dwIs90270RotationSupported != 0};
    rotations = CombineCloneRotations(mixing, caps.dwOpMode, rotations);
    return S_OK;
}

HRESULT GetRotationCaps(const config::Context& ctx, unsigned char* block, LONG) {
    // The caller's block need not be aligned for the record; work on a copy
    // and hand back whatever was filled in, also on failure.
    OVO_DYNAMIC_ROTATION_CAPS caps;
    std::memcpy(&caps, block, sizeof caps);
    const HRESULT hr = QueryRotationCaps(ctx, caps);
    std::memcpy(block, &caps, sizeof caps);
    return hr;
}

}  // namespace kelp::features
