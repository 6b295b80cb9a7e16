// The escape transport: every request to the kernel-mode driver leaves the
// service through SendDriverEscape (the adapter of the object's current
// display device) or SendInterfaceEscape (the first present adapter interface
// of the maker's vendor ID). Both frame the caller's payload as an escape
// packet, hand it to the driver, copy the reply back on success only and
// report into the caller's error header.
//
// Handlers build their payload with EscapePayload (driver/payload.h) and send
// it with SendEscape:
//
//     driver::EscapePayload<146> payload(19);
//     payload.u32(8) = scope;
//     if (const HRESULT hr = driver::SendEscape(object, payload, header); FAILED(hr)) return hr;
#pragma once

#include "driver/context.h"
#include "driver/payload.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>


namespace kelp::driver {

// The registry key of the transport's two switches, and the key the service's
// other driver-side values live in.
inline constexpr char kServiceKey[] = "Software\\Corvane\\Display\\kelpovo\\kelpsrvc";

// Escape codes that still pass while a GPU switch is in progress.
inline constexpr std::uint32_t kEscapeGpuSwitchBegin = 66;
inline constexpr std::uint32_t kEscapeGpuSwitchEnd = 67;

// `code` must equal the payload's first u32; the driver reads it from there,
// the simulator hook and the GPU-switch block from the argument. `header` is
// the caller's block header (or a local one); on failure it records the
// thread's last error.
HRESULT SendDriverEscape(const Context& ctx, std::uint32_t code, std::int32_t size, void* payload,
                         OVODriver_ERROR* header);
HRESULT SendInterfaceEscape(const Context& ctx, std::uint32_t code, std::int32_t size, void* payload,
                            OVODriver_ERROR* header);

template <std::size_t N>
HRESULT SendEscape(const Context& ctx, EscapePayload<N>& payload, OVODriver_ERROR* header) {
    return SendDriverEscape(ctx, payload.code(), static_cast<std::int32_t>(N), payload.data(), header);
}

template <std::size_t N>
HRESULT SendEscapeByInterface(const Context& ctx, EscapePayload<N>& payload, OVODriver_ERROR* header) {
    return SendInterfaceEscape(ctx, payload.code(), static_cast<std::int32_t>(N), payload.data(), header);
}

// The 16-byte header's checksum: the wrapping sum of the payload's whole
// little-endian 32-bit words (trailing bytes are not summed).
std::uint32_t EscapeChecksum(const void* payload, std::uint32_t size) noexcept;

}  // namespace kelp::driver
