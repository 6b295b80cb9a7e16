// tv DISPLAY: a television output's standard, overscan and picture
// properties (catalog rows 34 and 32, Get); with --standard, --overscan or
// --property it changes them first (rows 34 and 32, Put) and shows the
// result.
//
//   ovoctl tv 0
//   ovoctl tv 0 --standard pal-b --overscan 12,34
//   ovoctl tv 0 --property 3=60
#include "tools/ovoctl/cmd_tv.h"

#include "kelpdev/operations.h"
#include "tools/ovoctl/display_arg.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kelp::ovoctl {
namespace {

// The standards by the names of the regions the driver's country table
// gives them; other bits are named by their value.
constexpr std::pair<std::uint32_t, const char*> kStandardNames[] = {
    {0x1, "ntsc-m"}, {0x2, "ntsc-j"}, {0x4, "pal-b"}, {0x8, "pal-d"},
    {0x20, "pal-i"}, {0x40, "pal-m"}, {0x800, "secam"},
};

// Matches whole values only, so a bit without a name such as 0x100, or a combination such as 0x3,
// comes out as hexadecimal.
std::string StandardName(std::uint32_t standard) {
    if (standard == OVO_TV_STANDARD_NONE) return "none";
    for (const auto& [bit, name] : kStandardNames) {
        if (bit == standard) return name;
    }
    return Hex32(standard);
}

// Tries the names first, ignoring case, and then a number, so "PAL-B" and "0x4" both give 0x4.
std::uint32_t ParseStandard(const std::string& text) {
    const std::string name = Lower(text);
    for (const auto& [bit, known] : kStandardNames) {
        if (name == known) return bit;
    }
    char* end = nullptr;
    // Base 0 lets the prefix decide: "0x100" and "256" are the same bit, but a leading zero means
    // octal, so "0100" is 0x40.
    const unsigned long long value = std::strtoull(name.c_str(), &end, 0);
    // One standard at a time: a single bit.
    if (!name.empty() && name[0] != '-' && end != nullptr && *end == '\0' && value != 0 && value <= 0xFFFFFFFFull &&
        (value & (value - 1)) == 0) {
        return static_cast<std::uint32_t>(value);
    }
    std::string names;
    for (const auto& [bit, known] : kStandardNames) names += std::string(names.empty() ? "" : ", ") + known;
    throw UsageError("--standard: " + Quoted(text) + " is none of " + names + " nor a single bit such as 0x100");
}

// `what` names the option part in the error message, such as "--overscan X". Numbers follow the C
// prefixes, as in ParseStandard.
std::uint32_t ParseNumber(const std::string& text, const char* what) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // Empty text needs its own test because strtoull then stops at the terminator, as it does
    // after a complete number. A minus sign would be accepted and wrapped around, and an overflow
    // returns the largest 64-bit value, which the range test catches.
    if (text.empty() || text[0] == '-' || end == nullptr || *end != '\0' || value > 0xFFFFFFFFull) {
        throw UsageError(std::string(what) + ": " + Quoted(text) + " is not a number from 0 to 4294967295");
    }
    return static_cast<std::uint32_t>(value);
}

// The seven picture properties are numbered 1 to 7 by their block bit;
// bits 0x04 and 0x08 name the groups at 92 and 72.
constexpr std::size_t kGroupOfProperty[kOvoTvPictureGroups] = {0, 1, 3, 2, 4, 5, 6};

// The two records are read independently, and each block is meaningful only when the Outcome
// beside it is ok.
struct TvState {
    Outcome standardRead;
    OVO_TV_STANDARD_DATA standard{};
    Outcome pictureRead;
    OVO_TV_PICTURE_PROPERTIES_DATA picture{};
};

// Goes on to the picture record even when the standard record fails, so a driver that answers just
// one of them can still be shown in part.
TvState Read(IOVODriver& driver, const DisplayRef& display) {
    TvState state;
    state.standard.displayBit = display.bit;
    // The mask says which fields are wanted: the standard itself and property 4, which holds the
    // overscan pair.
    state.standard.propertyMask = OVO_TV_PROPERTY_STANDARD | OVO_TV_PROPERTY_4;
    state.standardRead = Get(driver, OVO_GUID_TV_STANDARD, state.standard);
    state.picture.displayBit = display.bit;
    // Bits 0 to 6, one for each of the seven picture properties.
    state.picture.propertyMask = 0x7F;
    state.pictureRead = Get(driver, OVO_GUID_TV_PICTURE_PROPERTIES, state.picture);
    return state;
}

std::string StandardList(std::uint32_t standards) {
    std::string text;
    // Walks all 32 bits: shifting the top bit out of the unsigned value gives 0 and ends the loop.
    // A mask of 0x5 yields "ntsc-m, pal-b".
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((standards & bit) == 0) continue;
        text += (text.empty() ? "" : ", ") + StandardName(bit);
    }
    return text.empty() ? "none" : text;
}

// The state as both forms show it.
void AddState(Report& report, const DisplayRef& display, const TvState& state) {
    report.json["standardRead"] = state.standardRead.Json();
    report.json["pictureRead"] = state.pictureRead.Json();
    report.Printf("Display %zu (bit %s, UID %s): TV output\n", display.index, Hex32(display.bit).c_str(),
                  Hex32(display.uid).c_str());
    // The standard and picture parts are judged separately, so one that cannot be read does not
    // hide the other.
    if (state.standardRead.ok()) {
        const OVO_TV_STANDARD_DATA& s = state.standard;
        nlohmann::json supported = nlohmann::json::array();
        for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
            if ((s.supportedStandards & bit) != 0) supported.push_back({{"bit", bit}, {"name", StandardName(bit)}});
        }
        report.json["standard"] = {{"bit", s.standard}, {"name", StandardName(s.standard)}};
        report.json["supported"] = supported;
        report.json["overscan"] = {{"x", s.property4[0]}, {"y", s.property4[1]}};
        report.Printf("  standard    %s\n", StandardName(s.standard).c_str());
        report.Printf("  supported   %s\n", StandardList(s.supportedStandards).c_str());
        report.Printf("  overscan    %u,%u\n", s.property4[0], s.property4[1]);
    } else {
        report.Printf("  standard    unreadable: %s\n", state.standardRead.Text().c_str());
    }
    if (!state.pictureRead.ok()) {
        report.Printf("  picture     unreadable: %s\n", state.pictureRead.Text().c_str());
        // Returning here leaves the "properties" key out of the JSON altogether, which differs
        // from an empty list.
        return;
    }
    nlohmann::json properties = nlohmann::json::array();
    report.Line("  property  current  values (the driver's)");
    for (std::size_t n = 0; n < kOvoTvPictureGroups; ++n) {
        // This is the mask as it stands after the Get, so a property whose bit came back clear is
        // skipped.
        if ((state.picture.propertyMask & (1u << n)) == 0) continue;
        // Number and position differ for two properties: property 3 is in groups[3] and property 4
        // in groups[2].
        const OVO_TV_PICTURE_GROUP& group = state.picture.groups[kGroupOfProperty[n]];
        properties.push_back({{"property", n + 1},
                              {"current", group.current},
                              {"values", {group.values[0], group.values[1], group.values[2], group.values[3]}}});
        report.Printf("  %-8zu  %-7u  %u %u %u %u\n", n + 1, group.current, group.values[0], group.values[1],
                      group.values[2], group.values[3]);
    }
    report.json["properties"] = properties;
}

}  // namespace

// Works in three stages: parse every option, send the requested changes, then read the state back
// and report it. The read happens even after a refused change.
Report RunTv(Context& context, const TvArgs& args) {
    // Arguments first: a usage error changes nothing.
    std::optional<std::uint32_t> standard;
    if (!args.standard.empty()) standard = ParseStandard(args.standard);
    std::optional<std::pair<std::uint32_t, std::uint32_t>> overscan;
    if (!args.overscan.empty()) {
        // Splits at the first comma, so "12,34" gives 12 and 34. With "1,2,3" the second part is
        // "2,3", which ParseNumber rejects.
        const std::size_t comma = args.overscan.find(',');
        if (comma == std::string::npos) throw UsageError("--overscan takes X,Y, not " + Quoted(args.overscan));
        overscan = {ParseNumber(args.overscan.substr(0, comma), "--overscan X"),
                    ParseNumber(args.overscan.substr(comma + 1), "--overscan Y")};
    }
    OVO_TV_PICTURE_PROPERTIES_DATA picture{};
    for (const std::string& assignment : args.properties) {
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos) throw UsageError("--property takes N=VALUE, N from 1 to 7");
        const std::uint32_t n = ParseNumber(assignment.substr(0, equals), "--property N");
        // Must come before the lines below, where 0 would wrap around in n - 1 and a large number
        // would index past the table.
        if (n < 1 || n > kOvoTvPictureGroups) throw UsageError("--property: properties are numbered 1 to 7");
        // For "3=60" this sets mask bit 0x4 and puts 60 in groups[3].current. When the same number
        // is given twice, the later value wins.
        picture.propertyMask |= 1u << (n - 1);
        picture.groups[kGroupOfProperty[n - 1]].current = ParseNumber(assignment.substr(equals + 1), "--property VALUE");
    }

    Session& session = context.session();
    // An unknown display also has to fail before the first Put, so it is resolved here.
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(session));
    IOVODriver& driver = session.driver();
    Report report;
    report.json["display"] = DisplayJson(display);

    // The first change the driver refuses ends the changes; the state is
    // still shown, so the person sees what is in force.
    nlohmann::json changes = nlohmann::json::array();
    std::optional<std::pair<std::string, Outcome>> refusal;
    // Records every attempted change for the JSON and remembers a failure in `refusal`. The
    // generic block parameter lets it serve both record types.
    const auto put = [&](const char* what, const GUID& operation, auto& block) {
        const Outcome outcome = Put(driver, operation, block);
        changes.push_back({{"change", what}, {"put", outcome.Json()}});
        if (!outcome.ok()) refusal = {std::string("tv ") + args.display + " " + what, outcome};
    };
    if (standard || overscan) {
        // Standard and overscan live in the same record, so they travel in one Put. The mask marks
        // just the fields that were given.
        OVO_TV_STANDARD_DATA block{};
        block.displayBit = display.bit;
        if (standard) {
            block.propertyMask |= OVO_TV_PROPERTY_STANDARD;
            block.standard = *standard;
        }
        if (overscan) {
            block.propertyMask |= OVO_TV_PROPERTY_4;
            block.property4[0] = overscan->first;
            block.property4[1] = overscan->second;
        }
        // When both options are given, the single change is reported under the name --standard.
        put(standard ? "--standard" : "--overscan", OVO_GUID_TV_STANDARD, block);
    }
    // An empty mask means no --property was given. A refusal of the first record keeps this one
    // from being sent.
    if (!refusal && picture.propertyMask != 0) {
        picture.displayBit = display.bit;
        put("--property", OVO_GUID_TV_PICTURE_PROPERTIES, picture);
    }
    if (!changes.empty()) report.json["changes"] = changes;

    // Read after the changes, so the values shown are those the driver reports now and not the
    // ones asked for.
    const TvState state = Read(driver, display);
    // Neither record answers: not a TV output, or a driver without them.
    const bool unreadable = !state.standardRead.ok() && !state.pictureRead.ok();
    // AddState normally writes these two outcomes; it is skipped here, so they are added directly.
    if (unreadable) {
        report.json["standardRead"] = state.standardRead.Json();
        report.json["pictureRead"] = state.pictureRead.Json();
    } else {
        AddState(report, display, state);
    }
    // A refused change is reported ahead of an unreadable state, since it is the first thing that
    // went wrong.
    if (refusal) return report.Refuse(refusal->first, refusal->second);
    if (unreadable) return report.Refuse("tv " + args.display, state.standardRead);
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    // Shared with the callback, which runs after this function has returned.
    auto args = std::make_shared<TvArgs>();
    CLI::App* tv = app.add_subcommand("tv", "show a TV output's standard, overscan and picture properties, or set them");
    tv->add_option("display", args->display, kDisplayArgHelp)->required();
    tv->add_option("--standard", args->standard, "set the TV standard: ntsc-m, ntsc-j, pal-b, pal-d, pal-i, pal-m, "
                                                 "secam or a single bit such as 0x100");
    tv->add_option("--overscan", args->overscan, "set the overscan: X,Y");
    tv->add_option("--property", args->properties, "set picture property N (1 to 7) to VALUE: N=VALUE; repeatable");
    Bind(tv, context, [&context, args] { return RunTv(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "tv");

}  // namespace kelp::ovoctl
