// The pass-through rows of the driver as a whole written out by hand:
// escapes 30, 14, 63 and 44, whose values the service translates or
// checks on the way. The plain rows are the table in pass_through.cpp.
#include "driver/pass_through.h"

#include "driver/escape.h"
#include "driver/pass_through_rows.h"
#include "wire/byte_view.h"
#include "wire/pass_through.h"

#include <cstddef>
#include <cstdint>

namespace kelp::driver {

using pass_through::InvalidParameter;

// ---------------------------------------------------------------------------
// Row 19

namespace {

// The driver's group word for block 44's selector.
std::uint32_t Escape30Group(std::uint32_t selector) {
    switch (selector) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 8;
    case 4: return 4;
    case 5: return 16;
    default: return 31;  // 0 and anything else: every group
    }
}

}  // namespace

Result GetDriverEscape30(const Context& ctx, OVO_DRIVER_ESCAPE_30_DATA& block) {
    auto payload = NewPayload<DriverEscape30Wire>();
    switch (block.operation) {
    case 3: payload.operation = 1; break;
    case 4: payload.operation = 2; break;
    case 5: payload.operation = 5; break;
    default: return Result::Status(E_INVALIDARG);
    }
    payload.size = DriverEscape30Wire::kSize;
    payload.group = Escape30Group(block.group);
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    block.values[0] = payload.value16;
    block.values[1] = payload.value20;
    block.values[2] = payload.value36;
    block.values[3] = payload.value28;
    block.values[4] = payload.value24;
    return Result::Ok();
}

Result PutDriverEscape30(const Context& ctx, OVO_DRIVER_ESCAPE_30_DATA& block) {
    auto payload = NewPayload<DriverEscape30Wire>();
    switch (block.operation) {
    case 1: payload.operation = 3; break;
    case 2: payload.operation = 4; break;
    default: return Result::Status(E_INVALIDARG);
    }
    payload.size = DriverEscape30Wire::kSize;
    payload.group = Escape30Group(block.group);
    payload.value16 = block.values[0];
    payload.value20 = block.values[1];
    payload.value36 = block.values[2];
    payload.value28 = block.values[3];
    payload.value24 = block.values[4];
    return SendEscape(ctx, payload);
}

// ---------------------------------------------------------------------------
// Row 31

Result PutDriverEscape14(const Context& ctx, OVO_DRIVER_ESCAPE_14_DATA& block) {
    // Each kind has a pair of driver values; `first` picks between them.
    static constexpr std::uint32_t kKinds[4][2] = {{0, 1}, {2, 3}, {4, 5}, {8, 9}};
    if (block.kind > 3) return InvalidParameter();
    auto payload = NewPayload<DriverEscape14Wire>();
    payload.value = block.value;
    payload.kind = kKinds[block.kind][block.first == 1 ? 0 : 1];
    return SendEscape(ctx, payload);
}

// ---------------------------------------------------------------------------
// Row 40

namespace {

// The status word after a successful escape 63 with a status other than 2.
std::uint32_t Escape63Status(std::uint32_t status) {
    if (status == 1) return 1;
    if (status == 4 || status == 5) return 4;
    return 2;
}

}  // namespace

Result GetDriverEscape63(const Context& ctx, OVO_DRIVER_ESCAPE_63_DATA& block) {
    auto payload = NewPayload<DriverEscape63Wire>();
    payload.operation = 1;
    payload.subject = DriverEscape63Wire::kSubject;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    if (payload.status == DriverEscape63Wire::kStatusRefused) return Result::Failure(E_FAIL);
    if (payload.status == 1) {
        if (payload.mode != 1 && payload.mode != 2) return Result::Failure(E_FAIL);
        block.mode = payload.mode;
        block.value = payload.value;
    }
    block.status = Escape63Status(payload.status);
    return Result::Ok();
}

Result PutDriverEscape63(const Context& ctx, OVO_DRIVER_ESCAPE_63_DATA& block) {
    auto payload = NewPayload<DriverEscape63Wire>();
    payload.operation = 2;
    payload.subject = DriverEscape63Wire::kSubject;
    payload.mode = block.mode == 1 || block.mode == 2 ? block.mode : 0;
    payload.value = block.value;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    if (payload.status == DriverEscape63Wire::kStatusRefused) return Result::Failure(E_FAIL);
    block.status = Escape63Status(payload.status);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 48

Result PutDriverText44(const Context& ctx, OVO_DRIVER_STRING_ESCAPE_44_DATA& block) {
    auto payload = NewPayload<DriverTextWire>();
    // The caller's text need not be terminated inside its field; it ends at
    // the field's end then. The driver's field holds 64 units. Narrow
    // characters are taken as Latin-1, which the ANSI code pages of the
    // package's languages agree with for every character a driver name uses.
    std::size_t units = 0;
    while (units < kDriverTextUnits && units < sizeof block.text && block.text[units] != '\0') {
        const auto c = static_cast<unsigned char>(block.text[units]);
        payload.text[2 * units] = c;
        payload.text[2 * units + 1] = 0;
        ++units;
    }
    payload.value = block.value;
    return SendEscape(ctx, payload);
}

}  // namespace kelp::driver
