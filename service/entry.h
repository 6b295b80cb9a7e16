// The service's entry points for a host that runs it in its own process on a
// platform of its choosing: ovoctl on the embedded simulated machine, the
// tests and benchmarks. COM callers reach the same objects through the
// module's class factory instead.
#pragma once

#include "kelpdev/kelpdev.h"

#include <memory>

namespace kelp::platform {
class Platform;
}
namespace kelp::driver {
struct ProcessState;
}

namespace kelp::service {

// What the driver objects of one process share. The module keeps one for its
// process; an embedding host makes its own and keeps it while its objects
// live.
std::shared_ptr<driver::ProcessState> NewProcessState();

// Creates and constructs a driver object on `platform`. With `outer` null the
// result is the object's IOVODriver; with an outer object it is the
// non-delegating IUnknown. The caller holds one reference.
HRESULT CreateDriverObject(platform::Platform& platform, driver::ProcessState& process, IUnknown* outer, REFIID riid,
                           void** result);

}  // namespace kelp::service
