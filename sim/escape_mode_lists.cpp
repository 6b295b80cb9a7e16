// The simulated driver's mode tables and arrangements, answering
// features/mode_lists.cpp: the supported arrangements (36), the mode table
// (10), the two-display mode list (34), the four-display mode table (68),
// the panel's display information (41), and the monitors' limits carried
// by the display capability query (7). A display's modes are those it can
// show (SimDisplay::modes), custom modes among them.
#include "sim/escapes.h"
#include "sim/arrangement.h"
#include "wire/mode_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace kelp::sim {

using namespace kelp::features;

namespace {

// Eight hex digits with the prefix take ten characters and a terminator, which fit the buffer.
// LoadModeLists reads such keys back with std::stoul in base 0, which needs the 0x to take them as
// hexadecimal.
std::string UidText(std::uint32_t uid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uid);
    return text;
}

// The pointer leads into model.displays and holds only while that vector is unchanged. An unknown
// uid gives null.
const SimDisplay* Find(const DriverModel& model, std::uint32_t uid) {
    for (const SimDisplay& display : model.displays) {
        if (display.uid == uid) return &display;
    }
    return nullptr;
}

// Limits the machine gives for a display replace the derived ones as a whole. The derived ones
// take the longer side as width, so a 1080x1920 mode counts as 1920x1080. Each maximum is found by
// itself: 3840x2160 at 60 and 1920x1080 at 144 give 3840, 2160 and 144, which neither mode reaches
// alone.
SimModeLimits LimitsOf(const DriverModel& model, const SimDisplay& display) {
    if (const auto it = model.modeLists.limits.find(display.uid); it != model.modeLists.limits.end()) return it->second;
    SimModeLimits limits;
    for (const platform::DisplayMode& mode : display.modes) {
        limits.maxWidth = std::max<std::uint16_t>(limits.maxWidth, static_cast<std::uint16_t>(std::max(mode.width, mode.height)));
        limits.maxHeight = std::max<std::uint16_t>(limits.maxHeight, static_cast<std::uint16_t>(std::min(mode.width, mode.height)));
        limits.maxRefresh = std::max<std::uint16_t>(limits.maxRefresh, static_cast<std::uint16_t>(mode.frequency));
    }
    return limits;
}

// Size and refresh rate must match exactly, while colour depth and scan order play no part. One
// entry therefore excludes a mode at every depth it is listed with.
bool Excluded(const DriverModel& model, std::uint32_t uid, const platform::DisplayMode& mode) {
    const auto it = model.modeLists.excluded.find(uid);
    if (it == model.modeLists.excluded.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const std::array<std::uint16_t, 3>& m) {
        return m[0] == mode.width && m[1] == mode.height && m[2] == mode.frequency;
    });
}

// The records keep the order of the display's modes. An excluded mode stays in the list and is
// only flagged, so the number of records equals the number of modes. An unknown display gives an
// empty list, not a failure.
std::vector<DriverModeRecordWire> RecordsOf(const DriverModel& model, std::uint32_t uid) {
    std::vector<DriverModeRecordWire> records;
    const SimDisplay* display = Find(model, uid);
    if (display == nullptr) return records;
    for (const platform::DisplayMode& mode : display->modes) {
        DriverModeRecordWire record{};
        record.width = static_cast<std::uint16_t>(mode.width);
        record.height = static_cast<std::uint16_t>(mode.height);
        record.colorDepth = static_cast<std::uint16_t>(mode.bitsPerPel);
        record.refreshRate = static_cast<std::uint16_t>(mode.frequency);
        // Bit 0x2 of the display flags is DM_INTERLACED.
        if ((mode.displayFlags & 0x2) != 0) record.flags |= kModeRecordInterlaced;
        if (Excluded(model, uid, mode)) record.flags |= kModeRecordExcluded;
        records.push_back(record);
    }
    return records;
}

// The display a table request asks about: the second with option value 3.
// Only clone and extended requests carry the second display; for the other
// arrangements the driver takes it from its own topology, as the display
// after the first.
std::uint32_t SelectedUid(const DriverModel& model, std::uint32_t options, const RequestDisplayWire* displays,
                          std::size_t count) {
    const bool second = options == ModeTableWire::kSecondDisplay && count > 1;
    // The first display must be named even when the second is asked for, because the search in the
    // topology below starts from it. A result of 0 means no display, and the table answers refuse
    // on it.
    if (displays[0].count == 0) return 0;
    if (!second) return displays[0].uids[0];
    if (displays[1].count > 0) return displays[1].uids[0];
    const std::vector<SimTopologyPath>& paths = model.topology.paths;
    // With paths A, B and C, a first display of B selects C, and a first display of C selects
    // nothing. Writing the bound as i + 1 < size keeps an empty topology from wrapping below zero.
    for (std::size_t i = 0; i + 1 < paths.size(); ++i) {
        if (paths[i].uid == displays[0].uids[0]) return paths[i + 1].uid;
    }
    return 0;
}

template <std::size_t N>
std::uint32_t WriteRecords(const std::vector<DriverModeRecordWire>& records, DriverModeRecordWire (&area)[N],
                           std::uint32_t areaBytes) {
    // The room is the smaller of the array itself and the area the request declares, in whole
    // records: space for two and a half records takes two. Records beyond that are dropped, and
    // the returned byte count covers only those written.
    const std::size_t room = std::min<std::size_t>(N, areaBytes / sizeof(DriverModeRecordWire));
    const std::size_t count = std::min(room, records.size());
    std::copy_n(records.begin(), count, area);
    return static_cast<std::uint32_t>(count * sizeof(DriverModeRecordWire));
}

std::vector<SimSupportedArrangement> Arrangements(const DriverModel& model) { return SupportedArrangements(model); }

bool Refuses(const KmdContext& context, std::uint32_t code) { return context.model.modeLists.refused.count(code) != 0; }

}  // namespace

std::vector<SimSupportedArrangement> SupportedArrangements(const DriverModel& model) {
    // A list given by the machine is used as it stands, even an empty one, which then supports
    // nothing. The displays are looked at only when no list was given.
    if (model.modeLists.arrangements) return *model.modeLists.arrangements;
    std::vector<std::uint32_t> connected;
    for (const SimDisplay& display : model.displays) {
        if (display.connected) connected.push_back(display.uid);
    }
    std::vector<SimSupportedArrangement> out;
    for (const std::uint32_t uid : connected) out.push_back({kDriverSingle, {uid}});
    // Order counts in this list, so each pair is entered both ways. Two connected displays give
    // two single, two clone and two extended entries, six in all. Three give three single, twelve
    // for the pairs and six for the triples, which makes 21.
    for (const std::uint32_t a : connected) {
        for (const std::uint32_t b : connected) {
            if (a == b) continue;
            out.push_back({kDriverClone, {a, b}});
            out.push_back({kDriverExtended, {a, b}});
        }
    }
    // An adapter with three displays connected drives them side by side
    // (it has a source for each) but cannot show one desktop on all three.
    for (const std::uint32_t a : connected) {
        for (const std::uint32_t b : connected) {
            for (const std::uint32_t c : connected) {
                if (a != b && b != c && a != c) out.push_back({kDriverExtended3, {a, b, c}});
            }
        }
    }
    return out;
}

// A record that cannot be read as an arrangement counts as unsupported. The reason is collected
// only because the parser takes a place for it, and is then dropped.
bool SupportsArrangement(const DriverModel& model, driver::ByteView topologyRecord) {
    std::string why;
    const std::optional<SimArrangement> arrangement = ArrangementFromTopologyRecord(model, topologyRecord, &why);
    return arrangement && SupportsArrangement(model, *arrangement);
}

bool SupportsArrangement(const DriverModel& model, const SimArrangement& wanted) {
    const SimArrangement* arrangement = &wanted;
    // The list has no entry form for a collage, so one is accepted without a lookup.
    if (arrangement->collageLayout != 0) return true;
    std::vector<std::uint32_t> uids;
    // The number of distinct sources tells the kinds apart: displays on one source show the same
    // picture, and displays on a source each are extended.
    std::set<std::uint32_t> sources;
    for (const SimActivePath& path : arrangement->paths) {
        uids.push_back(path.uid);
        sources.insert(path.source);
    }
    std::uint32_t number = 0;
    if (uids.size() == 1) {
        number = kDriverSingle;
    } else if (uids.size() == 2) {
        number = sources.size() == 1 ? kDriverClone : kDriverExtended;
    } else if (uids.size() == 3 && sources.size() != 2) {
        number = sources.size() == 1 ? kDriverClone3 : kDriverExtended3;
    } else {
        return true;  // a mix the list has no name for
    }
    // Both sides are sorted as copies, so a wanted B, A matches a listed A, B. For three displays
    // on one source the derived list has no entry, so these are refused unless the machine lists
    // them.
    std::sort(uids.begin(), uids.end());
    for (const SimSupportedArrangement& listed : SupportedArrangements(model)) {
        if (listed.driverNumber != number) continue;
        std::vector<std::uint32_t> theirs = listed.uids;
        std::sort(theirs.begin(), theirs.end());
        if (theirs == uids) return true;
    }
    return false;
}

void WriteModeLimits(const DriverModel& model, const SimDisplay& display, driver::ByteView payload) {
    const SimModeLimits limits = LimitsOf(model, display);
    const driver::ByteView record = payload.sub(kLimitRecordOffset, 2 * kModeLimitValues);
    // The limit constants count 16-bit values from the start of the record, hence the factor of
    // two to reach a byte offset.
    record.u16(2 * kLimitMaxHeight) = limits.maxHeight;
    record.u16(2 * kLimitMaxWidth) = limits.maxWidth;
    record.u16(2 * kLimitMaxRefresh) = limits.maxRefresh;
    record.u16(2 * kLimitAltMaxHeight) = limits.altHeight;
    record.u16(2 * kLimitAltMaxWidth) = limits.altWidth;
    // The flag is added with an or, so other bits already set in that byte survive. The
    // alternative byte below is written only when it applies and otherwise keeps what it held.
    if (limits.effective) payload.u8(kLimitFlagsOffset) |= kLimitEffectiveGiven;
    if (limits.useAlternative) payload.u8(kLimitAlternativeOffset) = 1;
}

bool AnswerSupportedArrangements(KmdContext& context, driver::ByteView payload) {
    if (payload.size() < sizeof(SupportedArrangementsWire) || Refuses(context, SupportedArrangementsWire::kCode)) {
        return false;
    }
    const std::vector<SimSupportedArrangement> arrangements = Arrangements(context.model);
    // The count is the full number, even when fewer records fit. With six arrangements and room
    // for two, the caller gets a count of 6 and two records, and can ask again with a larger
    // buffer. The size check above keeps the subtraction for the room from wrapping.
    payload.u32(offsetof(SupportedArrangementsWire, count)) = static_cast<std::uint32_t>(arrangements.size());
    const std::size_t room = (payload.size() - sizeof(SupportedArrangementsWire)) / sizeof(ArrangementRecordWire);
    for (std::size_t i = 0; i < arrangements.size() && i < room; ++i) {
        const SimSupportedArrangement& a = arrangements[i];
        ArrangementRecordWire record{};
        record.driverNumber = static_cast<std::uint16_t>(a.driverNumber);
        record.uid1 = a.uids.empty() ? 0 : a.uids[0];
        for (std::size_t d = 1; d < a.uids.size() && d < 4; ++d) {
            // This arrangement keeps its second display in a field of its own, so the loop ends
            // there. The others put displays two to four in uids[0] to uids[2], and places not
            // used stay zero.
            if (a.driverNumber == kDriverDualNoSource) {
                record.uid2Dual = a.uids[d];
                break;
            }
            record.uids[d - 1][0] = a.uids[d];
        }
        payload.copyFrom(sizeof(SupportedArrangementsWire) + i * sizeof record, &record, sizeof record);
    }
    return true;
}

bool AnswerModeTable(KmdContext& context, ModeTableWire& payload) {
    if (Refuses(context, ModeTableWire::kCode)) return false;
    const std::uint32_t uid = SelectedUid(context.model, payload.options, payload.displays, 2);
    if (uid == 0) return false;
    // areaBytes works both ways: it comes in as the room the caller offers and goes out as the
    // bytes written.
    payload.areaBytes = WriteRecords(RecordsOf(context.model, uid), payload.records, payload.areaBytes);
    return true;
}

bool AnswerMultiDisplayModeTable(KmdContext& context, MultiDisplayModeTableWire& payload) {
    if (Refuses(context, MultiDisplayModeTableWire::kCode)) return false;
    // The request has places for four displays, but the option still selects only the first or the
    // second.
    const std::uint32_t uid = SelectedUid(context.model, payload.options, payload.displays, 4);
    if (uid == 0) return false;
    payload.areaBytes = WriteRecords(RecordsOf(context.model, uid), payload.records, payload.areaBytes);
    return true;
}

bool AnswerTwoDisplayModeList(KmdContext& context, driver::ByteView payload) {
    if (payload.size() < sizeof(TwoDisplayModeListWire) || Refuses(context, TwoDisplayModeListWire::kCode)) {
        return false;
    }
    // The head is changed in a copy and written back last, after the records have gone straight
    // into the payload behind it. The counts must be set in either kind of request, since they
    // tell the caller where the first list ends.
    TwoDisplayModeListWire head;
    std::memcpy(&head, payload.data(), sizeof head);
    std::vector<DriverModeRecordWire> lists[2];
    for (std::size_t d = 0; d < 2; ++d) {
        if (head.displays[d].count > 0) lists[d] = RecordsOf(context.model, head.displays[d].uids[0]);
        head.counts[d] = static_cast<std::uint32_t>(lists[d].size());
    }
    const bool listing = (head.flags & TwoDisplayModeListWire::kListFlags) != 0;
    // A request without the list flags only asks for sizes, so it gets the bytes both lists need
    // and no records. A listing request keeps the areaBytes it came with.
    if (!listing) {
        head.areaBytes = static_cast<std::uint32_t>((lists[0].size() + lists[1].size()) * sizeof(DriverModeRecordWire));
    } else {
        std::size_t at = sizeof head;
        for (const auto& list : lists) {
            for (const DriverModeRecordWire& record : list) {
                // The second list follows the first without a gap: after ten records it starts at
                // the eleventh place. When a record no longer fits, the position stays where it
                // is, so the second list stops there too. The counts still give the full lengths.
                if (!payload.copyFrom(at, &record, sizeof record)) break;
                at += sizeof record;
            }
        }
    }
    std::memcpy(payload.data(), &head, sizeof head);
    return true;
}

bool AnswerDisplayInformation(KmdContext& context, DisplayInformationWire& payload) {
    const SimModeListModel& model = context.model.modeLists;
    payload.value = model.panelValue;
    payload.state = model.panelState;
    // The panel's mode is copied only in state 1. In other states the mode field keeps what the
    // request brought.
    if (model.panelState == 1) std::copy(model.panelMode.begin(), model.panelMode.end(), payload.mode);
    return true;
}

// As in LoadIdentity, the lists are built aside and moved in at the end, so an exception leaves
// the model as it was and omitted parts fall back to defaults.
void LoadModeLists(DriverModel& model, const nlohmann::json& machine) {
    const auto section = machine.find("modeLists");
    if (section == machine.end()) return;
    SimModeListModel lists;
    // The object needs a name of its own: items() refers to it, and a temporary used inside the
    // loop header would be gone before the first pass.
    const nlohmann::json limitSets = section->value("limits", nlohmann::json::object());
    for (const auto& [uid, j] : limitSets.items()) {
        SimModeLimits limits;
        // The capture is spelled out because C++17 does not let a lambda capture a structured
        // binding by its plain name.
        const auto u16 = [&j = j](const char* name, std::uint16_t fallback) {
            return static_cast<std::uint16_t>(j.contains(name) ? JsonU32(j[name]) : fallback);
        };
        limits.maxWidth = u16("maxWidth", 0);
        limits.maxHeight = u16("maxHeight", 0);
        limits.maxRefresh = u16("maxRefresh", 0);
        limits.effective = j.value("effective", true);
        if (j.contains("alternative")) {
            limits.altWidth = static_cast<std::uint16_t>(JsonU32(j["alternative"].at(0)));
            limits.altHeight = static_cast<std::uint16_t>(JsonU32(j["alternative"].at(1)));
        }
        limits.useAlternative = j.value("useAlternative", false);
        // Base 0 lets the key be written as hexadecimal or decimal: "0x10" and "16" name the same
        // display. A key that is no number throws.
        lists.limits[static_cast<std::uint32_t>(std::stoul(uid, nullptr, 0))] = limits;
    }
    const nlohmann::json excludedSets = section->value("excluded", nlohmann::json::object());
    for (const auto& [uid, modes] : excludedSets.items()) {
        auto& out = lists.excluded[static_cast<std::uint32_t>(std::stoul(uid, nullptr, 0))];
        for (const auto& m : modes) {
            // The order is width, height, refresh rate, the same one Excluded compares in. An
            // entry with fewer than three values throws.
            out.push_back({static_cast<std::uint16_t>(JsonU32(m.at(0))), static_cast<std::uint16_t>(JsonU32(m.at(1))),
                           static_cast<std::uint16_t>(JsonU32(m.at(2)))});
        }
    }
    // Presence matters here, not length: an empty array still sets the list and so switches off
    // the derived one in SupportedArrangements.
    if (section->contains("arrangements")) {
        std::vector<SimSupportedArrangement> arrangements;
        for (const auto& j : (*section)["arrangements"]) {
            SimSupportedArrangement a;
            a.driverNumber = JsonU32(j.at("number"));
            for (const auto& uid : j.value("uids", nlohmann::json::array())) a.uids.push_back(JsonU32(uid));
            arrangements.push_back(std::move(a));
        }
        lists.arrangements = std::move(arrangements);
    }
    if (const auto panel = section->find("panel"); panel != section->end()) {
        if (panel->contains("state")) lists.panelState = JsonU32((*panel)["state"]);
        if (panel->contains("value")) lists.panelValue = JsonU32((*panel)["value"]);
        const auto mode = panel->value("mode", nlohmann::json::array());
        // At most four values are taken, and a shorter array leaves the rest at their defaults.
        for (std::size_t i = 0; i < 4 && i < mode.size(); ++i) lists.panelMode[i] = static_cast<std::uint16_t>(JsonU32(mode[i]));
    }
    for (const auto& code : section->value("refuse", nlohmann::json::array())) lists.refused.insert(JsonU32(code));
    model.modeLists = std::move(lists);
}

void SaveModeLists(const DriverModel& model, nlohmann::json& machine) {
    const SimModeListModel& lists = model.modeLists;
    nlohmann::json limits = nlohmann::json::object();
    for (const auto& [uid, l] : lists.limits) {
        limits[UidText(uid)] = {{"maxWidth", l.maxWidth},     {"maxHeight", l.maxHeight},
                                {"maxRefresh", l.maxRefresh}, {"effective", l.effective},
                                {"alternative", {l.altWidth, l.altHeight}}, {"useAlternative", l.useAlternative}};
    }
    nlohmann::json excluded = nlohmann::json::object();
    for (const auto& [uid, modes] : lists.excluded) {
        nlohmann::json list = nlohmann::json::array();
        // Three numbers in braces are appended as one nested array, which is the form the loader
        // reads back.
        for (const auto& m : modes) list.push_back({m[0], m[1], m[2]});
        excluded[UidText(uid)] = list;
    }
    nlohmann::json section = {{"limits", limits},
                              {"excluded", excluded},
                              {"panel", {{"state", lists.panelState},
                                         {"value", lists.panelValue},
                                         {"mode", {lists.panelMode[0], lists.panelMode[1], lists.panelMode[2],
                                                   lists.panelMode[3]}}}}};
    // A derived list is not saved. Once in the file it would load as a given one and no longer
    // follow which displays are connected.
    if (lists.arrangements) {
        nlohmann::json arrangements = nlohmann::json::array();
        for (const SimSupportedArrangement& a : *lists.arrangements) {
            nlohmann::json uids = nlohmann::json::array();
            for (const std::uint32_t uid : a.uids) uids.push_back(UidText(uid));
            arrangements.push_back({{"number", a.driverNumber}, {"uids", uids}});
        }
        section["arrangements"] = arrangements;
    }
    if (!lists.refused.empty()) section["refuse"] = lists.refused;
    // The whole section is replaced, so keys it held before that are not written here are lost.
    machine["modeLists"] = section;
}

}  // namespace kelp::sim
