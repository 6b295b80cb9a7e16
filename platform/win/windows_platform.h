// The Windows backend: every platform interface on the Windows API of the
// process the module is loaded into.
#pragma once

#include "platform/platform.h"

#if defined(_WIN32)

namespace kelp::platform::win {

// The process's one Windows platform (the module creates its driver objects
// on it). Stateless apart from what the system keeps per process.
Platform& SystemPlatform();

}  // namespace kelp::platform::win

#endif
