// The simulated driver's identity answers, answering driver/identity.cpp
// and driver/gpu_switch_state.cpp: the driver version (escape 1), graphics
// memory (27), the adapter's platform (61), its name (80) and the state of
// a graphics switch (94).
#include "sim/escapes.h"
#include "wire/identity.h"

#include <cstring>

namespace kelp::sim {

namespace {

// The result points into the payload itself, so what an answer writes through it is the reply and
// nothing is copied back. A longer payload is accepted, and its extra bytes are left as they came.
// Callers test for null before they touch a field.
template <typename Wire>
Wire* WireOf(driver::ByteView payload) {
    // The table gives each code its size; anything shorter is refused.
    if (payload.size() < sizeof(Wire)) return nullptr;
    return reinterpret_cast<Wire*>(payload.data());
}

// Clearing the field first pads a short text with zeros. A text as long as the field or longer is
// cut and leaves no terminator: with size 2, "5" gives '5' and a zero byte, while "535" gives '5'
// and '3'.
void CopyText(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}

std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            // The lead byte gives five bits and the next byte six: C3 A9 becomes 3 << 6 | 0x29,
            // which is 0xE9.
            out.push_back(static_cast<char16_t>((c & 0x1F) << 6 | (text[i + 1] & 0x3F)));
            i += 2;
        } else if (i + 2 < text.size()) {
            // Four bits come from the lead byte and six from each of the other two: E2 82 AC
            // becomes 0x2000 | 0x80 | 0x2C, which is 0x20AC.
            out.push_back(static_cast<char16_t>((c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F)));
            i += 3;
        } else {
            // A sequence cut off by the end of the text ends the conversion. The units decoded
            // before it are kept.
            break;
        }
    }
    return out;
}


}  // namespace

bool AnswerDriverVersion(KmdContext& context, driver::ByteView payload) {
    auto* wire = WireOf<driver::DriverVersionWire>(payload);
    if (wire == nullptr) return false;
    const SimIdentity& identity = context.model.identity;
    wire->format = identity.versionFormat;
    // The format decides which fields carry the version. Format 1 splits it, with two bytes each
    // for version and minor and the build in its own field. Other formats put one text in the
    // whole version field and leave minor and build as the request brought them.
    if (identity.versionFormat == 1) {
        CopyText(wire->version, 2, identity.version);
        CopyText(wire->minor, 2, identity.minor);
        CopyText(wire->build, sizeof wire->build, identity.build);
    } else {
        CopyText(wire->version, sizeof wire->version, identity.version);
    }
    wire->revision = identity.revision.value_or(0);
    // This flag tells a revision of zero from none at all: both give revision 0, but only a
    // missing one sets the flag to 1.
    wire->noRevision = identity.revision ? 0 : 1;
    return true;
}

bool AnswerGraphicsMemory(KmdContext& context, driver::ByteView payload) {
    auto* wire = WireOf<driver::GraphicsMemoryWire>(payload);
    // The request names what it asks for in its query field, so that field is read before any
    // value is written. A refused request keeps its contents.
    if (wire == nullptr || wire->query != driver::GraphicsMemoryWire::kQuery) return false;
    const auto& memory = context.model.identity.memory;
    wire->value1 = memory[0];
    wire->value2 = memory[1];
    wire->value3 = memory[2];
    return true;
}

bool AnswerAdapterPlatform(KmdContext& context, driver::ByteView payload) {
    auto* wire = WireOf<driver::AdapterPlatformWire>(payload);
    if (wire == nullptr) return false;
    wire->platform = context.model.identity.platform;
    wire->variant = context.model.identity.variant;
    return true;
}

bool AnswerAdapterName(KmdContext& context, driver::ByteView payload) {
    auto* wire = WireOf<driver::AdapterNameWire>(payload);
    if (wire == nullptr) return false;
    const SimIdentity& identity = context.model.identity;
    wire->value = identity.adapterValue;
    std::memset(wire->name, 0, sizeof wire->name);
    // A name of 128 units or more fills the field without a terminator, as
    // the real driver's does.
    const std::size_t units =
        identity.adapterName.size() < driver::kAdapterNameUnits ? identity.adapterName.size() : driver::kAdapterNameUnits;
    for (std::size_t i = 0; i < units; ++i) {
        // Each unit is stored low byte first whatever the host's byte order: 0x20AC becomes AC,
        // then 20.
        wire->name[2 * i] = static_cast<std::uint8_t>(identity.adapterName[i]);
        wire->name[2 * i + 1] = static_cast<std::uint8_t>(identity.adapterName[i] >> 8);
    }
    return true;
}

bool AnswerGpuSwitchState(KmdContext& context, driver::ByteView payload) {
    auto* wire = WireOf<driver::GpuSwitchStateWire>(payload);
    if (wire == nullptr) return false;
    const SimIdentity& identity = context.model.identity;
    wire->state = identity.gpuSwitchState;
    wire->value = identity.gpuSwitchValue;
    wire->readiness = identity.gpuSwitchReadiness;
    return true;
}

// The identity is built aside and moved into the model at the end, so a value that throws part way
// leaves the old one whole. Without the section the model is not touched. With it, fields the
// section omits take the defaults of SimIdentity, not their earlier values.
void LoadIdentity(DriverModel& model, const nlohmann::json& machine) {
    const auto driver = machine.find("driver");
    if (driver == machine.end()) return;
    const auto section = driver->find("identity");
    if (section == driver->end()) return;
    SimIdentity identity;
    if (const auto version = section->find("version"); version != section->end()) {
        if (version->is_string()) {
            const std::string text = version->get<std::string>();
            // The short form splits at the first dot: "535.98" gives version "535" and revision
            // 98. Without a dot, substr takes the whole text and the revision stays unset.
            const std::size_t dot = text.find('.');
            identity.version = text.substr(0, dot);
            if (dot != std::string::npos) {
                identity.revision = static_cast<std::uint8_t>(std::stoul(text.substr(dot + 1)));
            }
        } else {
            identity.versionFormat = version->value("format", 0u);
            identity.version = version->value("major", std::string());
            identity.minor = version->value("minor", std::string());
            identity.build = version->value("build", std::string());
            if (version->contains("revision")) {
                identity.revision = static_cast<std::uint8_t>(JsonU32((*version)["revision"]));
            }
            // Outside format 1 the answer has one field for the version, so a "text" entry
            // replaces "major" there.
            if (identity.versionFormat != 1 && version->contains("text")) {
                identity.version = (*version)["text"].get<std::string>();
            }
        }
    }
    if (section->contains("platform")) identity.platform = JsonU32((*section)["platform"]);
    if (section->contains("variant")) identity.variant = static_cast<std::uint8_t>(JsonU32((*section)["variant"]));
    if (section->contains("adapterName")) identity.adapterName = FromUtf8((*section)["adapterName"].get<std::string>());
    if (section->contains("adapterValue")) identity.adapterValue = JsonU32((*section)["adapterValue"]);
    if (const auto memory = section->find("memory"); memory != section->end()) {
        // Both lengths bound the loop: a shorter list leaves the remaining values at their
        // defaults, and surplus entries are ignored.
        for (std::size_t i = 0; i < identity.memory.size() && i < memory->size(); ++i) {
            identity.memory[i] = JsonU32((*memory)[i]);
        }
    }
    if (const auto gpu = section->find("gpuSwitch"); gpu != section->end()) {
        identity.gpuSwitchState = JsonU32(gpu->value("state", nlohmann::json(1)));
        identity.gpuSwitchValue = JsonU32(gpu->value("value", nlohmann::json(0)));
        identity.gpuSwitchReadiness = JsonU32(gpu->value("readiness", nlohmann::json(1)));
    }
    model.identity = std::move(identity);
}

// The version is saved in its object form even if it was loaded from a string: "535.98" comes back
// as major "535" with revision 98. LoadIdentity reads both forms to the same identity.
void SaveIdentity(const DriverModel& model, nlohmann::json& machine) {
    const SimIdentity& identity = model.identity;
    nlohmann::json version = {{"format", identity.versionFormat}, {"major", identity.version}};
    if (identity.versionFormat == 1) {
        version["minor"] = identity.minor;
        version["build"] = identity.build;
    }
    // The key is left out when there is no revision, since LoadIdentity takes its presence as a
    // revision given, even one of zero.
    if (identity.revision) version["revision"] = *identity.revision;
    machine["driver"]["identity"] = {
        {"version", version},
        {"platform", identity.platform},
        {"variant", identity.variant},
        {"adapterName", Utf8Of(identity.adapterName.c_str(), identity.adapterName.size())},
        {"adapterValue", identity.adapterValue},
        {"memory", identity.memory},
        {"gpuSwitch",
         {{"state", identity.gpuSwitchState}, {"value", identity.gpuSwitchValue}, {"readiness", identity.gpuSwitchReadiness}}},
    };
}

}  // namespace kelp::sim
