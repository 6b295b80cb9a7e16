// The neutral-locale entry of the registered type library.
//
// The library is registered under locale 1033, and a lookup under another
// locale finds it only through a neutral (locale 0) entry; callers ask
// GetRecordInfoFromGuids under 0 and 1033 alike.
#pragma once

#include "kelpdev/com_types.h"
#include "platform/platform.h"

#include <string>

namespace kelp::service {

// Copies the platform entries ("win32", "win64") of
// HKCR\TypeLib\<libid>\<version>\<locale> to the neutral locale "0" of the
// same version. The locale is in hexadecimal, as the registry names it.
HRESULT AddNeutralTypeLibEntry(platform::Registry& registry, const std::string& libid, const std::string& version,
                               const std::string& locale);

}  // namespace kelp::service
