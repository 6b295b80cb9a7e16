// rotate DISPLAY 0|90|180|270 and rotation on|off [DISPLAY]: turning one
// display (catalog row 20) and switching rotation as a whole (row 21).
//
//   ovoctl rotate 1 90        the second display turned by 90 degrees
//   ovoctl rotation off       every turned display upright, rotation off
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_rotate.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/vocabulary.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {

// Turns one display and switches rotation on or off, through the driver's rotation and
// rotation-switch blocks. Both commands first resolve the user's display argument against the
// session's list, then put a block and read the driver's state back, since an accepted Put does
// not prove that the display turned. RunRotate also reads the allowed rotations beforehand and
// refuses what the display does not take without sending anything. ReadRotation serves both
// commands: it clears the block and names the display by its bit, so nothing from an earlier
// answer is sent along.
Outcome ReadRotation(IOVODriver& driver, std::uint32_t bit, OVO_DISPLAY_ROTATION_DATA& block) {
    block = OVO_DISPLAY_ROTATION_DATA{};
    block.display = bit;
    return Get(driver, OVO_GUID_DISPLAY_ROTATION, block);
}

}  // namespace

Report RunRotate(Context& context, const RotateArgs& args) {
    // The degrees become the driver's rotation bit here, the form that is tested against the
    // allowed set and put in the block.
    const std::uint32_t wanted = ParseRotation(std::to_string(args.degrees), "rotate: the rotation");
    Session& session = context.session();
    IOVODriver& driver = session.driver();
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(session));
    Report report;
    report.json = {{"display", DisplayJson(display)}, {"requested", args.degrees}};
    // Only a display of the arrangement in force is turned; row 20 would
    // answer one outside it with nothing allowed, which reads as a display
    // that cannot turn.
    const OVO_DISPLAY_CONFIG config = ReadCurrentConfig(driver);
    bool active = false;
    // Paths beyond the mode's display count do not count as active, even when they hold a display
    // bit. The second bound keeps the index inside the array.
    for (std::size_t i = 0; i < DisplaysOf(config.operatingMode) && i < kOvoDisplayConfigPaths; ++i) {
        active = active || config.paths[i].displayBit == display.bit;
    }
    if (!active) {
        return report.Fail(Exit::Usage, "display " + args.display +
                                            " is not active: only a display of the arrangement in force can be "
                                            "turned (ovoctl config set)");
    }

    OVO_DISPLAY_ROTATION_DATA before{};
    const Outcome read = ReadRotation(driver, display.bit, before);
    if (!read.ok()) {
        report.json.update(read.Json());
        return report.Refuse("reading the rotation", read);
    }
    // Stored before the checks below, so their refusals also tell in JSON what the display takes.
    report.json["allowed"] = RotationSetText(before.allowed);
    // Asking the apply for a rotation the display does not offer would only
    // bring back the one it has: refused here, nothing sent.
    if (before.allowed == 0) {
        return report.Fail(Exit::Refused, "display " + args.display +
                                              " offers no rotation: the driver does not turn it, or rotation is "
                                              "switched off (ovoctl rotations shows which; ovoctl rotation on)");
    }
    // allowed is a set of bits and wanted is one of them, so a zero result means that this
    // rotation is missing from the set.
    if ((before.allowed & wanted) == 0) {
        return report.Fail(Exit::Refused, "display " + args.display + " cannot be turned to " +
                                              std::to_string(args.degrees) + " degrees (it takes: " +
                                              RotationSetText(before.allowed) + ")");
    }

    OVO_DISPLAY_ROTATION_DATA block{};
    block.display = display.bit;
    block.rotation = wanted;
    const Outcome put = Put(driver, OVO_GUID_DISPLAY_ROTATION, block);
    // The Put's fields go in first and the command's own are laid over them, so display, requested
    // and allowed survive if a name occurs in both.
    nlohmann::json out = put.Json();
    out.update(report.json);
    report.json = std::move(out);
    if (!put.ok()) return report.Refuse("turning display " + args.display, put);

    OVO_DISPLAY_ROTATION_DATA after{};
    const bool readBack = ReadRotation(driver, display.bit, after).ok();
    // A failed read gives -1, which equals none of the four accepted degree values, so an
    // unconfirmed turn is not reported as done.
    const int now = readBack ? DegreesOf(after.rotation) : -1;
    if (readBack) report.json["rotation"] = now;
    if (now != args.degrees) {
        report.json["error"] = "the display stayed at " + std::to_string(now) + " degrees";
        return report.Fail(Exit::Refused, "display " + args.display + " stayed at " + std::to_string(now) + " degrees");
    }
    report.Printf("Display %zu (bit %s) turned to %d degrees\n", display.index, Hex32(display.bit).c_str(), now);
    return report;
}

Report RunRotation(Context& context, const RotationSwitchArgs& args) {
    // Every word other than "on" means off here; the command line admits just the two words.
    const bool on = args.state == "on";
    Session& session = context.session();
    IOVODriver& driver = session.driver();
    const std::vector<DisplayRef> displays = ListDisplays(session);

    // Switching off turns a display upright first, one display per call: the
    // named one, else every display that is turned.
    std::vector<DisplayRef> targets;
    if (!args.display.empty()) {
        targets.push_back(ParseDisplayArg(args.display, displays));
    } else if (!on) {
        for (const DisplayRef& display : displays) {
            OVO_DISPLAY_ROTATION_DATA rotation{};
            // A display counts as turned when its rotation is neither 0 nor OVO_ROTATION_NONE. One
            // whose rotation cannot be read is passed over.
            if (ReadRotation(driver, display.bit, rotation).ok() && rotation.rotation != 0 &&
                rotation.rotation != OVO_ROTATION_NONE) {
                targets.push_back(display);
            }
        }
    }
    // The switch is sent in a block that names a display, so one is needed even when none has to
    // be turned: for "on" without DISPLAY, or "off" with every display upright. The first one
    // listed serves.
    if (targets.empty() && !displays.empty()) targets.push_back(displays.front());

    Report report;
    nlohmann::json upright = nlohmann::json::array();
    Outcome last;
    for (const DisplayRef& display : targets) {
        OVO_ROTATION_SWITCH_DATA block{};
        block.display = display.bit;
        block.enabled = on ? 1 : 0;
        last = Put(driver, OVO_GUID_ROTATION_SWITCH, block);
        // Stops at the first refusal. Displays handled before it stay switched, and the JSON lists
        // them under upright.
        if (!last.ok()) break;
        if (!on) upright.push_back(DisplayJson(display));
    }
    // Holds the answer to the last call made, which is the refused one if the loop stopped early.
    report.json = last.Json();
    if (!on) report.json["upright"] = upright;
    if (!last.ok()) return report.Refuse(std::string("switching rotation ") + (on ? "on" : "off"), last);

    OVO_ROTATION_SWITCH_DATA state{};
    const bool readBack = Get(driver, OVO_GUID_ROTATION_SWITCH, state).ok();
    // Reports the driver's own state, not the requested one; the field is left out when the state
    // cannot be read.
    if (readBack) report.json["enabled"] = state.enabled != 0;
    report.Printf("Rotation %s\n", readBack && state.enabled != 0 ? "on" : "off");
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    // Held by shared pointer because the parser writes into it, and the bound command reads it,
    // after Setup has returned.
    auto rotateArgs = std::make_shared<RotateArgs>();
    CLI::App* rotate = app.add_subcommand("rotate", "turn a display: 0, 90, 180 or 270 degrees");
    rotate->add_option("DISPLAY", rotateArgs->display, kDisplayArgHelp)->required();
    // The check refuses other angles while the command line is parsed, before RunRotate asks the
    // driver anything.
    rotate->add_option("degrees", rotateArgs->degrees, "0, 90, 180 or 270")
        ->required()
        ->check(CLI::IsMember({0, 90, 180, 270}));
    Bind(rotate, context, [&context, rotateArgs] { return RunRotate(context, *rotateArgs); });

    auto switchArgs = std::make_shared<RotationSwitchArgs>();
    CLI::App* rotation =
        app.add_subcommand("rotation", "switch rotation on or off (off turns turned displays upright first)");
    rotation->add_option("state", switchArgs->state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
    rotation->add_option("DISPLAY", switchArgs->display, "only this display is turned upright when switching off");
    Bind(rotation, context, [&context, switchArgs] { return RunRotation(context, *switchArgs); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "rotate", "rotation");

}  // namespace kelp::ovoctl
