/*
 * Turns a machine description in JSON into the driver model's adapters, display devices, displays
 * and parameters, and writes the model back out as JSON. Load reads the sections in dependency
 * order, because devices name adapters by index and displays name devices by index; LoadDriver
 * takes the driver section, and the model groups get their turn last. Save walks the same lists
 * and emits members that Load accepts. Small helpers convert modes, hex byte strings and 32-bit
 * numbers between the two forms, and the lookups let other code find a parameter, display or
 * device.
 */
#include "sim/driver_model.h"

#include "sim/kmd.h"

#include <cstdio>
#include <stdexcept>

namespace kelp::sim {

using namespace kelp::platform;

namespace {

// Two texts count as the same when neither sorts before the other under CaseLess, so equality here
// follows that ordering exactly.
bool SameText(std::string_view a, std::string_view b) { return !CaseLess{}(a, b) && !CaseLess{}(b, a); }

// Members missing from the JSON take the defaults given here, such as 32 bits and 60 Hz, while a
// missing size becomes 0 rather than an error.
DisplayMode ModeFromJson(const nlohmann::json& j) {
    DisplayMode mode;
    mode.width = j.value("width", 0u);
    mode.height = j.value("height", 0u);
    mode.bitsPerPel = j.value("bits", 32u);
    mode.frequency = j.value("frequency", 60u);
    mode.positionX = j.value("x", 0);
    mode.positionY = j.value("y", 0);
    mode.orientation = j.value("orientation", 0u);
    mode.fixedOutput = j.value("fixedOutput", 0u);
    mode.displayFlags = j.value("flags", 0u);
    // The mask does not depend on which members the JSON had, so a defaulted position or
    // orientation counts as set too.
    mode.fields = kDmPelsWidth | kDmPelsHeight | kDmBitsPerPel | kDmDisplayFrequency | kDmPosition |
                  kDmDisplayOrientation | kDmDisplayFlags;
    return mode;
}

// The field mask is not written, because ModeFromJson gives the same one to every mode it reads.
nlohmann::json ModeToJson(const DisplayMode& mode) {
    return {{"width", mode.width}, {"height", mode.height}, {"bits", mode.bitsPerPel},
            {"frequency", mode.frequency}, {"x", mode.positionX}, {"y", mode.positionY},
            {"orientation", mode.orientation}, {"fixedOutput", mode.fixedOutput}, {"flags", mode.displayFlags}};
}

// Pads to eight digits, so 0xC0DE becomes "0x0000C0DE". The 0x prefix is what lets JsonU32 read
// the text back as hexadecimal.
std::string HexU32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

// Accepts a number, a boolean (1 or 0) or a numeric string, since JSON has no hexadecimal
// literals. Other kinds, such as null or an array, make the library's own conversion throw.
std::uint32_t JsonU32(const nlohmann::json& value) {
    if (value.is_string()) {
        // Reported as the library reports a wrong type, so that the error
        // names the member ("(/driver/displays/0/uid)").
        const std::string& text = value.get_ref<const std::string&>();
        std::size_t used = 0;
        unsigned long number = 0;
        try {
            // Base 0 takes the base from the prefix: "0x10" gives 16, "010" gives 8 and "10" gives
            // 10.
            number = std::stoul(text, &used, 0);
        } catch (const std::exception&) {
            // No digits at all and a number too large for unsigned long both end up here; clearing
            // the count sends them to the same error as trailing text.
            used = 0;
        }
        // The whole string must be consumed: "12ab" stops after 2 of 4 characters and is refused.
        // The upper bound matters where unsigned long is 64 bits wide; where it is 32, stoul has
        // already thrown.
        if (used == 0 || used != text.size() || number > 0xFFFFFFFFul) {
            throw nlohmann::json::type_error::create(302, "type must be number, but is string", &value);
        }
        return static_cast<std::uint32_t>(number);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    return value.get<std::uint32_t>();
}

// Spaces, colons and hyphens are skipped wherever they stand, so "4d:5A" and "4d5a" give the same
// two bytes. Any other character that is not a hex digit throws.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    // Holds the first digit of a byte until its second arrives; -1 means none is waiting. A
    // separator leaves it alone, so "4 d" still makes one byte.
    int high = -1;
    for (const char c : hex) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c == ' ' || c == ':' || c == '-') continue;
        else throw std::invalid_argument("bad hex digit in machine file");
        if (high < 0) {
            high = digit;
        } else {
            // For "4d" the waiting digit is 4 and the new one 13, giving 4 << 4 | 13 = 0x4D.
            out.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    return out;
}

// Writes two lower-case digits per byte without separators, which FromHex reads back to the same
// bytes; a size of 0 gives an empty string.
std::string ToHex(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 15]);
    }
    return out;
}

// Only vendor and device vary, and they keep the case the machine gave them, unlike in
// InterfacePath.
std::string SimAdapter::DeviceId() const {
    return "PCI\\VEN_" + vendor + "&DEV_" + device + "&SUBSYS_00000000&REV_00";
}

// A path given by the machine wins unchanged. Otherwise one is built from vendor and device alone,
// so two adapters alike in both share a path unless the machine names one for them.
std::string SimAdapter::InterfacePath() const {
    if (!interfacePath.empty()) return interfacePath;
    std::string lowerVendor, lowerDevice;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (const char c : vendor) lowerVendor.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const char c : device) lowerDevice.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return "\\\\?\\pci#ven_" + lowerVendor + "&dev_" + lowerDevice +
           "&subsys_00000000&rev_00#4&0&0&0008#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}";
}

// Looks in exactly the given scope and does not fall back to another; null means the parameter is
// not set there.
const SimParameter* DriverModel::FindParameter(const std::string& name, std::uint32_t scope) const {
    const auto it = parameters.find({scope, name});
    return it == parameters.end() ? nullptr : &it->second;
}

// Creates the parameter or overwrites it. Dropping the blob along with the flag keeps a parameter
// either a number or a blob, even when it was the other kind before.
void DriverModel::SetParameter(const std::string& name, std::uint32_t value, std::uint32_t scope) {
    SimParameter& p = parameters[{scope, name}];
    p.value = value;
    p.isBlob = false;
    p.blob.clear();
}

void DriverModel::SetParameterBlob(const std::string& name, std::vector<std::uint8_t> blob, std::uint32_t scope) {
    SimParameter& p = parameters[{scope, name}];
    p.blob = std::move(blob);
    p.isBlob = true;
    p.value = 0;
}

// The first display with this uid wins. The pointer refers into the display list, so it must not
// be kept across a Load that replaces that list.
SimDisplay* DriverModel::FindDisplay(std::uint32_t uid) {
    for (SimDisplay& display : displays) {
        if (display.uid == uid) return &display;
    }
    return nullptr;
}

// Returns an index, the form in which a display refers to its device, or -1 when no name matches.
int DriverModel::FindDevice(const std::string& name) const {
    for (std::size_t i = 0; i < displayDevices.size(); ++i) {
        if (SameText(displayDevices[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

// A section that is present replaces the whole list it describes; one that is absent leaves the
// current list as it was. With checked set, an index that names nothing throws instead of being
// stored.
void DriverModel::Load(const nlohmann::json& machine, bool checked) {
    if (const auto list = machine.find("adapters"); list != machine.end()) {
        adapters.clear();
        for (const auto& j : *list) {
            SimAdapter a;
            a.vendor = j.value("vendor", a.vendor);
            a.device = j.value("device", a.device);
            a.name = j.value("name", a.name);
            a.present = j.value("present", true);
            a.interfacePath = j.value("interfacePath", std::string());
            a.interfaceUnreadable = j.value("interfaceUnreadable", false);
            adapters.push_back(std::move(a));
        }
    }
    if (const auto list = machine.find("displayDevices"); list != machine.end()) {
        displayDevices.clear();
        for (const auto& j : *list) {
            SimDisplayDevice d;
            d.name = j.at("name").get<std::string>();
            d.adapter = j.value("adapter", 0);
            // -1 is allowed as well as a real index: with two adapters, -1, 0 and 1 pass and 2
            // throws. The size is cast to int because comparing -1 with an unsigned size would
            // turn it into a huge number.
            if (checked && (d.adapter < -1 || d.adapter >= static_cast<int>(adapters.size()))) {
                // The entry is appended only at the end of the loop body, so the list's size is
                // still the index of the entry being read: after two stored devices the message
                // names /displayDevices/2/adapter.
                throw std::out_of_range("/displayDevices/" + std::to_string(displayDevices.size()) + "/adapter: " +
                                        std::to_string(d.adapter) + " names no adapter (" +
                                        std::to_string(adapters.size()) + " are listed)");
            }
            d.stateFlags = j.contains("stateFlags") ? JsonU32(j["stateFlags"]) : 0;
            if (j.contains("deviceId")) d.deviceId = j["deviceId"].get<std::string>();
            // A null mode, like a missing one, leaves the device without a current mode; Save
            // writes null for that case.
            if (j.contains("mode") && !j["mode"].is_null()) d.current = ModeFromJson(j["mode"]);
            if (j.contains("registryMode")) d.registryMode = ModeFromJson(j["registryMode"]);
            for (const auto& m : j.value("modes", nlohmann::json::array())) d.modes.push_back(ModeFromJson(m));
            // A device described by its current mode alone offers that one mode. The raw and
            // refused lists get no such substitute.
            if (d.modes.empty() && d.current) d.modes.push_back(*d.current);
            for (const auto& m : j.value("rawModes", nlohmann::json::array())) d.rawModes.push_back(ModeFromJson(m));
            for (const auto& m : j.value("refusedModes", nlohmann::json::array())) {
                d.refusedModes.push_back(ModeFromJson(m));
            }
            displayDevices.push_back(std::move(d));
        }
    }
    // Must follow the device list, since displays are checked against it and may copy their modes
    // from it.
    if (const auto driver = machine.find("driver"); driver != machine.end()) LoadDriver(*driver, checked);
    // Groups receive the whole document, not just the driver section, and run when the lists above
    // are already filled. A group without a load function is skipped.
    for (const ModelGroup& group : ModelGroups()) {
        if (group.load != nullptr) group.load(*this, machine);
    }
}

// Displays are replaced as a list, but parameters are merged: ones already in the model stay
// unless the section names them again. The remaining members keep their current values when
// absent.
void DriverModel::LoadDriver(const nlohmann::json& section, bool checked) {
    const auto* driver = &section;
    if (const auto list = driver->find("displays"); list != driver->end()) {
        displays.clear();
        for (const auto& j : *list) {
            SimDisplay d;
            d.uid = JsonU32(j.at("uid"));
            d.device = j.value("device", -1);
            if (checked && (d.device < -1 || d.device >= static_cast<int>(displayDevices.size()))) {
                throw std::out_of_range("/driver/displays/" + std::to_string(displays.size()) + "/device: " +
                                        std::to_string(d.device) + " names no display device (" +
                                        std::to_string(displayDevices.size()) + " are listed)");
            }
            d.connected = j.value("connected", true);
            if (j.contains("edid")) d.edid = FromHex(j["edid"].get<std::string>());
            if (const auto cap = j.find("capability"); cap != j.end()) {
                d.capability.info = static_cast<std::uint8_t>(cap->contains("info") ? JsonU32((*cap)["info"]) : 0);
                d.capability.flags = static_cast<std::uint8_t>(cap->contains("flags") ? JsonU32((*cap)["flags"]) : 0);
                if (cap->contains("mode")) {
                    // Reads at most three entries; a shorter list leaves the remaining ones at
                    // their defaults.
                    for (std::size_t i = 0; i < 3 && i < (*cap)["mode"].size(); ++i) {
                        d.capability.mode[i] = static_cast<std::uint16_t>(JsonU32((*cap)["mode"][i]));
                    }
                }
            }
            if (const auto tv = j.find("tv"); tv != j.end()) {
                // Starts from the record's defaults, so an empty "tv" object still gives the
                // display a record, whereas leaving "tv" out gives it none.
                SimTvRecord r;
                if (tv->contains("standard")) r.standard = JsonU32((*tv)["standard"]);
                if (tv->contains("supported")) r.supported = JsonU32((*tv)["supported"]);
                if (tv->contains("returnedValue")) r.returnedValue = JsonU32((*tv)["returnedValue"]);
                if (tv->contains("returnedByte")) r.returnedByte = static_cast<std::uint8_t>(JsonU32((*tv)["returnedByte"]));
                if (tv->contains("readMask")) r.readMask = JsonU32((*tv)["readMask"]);
                // Kept in a named variable because items() only refers to the object it is called
                // on; called on the temporary, it could outlive it during the loop.
                const nlohmann::json values = tv->value("values", nlohmann::json::object());
                for (const auto& [offset, value] : values.items()) {
                    // Object keys are always text, so offsets are parsed here; base 0 accepts "16"
                    // and "0x10" alike.
                    r.values[static_cast<std::uint32_t>(std::stoul(offset, nullptr, 0))] = JsonU32(value);
                }
                if (tv->contains("area")) {
                    const auto bytes = FromHex((*tv)["area"].get<std::string>());
                    // Copies no more than the area holds: extra bytes are ignored, and a shorter
                    // string leaves the rest at its default.
                    std::copy_n(bytes.begin(), std::min(bytes.size(), r.area.size()), r.area.begin());
                }
                d.tv = r;
            }
            // An empty list is a statement that the display has no modes; only a missing one
            // borrows from the device.
            if (const auto list = j.find("modes"); list != j.end()) {
                for (const auto& m : *list) d.modes.push_back(ModeFromJson(m));
            } else if (d.device >= 0 && static_cast<std::size_t>(d.device) < displayDevices.size()) {
                // This is a copy, so later changes to the device's modes do not reach the display.
                // The range test before it is still needed, because an unchecked load can carry an
                // index beyond the list.
                d.modes = displayDevices[static_cast<std::size_t>(d.device)].modes;
            }
            displays.push_back(std::move(d));
        }
    }
    for (const auto& j : driver->value("parameters", nlohmann::json::array())) {
        const std::string name = j.at("name").get<std::string>();
        const std::uint32_t scope = j.contains("scope") ? JsonU32(j["scope"]) : 0;
        // A blob takes precedence when an entry has both forms; an entry with neither throws at
        // the lookup of "value".
        if (j.contains("blob")) {
            SetParameterBlob(name, FromHex(j["blob"].get<std::string>()), scope);
        } else {
            SetParameter(name, JsonU32(j.at("value")), scope);
        }
    }
    portraitPanel = driver->value("portraitPanel", portraitPanel);
    if (driver->contains("capabilityRecord")) {
        const auto bytes = FromHex((*driver)["capabilityRecord"].get<std::string>());
        // Zeroed first so that a record shorter than the array does not keep the tail of the
        // previous one.
        capabilityRecord.fill(0);
        std::copy_n(bytes.begin(), std::min(bytes.size(), capabilityRecord.size()), capabilityRecord.begin());
    }
    if (driver->contains("countryCode")) {
        const auto& c = (*driver)["countryCode"];
        // Null clears the code, while leaving the member out keeps it. A number becomes decimal
        // text, so 49 is stored as "49".
        countryCode = c.is_null() ? std::nullopt : std::optional(c.is_string() ? c.get<std::string>()
                                                                               : std::to_string(c.get<int>()));
    }
}

// Optional members are written only when they differ from what Load assumes without them, which
// keeps the output short without losing anything.
nlohmann::json DriverModel::Save() const {
    nlohmann::json adapterList = nlohmann::json::array();
    for (const SimAdapter& a : adapters) {
        nlohmann::json j = {{"vendor", a.vendor}, {"device", a.device}, {"name", a.name}, {"present", a.present}};
        if (!a.interfacePath.empty()) j["interfacePath"] = a.interfacePath;
        if (a.interfaceUnreadable) j["interfaceUnreadable"] = true;
        adapterList.push_back(std::move(j));
    }
    nlohmann::json devices = nlohmann::json::array();
    for (const SimDisplayDevice& d : displayDevices) {
        nlohmann::json j = {{"name", d.name}, {"adapter", d.adapter}, {"stateFlags", d.stateFlags}};
        if (d.deviceId) j["deviceId"] = *d.deviceId;
        j["mode"] = d.current ? ModeToJson(*d.current) : nlohmann::json();
        if (d.registryMode) j["registryMode"] = ModeToJson(*d.registryMode);
        j["modes"] = nlohmann::json::array();
        for (const DisplayMode& m : d.modes) j["modes"].push_back(ModeToJson(m));
        if (!d.rawModes.empty()) {
            j["rawModes"] = nlohmann::json::array();
            for (const DisplayMode& m : d.rawModes) j["rawModes"].push_back(ModeToJson(m));
        }
        if (!d.refusedModes.empty()) {
            j["refusedModes"] = nlohmann::json::array();
            for (const DisplayMode& m : d.refusedModes) j["refusedModes"].push_back(ModeToJson(m));
        }
        devices.push_back(std::move(j));
    }
    nlohmann::json displayList = nlohmann::json::array();
    for (const SimDisplay& d : displays) {
        nlohmann::json j = {{"uid", HexU32(d.uid)}, {"device", d.device}, {"connected", d.connected}};
        if (!d.edid.empty()) j["edid"] = ToHex(d.edid.data(), d.edid.size());
        // The library turns a braced list into an object only when each element is a pair starting
        // with a string, so the three mode numbers become an array.
        j["capability"] = {{"info", d.capability.info},
                           {"mode", {d.capability.mode[0], d.capability.mode[1], d.capability.mode[2]}},
                           {"flags", d.capability.flags}};
        if (d.tv) {
            // Made an object explicitly, so a record without values saves {} rather than null.
            nlohmann::json values = nlohmann::json::object();
            // Offsets become decimal text because JSON keys must be strings; Load's base 0 parse
            // reads them back.
            for (const auto& [offset, value] : d.tv->values) values[std::to_string(offset)] = value;
            j["tv"] = {{"standard", d.tv->standard},
                       {"supported", d.tv->supported},
                       {"returnedValue", d.tv->returnedValue},
                       {"returnedByte", d.tv->returnedByte},
                       {"readMask", d.tv->readMask},
                       {"values", values},
                       {"area", ToHex(d.tv->area.data(), d.tv->area.size())}};
        }
        // Written even when empty: without the member, Load would give the display its device's
        // modes.
        j["modes"] = nlohmann::json::array();
        for (const DisplayMode& m : d.modes) j["modes"].push_back(ModeToJson(m));
        displayList.push_back(std::move(j));
    }
    nlohmann::json params = nlohmann::json::array();
    // The key is the pair of scope and name, in that order, so the same name can appear once per
    // scope.
    for (const auto& [key, p] : parameters) {
        nlohmann::json j = {{"name", key.second}, {"scope", key.first}};
        if (p.isBlob) {
            j["blob"] = ToHex(p.blob.data(), p.blob.size());
        } else {
            j["value"] = p.value;
        }
        params.push_back(std::move(j));
    }
    nlohmann::json machine = {{"adapters", adapterList},
                              {"displayDevices", devices},
                              {"driver",
                               {{"displays", displayList},
                                {"parameters", params},
                                {"portraitPanel", portraitPanel},
                                {"capabilityRecord", ToHex(capabilityRecord.data(), capabilityRecord.size())},
                                {"countryCode", countryCode ? nlohmann::json(*countryCode) : nlohmann::json()}}}};
    // Runs after the main sections are built, and each group gets the document by reference, so it
    // can add its own members before it is returned.
    for (const ModelGroup& group : ModelGroups()) {
        if (group.save != nullptr) group.save(*this, machine);
    }
    return machine;
}

}  // namespace kelp::sim
