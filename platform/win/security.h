// The Windows backend's token and access-list checks, with the Windows types
// the tests under Wine feed them directly.
#pragma once

#include "platform/security.h"

#if defined(_WIN32)

#include "kelpdev/com_types.h"

namespace kelp::platform::win {

Security& SystemSecurity();

// The answer of Security::WritableByAdministratorsOnly for an owner and an
// access list as GetNamedSecurityInfoA reads them (a null list lets everyone
// in).
bool OnlyAdministratorsMayChange(PSID owner, PACL dacl);

}  // namespace kelp::platform::win

#endif
