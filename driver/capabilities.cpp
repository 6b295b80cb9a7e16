#include "driver/capabilities.h"

#include "driver/escape.h"
#include "driver/translation_table.h"

#include <cstring>
#include <mutex>

namespace kelp::driver {

std::optional<DriverCapabilityRecord> GetDriverCapabilityRecord(const Context& ctx) {
    const auto kept = ctx.process().driverCapabilities.Lock();
    if (*kept) return *kept;

    auto payload = NewPayload<DriverCapabilitiesWire>();
    if (!SendEscape(ctx, payload)) return std::nullopt;
    // The driver's capabilities do not change while it runs; a failure is
    // not kept, so a driver that was busy at the first ask is asked again.
    DriverCapabilityRecord record;
    std::memcpy(record.data(), &payload, record.size());
    *kept = record;
    return record;
}

Result QueryDisplayCapabilities(const Context& ctx, OVO_DISPLAY_CAPABILITIES_DATA& block) {
    // An unknown mask sends UID 0 and leaves the answer to the driver.
    const std::uint32_t uid = UidFromDeviceMask(ctx, block.displayMask).value_or(0);
    auto payload = NewPayload<DisplayCapabilitiesWire>();
    payload.dataSize = kDisplayCapabilitiesDataSize;
    payload.uid = uid;
    payload.uidAgain = uid;
    if (const Result sent = SendEscape(ctx, payload); !sent) return sent;

    const std::uint8_t flags = payload.flags;
    const auto flag = [flags](int bit) { return static_cast<std::uint32_t>((flags >> bit) & 1); };
    block.capabilityBit1 = flag(1);
    block.capabilityBit0 = flag(0);
    block.displayInfo = payload.displayInfo;
    block.capabilityBit4 = flag(4);
    block.capabilityBit5 = flag(5);
    block.capabilityBit6 = flag(6);
    block.modeWidth = payload.mode[1];
    block.modeHeight = payload.mode[0];
    block.modeRefreshRate = payload.mode[2];
    // The answer carries no colour depth for its mode.
    block.modeColorDepth = 32;
    return Result::Ok();
}

Result GetDisplayCapabilities(const Context& ctx, OVO_DISPLAY_CAPABILITIES_DATA& block) {
    return QueryDisplayCapabilities(ctx, block);
}

}  // namespace kelp::driver
