// The driver's current arrangement: the topology read (0x59), the collage
// configuration read (0x68) and the collage state (0x69), answered from
// DriverModel::topology. Answers config/current_config.cpp, in its wire
// structs (wire/topology.h).
#include "sim/escapes.h"
#include "sim/topology.h"

#include <algorithm>

namespace kelp::sim {

// Depths other than 8 and 16 take the last code, so 24 and 32 bits, and also 0, give 8.
std::uint16_t ColorFormatOfBits(std::uint32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8:
        return 2;
    case 16:
        return 4;
    default:
        return 8;
    }
}

namespace {

// Maps the desktop's orientation, counted in quarter turns, to the driver's codes: 0 gives 8, and
// 1, 2 and 3 give 1, 2 and 4. An unknown orientation counts as unturned. The result is never 0,
// which leaves 0 free to mean "not set" in a path's rotation.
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

}  // namespace

// Joins three parts of the model: the display with this UID, the display device it points to, and
// the topology path that may override some values. The answer is empty when the UID is unknown,
// when the display has no device, or when the device has no current mode.
std::optional<SimPathMode> CurrentModeOf(const DriverModel& model, std::uint32_t uid) {
    for (const SimDisplay& display : model.displays) {
        if (display.uid != uid) continue;
        // A negative index means the display is tied to no device; it is tested before the cast,
        // which would turn it into a huge number.
        if (display.device < 0 || static_cast<std::size_t>(display.device) >= model.displayDevices.size()) {
            return std::nullopt;
        }
        const auto& current = model.displayDevices[static_cast<std::size_t>(display.device)].current;
        if (!current) return std::nullopt;
        SimPathMode mode;
        // The driver reports the mode it drives: a desktop turned by a
        // quarter is the display's own mode turned.
        const bool turned = current->orientation == 1 || current->orientation == 3;
        // A 1080x1920 desktop with orientation 1 is reported as 1920x1080; with orientation 0 or 2
        // the size is taken as it stands.
        mode.width = static_cast<std::uint16_t>(turned ? current->height : current->width);
        mode.height = static_cast<std::uint16_t>(turned ? current->width : current->height);
        mode.refreshRate = static_cast<std::uint16_t>(current->frequency);
        mode.colorFormat = ColorFormatOfBits(current->bitsPerPel);
        mode.rotation = RotationOfOrientation(current->orientation);
        mode.x = current->positionX;
        mode.y = current->positionY;
        // The path's own values win over those of the desktop, so this must come after the fields
        // above are filled. A 0 in the path keeps the desktop's value. The path's rotation does
        // not swap width and height again; those follow the desktop's orientation alone.
        if (const SimTopologyPath* path = FindTopologyPath(model, uid)) {
            if (path->rotation != 0) mode.rotation = path->rotation;
            if (path->refreshRate != 0) mode.refreshRate = path->refreshRate;
        }
        return mode;
    }
    return std::nullopt;
}

// Null means the display is not in the arrangement. The pointer leads into the model's path
// vector, so it must not be kept across a change to that vector.
const SimTopologyPath* FindTopologyPath(const DriverModel& model, std::uint32_t uid) {
    for (const SimTopologyPath& path : model.topology.paths) {
        if (path.uid == uid) return &path;
    }
    return nullptr;
}

// The custom size belongs to the current scaling, so the capabilities and the preferred scaling
// are written with zeros in its place.
void WriteScalings(config::DriverMode& mode, const SimScaling& scaling) {
    mode.capabilities.Set(scaling.caps, 0, 0);
    mode.current.Set(scaling.current, scaling.customX, scaling.customY);
    mode.preferred.Set(scaling.preferred, 0, 0);
}

// Fills as many paths as the record has room for and sets pathCount to match. Entries past that
// count are not cleared, so readers must stop at pathCount.
void WriteTopologyRecord(const DriverModel& model, config::DriverTopology& record) {
    const SimTopology& topology = model.topology;
    const std::size_t count = std::min<std::size_t>(topology.paths.size(), config::kMaxDriverPaths);
    record.pathCount = static_cast<std::uint32_t>(count);
    record.cloneRotationSupported = topology.cloneRotation;
    record.collageLayout = topology.collageLayout;
    for (std::size_t i = 0; i < count; ++i) {
        const SimTopologyPath& path = topology.paths[i];
        config::DriverPath& out = record.paths[i];
        out.sourceId = path.source;
        out.uid = path.uid;
        // An ordinal of 0 stands for the path's place counted from one: the third path, at index
        // 2, is reported as 3.
        out.ordinal = path.ordinal != 0 ? path.ordinal : static_cast<std::uint32_t>(i + 1);
        out.modeInfoType = config::kPathPinned;
        config::DriverMode& mode = out.mode;
        // A display without a current mode keeps the size, colour format, refresh rate and
        // rotation the record came with; its scan order and scalings are still written below.
        if (const auto current = CurrentModeOf(model, path.uid)) {
            mode.width = current->width;
            mode.height = current->height;
            mode.colorFormat = current->colorFormat;
            mode.refreshRate = current->refreshRate;
            mode.colorFormat2 = current->colorFormat;
            mode.rotation = current->rotation;
        }
        mode.scanOrder = path.scanOrder;
        WriteScalings(mode, path.scaling);
    }
}

bool AnswerCurrentTopology(KmdContext& context, config::CurrentTopologyWire& payload) {
    // The status comes from the machine file and goes out with a full record; even a non-zero one
    // does not make the escape itself fail.
    payload.status = context.model.topology.status;
    WriteTopologyRecord(context.model, payload.topology);
    return true;
}

bool AnswerCollageConfig(KmdContext& context, config::CollageConfigWire& payload) {
    const SimTopology& topology = context.model.topology;
    payload.bezelCorrection = topology.bezelCorrection ? 1 : 0;
    for (std::size_t i = 0; i < config::kMaxDriverPaths; ++i) {
        // The request names the displays and the sizes are answered at the same index, so an empty
        // slot is skipped rather than closed up. The size for a display without a current mode is
        // left as it came.
        if (payload.uids[i] == 0) continue;
        if (const auto mode = CurrentModeOf(context.model, payload.uids[i])) {
            payload.sizes[i] = {mode->width, mode->height};
        }
    }
    for (std::size_t k = 0; k < 2; ++k) payload.bezels[k] = {topology.bezels[k][0], topology.bezels[k][1]};
    return true;
}

// Request 1 writes the byte (the colour option of features/colour.cpp).
bool AnswerCollageEnabled(KmdContext& context, config::CollageEnabledWire& payload) {
    payload.status = 0;
    // Any other request value reads. A write stores whether the byte is non-zero, so a 5 written
    // is read back as 1.
    if (payload.request == 1) {
        context.model.topology.collageEnabled = payload.enabled != 0;
        return true;
    }
    payload.enabled = context.model.topology.collageEnabled ? 1 : 0;
    return true;
}

// ---------------------------------------------------------------------------
// Machine files

void LoadTopology(DriverModel& model, const nlohmann::json& machine) {
    const auto driverSection = machine.find("driver");
    if (driverSection == machine.end()) return;
    const auto section = driverSection->find("topology");
    if (section == driverSection->end()) return;
    // Filled apart from the model and moved in at the end, so an entry that throws leaves the
    // earlier topology whole. Without a "driver" or "topology" section the function returns before
    // this.
    SimTopology topology;
    for (const auto& j : section->value("paths", nlohmann::json::array())) {
        SimTopologyPath path;
        path.uid = JsonU32(j.at("uid"));
        if (j.contains("source")) path.source = JsonU32(j["source"]);
        if (j.contains("ordinal")) path.ordinal = JsonU32(j["ordinal"]);
        if (j.contains("scan")) path.scanOrder = JsonU32(j["scan"]);
        if (j.contains("rotation")) path.rotation = static_cast<std::uint16_t>(JsonU32(j["rotation"]));
        if (j.contains("refresh")) path.refreshRate = static_cast<std::uint16_t>(JsonU32(j["refresh"]));
        if (const auto s = j.find("scaling"); s != j.end()) {
            // A scaling key that is missing keeps the default of SimScaling, so a file may name
            // just the values that differ.
            auto field = [&](const char* name, std::uint16_t fallback) {
                return static_cast<std::uint16_t>(s->contains(name) ? JsonU32((*s)[name]) : fallback);
            };
            path.scaling.caps = field("caps", path.scaling.caps);
            path.scaling.current = field("current", path.scaling.current);
            path.scaling.preferred = field("preferred", path.scaling.preferred);
            path.scaling.customX = field("customX", path.scaling.customX);
            path.scaling.customY = field("customY", path.scaling.customY);
        }
        // The order in the file becomes the path order, which matters beyond this file:
        // AnswerPipeLists gives its two pipes to the first two paths, and an ordinal of 0 is
        // worked out from the position.
        topology.paths.push_back(path);
    }
    if (section->contains("cloneRotation")) topology.cloneRotation = JsonU32((*section)["cloneRotation"]);
    if (section->contains("collageLayout")) topology.collageLayout = JsonU32((*section)["collageLayout"]);
    topology.collageEnabled = section->value("collageEnabled", false);
    topology.bezelCorrection = section->value("bezelCorrection", false);
    const auto bezels = section->value("bezels", nlohmann::json::array());
    // At most two bezel pairs are read, and missing ones keep their defaults. A pair that is
    // present needs both numbers, since at() throws on a short one.
    for (std::size_t k = 0; k < 2 && k < bezels.size(); ++k) {
        topology.bezels[k][0] = bezels[k].at(0).get<std::int32_t>();
        topology.bezels[k][1] = bezels[k].at(1).get<std::int32_t>();
    }
    if (section->contains("status")) topology.status = JsonU32((*section)["status"]);
    model.topology = std::move(topology);
}

void SaveTopology(const DriverModel& model, nlohmann::json& machine) {
    const SimTopology& topology = model.topology;
    nlohmann::json paths = nlohmann::json::array();
    for (const SimTopologyPath& path : topology.paths) {
        // The stored values are written, not the reported ones: an ordinal, rotation or refresh
        // rate of 0 stays 0 in the file, so after a reload it is worked out afresh and not frozen.
        paths.push_back({{"uid", path.uid},
                         {"source", path.source},
                         {"ordinal", path.ordinal},
                         {"scan", path.scanOrder},
                         {"rotation", path.rotation},
                         {"refresh", path.refreshRate},
                         {"scaling",
                          {{"caps", path.scaling.caps},
                           {"current", path.scaling.current},
                           {"preferred", path.scaling.preferred},
                           {"customX", path.scaling.customX},
                           {"customY", path.scaling.customY}}}});
    }
    // Replaces the "topology" section as a whole, even when there are no paths, but leaves the
    // other keys of "driver" in place.
    machine["driver"]["topology"] = {
        {"paths", paths},
        {"cloneRotation", topology.cloneRotation},
        {"collageLayout", topology.collageLayout},
        {"collageEnabled", topology.collageEnabled},
        {"bezelCorrection", topology.bezelCorrection},
        {"bezels", {{topology.bezels[0][0], topology.bezels[0][1]}, {topology.bezels[1][0], topology.bezels[1][1]}}},
        {"status", topology.status}};
}

}  // namespace kelp::sim
