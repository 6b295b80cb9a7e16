// The database-based apply: used instead of the CCD apply when the operating
// system's active paths disagree with the driver's view of the arrangement.
// It starts from the paths and modes the system has active, edits them for
// the change of arrangement, fills in modes and timings and hands them to
// SetDisplayConfig allowing the system to adjust them; when that fails, it
// repairs overlapping desktops and tries once more.
#pragma once

#include "config/context.h"
#include "config/display_config_snapshot.h"
#include "config/topology.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"
#include "wire/topology.h"

#include <cstddef>

namespace kelp::config {

// The database check: whether the system's active paths run from more than
// one adapter or are not as many as the displays of the driver's current
// operating mode. No when the legacy display flag is set, or when the system
// or the driver cannot be asked.
bool NeedsDatabaseApply(const Context& ctx);

// Applies `block` from the active configuration, with `topology` (the
// topology the driver advised) for the timing records. Every failure is
// E_FAIL.
driver::Result ApplyFromDatabase(const Context& ctx, OVO_DISPLAY_CONFIG& block, const DriverTopology& topology);

// The overlap repair: moves source modes until every desktop touches another
// and none of one row or column overlaps another, or until no rule moves
// anything. Whether anything moved.
bool RepairOverlaps(DisplayConfigSnapshot& snapshot);

// The number of displays an operating mode arranges for the database-based
// apply: 1, 2 or 3, and 0 for modes it does not know.
std::size_t DatabaseDisplayCount(std::uint32_t operatingMode) noexcept;

}  // namespace kelp::config
