/*
 * Answers questions about a machine's graphics libraries from a description read from JSON,
 * without touching a real library. Load fills SimGraphics and Save writes it back in a form Load
 * accepts. SimGraphicsProbes takes machine_->Call() in each probe, counts the probe, notes what
 * some callers asked for, and then reads the description. Where a library can lack its entry point
 * or fail, Outcome turns its state into a status first, and details such as levels or texts matter
 * only after success.
 */
#include "sim/graphics_probes.h"

#include "sim/driver_model.h"
#include "sim/machine.h"

#include <algorithm>

namespace kelp::sim {

using platform::ProbeStatus;

namespace {

// Absent, null and false all mean the machine lacks the library. Any other value means it is
// present, and only an object can set the two flags, so a plain list such as the one "opencl"
// accepts gives a library that works.
std::optional<SimLibrary> LibraryOf(const nlohmann::json& graphics, const char* name) {
    const auto it = graphics.find(name);
    if (it == graphics.end() || it->is_null() || (it->is_boolean() && !it->get<bool>())) return std::nullopt;
    SimLibrary library;
    if (it->is_object()) {
        library.entryMissing = it->value("entryMissing", false);
        library.fails = it->value("fails", false);
    }
    return library;
}

// Flags are written only when set, because LibraryOf takes a missing flag as false. A working
// library becomes an empty object, which still reads back as present.
nlohmann::json LibraryJson(const SimLibrary& library) {
    nlohmann::json out = nlohmann::json::object();
    if (library.entryMissing) out["entryMissing"] = true;
    if (library.fails) out["fails"] = true;
    return out;
}

// Writes the low 16 bits as four upper-case hex digits, highest first: 0xB000 gives B at shift 12,
// then 0, 0, 0, hence "0xB000".
std::string LevelText(std::uint32_t level) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) text.push_back(kDigits[(level >> shift) & 0xF]);
    return text;
}

// The order follows a real load: library, entry point, call. With both flags set, entryMissing
// wins and the result is NoEntryPoint.
ProbeStatus Outcome(const std::optional<SimLibrary>& library) {
    if (!library) return ProbeStatus::NoLibrary;
    if (library->entryMissing) return ProbeStatus::NoEntryPoint;
    if (library->fails) return ProbeStatus::CallFailed;
    return ProbeStatus::Succeeded;
}

}  // namespace

// Starts from a fresh SimGraphics, so a second Load keeps nothing of the first; the level list is
// appended to and would otherwise grow, and d3d11Level falls back to its default when no level is
// given.
void SimGraphics::Load(const nlohmann::json& g) {
    *this = SimGraphics{};
    dxgi = LibraryOf(g, "dxgi");
    if (const auto it = g.find("dxgi"); it != g.end() && it->is_object()) {
        // The type of the default decides the type read, so it must be 64 bits wide: 4294967296 is
        // 2^32 and would come out as 0 through a 32-bit integer.
        memory.dedicatedVideo = it->value("dedicatedVideo", std::uint64_t{0});
        memory.dedicatedSystem = it->value("dedicatedSystem", std::uint64_t{0});
        memory.sharedSystem = it->value("sharedSystem", std::uint64_t{0});
    }
    d3d11 = LibraryOf(g, "d3d11");
    if (const auto it = g.find("d3d11"); it != g.end() && it->is_object() && it->contains("level")) {
        d3d11Level = JsonU32((*it)["level"]);
    }
    d3d10_1 = LibraryOf(g, "d3d10_1");
    if (const auto it = g.find("d3d10_1"); it != g.end() && it->is_object() && it->contains("levels")) {
        for (const auto& level : (*it)["levels"]) d3d10_1Levels.push_back(JsonU32(level));
    }
    d3d10 = g.value("d3d10", false);
    // Here the key itself marks OpenGL as usable. A null value leaves openGlVersion empty, which
    // OpenGlVersion reports as a null string and not as a failure.
    if (const auto it = g.find("opengl"); it != g.end()) {
        openGl = true;
        if (it->is_string()) openGlVersion = it->get<std::string>();
    }
    openCl = LibraryOf(g, "opencl");
    // Two forms are accepted: a bare list of version texts, or an object whose "platforms" holds
    // the list and which can also carry the failure flags.
    if (const auto it = g.find("opencl"); it != g.end() && it->is_array()) {
        openClVersions = it->get<std::vector<std::string>>();
    } else if (it != g.end() && it->is_object() && it->contains("platforms")) {
        openClVersions = (*it)["platforms"].get<std::vector<std::string>>();
    }
}

// Libraries that are not present are left out, since Load reads a missing key as absent. Defaults
// become explicit: a d3d11 object without a level is saved with the level in force.
nlohmann::json SimGraphics::Save() const {
    nlohmann::json g = nlohmann::json::object();
    if (dxgi) {
        g["dxgi"] = LibraryJson(*dxgi);
        g["dxgi"]["dedicatedVideo"] = memory.dedicatedVideo;
        g["dxgi"]["dedicatedSystem"] = memory.dedicatedSystem;
        g["dxgi"]["sharedSystem"] = memory.sharedSystem;
    }
    if (d3d11) {
        g["d3d11"] = LibraryJson(*d3d11);
        g["d3d11"]["level"] = LevelText(d3d11Level);
    }
    if (d3d10_1) {
        g["d3d10_1"] = LibraryJson(*d3d10_1);
        auto& levels = g["d3d10_1"]["levels"] = nlohmann::json::array();
        for (const std::uint32_t level : d3d10_1Levels) levels.push_back(LevelText(level));
    }
    if (d3d10) g["d3d10"] = true;
    // A missing version is saved as null, not dropped, because dropping the key would make Load
    // see no OpenGL at all.
    if (openGl) g["opengl"] = openGlVersion ? nlohmann::json(*openGlVersion) : nlohmann::json(nullptr);
    if (openCl) {
        // Saved as an object even if it was loaded from a bare list, so that the flags and the
        // texts fit together.
        g["opencl"] = LibraryJson(*openCl);
        g["opencl"]["platforms"] = openClVersions;
    }
    return g;
}

// The caller's memory is written only on success; a null pointer just asks for the status.
ProbeStatus SimGraphicsProbes::DxgiAdapterMemory(platform::AdapterMemory* memory) {
    const auto call = machine_->Call();
    ++probes;
    const ProbeStatus status = Outcome(graphics.dxgi);
    if (status == ProbeStatus::Succeeded && memory != nullptr) *memory = graphics.memory;
    return status;
}

// The levels asked for are noted before the outcome is known, so a failed probe still shows its
// request. On failure obtained is left as it was.
ProbeStatus SimGraphicsProbes::Direct3D11FeatureLevel(std::span<const std::uint32_t> levels,
                                                      std::uint32_t* obtained) {
    const auto call = machine_->Call();
    ++probes;
    d3d11Levels.assign(levels.begin(), levels.end());
    ProbeStatus status = Outcome(graphics.d3d11);
    if (status != ProbeStatus::Succeeded) return status;
    // The device takes the first level of the list the hardware reaches.
    for (const std::uint32_t level : levels) {
        // The caller's order decides, not the highest match: with the machine at 0xB000, the list
        // 0xB100, 0xB000, 0xA100 gives 0xB000, but 0xA100 placed first would give 0xA100. An empty
        // list, or one wholly above the machine's level, ends in CallFailed.
        if (level <= graphics.d3d11Level) {
            if (obtained != nullptr) *obtained = level;
            return ProbeStatus::Succeeded;
        }
    }
    return ProbeStatus::CallFailed;
}

// Unlike the Direct3D 11 probe, this one needs an exact match: a machine listing only 0xA100
// refuses a request for 0xA000 alone. The caller's order still picks among several matches.
ProbeStatus SimGraphicsProbes::Direct3D10_1FeatureLevel(std::span<const std::uint32_t> levels,
                                                        std::uint32_t* obtained) {
    const auto call = machine_->Call();
    ++probes;
    d3d10_1Levels.assign(levels.begin(), levels.end());
    const ProbeStatus status = Outcome(graphics.d3d10_1);
    if (status != ProbeStatus::Succeeded) return status;
    for (const std::uint32_t level : levels) {
        if (std::find(graphics.d3d10_1Levels.begin(), graphics.d3d10_1Levels.end(), level) !=
            graphics.d3d10_1Levels.end()) {
            if (obtained != nullptr) *obtained = level;
            return ProbeStatus::Succeeded;
        }
    }
    return ProbeStatus::CallFailed;
}

bool SimGraphicsProbes::Direct3D10Present() {
    const auto call = machine_->Call();
    ++probes;
    return graphics.d3d10;
}

// A null version string counts as success and also empties the text, so callers need isNull to
// tell it from a driver that answered with empty text.
ProbeStatus SimGraphicsProbes::OpenGlVersion(std::string* version, bool* isNull) {
    const auto call = machine_->Call();
    ++probes;
    if (!graphics.openGl) return ProbeStatus::CallFailed;
    if (isNull != nullptr) *isNull = !graphics.openGlVersion.has_value();
    if (version != nullptr) *version = graphics.openGlVersion.value_or(std::string());
    return ProbeStatus::Succeeded;
}

// The arguments are noted even when the probe fails, with a null library name kept as empty text.
// The versions list is cleared and filled only on success.
ProbeStatus SimGraphicsProbes::OpenClPlatformVersions(const char* libraryName, std::uint32_t maxPlatforms,
                                                      std::uint32_t textBytes, std::vector<std::string>* versions) {
    const auto call = machine_->Call();
    ++probes;
    openClLibrary = libraryName != nullptr ? libraryName : "";
    openClMaxPlatforms = maxPlatforms;
    openClTextBytes = textBytes;
    const ProbeStatus status = Outcome(graphics.openCl);
    if (status != ProbeStatus::Succeeded || versions == nullptr) return status;
    versions->clear();
    for (const std::string& text : graphics.openClVersions) {
        if (versions->size() >= maxPlatforms) break;
        // The driver writes into a buffer of the caller's size, terminator
        // included.
        const std::size_t room = textBytes == 0 ? 0 : textBytes - 1;
        // One byte of textBytes goes to the terminator: 16 bytes leave 15 characters, so "OpenCL
        // 3.0 Corvane" becomes "OpenCL 3.0 Corv". Zero is handled apart because the unsigned
        // subtraction would wrap to a huge length.
        versions->push_back(text.substr(0, std::min(text.size(), room)));
    }
    return status;
}

}  // namespace kelp::sim
