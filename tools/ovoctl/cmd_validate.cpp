// validate: asks the driver whether a proposed configuration is acceptable
// and what it advises instead (catalog row 41). The proposal starts from the
// active configuration; displays named on the command line replace its paths.
//
//   ovoctl validate                         the active configuration itself
//   ovoctl validate 0:1920x1080@60 1        extended desktop of two displays
//   ovoctl validate --mode clone 0 1
//   ovoctl validate --config-only 0 1:1280x1024
//
// When the driver accepts, the operating system is asked too, as a dry run
// asks it (config_verdict.h). Exit status: 0 both accept (possibly as the
// driver advises), 3 the driver rejects it without advice or the system
// refuses it, 1 when the request itself failed, 2 for bad arguments.
#include "kelpdev/operations.h"
#include "tools/ovoctl/config_verdict.h"
#include "tools/ovoctl/cmd_validate.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/vocabulary.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {


// Tests a display configuration without applying it. BuildProposal turns the active configuration
// and the command line into a full proposal; RunValidate sends that through a Get, whose block
// carries the request in and the driver's result and advice out. If the driver accepts and modes
// are being checked, AsApplied adjusts the proposal to the sizes an apply would send, and the
// system is asked about that version. The exit status separates a failed request from a refusal by
// either side.
struct PathRequest {
    DisplayRef display;
    // Width and height are set together, while refresh may stay empty on its own. An empty field
    // means the active path's value is kept, or a default is used.
    std::optional<std::uint16_t> width, height, refresh;
};

// "DISPLAY" or "DISPLAY:WIDTHxHEIGHT[@REFRESH]".
PathRequest ParsePath(const std::string& text, const std::vector<DisplayRef>& displays) {
    PathRequest request;
    const std::size_t colon = text.find(':');
    // Without a colon, substr(0, npos) takes the whole text, so one call covers both forms.
    request.display = ParseDisplayArg(text.substr(0, colon), displays);
    if (colon == std::string::npos) return request;
    ModeLimits limits;
    // The refresh rate is cast to an integer below, which would silently drop a fraction, so
    // ParseModeText is told to take whole rates only.
    limits.wholeRefresh = true;
    const ModeText mode = ParseModeText(text.substr(colon + 1), "validate " + Quoted(text.substr(0, colon)), limits);
    request.width = static_cast<std::uint16_t>(mode.width);
    request.height = static_cast<std::uint16_t>(mode.height);
    if (mode.refresh) request.refresh = static_cast<std::uint16_t>(*mode.refresh);
    return request;
}

// The requested configuration: the active one with the named displays as its
// paths, placed side by side when each has its own source.
OVO_DISPLAY_CONFIG BuildProposal(const OVO_DISPLAY_CONFIG& current, const ValidateArgs& args,
                                 const std::vector<DisplayRef>& displays) {
    OVO_DISPLAY_CONFIG proposal = current;
    // The copy brings along the error header of the earlier read; it is cleared so that it does
    // not go out with the proposal.
    proposal.header = OVODriver_ERROR{};
    if (!args.mode.empty()) proposal.operatingMode = ParseOperatingMode(args.mode, "--mode");
    // With no displays named, the active paths are checked as they stand, under the operating mode
    // from --mode if one was given.
    if (args.displays.empty()) {
        if (DisplaysOf(proposal.operatingMode) == 0) {
            throw UsageError("the active configuration has no operating mode to check; name the displays");
        }
        return proposal;
    }
    // This limit also guards kByCount below, whose last valid index is 3.
    if (args.displays.size() > 3) throw UsageError("at most three displays can be checked together");
    std::vector<PathRequest> paths;
    for (const std::string& text : args.displays) {
        paths.push_back(ParsePath(text, displays));
        for (std::size_t i = 0; i + 1 < paths.size(); ++i) {
            // Compares the resolved display bits and not the typed text, so two spellings of the
            // same display are caught as well.
            if (paths[i].display.bit == paths.back().display.bit) throw UsageError("display " + Quoted(text) + " is named twice");
        }
    }
    if (args.mode.empty()) {
        static constexpr std::uint32_t kByCount[] = {0, OVO_OPMODE_SINGLE, OVO_OPMODE_EXTENDED,
                                                     OVO_OPMODE_EXTENDED3};
        // Order counts in this comparison. If displays 0 and 1 are active as a clone, naming "0 1"
        // keeps the clone, while "1 0" does not match and becomes an extended desktop.
        const bool sameDisplays = DisplaysOf(current.operatingMode) == paths.size() &&
                                  std::equal(paths.begin(), paths.end(), current.paths,
                                             [](const PathRequest& p, const OVO_DISPLAY_CONFIG_PATH& c) {
                                                 return p.display.bit == c.displayBit;
                                             });
        proposal.operatingMode = sameDisplays ? current.operatingMode : kByCount[paths.size()];
    }
    // Mainly for an explicit --mode, whose number of displays must agree with the number named.
    if (DisplaysOf(proposal.operatingMode) != paths.size()) {
        throw UsageError("operating mode " + OperatingModeName(proposal.operatingMode) + " takes " +
                         std::to_string(DisplaysOf(proposal.operatingMode)) + " displays, " +
                         std::to_string(paths.size()) + " given");
    }

    // Unused paths must be zero, because the loops over a configuration stop at the first path
    // without a display bit. Old paths left here would be counted as part of the proposal.
    std::memset(proposal.paths, 0, sizeof proposal.paths);
    const bool ownSources = (proposal.operatingMode & OVO_OPMODES_OWN_SOURCE) != 0;
    std::int32_t left = 0;
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) {
        proposal.rotation[i] = proposal.scaling[i] = proposal.customX[i] = proposal.customY[i] = 0;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const PathRequest& request = paths[i];
        OVO_DISPLAY_CONFIG_PATH& path = proposal.paths[i];
        const OVO_DISPLAY_CONFIG_PATH* active = nullptr;
        std::size_t activeIndex = 0;
        // Searches `current`, because the proposal's own paths have just been cleared.
        for (std::size_t k = 0; k < kOvoDisplayConfigPaths && current.paths[k].displayBit != 0; ++k) {
            if (current.paths[k].displayBit == request.display.bit) {
                active = &current.paths[k];
                activeIndex = k;
            }
        }
        // An active display keeps its mode, rotation and scaling even if it moves to another place
        // in the order: the settings are read at its old index and stored at the new one.
        if (active != nullptr) {
            path = *active;
            proposal.rotation[i] = current.rotation[activeIndex];
            proposal.scaling[i] = current.scaling[activeIndex];
            proposal.customX[i] = current.customX[activeIndex];
            proposal.customY[i] = current.customY[activeIndex];
        } else if (!request.width) {
            // An inactive display has no mode to inherit, so its size has to come from the command
            // line.
            throw UsageError("display " + Quoted(args.displays[i]) + " is not active: give its mode as DISPLAY:WIDTHxHEIGHT");
        } else {
            // Starting values for a display that was not active; a rate given after @ replaces the
            // 60 further down.
            path.colorDepth = 32;
            path.refreshRate = 60;
            proposal.rotation[i] = OVO_ROTATION_NONE;
        }
        path.displayBit = request.display.bit;
        if (request.width) {
            path.width = *request.width;
            path.interlaced = 0;  // a mode given on the command line is progressive
        }
        if (request.height) path.height = *request.height;
        if (request.refresh) path.refreshRate = *request.refresh;
        // With their own sources, displays 1920 and 1280 wide span 0 to 1920 and 1920 to 3200.
        // Otherwise they show the same picture and all start at 0.
        const std::int32_t x = ownSources ? left : 0;
        path.left = x;
        path.top = 0;
        path.right = x + path.width;
        path.bottom = path.height;
        left += path.width;
    }
    return proposal;
}

nlohmann::json ConfigJson(const OVO_DISPLAY_CONFIG& config) {
    nlohmann::json paths = nlohmann::json::array();
    // Stops at the first path without a display bit, so a configuration with no paths gives an
    // empty array.
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths && config.paths[i].displayBit != 0; ++i) {
        const auto& p = config.paths[i];
        paths.push_back({{"bit", Hex32(p.displayBit)},
                         {"width", p.width},
                         {"height", p.height},
                         {"refresh", p.refreshRate},
                         {"bits", p.colorDepth},
                         {"interlaced", p.interlaced == 1},
                         {"rotation", config.rotation[i]},
                         {"scaling", config.scaling[i]}});
    }
    return {{"opMode", Hex32(config.operatingMode)}, {"mode", OperatingModeName(config.operatingMode)}, {"paths", paths}};
}

// `arrangementOnly`: the advice of a configuration-only check names the
// displays and nothing of their modes.
void PrintConfig(Report& report, const char* title, const OVO_DISPLAY_CONFIG& config, bool arrangementOnly = false) {
    report.Printf("%s: %s (operating mode %s)\n", title, OperatingModeName(config.operatingMode).c_str(),
                Hex32(config.operatingMode).c_str());
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths && config.paths[i].displayBit != 0; ++i) {
        const auto& p = config.paths[i];
        if (arrangementOnly) {
            report.Printf("  path %zu  bit %s\n", i, Hex32(p.displayBit).c_str());
            continue;
        }
        report.Printf("  path %zu  bit %s  %ux%u  %u Hz%s  %u bits  rotation %u  scaling %u\n", i,
                    Hex32(p.displayBit).c_str(), p.width, p.height, p.refreshRate, p.interlaced == 1 ? " interlaced" : "",
                    p.colorDepth, config.rotation[i], config.scaling[i]);
    }
}

// The proposal as an apply would send it: the configuration read gives a
// turned display's own mode, a Put asks for its desktop's size. Displays
// named on the command line go side by side again with those sizes.
OVO_DISPLAY_CONFIG AsApplied(OVO_DISPLAY_CONFIG config, bool placed) {
    const bool ownSources = (config.operatingMode & OVO_OPMODES_OWN_SOURCE) != 0;
    std::int32_t left = 0;
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths && config.paths[i].displayBit != 0; ++i) {
        OVO_DISPLAY_CONFIG_PATH& path = config.paths[i];
        // A quarter-turned display read as 1920x1080 is sent as 1080x1920. The swap comes before
        // the placement, so the display to its right starts at 1080.
        if (Turned(config.rotation[i])) std::swap(path.width, path.height);
        // The active configuration keeps the positions it was read with; only displays placed by
        // BuildProposal are laid out again.
        if (!placed) continue;
        path.left = ownSources ? left : 0;
        path.right = path.left + path.width;
        path.bottom = path.top + path.height;
        left += path.width;
    }
    return config;
}

// Any value other than the two named ones gets the text about an intermediate step.
const char* VerdictText(std::uint32_t result) {
    switch (result) {
        case OVO_CONFIG_CHECK_ACCEPTED: return "accepted";
        case OVO_CONFIG_CHECK_REJECTED: return "rejected, and the driver advises nothing";
        default: return "not decided: the driver asks for an intermediate step first";
    }
}

}  // namespace

Report RunValidate(Context& context, const ValidateArgs& args) {
    Session& session = context.session();
    const std::vector<DisplayRef> displays = ListDisplays(session);
    IOVODriver& driver = session.driver();

    const OVO_DISPLAY_CONFIG current = ReadCurrentConfig(driver);
    // May throw a usage error, which then ends the command before the driver is asked to validate
    // anything.
    const OVO_DISPLAY_CONFIG proposal = BuildProposal(current, args, displays);

    OVO_VALIDATE_ADVISE_CONFIG_DATA block{};
    block.configurationOnly = args.configOnly ? 1 : 0;
    block.requested = proposal;
    const Outcome outcome = Get(driver, OVO_GUID_VALIDATE_ADVISE_CONFIG, block);
    const HRESULT hr = outcome.hr;
    const OVODriver_ERROR& header = outcome.header;
    const std::uint32_t result = block.result;
    OVO_DISPLAY_CONFIG advised = block.advised;
    // `advised` is a separate copy of the answer. Its string pointer is dropped, as only the
    // configuration fields are used from here on.
    advised.header.ExtendedErrorBstr = nullptr;

    Report report;
    report.json = {{"hresult", static_cast<std::uint32_t>(hr)},
                   {"hresultName", HresultName(hr)},
                   {"header", HeaderJson(header)},
                   {"configOnly", args.configOnly},
                   {"result", result},
                   {"verdict", VerdictText(result)},
                   {"requested", ConfigJson(proposal)}};
    // Null unless the driver accepted, so a reader of the JSON cannot take an unused block for
    // advice.
    report.json["advised"] = result == OVO_CONFIG_CHECK_ACCEPTED ? ConfigJson(advised) : nlohmann::json();
    PrintConfig(report, "Requested", proposal);
    report.Printf("Driver: %s; result %u, %s\n", HresultText(hr).c_str(), result, VerdictText(result));
    if (header.ErrorOccured != 0) {
        report.Printf("  ErrorOccured %d  LastSystemErrorVal %u  ExtendedError %d\n", header.ErrorOccured,
                      header.LastSystemErrorVal, static_cast<int>(header.ExtendedError));
    }
    // The HRESULT is tested first, because a result is no verdict when the call itself failed:
    // that exits as Failed, and a rejection as Refused.
    if (FAILED(hr)) {
        report.exit = Exit::Failed;
    } else if (result != OVO_CONFIG_CHECK_ACCEPTED) {
        report.exit = Exit::Refused;
    }
    const bool accepted = SUCCEEDED(hr) && result == OVO_CONFIG_CHECK_ACCEPTED;
    if (accepted) PrintConfig(report, "Advised", advised, args.configOnly);
    // Remains at its defaults when the driver did not accept, since the system is not asked in
    // that case.
    SystemVerdict system;
    if (accepted && args.configOnly) {
        system.unknown = "the system checks an arrangement only together with its modes (--config-only)";
    } else if (accepted) {
        // The second argument is true when displays were named, which is when BuildProposal chose
        // their positions.
        system = CheckWithSystem(session, AsApplied(proposal, !args.displays.empty()));
    }
    report.json["system"] = SystemVerdictJson(system);
    // An unknown system verdict does not overturn the driver's acceptance; only a known refusal
    // does.
    report.json["accepted"] = accepted && (!system.known || system.accepted);
    if (accepted) TellSystemVerdict(report, session, system);
    // Can only turn a success into a refusal, because an accepted configuration has passed both
    // tests above without setting an exit status.
    if (accepted && system.known && !system.accepted) report.exit = Exit::Refused;
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    // Owned jointly with the callback below, so the parsed values outlive this function.
    auto args = std::make_shared<ValidateArgs>();
    CLI::App* validate = app.add_subcommand(
        "validate", "ask the driver whether a configuration is acceptable and what it advises (exit 3: rejected)");
    validate->add_option("--mode", args->mode, "operating mode: " + OperatingModeNames());
    validate->add_flag("--config-only", args->configOnly, "check the arrangement only, not the displays' modes");
    validate->add_option("displays", args->displays,
                         "displays in path order, each DISPLAY or DISPLAY:WIDTHxHEIGHT[@REFRESH]; none: the active "
                         "configuration");
    Bind(validate, context, [&context, args] { return RunValidate(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "validate");

}  // namespace kelp::ovoctl
