// The driver capability record (escape 17) and the display capability query
// (escape 7), answering driver/capabilities.cpp.
#include "sim/escapes.h"
#include "wire/capabilities.h"

#include <cstring>

namespace kelp::sim {

// The record as the machine file gives it; the code word stays.
bool AnswerDriverCapabilities(KmdContext& context, driver::DriverCapabilitiesWire& payload) {
    const auto& record = context.model.capabilityRecord;
    static_assert(sizeof(payload) == sizeof(record));
    std::memcpy(reinterpret_cast<unsigned char*>(&payload) + 4, record.data() + 4, record.size() - 4);
    return true;
}

// A UID the driver does not know (or a disconnected display) is refused.
bool AnswerDisplayCapabilities(KmdContext& context, driver::DisplayCapabilitiesWire& payload) {
    const SimDisplay* display = context.model.FindDisplay(payload.uid);
    if (display == nullptr || !display->connected) return false;
    WriteModeLimits(context.model, *display, driver::ByteView(&payload, sizeof payload));
    payload.displayInfo = display->capability.info;
    for (std::size_t i = 0; i < 3; ++i) payload.mode[i] = display->capability.mode[i];
    // A machine that gives no preferred mode has the driver name the optimal
    // one of the display's list, as a driver reads it from the monitor.
    if (payload.mode[0] == 0 && payload.mode[1] == 0 && payload.mode[2] == 0) {
        const SimMode optimal = ModeListOf(context.model, display->uid).optimal;
        payload.mode[0] = optimal.height;
        payload.mode[1] = optimal.width;
        payload.mode[2] = optimal.refreshRate;
    }
    payload.flags = display->capability.flags;
    return true;
}

}  // namespace kelp::sim
