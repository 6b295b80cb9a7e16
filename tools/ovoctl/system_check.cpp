/*
 * Turns an apply block into the path and source-mode arrays of SetDisplayConfig and has the system
 * validate them. ValidateWithSystem reduces the operating mode to a path count and a sharing flag,
 * reads the system's paths to choose an adapter, fills in desktop positions on a copy of the
 * block, then translates display after display into paths and modes. One Set call at the end asks
 * the question; a return before it leaves `made` false and puts the reason in `problem`.
 */
#include "tools/ovoctl/system_check.h"

#include "platform/platform.h"

#include <algorithm>

namespace kelp::ovoctl {
namespace {

using platform::AdapterLuid;
using platform::DisplayConfigMode;
using platform::DisplayConfigPath;

// How many paths an operating mode sets, and whether they share one source
// (one desktop on every display).
struct Shape {
    // 0 marks a mode with no arrangement to check; ValidateWithSystem stops on it.
    std::size_t paths = 0;
    bool shared = false;
};

Shape ShapeOf(std::uint32_t operatingMode) {
    switch (operatingMode) {
    case OVO_OPMODE_SINGLE:
        return {1, false};
    case OVO_OPMODE_EXTENDED:
        return {2, false};
    case OVO_OPMODE_EXTENDED3:
        return {3, false};
    // A collage counts as shared like a clone: its displays hang on one source.
    case OVO_OPMODE_CLONE:
    case OVO_OPMODE_COLLAGE2_LAYOUT1:
    case OVO_OPMODE_COLLAGE2_LAYOUT2:
        return {2, true};
    case OVO_OPMODE_CLONE3:
    case OVO_OPMODE_COLLAGE3_LAYOUT1:
    case OVO_OPMODE_COLLAGE3_LAYOUT2:
        return {3, true};
    default:
        return {};
    }
}

// The system's values for the block's, as the apply engine gives them; 0
// where the apply would hand the system a value it refuses.
std::uint32_t RotationOf(std::uint32_t rotation) {
    switch (rotation) {
    case OVO_ROTATION_90:
        return 2;
    case OVO_ROTATION_180:
        return 3;
    case OVO_ROTATION_270:
        return 4;
    case OVO_ROTATION_NONE:
        return 1;
    default:
        return 0;
    }
}

std::uint32_t ScalingOf(std::uint32_t scaling) {
    switch (scaling) {
    case OVO_SCALING_CENTRED:
        return 2;  // DISPLAYCONFIG_SCALING_CENTERED
    case OVO_SCALING_FULL_SCREEN:
        return 3;  // DISPLAYCONFIG_SCALING_STRETCHED
    case OVO_SCALING_ASPECT_RATIO:
        return 4;  // DISPLAYCONFIG_SCALING_ASPECTRATIOCENTEREDMAX
    case OVO_SCALING_NOT_GIVEN:
    case OVO_SCALING_CUSTOM:
    case OVO_SCALING_DRIVER_IDENTITY:
        return 1;  // DISPLAYCONFIG_SCALING_IDENTITY: the driver scales
    default:
        return 0;
    }
}

// DISPLAYCONFIG_PIXELFORMAT values. Another depth, 24 included, gives 0, which goes to the system
// as it is and does not stop the check here.
std::uint32_t PixelFormatOf(std::uint32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 32:
        return 4;
    default:
        return 0;
    }
}

// Only all four sides at 0 count as not given; a rectangle at the origin with a right or bottom
// edge is kept.
bool NoRectangle(const OVO_DISPLAY_CONFIG_PATH& path) {
    return path.left == 0 && path.right == 0 && path.top == 0 && path.bottom == 0;
}

// Every path the system has, active or not; false when it cannot tell.
bool ReadAllPaths(platform::DisplayConfig& ccd, std::vector<DisplayConfigPath>* paths, std::uint32_t* error) {
    // A display may come or go between the two calls: ask again a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::uint32_t pathCount = 0;
        std::uint32_t modeCount = 0;
        *error = ccd.GetBufferSizes(platform::kQdcAllPaths, &pathCount, &modeCount);
        if (*error != platform::kErrorSuccess) return false;
        paths->assign(pathCount, DisplayConfigPath{});
        std::vector<DisplayConfigMode> modes(modeCount);
        *error = ccd.Query(platform::kQdcAllPaths, &pathCount, paths->data(), &modeCount, modes.data());
        // The path table outgrew the sizes just asked for, so both sizes and buffers are made
        // anew.
        if (*error == platform::kErrorInsufficientBuffer) continue;
        if (*error != platform::kErrorSuccess) return false;
        // The query may fill fewer entries than were allotted; the blank ones at the end must not
        // pass for paths.
        paths->resize(pathCount);
        return true;
    }
    // After three short buffers `*error` still holds kErrorInsufficientBuffer, which the caller
    // puts in its message.
    return false;
}

}  // namespace

SystemCheck ValidateWithSystem(platform::DisplayConfig& ccd, const OVO_DISPLAY_CONFIG& config,
                               std::span<const SystemTarget> displays) {
    SystemCheck check;
    const Shape shape = ShapeOf(config.operatingMode);
    if (shape.paths == 0) {
        check.problem = "the operating mode " + std::to_string(config.operatingMode) + " names no arrangement";
        return check;
    }
    // 0 stands for "not listed", so a display listed with UID 0 is treated as unknown too.
    const auto uidOf = [&](std::uint32_t bit) -> std::uint32_t {
        for (const SystemTarget& d : displays) {
            if (d.bit == bit) return d.uid;
        }
        return 0;
    };

    std::vector<DisplayConfigPath> present;
    std::uint32_t error = 0;
    if (!ReadAllPaths(ccd, &present, &error)) {
        check.problem = "the operating system's display configuration cannot be read (" + SystemErrorText(error) + ")";
        return check;
    }
    // Needed before present.front() below.
    if (present.empty()) {
        check.problem = "the operating system reports no display paths";
        return check;
    }
    // The adapter: the one with the first display's target, else the first
    // the system lists.
    const std::uint32_t firstUid = uidOf(config.paths[0].displayBit);
    AdapterLuid adapter = present.front().targetAdapter;
    for (const DisplayConfigPath& p : present) {
        // Without the test for 0, an unlisted first display would match any path whose target id
        // is 0.
        if (firstUid != 0 && p.targetId == firstUid) {
            adapter = p.targetAdapter;
            break;
        }
    }

    // Desktops of an extended arrangement without a rectangle go right of
    // the one before, as the apply places them.
    OVO_DISPLAY_CONFIG block = config;
    const bool extended = config.operatingMode == OVO_OPMODE_EXTENDED || config.operatingMode == OVO_OPMODE_EXTENDED3;
    // Runs left to right because each desktop builds on the one before, which may itself have just
    // been placed. Three displays 1920 wide without rectangles get left edges 0, 1920 and 3840.
    for (std::size_t i = 1; extended && i < shape.paths; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& previous = block.paths[i - 1];
        OVO_DISPLAY_CONFIG_PATH& path = block.paths[i];
        if (!NoRectangle(path)) continue;
        // The first desktop counts as starting at 0 whatever its rectangle says, since its source
        // mode below is given no position either.
        path.left = (i == 1 ? 0 : previous.left) + previous.width;
        path.right = path.left + path.width;
        path.top = previous.top;
        path.bottom = previous.height;
    }

    for (std::size_t i = 0; i < shape.paths && i < kOvoDisplayConfigPaths; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& shown = block.paths[i];
        // The first empty entry ends the list, so a block that names fewer displays than its mode
        // has paths is checked with those it names.
        if (shown.displayBit == 0) break;
        const std::uint32_t uid = uidOf(shown.displayBit);
        // Earlier displays may already be in `paths` and `modes` at this return; `made`, not their
        // presence, tells whether the system was asked.
        if (uid == 0) {
            check.problem = "no display UID for display bit " + std::to_string(shown.displayBit);
            return check;
        }
        DisplayConfigPath path;
        path.sourceAdapter = path.targetAdapter = adapter;
        // Extended displays get sources 0, 1, 2 in block order; displays of a clone or collage all
        // use source 0.
        path.sourceId = shape.shared ? 0 : static_cast<std::uint32_t>(i);
        path.targetId = uid;
        path.flags = platform::kPathActive;
        path.targetModeIndex = platform::kModeIndexInvalid;  // the system picks the signal
        path.rotation = RotationOf(block.rotation[i]);
        path.scaling = ScalingOf(block.scaling[i]);
        path.refreshNumerator = shown.refreshRate;
        path.refreshDenominator = 1;
        // DISPLAYCONFIG_SCANLINE_ORDERING values: 2 is interlaced, 1 progressive.
        path.scanLineOrdering = shown.interlaced == 1 ? 2 : 1;
        // A shared source has one mode, taken from the first display; the sizes and depths of the
        // others are not sent.
        if (!shape.shared || i == 0) {
            DisplayConfigMode source;
            source.infoType = platform::kModeInfoTypeSource;
            source.id = path.sourceId;
            source.adapter = adapter;
            source.width = shown.width;
            source.height = shown.height;
            source.pixelFormat = PixelFormatOf(shown.colorDepth);
            if (extended && i > 0) {
                source.positionX = shown.left;
                source.positionY = shown.top;
            }
            // Must come before the index below, which for an unshared source is that of the mode
            // just added.
            check.modes.push_back(source);
        }
        // Displays of a shared source show its one desktop.
        path.sourceModeIndex = shape.shared ? 0 : static_cast<std::uint32_t>(check.modes.size() - 1);
        check.paths.push_back(path);
    }
    if (check.paths.empty()) {
        check.problem = "the configuration names no display";
        return check;
    }
    check.flags = kSystemCheckFlags;
    check.error = ccd.Set(static_cast<std::uint32_t>(check.paths.size()), check.paths.data(),
                          static_cast<std::uint32_t>(check.modes.size()), check.modes.data(), check.flags);
    // Says that the system was asked, not that it agreed; a refusal is in `error`.
    check.made = true;
    return check;
}

// The number comes first in every case, so a code without a name here still reads as its bare
// number.
std::string SystemErrorText(std::uint32_t error) {
    const char* name = nullptr;
    switch (error) {
    case platform::kErrorSuccess:
        name = "ERROR_SUCCESS";
        break;
    case platform::kErrorAccessDenied:
        name = "ERROR_ACCESS_DENIED";
        break;
    case platform::kErrorGenFailure:
        name = "ERROR_GEN_FAILURE";
        break;
    case platform::kErrorNotSupported:
        name = "ERROR_NOT_SUPPORTED";
        break;
    case platform::kErrorInvalidParameter:
        name = "ERROR_INVALID_PARAMETER";
        break;
    case platform::kErrorInsufficientBuffer:
        name = "ERROR_INSUFFICIENT_BUFFER";
        break;
    case 1610:
        name = "ERROR_BAD_CONFIGURATION";
        break;
    default:
        break;
    }
    return std::to_string(error) + (name != nullptr ? std::string(" ") + name : std::string());
}

}  // namespace kelp::ovoctl
