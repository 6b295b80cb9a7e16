// custom-mode list|add|remove DISPLAY [WxH@HZ]: the modes a user defined for
// one display (catalog rows 65 and 66). A mode is removed by writing the
// list back without it.
//
//   ovoctl custom-mode add 0 1720x720@60 --depth 16
//   ovoctl custom-mode add 0 1720x720@59.94 --detailed 1768,1800,1880,32,723,729,746,1,0
//   ovoctl custom-mode remove 0 1720x720@60
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_custom_mode.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/vocabulary.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {

// All three commands read through here. The block is cleared first so nothing from an earlier use
// reaches the driver, and the display bit is set before Get because it selects whose list is read.
// The callers own the block and hold it on the heap, which keeps the whole entry array off the
// stack.
Outcome ReadList(IOVODriver& driver, const DisplayRef& display, OVO_CUSTOM_MODE_LIST_DATA& list) {
    list = OVO_CUSTOM_MODE_LIST_DATA{};
    list.display = display.bit;
    return Get(driver, OVO_GUID_CUSTOM_MODE_LIST, list);
}

}  // namespace

// Reads the list once and reports it twice, as JSON and as a text table. The JSON is filled before
// the outcome is tested, so a refused read still names the display and carries an empty modes
// array.
Report RunCustomModeList(Context& context, const CustomModeArgs& args) {
    Session& session = context.session();
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(session));
    auto list = std::make_unique<OVO_CUSTOM_MODE_LIST_DATA>();
    const Outcome outcome = ReadList(session.driver(), display, *list);
    // The driver's count is capped at the array's capacity, since both loops below index entries
    // with it. A failed read counts as zero entries.
    const std::uint32_t count = outcome.ok() ? std::min<std::uint32_t>(list->count, kOvoCustomModeEntries) : 0;
    Report report;
    nlohmann::json modes = nlohmann::json::array();
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVO_CUSTOM_MODE_BASIC& m = list->entries[i];
        modes.push_back({{"width", m.width}, {"height", m.height}, {"refresh", m.refreshRate},
                         {"bits", m.colorDepth}, {"reduction", m.sizeReduction}, {"attribute", m.attribute}});
    }
    // This assignment replaces the whole JSON value, so it has to come before the keys added to
    // it.
    report.json = outcome.Json();
    report.json["display"] = DisplayJson(display);
    report.json["modes"] = modes;
    if (!outcome.ok()) return report.Refuse("reading the custom modes", outcome);
    report.Printf("Custom modes of display %zu (bit %s): %u\n", display.index, Hex32(display.bit).c_str(), count);
    // An empty list is a success: the heading with its 0 is printed, but no column titles.
    if (count == 0) return report;
    report.Printf("%-6s %-7s %-5s %-5s %-10s %s\n", "WIDTH", "HEIGHT", "HZ", "BITS", "REDUCTION", "ATTRIBUTE");
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVO_CUSTOM_MODE_BASIC& m = list->entries[i];
        report.Printf("%-6u %-7u %-5u %-5u %-10u 0x%02X\n", m.width, m.height, m.refreshRate, m.colorDepth,
                      m.sizeReduction, m.attribute);
    }
    return report;
}

namespace {

// "H1,H2,H3,H4,V1,V2,V3[,HPOL,VPOL]": the driver's horizontal and vertical
// timing values and the sync polarities (0 or 1).
void ParseTimings(const std::string& text, OVO_CUSTOM_MODE_DETAILED& mode) {
    std::vector<std::uint32_t> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Only one to five digits pass, so the largest value is 99999 and stoul can neither
        // overflow nor meet a sign or a space. An empty item between two commas is refused here
        // too.
        if (item.empty() || item.size() > 5 || item.find_first_not_of("0123456789") != std::string::npos) {
            throw UsageError("--detailed: " + Quoted(item) + " is not a timing value");
        }
        values.push_back(static_cast<std::uint32_t>(std::stoul(item)));
    }
    // Eight values are refused as well, because the polarities come as a pair or not at all.
    if (values.size() != 7 && values.size() != 9) {
        throw UsageError("--detailed takes H1,H2,H3,H4,V1,V2,V3 and optionally the polarities HPOL,VPOL");
    }
    mode.horizontal1 = values[0];
    mode.horizontal2 = values[1];
    mode.horizontal3 = values[2];
    mode.horizontal4 = values[3];
    mode.vertical1 = values[4];
    mode.vertical2 = values[5];
    mode.vertical3 = values[6];
    // With seven values the polarities keep what the caller's block holds, which is zero because
    // RunCustomModeAdd value-initializes it.
    if (values.size() == 9) {
        if (values[7] > 1 || values[8] > 1) throw UsageError("--detailed: the polarities are 0 or 1");
        mode.horizontalPolarity = values[7];
        mode.verticalPolarity = values[8];
    }
    // H1 and H2 (V1 and V2) are where the sync starts and ends, H3 (V3) the
    // total: timings that cannot hold the active size would reach the driver
    // as a mode no monitor can show.
    const auto check = [](const char* axis, std::uint32_t active, std::uint32_t start, std::uint32_t end,
                          std::uint32_t total) {
        const std::string prefix = std::string("--detailed: the ") + axis + " ";
        // A total below the active size would also fail the next test; checking it first gives the
        // more exact message, for example total 1700 against active 1720.
        if (total < active) {
            throw UsageError(prefix + "total " + std::to_string(total) + " is below the active " + std::to_string(active));
        }
        // The accepted order is active <= start <= end <= total, equal neighbours included. For
        // 1720x720 with 1768,1800,1880,32,723,729,746 the horizontal check sees 1720, 1768, 1800,
        // 1880 and the vertical one 720, 723, 729, 746, so both pass.
        if (start < active || start > end || end > total) {
            throw UsageError(prefix + "sync " + std::to_string(start) + " to " + std::to_string(end) +
                             " is not between the active " + std::to_string(active) + " and the total " +
                             std::to_string(total));
        }
    };
    // The active sizes come from the caller, which must set them before calling ParseTimings. The
    // fourth horizontal value takes no part in these checks.
    check("horizontal", mode.horizontalActive, mode.horizontal1, mode.horizontal2, mode.horizontal3);
    check("vertical", mode.verticalActive, mode.vertical1, mode.vertical2, mode.vertical3);
}

std::string ModeName(const ModeText& mode) { return ModeString(mode.width, mode.height, mode.refresh.value_or(0)); }

}  // namespace

// Checks the mode and its timings before asking for the session, so a malformed argument throws
// UsageError before any driver call. It then adds the mode with one Put and reads the list back to
// report what was stored.
Report RunCustomModeAdd(Context& context, const CustomModeArgs& args) {
    const ModeText mode = ParseModeText(args.mode, "the mode");
    // The parser leaves the rate optional because remove accepts a mode without one. Every later
    // dereference of mode.refresh in this function relies on this check.
    if (!mode.refresh) throw UsageError("the mode needs a refresh rate: WIDTHxHEIGHT@HZ");
    OVO_ADD_CUSTOM_MODE_DATA block{};
    // A depth of 0 means that --depth was not given.
    const std::uint32_t depth = args.depth != 0 ? args.depth : 32;
    if (args.detailed.empty()) {
        // The basic block takes an integer rate, so the cast below would cut 59.94 to 59. Refusing
        // fractions here makes that cast exact.
        if (std::floor(*mode.refresh) != *mode.refresh) {
            throw UsageError("a basic mode's refresh rate is whole hertz; give --detailed for " + args.mode);
        }
        block.kind = 1;
        block.basic.colorDepth = depth;
        block.basic.width = mode.width;
        block.basic.height = mode.height;
        block.basic.refreshRate = static_cast<std::uint32_t>(*mode.refresh);
    } else {
        // The kind has to agree with the part that is filled: 1 goes with basic, 2 with detailed.
        block.kind = 2;
        block.detailed.colorDepth = depth;
        block.detailed.horizontalActive = mode.width;
        block.detailed.verticalActive = mode.height;
        // The detailed rate is in hundredths of a hertz, so 59.94 becomes 5994. It is rounded
        // because the floating-point product may land just below the whole number, and a plain
        // cast would then lose one.
        block.detailed.refreshRate = static_cast<std::uint32_t>(std::lround(*mode.refresh * 100));
        ParseTimings(args.detailed, block.detailed);
    }

    Session& session = context.session();
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(session));
    block.display = display.bit;
    const Outcome outcome = Put(session.driver(), OVO_GUID_ADD_CUSTOM_MODE, block);
    Report report;
    report.json = outcome.Json();
    report.json["display"] = DisplayJson(display);
    report.json["mode"] = {{"width", mode.width}, {"height", mode.height}, {"refresh", *mode.refresh}, {"bits", depth},
                           {"detailed", !args.detailed.empty()}};
    if (!outcome.ok()) return report.Refuse("adding " + ModeName(mode), outcome);
    // What the list keeps: whole hertz, so a detailed 59.94 Hz mode is listed
    // (and removed) as 60. Shown as stored, not as asked.
    auto list = std::make_unique<OVO_CUSTOM_MODE_LIST_DATA>();
    std::optional<OVO_CUSTOM_MODE_BASIC> stored;
    // A failed read-back is not an error, since the mode has already been added. The report then
    // shows the mode as asked and has no "stored" key.
    if (ReadList(session.driver(), display, *list).ok()) {
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(list->count, kOvoCustomModeEntries); ++i) {
            const OVO_CUSTOM_MODE_BASIC& e = list->entries[i];
            // The rate is rounded before comparing, so a request for 59.94 finds the entry listed
            // as 60. If several entries match, the last one is kept; the four fields reported from
            // it are equal in all of them.
            if (e.width == mode.width && e.height == mode.height && e.colorDepth == depth &&
                e.refreshRate == static_cast<std::uint32_t>(std::lround(*mode.refresh))) {
                stored = e;
            }
        }
    }
    const std::string shown =
        stored ? ModeString(stored->width, stored->height, stored->refreshRate) : ModeName(mode);
    if (stored) {
        report.json["stored"] = {{"width", stored->width}, {"height", stored->height},
                                 {"refresh", stored->refreshRate}, {"bits", stored->colorDepth}};
    }
    report.Printf("Added %s at %u bits to display %zu (bit %s)", shown.c_str(), depth, display.index,
                  Hex32(display.bit).c_str());
    // The note appears only when rounding changed the rate: 59.94 stored as 60 gets it, a plain 60
    // does not.
    if (stored && static_cast<double>(stored->refreshRate) != *mode.refresh) {
        report.Printf("; %s was asked, the list keeps whole hertz", ModeName(mode).c_str());
    }
    report.Printf("\n");
    return report;
}

// Removal is read, filter and write back: the entries that do not match are copied into a fresh
// block, which then replaces the display's list in a single Put.
Report RunCustomModeRemove(Context& context, const CustomModeArgs& args) {
    const ModeText mode = ParseModeText(args.mode, "the mode");
    Session& session = context.session();
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(session));
    auto list = std::make_unique<OVO_CUSTOM_MODE_LIST_DATA>();
    const Outcome read = ReadList(session.driver(), display, *list);
    Report report;
    // Stopping here matters because the write below replaces the list: one built from a failed
    // read could wipe out modes the user wanted to keep.
    if (!read.ok()) {
        report.json = read.Json();
        return report.Refuse("reading the custom modes", read);
    }
    // The entries that stay, in their order, so that the entries of one
    // driver record stay next to each other.
    auto kept = std::make_unique<OVO_CUSTOM_MODE_LIST_DATA>();
    // The fresh block starts with a count of 0 and no display, so the bit must be set again for
    // the write.
    kept->display = display.bit;
    std::uint32_t removed = 0;
    const std::uint32_t count = std::min<std::uint32_t>(list->count, kOvoCustomModeEntries);
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVO_CUSTOM_MODE_BASIC& entry = list->entries[i];
        // A part left out matches everything: 1720x720 alone takes every rate and depth of that
        // size, and adding @60 with --depth 16 narrows it to that one combination. Rates are
        // compared exactly against whole hertz, so 59.94 matches no entry.
        const bool matches = entry.width == mode.width && entry.height == mode.height &&
                             (!mode.refresh || static_cast<double>(entry.refreshRate) == *mode.refresh) &&
                             (args.depth == 0 || entry.colorDepth == args.depth);
        if (matches) {
            ++removed;
        } else {
            // The count serves as the next free slot and as the new length. It cannot pass the
            // capped count of the list read, so the copy stays inside the array.
            kept->entries[kept->count++] = entry;
        }
    }
    // Thrown before the Put, so a mode that is not there leaves the driver's list unwritten.
    if (removed == 0) {
        throw UsageError("display " + args.display + " has no custom mode " + args.mode +
                                 (args.depth != 0 ? " at " + std::to_string(args.depth) + " bits" : std::string()));
    }
    // Removing the last mode writes a list with a count of 0.
    const Outcome write = Put(session.driver(), OVO_GUID_CUSTOM_MODE_LIST, *kept);
    report.json = write.Json();
    report.json["display"] = DisplayJson(display);
    report.json["removed"] = removed;
    report.json["left"] = kept->count;
    if (!write.ok()) return report.Refuse("writing the custom modes", write);
    report.Printf("Removed %u entr%s from display %zu (bit %s); %u left\n", removed, removed == 1 ? "y" : "ies",
                  display.index, Hex32(display.bit).c_str(), kept->count);
    return report;
}

namespace {

// Each subcommand gets its own argument object, held by a shared_ptr that the bound callback
// copies. CLI11 writes parsed values into these fields after Setup has returned, so locals would
// be gone by then. The context is captured by reference and must outlive the callbacks.
void Setup(CLI::App& app, Context& context) {
    CLI::App* group = app.add_subcommand("custom-mode", "list, add or remove the custom modes of a display");
    group->require_subcommand(1);

    auto listArgs = std::make_shared<CustomModeArgs>();
    CLI::App* list = group->add_subcommand("list", "list a display's custom modes, one line per colour depth");
    list->add_option("DISPLAY", listArgs->display, kDisplayArgHelp)->required();
    Bind(list, context, [&context, listArgs] { return RunCustomModeList(context, *listArgs); });

    auto addArgs = std::make_shared<CustomModeArgs>();
    CLI::App* add = group->add_subcommand("add", "add a custom mode (basic, or detailed with --detailed)");
    add->add_option("DISPLAY", addArgs->display, kDisplayArgHelp)->required();
    add->add_option("mode", addArgs->mode, "WIDTHxHEIGHT@HZ")->required();
    // Accepting only 8, 16 and 32 also keeps 0 free as the mark for an option that was not given.
    add->add_option("--depth", addArgs->depth, "colour depth in bits (default 32)")->check(CLI::IsMember({8, 16, 32}));
    add->add_option("--detailed", addArgs->detailed,
                    "the timing: H1,H2,H3,H4,V1,V2,V3[,HPOL,VPOL] (the refresh rate may then have hundredths)");
    Bind(add, context, [&context, addArgs] { return RunCustomModeAdd(context, *addArgs); });

    auto removeArgs = std::make_shared<CustomModeArgs>();
    CLI::App* remove = group->add_subcommand("remove", "remove a custom mode (every depth, or the one of --depth)");
    remove->add_option("DISPLAY", removeArgs->display, kDisplayArgHelp)->required();
    remove->add_option("mode", removeArgs->mode, "WIDTHxHEIGHT[@HZ]")->required();
    // There is no default depth here, unlike add: without the option, entries of every depth are
    // removed.
    remove->add_option("--depth", removeArgs->depth, "only this colour depth")->check(CLI::IsMember({8, 16, 32}));
    Bind(remove, context, [&context, removeArgs] { return RunCustomModeRemove(context, *removeArgs); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "custom-mode");

}  // namespace kelp::ovoctl
