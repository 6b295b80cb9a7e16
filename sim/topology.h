// The simulated driver's current arrangement as both sides report it: the
// driver's topology record (escape 0x59 and the escapes that carry the same
// record) and the operating system's display configuration. Both are built
// from DriverModel::topology and the current settings of the display devices.
#pragma once

#include "sim/driver_model.h"
#include "wire/byte_view.h"
#include "wire/topology.h"

#include <cstdint>
#include <optional>

namespace kelp::sim {

inline constexpr std::uint32_t kSimNoSource = config::kNoSource;
inline constexpr std::size_t kSimTopologySize = sizeof(config::DriverTopology);
inline constexpr std::size_t kSimPathSize = sizeof(config::DriverPath);

// A display's current mode as the driver reports it.
struct SimPathMode {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t refreshRate = 0;
    std::uint16_t colorFormat = 0;  // the driver's code for the colour depth
    std::uint16_t rotation = 8;     // 1, 2, 4, or 8 for none
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The current mode of the display with this UID: its display device's current
// settings; nothing when the display has no device or the device no mode.
std::optional<SimPathMode> CurrentModeOf(const DriverModel& model, std::uint32_t uid);

// The colour-format code the driver uses for a colour depth.
std::uint16_t ColorFormatOfBits(std::uint32_t bitsPerPixel);

// Writes the model's topology as the driver's topology record (at most
// three paths).
void WriteTopologyRecord(const DriverModel& model, config::DriverTopology& record);

// Writes a display's scalings into the compensation blocks of its mode record.
void WriteScalings(config::DriverMode& mode, const SimScaling& scaling);

// The model's topology path of a UID, or null.
const SimTopologyPath* FindTopologyPath(const DriverModel& model, std::uint32_t uid);

void LoadTopology(DriverModel& model, const nlohmann::json& machine);
void SaveTopology(const DriverModel& model, nlohmann::json& machine);

}  // namespace kelp::sim
