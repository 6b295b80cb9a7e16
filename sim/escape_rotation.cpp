// The simulated driver's rotation answers: whether displays sharing a source
// may mix rotations (escape 47) and which rotations a display may take in an
// arrangement (escape 87), answering features/rotation_caps.cpp.
#include "sim/escapes.h"

#include <algorithm>
#include <cstdio>

namespace kelp::sim {

namespace {
std::string UidText(std::uint32_t uid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uid);
    return text;
}
}  // namespace

bool AnswerRotationMixing(KmdContext& context, driver::ByteView payload) {
    const SimRotationModel& rotation = context.model.rotation;
    payload.u32(4) = rotation.mixPair82 ? 1 : 0;
    payload.u32(8) = rotation.mixPair14 ? 1 : 0;
    return true;
}

bool AnswerRotationCaps(KmdContext& context, driver::ByteView payload) {
    const SimRotationModel& rotation = context.model.rotation;
    // Three entries of 160 bytes from offset 24: +4 UID, +12 command,
    // +32 rotation. Command 5 asks for the entry's allowed rotations.
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t entry = 24 + i * 160;
        if (payload.u32(entry + 12) != 5) continue;
        const auto it = rotation.allowed.find(payload.u32(entry + 4));
        payload.u16(entry + 32) = it != rotation.allowed.end() ? it->second : rotation.defaultAllowed;
    }
    return true;
}

void LoadRotation(DriverModel& model, const nlohmann::json& machine) {
    const auto section = machine.find("rotation");
    if (section == machine.end()) return;
    SimRotationModel rotation;
    rotation.mixPair82 = section->value("mixPair82", false);
    rotation.mixPair14 = section->value("mixPair14", false);
    if (section->contains("defaultAllowed")) {
        rotation.defaultAllowed = static_cast<std::uint16_t>(JsonU32((*section)["defaultAllowed"]));
    }
    const nlohmann::json allowedSets = section->value("allowed", nlohmann::json::object());
    for (const auto& [uid, allowed] : allowedSets.items()) {
        rotation.allowed[static_cast<std::uint32_t>(std::stoul(uid, nullptr, 0))] =
            static_cast<std::uint16_t>(JsonU32(allowed));
    }
    model.rotation = std::move(rotation);
}

void SaveRotation(const DriverModel& model, nlohmann::json& machine) {
    const SimRotationModel& rotation = model.rotation;
    nlohmann::json allowed = nlohmann::json::object();
    for (const auto& [uid, set] : rotation.allowed) allowed[UidText(uid)] = set;
    machine["rotation"] = {{"mixPair82", rotation.mixPair82},
                           {"mixPair14", rotation.mixPair14},
                           {"defaultAllowed", rotation.defaultAllowed},
                           {"allowed", allowed}};
}

}  // namespace kelp::sim
