// The simulated driver's answers to the pass-through escapes, answering
// driver/pass_through.cpp: the monitors' EDIDs (escape 8), the DisplayPort
// auxiliary channel (79), the display power feature (100), the display
// pairs (71), and the escapes whose values only the driver understands,
// which it answers from the values the machine file gives and keeps what a
// setting sends.
#include "sim/escapes.h"
#include "wire/pass_through.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelp::sim {

using driver::ByteView;

namespace {

// Answers requests in place: the handlers view the payload as a wire struct or by byte offsets and
// read or change the model's shared SimPassThrough state. Values without a structure here are raw
// bytes in one map, under text keys made from the escape code and, where needed, a set name, group
// or UID. Answer copies them out and Keep stores them, so a query and its setting must build the
// same key. RecordSetting separately holds the last payload per code. False refuses a request;
// some handlers instead return true with a failure status. LoadPassThrough and SavePassThrough
// exchange the state with a machine file.
std::string UidText(std::uint32_t uid) {
    char text[16];
    // The fixed width and upper case are part of the map keys: UID 0x1A2B becomes 0x00001A2B, and
    // a key spelled any other way is not found. Ten characters and the terminator fit the buffer.
    std::snprintf(text, sizeof text, "0x%08X", uid);
    return text;
}

std::string Key(std::uint32_t code) { return std::to_string(code); }
std::string Key(std::uint32_t code, std::uint32_t uid) { return std::to_string(code) + ":" + UidText(uid); }
// The set name keeps values apart that share a code and a UID: code 73 with "monitor" and UID
// 0x100 gives 73:monitor:0x00000100, beside 73:matrices:0x00000100.
std::string Key(std::uint32_t code, const char* set, std::uint32_t uid) {
    return std::to_string(code) + ":" + set + ":" + UidText(uid);
}

// Views the payload itself as the wire struct, so whatever a handler writes through the pointer is
// the answer. A payload shorter than the struct gives nullptr, which callers must test first; a
// longer one is accepted.
template <typename Wire>
Wire* WireOf(ByteView payload) {
    if (payload.size() < sizeof(Wire)) return nullptr;
    return reinterpret_cast<Wire*>(payload.data());
}

// Writes the stored value of `key` over the payload from `offset`, at most
// `size` bytes (a missing value answers zeros).
void Answer(const SimPassThrough& model, const std::string& key, ByteView payload, std::size_t offset,
            std::size_t size) {
    const ByteView region = payload.sub(offset, size);
    if (region.empty()) return;
    // Zeroing comes before the lookup, so a missing value answers zeros and a short one is padded:
    // 4 stored bytes for a size of 8 give those 4 and then 4 zeros. A longer stored value is cut
    // to size.
    region.zero();
    const auto it = model.values.find(key);
    if (it == model.values.end()) return;
    region.copyFrom(0, it->second.data(), std::min(size, it->second.size()));
}

// Replaces the whole stored value with size bytes of the payload, creating the entry if there is
// none. Offset and size must match those of the Answer call for the same key, or a later query
// returns shifted bytes.
void Keep(SimPassThrough& model, const std::string& key, ByteView payload, std::size_t offset, std::size_t size) {
    const ByteView region = payload.sub(offset, size);
    if (region.empty()) return;
    model.values[key].assign(region.data(), region.data() + size);
}

// Holds the complete payload, header included, under the escape code alone: a second setting with
// the same code replaces the first even when it names another display. Queries are not answered
// from this record.
void RecordSetting(KmdContext& context, std::uint32_t code, ByteView payload) {
    context.model.passThrough.lastSet[code].assign(payload.data(), payload.data() + payload.size());
}

// Compares the 16 bytes at payload offset 8 with the GUID laid out field by field: Data1 at 0,
// Data2 at 4, Data3 at 6 and Data4 at 8. These four writes fill the whole buffer. A payload with
// no such region matches no set.
bool SameSet(ByteView payload, const GUID& set) {
    std::uint8_t bytes[16];
    const ByteView out(bytes, sizeof bytes);
    out.u32(0) = set.Data1;
    out.u16(4) = set.Data2;
    out.u16(6) = set.Data3;
    std::memcpy(bytes + 8, set.Data4, 8);
    const ByteView at = payload.sub(8, 16);
    return !at.empty() && std::memcmp(at.data(), bytes, sizeof bytes) == 0;
}

constexpr std::uint32_t kAuxNativeWrite = 8;
constexpr std::uint32_t kAuxNativeRead = 9;

bool Connected(KmdContext& context, std::uint32_t uid) {
    const SimDisplay* display = context.model.FindDisplay(uid);
    return display != nullptr && display->connected;
}

}  // namespace

// ---------------------------------------------------------------------------
// EDIDs, the auxiliary channel, power and pairs

bool AnswerMonitorData(KmdContext& context, ByteView payload) {
    auto* wire = WireOf<driver::MonitorDataWire>(payload);
    if (wire == nullptr) return false;
    const SimDisplay* display = context.model.FindDisplay(wire->uid);
    if (display == nullptr || !display->connected || display->edid.empty()) return false;
    const auto& retryOnly = context.model.passThrough.edidRetryOnly;
    // Displays on this list refuse the single-block form, so a caller gets their EDID only through
    // the retry form. The retry form itself is open to other displays too.
    const bool onlyTwoBlocks = std::find(retryOnly.begin(), retryOnly.end(), wire->uid) != retryOnly.end();
    std::size_t from = 0;
    std::size_t count = 0;
    if (wire->length == driver::MonitorDataWire::kBlockLength && wire->address == driver::MonitorDataWire::kAddress &&
        !onlyTwoBlocks) {
        // Block n starts n block lengths into the EDID. The retry form leaves from at 0 and does
        // not look at the block number.
        from = static_cast<std::size_t>(wire->blockNumber) * driver::MonitorDataWire::kBlockLength;
        count = driver::MonitorDataWire::kBlockLength;
    } else if (wire->length == driver::MonitorDataWire::kRetryLength &&
               wire->address == driver::MonitorDataWire::kRetryAddress) {
        count = driver::MonitorDataWire::kRetryLength;
    } else {
        return false;
    }
    // A block the monitor does not have is not there to be read.
    if (from >= display->edid.size()) return false;
    // The buffer is cleared first because the copy may stop at the end of the EDID. The check
    // above also keeps size minus from above zero: with a one-block EDID, block 1 starts exactly
    // at its size and is refused.
    std::memset(wire->data, 0, sizeof wire->data);
    std::memcpy(wire->data, display->edid.data() + from, std::min(count, display->edid.size() - from));
    return true;
}

// Reads or writes a display's stored registers. Only a short payload or a display that is not
// connected returns false; other failures return true and are told in the status, so callers must
// look at both.
bool AnswerAuxChannel(KmdContext& context, ByteView payload) {
    auto* wire = WireOf<driver::AuxChannelWire>(payload);
    if (wire == nullptr || !Connected(context, wire->uid)) return false;
    const auto it = context.model.passThrough.dpcd.find(wire->uid);
    // Only DisplayPort displays answer on the channel; others time out.
    if (it == context.model.passThrough.dpcd.end()) {
        wire->status = driver::AuxChannelWire::kTimeout;
        return true;
    }
    std::vector<std::uint8_t>& registers = it->second;
    // One transfer carries at most 16 bytes; a longer request is shortened here, not refused.
    const std::uint32_t length = std::min<std::uint32_t>(wire->length, 16);
    // The DisplayPort request codes: native write 8, native read 9; the
    // I2C-over-AUX requests reach no device here.
    const std::uint32_t request = wire->control & 0xF;
    if (request != kAuxNativeWrite && request != kAuxNativeRead) {
        wire->status = driver::AuxChannelWire::kTimeout;
        return true;
    }
    // An address at or past the end is deferred, so the subtraction below leaves room for at least
    // one byte.
    if (wire->address >= registers.size()) {
        wire->status = driver::AuxChannelWire::kDefer;
        return true;
    }
    const std::size_t room = registers.size() - wire->address;
    if (request == kAuxNativeWrite) {
        // With 256 registers, a write of 16 bytes at address 250 has room for 6: those are stored,
        // length comes back as 6 and the status says the write was incomplete. The change stays in
        // the model and is saved with it.
        const std::size_t written = std::min<std::size_t>(length, room);
        std::memcpy(registers.data() + wire->address, wire->data, written);
        wire->length = static_cast<std::uint32_t>(written);
        wire->status = written < length ? driver::AuxChannelWire::kIncompleteWrite : driver::AuxChannelWire::kSuccess;
        return true;
    }
    // The same request as a read returns 6 bytes and length 6 but reports success, so the caller
    // learns of the short read from length alone. The rest of the data is zero.
    const std::size_t read = std::min<std::size_t>(length, room);
    std::memset(wire->data, 0, sizeof wire->data);
    std::memcpy(wire->data, registers.data() + wire->address, read);
    wire->length = static_cast<std::uint32_t>(read);
    wire->status = driver::AuxChannelWire::kSuccess;
    return true;
}

// Reads or sets a display's power value, reporting the outcome in status; only a short payload
// returns false. The display must be connected and already have an entry, since a put does not
// create one.
bool AnswerDisplayPower(KmdContext& context, ByteView payload) {
    auto* wire = WireOf<driver::DisplayPowerWire>(payload);
    if (wire == nullptr) return false;
    auto& feature = context.model.passThrough.powerFeature;
    const auto it = feature.find(wire->uid);
    if (!Connected(context, wire->uid) || it == feature.end()) {
        wire->status = driver::DisplayPowerWire::kInvalidDisplay;
        return true;
    }
    if (wire->operation == driver::DisplayPowerWire::kGet) {
        wire->value = it->second;
        wire->status = driver::DisplayPowerWire::kDone;
    } else if (wire->operation == driver::DisplayPowerWire::kPut && wire->value <= 1) {
        it->second = wire->value;
        wire->status = driver::DisplayPowerWire::kDone;
    } else {
        wire->status = driver::DisplayPowerWire::kInvalidParameter;
    }
    return true;
}

// Returns or replaces the whole list of pairs, which belongs to the adapter's state and not to one
// display. The UIDs in it are not checked against the known displays.
bool AnswerDisplayPairing(KmdContext& context, ByteView payload) {
    auto* wire = WireOf<driver::DisplayPairingWire>(payload);
    if (wire == nullptr) return false;
    auto& pairs = context.model.passThrough.pairs;
    if (wire->operation == driver::DisplayPairingWire::kGet) {
        std::memset(wire->pairs, 0, sizeof wire->pairs);
        // The packet is filled with at most four pairs: if a machine file lists five, the first
        // four are returned and count is 4. Unused places are zero.
        const std::size_t count = std::min<std::size_t>(pairs.size(), 4);
        for (std::size_t i = 0; i < count; ++i) wire->pairs[i] = {pairs[i].first, pairs[i].second};
        wire->count = static_cast<std::uint32_t>(count);
        return true;
    }
    if (wire->operation == driver::DisplayPairingWire::kPut) {
        // The count is checked before the list is cleared, so a refused put leaves the old pairs
        // in place. A count of 0 is accepted and empties the list.
        if (wire->count > 4) return false;
        pairs.clear();
        for (std::uint32_t i = 0; i < wire->count; ++i) pairs.emplace_back(wire->pairs[i].uid, wire->pairs[i].value);
        RecordSetting(context, driver::DisplayPairingWire::kCode, payload);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The driver's own values

// Settings the driver takes and keeps.
bool AnswerSetting(KmdContext& context, ByteView payload) {
    // The first word of the payload is the escape code, which lets one handler serve several
    // codes. The payload goes to the record of last settings, not to the values that AnswerQuery
    // reads.
    RecordSetting(context, payload.u32(0), payload);
    return true;
}

// Queries answered from the machine file's values, from offset 4.
bool AnswerQuery(KmdContext& context, ByteView payload) {
    // The key is the code alone, so the answer is the same for the whole adapter. Everything after
    // the code word is overwritten, with zeros where nothing is stored.
    Answer(context.model.passThrough, Key(payload.u32(0)), payload, 4, payload.size() - 4);
    return true;
}

bool AnswerDriverEscape30(KmdContext& context, ByteView payload) {
    auto* wire = WireOf<driver::DriverEscape30Wire>(payload);
    if (wire == nullptr || wire->size != driver::DriverEscape30Wire::kSize) return false;
    // Each group has its own value: group 2 is kept under 30:2. Operations 1, 2 and 5 read the
    // same 24 bytes that 3 and 4 store, so a value set with 3 is returned by 1.
    const std::string key = Key(30) + ":" + std::to_string(wire->group);
    switch (wire->operation) {
    case 1: case 2: case 5:
        Answer(context.model.passThrough, key, payload, 16, 24);
        return true;
    case 3: case 4:
        Keep(context.model.passThrough, key, payload, 16, 24);
        RecordSetting(context, 30, payload);
        return true;
    default:
        return false;
    }
}

// Reads or stores one adapter-wide value of 8 bytes at offset 12. A wrong subject or another
// operation is refused with the payload unchanged.
bool AnswerDriverEscape63(KmdContext& context, ByteView payload) {
    auto* wire = WireOf<driver::DriverEscape63Wire>(payload);
    if (wire == nullptr || wire->subject != driver::DriverEscape63Wire::kSubject) return false;
    if (wire->operation == 1) {
        Answer(context.model.passThrough, Key(63), payload, 12, 8);
        // Runs after the stored bytes are in place, so a mode that is still 0 then is answered as
        // 1.
        if (wire->mode == 0) wire->mode = 1;
    } else if (wire->operation == 2) {
        Keep(context.model.passThrough, Key(63), payload, 12, 8);
        RecordSetting(context, 63, payload);
    } else {
        return false;
    }
    // Set last, so the payload recorded for a setting still has the status the caller sent.
    wire->status = 1;
    return true;
}

bool AnswerDisplayEscape64(KmdContext& context, ByteView payload) {
    auto* wire = WireOf<driver::DisplayEscape64Wire>(payload);
    if (wire == nullptr || !Connected(context, wire->uid)) return false;
    Answer(context.model.passThrough, Key(64, wire->uid), payload, 8, 1);
    return true;
}

// A get returns 8 bytes at offset 20. Any other operation counts as a setting, which is recorded
// without changing the value a get returns.
bool AnswerDriverEscape65(KmdContext& context, ByteView payload) {
    auto* wire = WireOf<driver::DriverEscape65Wire>(payload);
    if (wire == nullptr) return false;
    if (wire->operation == driver::DriverEscape65Wire::kGet) {
        Answer(context.model.passThrough, Key(65), payload, 20, 8);
        return true;
    }
    RecordSetting(context, 65, payload);
    return true;
}

// Handles a value of two words per display. A get returns both, while a put changes just the
// second.
bool AnswerDisplayEscape70(KmdContext& context, ByteView payload) {
    auto* wire = WireOf<driver::DisplayEscape70Wire>(payload);
    if (wire == nullptr || !Connected(context, wire->uid)) return false;
    const std::string key = Key(70, wire->uid);
    if (wire->operation == driver::DisplayEscape70Wire::kGet) {
        Answer(context.model.passThrough, key, payload, 12, 8);
        return true;
    }
    if (wire->operation == driver::DisplayEscape70Wire::kPut) {
        auto& value = context.model.passThrough.values[key];
        // A new or short value is filled with zeros to 8 bytes, so the second word exists before
        // it is written. The first word survives: stored words 1 and 2 with a value2 of 5 become 1
        // and 5.
        value.resize(8, 0);
        ByteView(value.data(), value.size()).u32(4) = wire->value2;
        RecordSetting(context, 70, payload);
        return true;
    }
    return false;
}

// Get and put cover the same 44 bytes from offset 12 under the display's key, so a put is returned
// whole by the next get.
bool AnswerDisplayEscape72(KmdContext& context, ByteView payload) {
    auto* wire = WireOf<driver::DisplayEscape72Wire>(payload);
    if (wire == nullptr || !Connected(context, wire->uid)) return false;
    const std::string key = Key(72, wire->uid);
    if (wire->operation == driver::DisplayEscape72Wire::kGet) {
        Answer(context.model.passThrough, key, payload, 12, 44);
        return true;
    }
    if (wire->operation == driver::DisplayEscape72Wire::kPut) {
        Keep(context.model.passThrough, key, payload, 12, 44);
        RecordSetting(context, 72, payload);
        return true;
    }
    return false;
}

// Serves two layouts under one code, told apart by the word at offset 12. The operation is at
// offset 4, 1 to read and 2 to set, and the UID at offset 8.
bool AnswerEscape73(KmdContext& context, ByteView payload) {
    if (payload.size() < sizeof(driver::ColourMatricesWire)) return false;
    const std::uint32_t uid = payload.u32(8);
    if (!Connected(context, uid)) return false;
    const bool monitor = payload.u32(12) == driver::MonitorColourWire::kSelector;
    const std::string key = Key(73, monitor ? "monitor" : "matrices", uid);
    // Monitor values from the presence words on; matrices with their values
    // from offset 16.
    const std::size_t offset = monitor ? 240 : 16;
    // Monitor values therefore fill bytes 240 to 275 and matrices bytes 16 to 171.
    const std::size_t size = monitor ? 36 : 156;
    if (payload.u32(4) == 1) {
        Answer(context.model.passThrough, key, payload, offset, size);
        return true;
    }
    if (payload.u32(4) == 2) {
        // Matrices that are set are returned by later queries. Monitor values are just recorded,
        // so queries go on returning the stored ones.
        if (!monitor) Keep(context.model.passThrough, key, payload, offset, size);
        RecordSetting(context, 73, payload);
        return true;
    }
    return false;
}

// Handles two bytes per display at offset 16. Any operation other than get is taken as a set,
// which replaces the second byte and keeps the first, or leaves it zero in a new value.
bool AnswerDisplayInterface106(KmdContext& context, ByteView payload) {
    auto* wire = WireOf<driver::DisplayInterface106Wire>(payload);
    if (wire == nullptr || !Connected(context, wire->uid)) return false;
    const std::string key = Key(106, wire->uid);
    if (wire->operation == driver::DisplayInterface106Wire::kGet) {
        Answer(context.model.passThrough, key, payload, 16, 2);
        return true;
    }
    auto& value = context.model.passThrough.values[key];
    value.resize(2, 0);
    value[1] = wire->value2;
    RecordSetting(context, 106, payload);
    return true;
}

// The property sets of escape 13 that pass through; nullopt for any other set.
std::optional<bool> AnswerPassThroughPropertySet(KmdContext& context, ByteView payload) {
    // The GUIDs as the service sends them, spelled out again: the simulator
    // sees the wire, not the service's headers.
    static constexpr GUID kQuery = {0x6B161D4E, 0x25C9, 0x4A00, {0xAC, 0x27, 0x18, 0x6A, 0x65, 0x0D, 0x3C, 0xC9}};
    static constexpr GUID kInfoFrame = {0x6FD3BE0E, 0x80F9, 0x4206, {0x86, 0xB7, 0x37, 0x14, 0xFA, 0x43, 0x96, 0x34}};
    static constexpr GUID kCommand = {0xCA170F08, 0x002C, 0x412B, {0xBF, 0x81, 0x5F, 0xA4, 0x90, 0xDD, 0xC7, 0xBA}};
    static constexpr GUID kFeature = {0xDFCB113B, 0xE54F, 0x49A2, {0xB5, 0xE3, 0x78, 0xD0, 0xC6, 0xB4, 0xF4, 0xCB}};
    SimPassThrough& model = context.model.passThrough;
    // The packet holds the UID at offset 4, the set's GUID at 8 to 23 and the operation at 24.
    const std::uint32_t uid = payload.u32(4);
    const std::uint32_t operation = payload.u32(24);
    if (SameSet(payload, kQuery)) {
        if (uid != driver::kAdapterWide) return false;
        Answer(model, Key(13, "query", uid), payload, 28, 72);
        return true;
    }
    if (SameSet(payload, kCommand)) {
        if (uid != driver::kAdapterWide) return false;
        // Recorded before the answer is written, because the answer overwrites bytes 64 to 71 of
        // the same payload and the record would lose what the caller sent.
        RecordSetting(context, 13, payload);
        Answer(model, Key(13, "command", uid), payload, 64, 8);
        return true;
    }
    const bool infoFrame = SameSet(payload, kInfoFrame);
    // Nullopt lets AnswerPropertySet try its own set; false would end the request as refused.
    if (!infoFrame && !SameSet(payload, kFeature)) return std::nullopt;
    if (!Connected(context, uid)) return false;
    const std::string key = Key(13, infoFrame ? "infoframe" : "feature", uid);
    // From the InfoFrame's kind word on, or from the feature set's selector.
    constexpr std::size_t kFrom = 28;
    const std::size_t size = infoFrame ? 33 : 70;
    if (operation == driver::kPropertyGet) {
        const auto it = model.values.find(key);
        // Unlike Answer, this does not clear the region: with nothing stored the caller's bytes
        // come back as sent, and a short value leaves the tail untouched. The get succeeds either
        // way.
        if (it != model.values.end()) payload.copyFrom(kFrom, it->second.data(), std::min(size, it->second.size()));
        return true;
    }
    if (operation == driver::kPropertySet) {
        Keep(model, key, payload, kFrom, size);
        RecordSetting(context, 13, payload);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Machine files

void LoadPassThrough(DriverModel& model, const nlohmann::json& machine) {
    const auto driver = machine.find("driver");
    if (driver == machine.end()) return;
    const auto section = driver->find("passThrough");
    if (section == driver->end()) return;
    // Filled apart and moved in at the end, so an exception from a malformed entry leaves the
    // model's old state whole. The move also drops any recorded settings.
    SimPassThrough passThrough;
    // The copy needs a name: items() refers to the object it is called on, and a temporary could
    // be gone before the loop runs.
    const nlohmann::json values = section->value("values", nlohmann::json::object());
    for (const auto& [key, hex] : values.items()) {
        // Keys are taken as written, without parsing, so they must be spelled exactly as the Key
        // functions build them.
        passThrough.values[key] = FromHex(hex.get<std::string>());
    }
    const nlohmann::json retryOnly = section->value("edidRetryOnly", nlohmann::json::array());
    for (const auto& uid : retryOnly) {
        passThrough.edidRetryOnly.push_back(JsonU32(uid));
    }
    const nlohmann::json dpcd = section->value("dpcd", nlohmann::json::object());
    for (const auto& [uid, hex] : dpcd.items()) {
        // Base 0 lets the prefix choose the number system, so 0x100 and 256 name the same display.
        passThrough.dpcd[static_cast<std::uint32_t>(std::stoul(uid, nullptr, 0))] = FromHex(hex.get<std::string>());
    }
    const nlohmann::json pairs = section->value("pairs", nlohmann::json::array());
    for (const auto& pair : pairs) {
        passThrough.pairs.emplace_back(JsonU32(pair.at(0)), JsonU32(pair.at(1)));
    }
    const nlohmann::json power = section->value("powerFeature", nlohmann::json::object());
    for (const auto& [uid, value] : power.items()) {
        passThrough.powerFeature[static_cast<std::uint32_t>(std::stoul(uid, nullptr, 0))] =
            static_cast<std::uint8_t>(JsonU32(value));
    }
    model.passThrough = std::move(passThrough);
}

// Writes the form LoadPassThrough reads, with bytes as hex and UIDs as text. The recorded last
// settings are not saved.
void SavePassThrough(const DriverModel& model, nlohmann::json& machine) {
    const SimPassThrough& passThrough = model.passThrough;
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, bytes] : passThrough.values) values[key] = ToHex(bytes.data(), bytes.size());
    nlohmann::json retryOnly = nlohmann::json::array();
    for (const std::uint32_t uid : passThrough.edidRetryOnly) retryOnly.push_back(UidText(uid));
    nlohmann::json dpcd = nlohmann::json::object();
    for (const auto& [uid, bytes] : passThrough.dpcd) dpcd[UidText(uid)] = ToHex(bytes.data(), bytes.size());
    nlohmann::json pairs = nlohmann::json::array();
    // As the target is a JSON array, the braces append a two-element array, the UID and then the
    // value, which loading reads by position.
    for (const auto& [uid, value] : passThrough.pairs) pairs.push_back({UidText(uid), value});
    nlohmann::json power = nlohmann::json::object();
    for (const auto& [uid, value] : passThrough.powerFeature) power[UidText(uid)] = value;
    // Replaces the whole passThrough section, and leaves other members of driver alone.
    machine["driver"]["passThrough"] = {{"values", values},
                                        {"edidRetryOnly", retryOnly},
                                        {"dpcd", dpcd},
                                        {"pairs", pairs},
                                        {"powerFeature", power}};
}

}  // namespace kelp::sim
