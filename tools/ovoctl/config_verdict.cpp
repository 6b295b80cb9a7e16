/*
 * Judges a display configuration in two stages: first by its own rectangles and the modes each
 * display offers, then by what the operating system says to it. CheckArrangementInputs throws at
 * the first conflict it meets and returns nothing when it finds none. CheckWithSystem instead
 * records a refusal in a SystemVerdict, which SystemVerdictJson and TellSystemVerdict turn into
 * output. Both look at `known` first, because the other answers mean nothing while it is false.
 */
#include "tools/ovoctl/config_verdict.h"

#include "platform/platform.h"
#include "tools/ovoctl/report.h"
#include "tools/ovoctl/system_check.h"

#include <algorithm>
#include <cstdio>

namespace kelp::ovoctl {
namespace {

// A quarter turn swaps width and height and a half turn does not, so only these two rotations
// count.
bool Turned(std::uint32_t rotation) { return rotation == OVO_ROTATION_90 || rotation == OVO_ROTATION_270; }

// Falls back to the bare bit, since the overlap check names displays before anything has looked
// them up in the list.
std::string Named(const std::vector<DisplayRef>& displays, std::uint32_t bit) {
    for (const DisplayRef& d : displays) {
        if (d.bit == bit) return "display " + std::to_string(d.index) + " (uid " + Hex32(d.uid) + ")";
    }
    return "display " + Hex32(bit);
}

std::string Rectangle(const OVO_DISPLAY_CONFIG_PATH& p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d)", static_cast<int>(p.left), static_cast<int>(p.top),
                  static_cast<int>(p.right), static_cast<int>(p.bottom));
    return text;
}

// The right and bottom edges are exclusive, so neighbours may touch: a desktop ending at x 1920
// and one starting at 1920 fail the test 1920 < 1920 and do not overlap.
bool Overlap(const OVO_DISPLAY_CONFIG_PATH& a, const OVO_DISPLAY_CONFIG_PATH& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

void CheckArrangementInputs(IOVODriver& driver, const OVO_DISPLAY_CONFIG& config,
                            const std::vector<DisplayRef>& displays) {
    // The cap keeps both loops inside the paths array. A mode DisplaysOf does not know gives 0,
    // and then nothing is checked.
    const std::size_t count = std::min<std::size_t>(DisplaysOf(config.operatingMode), kOvoDisplayConfigPaths);
    // Each display of an extended desktop shows its own part of it.
    if ((config.operatingMode & (OVO_OPMODE_EXTENDED | OVO_OPMODE_EXTENDED3)) != 0) {
        for (std::size_t i = 0; i < count; ++i) {
            // Starting after i compares each pair once: for three displays 0-1, 0-2 and 1-2.
            for (std::size_t k = i + 1; k < count; ++k) {
                const OVO_DISPLAY_CONFIG_PATH& a = config.paths[i];
                const OVO_DISPLAY_CONFIG_PATH& b = config.paths[k];
                if (!Overlap(a, b)) continue;
                throw UsageError("the desktops of " + Named(displays, a.displayBit) + " at " + Rectangle(a) +
                                 " and " + Named(displays, b.displayBit) + " at " + Rectangle(b) +
                                 " overlap; place them side by side (--pos)");
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& path = config.paths[i];
        const auto display = std::find_if(displays.begin(), displays.end(),
                                          [&](const DisplayRef& d) { return d.bit == path.displayBit; });
        // Without a listed display or a size there is nothing to compare, so the path is passed
        // over, not refused.
        if (display == displays.end() || path.width == 0 || path.height == 0) continue;
        std::vector<OVO_MODE_INFO> offered;
        OVO_MODE_INFO optimal{};
        // The lack of a mode list is no proof against the requested mode, so it is not an error
        // either.
        if (!OfferedModes(driver, *display, &offered, &optimal)) continue;
        // A turned display is asked for with its desktop's size; it offers
        // its own.
        const bool turned = Turned(config.rotation[i]);
        // A desktop of 1080x1920 turned by 90 degrees is looked up as 1920x1080.
        const std::uint32_t width = turned ? path.height : path.width;
        const std::uint32_t height = turned ? path.width : path.height;
        std::vector<unsigned> rates;
        bool found = false;
        // Besides looking for the exact mode, this gathers the rates offered at the wanted size,
        // each once, for the message below.
        for (const OVO_MODE_INFO& m : offered) {
            if (m.wSourceX != width || m.wSourceY != height) continue;
            found = found || m.wRefreshRate == path.refreshRate;
            if (std::find(rates.begin(), rates.end(), m.wRefreshRate) == rates.end()) rates.push_back(m.wRefreshRate);
        }
        if (found) continue;
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // No rate gathered means the size itself is missing; otherwise only the rate is wrong and
        // the message can offer the others.
        if (rates.empty()) {
            throw UsageError(Named(displays, path.displayBit) + " offers no mode " + size +
                             " (ovoctl modes " + std::to_string(display->index) + " lists the ones it offers)");
        }
        // Sorted as numbers, before they become text, so that 60 comes ahead of 144.
        std::sort(rates.begin(), rates.end());
        std::string list;
        for (const unsigned rate : rates) list += (list.empty() ? "" : ", ") + std::to_string(rate);
        throw UsageError(Named(displays, path.displayBit) + " offers " + size + " at " + list + " Hz, not at " +
                         std::to_string(path.refreshRate) + " Hz");
    }
}

// A trial apply is preferred, and SDC_VALIDATE is used only when the session offers no trial.
// Returning early with `known` still false means no answer was obtained, and `unknown` then holds
// the reason.
SystemVerdict CheckWithSystem(Session& session, const OVO_DISPLAY_CONFIG& config) {
    SystemVerdict verdict;
    const std::optional<Session::Trial> trial = session.TryApply(config);
    if (!trial) {
        platform::Platform* system = session.platform();
        if (system == nullptr) {
            verdict.unknown = "this session cannot reach the operating system's display configuration";
            return verdict;
        }
        std::vector<SystemTarget> targets;
        // The displays are asked of the driver again here; if that fails, the std::runtime_error
        // from ListDisplays leaves this function instead of becoming an unknown verdict.
        for (const DisplayRef& d : ListDisplays(session)) targets.push_back({d.bit, d.uid});
        const SystemCheck check = ValidateWithSystem(system->displayConfig(), config, targets);
        if (!check.made) {
            verdict.unknown = check.problem;
            return verdict;
        }
        verdict.known = true;
        verdict.validated = true;
        // Once the check was made, an error code is the system's answer and not a failure to ask,
        // so it goes into `refusal` and `failure` stays empty.
        verdict.accepted = check.error == platform::kErrorSuccess;
        if (!verdict.accepted) verdict.refusal = "SetDisplayConfig (SDC_VALIDATE) answered " + SystemErrorText(check.error);
        return verdict;
    }
    verdict.known = true;
    // Both the call's result and the error header must report success, as the header can carry an
    // error of its own.
    verdict.accepted = SUCCEEDED(trial->hr) && trial->header.ErrorOccured == 0;
    verdict.refusal = trial->systemRefusal;
    // The system's own reason takes precedence; the raw codes are given only when it left none.
    if (!verdict.accepted && verdict.refusal.empty()) {
        verdict.failure = HresultText(trial->hr) + ", ErrorOccured " + std::to_string(trial->header.ErrorOccured) +
                          ", LastSystemErrorVal " + std::to_string(trial->header.LastSystemErrorVal) +
                          ", ExtendedError " + std::to_string(trial->header.ExtendedError);
    }
    return verdict;
}

// Null keeps a check that was not run apart from a refusal, which is an object with "accepted"
// false.
nlohmann::json SystemVerdictJson(const SystemVerdict& verdict) {
    if (!verdict.known) return nullptr;
    nlohmann::json json = {{"accepted", verdict.accepted}, {"check", verdict.validated ? "validate" : "trial apply"}};
    if (!verdict.refusal.empty()) json["refusal"] = verdict.refusal;
    if (!verdict.failure.empty()) json["failure"] = verdict.failure;
    return json;
}

// The last branch relies on CheckWithSystem, which fills `failure` whenever the apply was not
// accepted and no refusal was given.
void TellSystemVerdict(Report& report, Session& session, const SystemVerdict& verdict) {
    if (!verdict.known) {
        report.Printf("the operating system's check is not run: %s\n", verdict.unknown.c_str());
    } else if (verdict.accepted) {
        report.Printf(verdict.validated ? "the operating system accepts it (SetDisplayConfig, validate only)\n"
                                        : "the operating system accepts it\n");
        // With the simulator library the driver's answers are the library's,
        // the system checked is this one.
        if (verdict.validated && !session.SimulatedSide().empty()) {
            report.Printf("  (the system's own displays were checked, not the simulator library's)\n");
        }
    } else if (!verdict.refusal.empty()) {
        report.Printf("the operating system refuses it: %s\n", verdict.refusal.c_str());
    } else {
        report.Printf("the apply would still fail: %s\n", verdict.failure.c_str());
    }
}

}  // namespace kelp::ovoctl
