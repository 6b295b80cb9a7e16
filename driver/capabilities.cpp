#include "driver/capabilities.h"

#include "driver/escape.h"
#include "driver/context.h"
#include "driver/translation_table.h"
#include "driver/error_header.h"

#include <mutex>

namespace kelp::driver {


std::optional<DriverCapabilityRecord> GetDriverCapabilityRecord(const Context& ctx) {
    driver::ProcessState& process = ctx.process();
    std::lock_guard<std::mutex> lock(process.capabilityLock);
    if (process.driverCapabilities) return process.driverCapabilities;

    EscapePayload<kDriverCapabilitySize> payload(kEscapeDriverCapabilities);
    OVODriver_ERROR header{};
    if (FAILED(SendEscape(ctx, payload, &header))) return std::nullopt;
    // The driver's capabilities do not change while it runs; a failure is
    // not kept, so a driver that was busy at the first ask is asked again.
    DriverCapabilityRecord record;
    payload.view().copyTo(0, record.data(), record.size());
    process.driverCapabilities = record;
    return record;
}

HRESULT QueryDisplayCapabilities(const Context& ctx, unsigned char* block) {
    const ByteView out(block, kDisplayCapabilityBlockSize);
    std::uint32_t uid = 0;
    // An unknown mask sends UID 0 and leaves the answer to the driver.
    if (!UidFromDeviceMask(ctx, out.u32(24), &uid)) uid = 0;

    EscapePayload<kDisplayCapabilityPayloadSize> payload(kEscapeDisplayCapabilities);
    payload.u32(4) = kDisplayCapabilityPayloadSize - 4;
    payload.u32(8) = uid;
    payload.u32(29) = uid;
    if (const HRESULT hr = SendEscape(ctx, payload, driver::HeaderOf(block)); FAILED(hr)) return hr;

    const std::uint8_t flags = payload.u8(59);
    const auto flag = [flags](int bit) { return static_cast<std::uint32_t>((flags >> bit) & 1); };
    out.u32(28) = flag(1);
    out.u32(32) = flag(0);
    out.u32(36) = payload.u8(12);
    out.u32(40) = flag(4);
    out.u32(44) = flag(5);
    out.u32(48) = flag(6);
    out.u16(52) = payload.u16(41);
    out.u16(54) = payload.u16(39);
    out.u16(56) = payload.u16(43);
    // The colour depth of the mode above; the answer carries none.
    out.u16(58) = 32;
    return S_OK;
}

HRESULT GetDisplayCapabilities(const Context& ctx, unsigned char* block, LONG) {
    return QueryDisplayCapabilities(ctx, block);
}

}  // namespace kelp::driver
