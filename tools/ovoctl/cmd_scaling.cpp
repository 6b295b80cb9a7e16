// scaling DISPLAY: the scalings the driver supports for one active display
// in its current mode, the current one and the one it prefers (catalog row
// 14, the 144-byte Get).
#include "kelpdev/operations.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/ovoctl.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace kelp::ovoctl {
namespace {

struct ScalingArgs {
    std::string display;
};

// "centred,full screen" for a set of scaling flags.
std::string ScalingSet(std::uint32_t set) {
    static constexpr std::pair<std::uint32_t, const char*> kNames[] = {
        {OVO_SCALING_CENTRED, "centred"},         {OVO_SCALING_FULL_SCREEN, "full screen"},
        {OVO_SCALING_ASPECT_RATIO, "aspect ratio"}, {OVO_SCALING_CUSTOM, "custom"},
        {OVO_SCALING_DRIVER_IDENTITY, "driver default"},
    };
    std::string text;
    std::uint32_t known = 0;
    for (const auto& [flag, name] : kNames) {
        known |= flag;
        if ((set & flag) == 0) continue;
        if (!text.empty()) text += ", ";
        text += name;
    }
    if ((set & ~known) != 0) text += (text.empty() ? "" : ", ") + Hex32(set & ~known);
    return text.empty() ? "none" : text;
}

void RunScaling(Context& context, const ScalingArgs& args) {
    Session& session = context.session();
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(session));
    IOVODriver& driver = session.driver();

    // The display's place and mode in the active configuration.
    OVO_DISPLAY_CONFIG current{};
    GUID configGuid = OVO_GUID_DISPLAY_CONFIG;
    const HRESULT read =
        driver.GetDeviceData(&configGuid, sizeof current, reinterpret_cast<unsigned char*>(&current));
    if (FAILED(read)) throw std::runtime_error("reading the current configuration failed: " + HresultText(read));
    std::size_t path = kOvoDisplayConfigPaths;
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths && current.paths[i].displayBit != 0; ++i) {
        if (current.paths[i].displayBit == display.bit) path = i;
    }
    if (path >= 3) {
        throw std::runtime_error("display " + args.display + " (bit " + Hex32(display.bit) +
                                 ") is not one of the first three active displays; scaling is asked in its mode");
    }
    // The arrangement's displays, and the one asked about at its path.
    OVO_DISPLAY_SCALING_DATA block{};
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) block.displayBits[i] = current.paths[i].displayBit;
    block.operatingMode = current.operatingMode;
    if (path == 0) {
        block.display1Selected = 1;
    } else {
        block.displaySelected[path - 1] = 1;
    }
    block.queryDisplayBit = display.bit;
    block.width = current.paths[path].width;
    block.height = current.paths[path].height;
    block.refreshRate = current.paths[path].refreshRate;
    block.colour = current.paths[path].colorDepth;
    block.interlaced = current.paths[path].interlaced == 1 ? 1 : 0;
    GUID guid = OVO_GUID_DISPLAY_SCALING;
    const HRESULT hr = driver.GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    OVODriver_ERROR header = block.header;
    header.ExtendedErrorBstr = nullptr;
    const bool ok = SUCCEEDED(hr) && header.ErrorOccured == 0;
    context.exitCode = ok ? 0 : 1;

    const std::uint32_t scaling = block.scaling;
    const std::uint32_t caps = block.capabilities;
    const std::uint32_t preferred = block.preferred;
    const std::uint32_t customX = block.customX[2];
    const std::uint32_t customY = block.customY[2];
    if (context.options.json) {
        nlohmann::json out = {{"display", {{"index", display.index}, {"bit", Hex32(display.bit)}, {"uid", Hex32(display.uid)}}},
                              {"mode", {{"width", block.width}, {"height", block.height}, {"refresh", block.refreshRate}}},
                              {"hresult", static_cast<std::uint32_t>(hr)},
                              {"hresultName", HresultName(hr)},
                              {"header", HeaderJson(header)}};
        if (ok) {
            out["current"] = scaling;
            out["capabilities"] = caps;
            out["preferred"] = preferred;
            out["customWidth"] = customX;
            out["customHeight"] = customY;
        }
        PrintJson(out);
        return;
    }
    std::printf("Display %zu (bit %s) at %ux%u %u Hz: %s\n", display.index, Hex32(display.bit).c_str(), block.width,
                block.height, block.refreshRate, HresultText(hr).c_str());
    if (!ok) {
        std::printf("  ErrorOccured %d  LastSystemErrorVal %u  ExtendedError %d\n", header.ErrorOccured,
                    header.LastSystemErrorVal, static_cast<int>(header.ExtendedError));
        return;
    }
    std::printf("  current     %s\n", ScalingSet(scaling).c_str());
    std::printf("  supported   %s\n", ScalingSet(caps).c_str());
    std::printf("  preferred   %s\n", ScalingSet(preferred).c_str());
    std::printf("  custom size %u x %u\n", customX, customY);
}

void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<ScalingArgs>();
    CLI::App* scaling = app.add_subcommand("scaling", "show the scalings one active display supports in its mode");
    scaling->add_option("display", args->display, "display: index, bit=HEX, uid=HEX or a hexadecimal UID/bit")
        ->required();
    scaling->callback([&context, args] { RunScaling(context, *args); });
}

OVOCTL_COMMANDS(Setup);

}  // namespace
}  // namespace kelp::ovoctl
