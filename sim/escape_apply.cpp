// The escapes around a change of the arrangement, answering config/apply*.cpp:
// the begin and end notices (0x66), the timing records of a topology (0x4B),
// custom scaling (0x51), the collage set (0x67) and the legacy engine's
// single-display announcement (0x21). The change itself reaches the driver
// through the operating system (sim/display_config.cpp) or the
// video-present-network change (sim/arrangement.h).
#include "sim/escapes.h"
#include "sim/topology.h"
#include "wire/apply.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelp::sim {

namespace {

// Eight digits with leading zeros, so 0x100 becomes "0x00000100". SaveApply uses this text as its
// object keys, and LoadApply turns them back into numbers with JsonU32.
std::string UidText(std::uint32_t uid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uid);
    return text;
}

// The display's own mode for a mode record of a topology: the record's size
// when the display lists it, else the size turned (a desktop at 90 or 270
// degrees), else the record's size.
std::pair<std::uint32_t, std::uint32_t> NativeSize(const DriverModel& model, std::uint32_t uid, std::uint32_t width,
                                                   std::uint32_t height) {
    for (const SimDisplay& display : model.displays) {
        if (display.uid != uid) continue;
        const auto lists = [&](std::uint32_t w, std::uint32_t h) {
            return std::any_of(display.modes.begin(), display.modes.end(),
                               [&](const platform::DisplayMode& m) { return m.width == w && m.height == h; });
        };
        // The size as given is tried first, so a display that lists both 1920x1080 and 1080x1920
        // keeps the record's own orientation. Only a display that lists 1920x1080 alone turns a
        // 1080x1920 record round.
        if (lists(width, height)) return {width, height};
        if (lists(height, width)) return {height, width};
    }
    // Reached for a UID the model does not hold as well as for a display that lists the size
    // neither way.
    return {width, height};
}

}  // namespace

bool AnswerConfigChangeNotice(KmdContext& context, config::ConfigChangeNoticeWire& payload) {
    SimApplyModel& apply = context.model.apply;
    if (payload.phase == config::kChangeBegins) {
        const driver::ByteView topology(payload.topology, sizeof payload.topology);
        const std::uint32_t layout = topology.u32(8);
        // Any other layout is stored as 0 rather than left empty: a set value means a change is
        // under way, and 0 means that this change has no collage.
        apply.announcedCollageLayout = layout == 1 || layout == 2 ? layout : 0;
    } else {
        apply.announcedCollageLayout.reset();
    }
    return true;
}

bool AnswerTopologyTiming(KmdContext& context, config::TopologyTimingWire& payload) {
    const driver::ByteView topology(payload.topology, sizeof payload.topology);
    // The count comes from the caller's bytes, so it is capped before it drives the loop; a count
    // of 7 is answered as 3.
    const std::uint32_t count = std::min<std::uint32_t>(topology.u32(0), 3);
    // Records past the count stay zero in the answer instead of returning what the caller sent.
    std::memset(payload.timings, 0, sizeof payload.timings);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Path records follow a 16-byte header, one every kSimPathSize bytes. Within a path the
        // UID is at offset 4 and the 144-byte mode record at offset 16.
        const driver::ByteView path = topology.sub(16 + kSimPathSize * i, kSimPathSize);
        const driver::ByteView mode = path.sub(16, 144);
        const auto [width, height] = NativeSize(context.model, path.u32(4), mode.u16(0), mode.u16(2));
        const std::uint32_t refresh = mode.u16(6);
        const bool interlaced = mode.u32(8) == 2;
        config::TimingRecordWire& timing = payload.timings[i];
        timing.activeWidth = width;
        timing.activeHeight = height;
        // The totals are made up from the active size by fixed fractions, in integer division. For
        // 1920x1080 at 60 they are 1920 + 240 = 2160 and 1080 + 45 = 1125, which gives a
        // horizontal rate of 60 * 1125 = 67500 and a pixel rate of 67500 * 2160 = 145800000.
        timing.totalWidth = width + width / 8;
        timing.totalHeight = height + height / 24;
        timing.vSyncNumerator = refresh;
        timing.vSyncDenominator = 1;
        timing.hSyncNumerator = refresh * timing.totalHeight;
        timing.hSyncDenominator = 1;
        timing.pixelRate = timing.hSyncNumerator * timing.totalWidth;
        timing.videoStandard = interlaced ? 2 : 1;
    }
    return true;
}

bool AnswerCustomScaling(KmdContext& context, config::CustomScalingWire& payload) {
    DriverModel& model = context.model;
    if (model.FindDisplay(payload.uid) == nullptr) return false;
    // Stays null for a known display outside the current arrangement; the request then succeeds
    // but changes only the customScaling entry.
    SimTopologyPath* path = nullptr;
    for (SimTopologyPath& candidate : model.topology.paths) {
        if (candidate.uid == payload.uid) path = &candidate;
    }
    if (payload.enable == config::kCustomScalingOn) {
        SimCustomScaling custom{payload.customX, payload.customY};
        // Switching on again with a new size keeps the scaling remembered the first time. By then
        // the path already shows 8, so taking it afresh would make custom scaling the state to
        // return to.
        if (const auto it = model.apply.customScaling.find(payload.uid); it != model.apply.customScaling.end()) {
            custom.before = it->second.before;
        } else if (path != nullptr && path->scaling.current != 8) {
            custom.before = path->scaling;
        }
        model.apply.customScaling[payload.uid] = custom;
        if (path != nullptr) {
            path->scaling.current = 8;
            path->scaling.customX = static_cast<std::uint16_t>(payload.customX);
            path->scaling.customY = static_cast<std::uint16_t>(payload.customY);
        }
    } else {
        std::optional<SimScaling> before;
        if (const auto it = model.apply.customScaling.find(payload.uid); it != model.apply.customScaling.end()) {
            // Copied out before the erase below, which destroys the entry.
            before = it->second.before;
        }
        model.apply.customScaling.erase(payload.uid);
        // If the path no longer shows 8, a different scaling has been set since, and switching off
        // leaves that one alone.
        if (path != nullptr && path->scaling.current == 8) {
            if (before) {
                path->scaling = *before;
            } else {
                // Nothing was remembered, as for an entry loaded from a machine file, where
                // `before` is not saved. Only `current` changes; the rest of the path's scaling
                // stays.
                path->scaling.current = 64;
            }
        }
    }
    return true;
}

bool AnswerCollageSet(KmdContext& context, config::CollageSetWire& payload) {
    DriverModel& model = context.model;
    // Checked before the loop, because seams bounds the index into uids.
    if (payload.seams > 2 || (payload.layout != 1 && payload.layout != 2)) return false;
    // A row of n seams joins n + 1 displays, hence the inclusive bound: two seams check uids 0 to
    // 2. All checks come before the first write, so a refused request leaves the topology as it
    // was.
    for (std::uint32_t i = 0; i <= payload.seams; ++i) {
        if (model.FindDisplay(payload.uids[i]) == nullptr) return false;
    }
    SimTopology& topology = model.topology;
    topology.bezelCorrection = payload.bezelCorrection != 0;
    for (std::size_t k = 0; k < 2; ++k) {
        // Seams beyond the count are cleared, so going from two seams to one leaves no old bezel
        // in the second entry.
        const bool seam = k < payload.seams;
        topology.bezels[k][0] = seam ? payload.bezels[k].x : 0;
        topology.bezels[k][1] = seam ? payload.bezels[k].y : 0;
    }
    return true;
}

// Accepts the announcement and leaves both the model and the payload untouched.
bool AnswerSingleDisplayStep(KmdContext&, config::SingleDisplayStepWire&) { return true; }

// ---------------------------------------------------------------------------
// Machine files

void LoadApply(DriverModel& model, const nlohmann::json& machine) {
    // Filled apart from the model and moved in at the end, so entries of an earlier load do not
    // linger, and a malformed value that throws leaves the old state in place.
    SimApplyModel apply;
    const auto driverSection = machine.find("driver");
    if (driverSection != machine.end()) {
        if (const auto section = driverSection->find("apply"); section != driverSection->end()) {
            const nlohmann::json custom = section->value("customScaling", nlohmann::json::object());
            for (const auto& [uid, size] : custom.items()) {
                apply.customScaling[JsonU32(uid)] = SimCustomScaling{JsonU32(size.at(0)), JsonU32(size.at(1))};
            }
            const nlohmann::json parked = section->value("parkedScaling", nlohmann::json::object());
            for (const auto& [uid, j] : parked.items()) {
                SimScaling scaling;
                // A member the file omits keeps the SimScaling default, so an empty object loads
                // as caps 15, current 4, preferred 4.
                scaling.caps = static_cast<std::uint16_t>(j.value("caps", scaling.caps));
                scaling.current = static_cast<std::uint16_t>(j.value("current", scaling.current));
                scaling.preferred = static_cast<std::uint16_t>(j.value("preferred", scaling.preferred));
                scaling.customX = static_cast<std::uint16_t>(j.value("customX", scaling.customX));
                scaling.customY = static_cast<std::uint16_t>(j.value("customY", scaling.customY));
                apply.parkedScaling[JsonU32(uid)] = scaling;
            }
        }
    }
    // A display the machine file shows custom-scaled was switched so by the
    // driver's custom scaling, which a later apply keeps.
    for (const SimTopologyPath& path : model.topology.paths) {
        // Reads the paths, so the topology must be loaded before this runs. An entry given under
        // "customScaling" wins over the size in the path.
        if (path.scaling.current == 8 && !apply.customScaling.contains(path.uid)) {
            apply.customScaling[path.uid] = SimCustomScaling{path.scaling.customX, path.scaling.customY};
        }
    }
    model.apply = std::move(apply);
}

void SaveApply(const DriverModel& model, nlohmann::json& machine) {
    nlohmann::json custom = nlohmann::json::object();
    // The two numbers become a JSON array, the form LoadApply reads with at(0) and at(1).
    for (const auto& [uid, size] : model.apply.customScaling) custom[UidText(uid)] = {size.x, size.y};
    nlohmann::json parked = nlohmann::json::object();
    for (const auto& [uid, s] : model.apply.parkedScaling) {
        parked[UidText(uid)] = {{"caps", s.caps},
                                {"current", s.current},
                                {"preferred", s.preferred},
                                {"customX", s.customX},
                                {"customY", s.customY}};
    }
    // Both members are written even when empty. Only "apply" is replaced, so what other savers put
    // under "driver" stays.
    machine["driver"]["apply"] = {{"customScaling", custom}, {"parkedScaling", parked}};
}

}  // namespace kelp::sim
