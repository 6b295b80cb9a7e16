// The escape transport: every request to the kernel-mode driver leaves the
// service through SendDriverEscape (the adapter of the object's current
// display device) or SendInterfaceEscape (the first present adapter interface
// of the maker's vendor ID). Both frame the caller's payload as an escape
// packet, hand it to the driver, copy the reply back on success only and
// return the outcome as a Result.
//
// Handlers build their payload with NewPayload (a packed wire struct,
// wire/payload.h; EscapePayload for the few that are not fixed) and send it
// with SendEscape:
//
//     auto payload = driver::NewPayload<ParameterValueWire>();
//     payload.scope = scope;
//     if (const driver::Result r = driver::SendEscape(ctx, payload); !r) return r;
#pragma once

#include "driver/context.h"
#include "driver/registry_keys.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"
#include "platform/trace.h"
#include "wire/byte_view.h"
#include "wire/escape.h"
#include "wire/payload.h"

#include <cstdint>


namespace kelp::driver {

// Escape codes that still pass while a GPU switch is in progress.
inline constexpr std::uint32_t kEscapeGpuSwitchBegin = 66;
inline constexpr std::uint32_t kEscapeGpuSwitchEnd = 67;

// `code` must equal the payload's first u32; the driver reads it from there,
// the simulator hook and the GPU-switch block from the argument. A failure
// is a system failure carrying the thread's last error; the simulator's
// answer is a success.
Result SendDriverEscape(const Context& ctx, std::uint32_t code, std::int32_t size, void* payload);
Result SendInterfaceEscape(const Context& ctx, std::uint32_t code, std::int32_t size, void* payload);

template <std::size_t N>
Result SendEscape(const Context& ctx, EscapePayload<N>& payload) {
    return SendDriverEscape(ctx, payload.code(), static_cast<std::int32_t>(N), payload.data());
}

template <EscapeWire Wire>
Result SendEscape(const Context& ctx, Wire& payload) {
    return SendDriverEscape(ctx, payload.code, static_cast<std::int32_t>(sizeof(Wire)), &payload);
}

template <std::size_t N>
Result SendEscapeByInterface(const Context& ctx, EscapePayload<N>& payload) {
    return SendInterfaceEscape(ctx, payload.code(), static_cast<std::int32_t>(N), payload.data());
}

template <EscapeWire Wire>
Result SendEscapeByInterface(const Context& ctx, Wire& payload) {
    return SendInterfaceEscape(ctx, payload.code, static_cast<std::int32_t>(sizeof(Wire)), &payload);
}

// A device context on the object's current display device, opened as the
// escapes open theirs: the display driver's for the name "DISPLAY", the
// named device's otherwise. Its handle is 0 when it could not be opened.
platform::ScopedDc OpenCurrentDeviceContext(const Context& ctx);

}  // namespace kelp::driver
