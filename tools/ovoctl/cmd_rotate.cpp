// rotate DISPLAY 0|90|180|270 and rotation on|off [DISPLAY]: turning one
// display (catalog row 20) and switching rotation as a whole (row 21).
//
//   ovoctl rotate 1 90        the second display turned by 90 degrees
//   ovoctl rotation off       every turned display upright, rotation off
#include "kelpdev/operations.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/driver_report.h"
#include "tools/ovoctl/ovoctl.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {

// Two subcommands drive the rotation blocks of the driver. `rotate` resolves one display, reads
// which angles it allows, refuses an angle outside that set without sending anything, then puts
// the new angle and reads it back to see what took effect. `rotation` picks the displays to
// address, sends one switch block for each until one is refused, and reads the switch back. Both
// send zeroed blocks through Call, and Accept on the resulting Outcome decides whether the run
// goes on. The Context carries the exit code and the choice between JSON and text.
struct Rotation {
    std::uint32_t flag;
    int degrees;
};
constexpr Rotation kRotations[] = {{OVO_ROTATION_NONE, 0}, {OVO_ROTATION_90, 90}, {OVO_ROTATION_180, 180},
                                   {OVO_ROTATION_270, 270}};

// -1 for a value that is no rotation (a display outside the arrangement
// reads 0).
int DegreesOf(std::uint32_t flag) {
    for (const Rotation& r : kRotations) {
        // The match is exact and not a bit test, so a value with two flags set gives -1 and not
        // the first of them.
        if (r.flag == flag) return r.degrees;
    }
    return -1;
}

// Tests each flag as a bit of the set, in table order, so the angles come out ascending: a set
// with the 0 and 180 flags gives "0,180".
std::string DegreeList(std::uint32_t set) {
    std::string text;
    for (const Rotation& r : kRotations) {
        if ((set & r.flag) == 0) continue;
        if (!text.empty()) text += ",";
        text += std::to_string(r.degrees);
    }
    return text.empty() ? "none" : text;
}

// One block serves both directions: the driver reads the request from it and writes the answer
// into it. The size is taken from the block's type, so the caller must pass the real structure and
// not a base or a pointer.
template <typename Block>
HRESULT Call(IOVODriver& driver, bool put, const GUID& id, Block& block) {
    GUID guid = id;
    auto* bytes = reinterpret_cast<unsigned char*>(&block);
    return put ? driver.PutDeviceData(&guid, sizeof block, bytes) : driver.GetDeviceData(&guid, sizeof block, bytes);
}

// Wipes the caller's block first, so that only the display bit goes in and nothing of an earlier
// answer is left. The fields are an answer only when the returned Outcome is ok.
Outcome ReadRotation(IOVODriver& driver, std::uint32_t bit, OVO_DISPLAY_ROTATION_DATA& block) {
    block = OVO_DISPLAY_ROTATION_DATA{};
    block.display = bit;
    return OutcomeOf(Call(driver, false, OVO_GUID_DISPLAY_ROTATION, block), block);
}

// A refusal the tool finds itself (nothing was sent): exit code 3 with the
// reason, in the JSON as its "error".
void Refuse(Context& context, const std::string& reason, nlohmann::json out) {
    context.exitCode = kExitRefused;
    if (context.options.json) {
        out["error"] = reason;
        PrintJson(out);
    } else {
        std::fprintf(stderr, "ovoctl: %s\n", reason.c_str());
    }
}

// Filled by the command line parser; Setup limits `degrees` to the four angles of kRotations.
struct RotateArgs {
    std::string display;
    int degrees = 0;
};

void RunRotate(Context& context, const RotateArgs& args) {
    // Holds the flag of the asked angle, such as OVO_ROTATION_90 for 90. If no angle matched it
    // would stay 0, and the test against the allowed set below would refuse it.
    std::uint32_t wanted = 0;
    for (const Rotation& r : kRotations) {
        if (r.degrees == args.degrees) wanted = r.flag;
    }
    Session& session = context.session();
    IOVODriver& driver = session.driver();
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(session));
    nlohmann::json out = {{"display", DisplayJson(display)}, {"requested", args.degrees}};

    OVO_DISPLAY_ROTATION_DATA before{};
    const Outcome read = ReadRotation(driver, display.bit, before);
    if (!Accept(context, "reading the rotation", read)) {
        if (context.options.json) PrintJson(read.Json());
        return;
    }
    out["allowed"] = DegreeList(before.allowed);
    // Asking the apply for a rotation the display does not offer would only
    // bring back the one it has.
    if (before.allowed == 0) {
        // The empty set has its own refusal ahead of the general one, which could only say that
        // the display takes "none" and not how to switch rotation on.
        Refuse(context,
               "display " + args.display +
                   " offers no rotation: the driver does not turn it, or rotation was never switched on "
                   "(ovoctl rotation on)",
               out);
        return;
    }
    // With 0 and 180 allowed and 90 asked, the two sets share no bit and the message ends in "it
    // takes: 0,180".
    if ((before.allowed & wanted) == 0) {
        Refuse(context,
               "display " + args.display + " cannot be turned to " + std::to_string(args.degrees) +
                   " degrees (it takes: " + DegreeList(before.allowed) + ")",
               out);
        return;
    }

    // A fresh block and not `before`, so the put carries the display and the angle and none of the
    // values read earlier.
    OVO_DISPLAY_ROTATION_DATA block{};
    block.display = display.bit;
    block.rotation = wanted;
    const Outcome put = OutcomeOf(Call(driver, true, OVO_GUID_DISPLAY_ROTATION, block), block);
    const bool ok = Accept(context, "turning display " + args.display, put);

    OVO_DISPLAY_ROTATION_DATA after{};
    // The read-back runs only after an accepted put; `after` is zero otherwise and must not be
    // used.
    const bool readBack = ok && ReadRotation(driver, display.bit, after).ok();
    const int now = readBack ? DegreesOf(after.rotation) : -1;
    // An accepted put is not enough for success: 90 asked and 0 read back ends with kExitRefused.
    if (ok && now != args.degrees) context.exitCode = kExitRefused;
    if (context.options.json) {
        nlohmann::json result = put.Json();
        // The keys of `out` are laid over those of the put's own report, so a key both have keeps
        // the value from `out`.
        result.update(out);
        if (readBack) result["rotation"] = now;
        if (ok && now != args.degrees) result["error"] = "the display stayed at " + std::to_string(now) + " degrees";
        PrintJson(result);
        return;
    }
    if (!ok) return;
    if (now != args.degrees) {
        std::fprintf(stderr, "ovoctl: display %s stayed at %d degrees\n", args.display.c_str(), now);
        return;
    }
    std::printf("Display %zu (bit %s) turned to %d degrees\n", display.index, Hex32(display.bit).c_str(), now);
}

struct SwitchArgs {
    std::string state;
    std::string display;
};

// Chooses the targets, sends the switch once for each, then reports the state read back. An empty
// `display` means that none was named.
void RunRotation(Context& context, const SwitchArgs& args) {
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
            // A display that cannot be read is passed over. Both 0 and OVO_ROTATION_NONE count as
            // not turned, so of three displays at 0, 90 and 180 degrees the last two become
            // targets.
            if (ReadRotation(driver, display.bit, rotation).ok() && rotation.rotation != 0 &&
                rotation.rotation != OVO_ROTATION_NONE) {
                targets.push_back(display);
            }
        }
    }
    // The switch is sent inside the target loop, so with no target it would never reach the
    // driver. The first display fills in when none was named and none is turned.
    if (targets.empty() && !displays.empty()) targets.push_back(displays.front());

    nlohmann::json upright = nlohmann::json::array();
    Outcome last;
    for (const DisplayRef& display : targets) {
        OVO_ROTATION_SWITCH_DATA block{};
        block.display = display.bit;
        block.enabled = on ? 1 : 0;
        last = OutcomeOf(Call(driver, true, OVO_GUID_ROTATION_SWITCH, block), block);
        // The first refusal ends the loop and stays in `last`. If the second of three displays is
        // refused, `upright` lists the first alone and the third is not asked.
        if (!Accept(context, std::string("switching rotation ") + (on ? "on" : "off"), last)) break;
        if (!on) upright.push_back(DisplayJson(display));
    }

    OVO_ROTATION_SWITCH_DATA state{};
    const bool readBack = last.ok() && OutcomeOf(Call(driver, false, OVO_GUID_ROTATION_SWITCH, state), state).ok();
    if (context.options.json) {
        nlohmann::json out = last.Json();
        if (readBack) out["enabled"] = state.enabled != 0;
        if (!on) out["upright"] = upright;
        PrintJson(out);
        return;
    }
    if (!last.ok()) return;
    std::printf("Rotation %s\n", readBack && state.enabled != 0 ? "on" : "off");
}

void Setup(CLI::App& app, Context& context) {
    // The options write into this object while parsing, after Setup has returned. The callback's
    // copy of the shared pointer keeps it alive until then.
    auto rotateArgs = std::make_shared<RotateArgs>();
    CLI::App* rotate = app.add_subcommand("rotate", "turn a display: 0, 90, 180 or 270 degrees");
    rotate->add_option("display", rotateArgs->display, kDisplayArgHelp)->required();
    rotate->add_option("degrees", rotateArgs->degrees, "0, 90, 180 or 270")
        ->required()
        ->check(CLI::IsMember({0, 90, 180, 270}));
    rotate->callback([&context, rotateArgs] { RunRotate(context, *rotateArgs); });

    auto switchArgs = std::make_shared<SwitchArgs>();
    CLI::App* rotation =
        app.add_subcommand("rotation", "switch rotation on or off (off turns turned displays upright first)");
    // RunRotation takes every text other than "on" as off, so this check is what keeps a mistyped
    // state from switching rotation off.
    rotation->add_option("state", switchArgs->state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
    rotation->add_option("display", switchArgs->display, "only this display is turned upright when switching off");
    rotation->callback([&context, switchArgs] { RunRotation(context, *switchArgs); });
}

OVOCTL_COMMANDS(Setup);

}  // namespace
}  // namespace kelp::ovoctl
