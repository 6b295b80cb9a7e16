// Operation index 41: the driver validates a requested OVO_DISPLAY_CONFIG
// and, where it rejects it, advises one it accepts.
//
// The 880-byte block: header | 24 u8 configuration only (0 = check the
// modes too) | 28 u32 result: 5 accepted or advised, 8 rejected without
// advice | 32 the requested configuration | 456 the advised configuration.
#pragma once

#include "config/context.h"
#include "kelpdev/kelpdev.h"

#include <cstddef>
#include <cstdint>


namespace kelp::config {

inline constexpr std::size_t kConfigCheckBlockSize = 880;
inline constexpr std::size_t kConfigCheckRequestOffset = 32;
inline constexpr std::size_t kConfigCheckAdviceOffset = 456;
inline constexpr std::uint32_t kConfigCheckAccepted = 5;
inline constexpr std::uint32_t kConfigCheckRejected = 8;

// Catalog row 41, Get. The HRESULT of the last escape sent.
HRESULT GetConfigCheck(const Context& ctx, unsigned char* block, LONG cb);

}  // namespace kelp::config
