// stereo DISPLAY modes: the 3D modes one display offers and whether 3D is on
// (catalog row 91).
// stereo DISPLAY on|off: switches 3D on, in the display's mode or the one
// --mode names, or off again, bringing back the mode and scaling the display
// had before (row 92). DISPLAY "all" switches every active display.
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_stereo.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/vocabulary.h"

#include <cmath>
#include <optional>
#include <cstdio>
#include <string>

namespace kelp::ovoctl {
namespace {

std::string FormatText(std::uint32_t format) {
    return format == OVO_S3D_FORMAT_NONE ? "none" : std::to_string(format);
}

// Asks row 91 for the display's 3D modes.
Outcome ReadModes(Session& session, std::uint32_t bit, OVO_S3D_MODES_DATA& block) {
    block = OVO_S3D_MODES_DATA{};
    block.displayBit = bit;
    return Get(session.driver(), OVO_GUID_S3D_MODES, block);
}

nlohmann::json ModesJson(const OVO_S3D_MODES_DATA& block) {
    nlohmann::json modes = nlohmann::json::array();
    for (std::uint32_t i = 0; i < block.count && i < kOvoS3dModes; ++i) {
        const OVO_S3D_MODE_ENTRY& m = block.modes[i];
        modes.push_back({{"width", m.width},
                         {"height", m.height},
                         {"refresh", m.refreshRate},
                         {"bits", m.colorDepth},
                         {"values", {m.formatValues[0], m.formatValues[1], m.formatValues[2]}}});
    }
    return {{"on", block.formatInForce != OVO_S3D_FORMAT_NONE},
            {"state", block.state},
            {"formatInForce", block.formatInForce},
            {"modes", modes}};
}

Report RunModes(Context& context, const DisplayRef& display) {
    Session& session = context.session();
    OVO_S3D_MODES_DATA block;
    const Outcome outcome = ReadModes(session, display.bit, block);
    Report report;
    report.json = {{"display", DisplayJson(display)}, {"get", outcome.Json()}};
    if (!outcome.ok()) return report.Refuse("stereo modes", outcome);
    report.json.update(ModesJson(block));
    report.Printf("Display %zu (bit %s): 3D %s, format in force %s, driver state %u\n", display.index,
                  Hex32(display.bit).c_str(), block.formatInForce != OVO_S3D_FORMAT_NONE ? "on" : "off",
                  FormatText(block.formatInForce).c_str(), block.state);
    if (block.count == 0) {
        report.Printf("  no 3D modes\n");
        return report;
    }
    report.Printf("  %-11s %-4s %-4s %s\n", "MODE", "HZ", "BITS", "FORMAT VALUES");
    for (std::uint32_t i = 0; i < block.count && i < kOvoS3dModes; ++i) {
        const OVO_S3D_MODE_ENTRY& m = block.modes[i];
        const std::string size = std::to_string(m.width) + "x" + std::to_string(m.height);
        report.Printf("  %-11s %-4u %-4u %u %u %u\n", size.c_str(), m.refreshRate, m.colorDepth, m.formatValues[0],
                      m.formatValues[1], m.formatValues[2]);
    }
    return report;
}

Report RunSwitch(Context& context, const StereoArgs& args, const DisplayRef* display, bool on) {
    OVO_S3D_SWITCH_DATA block{};
    block.displayBit = display != nullptr ? display->bit : OVO_S3D_ALL_DISPLAYS;
    block.command = args.command;
    block.on = on ? 1 : 0;
    block.format = args.format;
    if (!args.mode.empty()) {
        const ModeText mode = ParseModeText(args.mode, "--mode");
        block.width = mode.width;
        block.height = mode.height;
        block.refreshRate = mode.refresh ? static_cast<std::uint32_t>(std::lround(*mode.refresh)) : 0;
        block.colorDepth = 32;
    }
    Session& session = context.session();
    const Outcome outcome = Put(session.driver(), OVO_GUID_S3D_SWITCH, block);
    Report report;
    report.json = {{"display", display != nullptr ? DisplayJson(*display) : nlohmann::json("all")},
                   {"on", on},
                   {"put", outcome.Json()}};
    if (!outcome.ok()) return report.Refuse("stereo " + args.display + " " + args.action, outcome);

    // What is in force now, for one display.
    OVO_S3D_MODES_DATA now;
    const bool known = display != nullptr && ReadModes(session, display->bit, now).ok();
    std::optional<OVO_DISPLAY_CONFIG_PATH> path;
    std::uint32_t scaling = 0;
    if (display != nullptr) {
        const OVO_DISPLAY_CONFIG config = ReadCurrentConfig(session.driver());
        for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) {
            if (config.paths[i].displayBit != display->bit) continue;
            path = config.paths[i];
            scaling = config.scaling[i];
        }
    }
    report.json["scaling"] = block.scaling;
    if (known) report.json["formatInForce"] = now.formatInForce;
    if (path) {
        report.json["mode"] = {{"width", path->width},
                               {"height", path->height},
                               {"refresh", path->refreshRate},
                               {"bits", path->colorDepth},
                               {"scaling", scaling}};
    }
    if (display == nullptr) {
        report.Printf("3D switched %s on every active display\n", on ? "on" : "off");
        return report;
    }
    report.Printf("Display %zu (bit %s): 3D %s", display->index, Hex32(display->bit).c_str(),
                  known ? (now.formatInForce != OVO_S3D_FORMAT_NONE ? "on" : "off") : (on ? "on asked" : "off asked"));
    if (known && now.formatInForce != OVO_S3D_FORMAT_NONE) report.Printf(", format %u", now.formatInForce);
    if (path) {
        report.Printf(", %ux%u %u Hz %u bits, scaling %u", path->width, path->height, path->refreshRate,
                      path->colorDepth, scaling);
    }
    report.Printf("\n");
    return report;
}

}  // namespace

Report RunStereo(Context& context, const StereoArgs& args) {
    if (args.action != "on" && args.action != "off" && args.action != "modes") {
        throw UsageError("stereo: " + Quoted(args.action) + " is none of on, off, modes");
    }
    const bool all = args.display == "all";
    if (all && args.action == "modes") throw UsageError("stereo modes: name one display, not all");
    if (args.action != "on" && (!args.mode.empty() || args.format != OVO_S3D_FORMAT_NONE)) {
        throw UsageError("stereo: --mode and --format go with on");
    }
    if (all) return RunSwitch(context, args, nullptr, args.action == "on");
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(context.session()));
    if (args.action == "modes") return RunModes(context, display);
    return RunSwitch(context, args, &display, args.action == "on");
}

namespace {

void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<StereoArgs>();
    CLI::App* stereo = app.add_subcommand("stereo", "list a display's 3D modes, or switch 3D on or off");
    stereo->add_option("display", args->display, std::string(kDisplayArgHelp) + ", or all (on and off)")->required();
    stereo->add_option("action", args->action, "modes, on or off")->required();
    stereo->add_option("--mode", args->mode, "on: the 3D mode, WIDTHxHEIGHT[@HZ] (default: the display's own)");
    stereo->add_option("--format", args->format, "on: the 3D format to ask the driver for (default 63, none)");
    stereo->add_option("--command", args->command, "the driver's command word (default 0)");
    Bind(stereo, context, [&context, args] { return RunStereo(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup);

}  // namespace kelp::ovoctl
