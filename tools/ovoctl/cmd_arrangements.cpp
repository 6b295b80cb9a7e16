// arrangements: the arrangements of displays the driver supports (row 10),
// each an operating mode with the displays it arranges.
#include "kelpdev/kelpdev.h"
#include "tools/ovoctl/cmd_modes.h"
#include "tools/ovoctl/cmd_modes_lists.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/report.h"

#include <cstdio>
#include <memory>
#include <string>

namespace kelp::ovoctl {
namespace {

// "0 (bit 0x00000001)" for a mask of one known display, the mask itself
// otherwise.
std::string MaskText(std::uint32_t mask, const std::vector<DisplayRef>& displays) {
    // The mask must equal a display's whole bit, not merely contain it. If the display with index
    // 1 has bit 0x2, mask 0x2 gives "1", while 0x3, which covers two displays, matches none and
    // comes out as hexadecimal. So does the bit of a display that is not in the list.
    for (const DisplayRef& display : displays) {
        if (display.bit == mask) return std::to_string(display.index);
    }
    return Hex32(mask);
}

}  // namespace

Report RunArrangements(Context& context) {
    Session& session = context.session();
    const std::vector<DisplayRef> displays = ListDisplays(session);
    auto block = std::make_unique<OVO_SUPPORTED_ARRANGEMENTS_DATA>();
    *block = OVO_SUPPORTED_ARRANGEMENTS_DATA{};
    const Outcome outcome = Get(session.driver(), OVO_GUID_SUPPORTED_ARRANGEMENTS, *block);
    const std::uint32_t count = outcome.ok() ? std::min<std::uint32_t>(block->count, kOvoArrangements) : 0;

    Report report;
    nlohmann::json list = nlohmann::json::array();
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVO_ARRANGEMENT& a = block->arrangements[i];
        nlohmann::json masks = nlohmann::json::array();
        for (const std::uint32_t mask : a.masks) {
            if (mask != 0) masks.push_back(Hex32(mask));
        }
        list.push_back({{"operatingMode", Hex32(a.operatingMode)},
                        {"name", OperatingModeName(a.operatingMode)},
                        {"masks", masks}});
    }
    report.json = outcome.Json();
    report.json["count"] = count;
    report.json["arrangements"] = list;
    if (!outcome.ok()) return report.Refuse("reading the supported arrangements", outcome);
    report.Printf("%u supported arrangements\n", count);
    if (count == 0) return report;
    report.Printf("%-4s %-12s %-10s %s\n", "#", "MODE", "VALUE", "DISPLAYS");
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVO_ARRANGEMENT& a = block->arrangements[i];
        std::string shown;
        for (const std::uint32_t mask : a.masks) {
            if (mask == 0) continue;
            if (!shown.empty()) shown += ", ";
            shown += MaskText(mask, displays);
        }
        report.Printf("%-4u %-12s %-10s %s\n", i, OperatingModeName(a.operatingMode).c_str(),
                      Hex32(a.operatingMode).c_str(), shown.c_str());
    }
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    CLI::App* command = app.add_subcommand("arrangements", "list the arrangements of displays the driver supports");
    command->callback([&context] { context.answer(RunArrangements(context)); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "arrangements");

}  // namespace kelp::ovoctl
