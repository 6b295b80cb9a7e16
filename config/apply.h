// Applying a display configuration: making an OVO_DISPLAY_CONFIG the active
// arrangement of the displays.
//
// Every change of the arrangement ends here. A handler builds the block it
// wants (usually the current configuration read with ReadCurrentConfig, with
// a few fields changed) and calls ApplyConfiguration, which picks the engine
// the system needs:
//
//     OVO_DISPLAY_CONFIG block{};
//     if (const driver::Result r = ReadCurrentConfig(ctx, block); !r) return r;
//     block.rotation[0] = kRotation90;
//     return ApplyConfiguration(ctx, block);
//
// The CCD engine (ApplyDisplayConfig) negotiates the configuration with the
// driver, brackets the change with begin and end notices to the driver and
// sets it through the operating system's SetDisplayConfig; when the system's
// active paths disagree with the driver's it goes through the configuration
// database instead (config/apply_database.h). Systems with the legacy
// display flag have no complete display-configuration interface and use the
// legacy engine (config/apply_legacy.h).
//
// On return the block holds what the engine completed (scalings left 0,
// rotations the displays cannot take, the driver's advice) and its
// TV-settings-valid flag is 0 once the change was prepared.
#pragma once

#include "config/context.h"
#include "config/topology.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::config {

// Whether a configuration equal to the current one is applied anyway. A
// reapplied configuration is not saved in the operating system's database.
enum class Reapply : bool { No = false, Yes = true };

// What a non-reapplying apply does when it cannot read the current
// configuration to compare the block with: set it all the same, or (for a
// caller that only re-sets the arrangement in force) send nothing more.
enum class Unreadable : bool { Apply = false, Skip = true };

// The engine for systems whose legacy display flag is 0.
driver::Result ApplyDisplayConfig(const Context& ctx, OVO_DISPLAY_CONFIG& block, Reapply reapply = Reapply::No,
                                  Unreadable unreadable = Unreadable::Apply);

// The rule every change of the arrangement follows: the legacy engine under
// the legacy display flag, else the CCD engine without reapply.
driver::Result ApplyConfiguration(const Context& ctx, OVO_DISPLAY_CONFIG& block);

// Catalog row 8, Put.
driver::Result PutDisplayConfig(const Context& ctx, OVO_DISPLAY_CONFIG& block);

}  // namespace kelp::config
