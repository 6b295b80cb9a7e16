// DisplayPort topology: the tree of branch devices and displays (leaves)
// behind each DisplayPort output, a leaf's monitor name, and the caller's
// choice of leaves. The bodies of IOVODriver's GetCompleteDPTopology,
// GetLeafDeviceNames and SetDPTopology after the argument check, the lock
// and the GUID check; each reports into the record's header through its
// Result (ReportTo).
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::dptopology {

// The driver's port count into ulNumValidPorts; with `listDetails` also each
// port's type, branches and leaves, the arrays new ones the caller owns
// (arrays already in the record are replaced, not destroyed). A refused
// first query is reported in the header only (S_OK): callers learn from the
// header that there is no topology to show. A port count or record counts the record
// or the packet cannot hold are a driver failure (E_FAIL).
driver::Result GetCompleteDPTopology(const driver::Context& ctx, OVO_GET_DP_TOPOLOGY& record, bool listDetails);

// The monitor name of `record.leaf` on `record.ePortType` into its
// ucMonitorName; the name stays as it was when the driver fails.
driver::Result GetLeafDeviceNames(const driver::Context& ctx, OVO_GET_DP_LEAF_NAME& record);

// Sends the first ulNumLeaves leaves of the record's array as the port's
// chosen leaves. The array must be leaf records holding at least that many;
// anything else is refused (E_INVALIDARG) before anything is sent.
driver::Result SetDPTopology(const driver::Context& ctx, OVO_SET_DP_TOPOLOGY& record);

}  // namespace kelp::dptopology
