// arrangements: the arrangements of displays the driver supports (row 10),
// each an operating mode with the displays it arranges.
#include "kelpdev/kelpdev.h"
#include "tools/ovoctl/cmd_modes_lists.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/driver_report.h"
#include "tools/ovoctl/ovoctl.h"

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

void RunArrangements(Context& context) {
    Session& session = context.session();
    const std::vector<DisplayRef> displays = ListDisplays(session);
    // make_unique zero-fills the block, so whatever the driver leaves unwritten reads as zero.
    auto block = std::make_unique<OVO_SUPPORTED_ARRANGEMENTS_DATA>();
    GUID guid = OVO_GUID_SUPPORTED_ARRANGEMENTS;
    const HRESULT hr =
        session.driver().GetDeviceData(&guid, sizeof *block, reinterpret_cast<unsigned char*>(block.get()));
    const Outcome outcome = OutcomeOf(hr, *block);
    const bool ok = Accept(context, "reading the supported arrangements", outcome);
    // The driver's count is capped at kOvoArrangements, so a larger one cannot carry the loops
    // past the entries. After a failed read it is 0 and the loops do nothing.
    const std::uint32_t count = ok ? std::min<std::uint32_t>(block->count, kOvoArrangements) : 0;

    // JSON output comes before the check of ok, so a failed read still prints its outcome, with
    // count 0 and an empty list.
    if (context.options.json) {
        nlohmann::json list = nlohmann::json::array();
        for (std::uint32_t i = 0; i < count; ++i) {
            const OVO_ARRANGEMENT& a = block->arrangements[i];
            nlohmann::json masks = nlohmann::json::array();
            for (const std::uint32_t mask : a.masks) {
                // A zero mask is an unused slot and is dropped, so a mask's place in the output
                // may differ from its place in the block.
                if (mask != 0) masks.push_back(Hex32(mask));
            }
            list.push_back({{"operatingMode", Hex32(a.operatingMode)},
                            {"name", OperatingModeName(a.operatingMode)},
                            {"masks", masks}});
        }
        nlohmann::json out = outcome.Json();
        out["count"] = count;
        out["arrangements"] = list;
        PrintJson(out);
        return;
    }
    if (!ok) return;
    std::printf("%u supported arrangements\n", count);
    if (count == 0) return;
    std::printf("%-4s %-12s %-10s %s\n", "#", "MODE", "VALUE", "DISPLAYS");
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVO_ARRANGEMENT& a = block->arrangements[i];
        std::string shown;
        for (const std::uint32_t mask : a.masks) {
            if (mask == 0) continue;
            if (!shown.empty()) shown += ", ";
            shown += MaskText(mask, displays);
        }
        std::printf("%-4u %-12s %-10s %s\n", i, OperatingModeName(a.operatingMode).c_str(),
                    Hex32(a.operatingMode).c_str(), shown.c_str());
    }
}

void Setup(CLI::App& app, Context& context) {
    CLI::App* command = app.add_subcommand("arrangements", "list the arrangements of displays the driver supports");
    // The callback runs during parsing, after Setup has returned, so context is captured by
    // reference and must outlive app.
    command->callback([&context] { RunArrangements(context); });
}

OVOCTL_COMMANDS(Setup);

}  // namespace
}  // namespace kelp::ovoctl
