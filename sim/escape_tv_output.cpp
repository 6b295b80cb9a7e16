// The TV output's escapes, answering features/tv_output.cpp and the TV
// standard write of config/tv_standard.cpp: the picture-property set of the
// property-set escape (13) and the two-phase standard change (55).
#include "sim/escapes.h"
#include "sim/machine.h"

#include <cstdio>
#include <cstring>

namespace kelp::sim {
namespace {

using config::TvPicturePropertyWire;

// The confirmation of a standard change the service waits for.
constexpr char kStandardSetSuccess[] = "DISPLAY1_TVStandardSetSuccess";

// A display without an entry reads as the defaults, and looking it up adds no entry to the model.
// The default is static so that the returned reference outlives the call.
const SimTvOutput& OutputOf(const DriverModel& model, std::uint32_t uid) {
    static const SimTvOutput kDefault;
    const auto it = model.tvOutput.displays.find(uid);
    return it == model.tvOutput.displays.end() ? kDefault : it->second;
}

std::string HexUid(std::uint32_t uid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uid);
    return text;
}

}  // namespace

// The result has three states. Empty means the packet is too short or names another property set,
// so the request is not for this handler; false refuses a picture request; true means it was
// answered and the packet written back.
std::optional<bool> AnswerTvPicture(KmdContext& context, SimDisplay& display, driver::ByteView payload) {
    TvPicturePropertyWire packet;
    if (!payload.copyTo(0, &packet, sizeof packet)) return std::nullopt;
    const GUID named = packet.propertySet;
    // The set is compared before the display is checked for a TV output, so a packet of another
    // set comes back as "not mine" and not as a refusal.
    if (std::memcmp(&named, &config::kTvPicturePropertySet, sizeof named) != 0) return std::nullopt;
    if (!display.tv) return false;

    if (packet.operation == config::kTvPictureRead) {
        const SimTvOutput& output = OutputOf(context.model, display.uid);
        // The driver returns every property it keeps, whatever was asked.
        packet.propertyMask = output.pictureMask;
        for (std::size_t i = 0; i < kOvoTvPictureGroups; ++i) {
            if ((output.pictureMask & config::kTvPictureDriverBits[i]) == 0) continue;
            packet.groups[i].current = output.picture[i][0];
            // A stored group is five numbers, the current value first, so values[0] comes from
            // picture[i][1] and values[3] from picture[i][4].
            for (std::size_t v = 0; v < 4; ++v) packet.groups[i].values[v] = output.picture[i][v + 1];
        }
    } else if (packet.operation == config::kTvPictureWrite) {
        // Unlike OutputOf, the index operator adds an entry with defaults when there is none, so a
        // write request makes the display appear in SaveTvOutput.
        SimTvOutput& output = context.model.tvOutput.displays[display.uid];
        for (std::size_t i = 0; i < kOvoTvPictureGroups; ++i) {
            if ((packet.propertyMask & config::kTvPictureDriverBits[i]) == 0) continue;
            // Properties the driver does not keep are refused.
            if ((output.pictureMask & config::kTvPictureDriverBits[i]) == 0) return false;
            // A write changes the current value alone; the other four numbers of the group stay as
            // loaded.
            output.picture[i][0] = packet.groups[i].current;
        }
    } else {
        return false;
    }
    // The work is done on a copy, so a refused request leaves the caller's bytes as they were.
    payload.copyFrom(0, &packet, sizeof packet);
    return true;
}

bool AnswerTvStandardPhased(KmdContext& context, config::TvStandardPhasedWire& payload) {
    // The phase's packet is the property-set packet with another code.
    config::TvStandardPropertyWire packet;
    // The copies here and at the end rely on the two layouts differing by the code field alone; a
    // change to either struct that breaks this stops the build.
    static_assert(sizeof packet == sizeof payload.packet + sizeof payload.code);
    packet.code = config::TvStandardPropertyWire::kCode;
    std::memcpy(reinterpret_cast<unsigned char*>(&packet) + sizeof packet.code, payload.packet, sizeof payload.packet);
    SimDisplay* display = context.model.FindDisplay(packet.uid);
    if (display == nullptr || !display->connected || !display->tv) return false;
    const GUID named = packet.propertySet;
    if (std::memcmp(&named, &config::kTvStandardPropertySet, sizeof named) != 0) return false;
    if (packet.operation != config::kPropertyWrite) return false;
    // A standard the output cannot show is refused outright.
    if ((packet.propertyMask & OVO_TV_PROPERTY_STANDARD) != 0 && (packet.standard & display->tv->supported) == 0) {
        return false;
    }

    const SimTvOutput& output = OutputOf(context.model, display->uid);
    // For an output that wants two phases, the first phase changes nothing: it answers
    // kTvPhaseAgain, and the standard is set when the request comes back as the second phase. An
    // output without twoPhase sets it in the first phase.
    if (payload.phase == config::kTvPhaseFirst && output.twoPhase) {
        payload.phase = config::kTvPhaseAgain;
        return true;
    }
    if (payload.phase != config::kTvPhaseFirst && payload.phase != config::kTvPhaseSecond) return false;
    if (!AnswerTvStandard(*display->tv, packet)) return false;
    // Set after the change has succeeded, in the second phase, and for outputs that confirm;
    // otherwise the standard changes without this parameter being written.
    if (payload.phase == config::kTvPhaseSecond && output.confirms) context.model.SetParameter(kStandardSetSuccess, 1);
    std::memcpy(payload.packet, reinterpret_cast<const unsigned char*>(&packet) + sizeof packet.code,
                sizeof payload.packet);
    return true;
}

void LoadTvOutput(DriverModel& model, const nlohmann::json& machine) {
    const auto driver = machine.find("driver");
    if (driver == machine.end()) return;
    const auto section = driver->find("tvOutput");
    if (section == driver->end() || !section->is_object()) return;
    for (const auto& [uid, entry] : section->items()) {
        SimTvOutput output;
        if (entry.contains("pictureMask")) output.pictureMask = JsonU32(entry["pictureMask"]);
        output.twoPhase = entry.value("twoPhase", output.twoPhase);
        output.confirms = entry.value("confirms", output.confirms);
        if (const auto picture = entry.find("picture"); picture != entry.end()) {
            for (std::size_t i = 0; i < output.picture.size() && i < picture->size(); ++i) {
                for (std::size_t v = 0; v < 5 && v < (*picture)[i].size(); ++v) {
                    output.picture[i][v] = JsonU32((*picture)[i][v]);
                }
            }
        }
        // The entry replaces what the model held for this UID, while displays the section does not
        // name keep theirs.
        model.tvOutput.displays[JsonU32(uid)] = output;
    }
}

void SaveTvOutput(const DriverModel& model, nlohmann::json& machine) {
    // With no entries the function leaves the machine as it is, without adding an empty section.
    if (model.tvOutput.displays.empty()) return;
    nlohmann::json section = nlohmann::json::object();
    for (const auto& [uid, output] : model.tvOutput.displays) {
        nlohmann::json picture = nlohmann::json::array();
        // Each group is written with its five numbers in stored order, which is how LoadTvOutput
        // reads them back.
        for (const auto& group : output.picture) picture.push_back(group);
        section[HexUid(uid)] = {{"pictureMask", output.pictureMask},
                                {"picture", picture},
                                {"twoPhase", output.twoPhase},
                                {"confirms", output.confirms}};
    }
    machine["driver"]["tvOutput"] = section;
}

}  // namespace kelp::sim
