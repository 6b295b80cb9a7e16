/*
 * Tests a proposed display arrangement against the simulated machine and writes an accepted one
 * into the model. A driver record first becomes a SimArrangement in ArrangementFromTopologyRecord;
 * CheckArrangement then returns its first objection as text, and ApplyArrangement rewrites
 * devices, topology, parked scalings and each display's device index. ApplyArrangement checks
 * nothing itself and indexes devices directly, so it must follow a passed check on the same model.
 * Sources are resolved by counting an adapter's devices in list order, so the order of
 * displayDevices carries meaning.
 */
#include "sim/arrangement.h"

#include "sim/escapes.h"
#include "sim/topology.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace kelp::sim {

using namespace kelp::platform;

namespace {

constexpr std::uint32_t kDmInterlaced = 0x2;
constexpr std::uint16_t kSimScalingCustom = 8;
// Exchanged with kSimScalingCustom in ApplyArrangement: a display with a customScaling entry has
// this value turned into custom, and custom without an entry is turned into this.
constexpr std::uint16_t kSimScalingDriverIdentity = 64;
constexpr std::size_t kMaxPaths = 3;

// Ten characters and the terminator fit the 16-byte buffer.
std::string UidText(std::uint32_t uid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uid);
    return text;
}

// Rotations are one-bit codes while orientations count from 0 to 3, so rotation 4 becomes
// orientation 3. Rotation 8 and unknown codes give 0, unturned.
std::uint32_t OrientationOfRotation(std::uint16_t rotation) {
    switch (rotation) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    default:
        return 0;
    }
}

// Inverse of OrientationOfRotation for the codes 1, 2, 4 and 8. ApplyArrangement uses it to tell
// whether a path turns its picture differently from its device.
std::uint16_t RotationOfOrientation(std::uint32_t orientation) {
    switch (orientation) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    default:
        return 8;
    }
}

// The result points into model.displays, so it must not be kept across a change to that list.
const SimDisplay* DisplayOf(const DriverModel& model, std::uint32_t uid) {
    for (const SimDisplay& display : model.displays) {
        if (display.uid == uid) return &display;
    }
    return nullptr;
}

// Looks up the display's own size, not the desktop's: a 1920x1080 display at rotation 1 has a
// 1080x1920 desktop but still needs a listed 1920x1080 mode. Refresh rate and interlacing must
// match exactly.
bool Lists(const SimDisplay& display, const SimActivePath& path, ColourCheck colour) {
    return std::any_of(display.modes.begin(), display.modes.end(), [&](const DisplayMode& mode) {
        return mode.width == path.nativeWidth && mode.height == path.nativeHeight &&
               mode.frequency == path.refreshRate && ((mode.displayFlags & kDmInterlaced) != 0) == path.interlaced &&
               (colour == ColourCheck::Any || mode.bitsPerPel == path.bitsPerPel);
    });
}

// Edges that only touch do not overlap: a desktop at x = 0 of width 1920 and one at x = 1920 pass.
// The sums are 64-bit so that a large position plus a width cannot wrap.
bool Overlap(const SimActivePath& a, const SimActivePath& b) {
    const auto right = [](const SimActivePath& p) { return static_cast<std::int64_t>(p.x) + p.width; };
    const auto bottom = [](const SimActivePath& p) { return static_cast<std::int64_t>(p.y) + p.height; };
    return a.x < right(b) && b.x < right(a) && a.y < bottom(b) && b.y < bottom(a);
}

}  // namespace

AdapterLuid SimAdapterLuid(int index) { return AdapterLuid{0x0000C0DEu + static_cast<std::uint32_t>(index), 0}; }

// Rebuilds each adapter's LUID and compares it, so the numbering scheme lives in SimAdapterLuid
// alone.
int AdapterOfLuid(const DriverModel& model, const AdapterLuid& luid) {
    for (std::size_t i = 0; i < model.adapters.size(); ++i) {
        if (SimAdapterLuid(static_cast<int>(i)) == luid) return static_cast<int>(i);
    }
    return -1;
}

// Counts only the devices of the given adapter. With devices on adapters 0, 1, 0, source 1 of
// adapter 0 is device index 2.
int DeviceOfSource(const DriverModel& model, int adapter, std::uint32_t source) {
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < model.displayDevices.size(); ++i) {
        if (model.displayDevices[i].adapter != adapter) continue;
        if (seen++ == source) return static_cast<int>(i);
    }
    return -1;
}

std::uint32_t BitsOfColorFormat(std::uint32_t colorFormat) {
    switch (colorFormat) {
    case 2:
        return 8;
    case 4:
        return 16;
    default:
        return 32;
    }
}

std::optional<std::string> CheckArrangement(const DriverModel& model, const SimArrangement& arrangement,
                                            ColourCheck colour) {
    const auto& paths = arrangement.paths;
    if (paths.empty()) return "no display would be active";
    if (paths.size() > kMaxPaths) return "the adapter drives at most three displays";
    bool atOrigin = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const SimActivePath& path = paths[i];
        const SimDisplay* display = DisplayOf(model, path.uid);
        if (display == nullptr) return "target " + UidText(path.uid) + " is no display of the adapter";
        if (!display->connected) return "display " + UidText(path.uid) + " is not connected";
        // ApplyArrangement uses the device index without testing it for -1, so this test is what
        // makes its lookup valid.
        if (DeviceOfSource(model, path.adapter, path.source) < 0) {
            return "source " + std::to_string(path.source) + " does not exist";
        }
        if (path.width == 0 || path.height == 0) return "display " + UidText(path.uid) + " is given no size";
        // Counts the path itself too, since k also reaches i: 1 means the display has the source
        // to itself.
        std::size_t sharing = 0;
        for (std::size_t k = 0; k < paths.size(); ++k) {
            const SimActivePath& other = paths[k];
            if (k != i && other.uid == path.uid) return "display " + UidText(path.uid) + " is on two paths";
            if (other.adapter != path.adapter || other.source != path.source) continue;
            ++sharing;
            // Only the desktop has to agree. Native size, refresh rate, rotation and scaling may
            // differ between displays that share a source.
            if (other.width != path.width || other.height != path.height || other.x != path.x ||
                other.y != path.y || other.bitsPerPel != path.bitsPerPel) {
                return "the displays of source " + std::to_string(path.source) + " disagree about its desktop";
            }
        }
        // Starting after i tests each pair once; pairs with an earlier path were tested on that
        // path's turn.
        for (std::size_t k = i + 1; k < paths.size(); ++k) {
            const SimActivePath& other = paths[k];
            if ((other.adapter != path.adapter || other.source != path.source) && Overlap(path, other)) {
                return "the desktops of " + UidText(path.uid) + " and " + UidText(other.uid) + " overlap";
            }
        }
        // A collage desktop spans its displays: no display lists its size.
        const bool collage = arrangement.collageLayout != 0 && sharing > 1;
        if (!collage && !Lists(*display, path, colour)) {
            return "display " + UidText(path.uid) + " cannot show " + std::to_string(path.nativeWidth) + "x" +
                   std::to_string(path.nativeHeight) + (path.interlaced ? "i" : "") + " at " +
                   std::to_string(path.refreshRate) + " Hz, " + std::to_string(path.bitsPerPel) + " bits";
        }
        atOrigin = atOrigin || (path.x == 0 && path.y == 0);
    }
    if (!atOrigin) return "no desktop sits at (0,0) to be the primary";
    // The system asks the driver too, which takes only what it lists.
    if (!SupportsArrangement(model, arrangement)) {
        return "the driver does not support this arrangement of " + std::to_string(paths.size()) + " displays";
    }
    return std::nullopt;
}

void ApplyArrangement(DriverModel& model, const SimArrangement& arrangement) {
    // Copied before topology.paths is replaced. It supplies the scalings carried over below and
    // those parked for displays that drop out.
    std::map<std::uint32_t, SimScaling> previous;
    for (const SimTopologyPath& path : model.topology.paths) previous[path.uid] = path.scaling;

    // Which device each path lands on, and the first path of each device.
    std::vector<int> deviceOfPath;
    std::map<int, std::size_t> firstPathOfDevice;
    for (std::size_t i = 0; i < arrangement.paths.size(); ++i) {
        const SimActivePath& path = arrangement.paths[i];
        const int device = DeviceOfSource(model, path.adapter, path.source);
        deviceOfPath.push_back(device);
        // emplace leaves an existing entry alone, so where paths 0 and 1 share a device, path 0
        // sets the device's mode.
        firstPathOfDevice.emplace(device, i);
    }

    // The display devices: attached with their desktop, or detached.
    for (std::size_t d = 0; d < model.displayDevices.size(); ++d) {
        SimDisplayDevice& device = model.displayDevices[d];
        // Both flags are cleared on every device first, so a device that loses its desktop or its
        // primary role does not keep the old flag.
        device.stateFlags &= ~(kDisplayDeviceAttachedToDesktop | kDisplayDevicePrimaryDevice);
        const auto first = firstPathOfDevice.find(static_cast<int>(d));
        if (first == firstPathOfDevice.end()) {
            device.current.reset();
            continue;
        }
        const SimActivePath& path = arrangement.paths[first->second];
        // Starting from the current mode preserves members not assigned here; a device that was
        // detached starts from the defaults.
        DisplayMode mode = device.current.value_or(DisplayMode{});
        mode.fields = kDmPelsWidth | kDmPelsHeight | kDmBitsPerPel | kDmDisplayFrequency | kDmPosition |
                      kDmDisplayOrientation | kDmDisplayFlags;
        mode.width = path.width;
        mode.height = path.height;
        mode.bitsPerPel = path.bitsPerPel;
        mode.frequency = path.refreshRate;
        mode.positionX = path.x;
        mode.positionY = path.y;
        mode.orientation = OrientationOfRotation(path.rotation);
        mode.displayFlags = path.interlaced ? kDmInterlaced : 0;
        device.current = mode;
        device.stateFlags |= kDisplayDeviceAttachedToDesktop;
        if (path.x == 0 && path.y == 0) device.stateFlags |= kDisplayDevicePrimaryDevice;
        // The device offers the modes of its first path's display; other displays on the same
        // source do not add theirs.
        if (const SimDisplay* display = DisplayOf(model, path.uid)) device.modes = display->modes;
    }

    // The driver's topology, in the arrangement's order.
    SimTopology& topology = model.topology;
    std::vector<SimTopologyPath> paths;
    for (std::size_t i = 0; i < arrangement.paths.size(); ++i) {
        const SimActivePath& active = arrangement.paths[i];
        SimTopologyPath path;
        path.uid = active.uid;
        path.source = active.source;
        path.ordinal = static_cast<std::uint32_t>(i + 1);
        path.scanOrder = active.interlaced ? 2 : 1;
        // The scaling comes from the display's old path if it was active, else from its parked
        // entry, else it stays at the SimTopologyPath defaults.
        if (const auto it = previous.find(active.uid); it != previous.end()) {
            path.scaling = it->second;
        } else if (const auto parked = model.apply.parkedScaling.find(active.uid);
                   parked != model.apply.parkedScaling.end()) {
            path.scaling = parked->second;
        }
        // Replaces only the current value; the other members carried over above remain.
        if (active.scaling) path.scaling.current = *active.scaling;
        // Custom scaling is switched by its own escape (0x51); the apply
        // that follows carries it as no scaling.
        if (const auto custom = model.apply.customScaling.find(active.uid); custom != model.apply.customScaling.end()) {
            // The apply sets the display's scaling: switching custom scaling
            // off later gives the driver's own.
            custom->second.before.reset();
            if (path.scaling.current == kSimScalingCustom || path.scaling.current == kSimScalingDriverIdentity) {
                path.scaling.current = kSimScalingCustom;
                path.scaling.customX = static_cast<std::uint16_t>(custom->second.x);
                path.scaling.customY = static_cast<std::uint16_t>(custom->second.y);
            }
        } else if (path.scaling.current == kSimScalingCustom) {
            // Without a customScaling entry there are no custom factors to apply, so the value
            // falls back.
            path.scaling.current = kSimScalingDriverIdentity;
        }
        // A display that shares its source may still turn its picture and
        // run at a refresh rate of its own.
        const DisplayMode& shown = *model.displayDevices[static_cast<std::size_t>(deviceOfPath[i])].current;
        if (RotationOfOrientation(shown.orientation) != active.rotation) path.rotation = active.rotation;
        if (shown.frequency != active.refreshRate) path.refreshRate = static_cast<std::uint16_t>(active.refreshRate);
        paths.push_back(path);
    }
    // Displays that were active and are now left out have their last scaling parked, replacing an
    // older parked one.
    for (const auto& [uid, scaling] : previous) {
        if (std::none_of(paths.begin(), paths.end(), [id = uid](const SimTopologyPath& p) { return p.uid == id; })) {
            model.apply.parkedScaling[uid] = scaling;
        }
    }
    // An active display's scaling lives in its path. This must come after the loop that builds the
    // paths, which reads the parked entries.
    for (const SimTopologyPath& path : paths) model.apply.parkedScaling.erase(path.uid);
    topology.paths = std::move(paths);
    topology.collageLayout = arrangement.collageLayout;

    // Each display is on its path's device; the others are on none.
    for (SimDisplay& display : model.displays) {
        display.device = -1;
        for (std::size_t i = 0; i < arrangement.paths.size(); ++i) {
            if (arrangement.paths[i].uid == display.uid) display.device = deviceOfPath[i];
        }
    }
}

// The count is at offset 0, the collage layout at 8 and the paths from 16, each with its mode
// record 16 bytes in. The limit on the count also bounds how far the loop reads. why must not be
// null and is written only on failure.
std::optional<SimArrangement> ArrangementFromTopologyRecord(const DriverModel& model, driver::ByteView record,
                                                            std::string* why) {
    const std::uint32_t count = record.u32(0);
    if (count == 0 || count > kMaxPaths) {
        *why = "the topology names " + std::to_string(count) + " paths";
        return std::nullopt;
    }
    SimArrangement arrangement;
    const std::uint32_t layout = record.u32(8);
    arrangement.collageLayout = layout == 1 || layout == 2 ? layout : 0;
    std::int32_t nextX = 0;
    // Keyed by source alone, which suffices because each path here keeps the default adapter 0.
    std::map<std::uint32_t, std::int32_t> placed;  // source -> x
    for (std::uint32_t i = 0; i < count; ++i) {
        const driver::ByteView path = record.sub(16 + kSimPathSize * i, kSimPathSize);
        const driver::ByteView mode = path.sub(16, 144);
        SimActivePath active;
        active.source = path.u32(0);
        active.uid = path.u32(4);
        if (active.source == kSimNoSource) {
            *why = "path " + std::to_string(i) + " has no source";
            return std::nullopt;
        }
        const std::uint16_t rotation = mode.u16(16);
        active.rotation = rotation == 1 || rotation == 2 || rotation == 4 ? rotation : 8;
        active.nativeWidth = mode.u16(0);
        active.nativeHeight = mode.u16(2);
        active.width = active.turned() ? active.nativeHeight : active.nativeWidth;
        active.height = active.turned() ? active.nativeWidth : active.nativeHeight;
        active.bitsPerPel = BitsOfColorFormat(mode.u16(4));
        active.refreshRate = mode.u16(6);
        active.interlaced = mode.u32(8) == 2;
        // A stored 0 leaves scaling empty, so ApplyArrangement keeps what the display had.
        if (const std::uint16_t scaling = mode.u16(60); scaling != 0) active.scaling = scaling;
        if (const auto it = placed.find(active.source); it != placed.end()) {
            active.x = it->second;
        } else {
            active.x = nextX;
            placed[active.source] = nextX;
            // Only a source's first path advances the position. Sources 0 and 1 of widths 1920 and
            // 1280 land at 0 and 1920, and a third path on source 0 gets 0 again.
            nextX += static_cast<std::int32_t>(active.width);
        }
        // Displays on one source show the desktop its first display sets.
        for (const SimActivePath& earlier : arrangement.paths) {
            // Size is copied from the first display but colour depth is not, so differing depths
            // on one source are refused later by CheckArrangement.
            if (earlier.source != active.source) continue;
            active.width = earlier.width;
            active.height = earlier.height;
            break;
        }
        arrangement.paths.push_back(active);
    }
    (void)model;
    return arrangement;
}

// The model is first written in the last step, after reading and checking have both succeeded. On
// success why is left untouched, so the return value alone tells the outcome.
bool ApplyTopologyRecord(DriverModel& model, driver::ByteView record, std::string* why) {
    const std::optional<SimArrangement> arrangement = ArrangementFromTopologyRecord(model, record, why);
    if (!arrangement) return false;
    if (auto refused = CheckArrangement(model, *arrangement, ColourCheck::Any)) {
        *why = std::move(*refused);
        return false;
    }
    ApplyArrangement(model, *arrangement);
    return true;
}

}  // namespace kelp::sim
