// The Windows backend: every platform interface on the Windows API of the
// process the module is loaded into.
#pragma once

#include "platform/platform.h"

#include <memory>

#if defined(_WIN32)

namespace kelp::platform::win {

// The process's one Windows platform (the module creates its driver objects
// on it). Stateless apart from what the system keeps per process.
Platform& SystemPlatform();

// A trace sink writing every record to the debugger output
// (OutputDebugStringA). The process's platform has one, on when the service
// key's "Trace" value is 1 as the platform is created.
std::unique_ptr<Trace> NewDebugOutputTrace(bool enabled);

}  // namespace kelp::platform::win

#endif
