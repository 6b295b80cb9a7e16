// The simulated driver's mode lists (escape 0x54) and its validate-and-advise
// answers (escape 0x55), answering config/modes.cpp and
// config/validate_advise.cpp in their wire structs (wire/topology.h).
#include "sim/escapes.h"
#include "sim/topology.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace kelp::sim {

namespace {
std::string UidText(std::uint32_t uid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uid);
    return text;
}
}  // namespace

// A display's list: the one the machine gives, else the modes the monitor
// can show, the first of them optimal. A display the driver does not know
// has none.
SimModeList ModeListOf(const DriverModel& model, std::uint32_t uid) {
    if (const auto given = model.modes.displays.find(uid); given != model.modes.displays.end()) return given->second;
    SimModeList list;
    const auto display = std::find_if(model.displays.begin(), model.displays.end(),
                                      [&](const SimDisplay& d) { return d.uid == uid; });
    if (display == model.displays.end()) return list;
    for (const platform::DisplayMode& os : display->modes) {
        SimMode mode;
        mode.width = static_cast<std::uint16_t>(os.width);
        mode.height = static_cast<std::uint16_t>(os.height);
        mode.refreshRate = static_cast<std::uint16_t>(os.frequency);
        // The same code the current topology (0x59) gives the display's
        // current mode, so that callers find the current mode in the list.
        mode.colorFormat = ColorFormatOfBits(os.bitsPerPel);
        mode.interlaced = (os.displayFlags & 0x2) != 0;  // DM_INTERLACED
        list.modes.push_back(mode);
    }
    if (!list.modes.empty()) list.optimal = list.modes.front();
    return list;
}

namespace {

void WriteMode(config::DriverMode& record, const SimMode& mode) {
    std::memset(&record, 0, sizeof record);
    record.width = mode.width;
    record.height = mode.height;
    record.colorFormat = mode.colorFormat;
    record.refreshRate = mode.refreshRate;
    record.scanOrder = mode.interlaced ? config::kScanOrderInterlaced : config::kScanOrderProgressive;
    record.colorFormat2 = mode.colorFormat;
    record.rotation = mode.rotation;
    record.capabilities.scaling = mode.scalingCaps;
    record.current.scaling = mode.scaling;
    record.preferred.scaling = mode.preferredScaling;
}


nlohmann::json ModeToJson(const SimMode& mode) {
    return {{"width", mode.width},         {"height", mode.height},   {"refresh", mode.refreshRate},
            {"format", mode.colorFormat},  {"interlaced", mode.interlaced}, {"rotation", mode.rotation},
            {"scalingCaps", mode.scalingCaps}, {"scaling", mode.scaling}, {"preferredScaling", mode.preferredScaling}};
}

SimMode ModeFromJson(const nlohmann::json& j) {
    SimMode mode;
    mode.width = static_cast<std::uint16_t>(JsonU32(j.value("width", nlohmann::json(0))));
    mode.height = static_cast<std::uint16_t>(JsonU32(j.value("height", nlohmann::json(0))));
    mode.refreshRate = static_cast<std::uint16_t>(JsonU32(j.value("refresh", nlohmann::json(60))));
    mode.colorFormat = static_cast<std::uint16_t>(JsonU32(j.value("format", nlohmann::json(32))));
    mode.interlaced = j.value("interlaced", false);
    mode.rotation = static_cast<std::uint16_t>(JsonU32(j.value("rotation", nlohmann::json(8))));
    mode.scalingCaps = static_cast<std::uint16_t>(JsonU32(j.value("scalingCaps", nlohmann::json(0))));
    mode.scaling = static_cast<std::uint16_t>(JsonU32(j.value("scaling", nlohmann::json(0))));
    mode.preferredScaling = static_cast<std::uint16_t>(JsonU32(j.value("preferredScaling", nlohmann::json(0))));
    return mode;
}

}  // namespace

bool AnswerModeList(KmdContext& context, driver::ByteView payload) {
    const SimModeModel& model = context.model.modes;
    // The fixed part; a listing request brings room for the modes after it.
    config::ModeListWire list;
    if (!payload.copyTo(0, &list, sizeof list)) return false;
    const std::uint32_t paths = std::min(list.topology.pathCount, config::kMaxDriverPaths);
    list.status = model.listStatus;
    list.flags = (list.flags & config::kModeListRequestFlag) | model.listFlags;
    list.count = 0;
    // The service asks path by path: a count request marks the path it asks
    // about with type 2 while paths asked about earlier keep type 3, and the
    // details request that follows is sized for the last path counted. So a
    // path of type 2 is the one to count; without one, the last path of
    // type 3 is the one to list.
    std::optional<std::uint32_t> counted;
    std::optional<std::uint32_t> listed;
    for (std::uint32_t i = 0; i < paths; ++i) {
        const std::uint32_t type = list.topology.paths[i].modeInfoType;
        if (type == config::kPathCountModes && !counted) counted = i;
        if (type == config::kPathListModes) listed = i;
    }
    const bool details = !counted.has_value();
    const std::optional<std::uint32_t> asked = details ? listed : counted;
    if (asked) {
        SimModeList modes = ModeListOf(context.model, list.topology.paths[*asked].uid);
        // Displays sharing the asked path's source show one picture: the
        // driver lists only the modes each of them can show.
        const std::uint32_t source = list.topology.paths[*asked].sourceId;
        for (std::uint32_t i = 0; i < paths && source != config::kNoSource; ++i) {
            if (i == *asked || list.topology.paths[i].sourceId != source) continue;
            const SimModeList other = ModeListOf(context.model, list.topology.paths[i].uid);
            std::erase_if(modes.modes, [&](const SimMode& mode) {
                return std::none_of(other.modes.begin(), other.modes.end(), [&](const SimMode& o) {
                    return o.width == mode.width && o.height == mode.height && o.refreshRate == mode.refreshRate;
                });
            });
        }
        WriteMode(list.optimal, modes.optimal);
        list.count = static_cast<std::uint32_t>(modes.modes.size());
        if (details) {
            // As many modes as the buffer the service sent can hold.
            for (std::size_t m = 0; m < modes.modes.size(); ++m) {
                config::DriverMode record;
                WriteMode(record, modes.modes[m]);
                if (m == 0) list.modes[0] = record;
                payload.copyFrom(offsetof(config::ModeListWire, modes) + m * sizeof record, &record, sizeof record);
            }
        }
    }
    // The listed modes are in the payload already; the fixed part goes over
    // them only where it holds the first.
    payload.copyFrom(0, &list, sizeof list);
    return true;
}

bool AnswerValidateAdvise(KmdContext& context, config::ValidateAdviseWire& payload) {
    SimModeModel& model = context.model.modes;
    const std::uint32_t operation = payload.operation;
    if (context.kmd.logging) model.validateRequests.push_back(operation);
    const auto it = model.validate.find(operation);
    SimValidateAnswer answer = it != model.validate.end() ? it->second : SimValidateAnswer{};
    // Unless a machine scripts the answer, the driver takes (and can advise)
    // only the arrangements it lists, as a real driver refuses the others.
    constexpr std::uint32_t kValidateConfiguration = 1;
    constexpr std::uint32_t kAdviseConfiguration = 3;
    if (it == model.validate.end() && (operation == kValidateConfiguration || operation == kAdviseConfiguration) &&
        !SupportsArrangement(context.model, driver::ByteView(&payload.topology, sizeof payload.topology))) {
        answer.result = 0;
    }
    payload.resultWord = answer.result;
    for (std::size_t i = 0; i < config::kMaxDriverPaths; ++i) payload.pathResults[i] = answer.pathResults[i];
    if (answer.pathCount) payload.topology.pathCount = *answer.pathCount;
    const std::uint32_t paths = std::min(payload.topology.pathCount, config::kMaxDriverPaths);
    for (std::uint32_t i = 0; i < paths && i < answer.advisedModes.size(); ++i) {
        WriteMode(payload.topology.paths[i].mode, answer.advisedModes[i]);
    }
    return true;
}

void LoadModes(DriverModel& model, const nlohmann::json& machine) {
    const auto section = machine.find("modes");
    if (section == machine.end()) return;
    SimModeModel modes;
    const nlohmann::json displays = section->value("displays", nlohmann::json::object());
    for (const auto& [uid, list] : displays.items()) {
        SimModeList entry;
        const nlohmann::json modeList = list.value("list", nlohmann::json::array());
        for (const auto& mode : modeList) entry.modes.push_back(ModeFromJson(mode));
        if (list.contains("optimal")) entry.optimal = ModeFromJson(list["optimal"]);
        modes.displays[static_cast<std::uint32_t>(std::stoul(uid, nullptr, 0))] = std::move(entry);
    }
    if (section->contains("listFlags")) modes.listFlags = JsonU32((*section)["listFlags"]);
    if (section->contains("listStatus")) modes.listStatus = JsonU32((*section)["listStatus"]);
    const nlohmann::json script = section->value("validate", nlohmann::json::object());
    for (const auto& [operation, j] : script.items()) {
        SimValidateAnswer answer;
        if (j.contains("result")) answer.result = JsonU32(j["result"]);
        const auto results = j.value("paths", nlohmann::json::array());
        for (std::size_t i = 0; i < 3 && i < results.size(); ++i) answer.pathResults[i] = JsonU32(results[i]);
        if (j.contains("pathCount")) answer.pathCount = JsonU32(j["pathCount"]);
        const nlohmann::json advised = j.value("advised", nlohmann::json::array());
        for (const auto& mode : advised) answer.advisedModes.push_back(ModeFromJson(mode));
        modes.validate[static_cast<std::uint32_t>(std::stoul(operation, nullptr, 0))] = std::move(answer);
    }
    model.modes = std::move(modes);
}

void SaveModes(const DriverModel& model, nlohmann::json& machine) {
    const SimModeModel& modes = model.modes;
    nlohmann::json displays = nlohmann::json::object();
    for (const auto& [uid, list] : modes.displays) {
        nlohmann::json entries = nlohmann::json::array();
        for (const SimMode& mode : list.modes) entries.push_back(ModeToJson(mode));
        displays[UidText(uid)] = {{"list", entries}, {"optimal", ModeToJson(list.optimal)}};
    }
    nlohmann::json validate = nlohmann::json::object();
    for (const auto& [operation, answer] : modes.validate) {
        nlohmann::json advised = nlohmann::json::array();
        for (const SimMode& mode : answer.advisedModes) advised.push_back(ModeToJson(mode));
        nlohmann::json j = {{"result", answer.result},
                            {"paths", {answer.pathResults[0], answer.pathResults[1], answer.pathResults[2]}},
                            {"advised", advised}};
        if (answer.pathCount) j["pathCount"] = *answer.pathCount;
        validate[std::to_string(operation)] = std::move(j);
    }
    machine["modes"] = {{"displays", displays},
                        {"listFlags", modes.listFlags},
                        {"listStatus", modes.listStatus},
                        {"validate", validate}};
}

}  // namespace kelp::sim
