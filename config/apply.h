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
// Which engine runs, and what it does, in the order the code decides:
//
//   ApplyConfiguration
//   |- the legacy display flag set: the legacy engine (config/apply_legacy.h);
//   |  such systems have no complete display-configuration interface
//   '- else ApplyDisplayConfig, the CCD engine:
//      1. the operating mode prepared: a collage gets its layout from the
//         mode and the collage set (escape 0x67), and its later paths the
//         first path's refresh rate and scan order; every other mode drops
//         the collage record; collage and clone add their SetDisplayConfig
//         flags
//      2. the TV step when the block's TV-settings-valid flag is 1, then the
//         scaling and rotation completion (config/completion.h; a failure
//         of either ends the apply); the TV-settings-valid flag becomes 0
//      3. the block's topology put in a validate-and-advise payload
//      4. the simulator hook enabled (kelpSim.dll loaded): the payload goes
//         to the library's setCurrConfig entry, whose HRESULT is the
//         answer; nothing below runs
//      5. validate and advise (escape 0x55), the driver's advice written
//         into the block; an error it reports is carried to the CCD step
//      6. without reapply, the block equal to the current configuration:
//         done, S_OK, and a collage still broadcasts the display change; a
//         current configuration that cannot be read ends the apply with
//         E_FAIL under Unreadable::Skip, else the apply goes on
//      7. between the begin and end notices (escape 0x66), one of:
//         - the answer's path-first bit: the path the driver names goes
//           first, in its current mode, rotation and scaling, then the whole
//           block (two CCD steps); E_FAIL when the answer names no path
//         - the single-display-step bit, unless this apply is itself
//           nested: the first display alone (when that fails, the current
//           configuration's first display alone), then the block, each a
//           nested apply from step 1 that never takes this step, so that
//           the driver's answers nest applies one level deep at most
//         - else the CCD step
//
//   The CCD step: a cloned built-in portrait panel turns its companion a
//   quarter further; when the system's active paths disagree with the
//   driver's (NeedsDatabaseApply), the configuration database apply
//   (config/apply_database.h) takes over; else the timing read (escape
//   0x4B), then a carried error ends the apply (S_OK, reported in the
//   header), else the CCD path and mode arrays, the custom scaling update
//   (escape 0x51) and SetDisplayConfig, saved to the database unless
//   reapplied; a failed clone gives the driver's clone-rotation workaround
//   its old state back.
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
