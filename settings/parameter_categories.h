// The driver parameter store categories the settings use (see
// driver/parameter_store.h for what each does to the name and scope).
#pragma once

#include <cstdint>

namespace kelp::settings {

// The name as given, scope 0: values the driver reports about itself.
inline constexpr std::uint32_t kDriverValueCategory = 5;
// The name as given, scope 1, written only: the media settings' values.
inline constexpr std::uint32_t kMediaValueCategory = 6;
// The name as given, scope 2, written only: the 3D settings record.
inline constexpr std::uint32_t k3dRecordCategory = 7;

}  // namespace kelp::settings
