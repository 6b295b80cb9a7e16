// The scaling escapes: the scaling query (86), which answers the compensation
// blocks of the path marked "scaling queried" in the topology it is sent,
// from the scalings the model gives that display; setting a display's
// scaling (4); the pipe lists (6) and the centring offsets of a pipe's
// panel (25); the driver's scaling values (67). Answers
// config/scaling_query.cpp and features/scaling.cpp.
#include "sim/escapes.h"
#include "sim/topology.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelp::sim {
namespace {

constexpr std::uint16_t kCustom = 8;
constexpr std::uint16_t kDriverOwn = 64;

SimTopologyPath* ActivePath(DriverModel& model, std::uint32_t uid) {
    for (SimTopologyPath& path : model.topology.paths) {
        if (path.uid == uid) return &path;
    }
    return nullptr;
}

// The scaling values are kept with the pass-through values, by code and UID.
std::string ScalingValuesKey(std::uint32_t uid) {
    char text[24];
    std::snprintf(text, sizeof text, "%u:0x%08X", features::ScalingValuesWire::kCode, uid);
    return text;
}

}  // namespace

bool AnswerScalingQuery(KmdContext& context, config::ScalingQueryWire& payload) {
    config::DriverTopology& topology = payload.topology;
    for (std::size_t i = 0; i < config::kMaxDriverPaths && i < topology.pathCount; ++i) {
        config::DriverPath& path = topology.paths[i];
        if (path.modeInfoType != config::kPathScalingQueried) continue;
        // A display outside the arrangement answers the scalings it had
        // when it left, or the driver's defaults; one the driver does not
        // know answers none.
        SimScaling scaling{0, 0, 0, 0, 0};
        if (const SimTopologyPath* model = FindTopologyPath(context.model, path.uid)) {
            scaling = model->scaling;
        } else if (const auto parked = context.model.apply.parkedScaling.find(path.uid);
                   parked != context.model.apply.parkedScaling.end()) {
            scaling = parked->second;
        } else if (context.model.FindDisplay(path.uid) != nullptr) {
            scaling = SimScaling{};
        }
        WriteScalings(path.mode, scaling);
    }
    payload.status = 0;
    return true;
}

bool AnswerSetScaling(KmdContext& context, features::SetScalingWire& payload) {
    DriverModel& model = context.model;
    if (model.FindDisplay(payload.uid) == nullptr) return false;
    SimTopologyPath* path = ActivePath(model, payload.uid);
    SimScaling* scaling = nullptr;
    if (path != nullptr) {
        scaling = &path->scaling;
    } else if (const auto parked = model.apply.parkedScaling.find(payload.uid); parked != model.apply.parkedScaling.end()) {
        scaling = &parked->second;
    }
    if (scaling == nullptr) return false;
    // The driver scales only as the display can; its own scaling it can always.
    if (payload.scaling != kDriverOwn && (payload.scaling & scaling->caps) == 0) return false;
    scaling->current = static_cast<std::uint16_t>(payload.scaling);
    if (payload.scaling == kCustom) {
        scaling->customX = static_cast<std::uint16_t>(payload.customWidth);
        scaling->customY = static_cast<std::uint16_t>(payload.customHeight);
        model.apply.customScaling[payload.uid] = SimCustomScaling{payload.customWidth, payload.customHeight};
    } else {
        model.apply.customScaling.erase(payload.uid);
    }
    return true;
}

bool AnswerPipeLists(KmdContext& context, features::PipeListsWire& payload) {
    if (payload.dataSize != features::kPipeListsDataSize) return false;
    // The first two displays of the arrangement each have a pipe of their
    // own, in path order.
    const std::vector<SimTopologyPath>& paths = context.model.topology.paths;
    for (std::size_t pipe = 0; pipe < 2; ++pipe) {
        features::PipeRecordWire& record = payload.pipes[pipe];
        std::memset(&record, 0, sizeof record);
        if (pipe < paths.size()) {
            record.count = 1;
            record.uids[0] = paths[pipe].uid;
        }
    }
    return true;
}

bool AnswerCentringOffsets(KmdContext& context, features::CentringOffsetsWire& payload) {
    const DriverModel& model = context.model;
    if (payload.pipe > 1 || payload.pipe >= model.topology.paths.size()) return false;
    const std::uint32_t uid = model.topology.paths[payload.pipe].uid;
    const std::optional<SimPathMode> mode = CurrentModeOf(model, uid);
    const auto display = std::find_if(model.displays.begin(), model.displays.end(),
                                      [uid](const SimDisplay& d) { return d.uid == uid; });
    if (!mode || display == model.displays.end() || display->modes.empty()) return false;
    // The panel's native size is the largest mode it lists.
    const auto native = std::max_element(display->modes.begin(), display->modes.end(), [](const auto& a, const auto& b) {
        return std::uint64_t{a.width} * a.height < std::uint64_t{b.width} * b.height;
    });
    const auto offset = [](std::uint32_t panel, std::uint32_t shown) {
        return static_cast<std::uint16_t>(shown < panel ? (panel - shown) / 2 : 0);
    };
    payload.horizontal = offset(native->width, mode->width);
    payload.vertical = offset(native->height, mode->height);
    return true;
}

bool AnswerScalingValues(KmdContext& context, features::ScalingValuesWire& payload) {
    DriverModel& model = context.model;
    if (model.FindDisplay(payload.uid) == nullptr) return false;
    std::vector<std::uint8_t>& kept = model.passThrough.values[ScalingValuesKey(payload.uid)];
    kept.resize(sizeof payload.values, 0);
    if (payload.operation == features::kScalingValuesRead) {
        std::memcpy(payload.values, kept.data(), sizeof payload.values);
        return true;
    }
    if (payload.operation != features::kScalingValuesWrite) return false;
    std::memcpy(kept.data(), payload.values, sizeof payload.values);
    // The display keeps its scaling, set again with the new values.
    const SimTopologyPath* path = ActivePath(model, payload.uid);
    payload.reapplyScaling = static_cast<std::uint8_t>(path != nullptr ? path->scaling.current : 0);
    return true;
}

}  // namespace kelp::sim
