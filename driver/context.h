// What a handler works with: the platform, the state the driver objects of
// the process share, and the state of the one driver object it runs for.
//
// Handlers and their helpers take a context, never the COM class. Each area
// that keeps per-object state defines its own state struct and a context
// that extends the one below it (config::Context adds the configuration
// area's kept arrays), so a helper asks for no more than it uses.
#pragma once

#include "driver/process_state.h"
#include "platform/platform.h"

#include <cstdint>
#include <string>

namespace kelp::driver {

// The simulator library's entries.
using DoEscFn = int (*)(std::uint32_t escapeCode, void* payload);
using SetCurrConfigSimFn = int (*)(void* displayConfig);

// The simulator library stands in for the driver only when both entries
// resolved.
struct SimulatorHook {
    DoEscFn doEsc = nullptr;
    SetCurrConfigSimFn setCurrConfig = nullptr;

    bool enabled() const noexcept { return doEsc != nullptr && setCurrConfig != nullptr; }
};

// Which adapter drives the desktop, as the display inventory found it; the
// escape transport chooses its framing by it.
inline constexpr std::uint32_t kAdapterNone = 0;
inline constexpr std::uint32_t kAdapterOwn = 1;           // an own display is on the desktop
inline constexpr std::uint32_t kAdapterSecondVendor = 2;  // primary on a 1002 adapter
inline constexpr std::uint32_t kAdapterThirdVendor = 3;   // primary on a 10DE adapter

// What the driver channel keeps per driver object.
struct ObjectState {
    // The display device the object's escapes go to ("Uninitialized" until
    // the first inventory refresh names one).
    std::string currentDeviceName = "Uninitialized";
    // kAdapter*, set by every inventory refresh.
    std::uint32_t adapterKind = kAdapterNone;
    std::uint32_t switchableGraphics = 0;
    // Set on systems whose display-configuration interface is incomplete:
    // chooses the legacy apply engine and the stricter locking.
    bool legacyDisplay = true;
    std::uint32_t aspectChangeMessage = 0;
    SimulatorHook simulator;
    // The object's copy of the process's kernel entry points, valid while
    // the object holds its use of them (driver/process_state.h).
    KernelEntryPoints kernelEntries;
    // The named translation-table mutex; 0 when it could not be created.
    platform::KernelHandle xlateMutex = 0;
};

class Context {
public:
    Context(platform::Platform& platform, ProcessState& process, ObjectState& object) noexcept
        : platform_(&platform), process_(&process), object_(&object) {}

    platform::Platform& platform() const noexcept { return *platform_; }
    ProcessState& process() const noexcept { return *process_; }
    ObjectState& object() const noexcept { return *object_; }

private:
    platform::Platform* platform_;
    ProcessState* process_;
    ObjectState* object_;
};

}  // namespace kelp::driver
