// The property-set escape (code 13), answering config/tv_standard.cpp and
// the pass-through sets: the packet names a display and a property set by
// GUID and carries the set's body.
#include "sim/escapes.h"
#include "wire/tv.h"

#include <cstring>

namespace kelp::sim {
namespace {

using config::TvStandardPropertyWire;

// Compares all bytes of the GUID, from a local copy of the packet's field.
bool IsSet(const TvStandardPropertyWire& payload, const GUID& set) {
    const GUID named = payload.propertySet;
    return std::memcmp(&named, &set, sizeof set) == 0;
}

// Where each property's values sit in the packet: the model keeps them by
// that offset. The standard (0x02) is kept apart.
struct TvValues {
    std::uint32_t bit;
    // Byte offset of the first value; the others follow at steps of four. A count of 2 at offset
    // 40 covers 40 and 44.
    std::uint32_t offset;
    std::uint32_t count;
};
// Drives both reading and writing, so a property added here is handled in both directions.
constexpr TvValues kTvValues[] = {
    {OVO_TV_PROPERTY_1, offsetof(TvStandardPropertyWire, property1), 1},
    {OVO_TV_PROPERTY_3, offsetof(TvStandardPropertyWire, property3), 1},
    {OVO_TV_PROPERTY_4, offsetof(TvStandardPropertyWire, property4), 2},
    {OVO_TV_PROPERTY_5, offsetof(TvStandardPropertyWire, property5), 2},
    {OVO_TV_PROPERTY_6, offsetof(TvStandardPropertyWire, property6), 2},
    {OVO_TV_PROPERTY_7, offsetof(TvStandardPropertyWire, property7), 1},
    {OVO_TV_PROPERTY_8, offsetof(TvStandardPropertyWire, property8), 1},
    {OVO_TV_PROPERTY_9, offsetof(TvStandardPropertyWire, property9), 5},
};

std::uint32_t ValueAt(const TvStandardPropertyWire& payload, std::uint32_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&payload) + offset, sizeof value);
    return value;
}

void SetValueAt(TvStandardPropertyWire& payload, std::uint32_t offset, std::uint32_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&payload) + offset, &value, sizeof value);
}

}  // namespace

// Works on a packet already matched to its display and set. A read overwrites the mask with the
// properties really returned, and an unknown operation changes nothing.
bool AnswerTvStandard(SimTvRecord& tv, TvStandardPropertyWire& payload) {
    const std::uint32_t mask = payload.propertyMask;
    if (payload.operation == config::kPropertyRead) {
        // Asking for 0x06 where the display reads 0x03 returns 0x02, the standard alone.
        const std::uint32_t returned = mask & tv.readMask;
        payload.propertyMask = returned;
        for (const TvValues& v : kTvValues) {
            if ((returned & v.bit) == 0) continue;
            for (std::uint32_t i = 0; i < v.count; ++i) {
                const auto it = tv.values.find(v.offset + 4 * i);
                // A value never stored reads as 0, so nothing the caller sent is mistaken for an
                // answer.
                SetValueAt(payload, v.offset + 4 * i, it == tv.values.end() ? 0 : it->second);
            }
        }
        if ((returned & OVO_TV_PROPERTY_STANDARD) != 0) payload.standard = tv.standard;
        if ((returned & OVO_TV_PROPERTY_9) != 0) std::memcpy(payload.area, tv.area.data(), tv.area.size());
        payload.returnedValue = tv.returnedValue;
        payload.supportedStandards = tv.supported;
        // Must follow the copy of the area above, which could otherwise overwrite this byte. It is
        // returned whatever the mask asked for.
        payload.area[kOvoTvAreaReturnedByte] = tv.returnedByte;
        return true;
    }
    // Writes go by the caller's mask alone; readMask limits only what is read back.
    if (payload.operation == config::kPropertyWrite) {
        for (const TvValues& v : kTvValues) {
            if ((mask & v.bit) == 0) continue;
            for (std::uint32_t i = 0; i < v.count; ++i) tv.values[v.offset + 4 * i] = ValueAt(payload, v.offset + 4 * i);
        }
        if ((mask & OVO_TV_PROPERTY_STANDARD) != 0) tv.standard = payload.standard;
        if ((mask & config::kTvAreaWriteBits) != 0) {
            // The selector decides how much of the area is replaced: with the first-byte selector,
            // the remaining stored bytes survive.
            const std::size_t size = payload.area[kOvoTvAreaSelector] == kOvoTvSelectorFirstByte ? 1 : tv.area.size();
            std::memcpy(tv.area.data(), payload.area, size);
        }
        return true;
    }
    return false;
}

// The set is named at offset 8; the pass-through sets come first. Sets the
// driver does not keep for the display are refused.
bool AnswerPropertySet(KmdContext& context, driver::ByteView payload) {
    // An empty optional passes the packet on to the next handler. A value ends the search, even
    // when it is false.
    if (const std::optional<bool> answered = AnswerPassThroughPropertySet(context, payload)) return *answered;
    if (const std::optional<bool> answered = AnswerColourPropertySet(context, payload)) return *answered;
    TvStandardPropertyWire packet;
    if (!payload.copyTo(0, &packet, sizeof packet)) return false;
    SimDisplay* display = context.model.FindDisplay(packet.uid);
    if (display == nullptr || !display->connected) return false;
    // Comes after the display lookup because it needs the display, and before the GUID test below,
    // which refuses every set but the TV standard.
    if (const std::optional<bool> answered = AnswerTvPicture(context, *display, payload)) return *answered;
    if (!IsSet(packet, config::kTvStandardPropertySet) || !display->tv.has_value()) return false;
    const bool answered = AnswerTvStandard(*display->tv, packet);
    // The answer was built in a local copy, so this is what puts it into the caller's payload.
    payload.copyFrom(0, &packet, sizeof packet);
    return answered;
}

}  // namespace kelp::sim
