// What the kernel-mode driver and one display can do: the driver capability
// record (escape 17), fetched once per process, and the display capability
// query (escape 7), which catalog row 44 offers to callers and which other
// handlers run on a block of their own.
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"
#include "wire/capabilities.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelp::driver {

inline constexpr std::size_t kDriverCapabilitySize = sizeof(DriverCapabilitiesWire);
// The driver's answer, code word included.
using DriverCapabilityRecord = std::array<std::uint8_t, kDriverCapabilitySize>;

// The bytes of the record other handlers test.
inline constexpr std::size_t kCapabilityRotationByte = offsetof(DriverCapabilitiesWire, rotation);
inline constexpr std::size_t kCapabilityFlags4Byte = offsetof(DriverCapabilitiesWire, flags4);
inline constexpr std::size_t kCapabilityFakeTvByte = offsetof(DriverCapabilitiesWire, fakeTv);
inline constexpr std::size_t kCapabilityFakeCrtByte = offsetof(DriverCapabilitiesWire, fakeCrt);

// The kept record; after a failed fetch none, and the next call asks again.
std::optional<DriverCapabilityRecord> GetDriverCapabilityRecord(const Context& ctx);

// Asks the driver about the display of `block.displayMask` and fills the
// block. On failure (the transport's) only the header's report is given and
// the block is left as it was.
Result QueryDisplayCapabilities(const Context& ctx, OVO_DISPLAY_CAPABILITIES_DATA& block);

// Catalog row 44, Get.
Result GetDisplayCapabilities(const Context& ctx, OVO_DISPLAY_CAPABILITIES_DATA& block);

}  // namespace kelp::driver
