// The simulated driver's answers to a display's colour escapes, answering
// features/colour.cpp: the gamma ramps (12 read, 11 write), the colour
// capability set of the property-set escape (13), the colour-gamut matrices
// and level table (73, parts 1 and 2; the other uses of 73 are the
// pass-through rows').
#include "sim/escapes.h"
#include "wire/colour.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelp::sim {

using driver::ByteView;

namespace {

// An unknown UID and a known but disconnected display are treated alike: the gamma and
// property-set answers below refuse both before they use the colour model.
bool Connected(KmdContext& context, std::uint32_t uid) {
    const SimDisplay* display = context.model.FindDisplay(uid);
    return display != nullptr && display->connected;
}

// The chromaticities of the EDID's colour characteristics (bytes 25 to 34),
// ten bits each: red, green, blue and white, x then y.
std::array<std::uint16_t, features::kChromaticityValues> ChromaticitiesOf(const SimDisplay& display) {
    std::array<std::uint16_t, features::kChromaticityValues> out{};
    // The last byte read is 34, so an EDID shorter than 35 bytes gives all zeros rather than a
    // partial set.
    if (display.edid.size() < 35) return out;
    const std::uint8_t* e = display.edid.data();
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Four values share one byte for their low two bits, the first value in the top bits: byte
        // 25 serves values 0 to 3 and byte 26 values 4 to 7. Value 5 takes byte 26 with a shift of
        // 6 - 2 * 1 = 4, and its high eight bits from byte 32.
        const std::uint8_t low = e[25 + i / 4];
        const unsigned shift = 6 - 2 * (i % 4);
        // The result lies between 0 and 1023: a high byte of 0xA3 with low bits of 2 gives 163 * 4
        // + 2 = 654.
        out[i] = static_cast<std::uint16_t>(e[27 + i] << 2 | ((low >> shift) & 0x3));
    }
    return out;
}

// Base 0 lets the prefix choose the number base, so "0x10" and "16" name the same display. Text
// that does not begin with a number makes stoul throw.
std::uint32_t UidKey(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 0)); }

// The ten characters and their terminator fit the buffer, and UidKey reads this form back to the
// same UID.
std::string UidText(std::uint32_t uid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uid);
    return text;
}

}  // namespace

// A ramp that was loaded or written wins; otherwise the answer is a linear ramp, computed afresh
// and not stored, so SaveColour does not write it. The table is three runs of 256 entries: entry
// 300 is 300 % 256 = 44, giving 44 * 256 = 11264, and each run ends at 65280.
std::array<std::uint16_t, 768> SimColourModel::RampOf(std::uint32_t uid) const {
    if (const auto it = gammaRamps.find(uid); it != gammaRamps.end()) return it->second;
    std::array<std::uint16_t, 768> ramp{};
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint16_t>((i % 256) * 256);
    return ramp;
}

bool AnswerGammaRead(KmdContext& context, features::GammaRampReadWire& payload) {
    if (!Connected(context, payload.uid)) return false;
    const auto ramp = context.model.colour.RampOf(payload.uid);
    std::memcpy(payload.ramp, ramp.data(), sizeof payload.ramp);
    return true;
}

// The new ramp replaces the stored one whole; later reads through RampOf return it and SaveColour
// writes it out.
bool AnswerGammaWrite(KmdContext& context, features::GammaRampWriteWire& payload) {
    if (!Connected(context, payload.uid)) return false;
    std::array<std::uint16_t, 768> ramp{};
    std::memcpy(ramp.data(), payload.ramp, sizeof payload.ramp);
    const std::uint32_t uid = payload.uid;
    context.model.colour.gammaRamps[uid] = ramp;
    return true;
}

// The result has three states: nullopt when the packet is too short or names another property set,
// so that it is not this function's to answer; false when the display is refused; true when the
// packet has been filled in.
std::optional<bool> AnswerColourPropertySet(KmdContext& context, ByteView payload) {
    features::ColourCapabilityWire packet;
    if (!payload.copyTo(0, &packet, sizeof packet)) return std::nullopt;
    const GUID set = packet.set;
    if (std::memcmp(&set, &features::kColourCapabilitySet, sizeof set) != 0) return std::nullopt;
    if (!Connected(context, packet.uid)) return false;
    const auto& caps = context.model.colour.capabilities;
    const std::uint32_t uid = packet.uid;
    const auto it = caps.find(uid);
    // A connected display without an entry is still answered, with three zero words.
    const std::array<std::uint32_t, 3> words = it == caps.end() ? std::array<std::uint32_t, 3>{} : it->second;
    std::memcpy(packet.capabilities, words.data(), sizeof packet.capabilities);
    payload.copyFrom(0, &packet, sizeof packet);
    return true;
}

bool AnswerColourGamut(KmdContext& context, ByteView payload) {
    features::ColourGamutWire packet;
    if (!payload.copyTo(0, &packet, sizeof packet)) return false;
    const bool gamut = packet.part == features::kGamutPartMatrices || packet.part == features::kGamutPartLevels;
    // The matrices and their values are kept where the pass-through rows
    // keep them, so that both rows see one driver.
    if (!gamut) return AnswerEscape73(context, payload);
    if (!AnswerEscape73(context, payload)) return false;
    SimColourModel& colour = context.model.colour;
    // The packet is read again because the pass-through answer may have written to the payload;
    // copying the earlier packet back would undo that.
    if (!payload.copyTo(0, &packet, sizeof packet)) return false;
    const std::uint32_t uid = packet.uid;
    if (packet.operation == features::kGamutRead) {
        // A display with no stored value keeps what the packet holds after the pass-through
        // answer; the levels below follow the same rule.
        if (const auto it = colour.colourValues.find(uid); it != colour.colourValues.end()) {
            packet.colourValue = it->second;
        }
        if (const auto it = colour.levels.find(uid); it != colour.levels.end()) {
            std::copy(it->second.begin(), it->second.end(), packet.levels);
        }
        const auto chromaticities = ChromaticitiesOf(*context.model.FindDisplay(packet.uid));
        std::copy(chromaticities.begin(), chromaticities.end(), packet.chromaticities);
        payload.copyFrom(0, &packet, sizeof packet);
    } else if (packet.part == features::kGamutPartMatrices) {
        // Both write branches run after the pass-through answer has accepted the packet, so a
        // refused write leaves the stored values as they were.
        colour.colourValues[uid] = packet.colourValue;
    } else {
        std::copy(std::begin(packet.levels), std::end(packet.levels), colour.levels[uid].begin());
    }
    return true;
}

// Everything is built in a local model and moved in at the end, so an exception from malformed
// input leaves the old colour state whole. A machine without the section resets the state to a
// default model.
void LoadColour(DriverModel& model, const nlohmann::json& machine) {
    SimColourModel colour;
    const nlohmann::json* section = nullptr;
    if (machine.contains("driver") && machine["driver"].contains("colour")) section = &machine["driver"]["colour"];
    if (section == nullptr) {
        model.colour = std::move(colour);
        return;
    }
    // These sections are kept in named variables because items() merely refers to its object;
    // called on the temporary that value() returns, it would dangle during the loop.
    const nlohmann::json monitorsJson = section->value("monitors", nlohmann::json::object());
    const nlohmann::json gammaRampsJson = section->value("gammaRamps", nlohmann::json::object());
    const nlohmann::json capabilitiesJson = section->value("capabilities", nlohmann::json::object());
    const nlohmann::json colourValuesJson = section->value("colourValues", nlohmann::json::object());
    const nlohmann::json levelsJson = section->value("levels", nlohmann::json::object());
    for (const auto& [uid, j] : monitorsJson.items()) {
        SimDdcMonitor monitor;
        const nlohmann::json vcpJson = j.value("vcp", nlohmann::json::object());
        for (const auto& [code, value] : vcpJson.items()) {
            const auto vcp = static_cast<std::uint8_t>(std::stoul(code, nullptr, 0));
            // The pair is the current value, then the maximum, in the order SaveColour writes it;
            // at() throws when one is absent.
            monitor.vcp[vcp] = SimVcpValue{static_cast<std::uint16_t>(JsonU32(value.at(0))),
                                           static_cast<std::uint16_t>(JsonU32(value.at(1)))};
        }
        monitor.garbageReplies = j.contains("garbageReplies") ? JsonU32(j["garbageReplies"]) : 0;
        // The remaining count starts full. SaveColour writes the configured count and not this
        // one, so a reloaded machine starts counting again.
        monitor.garbageLeft = monitor.garbageReplies;
        colour.monitors[UidKey(uid)] = std::move(monitor);
    }
    for (const auto& [uid, hex] : gammaRampsJson.items()) {
        const std::vector<std::uint8_t> bytes = FromHex(hex.get<std::string>());
        std::array<std::uint16_t, 768> ramp{};
        // The bytes are the raw memory of the table, as SaveColour copies them. Short data leaves
        // the remaining entries zero, and data beyond the 1536 bytes is ignored.
        std::memcpy(ramp.data(), bytes.data(), std::min(bytes.size(), sizeof ramp));
        colour.gammaRamps[UidKey(uid)] = ramp;
    }
    for (const auto& [uid, words] : capabilitiesJson.items()) {
        std::array<std::uint32_t, 3> caps{};
        // Missing words stay zero and extra ones are ignored; the levels below are read in the
        // same way.
        for (std::size_t i = 0; i < caps.size() && i < words.size(); ++i) caps[i] = JsonU32(words.at(i));
        colour.capabilities[UidKey(uid)] = caps;
    }
    for (const auto& [uid, value] : colourValuesJson.items()) {
        colour.colourValues[UidKey(uid)] = JsonU32(value);
    }
    for (const auto& [uid, values] : levelsJson.items()) {
        std::array<float, 17> levels{};
        for (std::size_t i = 0; i < levels.size() && i < values.size(); ++i) levels[i] = values.at(i).get<float>();
        colour.levels[UidKey(uid)] = levels;
    }
    model.colour = std::move(colour);
}

// The section is replaced as a whole while the other keys under "driver" stay. Its key names must
// match those LoadColour looks for, since an absent key is read there as an empty section.
void SaveColour(const DriverModel& model, nlohmann::json& machine) {
    const SimColourModel& colour = model.colour;
    nlohmann::json monitors = nlohmann::json::object();
    for (const auto& [uid, monitor] : colour.monitors) {
        nlohmann::json vcp = nlohmann::json::object();
        for (const auto& [code, value] : monitor.vcp) {
            char name[8];
            std::snprintf(name, sizeof name, "0x%02X", code);
            vcp[name] = {value.current, value.maximum};
        }
        monitors[UidText(uid)] = {{"vcp", vcp}, {"garbageReplies", monitor.garbageReplies}};
    }
    nlohmann::json ramps = nlohmann::json::object();
    for (const auto& [uid, ramp] : colour.gammaRamps) {
        std::uint8_t bytes[sizeof ramp];
        std::memcpy(bytes, ramp.data(), sizeof bytes);
        ramps[UidText(uid)] = ToHex(bytes, sizeof bytes);
    }
    nlohmann::json caps = nlohmann::json::object();
    for (const auto& [uid, words] : colour.capabilities) caps[UidText(uid)] = words;
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [uid, value] : colour.colourValues) values[UidText(uid)] = value;
    nlohmann::json levels = nlohmann::json::object();
    for (const auto& [uid, table] : colour.levels) levels[UidText(uid)] = table;
    machine["driver"]["colour"] = {{"monitors", monitors}, {"gammaRamps", ramps}, {"capabilities", caps},
                                   {"colourValues", values}, {"levels", levels}};
}

}  // namespace kelp::sim
