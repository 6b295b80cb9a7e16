// The property-set escape (code 13), answering features/tv_standard.cpp: the
// packet names a property set by GUID at offset 8 and carries the set's body
// from 24.
#include "features/tv_standard.h"
#include "sim/escapes.h"

#include <cstring>

namespace kelp::sim {
namespace {

bool IsSet(driver::ByteView payload, const GUID& set) {
    return payload.u32(8) == set.Data1 && payload.u16(12) == set.Data2 && payload.u16(14) == set.Data3 &&
           payload.sub(16, 8).data() != nullptr && std::memcmp(payload.sub(16, 8).data(), set.Data4, 8) == 0;
}

// Packet offsets of the TV record's values by mask bit; the standard (0x02
// at 40) is kept apart.
struct TvValues {
    std::uint32_t bit;
    std::uint32_t offset;
    std::uint32_t count;
};
constexpr TvValues kTvValues[] = {
    {0x01, 36, 1}, {0x04, 52, 1}, {0x08, 56, 2}, {0x10, 64, 2},
    {0x20, 72, 2}, {0x40, 80, 1}, {0x80, 84, 1}, {0x100, 88, 5},
};
constexpr std::uint32_t kAreaOffset = 108;
constexpr std::uint32_t kAreaSize = 256;
// With this selector a write carries only the area's first byte.
constexpr std::uint8_t kSelectorFirstByte = 249;

bool AnswerTvStandard(SimTvRecord& tv, driver::ByteView payload) {
    const std::uint32_t operation = payload.u32(28);
    const std::uint32_t mask = payload.u32(32);
    if (operation == features::kPropertyRead) {
        const std::uint32_t returned = mask & tv.readMask;
        payload.u32(32) = returned;
        for (const TvValues& v : kTvValues) {
            if ((returned & v.bit) == 0) continue;
            for (std::uint32_t i = 0; i < v.count; ++i) {
                const auto it = tv.values.find(v.offset + 4 * i);
                payload.u32(v.offset + 4 * i) = it == tv.values.end() ? 0 : it->second;
            }
        }
        if ((returned & 0x02) != 0) payload.u32(40) = tv.standard;
        if ((returned & 0x100) != 0) payload.copyFrom(kAreaOffset, tv.area.data(), kAreaSize);
        payload.u32(44) = tv.returnedValue;
        payload.u32(48) = tv.supported;
        payload.u8(109) = tv.returnedByte;
        return true;
    }
    if (operation == features::kPropertyWrite) {
        for (const TvValues& v : kTvValues) {
            if ((mask & v.bit) == 0) continue;
            for (std::uint32_t i = 0; i < v.count; ++i) tv.values[v.offset + 4 * i] = payload.u32(v.offset + 4 * i);
        }
        if ((mask & 0x02) != 0) tv.standard = payload.u32(40);
        if ((mask & 0x18000) != 0) {
            const std::uint32_t size = payload.u8(110) == kSelectorFirstByte ? 1 : kAreaSize;
            payload.copyTo(kAreaOffset, tv.area.data(), size);
        }
        return true;
    }
    return false;
}

}  // namespace

// 0 code; 4 display UID; 8 property-set GUID. Sets the driver does not keep
// for the display are refused.
bool AnswerPropertySet(KmdContext& context, driver::ByteView payload) {
    if (const std::optional<bool> answered = AnswerPassThroughPropertySet(context, payload)) return *answered;
    SimDisplay* display = context.model.FindDisplay(payload.u32(4));
    if (display == nullptr || !display->connected) return false;
    if (IsSet(payload, features::kTvStandardPropertySet)) {
        return display->tv.has_value() && AnswerTvStandard(*display->tv, payload);
    }
    return false;
}

}  // namespace kelp::sim
