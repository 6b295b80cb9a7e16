// Arrangements the driver proposes: the one it suggests as a whole (catalog
// row 49), the one it suggests for a single display (row 50), and its
// completion or check of one the caller proposes (row 56). None of them
// applies anything; the caller decides.
//
// And the built-in panel (row 39): its state and value as the driver reports
// them, and a forced mode re-set of the panel through the operating system's
// mode-setting call, for panels that come back from a fitting change with a
// stale picture.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::features {

driver::Result GetProposedArrangement(const config::Context& ctx, OVO_PROPOSED_ARRANGEMENT_DATA& block);
driver::Result GetProposedDisplayArrangement(const config::Context& ctx, OVO_PROPOSED_DISPLAY_ARRANGEMENT_DATA& block);
driver::Result GetCompleteProposedArrangement(const config::Context& ctx, OVO_COMPLETE_PROPOSED_ARRANGEMENT_DATA& block);

driver::Result GetPanelState(const config::Context& ctx, OVO_PANEL_STATE_DATA& block);
driver::Result PutPanelState(const config::Context& ctx, OVO_PANEL_STATE_DATA& block);

}  // namespace kelp::features
