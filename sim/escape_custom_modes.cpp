// The simulated driver's custom modes, answering features/custom_modes.cpp:
// the add (57), the list read (58) and write (60), and the timing of a basic
// mode (59). A display's custom modes are also modes of its display device,
// one per colour depth, so that the system's and the driver's mode lists
// offer them as soon as they are defined.
#include "sim/escapes.h"
#include "wire/custom_mode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kelp::sim {

using features::CustomModeListWire;
using features::CustomModeRecordWire;

namespace {

// The fixed-width hexadecimal key carries its 0x prefix, which LoadCustomModes needs because it
// lets the prefix decide the number base.
std::string UidText(std::uint32_t uid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uid);
    return text;
}

// The display device modes a custom mode stands for.
std::vector<platform::DisplayMode> DeviceModesOf(const SimCustomMode& mode) {
    // Each known depth flag that is set yields one mode, so a custom mode with two such flags
    // becomes two device modes, and one with none becomes an empty list. ReplaceIn later removes
    // modes by comparing them with this result, so the same custom mode must always expand the
    // same way.
    std::vector<platform::DisplayMode> out;
    for (const features::CustomDepth& depth : features::kCustomDepths) {
        if ((mode.depthFlags & depth.flag) == 0) continue;
        platform::DisplayMode m;
        m.fields = platform::kDmPelsWidth | platform::kDmPelsHeight | platform::kDmBitsPerPel |
                   platform::kDmDisplayFrequency | platform::kDmPosition | platform::kDmDisplayOrientation |
                   platform::kDmDisplayFlags;
        m.width = mode.width;
        m.height = mode.height;
        m.bitsPerPel = depth.bits;
        m.frequency = mode.refreshRate;
        out.push_back(m);
    }
    return out;
}

// Gives null for an unknown display, a negative device index or an index past the device list. The
// pointer refers into the model's vector and must not be kept across a change to that vector's
// size.
SimDisplayDevice* DeviceOf(DriverModel& model, std::uint32_t uid) {
    const SimDisplay* display = model.FindDisplay(uid);
    if (display == nullptr || display->device < 0 ||
        static_cast<std::size_t>(display->device) >= model.displayDevices.size()) {
        return nullptr;
    }
    return &model.displayDevices[static_cast<std::size_t>(display->device)];
}

void EnsureListed(std::vector<platform::DisplayMode>& modes, const platform::DisplayMode& mode) {
    if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
}

// Old modes are removed before the new ones are added; the other way round, a mode present in both
// lists would be lost. Such a mode is put back at the end of the list, so its position can change.
void ReplaceIn(std::vector<platform::DisplayMode>& list, const std::vector<SimCustomMode>& old,
               const std::vector<SimCustomMode>& modes) {
    for (const SimCustomMode& mode : old) {
        for (const platform::DisplayMode& m : DeviceModesOf(mode)) {
            list.erase(std::remove(list.begin(), list.end(), m), list.end());
        }
    }
    for (const SimCustomMode& mode : modes) {
        for (const platform::DisplayMode& m : DeviceModesOf(mode)) EnsureListed(list, m);
    }
}

// Replaces the custom modes of a display: in the driver's list, among the
// modes the display can show, and among its device's modes.
void ReplaceModes(DriverModel& model, std::uint32_t uid, std::vector<SimCustomMode> modes) {
    // Indexing creates an entry for a display that has none, and having an entry is what lets a
    // display take custom modes. The add and write answers therefore check for one before they
    // come here.
    SimCustomModeDisplay& custom = model.customModes.displays[uid];
    if (SimDisplay* display = model.FindDisplay(uid); display != nullptr) ReplaceIn(display->modes, custom.modes, modes);
    if (SimDisplayDevice* device = DeviceOf(model, uid); device != nullptr) ReplaceIn(device->modes, custom.modes, modes);
    // The stored list is replaced last because both calls above need the old modes to know what to
    // remove.
    custom.modes = std::move(modes);
}

// Depths are left out on purpose: JudgeAdd compares them separately, since two custom modes may
// share a size and rate if their depths do not overlap.
bool SameSize(const SimCustomMode& a, const SimCustomMode& b) {
    return a.width == b.width && a.height == b.height && a.refreshRate == b.refreshRate;
}

// Decides without changing anything, and the first reason that applies is the one reported. A full
// list, for example, is reported before an unsuitable panel rate or too high a pixel rate.
std::uint32_t JudgeAdd(DriverModel& model, std::uint32_t uid, const SimCustomMode& mode) {
    const auto it = model.customModes.displays.find(uid);
    if (it == model.customModes.displays.end() || mode.depthFlags == 0) return features::kCustomAddInvalid;
    const SimCustomModeDisplay& display = it->second;
    for (const SimCustomMode& existing : display.modes) {
        // One shared depth is enough to refuse the mode. With 0x02 stored, adding 0x06 at the same
        // size and rate overlaps in 0x02 and is refused, while adding 0x04 passes this check.
        if (SameSize(existing, mode) && (existing.depthFlags & mode.depthFlags) != 0) {
            return existing.detailed ? features::kCustomAddExistingDetailed : features::kCustomAddExistingBasic;
        }
    }
    if (const SimDisplayDevice* device = DeviceOf(model, uid); device != nullptr) {
        for (const platform::DisplayMode& m : DeviceModesOf(mode)) {
            for (const platform::DisplayMode& listed : device->modes) {
                // Size, depth and rate alone are compared, so a listed mode that differs in
                // position, orientation or flags still counts as existing.
                if (listed.width == m.width && listed.height == m.height && listed.bitsPerPel == m.bitsPerPel &&
                    listed.frequency == m.frequency) {
                    return features::kCustomAddExistingMode;
                }
            }
        }
    }
    if (display.modes.size() >= model.customModes.capacity) return features::kCustomAddNoMemory;
    // A built-in panel runs at its own refresh rate only.
    const SimDisplay* known = model.FindDisplay(uid);
    if (known != nullptr && known->type() == 4 && mode.refreshRate != 60) return features::kCustomAddPanelRefresh;
    // The first operand is widened so that the whole product is computed in 64 bits: 7680 x 4320
    // at 144 is 4,777,574,400, more than 32 bits hold. Blanking is not counted, and a rate equal
    // to the limit is accepted.
    const std::uint64_t pixelRate = static_cast<std::uint64_t>(mode.width) * mode.height * mode.refreshRate;
    if (pixelRate > display.pixelRateLimit) return features::kCustomAddBandwidth;
    return features::kCustomAddAccepted;
}

// The pointer refers into the payload itself, so what is written through it is already part of the
// answer.
CustomModeListWire* HeadOf(driver::ByteView payload) {
    if (payload.size() < sizeof(CustomModeListWire)) return nullptr;
    return reinterpret_cast<CustomModeListWire*>(payload.data());
}

// Records that fit the packet after its head.
std::size_t RoomFor(driver::ByteView payload) {
    // HeadOf must have accepted the payload first: with less than a head, the unsigned subtraction
    // would wrap to a huge room. A trailing part of a record is not counted.
    return (payload.size() - sizeof(CustomModeListWire)) / sizeof(CustomModeRecordWire);
}

nlohmann::json ModeToJson(const SimCustomMode& mode) {
    return {{"width", mode.width},          {"height", mode.height},       {"refresh", mode.refreshRate},
            {"depths", mode.depthFlags},    {"reduction", mode.sizeReduction}, {"attribute", mode.attribute},
            {"detailed", mode.detailed}};
}

// Width and height are required, and at() throws without them. Other absent keys leave the
// defaults of SimCustomMode, apart from the detailed mark, which becomes false.
SimCustomMode ModeFromJson(const nlohmann::json& j) {
    SimCustomMode mode;
    mode.width = static_cast<std::uint16_t>(JsonU32(j.at("width")));
    mode.height = static_cast<std::uint16_t>(JsonU32(j.at("height")));
    if (j.contains("refresh")) mode.refreshRate = static_cast<std::uint8_t>(JsonU32(j["refresh"]));
    if (j.contains("depths")) mode.depthFlags = static_cast<std::uint8_t>(JsonU32(j["depths"]));
    if (j.contains("reduction")) mode.sizeReduction = static_cast<std::uint8_t>(JsonU32(j["reduction"]));
    if (j.contains("attribute")) mode.attribute = static_cast<std::uint8_t>(JsonU32(j["attribute"]));
    mode.detailed = j.value("detailed", false);
    return mode;
}

}  // namespace

// A refused mode is still an answered escape: the reason goes into the result field and the
// function returns true. False is kept for a packet too short to hold the request.
bool AnswerAddCustomMode(KmdContext& context, driver::ByteView payload) {
    if (payload.size() < sizeof(features::AddCustomModeWire)) return false;
    auto* wire = reinterpret_cast<features::AddCustomModeWire*>(payload.data());
    SimCustomMode mode;
    if (wire->kind == features::kCustomKindBasic) {
        mode.width = wire->body.basic.width;
        mode.height = wire->body.basic.height;
        mode.refreshRate = wire->body.basic.refreshRate;
        mode.depthFlags = wire->body.basic.depthFlags;
        mode.sizeReduction = wire->body.basic.sizeReduction;
        mode.attribute = wire->body.basic.attribute;
    } else if (wire->kind == features::kCustomKindDetailed) {
        const features::DetailedTimingWire& timing = wire->body.detailed;
        mode.width = timing.horizontalActive;
        mode.height = timing.verticalActive;
        // The detailed timing gives its rate in hundredths, rounded here to the nearest whole
        // number: 5994 becomes 6044 / 100 = 60, and 5940 becomes 5990 / 100 = 59.
        mode.refreshRate = static_cast<std::uint8_t>((timing.refreshRate + 50) / 100);
        mode.depthFlags = timing.depthFlag;
        mode.detailed = true;
    } else {
        wire->result = features::kCustomAddInvalid;
        return true;
    }
    wire->result = JudgeAdd(context.model, wire->uid, mode);
    if (wire->result == features::kCustomAddAccepted) {
        // The list is copied and extended rather than changed in place, because ReplaceModes
        // compares the stored old list with the new one. JudgeAdd accepts a mode just for displays
        // that have an entry, so the indexing creates none.
        std::vector<SimCustomMode> modes = context.model.customModes.displays[wire->uid].modes;
        modes.push_back(mode);
        ReplaceModes(context.model, wire->uid, std::move(modes));
    }
    return true;
}

bool AnswerReadCustomModes(KmdContext& context, driver::ByteView payload) {
    CustomModeListWire* head = HeadOf(payload);
    if (head == nullptr) return false;
    const auto it = context.model.customModes.displays.find(head->uid);
    // A named empty list lets the reference below bind to either case without copying. A display
    // without an entry is thus answered with a count of zero, not refused.
    const std::vector<SimCustomMode> none;
    const std::vector<SimCustomMode>& modes = it != context.model.customModes.displays.end() ? it->second.modes : none;
    // The count is the full number of modes, even when fewer records fit: with five modes and room
    // for three, the caller gets three records and a count of five.
    head->count = static_cast<std::uint32_t>(modes.size());
    const std::size_t room = RoomFor(payload);
    for (std::size_t i = 0; i < modes.size() && i < room; ++i) {
        CustomModeRecordWire record{};
        record.width = modes[i].width;
        record.height = modes[i].height;
        record.refreshRate = modes[i].refreshRate;
        record.depthFlags = modes[i].depthFlags;
        record.sizeReduction = modes[i].sizeReduction;
        record.attribute = modes[i].attribute;
        payload.copyFrom(sizeof(CustomModeListWire) + i * sizeof record, &record, sizeof record);
    }
    return true;
}

// The packet's list replaces the display's whole list, so a stored mode it does not name is
// dropped.
bool AnswerWriteCustomModes(KmdContext& context, driver::ByteView payload) {
    CustomModeListWire* head = HeadOf(payload);
    if (head == nullptr) return false;
    if (context.model.customModes.displays.find(head->uid) == context.model.customModes.displays.end()) return false;
    // The caller's count is limited to the records the packet can really hold, which keeps the
    // reads below inside the payload.
    const std::size_t count = std::min<std::size_t>(head->count, RoomFor(payload));
    std::vector<SimCustomMode> modes;
    for (std::size_t i = 0; i < count; ++i) {
        CustomModeRecordWire record;
        payload.copyTo(sizeof(CustomModeListWire) + i * sizeof record, &record, sizeof record);
        // A record without a depth is no mode: the service sends one to say
        // that the list is empty.
        if (record.depthFlags == 0) continue;
        SimCustomMode mode;
        mode.width = record.width;
        mode.height = record.height;
        mode.refreshRate = record.refreshRate;
        mode.depthFlags = record.depthFlags;
        mode.sizeReduction = record.sizeReduction;
        mode.attribute = record.attribute;
        modes.push_back(mode);
    }
    // Capacity is checked after the records without a depth are dropped, so those do not count. A
    // list that is too long is refused whole, before anything in the model changes.
    if (modes.size() > context.model.customModes.capacity) return false;
    ReplaceModes(context.model, head->uid, std::move(modes));
    return true;
}

// A plain timing: fixed porches and sync widths around the active area.
bool AnswerCustomModeTiming(KmdContext& context, driver::ByteView payload) {
    if (payload.size() < sizeof(features::CustomModeTimingWire)) return false;
    auto* wire = reinterpret_cast<features::CustomModeTimingWire*>(payload.data());
    if (context.model.FindDisplay(wire->uid) == nullptr) return false;
    features::DetailedTimingWire& timing = wire->timing;
    // The active size and the rate come in through the same structure that takes the answer. For
    // 1920 x 1080 at 60, the horizontal values become 1968, 2000, 2080 and 32, and the vertical
    // ones 1083, 1089 and 1106.
    const std::uint16_t h = timing.horizontalActive;
    const std::uint16_t v = timing.verticalActive;
    timing.horizontal[0] = static_cast<std::uint16_t>(h + 48);
    timing.horizontal[1] = static_cast<std::uint16_t>(h + 80);
    timing.horizontal[2] = static_cast<std::uint16_t>(h + 160);
    timing.horizontal[3] = 32;
    timing.vertical[0] = static_cast<std::uint16_t>(v + 3);
    timing.vertical[1] = static_cast<std::uint16_t>(v + 9);
    timing.vertical[2] = static_cast<std::uint16_t>(v + 26);
    timing.syncPolarity = 0x02;
    // The rate arrives in whole units and leaves in hundredths, 60 becoming 6000, which is the
    // unit AnswerAddCustomMode expects in a detailed timing. The 16-bit field holds results for
    // rates up to 655.
    timing.refreshRate = static_cast<std::uint16_t>(timing.refreshRate * 100);
    return true;
}

// Displays and their devices must be loaded first, because ReplaceModes adds the modes to those it
// can find. A machine without the section leaves the custom modes unchanged.
void LoadCustomModes(DriverModel& model, const nlohmann::json& machine) {
    const auto section = machine.find("customModes");
    if (section == machine.end()) return;
    model.customModes.displays.clear();
    for (const auto& [uidText, j] : section->items()) {
        const auto uid = static_cast<std::uint32_t>(std::stoul(uidText, nullptr, 0));
        // The entry is made even when the display lists no modes, since having one is what allows
        // later adds and writes. Without a given limit it keeps the default pixel rate limit.
        SimCustomModeDisplay& display = model.customModes.displays[uid];
        if (j.contains("pixelRateLimit")) display.pixelRateLimit = j["pixelRateLimit"].get<std::uint64_t>();
        std::vector<SimCustomMode> modes;
        for (const auto& m : j.value("modes", nlohmann::json::array())) modes.push_back(ModeFromJson(m));
        // Saved state lists them among the device's modes already; they are
        // listed once.
        ReplaceModes(model, uid, std::move(modes));
    }
}

// Displays with an empty mode list are written too; if they were skipped, a reloaded machine would
// refuse custom modes for them.
void SaveCustomModes(const DriverModel& model, nlohmann::json& machine) {
    nlohmann::json section = nlohmann::json::object();
    for (const auto& [uid, display] : model.customModes.displays) {
        nlohmann::json modes = nlohmann::json::array();
        for (const SimCustomMode& mode : display.modes) modes.push_back(ModeToJson(mode));
        section[UidText(uid)] = {{"pixelRateLimit", display.pixelRateLimit}, {"modes", modes}};
    }
    machine["customModes"] = section;
}

}  // namespace kelp::sim
