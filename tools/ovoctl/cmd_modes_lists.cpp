// modes DISPLAY --all: the lists of the three mode-list rows for one display
// in the current arrangement. Each row asks the driver its own way (escapes
// 10, 34 and 68); the service drops modes below its minimum size, beyond the
// monitor's limits and, for a turned display, lists the portrait sizes, so
// the lists show what a caller of each row is offered.
#include "tools/ovoctl/cmd_modes_lists.h"

#include "kelpdev/kelpdev.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace kelp::ovoctl {

namespace {

// The defaults describe a single display; ArrangementFor puts its bit in the first mask. A zero
// mask is an empty slot. `position` is 0 or 1, since just the first two paths are searched.
struct Arrangement {
    std::uint32_t operatingMode = OVO_OPMODE_SINGLE;
    std::uint32_t masks[4] = {};
    // Where the display stands in it, and the first display's mode (the
    // other display's mode of a dual list).
    std::size_t position = 0;
    OVO_ARRANGEMENT_MODE firstMode{};
};

// The current arrangement when the display is one of its displays; the
// display alone otherwise, which every row can list. The rows select the
// first display, or the second by an option bit; a display further on is
// put first, the others after it in their order.
Arrangement ArrangementFor(IOVODriver& driver, const DisplayRef& display) {
    Arrangement arrangement;
    arrangement.masks[0] = display.bit;
    const CurrentConfig current = ReadConfig(driver);
    if (!current.ok()) return arrangement;
    const OVO_DISPLAY_CONFIG& config = current.config;
    for (std::size_t p = 0; p < 4; ++p) {
        if (config.paths[p].displayBit != display.bit) continue;
        // A second display is listed through the dual-display form, which a
        // single display or one without a source has not.
        if (p >= 1 && (config.operatingMode == OVO_OPMODE_SINGLE || config.operatingMode == OVO_OPMODE_DUAL_NO_SOURCE)) {
            break;
        }
        arrangement.operatingMode = config.operatingMode;
        if (p <= 1) {
            for (std::size_t i = 0; i < 4; ++i) arrangement.masks[i] = config.paths[i].displayBit;
            arrangement.position = p;
            const OVO_DISPLAY_CONFIG_PATH& first = config.paths[0];
            arrangement.firstMode = {first.width, first.height, first.refreshRate, first.colorDepth};
        } else {
            std::size_t next = 1;
            for (std::size_t i = 0; i < 4; ++i) {
                if (i != p) arrangement.masks[next++ % 4] = config.paths[i].displayBit;
            }
        }
        break;
    }
    return arrangement;
}

// `modes` is filled only when the outcome is ok; an ok outcome with no modes is an empty list, not
// a failure. `row`, `escape` and `what` only label the output.
struct RowList {
    int row = 0;
    int escape = 0;
    const char* what = "";
    Outcome outcome;
    std::vector<OVO_MODE_ENTRY> modes;
};

// The count comes from the answer and is cut to the room left in the block, so a count of 50 with
// room for 40 copies 40 and reads nothing past the table.
std::vector<OVO_MODE_ENTRY> Entries(const OVO_MODE_ENTRY* first, std::uint32_t count, std::uint32_t room) {
    return std::vector<OVO_MODE_ENTRY>(first, first + std::min(count, room));
}

// Rows 11 and 75 (its long form) take the same block; the service answers
// each its own way.
RowList TableList(IOVODriver& driver, const Arrangement& arrangement, RowList list, const GUID& operation) {
    auto block = std::make_unique<OVO_ARRANGEMENT_MODE_TABLE_DATA>();
    *block = OVO_ARRANGEMENT_MODE_TABLE_DATA{};
    block->operatingMode = arrangement.operatingMode;
    std::copy(std::begin(arrangement.masks), std::end(arrangement.masks), block->masks);
    if (arrangement.position == 1) {
        block->options = 1;
        block->mode = arrangement.firstMode;
    }
    list.outcome = Get(driver, operation, *block);
    if (list.outcome.ok()) list.modes = Entries(block->entries, block->count, kOvoModeEntries);
    return list;
}

RowList ModeTable(IOVODriver& driver, const Arrangement& arrangement) {
    return TableList(driver, arrangement, {11, 10, "mode table"}, OVO_GUID_ARRANGEMENT_MODE_TABLE);
}

RowList TwoDisplayList(IOVODriver& driver, const Arrangement& arrangement) {
    RowList list{37, 34, "two-display mode list"};
    auto block = std::make_unique<OVO_MODE_LIST_DATA>();
    *block = OVO_MODE_LIST_DATA{};
    block->operatingMode = arrangement.operatingMode;
    block->masks[0] = arrangement.masks[0];
    block->masks[1] = arrangement.masks[1];
    list.outcome = Get(driver, OVO_GUID_MODE_LIST, *block);
    if (!list.outcome.ok()) return list;
    const std::uint32_t firstCount = std::min<std::uint32_t>(block->counts[0], kOvoModeEntries);
    if (arrangement.position == 0) {
        list.modes = Entries(block->entries, firstCount, kOvoModeEntries);
    } else {
        list.modes = Entries(block->entries + firstCount, block->counts[1],
                             static_cast<std::uint32_t>(kOvoModeEntries) - firstCount);
    }
    return list;
}

RowList MultiDisplayList(IOVODriver& driver, const Arrangement& arrangement) {
    return TableList(driver, arrangement, {75, 68, "multi-display mode list"}, OVO_GUID_MULTI_DISPLAY_MODE_LIST);
}

nlohmann::json EntryJson(const OVO_MODE_ENTRY& mode) {
    return {{"width", mode.width},
            {"height", mode.height},
            {"refresh", mode.refreshRate},
            {"bits", mode.colorDepth},
            {"scan", (mode.interlaced & 1) != 0 ? "interlaced" : "progressive"}};
}

}  // namespace

Report ModeListRows(Context& context, const DisplayRef& display) {
    IOVODriver& driver = context.session().driver();
    const Arrangement arrangement = ArrangementFor(driver, display);
    const RowList lists[] = {ModeTable(driver, arrangement), TwoDisplayList(driver, arrangement),
                             MultiDisplayList(driver, arrangement)};
    Report report;
    // Each list is shown, and the run ends with the first refusal.
    for (const RowList& list : lists) {
        if (!list.outcome.ok() && report.exit == Exit::Ok) {
            report.exit = list.outcome.exit();
            report.error = "row " + std::to_string(list.row) + " " + list.what + ": " + list.outcome.Text();
        }
    }

    nlohmann::json masks = nlohmann::json::array();
    for (const std::uint32_t mask : arrangement.masks) {
        if (mask != 0) masks.push_back(Hex32(mask));
    }
    report.json = {{"display", DisplayJson(display)},
                   {"arrangement",
                    {{"operatingMode", Hex32(arrangement.operatingMode)},
                     {"name", OperatingModeName(arrangement.operatingMode)},
                     {"masks", masks},
                     {"position", arrangement.position}}},
                   {"lists", nlohmann::json::array()}};
    for (const RowList& list : lists) {
        nlohmann::json entry = list.outcome.Json();
        entry["row"] = list.row;
        entry["escape"] = list.escape;
        entry["count"] = list.modes.size();
        entry["modes"] = nlohmann::json::array();
        for (const OVO_MODE_ENTRY& mode : list.modes) entry["modes"].push_back(EntryJson(mode));
        report.json["lists"].push_back(std::move(entry));
    }

    std::string shown;
    for (const std::uint32_t mask : arrangement.masks) {
        if (mask == 0) continue;
        if (!shown.empty()) shown += ", ";
        shown += Hex32(mask);
    }
    report.Printf("Display %zu (bit %s, uid %s) in %s of %s\n", display.index, Hex32(display.bit).c_str(),
                  Hex32(display.uid).c_str(), OperatingModeName(arrangement.operatingMode).c_str(), shown.c_str());
    for (const RowList& list : lists) {
        report.Printf("\nrow %d, %s (escape %d): ", list.row, list.what, list.escape);
        if (!list.outcome.ok()) {
            report.Printf("%s\n", list.outcome.Text().c_str());
            continue;
        }
        report.Printf("%zu modes\n", list.modes.size());
        if (list.modes.empty()) continue;
        report.Printf("  %5s %6s %7s %4s  %s\n", "WIDTH", "HEIGHT", "REFRESH", "BITS", "SCAN");
        for (const OVO_MODE_ENTRY& mode : list.modes) {
            report.Printf("  %5u %6u %7u %4u  %s\n", mode.width, mode.height, mode.refreshRate, mode.colorDepth,
                          (mode.interlaced & 1) != 0 ? "interlaced" : "progressive");
        }
    }
    return report;
}

}  // namespace kelp::ovoctl
