// scaling DISPLAY: the scalings the driver supports for one active display
// in its current mode, the current one and the one it prefers (catalog row
// 14, the 144-byte Get).
// scale DISPLAY centre|full|aspect|custom:WxH: sets the display's scaling
// (row 14, Put) and shows what is in force afterwards.
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_scaling.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/vocabulary.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace kelp::ovoctl {
namespace {

// A display of the active configuration, and the scaling block that names
// it at its place, in its mode.
struct ScalingTarget {
    // The display as found from the user's argument; its bit is what the configuration's paths are
    // searched for.
    DisplayRef display;
    // Filled by TargetOf with the arrangement and the mode, but with no scaling chosen. It can be
    // sent as a query as it is, or copied and completed for a Put.
    OVO_DISPLAY_SCALING_DATA block{};
};

// Resolves the argument, finds the display's path in the current configuration and copies that
// path's mode into the block. Throws UsageError when the display is not active or its path has no
// selector here, so callers get a block that is ready to send.
ScalingTarget TargetOf(Session& session, const std::string& arg) {
    ScalingTarget target;
    target.display = ParseDisplayArg(arg, ListDisplays(session));
    const DisplayRef& display = target.display;

    const OVO_DISPLAY_CONFIG current = ReadCurrentConfig(session.driver());
    // The array's size is no valid index and stands for "not found".
    std::size_t path = kOvoDisplayConfigPaths;
    // A zero display bit ends the used paths.
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths && current.paths[i].displayBit != 0; ++i) {
        if (current.paths[i].displayBit == display.bit) path = i;
    }
    // A path must also lie within the display count of the operating mode. With a mode of one
    // display, a bit found at path 1 is not being shown.
    if (path >= kOvoDisplayConfigPaths || DisplaysOf(current.operatingMode) <= path) {
        throw UsageError("display " + arg + " (bit " + Hex32(display.bit) +
                         ") is not active: a display is scaled in the mode it shows (ovoctl config set)");
    }
    // The selection below covers paths 0 to 2: display1Selected for the first, displaySelected[0]
    // and displaySelected[1] for the next two.
    if (path >= 3) {
        throw UsageError("display " + arg + " (bit " + Hex32(display.bit) +
                         ") is not one of the first three active displays; scaling is asked in its mode");
    }
    // The arrangement's displays, and the one meant at its path.
    OVO_DISPLAY_SCALING_DATA& block = target.block;
    // Every path's bit is copied, zeros for unused ones included, so that the block describes the
    // whole arrangement and not just the display meant.
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) block.displayBits[i] = current.paths[i].displayBit;
    block.operatingMode = current.operatingMode;
    // The first display has a selector of its own, so the array is shifted by one: path 2 sets
    // displaySelected[1].
    if (path == 0) {
        block.display1Selected = 1;
    } else {
        block.displaySelected[path - 1] = 1;
    }
    block.queryDisplayBit = display.bit;
    block.width = current.paths[path].width;
    block.height = current.paths[path].height;
    block.refreshRate = current.paths[path].refreshRate;
    block.colour = current.paths[path].colorDepth;
    // Reduced to 0 or 1: a path value other than 1 is sent as not interlaced.
    block.interlaced = current.paths[path].interlaced == 1 ? 1 : 0;
    return target;
}

// Asks the driver about the target's scaling; the answer is in `block`.
Outcome Query(Session& session, OVO_DISPLAY_SCALING_DATA& block) {
    return Get(session.driver(), OVO_GUID_DISPLAY_SCALING, block);
}

// The scaling part of an answer, used for the state after a change. Index 2 of the custom arrays
// is the same slot that RunScale writes the requested size to.
nlohmann::json AnswerJson(const OVO_DISPLAY_SCALING_DATA& block) {
    return {{"current", block.scaling},
            {"currentName", ScalingSetText(block.scaling)},
            {"capabilities", block.capabilities},
            {"preferred", block.preferred},
            {"customWidth", block.customX[2]},
            {"customHeight", block.customY[2]}};
}

void PrintAnswer(Report& report, const OVO_DISPLAY_SCALING_DATA& block) {
    report.Printf("  current     %s\n", ScalingSetText(block.scaling).c_str());
    report.Printf("  supported   %s\n", ScalingSetText(block.capabilities).c_str());
    report.Printf("  preferred   %s\n", ScalingSetText(block.preferred).c_str());
    report.Printf("  custom size %u x %u\n", block.customX[2], block.customY[2]);
}

}  // namespace

// Asks about the display in the mode it shows. A refused query still reports the display, the mode
// and the error words, but none of the scaling fields, and exits as failed.
Report RunScaling(Context& context, const ScalingArgs& args) {
    Session& session = context.session();
    ScalingTarget target = TargetOf(session, args.display);
    const DisplayRef& display = target.display;
    OVO_DISPLAY_SCALING_DATA& block = target.block;
    const Outcome outcome = Query(session, block);
    const bool ok = outcome.ok();

    Report report;
    report.json = {{"display", DisplayJson(display)},
                   {"mode", {{"width", block.width}, {"height", block.height}, {"refresh", block.refreshRate}}},
                   {"hresult", static_cast<std::uint32_t>(outcome.hr)},
                   {"hresultName", HresultName(outcome.hr)},
                   {"header", HeaderJson(outcome.header)}};
    report.Printf("Display %zu (bit %s) at %ux%u %u Hz: %s\n", display.index, Hex32(display.bit).c_str(), block.width,
                  block.height, block.refreshRate, HresultText(outcome.hr).c_str());
    // The block's scaling fields are used as an answer only past this point.
    if (!ok) {
        report.Printf("  ErrorOccured %d  LastSystemErrorVal %u  ExtendedError %d\n", outcome.header.ErrorOccured,
                      outcome.header.LastSystemErrorVal, static_cast<int>(outcome.header.ExtendedError));
        report.exit = Exit::Failed;
        return report;
    }
    report.json["current"] = block.scaling;
    report.json["capabilities"] = block.capabilities;
    report.json["preferred"] = block.preferred;
    report.json["customWidth"] = block.customX[2];
    report.json["customHeight"] = block.customY[2];
    PrintAnswer(report, block);
    return report;
}

Report RunScale(Context& context, const ScaleArgs& args) {
    // Parsed before the session is used, so a malformed scaling ends the command without a call to
    // the driver.
    const ScalingRequest request = ParseScaling(args.scaling, "scale:");
    Session& session = context.session();
    ScalingTarget target = TargetOf(session, args.display);
    const DisplayRef& display = target.display;

    // A copy, so that target.block stays free of the request and can start the query afterwards.
    OVO_DISPLAY_SCALING_DATA put = target.block;
    put.scaling = request.scaling;
    put.customX[2] = request.width;
    put.customY[2] = request.height;
    const Outcome outcome = Put(session.driver(), OVO_GUID_DISPLAY_SCALING, put);

    Report report;
    report.json = {{"display", DisplayJson(display)},
                   {"requested",
                    {{"scaling", request.scaling},
                     {"name", ScalingSetText(request.scaling)},
                     {"customWidth", request.width},
                     {"customHeight", request.height}}},
                   {"put", outcome.Json()}};
    if (!outcome.ok()) return report.Refuse("scale " + args.display, outcome);

    // What is in force now: the driver may have put another scaling in
    // place of one the display does not support.
    OVO_DISPLAY_SCALING_DATA now = target.block;
    // The query starts from the block without the request in it, so a scaling equal to the
    // requested one comes from the driver and is not an echo of what was put.
    const Outcome after = Query(session, now);
    const bool known = after.ok();
    if (known) report.json["now"] = AnswerJson(now);
    report.Printf("Display %zu (bit %s): scaling %s", display.index, Hex32(display.bit).c_str(),
                  ScalingSetText(request.scaling).c_str());
    // Only a custom scaling has a size worth showing next to its name.
    if (request.scaling == OVO_SCALING_CUSTOM) report.Printf(" %ux%u", request.width, request.height);
    report.Printf(" asked\n");
    // The Put has already succeeded, so failing to read the result is told in the text and does
    // not make the command fail; the JSON then has no "now".
    if (!known) {
        report.Printf("  the scaling in force could not be read: %s\n", after.Text().c_str());
        return report;
    }
    // An accepted Put can still end in another scaling. The command counts as successful and names
    // the scaling that is in force.
    if (now.scaling != request.scaling) {
        report.Printf("  the display does not support it; the driver chose %s\n", ScalingSetText(now.scaling).c_str());
    }
    PrintAnswer(report, now);
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    // Each command has its own shared argument object, which its callback keeps alive until the
    // command runs.
    auto args = std::make_shared<ScalingArgs>();
    CLI::App* scaling = app.add_subcommand("scaling", "show the scalings one active display supports in its mode");
    scaling->add_option("DISPLAY", args->display, kDisplayArgHelp)->required();
    Bind(scaling, context, [&context, args] { return RunScaling(context, *args); });

    auto scaleArgs = std::make_shared<ScaleArgs>();
    CLI::App* scale = app.add_subcommand("scale", "set the scaling of one active display");
    scale->add_option("DISPLAY", scaleArgs->display, kDisplayArgHelp)->required();
    scale->add_option("scaling", scaleArgs->scaling, kScalingWords)->required();
    Bind(scale, context, [&context, scaleArgs] { return RunScale(context, *scaleArgs); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "scaling", "scale");

}  // namespace kelp::ovoctl
