// The callers' road to profiles: catalog row 87 (save, get, rename, delete;
// a get also says whether the stored displays can be applied now) and the
// GetProfileList method. Each request makes the manager of its profile
// type, makes one call on it and drops it.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::profiles {

// Catalog row 87, Get: operation 1 only. The block's header and HRESULT are
// the manager's, or the validation escape's once the check sends one.
driver::Result GetProfile(const config::Context& ctx, OVO_PROFILE_DATA& block);
// Catalog row 87, Put: operations 0 and 4 save, 2 renames, 3 deletes; 1 and
// other values do nothing.
driver::Result PutProfile(const config::Context& ctx, OVO_PROFILE_DATA& block);

// Whether the display part of a profile can be applied to the displays
// attached now: every display attached, the driver accepting the
// configuration and its modes, and each display's rotation allowed. Sets
// block.applicable; the result is the last validation escape's.
driver::Result CheckProfileApplicable(const config::Context& ctx, OVO_PROFILE_DATA& block);

// GetProfileList after the method's argument and GUID checks: the names of
// the user and the system profiles of the block's type.
HRESULT ListProfiles(const driver::Context& ctx, OVO_PROFILE_LIST_DATA& block, SAFEARRAY** userNames,
                     SAFEARRAY** systemNames);

}  // namespace kelp::profiles
