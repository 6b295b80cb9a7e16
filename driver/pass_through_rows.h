// What the pass-through rows share: the table (pass_through.cpp) and the
// rows written out by hand (pass_through_driver.cpp, pass_through_display.cpp,
// pass_through_colour.cpp).
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "driver/translation_table.h"
#include "kelpdev/kelpdev.h"
#include "wire/byte_view.h"
#include "wire/payload.h"

#include <cstdint>
#include <cstring>

namespace kelp::driver::pass_through {

// The display's UID, or 0 when the table does not know the mask; the driver
// answers a UID of 0 itself.
inline std::uint32_t UidOr0(const Context& ctx, std::uint32_t mask) {
    return UidFromDeviceMask(ctx, mask).value_or(0);
}

inline Result InvalidParameter() { return Result::Refusal(OVOERROR_INVALID_PARAMETER); }

inline void PutGuid(std::uint8_t* at, const GUID& guid) {
    const ByteView out(at, 16);
    out.u32(0) = guid.Data1;
    out.u16(4) = guid.Data2;
    out.u16(6) = guid.Data3;
    std::memcpy(at + 8, guid.Data4, 8);
}

template <typename Wire>
Wire NewPropertySet(const GUID& set, std::uint32_t uid) {
    auto payload = NewPayload<Wire>();
    payload.uid = uid;
    PutGuid(payload.set, set);
    return payload;
}

}  // namespace kelp::driver::pass_through
