// rotations: which rotations each display of the current arrangement may
// take and which ones are offered (catalog row 105).
#include "kelpdev/operations.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/ovoctl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace kelp::ovoctl {
namespace {

// The rotation flags in the order they are shown.
constexpr std::pair<std::uint32_t, int> kDegrees[] = {
    {OVO_ROTATION_NONE, 0}, {OVO_ROTATION_90, 90}, {OVO_ROTATION_180, 180}, {OVO_ROTATION_270, 270}};

// "0,90,180,270" style text of a rotation set.
std::string RotationSet(std::uint32_t set) {
    // An empty set becomes "-" so that its table column is not left blank.
    std::string text;
    for (const auto& [flag, degrees] : kDegrees) {
        // Only flags of the table are looked at; other bits of the set leave no trace in the text.
        if ((set & flag) == 0) continue;
        if (!text.empty()) text += ",";
        text += std::to_string(degrees);
    }
    return text.empty() ? "-" : text;
}

// The same bit test as RotationSet, but with numbers for JSON: 0 and 90 give [0,90], and an empty
// set gives an empty list instead of "-".
nlohmann::json RotationList(std::uint32_t set) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [flag, degrees] : kDegrees) {
        if ((set & flag) != 0) list.push_back(degrees);
    }
    return list;
}

// One Get describes the whole arrangement; the rest turns that single answer into JSON or a table.
void RunRotations(Context& context) {
    IOVODriver& driver = context.session().driver();
    // Zeroed because a display value of 0 ends the list in both loops below: entries that are not
    // filled in must not look like displays.
    OVO_DYNAMIC_ROTATION_CAPS caps{};
    caps.bUseGivenSettings = 0;
    GUID guid = OVO_GUID_ROTATION_CAPS;
    const HRESULT hr = driver.GetDeviceData(&guid, sizeof caps, reinterpret_cast<unsigned char*>(&caps));
    OVODriver_ERROR header = caps.ErrorInfo;
    // Clears the string pointer in the copy, so the output below works with the numbers of the
    // header alone.
    header.ExtendedErrorBstr = nullptr;
    // Set before the output splits, so JSON and text end with the same exit code.
    context.exitCode = FAILED(hr) ? 1 : 0;

    if (context.options.json) {
        nlohmann::json displays = nlohmann::json::array();
        for (const OVO_ROT_INFO& info : caps.rotInfo) {
            // The array has a fixed size and the first entry without a display closes it: with two
            // displays, the third entry stops the loop.
            if (info.dwDisplayDev == 0) break;
            // The first three rotation values are the raw flags as the driver gave them; the two
            // Degrees lists hold the same sets as angles.
            displays.push_back({{"bit", Hex32(info.dwDisplayDev)},
                                {"width", info.dwHzRes},
                                {"height", info.dwVtRes},
                                {"rotation", info.dwDevRotation},
                                {"allowed", info.dwDevRotCaps},
                                {"offered", info.dwDevRotVisibility},
                                {"allowedDegrees", RotationList(info.dwDevRotCaps)},
                                {"offeredDegrees", RotationList(info.dwDevRotVisibility)}});
        }
        // Printed for a failed call too, so a script finds the result code and header in the same
        // place.
        PrintJson({{"hresult", static_cast<std::uint32_t>(hr)},
                   {"hresultName", HresultName(hr)},
                   {"header", HeaderJson(header)},
                   {"opMode", Hex32(caps.dwOpMode)},
                   {"mixing180", caps.dwIsDDCRotationSupported},
                   {"mixing90270", caps.dwIs90270RotationSupported},
                   {"combined", caps.dwCombinedRotCaps},
                   {"displays", displays}});
        return;
    }
    std::printf("Rotation capabilities: %s\n", HresultText(hr).c_str());
    // Text output stops here on failure, since the table would show values that were not answered.
    if (FAILED(hr)) {
        std::printf("  ErrorOccured %d  LastSystemErrorVal %u  ExtendedError %d\n", header.ErrorOccured,
                    header.LastSystemErrorVal, static_cast<int>(header.ExtendedError));
        return;
    }
    std::printf("operating mode %s; shared-source mixing: 0/180 %s, 90/270 %s; offered in all: %s\n",
                Hex32(caps.dwOpMode).c_str(), caps.dwIsDDCRotationSupported != 0 ? "yes" : "no",
                caps.dwIs90270RotationSupported != 0 ? "yes" : "no", RotationSet(caps.dwCombinedRotCaps).c_str());
    std::printf("%-10s %-11s %-9s %-16s %s\n", "BIT", "MODE", "ROTATION", "ALLOWED", "OFFERED");
    for (const OVO_ROT_INFO& info : caps.rotInfo) {
        if (info.dwDisplayDev == 0) break;
        const std::string mode = std::to_string(info.dwHzRes) + "x" + std::to_string(info.dwVtRes);
        // The current rotation is a flag as well, so RotationSet turns it into one angle, or "-"
        // when it is 0.
        std::printf("%-10s %-11s %-9s %-16s %s\n", Hex32(info.dwDisplayDev).c_str(), mode.c_str(),
                    RotationSet(info.dwDevRotation).c_str(), RotationSet(info.dwDevRotCaps).c_str(),
                    RotationSet(info.dwDevRotVisibility).c_str());
    }
}

void Setup(CLI::App& app, Context& context) {
    // The callback holds a reference, so the context must outlive the parsing of the command line.
    app.add_subcommand("rotations", "show the rotations each display of the current arrangement may take")
        ->callback([&context] { RunRotations(context); });
}

OVOCTL_COMMANDS(Setup);

}  // namespace
}  // namespace kelp::ovoctl
