// rotations: which rotations each display of the current arrangement may
// take and which ones are offered (catalog row 105).
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_rotate.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/vocabulary.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include <string>
#include <utility>

namespace kelp::ovoctl {

// Shows, for each display of the current arrangement, its mode, its rotation and the rotations it
// may take, next to the state of the rotation switch. The capabilities block supplies the list of
// displays; each of them is then asked for the rotations it takes at this moment, and the switch
// is read last. The results are joined by position, so the loops over the capability entries must
// keep the same order and the same end. The JSON is complete before the outcome is tested, so a
// failed query still reports its codes.
Report RunRotations(Context& context) {
    IOVODriver& driver = context.session().driver();
    OVO_DYNAMIC_ROTATION_CAPS caps{};
    caps.bUseGivenSettings = 0;
    const Outcome outcome = OutcomeOfHeader(GetBytes(driver, OVO_GUID_ROTATION_CAPS, &caps, sizeof caps), caps.ErrorInfo);

    Report report;
    nlohmann::json displays = nlohmann::json::array();
    for (const OVO_ROT_INFO& info : caps.rotInfo) {
        // A zero display bit ends the list. The loops below stop by the same rule, which keeps
        // displays, takes and the printed rows at matching indexes.
        if (info.dwDisplayDev == 0) break;
        displays.push_back({{"bit", Hex32(info.dwDisplayDev)},
                            {"width", info.dwHzRes},
                            {"height", info.dwVtRes},
                            {"rotation", info.dwDevRotation},
                            {"allowed", info.dwDevRotCaps},
                            {"offered", info.dwDevRotVisibility},
                            {"allowedDegrees", RotationSetJson(info.dwDevRotCaps)},
                            {"offeredDegrees", RotationSetJson(info.dwDevRotVisibility)}});
    }
    // What `rotate` takes now: row 20 answers with what row 105 allows once
    // the driver rotates and rotation is switched on, and nothing otherwise.
    std::vector<std::uint32_t> takes;
    for (const OVO_ROT_INFO& info : caps.rotInfo) {
        if (info.dwDisplayDev == 0) break;
        OVO_DISPLAY_ROTATION_DATA rotation{};
        rotation.display = info.dwDisplayDev;
        // A display that cannot be read gets 0, which keeps its place in the list; leaving it out
        // would shift the answers of the displays after it.
        takes.push_back(Get(driver, OVO_GUID_DISPLAY_ROTATION, rotation).ok() ? rotation.allowed : 0);
    }
    // Read after row 20, which switches rotation on for a driver that
    // rotates and was never told.
    OVO_ROTATION_SWITCH_DATA rotationSwitch{};
    const bool switchKnown = Get(driver, OVO_GUID_ROTATION_SWITCH, rotationSwitch).ok();
    // takes has one entry for each display object made above, so the index is valid in both.
    for (std::size_t i = 0; i < takes.size(); ++i) {
        displays[i]["takes"] = takes[i];
        displays[i]["takesDegrees"] = RotationSetJson(takes[i]);
    }

    // The switch is null in JSON when it could not be read, which a script can tell apart from
    // false.
    report.json = {{"switch", switchKnown ? nlohmann::json(rotationSwitch.enabled != 0) : nlohmann::json()},
                   {"hresult", static_cast<std::uint32_t>(outcome.hr)},
                   {"hresultName", HresultName(outcome.hr)},
                   {"header", HeaderJson(outcome.header)},
                   {"opMode", Hex32(caps.dwOpMode)},
                   {"mixing180", caps.dwIsDDCRotationSupported},
                   {"mixing90270", caps.dwIs90270RotationSupported},
                   {"combined", caps.dwCombinedRotCaps},
                   {"displays", displays}};

    report.Printf("Rotation capabilities: %s\n", HresultText(outcome.hr).c_str());
    // A failure ends the text after the header's error words; the table is left out and the exit
    // code tells the failure.
    if (FAILED(outcome.hr)) {
        report.Printf("  ErrorOccured %d  LastSystemErrorVal %u  ExtendedError %d\n", outcome.header.ErrorOccured,
                      outcome.header.LastSystemErrorVal, static_cast<int>(outcome.header.ExtendedError));
        report.exit = Exit::Failed;
        return report;
    }
    report.Printf("operating mode %s; shared-source mixing: 0/180 %s, 90/270 %s; offered in all: %s\n",
                  Hex32(caps.dwOpMode).c_str(), caps.dwIsDDCRotationSupported != 0 ? "yes" : "no",
                  caps.dwIs90270RotationSupported != 0 ? "yes" : "no", RotationSetText(caps.dwCombinedRotCaps, "-").c_str());
    // Three answers are possible here: a switch that could not be read is called not reported, not
    // off.
    report.Printf("rotation switch: %s; rotate takes what TAKES shows (nothing while the driver does not rotate or "
                  "rotation is off: ovoctl rotation on)\n",
                  !switchKnown ? "not reported" : rotationSwitch.enabled != 0 ? "on" : "off");
    report.Printf("%-10s %-11s %-9s %-16s %-16s %s\n", "BIT", "MODE", "ROTATION", "ALLOWED", "OFFERED", "TAKES");
    // Counts the printed rows to find each display's entry in takes; it moves on once per row, in
    // the last argument.
    std::size_t row = 0;
    for (const OVO_ROT_INFO& info : caps.rotInfo) {
        if (info.dwDisplayDev == 0) break;
        const std::string mode = std::to_string(info.dwHzRes) + "x" + std::to_string(info.dwVtRes);
        report.Printf("%-10s %-11s %-9s %-16s %-16s %s\n", Hex32(info.dwDisplayDev).c_str(), mode.c_str(),
                      RotationSetText(info.dwDevRotation, "-").c_str(), RotationSetText(info.dwDevRotCaps, "-").c_str(),
                      RotationSetText(info.dwDevRotVisibility, "-").c_str(), RotationSetText(takes[row++], "-").c_str());
    }
    return report;
}

namespace {

// The command takes no arguments, so its callback captures just the context and hands the finished
// report to it.
void Setup(CLI::App& app, Context& context) {
    app.add_subcommand("rotations", "show the rotations each display of the current arrangement may take")
        ->callback([&context] { context.answer(RunRotations(context)); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "rotations");

}  // namespace kelp::ovoctl
