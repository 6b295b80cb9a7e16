// What the kernel-mode driver and one display can do: the driver capability
// record (escape 17), fetched once per process, and the display capability
// query (escape 7), which catalog row 44 offers to callers and which other
// handlers run with a private 72-byte block.
#pragma once

#include "driver/context.h"
#include "kelpdev/kelpdev.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>


namespace kelp::driver {

inline constexpr std::uint32_t kEscapeDriverCapabilities = 17;
inline constexpr std::size_t kDriverCapabilitySize = 88;
using DriverCapabilityRecord = std::array<std::uint8_t, kDriverCapabilitySize>;

// The bits of the record other handlers test.
inline constexpr std::size_t kCapabilityRotationByte = 26;  // any bit: rotation supported

inline constexpr std::uint32_t kEscapeDisplayCapabilities = 7;
inline constexpr std::size_t kDisplayCapabilityPayloadSize = 140;
inline constexpr std::size_t kDisplayCapabilityBlockSize = 72;

// The kept record; after a failed fetch none, and the next call asks again.
std::optional<DriverCapabilityRecord> GetDriverCapabilityRecord(const Context& ctx);

// Asks the driver about the display of the display-device mask at block
// offset 24 and fills the 72-byte block (catalog row 44's layout). The
// transport's HRESULT; on failure only the header is written.
HRESULT QueryDisplayCapabilities(const Context& ctx, unsigned char* block);

// Catalog row 44, Get.
HRESULT GetDisplayCapabilities(const Context& ctx, unsigned char* block, LONG cb);

}  // namespace kelp::driver
