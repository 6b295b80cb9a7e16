// The state of a graphics switch on a switchable-graphics system (catalog
// row 94), which the adapter family query also looks at.
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::driver {

// The driver's switch state reported while a switch is being carried out.
inline constexpr std::uint8_t kGpuSwitchStateSwitching = 5;

// Catalog row 94, Get.
Result GetGpuSwitchState(const Context& ctx, OVO_GPU_SWITCH_STATE_DATA& block);

}  // namespace kelp::driver
