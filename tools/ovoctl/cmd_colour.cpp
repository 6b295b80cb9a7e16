// colour DISPLAY [--gamut on|off] [--level 1-5] [--option BYTE [--reapply]]:
// a display's colour as the driver keeps it: its colour capability words
// (catalog row 45), the colour-gamut correction the driver derives from the
// monitor's chromaticities with its enhancement level (row 99) and the
// driver's one-byte colour option (row 112). Without an option it shows
// them; the options set them first.
//
//   ovoctl colour 0 --gamut on --level 3
//   ovoctl colour 0 --option 1 --reapply   the configuration is set again after
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_monitor.h"
#include "tools/ovoctl/display_arg.h"

#include <memory>
#include <string>

namespace kelp::ovoctl {

Report RunColour(Context& context, const ColourArgs& args) {
    if (args.reapply && args.option < 0) throw UsageError("colour: --reapply goes with --option");
    if (args.gamut == "off" && args.level != 0) throw UsageError("colour: --level switches the gamut on, not off");
    if (args.level > kOvoColourLevelMax) throw UsageError("colour: --level is 1 to 5");
    if (args.option > 0xFF) throw UsageError("colour: --option is one byte, 0 to 255");
    Session& session = context.session();
    IOVODriver& driver = session.driver();
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(session));
    Report report;
    report.json = {{"display", DisplayJson(display)}};

    if (!args.gamut.empty() || args.level != 0) {
        OVO_COLOUR_GAMUT_DATA block{};
        block.displayBit = display.bit;
        block.on = args.gamut == "off" ? 0 : 1;
        // Switching off takes a level too; the lowest does nothing.
        block.level = args.level != 0 ? args.level : kOvoColourLevelMin;
        const Outcome put = Put(driver, OVO_GUID_COLOUR_GAMUT, block);
        if (!put.ok()) return report.Refuse("setting the colour gamut of display " + args.display, put);
    }
    if (args.option >= 0) {
        OVO_COLOUR_OPTION_DATA block{};
        block.value = static_cast<std::uint32_t>(args.option);
        block.reapply = args.reapply ? 1 : 0;
        const Outcome put = Put(driver, OVO_GUID_COLOUR_OPTION, block);
        if (!put.ok()) return report.Refuse("setting the colour option", put);
    }

    OVO_COLOUR_CAPABILITIES_DATA caps{};
    caps.displayBit = display.bit;
    if (const Outcome read = Get(driver, OVO_GUID_COLOUR_CAPABILITIES, caps); !read.ok()) {
        return report.Refuse("reading the colour capabilities", read);
    }
    OVO_COLOUR_GAMUT_DATA gamut{};
    gamut.displayBit = display.bit;
    if (const Outcome read = Get(driver, OVO_GUID_COLOUR_GAMUT, gamut); !read.ok()) {
        return report.Refuse("reading the colour gamut", read);
    }
    OVO_COLOUR_OPTION_DATA option{};
    if (const Outcome read = Get(driver, OVO_GUID_COLOUR_OPTION, option); !read.ok()) {
        return report.Refuse("reading the colour option", read);
    }
    report.json["capabilities"] = {caps.capabilities[0], caps.capabilities[1], caps.capabilities[2]};
    report.json["colourValue"] = gamut.colourValue;
    report.json["option"] = option.value;
    report.Printf("Display %zu (bit %s)\n", display.index, Hex32(display.bit).c_str());
    report.Printf("  %-14s %s %s %s\n", "capabilities", Hex32(caps.capabilities[0]).c_str(),
                  Hex32(caps.capabilities[1]).c_str(), Hex32(caps.capabilities[2]).c_str());
    report.Printf("  %-14s %u\n", "colour value", gamut.colourValue);
    report.Printf("  %-14s %u\n", "colour option", option.value);
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<ColourArgs>();
    CLI::App* colour = app.add_subcommand("colour", "show or set a display's colour gamut, level and colour option");
    colour->add_option("display", args->display, kDisplayArgHelp)->required();
    colour->add_option("--gamut", args->gamut, "switch the colour-gamut correction on or off")
        ->check(CLI::IsMember({"on", "off"}));
    colour->add_option("--level", args->level, "enhancement level, 1 to 5 (switches the correction on)");
    colour->add_option("--option", args->option, "the driver's colour option byte, 0 to 255");
    colour->add_flag("--reapply", args->reapply, "with --option: set the current configuration again after it");
    Bind(colour, context, [&context, args] { return RunColour(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "colour");

}  // namespace kelp::ovoctl
