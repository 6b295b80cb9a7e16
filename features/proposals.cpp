#include "features/proposals.h"

#include "config/current_config.h"
#include "config/topology.h"
#include "driver/capabilities.h"
#include "driver/display_inventory.h"
#include "driver/escape.h"
#include "driver/translation_table.h"
#include "features/mode_lists.h"
#include "platform/display.h"
#include "wire/mode_list.h"
#include "wire/proposals.h"

#include <optional>

namespace kelp::features {

using driver::Result;

namespace {

// These rows tell every failure in the header as well.
Result Reported(const Result& result) {
    // A success, or a failure already marked as reported, passes unchanged; another failure is
    // rebuilt from its HRESULT alone.
    if (result || result.reported()) return result;
    return Result::Failure(result.hr());
}

// The braces refuse narrowing, so a path field wider than 16 bits would stop the build instead of
// being cut short.
ProposalModeWire ModeOf(const OVO_DISPLAY_CONFIG_PATH& path) {
    return ProposalModeWire{path.width, path.height, path.colorDepth, path.refreshRate};
}

// The reverse of ModeOf. It leaves the path's display bit alone, which Propose sets separately.
void StoreMode(OVO_DISPLAY_CONFIG_PATH& path, const ProposalModeWire& mode) {
    path.width = mode.width;
    path.height = mode.height;
    path.colorDepth = mode.colorDepth;
    path.refreshRate = mode.refreshRate;
}

// Sends a proposal and, when the driver answers one, fills the block with
// it.
template <std::uint32_t Code>
Result Propose(const config::Context& ctx, ProposalWire<Code>& payload, OVO_PROPOSED_ARRANGEMENT_DATA& block) {
    // The payload is both request and answer. A failed send returns before the block is touched.
    if (const Result sent = driver::SendEscape(ctx, payload); !sent) return Reported(sent);
    if (payload.valid == 0) {
        // Nothing proposed: the block keeps its arrangement, but not a
        // validity the driver did not give.
        block.valid = 0;
        return Result::Ok();
    }
    // The driver may propose displays it has only now found.
    (void)driver::BuildDisplayTranslationTable(ctx, driver::kDisplayListReload, nullptr, true);

    // Mapped before the block is written, so a mode number the service does not know fails with
    // the caller's arrangement intact.
    const std::optional<std::uint32_t> mode = OperatingModeOfDriverNumber(payload.driverNumber);
    if (!mode) return Result::Failure(E_FAIL);
    OVO_DISPLAY_CONFIG& config = block.config;
    block.valid = payload.valid;
    block.driverValues[0] = payload.driverValues[0];
    block.driverValues[1] = payload.driverValues[1];
    config.operatingMode = *mode;
    // In single mode the second uid is not looked up and cannot spoil the proposal; path 1 keeps
    // its display bit but still receives mode2.
    const bool single = *mode == config::kOpModeSingle;
    // A uid without a display bit becomes 0, which the validity test at the end looks for.
    config.paths[0].displayBit = driver::DeviceMaskFromUid(ctx, payload.uid1).value_or(0);
    if (!single) config.paths[1].displayBit = driver::DeviceMaskFromUid(ctx, payload.uid2).value_or(0);
    StoreMode(config.paths[0], payload.mode1);
    StoreMode(config.paths[1], payload.mode2);
    // A display the service cannot name makes the proposal unusable.
    if (config.paths[0].displayBit == 0 || (!single && config.paths[1].displayBit == 0)) block.valid = 0;
    return Result::Ok();
}

// The built-in panel's bits.
bool IsPanel(std::uint32_t bit) noexcept { return (bit & OVO_DISPLAY_BITS_BUILT_IN_PANEL) != 0; }

// The panel query (escape 41) for the first (selector 1) or second panel.
Result QueryPanel(const config::Context& ctx, std::uint32_t selector, DisplayInformationWire& answer) {
    // Starting from a new payload keeps whatever the caller's variable held out of the request;
    // the reply lands in the same object.
    answer = driver::NewPayload<DisplayInformationWire>();
    answer.selector = selector;
    return Reported(driver::SendEscape(ctx, answer));
}

OVO_PANEL_MODE PanelModeOf(const OVO_DISPLAY_CONFIG_PATH& path) {
    OVO_PANEL_MODE mode{};
    mode.width = path.width;
    mode.height = path.height;
    mode.refreshRate = path.refreshRate;
    mode.colorDepth = path.colorDepth;
    return mode;
}

// Compares exactly the fields that PanelModeOf fills; PutPanelState uses it to detect a mode
// already in force.
bool SameMode(const OVO_PANEL_MODE& a, const OVO_PANEL_MODE& b) noexcept {
    return a.width == b.width && a.height == b.height && a.refreshRate == b.refreshRate && a.colorDepth == b.colorDepth;
}

// Tells the operating system which members of the mode to use. Position is not among them, so no
// move of the display is requested.
constexpr std::uint32_t kModeFields =
    platform::kDmBitsPerPel | platform::kDmPelsWidth | platform::kDmPelsHeight | platform::kDmDisplayFrequency;

// One mode setting of a display device: a test, then the set itself.
Result SetDeviceMode(const config::Context& ctx, const std::string& device, const OVO_PANEL_MODE& wanted,
                     std::uint32_t depth) {
    // The depth comes in separately because PutPanelState may first ask for the wanted size and
    // rate at another depth.
    platform::DisplayMode mode;
    mode.fields = kModeFields;
    mode.width = wanted.width;
    mode.height = wanted.height;
    mode.bitsPerPel = depth;
    mode.frequency = wanted.refreshRate;
    platform::DisplayDevices& devices = ctx.platform().displayDevices();
    // The test pass changes nothing, so a refused mode returns before the registry is written.
    // Anything but plain success counts as failure, including an answer that a restart is needed.
    for (const std::uint32_t flags : {platform::kCdsTest, platform::kCdsUpdateRegistry | platform::kCdsReset}) {
        if (devices.ChangeDisplaySettings(device.c_str(), &mode, flags) != platform::kDispChangeSuccessful) {
            return Result::Failure(E_FAIL);
        }
    }
    return Result::Ok();
}

}  // namespace

Result GetProposedArrangement(const config::Context& ctx, OVO_PROPOSED_ARRANGEMENT_DATA& block) {
    auto payload = driver::NewPayload<ProposedArrangementWire>();
    return Propose(ctx, payload, block);
}

Result GetProposedDisplayArrangement(const config::Context& ctx, OVO_PROPOSED_DISPLAY_ARRANGEMENT_DATA& block) {
    // Path 0's display bit is the only input taken from the block; the other fields are there to
    // be filled.
    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, block.config.paths[0].displayBit);
    if (!uid) return Result::Failure(E_FAIL, OVOERROR_INCORRECT_DEVICE);
    auto payload = driver::NewPayload<ProposedDisplayArrangementWire>();
    payload.uid1 = *uid;
    payload.valid = 1;
    return Propose(ctx, payload, block);
}

Result GetCompleteProposedArrangement(const config::Context& ctx, OVO_COMPLETE_PROPOSED_ARRANGEMENT_DATA& block) {
    const OVO_DISPLAY_CONFIG& config = block.config;
    const std::optional<std::uint32_t> number = DriverNumberOf(config.operatingMode);
    if (!number) return Result::Failure(E_FAIL, OVOERROR_INVALID_PARAMETER);
    // A path without a display bit is skipped and sends uid 0. A bit that is set but has no uid is
    // refused instead.
    std::uint32_t uids[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
        if (config.paths[i].displayBit == 0) continue;
        const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, config.paths[i].displayBit);
        if (!uid) return Result::Failure(E_FAIL, OVOERROR_INCORRECT_DEVICE);
        uids[i] = *uid;
    }
    // Generic because the two requests are different types made from one template, with the same
    // fields.
    const auto fill = [&](auto& payload) {
        payload.driverNumber = *number;
        payload.uid1 = uids[0];
        payload.uid2 = uids[1];
        payload.mode1 = ModeOf(config.paths[0]);
        payload.mode2 = ModeOf(config.paths[1]);
    };
    // Only the value 1 selects the second kind; every other value takes the ordinary completion
    // below.
    if (block.secondRequestKind == 1) {
        auto payload = driver::NewPayload<CompleteArrangementSecondKindWire>();
        fill(payload);
        payload.requestKind = 1;
        return Propose(ctx, payload, block);
    }
    auto payload = driver::NewPayload<CompleteArrangementWire>();
    // The lambda reads through references into the block, so it must run before Propose overwrites
    // that block with the answer.
    fill(payload);
    return Propose(ctx, payload, block);
}

Result GetPanelState(const config::Context& ctx, OVO_PANEL_STATE_DATA& block) {
    DisplayInformationWire answer;
    switch (block.request) {
    case OVO_PANEL_REQUEST_STATE: {
        if (const Result r = QueryPanel(ctx, 0, answer); !r) return r;
        block.state = answer.state;
        // The mode is copied only for state 1; otherwise stateMode keeps what the caller had
        // there. The last two values change places: an answer of a, b, c, d is stored as a, b, d,
        // c.
        if (answer.state == 1) {
            // The driver answers height before refresh rate; the block keeps
            // the order its callers have always read.
            block.stateMode[0] = answer.mode[0];
            block.stateMode[1] = answer.mode[1];
            block.stateMode[2] = answer.mode[3];
            block.stateMode[3] = answer.mode[2];
        }
        return Result::Ok();
    }
    case OVO_PANEL_REQUEST_VALUE: {
        OVO_DISPLAY_CONFIG current{};
        if (const Result read = config::ReadCurrentConfig(ctx, current); !read) return Reported(read);
        // Optional because selector 0 is a real choice and must differ from no panel. An extended
        // desktop with the panel on path 1 asks with 0. Modes other than single and extended
        // choose nothing, and block.value stays as it was.
        std::optional<std::uint32_t> selector;
        if (current.operatingMode == config::kOpModeSingle && IsPanel(current.paths[0].displayBit)) {
            selector = 1;
        } else if (current.operatingMode == config::kOpModeExtended) {
            if (IsPanel(current.paths[0].displayBit)) {
                selector = 1;
            } else if (IsPanel(current.paths[1].displayBit)) {
                selector = 0;
            }
        }
        // No panel in the arrangement: nothing to ask, nothing failed.
        if (!selector) return Result::Ok();
        if (const Result r = QueryPanel(ctx, *selector, answer); !r) return r;
        block.value = answer.value;
        return Result::Ok();
    }
    default:
        return Result::Failure(E_FAIL, OVOERROR_INVALID_PARAMETER);
    }
}

Result PutPanelState(const config::Context& ctx, OVO_PANEL_STATE_DATA& block) {
    OVO_DISPLAY_CONFIG current{};
    // A failed read is not returned: it selects the fallback below, which works from the caller's
    // currentMode.
    const Result read = config::ReadCurrentConfig(ctx, current);
    // The display device list entry whose mode is set again.
    std::size_t entry = 0;
    std::uint32_t panelBit = 0;
    if (read) {
        // With the arrangement known, the caller's currentMode is replaced by the real one, so the
        // later comparison does not depend on what was passed in.
        if (IsPanel(current.paths[0].displayBit)) {
            panelBit = current.paths[0].displayBit;
            block.currentMode = PanelModeOf(current.paths[0]);
        } else if (IsPanel(current.paths[1].displayBit)) {
            panelBit = current.paths[1].displayBit;
            block.currentMode = PanelModeOf(current.paths[1]);
            // A cloned panel shares the first entry's desktop.
            entry = current.operatingMode == config::kOpModeClone ? 0 : 1;
        } else {
            return Result::Failure(E_FAIL, OVOERROR_INCORRECT_DEVICE);
        }
    } else {
        // Without the arrangement the first entry is set again, from the
        // current mode the caller gave.
        for (const driver::TranslatedDisplay& display : driver::TranslatedDisplays(ctx)) {
            // The first panel found wins, since a nonzero panelBit blocks later matches. The bit
            // is needed only for the capability query.
            if (panelBit == 0 && IsPanel(display.mask)) panelBit = display.mask;
        }
    }

    // Other requests use wantedMode as the caller filled it. Here the driver's capabilities supply
    // size and rate, and the depth is fixed at 32.
    if (block.request == OVO_PANEL_REQUEST_DISPLAY_MODE) {
        OVO_DISPLAY_CAPABILITIES_DATA capabilities{};
        capabilities.displayMask = panelBit;
        if (const Result r = driver::QueryDisplayCapabilities(ctx, capabilities); !r) return Reported(r);
        block.wantedMode = OVO_PANEL_MODE{};
        block.wantedMode.width = capabilities.modeWidth;
        block.wantedMode.height = capabilities.modeHeight;
        block.wantedMode.refreshRate = capabilities.modeRefreshRate;
        block.wantedMode.colorDepth = 32;
    }

    // Held as a copy, so the name stays valid for both settings whatever happens to the list.
    const std::string device = driver::DisplayDeviceList(ctx)[entry];
    const OVO_PANEL_MODE& wanted = block.wantedMode;
    // The operating system ignores a setting of the mode in force; one at
    // the other colour depth first makes it set the panel's mode anew.
    if (SameMode(wanted, block.currentMode)) {
        // With 32 wanted and in force, the panel is set to 16 and then back to 32; with 16 it goes
        // to 32 and back. If the detour fails, the final setting is not tried.
        const std::uint32_t other = wanted.colorDepth == 32 ? 16 : 32;
        if (const Result r = SetDeviceMode(ctx, device, wanted, other); !r) return r;
    }
    return SetDeviceMode(ctx, device, wanted, wanted.colorDepth);
}

}  // namespace kelp::features
