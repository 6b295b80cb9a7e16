// Which displays exist and which is first or second, and the size, colour
// depth and refresh rate the driver's parameter store keeps for each:
// catalog rows 5, 6, 7, 13 and 36.
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::features {

// The parameter category of a display for its stored size and flags: 2 for
// the second display, 1 otherwise.
std::uint32_t StoredValuesCategory(const driver::Context& ctx, std::uint32_t uid);

driver::Result GetDisplayDeviceMasks(const driver::Context& ctx, OVO_DISPLAY_DEVICE_MASKS_DATA& block);
driver::Result GetDisplayCategory(const driver::Context& ctx, OVO_DISPLAY_CATEGORY_DATA& block);
driver::Result GetDisplayStoredMode(const driver::Context& ctx, OVO_DISPLAY_STORED_MODE_DATA& block);
driver::Result PutDisplayStoredMode(const driver::Context& ctx, OVO_DISPLAY_STORED_MODE_DATA& block);
driver::Result GetRefreshRates(const driver::Context& ctx, OVO_REFRESH_RATES_DATA& block);
driver::Result PutRefreshRates(const driver::Context& ctx, OVO_REFRESH_RATES_DATA& block);
driver::Result PutSyncDisplaySettings(const driver::Context& ctx, OVO_SYNC_DISPLAY_SETTINGS_DATA& block);

}  // namespace kelp::features
