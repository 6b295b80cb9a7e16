// status: the adapter, the driver's displays and the configuration that is
// active now, as operation index 8 reports it.
#include "kelpdev/operations.h"
#include "platform/platform.h"
#include "platform/ole.h"
#include "service/introspection.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/ovoctl.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace kelp::ovoctl {
namespace {


// Gives the wording for both the JSON and the text report. Zero has its own wording, "unknown",
// because the config starts zeroed and keeps mode 0 if the read fills nothing in. Any other
// unlisted value becomes "unrecognised" without its number, which both reports give beside this
// text.
std::string OperatingModeText(std::uint32_t mode) {
    switch (mode) {
        case OVO_OPMODE_SINGLE: return "single display";
        case OVO_OPMODE_DUAL_NO_SOURCE: return "two displays without sources (driver only)";
        case OVO_OPMODE_CLONE: return "clone";
        case OVO_OPMODE_EXTENDED: return "extended desktop";
        case OVO_OPMODE_EXTENDED3: return "extended desktop, three displays";
        case OVO_OPMODE_CLONE3: return "clone, three displays";
        case OVO_OPMODE_DRIVER_EXTENDED: return "extended (driver only)";
        case OVO_OPMODE_COLLAGE2_LAYOUT1: return "collage of two displays, layout 1";
        case OVO_OPMODE_COLLAGE2_LAYOUT2: return "collage of two displays, layout 2";
        case OVO_OPMODE_COLLAGE3_LAYOUT1: return "collage of three displays, layout 1";
        case OVO_OPMODE_COLLAGE3_LAYOUT2: return "collage of three displays, layout 2";
        case 0: return "unknown";
    }
    return "unrecognised";
}

// The result is the angle in degrees as text, not the raw code. An unlisted code keeps its decimal
// number behind a question mark, so 57 would come out as "?57". The text table has no raw column
// for rotation, so that suffix is the only place the number shows there.
std::string RotationText(std::uint32_t rotation) {
    switch (rotation) {
        case OVO_ROTATION_90: return "90";
        case OVO_ROTATION_180: return "180";
        case OVO_ROTATION_270: return "270";
        case OVO_ROTATION_NONE: return "0";
    }
    return "?" + std::to_string(rotation);
}

std::string ScalingText(std::uint32_t scaling) {
    switch (scaling) {
        case OVO_SCALING_NOT_GIVEN: return "none";
        case OVO_SCALING_CENTRED: return "centred";
        case OVO_SCALING_FULL_SCREEN: return "full screen";
        case OVO_SCALING_ASPECT_RATIO: return "aspect ratio";
        case OVO_SCALING_CUSTOM: return "custom";
        case OVO_SCALING_DRIVER_IDENTITY: return "driver default";
    }
    // Same fallback as RotationText: an unlisted code stays readable as a question mark and its
    // decimal value.
    return "?" + std::to_string(scaling);
}

// The tests run in order and the first matching mask wins, so a bit that lies in more than one
// mask takes the earlier name. Reordering the lines can therefore change the reported group. The
// results are string literals, so callers need not copy or free them.
const char* GroupText(std::uint32_t bit) {
    if ((bit & OVO_DISPLAY_BITS_TV) != 0) return "tv";
    if ((bit & OVO_DISPLAY_BITS_BUILT_IN_PANEL) != 0) return "built-in panel";
    if ((bit & OVO_DISPLAY_BITS_GROUP1) != 0) return "monitor";
    if ((bit & OVO_DISPLAY_BITS_GROUP3) != 0) return "digital";
    return "other";
}

// The initial values double as the report's placeholders. They are printed unchanged when
// ReadAdapter is not run or finds nothing for a field.
struct Adapter {
    std::string name = "-";
    std::string deviceId = "-";
    std::uint32_t kind = 0;
    std::string driverVersion = "not reported";
};

// SysStringLen takes the length stored with the BSTR, so an embedded null does not end the copy.
// Every code unit of 0x80 or above turns into one question mark, which keeps the output plain
// ASCII. A null BSTR gives an empty string.
std::string Narrow(BSTR text) {
    std::string out;
    for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) {
        out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    }
    return out;
}

// Combines three sources: the kind from the inspection, name and id from the platform's device
// list, and the version from a GetDeviceData call on the driver object. A source that yields
// nothing leaves its placeholder and does not stop the report.
Adapter ReadAdapter(IOVODriver& object, platform::Platform& platform, const service::ObjectInspection& inspection) {
    Adapter adapter;
    adapter.kind = inspection.adapterKind;
    platform::DisplayDevice device;
    // Indices are tried from 0 until the enumeration returns false. The first device flagged as
    // primary supplies the name and id; without one, both stay "-".
    for (std::uint32_t i = 0; platform.displayDevices().EnumDisplayDevice(i, &device); ++i) {
        if ((device.stateFlags & platform::kDisplayDevicePrimaryDevice) == 0) continue;
        adapter.name = device.string;
        adapter.deviceId = device.deviceId;
        break;
    }
    // The driver's version text (row 4, 40-byte form), where the service
    // offers it.
    alignas(8) unsigned char block[40] = {};
    GUID guid = OVO_GUID_DRIVER_VERSION;
    // Two conditions must hold before the block is used: the HRESULT must succeed and the block's
    // first byte must be zero. Otherwise the version stays "not reported".
    if (SUCCEEDED(object.GetDeviceData(&guid, sizeof block, block)) && block[0] == 0) {
        BSTR text = nullptr;
        // The string pointer sits at byte 32; with 8-byte pointers it fills bytes 32 to 39, the
        // end of the 40-byte block. Copying the bytes avoids reading the char buffer through a
        // pointer of another type.
        std::memcpy(&text, block + 32, sizeof text);
        if (text != nullptr) {
            // Narrow makes its own copy, so it has to run before the BSTR is freed on the next
            // line. This function owns the string once the call has returned it.
            adapter.driverVersion = Narrow(text);
            SysFreeString(text);
        }
    }
    return adapter;
}

}  // namespace

// Gathers everything first, then prints it in one of two forms, JSON or text. A non-empty argument
// limits the output to one display. Conditions that make the report impossible throw before
// anything is printed, while a failed configuration read is reported within the output and through
// the exit code.
void PrintStatus(Context& context, const std::string& only) {
    Session& session = context.session();
    // The driver's displays, the adapter and the display device list live
    // inside the service: only the embedded service of the simulated machine
    // shows them. Through the registered class the configuration alone is
    // shown.
    const bool embedded = session.simulatedMachine() != nullptr;
    if (!embedded && !only.empty()) {
        throw std::runtime_error("naming a display needs the embedded service of the simulated machine");
    }
    std::vector<DisplayRef> displays = embedded ? ListDisplays(session) : std::vector<DisplayRef>{};
    // With a display named, only that display and its path are shown.
    std::uint32_t onlyBit = 0;
    if (!only.empty()) {
        // The argument is resolved against the full list, so this must come before the list is cut
        // down to one entry. The result is held as a copy because the assignment below replaces
        // the elements.
        const DisplayRef chosen = ParseDisplayArg(only, displays);
        onlyBit = chosen.bit;
        displays = {chosen};
    }
    // An onlyBit of 0 means no display was named, and every path passes.
    auto shown = [&](std::uint32_t bit) { return onlyBit == 0 || bit == onlyBit; };
    Adapter adapter;
    service::ObjectInspection inspection;
    // Without the embedded service the inspection is never run, so each slot must already count as
    // empty for nameOf to answer "-".
    inspection.displayDevices.fill(service::ObjectInspection::kEmptySlot);
    if (embedded) {
        if (!service::InspectDriverObject(&session.driver(), &inspection)) {
            throw std::runtime_error("no driver object to inspect");
        }
        // The cast relies on simulatedMachine() being non-null, which the embedded test
        // guarantees.
        adapter = ReadAdapter(session.driver(), *static_cast<platform::Platform*>(session.simulatedMachine()),
                              inspection);
    }
    const auto& names = inspection.displayDevices;

    alignas(8) OVO_DISPLAY_CONFIG config{};
    GUID guid = OVO_GUID_DISPLAY_CONFIG;
    // The HRESULT is kept rather than thrown, since the adapter and display list are still worth
    // printing when this read fails.
    const HRESULT hr = session.driver().GetDeviceData(&guid, sizeof config, reinterpret_cast<unsigned char*>(&config));
    // This count bounds every loop over config.paths and the parallel rotation, scaling and custom
    // size arrays, which share the path index.
    const std::uint32_t paths = DisplaysOf(config.operatingMode);

    // The display name of a path is the display device of the same position
    // (the list is in path order, the primary first).
    auto pathOf = [&](std::uint32_t bit) -> int {
        for (std::uint32_t i = 0; i < paths; ++i) {
            if (config.paths[i].displayBit == bit) return static_cast<int>(i);
        }
        // A result of -1 marks a display that the driver lists but the configuration does not use.
        // JSON then shows "active" as false, and nameOf turns the -1 into "-".
        return -1;
    };
    auto nameOf = [&](int path) -> std::string {
        // The negative test must come first: cast to size_t, -1 would become a huge index. The
        // upper bound covers a path that has no slot in the name list.
        if (path < 0 || static_cast<std::size_t>(path) >= names.size()) return "-";
        return names[static_cast<std::size_t>(path)] == service::ObjectInspection::kEmptySlot ? "-" : names[static_cast<std::size_t>(path)];
    };
    auto uidOf = [&](std::uint32_t bit) -> std::string {
        for (const DisplayRef& d : displays) {
            if (d.bit == bit) return Hex32(d.uid);
        }
        return "-";
    };

    if (context.options.json) {
        nlohmann::json displayList = nlohmann::json::array();
        for (const DisplayRef& d : displays) {
            const int path = pathOf(d.bit);
            displayList.push_back({{"index", d.index},
                                   {"bit", Hex32(d.bit)},
                                   {"uid", Hex32(d.uid)},
                                   {"type", d.type},
                                   {"group", GroupText(d.bit)},
                                   {"name", nameOf(path)},
                                   {"active", path >= 0}});
        }
        nlohmann::json pathList = nlohmann::json::array();
        for (std::uint32_t i = 0; i < paths; ++i) {
            const auto& p = config.paths[i];
            // Skipping keeps the original index, so a named display on the second path is still
            // read from entry 1 and reported with "primary" false.
            if (!shown(p.displayBit)) continue;
            pathList.push_back({{"bit", Hex32(p.displayBit)},
                                {"uid", uidOf(p.displayBit)},
                                {"name", nameOf(static_cast<int>(i))},
                                {"width", p.width},
                                {"height", p.height},
                                {"refreshRate", p.refreshRate},
                                {"colorDepth", p.colorDepth},
                                {"interlaced", p.interlaced != 0},
                                {"rotation", config.rotation[i]},
                                {"rotationDegrees", RotationText(config.rotation[i])},
                                {"scaling", config.scaling[i]},
                                {"scalingName", ScalingText(config.scaling[i])},
                                {"customSize", {config.customX[i], config.customY[i]}},
                                {"position", {{"left", p.left}, {"top", p.top}, {"right", p.right}, {"bottom", p.bottom}}},
                                {"primary", i == 0}});
        }
        // The unsigned cast makes a failing HRESULT a positive number: 0x80004005 appears as
        // 2147500037, not as a negative value.
        nlohmann::json result = {{"adapter",
                                  {{"name", adapter.name},
                                   {"deviceId", adapter.deviceId},
                                   {"kind", adapter.kind},
                                   {"driverVersion", adapter.driverVersion}}},
                                 {"displays", displayList},
                                 {"configuration",
                                  {{"hresult", static_cast<std::uint32_t>(hr)},
                                   {"hresultName", HresultName(hr)},
                                   {"header", HeaderJson(config.header)},
                                   {"operatingMode", config.operatingMode},
                                   {"operatingModeName", OperatingModeText(config.operatingMode)},
                                   {"paths", pathList}}}};
        // The "collage" key exists only in collage modes, so readers of the JSON must allow for
        // its absence. Each bezel entry is ordered x, y, maximum x, maximum y.
        if ((config.operatingMode & OVO_OPMODES_COLLAGE) != 0) {
            const auto& c = config.collage;
            result["configuration"]["collage"] = {
                {"layout", c.dwCollageLayout},
                {"enabled", c.dwEnableCollageMode},
                {"bezelCorrection", c.dwEnableBezelCorrection},
                {"bezels",
                 {{c.bezelValues[0].lBezelX, c.bezelValues[0].lBezelY, c.bezelValues[0].lMaxBezelX,
                   c.bezelValues[0].lMaxBezelY},
                  {c.bezelValues[1].lBezelX, c.bezelValues[1].lBezelY, c.bezelValues[1].lMaxBezelX,
                   c.bezelValues[1].lMaxBezelY}}}};
        }
        PrintJson(result);
    } else {
        std::printf("Adapter  %s (%s), adapter kind %u\n", adapter.name.c_str(), adapter.deviceId.c_str(),
                    static_cast<unsigned>(adapter.kind));
        std::printf("Driver   version %s\n\n", adapter.driverVersion.c_str());
        // The column widths here must match those of the row format below. They are minimum
        // widths, so a longer value is not cut but pushes the rest of its row to the right.
        std::printf("%-5s %-11s %-11s %-5s %-15s %s\n", "INDEX", "BIT", "UID", "TYPE", "GROUP", "NAME");
        for (const DisplayRef& d : displays) {
            std::printf("%-5zu %-11s %-11s %-5u %-15s %s\n", d.index, Hex32(d.bit).c_str(), Hex32(d.uid).c_str(),
                        static_cast<unsigned>(d.type), GroupText(d.bit), nameOf(pathOf(d.bit)).c_str());
        }
        if (displays.empty()) std::printf("(the driver lists no displays)\n");
        std::printf("\nConfiguration: %s (operating mode 0x%04X)", OperatingModeText(config.operatingMode).c_str(),
                    static_cast<unsigned>(config.operatingMode));
        // The error can show in either place: a call may succeed while the header still has its
        // error flag set, so both are tested.
        if (FAILED(hr) || config.header.ErrorOccured != 0) {
            std::printf(", read %s, ExtendedError %d", HresultText(hr).c_str(),
                        static_cast<int>(config.header.ExtendedError));
        }
        std::printf("\n");
        if (paths != 0) {
            std::printf("%-4s %-11s %-14s %-11s %-6s %-6s %-8s %-14s %-22s %s\n", "PATH", "BIT", "NAME",
                        "RESOLUTION", "HZ", "BITS", "ROTATE", "SCALING", "POSITION", "PRIMARY");
        }
        for (std::uint32_t i = 0; i < paths; ++i) {
            const auto& p = config.paths[i];
            if (!shown(p.displayBit)) continue;
            const std::string resolution = std::to_string(p.width) + "x" + std::to_string(p.height);
            // An interlaced mode gets an "i" after the rate, so 60 becomes "60i".
            const std::string refresh = std::to_string(p.refreshRate) + (p.interlaced != 0 ? "i" : "");
            const std::string position = "(" + std::to_string(p.left) + "," + std::to_string(p.top) + ")-(" +
                                         std::to_string(p.right) + "," + std::to_string(p.bottom) + ")";
            std::string scaling = ScalingText(config.scaling[i]);
            // The custom size is added only for custom scaling, giving for example "custom
            // 1280x720". The JSON form lists the size for every path.
            if (config.scaling[i] == OVO_SCALING_CUSTOM) {
                scaling += " " + std::to_string(config.customX[i]) + "x" + std::to_string(config.customY[i]);
            }
            std::printf("%-4u %-11s %-14s %-11s %-6s %-6u %-8s %-14s %-22s %s\n", static_cast<unsigned>(i),
                        Hex32(p.displayBit).c_str(), nameOf(static_cast<int>(i)).c_str(), resolution.c_str(),
                        refresh.c_str(), static_cast<unsigned>(p.colorDepth), RotationText(config.rotation[i]).c_str(),
                        scaling.c_str(), position.c_str(), i == 0 ? "yes" : "");
        }
        if ((config.operatingMode & OVO_OPMODES_COLLAGE) != 0) {
            const auto& c = config.collage;
            std::printf("Collage  layout %u, enabled %u, bezel correction %u, seam 1 bezel (%d,%d) of at most (%d,%d)\n",
                        static_cast<unsigned>(c.dwCollageLayout), static_cast<unsigned>(c.dwEnableCollageMode),
                        static_cast<unsigned>(c.dwEnableBezelCorrection), static_cast<int>(c.bezelValues[0].lBezelX),
                        static_cast<int>(c.bezelValues[0].lBezelY), static_cast<int>(c.bezelValues[0].lMaxBezelX),
                        static_cast<int>(c.bezelValues[0].lMaxBezelY));
        }
    }
    // Set last, so the full report is out before the failure is signalled. On success the exit
    // code is left as it was.
    if (FAILED(hr)) context.exitCode = 1;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    auto display = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand(
        "status",
        "show the adapter, the driver's displays (bit, UID, type, name) and the current configuration: "
        "operating mode and per display resolution, refresh rate, colour depth, rotation, scaling, position and "
        "primary");
    // The parser writes into this string after Setup has returned, so it lives on the heap. It
    // stays empty when no display is given, which PrintStatus takes as all displays.
    cmd->add_option("DISPLAY", *display,
                    "show only this display: its index, bit=0x..., uid=0x... or a hexadecimal UID or bit");
    // Capturing the shared pointer by value keeps the string alive as long as the callback. The
    // context is captured by reference and must outlive the parsing.
    cmd->callback([&context, display] { PrintStatus(context, *display); });
}

}  // namespace

OVOCTL_COMMANDS(Setup);

}  // namespace kelp::ovoctl
