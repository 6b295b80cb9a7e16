// The graphics power escapes, answering features/power.cpp: the power-saving
// settings (76), the power option (82) and the other adapter's display
// configuration (77 read, 78 write).
#include "sim/escapes.h"

#include <algorithm>
#include <cstring>

namespace kelp::sim {
namespace {

using features::PowerSettingsWire;

// Sets 4 and 5 share two rules in the code below: a read answers with the level byte stored in the
// set, and a write looks the set up under level 0.
constexpr std::uint32_t kLevelByteSet = 4;
constexpr std::uint32_t kLimitedSet = 5;
// Set 3 is the one set with a remembered current level per power source. A read with level 0 means
// that current level.
constexpr std::uint32_t kLevelSet = 3;
// Feature set 3's level code that carries features of its own.
constexpr std::uint8_t kCustomLevelCode = 5;

// Set 5's values are reached by byte offset instead of by member. Copying bytes keeps this legal
// at any alignment, but nothing checks the range: offset plus two must stay inside the packet.
void PutU16(PowerSettingsWire& packet, std::size_t offset, std::uint16_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&packet) + offset, &value, sizeof value);
}
void PutU32(PowerSettingsWire& packet, std::size_t offset, std::uint32_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&packet) + offset, &value, sizeof value);
}
std::uint32_t U32At(const PowerSettingsWire& packet, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&packet) + offset, sizeof value);
    return value;
}

// Any source but mains is named "battery", and SourceOf turns any text but "battery" into mains.
// The two packet sources therefore survive a save and a load.
const char* SourceName(std::uint32_t source) { return source == features::kPowerPacketMains ? "ac" : "battery"; }
std::uint32_t SourceOf(const std::string& name) {
    return name == "battery" ? features::kPowerPacketBattery : features::kPowerPacketMains;
}

// Relies on AnswerPowerSettings having zeroed the status. An early return leaves it at zero, so
// the caller sees a successful escape whose packet says not done.
void AnswerRead(SimPowerModel& power, PowerSettingsWire& packet) {
    std::uint8_t level = packet.levelCode;
    // With a current level of 2, a read of set 3 at level 0 looks up level 2. A source with no
    // level recorded yet gets 0 from the map, and the lookup goes on with 0.
    if (packet.featureSet == kLevelSet && level == 0) level = power.currentLevel[packet.source];
    const auto it = power.sets.find(SimPowerKey{packet.source, packet.featureSet, level});
    if (it == power.sets.end()) return;  // not done: the driver knows no such set
    const SimPowerSet& set = it->second;
    // Outside sets 4 and 5 the resolved level goes back, which is how a caller that asked with 0
    // learns the current one.
    packet.levelCode = packet.featureSet == kLevelByteSet || packet.featureSet == kLimitedSet ? set.level : level;
    if (packet.featureSet == kLimitedSet) {
        PutU16(packet, features::kPowerSet5Limit1, set.limit1);
        PutU16(packet, features::kPowerSet5Limit2, set.limit2);
        PutU16(packet, features::kPowerSet5Further, set.further);
        PutU32(packet, features::kPowerSet5Setting3, set.setting3);
        PutU32(packet, features::kPowerSet5Setting1, set.setting1);
        PutU32(packet, features::kPowerSet5Setting2, set.setting2);
    } else if (packet.featureSet == kLevelByteSet) {
        packet.set4Setting = set.byteSetting;
    } else {
        packet.supportedBits = set.supported;
        packet.enabledBits = set.enabled;
        packet.value1 = set.value1;
        packet.value2 = set.value2;
        packet.value3 = set.value3;
        packet.value4 = set.value4;
        packet.value5 = set.value5;
        packet.value6 = set.value6;
        packet.value7 = set.value7;
        // The count as the driver keeps it; only what the packet holds goes.
        packet.listCount = set.listCount.value_or(static_cast<std::uint32_t>(set.list.size()));
        // Slots past the copied values are not zeroed and keep what the caller sent.
        const std::size_t values = std::min(set.list.size(), features::kPowerPacketListValues);
        for (std::size_t i = 0; i < values; ++i) packet.list[i] = set.list[i];
    }
    // Set last, so it stands only when a set was found and its values were filled in.
    packet.status = features::kPowerStatusDone;
}

// Like AnswerRead, reports refusal by returning with the status still zero. A write changes sets
// that exist and never adds one.
void AnswerWrite(SimPowerModel& power, PowerSettingsWire& packet) {
    const std::uint8_t level = packet.levelCode;
    if (packet.featureSet == kLevelSet) {
        // Level 0 stands for the current level on reads, so it cannot be chosen as a level itself.
        if (level == 0) return;
        // Writing set 3 selects the level. Level 2 is done at that point and its feature fields
        // are ignored, while level 5 goes on to store the packet's features under its own key.
        power.currentLevel[packet.source] = level;
        if (level != kCustomLevelCode) {
            packet.status = features::kPowerStatusDone;
            return;
        }
    }
    // Sets 4 and 5 have no levels of their own.
    const bool levelled = packet.featureSet != kLevelByteSet && packet.featureSet != kLimitedSet;
    // Level 0 is also what LoadPower uses for an entry without "level", so sets 4 and 5 are found
    // whatever level code the packet carries.
    const auto it = power.sets.find(SimPowerKey{packet.source, packet.featureSet, levelled ? level : 0u});
    if (it == power.sets.end()) return;
    SimPowerSet& set = it->second;
    if (packet.featureSet == kLimitedSet) {
        // Both limited settings are read and tested before anything is stored, so a refused packet
        // leaves the whole set unchanged.
        const std::uint32_t setting1 = U32At(packet, features::kPowerSet5Setting1);
        const std::uint32_t setting2 = U32At(packet, features::kPowerSet5Setting2);
        // The driver holds to its limits as well.
        if (setting1 > set.limit1 || setting2 > set.limit2) return;
        set.setting1 = setting1;
        set.setting2 = setting2;
        set.setting3 = U32At(packet, features::kPowerSet5Setting3);
    } else if (packet.featureSet == kLevelByteSet) {
        set.byteSetting = packet.set4Setting;
    } else {
        // Features the adapter lacks stay off.
        set.enabled = static_cast<std::uint16_t>(packet.enabledBits & set.supported);
        // A value is taken only when its bit is set in the packet as sent; otherwise the stored
        // one stays. The remaining values and the list are read-only here.
        if ((packet.enabledBits & 0x0002) != 0) set.value1 = packet.value1;
        if ((packet.enabledBits & 0x0010) != 0) set.value3 = packet.value3;
        if ((packet.enabledBits & 0x0020) != 0) set.value7 = packet.value7;
    }
    packet.status = features::kPowerStatusDone;
}

}  // namespace

// The return value tells whether the request was understood; the packet's status tells whether it
// was carried out. An unknown source or operation gives false.
bool AnswerPowerSettings(KmdContext& context, PowerSettingsWire& payload) {
    SimPowerModel& power = context.model.power;
    // Checked before anything is looked up, since the source becomes part of the set key and
    // indexes the current levels.
    if (payload.source != features::kPowerPacketMains && payload.source != features::kPowerPacketBattery) return false;
    // Clears whatever status the caller sent, which both answers below depend on for their early
    // returns.
    payload.status = 0;
    if (payload.operation == features::kPowerRead) {
        AnswerRead(power, payload);
    } else if (payload.operation == features::kPowerWrite) {
        AnswerWrite(power, payload);
    } else {
        return false;
    }
    return true;
}

bool AnswerPowerOption(KmdContext& context, features::PowerOptionWire& payload) {
    SimPowerModel& power = context.model.power;
    switch (payload.operation) {
    case features::kPowerOptionRead:
        payload.optionValue = power.optionValue;
        payload.optionSetting = power.optionSetting;
        payload.modeFlag = power.optionModeFlag;
        return true;
    case features::kPowerOptionWriteSetting:
    case features::kPowerOptionWriteModeSetting:
        power.optionSetting = payload.optionSetting;
        // The two setting writes differ only here: one raises the mode flag, the other clears it.
        // A plain option write leaves both the flag and the setting alone.
        power.optionModeFlag = payload.operation == features::kPowerOptionWriteModeSetting ? 1 : 0;
        // A setting write carries the option value too, so it continues into the plain write.
        [[fallthrough]];
    case features::kPowerOptionWrite:
        power.optionValue = payload.optionValue;
        return true;
    default:
        return false;
    }
}

bool AnswerOtherAdapterRead(KmdContext& context, features::OtherAdapterConfigReadWire& payload) {
    const std::vector<std::uint8_t>& kept = context.model.power.otherAdapterConfig;
    if (kept.empty()) return false;  // no second adapter
    // The record as last written, without the write's own tail.
    const std::size_t record = offsetof(features::OtherAdapterConfigWire, knownUids);
    // The first four bytes of the payload stay as the caller sent them. The subtraction needs at
    // least four kept bytes, which holds because LoadPower and the write both store a full-sized
    // record.
    std::memcpy(reinterpret_cast<unsigned char*>(&payload) + 4, kept.data() + 4, std::min(kept.size(), record) - 4);
    return true;
}

bool AnswerOtherAdapterWrite(KmdContext& context, features::OtherAdapterConfigWriteWire& payload) {
    std::vector<std::uint8_t>& kept = context.model.power.otherAdapterConfig;
    // A write replaces the configuration of an adapter the machine already has; it cannot bring
    // one into being.
    if (kept.empty()) return false;
    // Checked before the old record is replaced, so a refused write loses nothing. Counts equal to
    // the maximum are accepted.
    if (payload.pathCount > features::kOtherAdapterPaths || payload.knownUidCount > features::kOtherAdapterUids) {
        return false;
    }
    kept.assign(reinterpret_cast<const std::uint8_t*>(&payload),
                reinterpret_cast<const std::uint8_t*>(&payload) + sizeof payload);
    return true;
}

// Fills a separate model and moves it in at the end, so a missing section or an exception from bad
// JSON leaves the present model as it was.
void LoadPower(DriverModel& model, const nlohmann::json& machine) {
    const auto driver = machine.find("driver");
    if (driver == machine.end()) return;
    const auto section = driver->find("power");
    if (section == driver->end()) return;
    SimPowerModel power;
    for (const auto& entry : section->value("sets", nlohmann::json::array())) {
        SimPowerSet set;
        const std::uint32_t source = SourceOf(entry.value("source", std::string("ac")));
        // The one required key of an entry: at() throws when it is absent, while the others fall
        // back to defaults.
        const std::uint32_t featureSet = JsonU32(entry.at("featureSet"));
        const std::uint32_t level = entry.contains("level") ? JsonU32(entry["level"]) : 0;
        const auto u16 = [&](const char* name) {
            // Absent numbers read as 0, and larger ones keep their low 16 bits: 0x12345 becomes
            // 0x2345.
            return static_cast<std::uint16_t>(entry.contains(name) ? JsonU32(entry[name]) : 0);
        };
        const auto u32 = [&](const char* name) { return entry.contains(name) ? JsonU32(entry[name]) : 0u; };
        set.supported = u16("supported");
        set.enabled = u16("enabled");
        set.value1 = u16("value1");
        set.value2 = u16("value2");
        set.value3 = u16("value3");
        set.value4 = u16("value4");
        set.value5 = static_cast<std::uint8_t>(u32("value5"));
        set.value6 = static_cast<std::uint8_t>(u32("value6"));
        set.value7 = u32("value7");
        for (const auto& value : entry.value("list", nlohmann::json::array())) set.list.push_back(JsonU32(value));
        // Left unset when absent, so that reads report the list's own length.
        if (entry.contains("listCount")) set.listCount = JsonU32(entry["listCount"]);
        set.level = static_cast<std::uint8_t>(u32("levelByte"));
        set.byteSetting = static_cast<std::uint8_t>(u32("byteSetting"));
        set.limit1 = u16("limit1");
        set.limit2 = u16("limit2");
        set.further = u16("further");
        set.setting1 = u32("setting1");
        set.setting2 = u32("setting2");
        set.setting3 = u32("setting3");
        // A later entry with the same source, feature set and level replaces the earlier one.
        power.sets[SimPowerKey{source, featureSet, level}] = set;
    }
    // Held in a named object because items() only refers to the JSON it is called on, which must
    // outlive the loop.
    const nlohmann::json levels = section->value("currentLevel", nlohmann::json::object());
    for (const auto& [source, level] : levels.items()) {
        power.currentLevel[SourceOf(source)] = static_cast<std::uint8_t>(JsonU32(level));
    }
    if (const auto option = section->find("option"); option != section->end()) {
        power.optionValue = option->contains("value") ? JsonU32((*option)["value"]) : 0;
        power.optionSetting = option->contains("setting") ? JsonU32((*option)["setting"]) : 0;
        power.optionModeFlag = option->contains("modeFlag") ? JsonU32((*option)["modeFlag"]) : 0;
    }
    if (const auto other = section->find("otherAdapter"); other != section->end()) {
        power.otherAdapterConfig = FromHex(other->get<std::string>());
        // Short records are padded with zeros and long ones cut, giving the full size that
        // AnswerOtherAdapterRead counts on. The result is never empty, so the key's presence alone
        // means a second adapter.
        power.otherAdapterConfig.resize(sizeof(features::OtherAdapterConfigWire));
    }
    model.power = std::move(power);
}

void SavePower(const DriverModel& model, nlohmann::json& machine) {
    const SimPowerModel& power = model.power;
    // Without sets or a second adapter the machine's JSON is left untouched, including any power
    // section already there.
    if (power.sets.empty() && power.otherAdapterConfig.empty()) return;
    nlohmann::json sets = nlohmann::json::array();
    for (const auto& [key, set] : power.sets) {
        nlohmann::json entry = {{"source", SourceName(key.source)}, {"featureSet", key.featureSet}, {"level", key.level},
                                {"supported", set.supported},   {"enabled", set.enabled},
                                {"value1", set.value1},         {"value2", set.value2},
                                {"value3", set.value3},         {"value4", set.value4},
                                {"value5", set.value5},         {"value6", set.value6},
                                {"value7", set.value7},         {"list", set.list},
                                {"levelByte", set.level},       {"byteSetting", set.byteSetting},
                                {"limit1", set.limit1},         {"limit2", set.limit2},
                                {"further", set.further},       {"setting1", set.setting1},
                                {"setting2", set.setting2},     {"setting3", set.setting3}};
        // Written only when it was given, so a reload keeps the difference between a fixed count
        // and the list's length.
        if (set.listCount) entry["listCount"] = *set.listCount;
        sets.push_back(std::move(entry));
    }
    nlohmann::json levels = nlohmann::json::object();
    for (const auto& [source, level] : power.currentLevel) levels[SourceName(source)] = level;
    nlohmann::json section = {{"sets", sets},
                              {"currentLevel", levels},
                              {"option",
                               {{"value", power.optionValue},
                                {"setting", power.optionSetting},
                                {"modeFlag", power.optionModeFlag}}}};
    if (!power.otherAdapterConfig.empty()) {
        section["otherAdapter"] = ToHex(power.otherAdapterConfig.data(), power.otherAdapterConfig.size());
    }
    // Replaces the whole power section; the driver's other sections stay.
    machine["driver"]["power"] = section;
}

}  // namespace kelp::sim
