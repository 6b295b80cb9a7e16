// defaults [--dry-run]: the control panel's "restore defaults" (catalog row
// 109): one display, the built-in panel when there is one, alone in its
// preferred mode, with the default scaling, no rotation, the identity gamma
// ramp and the default colour enhancement. It lists what changed.
//
// --dry-run lists what would change and changes nothing: the simulated
// machine restores the defaults and is then put back as it was, so it needs
// the embedded machine.
#include "kelpdev/operations.h"
#include "sim/machine.h"
#include "tools/ovoctl/cmd_monitor.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/vocabulary.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {

// What restoring the defaults touches, as the service answers it.
struct Settings {
    OVO_DISPLAY_CONFIG config{};
    // One per display; a display whose ramp cannot be read (one that is not
    // in use) has none.
    std::vector<std::optional<OVO_GAMMA_RAMP_DATA>> ramps;
    std::vector<OVO_DISPLAY_COLOUR_DATA_DATA> colour;
};

Settings ReadSettings(IOVODriver& driver, const std::vector<DisplayRef>& displays) {
    Settings s;
    s.config = ReadConfig(driver).config;
    for (const DisplayRef& display : displays) {
        OVO_GAMMA_RAMP_DATA ramp{};
        ramp.displayBit = display.bit;
        s.ramps.push_back(Get(driver, OVO_GUID_GAMMA_RAMP, ramp).ok() ? std::optional(ramp) : std::nullopt);
        OVO_DISPLAY_COLOUR_DATA_DATA colour{};
        colour.displayMask = display.bit;
        (void)Get(driver, OVO_GUID_DISPLAY_COLOUR_DATA, colour);
        s.colour.push_back(colour);
    }
    return s;
}

std::string Arrangement(const OVO_DISPLAY_CONFIG& config, const std::vector<DisplayRef>& displays) {
    std::string text = OperatingModeName(config.operatingMode);
    for (const OVO_DISPLAY_CONFIG_PATH& path : config.paths) {
        if (path.displayBit == 0) break;
        std::string name = "bit " + Hex32(path.displayBit);
        for (const DisplayRef& d : displays) {
            if (d.bit == path.displayBit) name = "display " + std::to_string(d.index);
        }
        char mode[64];
        std::snprintf(mode, sizeof mode, " %ux%u@%u %ubpp", path.width, path.height, path.refreshRate,
                      path.colorDepth);
        text += ", " + name + mode;
    }
    return text;
}

std::size_t DisplayChangeBroadcasts(sim::Machine& machine) {
    std::size_t count = 0;
    for (const auto& sent : machine.simMessages().SentTo(0)) count += sent.message == platform::kWmDisplayChange ? 1 : 0;
    return count;
}

}  // namespace

Report RunDefaults(Context& context, const DefaultsArgs& args) {
    Session& session = context.session();
    IOVODriver& driver = session.driver();
    auto* machine = static_cast<sim::Machine*>(session.simulatedMachine());
    if (args.dryRun && machine == nullptr) {
        throw UsageError("defaults: --dry-run needs the embedded simulated machine; the registered service would "
                         "change the displays");
    }
    const std::vector<DisplayRef> displays = ListDisplays(session);
    const Settings before = ReadSettings(driver, displays);
    const nlohmann::json saved = machine != nullptr ? machine->SaveState() : nlohmann::json();
    const std::size_t broadcasts = machine != nullptr ? DisplayChangeBroadcasts(*machine) : 0;

    // The row reads no block; the call still needs one.
    std::uint8_t unread[sizeof(OVODriver_ERROR)] = {};
    const HRESULT hr = PutBytes(driver, OVO_GUID_RESTORE_DEFAULTS, unread, sizeof unread);
    const Settings after = ReadSettings(driver, displays);
    const bool announced = machine != nullptr && DisplayChangeBroadcasts(*machine) > broadcasts;
    if (args.dryRun) machine->LoadState(saved);

    Report report;
    const char* verb = args.dryRun ? "would change" : "changed";
    nlohmann::json changes = nlohmann::json::array();
    const std::string was = Arrangement(before.config, displays);
    const std::string now = Arrangement(after.config, displays);
    if (was != now) {
        changes.push_back({{"what", "arrangement"}, {"from", was}, {"to", now}});
        report.Printf("arrangement %s: %s -> %s\n", verb, was.c_str(), now.c_str());
    }
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const DisplayRef& d = displays[i];
        const auto& was = before.ramps[i];
        const auto& is = after.ramps[i];
        if (was && is && std::memcmp(was->ramp, is->ramp, sizeof was->ramp) != 0) {
            changes.push_back({{"what", "gamma ramp"}, {"display", DisplayJson(d)}, {"to", "identity"}});
            report.Printf("gamma ramp of display %zu %s: -> identity\n", d.index, verb);
        }
        if (std::memcmp(before.colour[i].colourData, after.colour[i].colourData, sizeof before.colour[i].colourData) !=
            0) {
            changes.push_back({{"what", "colour enhancement"}, {"display", DisplayJson(d)}, {"to", "defaults"}});
            report.Printf("colour enhancement of display %zu %s: -> defaults\n", d.index, verb);
        }
    }
    report.json = {{"dryRun", args.dryRun}, {"changes", changes}};
    if (machine != nullptr) report.json["displayChangeBroadcast"] = announced;
    Outcome outcome;
    outcome.hr = hr;
    report.json.update(outcome.Json());
    if (FAILED(hr)) return report.Refuse("restoring the defaults", outcome);
    if (changes.empty()) report.Printf("Nothing %s: the defaults are in force\n", verb);
    if (announced) report.Printf("display change %s\n", args.dryRun ? "would be broadcast" : "broadcast");
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<DefaultsArgs>();
    CLI::App* defaults = app.add_subcommand(
        "defaults", "restore the default display settings: one display (the built-in panel) in its preferred mode");
    defaults->add_flag("--dry-run", args->dryRun, "list what would change, change nothing");
    Bind(defaults, context, [&context, args] { return RunDefaults(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "defaults");

}  // namespace kelp::ovoctl
