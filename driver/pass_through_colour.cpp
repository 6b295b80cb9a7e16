// The pass-through rows of a display's colour written out by hand: the
// colour matrices and the monitor colour values of the colour escape (73).
// The plain rows are the table in pass_through.cpp.
#include "driver/pass_through.h"

#include "driver/escape.h"
#include "driver/pass_through_rows.h"
#include "wire/byte_view.h"
#include "wire/pass_through.h"

#include <cstddef>
#include <cstring>

namespace kelp::driver {

using pass_through::InvalidParameter;
using pass_through::UidOr0;

// ---------------------------------------------------------------------------
// Row 77

Result GetColourMatrices(const Context& ctx, OVO_COLOUR_MATRICES_DATA& block) {
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewPayload<ColourMatricesWire>();
    payload.operation = ColourMatricesWire::kGet;
    payload.uid = UidOr0(ctx, block.displayMask);
    if (block.mode == 1) payload.mode = 1;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    static_assert(sizeof block.matrices == sizeof payload.matrices);
    std::memcpy(block.matrices, payload.matrices, sizeof block.matrices);
    block.value1 = payload.value1;
    block.value2 = payload.value2;
    if (ByteView(&payload, sizeof payload).u32(kColourMatricesAppliedOffset) != ColourMatricesWire::kApplied) {
        block.notApplied = 1;
    }
    return Result::Ok();
}

Result PutColourMatrices(const Context& ctx, OVO_COLOUR_MATRICES_DATA& block) {
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewPayload<ColourMatricesWire>();
    payload.operation = ColourMatricesWire::kPut;
    payload.uid = UidOr0(ctx, block.displayMask);
    const ByteView bytes(&payload, sizeof payload);
    bytes.u32(kColourMatricesAppliedOffset) = 2;
    if (block.mode != 1) {
        // One matrix, from where the mode values would otherwise be.
        bytes.copyFrom(offsetof(ColourMatricesWire, modeValue1), block.matrix, sizeof block.matrix);
    } else {
        payload.modeValue1 = block.modeValue1;
        payload.modeValue2 = block.modeValue2;
        payload.mode = 1;
        std::memcpy(payload.matrices, block.matrices, sizeof payload.matrices);
    }
    return SendEscape(ctx, payload);
}

// ---------------------------------------------------------------------------
// Row 108

Result GetMonitorColourValues(const Context& ctx, OVO_MONITOR_COLOUR_VALUES_DATA& block) {
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewPayload<MonitorColourWire>();
    payload.operation = MonitorColourWire::kGet;
    payload.uid = UidOr0(ctx, block.displayMask);
    payload.selector = MonitorColourWire::kSelector;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    bool present = false;
    for (const std::uint16_t word : payload.present) present = present || word != 0;
    if (present && payload.busy == 0) {
        block.value1 = payload.value1;
        block.value2 = payload.value2;
    } else {
        block.value1 = 0;
    }
    return Result::Ok();
}

Result PutMonitorColourValues(const Context& ctx, OVO_MONITOR_COLOUR_VALUES_DATA& block) {
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewPayload<MonitorColourWire>();
    payload.operation = MonitorColourWire::kPut;
    payload.uid = UidOr0(ctx, block.displayMask);
    payload.selector = MonitorColourWire::kSelector;
    payload.putSelector = MonitorColourWire::kSelector;
    payload.busy = 0;
    payload.setting = block.value2;
    return SendEscape(ctx, payload);
}

}  // namespace kelp::driver
