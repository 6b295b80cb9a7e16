// displays: the display devices the service sees and the driver's displays,
// as the embedded service of the simulated machine holds them (its inventory
// and translation table, which no catalog row shows whole).
#include "service/introspection.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/cmd_identity.h"
#include "tools/ovoctl/report.h"

#include <cstdio>

namespace kelp::ovoctl {
namespace {

// Returns string literals, so the caller has nothing to free. A kind outside 0 to 3 yields
// "unknown" and does not fail.
const char* AdapterKindText(std::uint32_t kind) {
    switch (kind) {
        case 0: return "no display adapter found";
        case 1: return "own adapter on the desktop";
        case 2: return "primary on a 1002 adapter (tagged escapes when AdapterType is 1)";
        case 3: return "primary on a 10DE adapter (GUID-prefixed escapes)";
    }
    return "unknown";
}

// What the display-device bit's group tells a caller about the display.
const char* BitGroupText(std::uint32_t mask) {
    // The TV bits are tested first, so a mask with bits of both groups is shown as tv. A mask in
    // neither group gives an empty string, which leaves the GROUP column blank.
    if ((mask & OVO_DISPLAY_BITS_TV) != 0) return "tv";
    if ((mask & OVO_DISPLAY_BITS_BUILT_IN_PANEL) != 0) return "built-in panel";
    return "";
}

}  // namespace

Report RunDisplays(Context& context) {
    Session& session = context.session();
    // The inventory and the translation table live inside the service; only
    // the embedded service of the simulated machine can show them.
    if (session.simulatedMachine() == nullptr) {
        throw std::runtime_error("displays needs the embedded service of the simulated machine");
    }
    service::ObjectInspection object;
    // What every Get sees first: the inspection refreshes the inventory.
    if (!service::InspectDriverObject(&session.driver(), &object)) throw std::runtime_error("no driver object to inspect");
    const auto& devices = object.displayDevices;
    const auto& displays = object.displays;

    Report report;
    {
        nlohmann::json deviceList = nlohmann::json::array();
        for (std::size_t slot = 0; slot < devices.size(); ++slot) {
            if (devices[slot] == service::ObjectInspection::kEmptySlot) continue;
            deviceList.push_back({{"slot", slot}, {"name", devices[slot]}});
        }
        nlohmann::json displayList = nlohmann::json::array();
        for (const auto& d : displays) {
            displayList.push_back({{"uid", Hex32(d.uid)}, {"bit", Hex32(d.mask)}, {"type", d.type}});
        }
        report.json = {{"adapterKind", object.adapterKind},
                       {"switchableGraphics", object.switchableGraphics},
                       {"currentDevice", object.currentDevice},
                       {"displayDeviceMode", object.displayDeviceMode},
                       {"displayDevices", deviceList},
                       {"displays", displayList}};
    }
    report.Printf("Adapter kind %u (%s)\n", static_cast<unsigned>(object.adapterKind),
                AdapterKindText(object.adapterKind));
    report.Printf("Current display device %s\n", object.currentDevice.c_str());
    report.Printf("Display device mode %u\n\n", static_cast<unsigned>(object.displayDeviceMode));
    report.Printf("%-5s %s\n", "SLOT", "DISPLAY DEVICE");
    for (std::size_t slot = 0; slot < devices.size(); ++slot) {
        if (devices[slot] == service::ObjectInspection::kEmptySlot) continue;
        report.Printf("%-5zu %s\n", slot, devices[slot].c_str());
    }
    report.Printf("\n%-11s %-11s %-5s %s\n", "UID", "BIT", "TYPE", "GROUP");
    for (const auto& d : displays) {
        report.Printf("%-11s %-11s %-5u %s\n", Hex32(d.uid).c_str(), Hex32(d.mask).c_str(),
                    static_cast<unsigned>(d.type), BitGroupText(d.mask));
    }
    if (displays.empty()) report.Printf("(the driver lists no displays)\n");
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    app.add_subcommand("displays",
                       "list the display devices (primary first) with the adapter kind, and the driver's displays "
                       "with their UID, display-device bit and type")
        ->callback([&context] { context.answer(RunDisplays(context)); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "displays");

}  // namespace kelp::ovoctl
