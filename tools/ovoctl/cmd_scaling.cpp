// scaling DISPLAY: the scalings the driver supports for one active display
// in its current mode, the current one and the one it prefers (catalog row
// 14, the 144-byte Get).
// scale DISPLAY centre|full|aspect|custom:WxH: sets the display's scaling
// (row 14, Put) and shows what is in force afterwards.
#include "kelpdev/operations.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/driver_report.h"
#include "tools/ovoctl/ovoctl.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace kelp::ovoctl {
namespace {

// Two subcommands share one way of naming a display to the driver. TargetOf reads the active
// configuration, finds the display's path and builds a scaling block with the arrangement, the
// selected path and the mode. `scaling` sends that block in a Get and shows the answer. `scale`
// first parses the wanted scaling, puts a copy of the block with the request in it, and then
// queries a second copy to show what is really in force. Because a query overwrites its block, the
// target's own block is kept as the template for both copies.
struct ScalingArgs {
    std::string display;
};

// `scaling` is kept as typed; ParseScaling checks it at the start of RunScale, before the session
// is used.
struct ScaleArgs {
    std::string display;
    std::string scaling;
};

// "centred,full screen" for a set of scaling flags.
std::string ScalingSet(std::uint32_t set) {
    static constexpr std::pair<std::uint32_t, const char*> kNames[] = {
        {OVO_SCALING_CENTRED, "centred"},         {OVO_SCALING_FULL_SCREEN, "full screen"},
        {OVO_SCALING_ASPECT_RATIO, "aspect ratio"}, {OVO_SCALING_CUSTOM, "custom"},
        {OVO_SCALING_DRIVER_IDENTITY, "driver default"},
    };
    std::string text;
    // Gathers the flags that have a name, to find the bits that have none.
    std::uint32_t known = 0;
    for (const auto& [flag, name] : kNames) {
        // Must come before the `continue`: a named flag that is absent from the set still counts
        // as known.
        known |= flag;
        if ((set & flag) == 0) continue;
        if (!text.empty()) text += ", ";
        text += name;
    }
    // Bits without a name are shown together as one hex number instead of being dropped, so
    // "centred" plus an unnamed bit reads "centred, " followed by that number.
    if ((set & ~known) != 0) text += (text.empty() ? "" : ", ") + Hex32(set & ~known);
    return text.empty() ? "none" : text;
}

// A display of the active configuration, and the scaling block that names
// it at its place, in its mode.
struct ScalingTarget {
    DisplayRef display;
    // Holds the question until a query writes the answer over it.
    OVO_DISPLAY_SCALING_DATA block{};
};

// Translates the user's display argument into a block the driver can answer. Throws
// std::runtime_error when the configuration cannot be read or the display is not among the first
// three paths, so a returned target is always complete.
ScalingTarget TargetOf(Session& session, const std::string& arg) {
    ScalingTarget target;
    target.display = ParseDisplayArg(arg, ListDisplays(session));
    const DisplayRef& display = target.display;

    OVO_DISPLAY_CONFIG current{};
    GUID configGuid = OVO_GUID_DISPLAY_CONFIG;
    const HRESULT read =
        session.driver().GetDeviceData(&configGuid, sizeof current, reinterpret_cast<unsigned char*>(&current));
    if (FAILED(read)) throw std::runtime_error("reading the current configuration failed: " + HresultText(read));
    // Starts one past the last path, which stands for "not found" and is caught by the same test
    // as a path too far back.
    std::size_t path = kOvoDisplayConfigPaths;
    // Used paths come first; the first one without a display bit ends the search.
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths && current.paths[i].displayBit != 0; ++i) {
        if (current.paths[i].displayBit == display.bit) path = i;
    }
    // The limit keeps the index into displaySelected below at 0 or 1.
    if (path >= 3) {
        throw std::runtime_error("display " + arg + " (bit " + Hex32(display.bit) +
                                 ") is not one of the first three active displays; scaling is asked in its mode");
    }
    // The arrangement's displays, and the one meant at its path.
    OVO_DISPLAY_SCALING_DATA& block = target.block;
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) block.displayBits[i] = current.paths[i].displayBit;
    block.operatingMode = current.operatingMode;
    // The first path has a field of its own and the others share an array that starts at the
    // second path: path 1 sets displaySelected[0] and path 2 sets displaySelected[1].
    if (path == 0) {
        block.display1Selected = 1;
    } else {
        block.displaySelected[path - 1] = 1;
    }
    block.queryDisplayBit = display.bit;
    // The mode is taken from the display's own path, because the supported scalings are asked for
    // that mode.
    block.width = current.paths[path].width;
    block.height = current.paths[path].height;
    block.refreshRate = current.paths[path].refreshRate;
    block.colour = current.paths[path].colorDepth;
    // Only the value 1 counts as interlaced; every other value of the configuration is sent as 0.
    block.interlaced = current.paths[path].interlaced == 1 ? 1 : 0;
    return target;
}

// Asks the driver about the target's scaling; the answer is in `block`.
Outcome Query(Session& session, OVO_DISPLAY_SCALING_DATA& block) {
    // The block is question and answer in one, so a caller that needs the question again has to
    // copy it first.
    GUID guid = OVO_GUID_DISPLAY_SCALING;
    const HRESULT hr = session.driver().GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    return OutcomeOf(hr, block);
}

// The "now" part of the `scale` report. The custom size is read from index 2, the same element
// RunScale writes for a request.
nlohmann::json AnswerJson(const OVO_DISPLAY_SCALING_DATA& block) {
    return {{"current", block.scaling},
            {"currentName", ScalingSet(block.scaling)},
            {"capabilities", block.capabilities},
            {"preferred", block.preferred},
            {"customWidth", block.customX[2]},
            {"customHeight", block.customY[2]}};
}

// The text form of an answer, shared by both commands; call it only after a query that succeeded.
void PrintAnswer(const OVO_DISPLAY_SCALING_DATA& block) {
    std::printf("  current     %s\n", ScalingSet(block.scaling).c_str());
    std::printf("  supported   %s\n", ScalingSet(block.capabilities).c_str());
    std::printf("  preferred   %s\n", ScalingSet(block.preferred).c_str());
    std::printf("  custom size %u x %u\n", block.customX[2], block.customY[2]);
}

// Changes nothing on the display: it builds the target, queries once and prints.
void RunScaling(Context& context, const ScalingArgs& args) {
    Session& session = context.session();
    ScalingTarget target = TargetOf(session, args.display);
    const DisplayRef& display = target.display;
    // A reference, so the query's answer lands in the target itself, and the mode printed below is
    // what the block holds after the call.
    OVO_DISPLAY_SCALING_DATA& block = target.block;
    const Outcome outcome = Query(session, block);
    const bool ok = outcome.ok();
    context.exitCode = ok ? 0 : 1;

    if (context.options.json) {
        nlohmann::json out = {{"display", DisplayJson(display)},
                              {"mode", {{"width", block.width}, {"height", block.height}, {"refresh", block.refreshRate}}},
                              {"hresult", static_cast<std::uint32_t>(outcome.hr)},
                              {"hresultName", HresultName(outcome.hr)},
                              {"header", HeaderJson(outcome.header)}};
        // The answer fields are added only on success; a failed call leaves no answer in the block
        // to report.
        if (ok) {
            out["current"] = block.scaling;
            out["capabilities"] = block.capabilities;
            out["preferred"] = block.preferred;
            out["customWidth"] = block.customX[2];
            out["customHeight"] = block.customY[2];
        }
        PrintJson(out);
        return;
    }
    std::printf("Display %zu (bit %s) at %ux%u %u Hz: %s\n", display.index, Hex32(display.bit).c_str(), block.width,
                block.height, block.refreshRate, HresultText(outcome.hr).c_str());
    if (!ok) {
        std::printf("  ErrorOccured %d  LastSystemErrorVal %u  ExtendedError %d\n", outcome.header.ErrorOccured,
                    outcome.header.LastSystemErrorVal, static_cast<int>(outcome.header.ExtendedError));
        return;
    }
    PrintAnswer(block);
}

// What `scale` was asked for.
struct ScalingRequest {
    std::uint32_t scaling = 0;
    // Width and height stay 0 for every scaling but the custom one.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Compares exactly and with case, so "Full" is refused. Throws UsageError for whatever it cannot
// accept.
ScalingRequest ParseScaling(const std::string& text) {
    if (text == "centre" || text == "center" || text == "centred") return {OVO_SCALING_CENTRED};
    if (text == "full") return {OVO_SCALING_FULL_SCREEN};
    if (text == "aspect") return {OVO_SCALING_ASPECT_RATIO};
    static constexpr char kCustom[] = "custom:";
    // A search from the end that may only start at position 0, which makes it a test for the
    // prefix.
    if (text.rfind(kCustom, 0) == 0) {
        // The array's size includes the closing null character, so 8 - 1 = 7 characters are cut:
        // "custom:1280x720" leaves "1280x720".
        const ModeText size = ParseModeText(text.substr(std::size(kCustom) - 1), "custom scaling");
        // A mode text may carry a refresh rate, which has no place in a scaling request, so it is
        // refused instead of ignored.
        if (size.refresh) throw UsageError("custom scaling takes a size, WIDTHxHEIGHT, without a refresh rate");
        if (size.width == 0 || size.height == 0) throw UsageError("custom scaling: the size must not be 0");
        return {OVO_SCALING_CUSTOM, size.width, size.height};
    }
    throw UsageError("scale: '" + text + "' is none of centre, full, aspect, custom:WIDTHxHEIGHT");
}

// Parses first, so a bad scaling text ends the command before anything is read or sent.
void RunScale(Context& context, const ScaleArgs& args) {
    const ScalingRequest request = ParseScaling(args.scaling);
    Session& session = context.session();
    ScalingTarget target = TargetOf(session, args.display);
    const DisplayRef& display = target.display;

    // A copy, because the put may write into its block and target.block is needed unchanged for
    // the query afterwards.
    OVO_DISPLAY_SCALING_DATA put = target.block;
    put.scaling = request.scaling;
    // For a scaling other than custom this writes 0 as the size.
    put.customX[2] = request.width;
    put.customY[2] = request.height;
    GUID guid = OVO_GUID_DISPLAY_SCALING;
    const HRESULT hr = session.driver().PutDeviceData(&guid, sizeof put, reinterpret_cast<unsigned char*>(&put));
    const Outcome outcome = OutcomeOf(hr, put);
    const bool accepted = Accept(context, "scale " + args.display, outcome);

    // What is in force now: the driver may have put another scaling in
    // place of one the display does not support.
    OVO_DISPLAY_SCALING_DATA now = target.block;
    // Asks from the untouched target and not from `put`, so the request cannot be mistaken for the
    // answer. After a refused put nothing is asked and `known` is false.
    const Outcome after = accepted ? Query(session, now) : Outcome{};
    const bool known = accepted && after.ok();

    if (context.options.json) {
        nlohmann::json out = {{"display", DisplayJson(display)},
                              {"requested",
                               {{"scaling", request.scaling},
                                {"name", ScalingSet(request.scaling)},
                                {"customWidth", request.width},
                                {"customHeight", request.height}}},
                              {"put", outcome.Json()}};
        // The put's error is repeated at the top level, where a script can find it without looking
        // into "put".
        if (!outcome.ok()) out["error"] = outcome.Json()["error"];
        if (known) out["now"] = AnswerJson(now);
        PrintJson(out);
        return;
    }
    if (!accepted) return;
    std::printf("Display %zu (bit %s): scaling %s", display.index, Hex32(display.bit).c_str(),
                ScalingSet(request.scaling).c_str());
    if (request.scaling == OVO_SCALING_CUSTOM) std::printf(" %ux%u", request.width, request.height);
    std::printf(" asked\n");
    // The put was accepted here and only the query failed, so the message speaks of reading and
    // not of setting.
    if (!known) {
        std::printf("  the scaling in force could not be read: %s\n", after.Text().c_str());
        return;
    }
    // With "aspect" asked and "centred" read back, this line names the centred scaling before the
    // full answer follows.
    if (now.scaling != request.scaling) {
        std::printf("  the display does not support it; the driver chose %s\n", ScalingSet(now.scaling).c_str());
    }
    PrintAnswer(now);
}

void Setup(CLI::App& app, Context& context) {
    // Shared with the callback, which runs after Setup has returned; the option stores its text in
    // the same object.
    auto args = std::make_shared<ScalingArgs>();
    CLI::App* scaling = app.add_subcommand("scaling", "show the scalings one active display supports in its mode");
    scaling->add_option("display", args->display, kDisplayArgHelp)->required();
    scaling->callback([&context, args] { RunScaling(context, *args); });

    auto scaleArgs = std::make_shared<ScaleArgs>();
    CLI::App* scale = app.add_subcommand("scale", "set the scaling of one active display");
    scale->add_option("display", scaleArgs->display, kDisplayArgHelp)->required();
    scale->add_option("scaling", scaleArgs->scaling, "centre, full, aspect or custom:WIDTHxHEIGHT")->required();
    scale->callback([&context, scaleArgs] { RunScale(context, *scaleArgs); });
}

OVOCTL_COMMANDS(Setup);

}  // namespace
}  // namespace kelp::ovoctl
