// The driver's display list (escape 29), answering driver/translation_table.cpp.
#include "sim/escapes.h"
#include "wire/translation_table.h"

namespace kelp::sim {

// The UIDs of the connected displays in the driver's order.
bool AnswerDisplayList(KmdContext& context, driver::DisplayListWire& payload) {
    payload.portraitPanel = context.model.portraitPanel ? 1 : 0;
    std::uint32_t count = 0;
    for (const SimDisplay& display : context.model.displays) {
        if (!display.connected) continue;
        if (count >= driver::kDisplayListMaxUids) break;
        payload.uids[count++] = display.uid;
    }
    payload.count = count;
    return true;
}

}  // namespace kelp::sim
