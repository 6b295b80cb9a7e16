// status: the adapter, the driver's displays and the configuration that is
// active now, as operation index 8 reports it.
#include "kelpdev/operations.h"
#include "platform/platform.h"
#include "platform/ole.h"
#include "tools/ovoctl/cmd_status.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/vocabulary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace kelp::ovoctl {
namespace {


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

std::string Narrow(BSTR text) {
    return text == nullptr ? std::string() : Utf8FromUtf16(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

// The primary display adapter as the system's display devices name it, the
// adapter kind the service reports (row 82) and the driver's version text
// (row 4, 40-byte form).
Adapter ReadAdapter(IOVODriver& object, platform::Platform* platform) {
    Adapter adapter;
    platform::DisplayDevice device;
    for (std::uint32_t i = 0; platform != nullptr && platform->displayDevices().EnumDisplayDevice(i, &device); ++i) {
        if ((device.stateFlags & platform::kDisplayDevicePrimaryDevice) == 0) continue;
        adapter.name = device.string;
        adapter.deviceId = device.deviceId;
        break;
    }
    OVO_ADAPTER_TYPE_DATA type{};
    if (Get(object, OVO_GUID_ADAPTER_TYPE, type).ok()) adapter.kind = type.adapterKind;
    OVO_DRIVER_VERSION_TEXT_DATA version{};
    if (Get(object, OVO_GUID_DRIVER_VERSION, version).ok() && version.text != nullptr) {
        adapter.driverVersion = Narrow(version.text);
    }
    SysFreeString(version.text);
    return adapter;
}

// The display device names (row 83), the primary first: the name of a path
// is the one at its position.
std::array<std::string, kOvoDisplayDeviceSlots> DeviceNames(IOVODriver& object) {
    std::array<std::string, kOvoDisplayDeviceSlots> names;
    auto list = std::make_unique<OVO_DISPLAY_DEVICE_LIST_DATA>();
    *list = OVO_DISPLAY_DEVICE_LIST_DATA{};
    if (!Get(object, OVO_GUID_DISPLAY_DEVICE_LIST, *list).ok()) return names;
    for (std::size_t slot = 0; slot < names.size(); ++slot) {
        const std::string name = TextFromBytes(list->names[slot], kOvoDisplayDeviceNameBytes);
        if (name != "Uninitialized") names[slot] = name;
    }
    return names;
}

}  // namespace

Report RunStatus(Context& context, const StatusArgs& args) {
    Session& session = context.session();
    std::vector<DisplayRef> displays = ListDisplays(session);
    // With a display named, only that display and its path are shown.
    std::uint32_t onlyBit = 0;
    if (!args.display.empty()) {
        const DisplayRef chosen = ParseDisplayArg(args.display, displays);
        onlyBit = chosen.bit;
        displays = {chosen};
    }
    auto shown = [&](std::uint32_t bit) { return onlyBit == 0 || bit == onlyBit; };
    const Adapter adapter = ReadAdapter(session.driver(), session.platform());
    const auto names = DeviceNames(session.driver());

    const CurrentConfig current = ReadConfig(session.driver());
    const OVO_DISPLAY_CONFIG& config = current.config;
    const HRESULT hr = current.outcome.hr;
    const std::uint32_t paths = std::min<std::uint32_t>(DisplaysOf(config.operatingMode), kOvoDisplayConfigPaths);

    // The display name of a path is the display device of the same position
    // (the list is in path order, the primary first).
    auto pathOf = [&](std::uint32_t bit) -> int {
        for (std::uint32_t i = 0; i < paths; ++i) {
            if (config.paths[i].displayBit == bit) return static_cast<int>(i);
        }
        return -1;
    };
    auto nameOf = [&](int path) -> std::string {
        if (path < 0 || static_cast<std::size_t>(path) >= names.size()) return "-";
        return names[static_cast<std::size_t>(path)].empty() ? "-" : names[static_cast<std::size_t>(path)];
    };
    auto uidOf = [&](std::uint32_t bit) -> std::string {
        for (const DisplayRef& d : displays) {
            if (d.bit == bit) return Hex32(d.uid);
        }
        return "-";
    };

    Report report;
    {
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
        const std::string simulated = session.SimulatedSide();
        if (!simulated.empty()) result["simulated"] = simulated;
        report.json = std::move(result);
        if (!simulated.empty()) report.Printf("Simulated: %s.\n\n", simulated.c_str());
    }
    {
        report.Printf("Adapter  %s (%s), adapter kind %u\n", adapter.name.c_str(), adapter.deviceId.c_str(),
                    static_cast<unsigned>(adapter.kind));
        report.Printf("Driver   version %s\n\n", adapter.driverVersion.c_str());
        report.Printf("%-5s %-11s %-11s %-5s %-15s %s\n", "INDEX", "BIT", "UID", "TYPE", "GROUP", "NAME");
        for (const DisplayRef& d : displays) {
            report.Printf("%-5zu %-11s %-11s %-5u %-15s %s\n", d.index, Hex32(d.bit).c_str(), Hex32(d.uid).c_str(),
                        static_cast<unsigned>(d.type), GroupText(d.bit), nameOf(pathOf(d.bit)).c_str());
        }
        if (displays.empty()) report.Printf("(the driver lists no displays)\n");
        report.Printf("\nConfiguration: %s (operating mode 0x%04X)", OperatingModeText(config.operatingMode).c_str(),
                    static_cast<unsigned>(config.operatingMode));
        if (FAILED(hr) || config.header.ErrorOccured != 0) {
            report.Printf(", read %s, ExtendedError %d", HresultText(hr).c_str(),
                        static_cast<int>(config.header.ExtendedError));
        }
        report.Printf("\n");
        // The name column as wide as its widest name, in terminal columns.
        std::size_t nameWidth = 14;
        for (std::uint32_t i = 0; i < paths; ++i) {
            if (shown(config.paths[i].displayBit)) nameWidth = std::max(nameWidth, DisplayWidth(nameOf(static_cast<int>(i))));
        }
        if (paths != 0) {
            report.Printf("%-4s %-11s %s %-11s %-6s %-6s %-8s %-14s %-22s %s\n", "PATH", "BIT", PadTo("NAME", nameWidth).c_str(),
                        "RESOLUTION", "HZ", "BITS", "ROTATE", "SCALING", "POSITION", "PRIMARY");
        }
        for (std::uint32_t i = 0; i < paths; ++i) {
            const auto& p = config.paths[i];
            if (!shown(p.displayBit)) continue;
            const std::string resolution = std::to_string(p.width) + "x" + std::to_string(p.height);
            const std::string refresh = std::to_string(p.refreshRate) + (p.interlaced != 0 ? "i" : "");
            const std::string position = "(" + std::to_string(p.left) + "," + std::to_string(p.top) + ")-(" +
                                         std::to_string(p.right) + "," + std::to_string(p.bottom) + ")";
            std::string scaling = ScalingText(config.scaling[i]);
            if (config.scaling[i] == OVO_SCALING_CUSTOM) {
                scaling += " " + std::to_string(config.customX[i]) + "x" + std::to_string(config.customY[i]);
            }
            report.Printf("%-4u %-11s %s %-11s %-6s %-6u %-8s %-14s %-22s %s\n", static_cast<unsigned>(i),
                        Hex32(p.displayBit).c_str(), PadTo(nameOf(static_cast<int>(i)), nameWidth).c_str(), resolution.c_str(),
                        refresh.c_str(), static_cast<unsigned>(p.colorDepth), RotationText(config.rotation[i]).c_str(),
                        scaling.c_str(), position.c_str(), i == 0 ? "yes" : "");
        }
        if ((config.operatingMode & OVO_OPMODES_COLLAGE) != 0) {
            const auto& c = config.collage;
            report.Printf("Collage  layout %u, enabled %u, bezel correction %u, seam 1 bezel (%d,%d) of at most (%d,%d)\n",
                        static_cast<unsigned>(c.dwCollageLayout), static_cast<unsigned>(c.dwEnableCollageMode),
                        static_cast<unsigned>(c.dwEnableBezelCorrection), static_cast<int>(c.bezelValues[0].lBezelX),
                        static_cast<int>(c.bezelValues[0].lBezelY), static_cast<int>(c.bezelValues[0].lMaxBezelX),
                        static_cast<int>(c.bezelValues[0].lMaxBezelY));
        }
    }
    if (FAILED(hr)) report.exit = Exit::Failed;
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<StatusArgs>();
    CLI::App* cmd = app.add_subcommand(
        "status",
        "show the adapter, the driver's displays (bit, UID, type, name) and the current configuration: "
        "operating mode and per display resolution, refresh rate, colour depth, rotation, scaling, position and "
        "primary");
    cmd->add_option("DISPLAY", args->display, std::string("show only this display; ") + kDisplayArgHelp);
    Bind(cmd, context, [&context, args] { return RunStatus(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "status");

}  // namespace kelp::ovoctl
