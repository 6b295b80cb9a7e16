// The arrangements the driver proposes (43, 46, 49 and 35): the current
// arrangement as a whole, a display alone in its largest mode, and the
// caller's proposal completed with the current modes of its displays.
// Answers features/proposals.cpp.
#include "sim/escapes.h"

#include <algorithm>

namespace kelp::sim {
namespace {

using features::ProposalModeWire;

const SimDisplay* ConnectedDisplay(const DriverModel& model, std::uint32_t uid) {
    for (const SimDisplay& display : model.displays) {
        if (display.uid == uid && display.connected) return &display;
    }
    return nullptr;
}

// The mode a display shows now, or nothing when it shows none.
std::optional<ProposalModeWire> CurrentMode(const DriverModel& model, const SimDisplay& display) {
    if (display.device < 0 || static_cast<std::size_t>(display.device) >= model.displayDevices.size()) return std::nullopt;
    const std::optional<platform::DisplayMode>& mode = model.displayDevices[static_cast<std::size_t>(display.device)].current;
    if (!mode) return std::nullopt;
    return ProposalModeWire{static_cast<std::uint16_t>(mode->width), static_cast<std::uint16_t>(mode->height),
                            static_cast<std::uint16_t>(mode->bitsPerPel), static_cast<std::uint16_t>(mode->frequency)};
}

// The largest mode a display lists, as it would be offered alone.
std::optional<ProposalModeWire> LargestMode(const SimDisplay& display) {
    const auto largest = std::max_element(display.modes.begin(), display.modes.end(), [](const auto& a, const auto& b) {
        return std::uint64_t{a.width} * a.height < std::uint64_t{b.width} * b.height;
    });
    if (largest == display.modes.end()) return std::nullopt;
    return ProposalModeWire{static_cast<std::uint16_t>(largest->width), static_cast<std::uint16_t>(largest->height),
                            static_cast<std::uint16_t>(largest->bitsPerPel),
                            static_cast<std::uint16_t>(largest->frequency)};
}

bool Empty(const ProposalModeWire& mode) { return mode.width == 0 && mode.height == 0; }

// Fills in what the caller left open of a proposal and says whether the
// driver can show it.
template <std::uint32_t Code>
bool Complete(const DriverModel& model, features::ProposalWire<Code>& payload, bool fill) {
    const bool single = payload.driverNumber == features::kDriverSingle;
    const SimDisplay* first = ConnectedDisplay(model, payload.uid1);
    const SimDisplay* second = single ? nullptr : ConnectedDisplay(model, payload.uid2);
    const bool shown = first != nullptr && (single || (second != nullptr && payload.uid2 != payload.uid1));
    if (fill && first != nullptr && Empty(payload.mode1)) payload.mode1 = CurrentMode(model, *first).value_or(payload.mode1);
    if (fill && second != nullptr && Empty(payload.mode2)) payload.mode2 = CurrentMode(model, *second).value_or(payload.mode2);
    payload.valid = shown ? 1 : 0;
    return true;
}

}  // namespace

bool AnswerProposedArrangement(KmdContext& context, features::ProposedArrangementWire& payload) {
    const DriverModel& model = context.model;
    const std::vector<SimTopologyPath>& paths = model.topology.paths;
    payload.valid = 0;
    if (paths.empty()) return true;
    payload.uid1 = paths[0].uid;
    payload.driverNumber = features::kDriverSingle;
    if (paths.size() > 1) {
        payload.uid2 = paths[1].uid;
        payload.driverNumber = paths[1].source == paths[0].source ? features::kDriverClone : features::kDriverExtended;
    }
    return Complete(model, payload, true);
}

bool AnswerProposedDisplayArrangement(KmdContext& context, features::ProposedDisplayArrangementWire& payload) {
    const SimDisplay* display = ConnectedDisplay(context.model, payload.uid1);
    payload.driverNumber = features::kDriverSingle;
    payload.valid = 0;
    if (display == nullptr) return true;
    if (const std::optional<ProposalModeWire> mode = LargestMode(*display)) {
        payload.mode1 = *mode;
        payload.valid = 1;
    }
    return true;
}

bool AnswerCompleteArrangement(KmdContext& context, features::CompleteArrangementWire& payload) {
    return Complete(context.model, payload, true);
}

bool AnswerCheckArrangement(KmdContext& context, features::CompleteArrangementSecondKindWire& payload) {
    // The second kind of request only checks.
    if (payload.requestKind != 1) return false;
    return Complete(context.model, payload, false);
}

}  // namespace kelp::sim
