// The escape packet as the kernel-mode driver receives it: an optional
// routing prefix, the 16-byte header, then the payload (whose first u32 is
// the escape code). Shared by the transport (driver/escape.cpp) and the
// simulated driver that unwraps it (sim/kmd.cpp).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelp::driver {

#pragma pack(push, 1)
struct EscapeHeaderWire {
    std::uint32_t payloadSize;
    // EscapeChecksum of the payload.
    std::uint32_t checksum;
    std::uint32_t kind;  // kEscapeHeaderKind
    std::uint32_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(EscapeHeaderWire) == 16 && alignof(EscapeHeaderWire) == 1);
static_assert(offsetof(EscapeHeaderWire, payloadSize) == 0);
static_assert(offsetof(EscapeHeaderWire, checksum) == 4);
static_assert(offsetof(EscapeHeaderWire, kind) == 8);
static_assert(offsetof(EscapeHeaderWire, reserved) == 12);

inline constexpr std::uint32_t kEscapeHeaderKind = 1;

// The drivers behind the other vendors' adapters of a switchable-graphics
// system pass a packet on to ours only when it opens with one of these: the
// tag on a 1002 primary whose "AdapterType" is 1, the GUID on a 10DE primary.
inline constexpr std::array<std::uint8_t, 10> kRoutingTag = {0xa4, 0x02, 0x4e, 0x05, 0x5d,
                                                             0xf2, 0x4a, 0xcd, 0xb7, 0x58};
// {0BE462F4-5FD0-4F5F-A9BA-6BE25CBBF93E} in its binary form.
inline constexpr std::array<std::uint8_t, 16> kRoutingGuid = {0xf4, 0x62, 0xe4, 0x0b, 0xd0, 0x5f, 0x5f, 0x4f,
                                                              0xa9, 0xba, 0x6b, 0xe2, 0x5c, 0xbb, 0xf9, 0x3e};

// The header's checksum: the wrapping sum of the payload's whole
// little-endian 32-bit words; 1 to 3 trailing bytes are not summed.
inline std::uint32_t EscapeChecksum(const void* payload, std::uint32_t size) noexcept {
    const auto* bytes = static_cast<const std::uint8_t*>(payload);
    const std::uint32_t words = size / 4;
    if constexpr (std::endian::native == std::endian::little) {
        // Every escape sums its whole payload on both sides of the channel,
        // hundreds of words for the parameter store's: four running sums
        // over plain word loads (the payload need not be aligned) keep that
        // off the critical path. A wrapping sum is the same in any order.
        std::uint32_t sums[4] = {};
        std::uint32_t i = 0;
        for (; i + 4 <= words; i += 4) {
            std::uint32_t w[4];
            std::memcpy(w, bytes + 4 * i, sizeof w);
            sums[0] += w[0];
            sums[1] += w[1];
            sums[2] += w[2];
            sums[3] += w[3];
        }
        for (; i < words; ++i) {
            std::uint32_t w;
            std::memcpy(&w, bytes + 4 * i, sizeof w);
            sums[0] += w;
        }
        return sums[0] + sums[1] + sums[2] + sums[3];
    } else {
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i < words; ++i) {
            const std::uint8_t* w = bytes + 4 * i;
            sum += static_cast<std::uint32_t>(w[0]) | static_cast<std::uint32_t>(w[1]) << 8 |
                   static_cast<std::uint32_t>(w[2]) << 16 | static_cast<std::uint32_t>(w[3]) << 24;
        }
        return sum;
    }
}

}  // namespace kelp::driver
