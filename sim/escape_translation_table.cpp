// The driver's display list (escape 29), answering driver/translation_table.cpp.
#include "driver/translation_table.h"
#include "sim/escapes.h"

namespace kelp::sim {

// 0 code; 4 request word; 8 portrait panel flag; 9 count; 13.. the UIDs of the
// connected displays in the driver's order.
bool AnswerDisplayList(KmdContext& context, driver::ByteView payload) {
    payload.u8(8) = context.model.portraitPanel ? 1 : 0;
    std::uint32_t count = 0;
    for (const SimDisplay& display : context.model.displays) {
        if (!display.connected) continue;
        if (count >= driver::kDisplayListMaxUids) break;
        payload.u32(driver::kDisplayListUidOffset + 4 * count) = display.uid;
        ++count;
    }
    payload.u32(9) = count;
    return true;
}

}  // namespace kelp::sim
