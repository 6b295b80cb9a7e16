// Custom modes: the modes a user defines for one display, kept by the
// kernel-mode driver. A basic mode (size, refresh rate, depth) lets the
// driver derive the timing; a detailed mode gives it value by value. The
// list is read and replaced whole (row 65, which is also how a mode is
// removed), a mode is added on its own (row 66), and the driver tells the
// timing it would give a basic mode (row 67). After a change on a display
// that is active the system is made to take the new list at once.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::features {

// The checks an add makes before anything reaches the driver; false is
// reported as OVOERROR_CUSTOMMODE_INVALID_PARAMETER.
bool IsValidBasicMode(const OVO_CUSTOM_MODE_BASIC& mode) noexcept;
bool IsValidDetailedMode(const OVO_CUSTOM_MODE_DETAILED& mode) noexcept;

// What the driver's answer to an add means for the caller.
OVOErrorCode CustomModeAddError(std::uint32_t driverResult) noexcept;

// After a custom mode list changed for `displayBit`: when the display is in
// the current configuration, the system rereads the mode lists and the
// display's mode is set again, so the list takes effect now.
void RefreshCustomModes(const config::Context& ctx, std::uint32_t displayBit);

// Catalog rows 65 (Get and Put), 66 (Put) and 67 (Get).
driver::Result GetCustomModeList(const config::Context& ctx, OVO_CUSTOM_MODE_LIST_DATA& block);
driver::Result PutCustomModeList(const config::Context& ctx, OVO_CUSTOM_MODE_LIST_DATA& block);
driver::Result PutAddCustomMode(const config::Context& ctx, OVO_ADD_CUSTOM_MODE_DATA& block);
driver::Result GetCustomModeTiming(const config::Context& ctx, OVO_CUSTOM_MODE_TIMING_DATA& block);

}  // namespace kelp::features
