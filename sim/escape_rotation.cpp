// The simulated driver's rotation answers: whether displays sharing a source
// may mix rotations (escape 47) and which rotations a display may take in an
// arrangement (escape 87), answering config/rotation_caps.cpp.
#include "sim/escapes.h"
#include "wire/rotation.h"

#include <algorithm>
#include <cstdio>

namespace kelp::sim {

namespace {
// Always eight digits, so 0x1234 becomes 0x00001234. The ten characters and the terminator fit the
// buffer, and LoadRotation can parse the text back.
std::string UidText(std::uint32_t uid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uid);
    return text;
}
}  // namespace

bool AnswerRotationMixing(KmdContext& context, config::RotationMixingWire& payload) {
    const SimRotationModel& rotation = context.model.rotation;
    payload.pair82 = rotation.mixPair82 ? 1 : 0;
    payload.pair14 = rotation.mixPair14 ? 1 : 0;
    return true;
}

// The path asked about gets its allowed rotations in its mode's rotation.
bool AnswerRotationCaps(KmdContext& context, config::RotationCapsWire& payload) {
    const SimRotationModel& rotation = context.model.rotation;
    for (config::DriverPath& path : payload.topology.paths) {
        // Paths not marked as queried keep their rotation, so one packet can describe a whole
        // arrangement and ask about part of it.
        if (path.modeInfoType != config::kPathRotationQueried) continue;
        const auto it = rotation.allowed.find(path.uid);
        // A display without an entry of its own gets the machine's default.
        path.mode.rotation = it != rotation.allowed.end() ? it->second : rotation.defaultAllowed;
    }
    return true;
}

// Builds a separate model and moves it in last, so a missing section or a failed parse leaves the
// old one in place.
void LoadRotation(DriverModel& model, const nlohmann::json& machine) {
    const auto section = machine.find("rotation");
    if (section == machine.end()) return;
    SimRotationModel rotation;
    rotation.mixPair82 = section->value("mixPair82", false);
    rotation.mixPair14 = section->value("mixPair14", false);
    // When absent, the default that SimRotationModel starts with stays.
    if (section->contains("defaultAllowed")) {
        rotation.defaultAllowed = static_cast<std::uint16_t>(JsonU32((*section)["defaultAllowed"]));
    }
    const nlohmann::json allowedSets = section->value("allowed", nlohmann::json::object());
    for (const auto& [uid, allowed] : allowedSets.items()) {
        // Base 0 lets the prefix decide: "0x10" and "16" both name display 16. Text that is not a
        // number throws.
        rotation.allowed[static_cast<std::uint32_t>(std::stoul(uid, nullptr, 0))] =
            static_cast<std::uint16_t>(JsonU32(allowed));
    }
    model.rotation = std::move(rotation);
}

void SaveRotation(const DriverModel& model, nlohmann::json& machine) {
    const SimRotationModel& rotation = model.rotation;
    nlohmann::json allowed = nlohmann::json::object();
    for (const auto& [uid, set] : rotation.allowed) allowed[UidText(uid)] = set;
    // Replaces the whole section, so displays no longer in the model disappear from the JSON.
    machine["rotation"] = {{"mixPair82", rotation.mixPair82},
                           {"mixPair14", rotation.mixPair14},
                           {"defaultAllowed", rotation.defaultAllowed},
                           {"allowed", allowed}};
}

}  // namespace kelp::sim
