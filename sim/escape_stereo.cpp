// The simulated driver's stereoscopic 3D: the 3D modes of a display (escape
// 92) and switching 3D on or off (escape 91), answering features/stereo.cpp.
// A display switches on only in one of its 3D modes, and answers 1 when it
// is on already and 2 when it is off already.
#include "sim/escapes.h"
#include "wire/stereo.h"

#include <algorithm>
#include <cstdio>

namespace kelp::sim {

namespace {

using namespace features;

// Spells a UID as "0x" and eight upper-case hex digits, so 4353 becomes 0x00001101. SaveStereo
// uses the text as a JSON key, and the prefix is what lets LoadStereo's base-0 conversion read it
// back as hex. The ten characters and the terminator fit the 16-byte buffer.
std::string UidText(std::uint32_t uid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uid);
    return text;
}

// The display a request means; UID 0 leaves the choice to the driver, which
// takes the first display that shows 3D.
SimStereoDisplay* StereoDisplay(SimStereoModel& stereo, std::uint32_t uid) {
    // The pointer leads into the model itself, so what AnswerStereoSwitch changes through it stays
    // for later requests.
    if (uid == 0) return stereo.displays.empty() ? nullptr : &stereo.displays.begin()->second;
    // A UID with no entry gives null, which the two callers treat differently: the mode query
    // answers an empty list, the switch answers an invalid target.
    const auto it = stereo.displays.find(uid);
    return it != stereo.displays.end() ? &it->second : nullptr;
}

// Width, height and refresh rate must match within the same record; a mode's three extra values
// play no part. With 1920x1080 at 120 listed, a request for 1920x1080 at 60 finds nothing.
bool Offers(const SimStereoDisplay& display, std::uint32_t width, std::uint32_t height, std::uint32_t refreshRate) {
    return std::any_of(display.modes.begin(), display.modes.end(), [&](const SimStereoMode& mode) {
        return mode.width == width && mode.height == height && mode.refreshRate == refreshRate;
    });
}

}  // namespace

// The escape succeeds even for a display the model lacks; such a request gets the defaults set
// first below, and the status field carries the outcome.
bool AnswerStereoModes(KmdContext& context, StereoModesWire& payload) {
    SimStereoModel& stereo = context.model.stereo;
    const SimStereoDisplay* display = StereoDisplay(stereo, payload.uid);
    payload.state = 0;
    payload.count = 0;
    payload.formatInForce = OVO_S3D_FORMAT_NONE;
    payload.status = stereo.modesStatus.value_or(0);
    if (display != nullptr) {
        payload.state = display->on ? 1 : 0;
        payload.formatInForce = display->format;
        // The packet has room for kStereoModeRecords records, so a longer list is cut and its
        // first modes are answered. Records past the count stay as the request brought them.
        const std::size_t count = std::min(display->modes.size(), kStereoModeRecords);
        for (std::size_t i = 0; i < count; ++i) {
            const SimStereoMode& mode = display->modes[i];
            StereoModeWire record{};
            record.width = mode.width;
            record.height = mode.height;
            record.refreshRate = mode.refreshRate;
            record.value1 = mode.values[0];
            record.value2 = mode.values[1];
            record.value3 = mode.values[2];
            payload.modes[i] = record;
        }
        payload.count = static_cast<std::uint32_t>(count);
    }
    // Applied last so that it overrides the true count without touching the records: with three
    // modes and a reportedCount of 5, the packet says 5 but three records were filled.
    if (stereo.reportedCount) payload.count = *stereo.reportedCount;
    return true;
}

// The return value is true on every path; success or refusal is told in payload.result. The checks
// run in a fixed order: forced result, target, present state, then the mode.
bool AnswerStereoSwitch(KmdContext& context, StereoSwitchWire& payload) {
    SimStereoModel& stereo = context.model.stereo;
    // A forced result ends the request before the display is looked up, so the on state and format
    // stay as they were.
    if (stereo.switchResult) {
        payload.result = *stereo.switchResult;
        return true;
    }
    SimStereoDisplay* display = StereoDisplay(stereo, payload.uid);
    if (display == nullptr || display->modes.empty()) {
        payload.result = kStereoResultInvalidTarget;
        return true;
    }
    // The value 1 switches on; any other value falls through to the switch-off path below.
    if (payload.on == 1) {
        // Tested before the mode, so a display that is on answers "already on" even when the
        // request names a mode it does not offer.
        if (display->on) {
            payload.result = kStereoResultAlreadyOn;
            return true;
        }
        if (!Offers(*display, payload.width, payload.height, payload.refreshRate)) {
            payload.result = kStereoResultInvalidModeFormat;
            return true;
        }
        const std::uint32_t format = payload.format;
        display->on = true;
        // Format 0 and OVO_S3D_FORMAT_NONE both mean no choice and take the display's default;
        // another value is stored as given. AnswerStereoModes later reports it as the format in
        // force.
        display->format = format == 0 || format == OVO_S3D_FORMAT_NONE ? display->defaultFormat : format;
        payload.scaling = display->scaling;
        payload.result = kStereoResultDone;
        return true;
    }
    if (!display->on) {
        payload.result = kStereoResultAlreadyOff;
        return true;
    }
    display->on = false;
    // Reset together with the on flag, so that the mode query does not report a format for a
    // display that is off.
    display->format = OVO_S3D_FORMAT_NONE;
    payload.result = kStereoResultDone;
    return true;
}

// Builds the whole section in a local and moves it in at the end. A machine without the section,
// or an entry that throws while being read, leaves model.stereo as it was.
void LoadStereo(DriverModel& model, const nlohmann::json& machine) {
    const auto section = machine.find("stereo");
    if (section == machine.end()) return;
    SimStereoModel stereo;
    const nlohmann::json displays = section->value("displays", nlohmann::json::object());
    for (const auto& [uid, j] : displays.items()) {
        SimStereoDisplay display;
        for (const auto& m : j.value("modes", nlohmann::json::array())) {
            SimStereoMode mode;
            // Width and height are required, since at() throws when one is missing; the refresh
            // rate and the values may be left out and keep the struct's defaults.
            mode.width = static_cast<std::uint16_t>(JsonU32(m.at("width")));
            mode.height = static_cast<std::uint16_t>(JsonU32(m.at("height")));
            if (m.contains("refresh")) mode.refreshRate = static_cast<std::uint16_t>(JsonU32(m["refresh"]));
            const nlohmann::json values = m.value("values", nlohmann::json::array());
            for (std::size_t i = 0; i < mode.values.size() && i < values.size(); ++i) {
                mode.values[i] = static_cast<std::uint16_t>(JsonU32(values[i]));
            }
            display.modes.push_back(mode);
        }
        display.on = j.value("on", false);
        if (j.contains("format")) display.format = JsonU32(j["format"]);
        if (j.contains("defaultFormat")) display.defaultFormat = JsonU32(j["defaultFormat"]);
        if (j.contains("scaling")) display.scaling = JsonU32(j["scaling"]);
        // Base 0 takes the notation from the text, so "0x1101" and "4353" name the same display,
        // and the later of two such entries replaces the earlier. Text that does not start with a
        // number throws.
        stereo.displays[static_cast<std::uint32_t>(std::stoul(uid, nullptr, 0))] = std::move(display);
    }
    // An absent key and a null both mean "not set". A 0 is a set value: "switchResult": 0 still
    // forces the result of the switch.
    const auto optional = [&](const char* name) -> std::optional<std::uint32_t> {
        const auto it = section->find(name);
        if (it == section->end() || it->is_null()) return std::nullopt;
        return JsonU32(*it);
    };
    stereo.switchResult = optional("switchResult");
    stereo.modesStatus = optional("modesStatus");
    stereo.reportedCount = optional("reportedCount");
    model.stereo = std::move(stereo);
}

void SaveStereo(const DriverModel& model, nlohmann::json& machine) {
    const SimStereoModel& stereo = model.stereo;
    // With nothing to keep, the section is not written, and one already in the machine stays
    // untouched.
    if (stereo.displays.empty() && !stereo.switchResult && !stereo.modesStatus && !stereo.reportedCount) return;
    nlohmann::json displays = nlohmann::json::object();
    for (const auto& [uid, display] : stereo.displays) {
        nlohmann::json modes = nlohmann::json::array();
        for (const SimStereoMode& mode : display.modes) {
            modes.push_back({{"width", mode.width},
                             {"height", mode.height},
                             {"refresh", mode.refreshRate},
                             {"values", {mode.values[0], mode.values[1], mode.values[2]}}});
        }
        displays[UidText(uid)] = {{"modes", modes},
                                  {"on", display.on},
                                  {"format", display.format},
                                  {"defaultFormat", display.defaultFormat},
                                  {"scaling", display.scaling}};
    }
    nlohmann::json j = {{"displays", displays}};
    // The overrides are written when set, so a reload can still tell an unset one from one set to
    // 0.
    if (stereo.switchResult) j["switchResult"] = *stereo.switchResult;
    if (stereo.modesStatus) j["modesStatus"] = *stereo.modesStatus;
    if (stereo.reportedCount) j["reportedCount"] = *stereo.reportedCount;
    machine["stereo"] = std::move(j);
}

}  // namespace kelp::sim
