// The simulated driver's answer to the refresh-rate query (escape 2),
// answering features/display_masks.cpp: the rates the display's device lists
// for the size asked about, in the device's mode list order, and the rate of
// its current mode.
#include "sim/escapes.h"
#include "wire/display_masks.h"

#include <algorithm>
#include <vector>

namespace kelp::sim {

bool AnswerModeRefreshRates(KmdContext& context, features::ModeRefreshRatesWire& payload) {
    const SimDisplay* display = context.model.FindDisplay(payload.uid);
    if (display == nullptr || !display->connected) return false;
    std::vector<std::uint8_t> rates;
    payload.rateInForce = 0;
    if (display->device >= 0 && static_cast<std::size_t>(display->device) < context.model.displayDevices.size()) {
        const SimDisplayDevice& device = context.model.displayDevices[static_cast<std::size_t>(display->device)];
        for (const platform::DisplayMode& mode : device.modes) {
            if (mode.width != payload.width || mode.height != payload.height) continue;
            const auto rate = static_cast<std::uint8_t>(mode.frequency);
            if (std::find(rates.begin(), rates.end(), rate) == rates.end()) rates.push_back(rate);
        }
        if (device.current) payload.rateInForce = static_cast<std::uint16_t>(device.current->frequency);
    }
    const std::size_t count = std::min(rates.size(), features::kModeRateBytes);
    std::fill(std::begin(payload.rates), std::end(payload.rates), 0);
    std::copy_n(rates.begin(), count, payload.rates);
    payload.count = static_cast<std::uint16_t>(count);
    return true;
}

}  // namespace kelp::sim
