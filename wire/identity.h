// The escapes of the adapter and driver identity operations, as the service
// sends them and the simulated driver answers them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::driver {

#pragma pack(push, 1)

// Escape 1: the driver's version.
struct DriverVersionWire {
    static constexpr std::uint32_t kCode = 1;
    std::uint32_t code;
    // Format 0: the four-digit version. Format 1: two digits of the major
    // version, then (at `minor`) two of the minor.
    char version[4];
    char minor[4];
    char build[8];  // format 1: the build number's digits; zero bytes are skipped
    std::uint8_t reserved[16];
    std::uint8_t revision;
    std::uint8_t noRevision;  // 0: `revision` is given
    std::uint32_t format;
};
static_assert(sizeof(DriverVersionWire) == 42);
static_assert(offsetof(DriverVersionWire, version) == 4);
static_assert(offsetof(DriverVersionWire, minor) == 8);
static_assert(offsetof(DriverVersionWire, build) == 12);
static_assert(offsetof(DriverVersionWire, revision) == 36);
static_assert(offsetof(DriverVersionWire, noRevision) == 37);
static_assert(offsetof(DriverVersionWire, format) == 38);

// Escape 27: graphics memory.
struct GraphicsMemoryWire {
    static constexpr std::uint32_t kCode = 27;
    static constexpr std::uint32_t kQuery = 7;
    std::uint32_t code;
    std::uint32_t query;
    std::uint32_t value1;
    std::uint32_t value2;
    std::uint32_t value3;
    std::uint32_t reserved;
};
static_assert(sizeof(GraphicsMemoryWire) == 24);
static_assert(offsetof(GraphicsMemoryWire, query) == 4);
static_assert(offsetof(GraphicsMemoryWire, value1) == 8);
static_assert(offsetof(GraphicsMemoryWire, value2) == 12);
static_assert(offsetof(GraphicsMemoryWire, value3) == 16);

// Escape 61: the adapter's platform.
struct AdapterPlatformWire {
    static constexpr std::uint32_t kCode = 61;
    std::uint32_t code;
    std::uint32_t platform;  // 1 to 15
    std::uint8_t variant;
};
static_assert(sizeof(AdapterPlatformWire) == 9);
static_assert(offsetof(AdapterPlatformWire, platform) == 4);
static_assert(offsetof(AdapterPlatformWire, variant) == 8);

// Escape 80: the adapter's name.
inline constexpr std::size_t kAdapterNameUnits = 128;

struct AdapterNameWire {
    static constexpr std::uint32_t kCode = 80;
    std::uint32_t code;
    std::uint32_t value;
    std::uint8_t name[2 * kAdapterNameUnits];  // UTF-16LE; the driver may fill every unit
    std::uint8_t reserved[256];
};
static_assert(sizeof(AdapterNameWire) == 520);
static_assert(offsetof(AdapterNameWire, value) == 4);
static_assert(offsetof(AdapterNameWire, name) == 8);

// Escape 94: the state of a graphics switch.
struct GpuSwitchStateWire {
    static constexpr std::uint32_t kCode = 94;
    std::uint32_t code;
    std::uint32_t state;
    std::uint32_t value;
    std::uint32_t readiness;
};
static_assert(sizeof(GpuSwitchStateWire) == 16);
static_assert(offsetof(GpuSwitchStateWire, state) == 4);
static_assert(offsetof(GpuSwitchStateWire, value) == 8);
static_assert(offsetof(GpuSwitchStateWire, readiness) == 12);

#pragma pack(pop)

}  // namespace kelp::driver
