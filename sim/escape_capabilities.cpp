// The driver capability record (escape 17) and the display capability query
// (escape 7), answering driver/capabilities.cpp.
#include "sim/escapes.h"

namespace kelp::sim {

// The record as the machine file gives it; the code word stays.
bool AnswerDriverCapabilities(KmdContext& context, driver::ByteView payload) {
    const auto& record = context.model.capabilityRecord;
    return payload.copyFrom(4, record.data() + 4, record.size() - 4);
}

// 8 (and 29) the display UID; answered: 12 display-information byte, 39, 41,
// 43 the mode fields, 59 the capability flags. A UID the driver does not
// know (or a disconnected display) is refused.
bool AnswerDisplayCapabilities(KmdContext& context, driver::ByteView payload) {
    const SimDisplay* display = context.model.FindDisplay(payload.u32(8));
    if (display == nullptr || !display->connected) return false;
    payload.u8(12) = display->capability.info;
    payload.u16(39) = display->capability.mode[0];
    payload.u16(41) = display->capability.mode[1];
    payload.u16(43) = display->capability.mode[2];
    payload.u8(59) = display->capability.flags;
    return true;
}

}  // namespace kelp::sim
