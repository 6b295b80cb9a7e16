// stereo DISPLAY modes: the 3D modes one display offers and whether 3D is on
// (catalog row 91).
// stereo DISPLAY on|off: switches 3D on, in the display's mode or the one
// --mode names, or off again, bringing back the mode and scaling the display
// had before (row 92). DISPLAY "all" switches every active display.
#include "kelpdev/operations.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/driver_report.h"
#include "tools/ovoctl/ovoctl.h"

#include <cmath>
#include <optional>
#include <cstdio>
#include <string>

namespace kelp::ovoctl {
namespace {

struct StereoArgs {
    std::string display;
    std::string action;
    std::string mode;
    std::uint32_t format = OVO_S3D_FORMAT_NONE;
    std::uint32_t command = 0;
};

std::string FormatText(std::uint32_t format) {
    return format == OVO_S3D_FORMAT_NONE ? "none" : std::to_string(format);
}

// Asks row 91 for the display's 3D modes.
Outcome ReadModes(Session& session, std::uint32_t bit, OVO_S3D_MODES_DATA& block) {
    block = OVO_S3D_MODES_DATA{};
    block.displayBit = bit;
    GUID guid = OVO_GUID_S3D_MODES;
    const HRESULT hr = session.driver().GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    return OutcomeOf(hr, block);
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

void RunModes(Context& context, const DisplayRef& display) {
    Session& session = context.session();
    OVO_S3D_MODES_DATA block;
    const Outcome outcome = ReadModes(session, display.bit, block);
    const bool ok = Accept(context, "stereo modes", outcome);
    if (context.options.json) {
        nlohmann::json out = {{"display", DisplayJson(display)}, {"get", outcome.Json()}};
        if (ok) out.update(ModesJson(block));
        if (!ok) out["error"] = outcome.Json()["error"];
        PrintJson(out);
        return;
    }
    if (!ok) return;
    std::printf("Display %zu (bit %s): 3D %s, format in force %s, driver state %u\n", display.index,
                Hex32(display.bit).c_str(), block.formatInForce != OVO_S3D_FORMAT_NONE ? "on" : "off",
                FormatText(block.formatInForce).c_str(), block.state);
    if (block.count == 0) {
        std::printf("  no 3D modes\n");
        return;
    }
    std::printf("  %-11s %-4s %-4s %s\n", "MODE", "HZ", "BITS", "FORMAT VALUES");
    for (std::uint32_t i = 0; i < block.count && i < kOvoS3dModes; ++i) {
        const OVO_S3D_MODE_ENTRY& m = block.modes[i];
        const std::string size = std::to_string(m.width) + "x" + std::to_string(m.height);
        std::printf("  %-11s %-4u %-4u %u %u %u\n", size.c_str(), m.refreshRate, m.colorDepth, m.formatValues[0],
                    m.formatValues[1], m.formatValues[2]);
    }
}

void RunSwitch(Context& context, const StereoArgs& args, const DisplayRef* display, bool on) {
    OVO_S3D_SWITCH_DATA block{};
    block.displayBit = display != nullptr ? display->bit : OVO_S3D_ALL_DISPLAYS;
    block.command = args.command;
    block.on = on ? 1 : 0;
    block.format = args.format;
    if (!args.mode.empty()) {
        const ModeText mode = ParseModeText(args.mode, "--mode");
        if (mode.width == 0 || mode.height == 0) throw UsageError("--mode: the size must not be 0");
        block.width = mode.width;
        block.height = mode.height;
        block.refreshRate = mode.refresh ? static_cast<std::uint32_t>(std::lround(*mode.refresh)) : 0;
        block.colorDepth = 32;
    }
    Session& session = context.session();
    GUID guid = OVO_GUID_S3D_SWITCH;
    const HRESULT hr = session.driver().PutDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    const Outcome outcome = OutcomeOf(hr, block);
    const std::string what = "stereo " + args.display + " " + args.action;
    const bool ok = Accept(context, what, outcome);

    // What is in force now, for one display.
    OVO_S3D_MODES_DATA now;
    const bool known = ok && display != nullptr && ReadModes(session, display->bit, now).ok();
    std::optional<OVO_DISPLAY_CONFIG_PATH> path;
    std::uint32_t scaling = 0;
    if (ok && display != nullptr) {
        const OVO_DISPLAY_CONFIG config = ReadCurrentConfig(session.driver());
        for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) {
            if (config.paths[i].displayBit != display->bit) continue;
            path = config.paths[i];
            scaling = config.scaling[i];
        }
    }

    if (context.options.json) {
        nlohmann::json out = {{"display", display != nullptr ? DisplayJson(*display) : nlohmann::json("all")},
                              {"on", on},
                              {"put", outcome.Json()}};
        if (!ok) out["error"] = outcome.Json()["error"];
        if (ok) out["scaling"] = block.scaling;
        if (known) out["formatInForce"] = now.formatInForce;
        if (path) {
            out["mode"] = {{"width", path->width},
                           {"height", path->height},
                           {"refresh", path->refreshRate},
                           {"bits", path->colorDepth},
                           {"scaling", scaling}};
        }
        PrintJson(out);
        return;
    }
    if (!ok) return;
    if (display == nullptr) {
        std::printf("3D switched %s on every active display\n", on ? "on" : "off");
        return;
    }
    std::printf("Display %zu (bit %s): 3D %s", display->index, Hex32(display->bit).c_str(),
                known ? (now.formatInForce != OVO_S3D_FORMAT_NONE ? "on" : "off") : (on ? "on asked" : "off asked"));
    if (known && now.formatInForce != OVO_S3D_FORMAT_NONE) std::printf(", format %u", now.formatInForce);
    if (path) {
        std::printf(", %ux%u %u Hz %u bits, scaling %u", path->width, path->height, path->refreshRate,
                    path->colorDepth, scaling);
    }
    std::printf("\n");
}

void RunStereo(Context& context, const StereoArgs& args) {
    if (args.action != "on" && args.action != "off" && args.action != "modes") {
        throw UsageError("stereo: '" + args.action + "' is none of on, off, modes");
    }
    const bool all = args.display == "all";
    if (all && args.action == "modes") throw UsageError("stereo modes: name one display, not all");
    if (args.action != "on" && (!args.mode.empty() || args.format != OVO_S3D_FORMAT_NONE)) {
        throw UsageError("stereo: --mode and --format go with on");
    }
    if (all) {
        RunSwitch(context, args, nullptr, args.action == "on");
        return;
    }
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(context.session()));
    if (args.action == "modes") {
        RunModes(context, display);
    } else {
        RunSwitch(context, args, &display, args.action == "on");
    }
}

void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<StereoArgs>();
    CLI::App* stereo = app.add_subcommand("stereo", "list a display's 3D modes, or switch 3D on or off");
    stereo->add_option("display", args->display, std::string(kDisplayArgHelp) + ", or all (on and off)")->required();
    stereo->add_option("action", args->action, "modes, on or off")->required();
    stereo->add_option("--mode", args->mode, "on: the 3D mode, WIDTHxHEIGHT[@HZ] (default: the display's own)");
    stereo->add_option("--format", args->format, "on: the 3D format to ask the driver for (default 63, none)");
    stereo->add_option("--command", args->command, "the driver's command word (default 0)");
    stereo->callback([&context, args] { RunStereo(context, *args); });
}

OVOCTL_COMMANDS(Setup);

}  // namespace
}  // namespace kelp::ovoctl
