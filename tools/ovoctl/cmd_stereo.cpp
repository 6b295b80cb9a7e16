// stereo DISPLAY modes: the 3D modes one display offers and whether 3D is on
// (catalog row 91).
// stereo DISPLAY|all on|off: switches 3D on, in the display's mode or the one
// --mode names, or off again, bringing back the mode and scaling the display
// had before (row 92).
//
//   ovoctl stereo 1 modes
//   ovoctl stereo 1 on --mode 1920x1080@120
//   ovoctl stereo all off
#include "tools/ovoctl/cmd_stereo.h"

#include "kelpdev/operations.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/vocabulary.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace kelp::ovoctl {
namespace {

// Answers two requests about stereoscopic output through two driver records: one lists a display's
// 3D modes with the format in force, the other carries the switch. RunStereo rejects impossible
// argument combinations before it asks for the session, resolves the display and then hands over
// to Modes or Switch. After a switch the modes record is read again, so the report can show the
// driver's state and not just the request. Throughout, a format other than OVO_S3D_FORMAT_NONE
// counts as 3D being on.
bool On(std::uint32_t formatInForce) { return formatInForce != OVO_S3D_FORMAT_NONE; }

// Clears the caller's block before setting the display bit, so nothing from an earlier use goes to
// the driver. The block's contents count only when the returned Outcome is ok.
Outcome ReadModes(IOVODriver& driver, std::uint32_t bit, OVO_S3D_MODES_DATA& block) {
    block = OVO_S3D_MODES_DATA{};
    block.displayBit = bit;
    return Get(driver, OVO_GUID_S3D_MODES, block);
}

// The call's JSON and the display go into the report before the outcome is checked, so a refusal
// still says which display was asked and what the driver returned.
Report Modes(IOVODriver& driver, const DisplayRef& display) {
    Report report;
    OVO_S3D_MODES_DATA block;
    const Outcome get = ReadModes(driver, display.bit, block);
    report.json = get.Json();
    report.json["display"] = DisplayJson(display);
    if (!get.ok()) return report.Refuse("3D modes of display " + std::to_string(display.index), get);

    nlohmann::json modes = nlohmann::json::array();
    // Both limits are needed: count comes from the driver, and a count above kOvoS3dModes would
    // run past the end of block.modes.
    for (std::uint32_t i = 0; i < block.count && i < kOvoS3dModes; ++i) {
        const OVO_S3D_MODE_ENTRY& m = block.modes[i];
        modes.push_back({{"width", m.width},
                         {"height", m.height},
                         {"refresh", m.refreshRate},
                         {"bits", m.colorDepth},
                         {"values", {m.formatValues[0], m.formatValues[1], m.formatValues[2]}}});
    }
    report.json["on"] = On(block.formatInForce);
    report.json["state"] = block.state;
    report.json["formatInForce"] = block.formatInForce;
    report.json["modes"] = modes;

    // The text output prints the word "none" for the no-format value, while the JSON keeps the raw
    // number.
    const std::string format = On(block.formatInForce) ? std::to_string(block.formatInForce) : "none";
    report.Printf("Display %zu (bit %s): 3D %s, format in force %s, driver state %u\n", display.index,
                  Hex32(display.bit).c_str(), On(block.formatInForce) ? "on" : "off", format.c_str(), block.state);
    // A display without 3D modes is a valid answer and not a failure; the JSON already holds an
    // empty array by now.
    if (modes.empty()) {
        report.Line("  no 3D modes");
        return report;
    }
    report.Printf("  %-11s %-4s %-4s %s\n", "MODE", "HZ", "BITS", "FORMAT VALUES");
    // Uses the same bounds as the JSON loop, so the table and the array list the same entries.
    for (std::uint32_t i = 0; i < block.count && i < kOvoS3dModes; ++i) {
        const OVO_S3D_MODE_ENTRY& m = block.modes[i];
        report.Printf("  %-11s %-4u %-4u %u %u %u\n", ModeString(m.width, m.height).c_str(), m.refreshRate,
                      m.colorDepth, m.formatValues[0], m.formatValues[1], m.formatValues[2]);
    }
    return report;
}

// After a switch of every display: where 3D is on now. Some displays may
// have switched while another refused.
void AddEveryDisplay(Report& report, Session& session) {
    nlohmann::json states = nlohmann::json::array();
    for (const DisplayRef& display : ListDisplays(session)) {
        OVO_S3D_MODES_DATA now;
        // A display whose record cannot be read is left out of both the JSON and the text; the
        // others are still listed.
        if (!ReadModes(session.driver(), display.bit, now).ok()) continue;
        nlohmann::json state = DisplayJson(display);
        state["on"] = On(now.formatInForce);
        state["formatInForce"] = now.formatInForce;
        states.push_back(state);
        report.Printf("Display %zu (bit %s): 3D %s\n", display.index, Hex32(display.bit).c_str(),
                      On(now.formatInForce) ? "on" : "off");
    }
    report.json["displays"] = states;
}

// An empty `display` means every display. That case ends after listing them all, while a single
// display goes on to have its format, mode and scaling read back.
Report Switch(Session& session, const StereoArgs& args, const std::optional<DisplayRef>& display, bool on) {
    IOVODriver& driver = session.driver();
    OVO_S3D_SWITCH_DATA block{};
    block.displayBit = display ? display->bit : OVO_S3D_ALL_DISPLAYS;
    block.command = args.command;
    block.on = on ? 1 : 0;
    block.format = args.format;
    // Without --mode the size, refresh rate and colour depth stay zero, which leaves the choice of
    // mode to the driver.
    if (!args.mode.empty()) {
        const ModeText mode = ParseModeText(args.mode, "--mode");
        block.width = mode.width;
        block.height = mode.height;
        // The block takes whole hertz, so a fractional rate is rounded to the nearest: 119.88
        // becomes 120 and 23.976 becomes 24. A mode without a rate sends 0.
        block.refreshRate = mode.refresh ? static_cast<std::uint32_t>(std::lround(*mode.refresh)) : 0;
        block.colorDepth = 32;
    }
    Report report;
    const Outcome put = Put(driver, OVO_GUID_S3D_SWITCH, block);
    report.json = put.Json();
    report.json["display"] = display ? DisplayJson(*display) : nlohmann::json("all");
    report.json["on"] = on;
    if (!display) {
        // Runs before the outcome is checked, so that a refused switch also shows where each
        // readable display stands.
        AddEveryDisplay(report, session);
        if (!put.ok()) return report.Refuse("stereo all " + args.action, put);
        return report;
    }
    if (!put.ok()) return report.Refuse("stereo " + args.display + " " + args.action, put);
    // The request never sets scaling, so anything other than zero here was put into the block
    // during the call.
    report.json["scaling"] = block.scaling;

    // What is in force now: the driver may have found 3D on or off already.
    OVO_S3D_MODES_DATA now;
    // A failed read here does not undo the switch, which has already succeeded. The text then says
    // "on asked" or "off asked" instead of claiming a state.
    const bool known = ReadModes(driver, display->bit, now).ok();
    if (known) report.json["formatInForce"] = now.formatInForce;
    report.Printf("Display %zu (bit %s): 3D %s", display->index, Hex32(display->bit).c_str(),
                  known ? (On(now.formatInForce) ? "on" : "off") : (on ? "on asked" : "off asked"));
    if (known && On(now.formatInForce)) report.Printf(", format %u", now.formatInForce);
    const CurrentConfig current = ReadConfig(driver);
    // The test of current.ok() sits in the loop condition, so a failed configuration read, like a
    // display with no active path, just leaves the mode off the line.
    for (std::size_t i = 0; current.ok() && i < kOvoDisplayConfigPaths; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& path = current.config.paths[i];
        if (path.displayBit != display->bit) continue;
        // Scaling is kept in an array beside the paths, so it must be read with the index of the
        // matching path.
        const std::uint32_t scaling = current.config.scaling[i];
        report.json["mode"] = {{"width", path.width},
                               {"height", path.height},
                               {"refresh", path.refreshRate},
                               {"bits", path.colorDepth},
                               {"scaling", scaling},
                               {"scalingName", ScalingText(scaling)}};
        report.Printf(", %ux%u %u Hz %u bits, scaling %s", path.width, path.height, path.refreshRate,
                      path.colorDepth, ScalingText(scaling).c_str());
    }
    // Ends the line that the Printf calls above built up piece by piece.
    report.Line("");
    return report;
}

}  // namespace

Report RunStereo(Context& context, const StereoArgs& args) {
    if (args.action != "on" && args.action != "off" && args.action != "modes") {
        throw UsageError("stereo: " + Quoted(args.action) + " is none of modes, on, off");
    }
    const bool all = args.display == "all";
    if (all && args.action == "modes") throw UsageError("stereo modes: name one display, not all");
    // The format is compared with its default, so only a value that differs from it counts as
    // given with off or modes.
    if (args.action != "on" && (!args.mode.empty() || args.format != OVO_S3D_FORMAT_NONE)) {
        throw UsageError("stereo: --mode and --format go with on");
    }
    Session& session = context.session();
    std::optional<DisplayRef> display;
    // For "all" the optional stays empty, which Switch reads as every display. Dereferencing it
    // for modes below is sound because "all" with modes was rejected above.
    if (!all) display = ParseDisplayArg(args.display, ListDisplays(session));
    if (args.action == "modes") return Modes(session.driver(), *display);
    return Switch(session, args, display, args.action == "on");
}

namespace {

void Setup(CLI::App& app, Context& context) {
    // The options write into this object during parsing and the callback reads it later, after
    // Setup has returned; the shared pointer captured by value keeps it alive until then.
    auto args = std::make_shared<StereoArgs>();
    CLI::App* stereo = app.add_subcommand("stereo", "list a display's 3D modes, or switch 3D on or off");
    stereo->add_option("DISPLAY", args->display, std::string(kDisplayArgHelp) + ", or all (on and off)")->required();
    stereo->add_option("action", args->action, "modes, on or off")->required();
    stereo->add_option("--mode", args->mode, "on: the 3D mode, WIDTHxHEIGHT[@HZ] (default: the display's own)");
    stereo->add_option("--format", args->format, "on: the 3D format to ask the driver for (default 63, none)");
    stereo->add_option("--command", args->command, "the driver's command word (default 0)");
    Bind(stereo, context, [&context, args] { return RunStereo(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "stereo");

}  // namespace kelp::ovoctl
