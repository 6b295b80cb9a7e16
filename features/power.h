// Graphics power and switchable graphics: the power-saving settings per power
// source (catalog row 25), the driver's power option (row 90), and the
// display configuration the driver keeps for the other adapter of a
// switchable-graphics system (rows 84 and 85). The state of a graphics
// switch (row 94) is driver/gpu_switch_state.h.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::features {

// The message other programs of the package hear a power-settings change by,
// posted to every top-level window with both parameters 0.
inline constexpr char kPowerSettingsChangeMessage[] = "OVO_POWERSETTINGSCHANGE";

// The registry value that is 1 while a graphics switch is under way (the
// service key, HKEY_LOCAL_MACHINE).
inline constexpr char kGpuSwitchInProgressValue[] = "GPUSwitchInProgress";

// Adapter families from this code on have no power option of escape 82.
inline constexpr std::uint32_t kFirstFamilyWithoutPowerOption = 20;

// Row 25. A source, feature set or level outside the lists, or a setting of
// feature set 5 above its limit, is refused with OVOERROR_INVALID_PARAMETER
// before anything is sent; a driver that fails or does not carry the request
// out reports OVOERROR_DRIVER_FAIL. Both with S_OK. A Put the driver carried
// out is announced with one kPowerSettingsChangeMessage.
driver::Result GetPowerSavingSettings(const config::Context& ctx, OVO_POWER_SAVING_SETTINGS_DATA& block);
driver::Result PutPowerSavingSettings(const config::Context& ctx, OVO_POWER_SAVING_SETTINGS_DATA& block);

// Rows 84 (Get and Put) and 85 (Put). Each runs only in its arrangement of
// adapters and never while a graphics switch is under way; otherwise, and
// when the driver fails, E_FAIL with the header left clear. Row 84 reads the
// configuration in both directions.
driver::Result GetOtherAdapterConfig(const config::Context& ctx, OVO_OTHER_ADAPTER_CONFIG_DATA& block);
driver::Result PutOtherAdapterConfig(const config::Context& ctx, OVO_OTHER_ADAPTER_CONFIG_DATA& block);
driver::Result PutWriteOtherAdapterConfig(const config::Context& ctx, OVO_OTHER_ADAPTER_CONFIG_DATA& block);

// Row 90: E_FAIL for adapter families from kFirstFamilyWithoutPowerOption
// on (and when the family cannot be told); a failed escape reports in the
// header with its HRESULT.
driver::Result GetDriverPowerOption(const config::Context& ctx, OVO_DRIVER_POWER_OPTION_DATA& block);
driver::Result PutDriverPowerOption(const config::Context& ctx, OVO_DRIVER_POWER_OPTION_DATA& block);

}  // namespace kelp::features
