// Failing the N-th platform call of chosen kinds, whatever the call: an
// escape, a registry write, a SetDisplayConfig, a ChangeDisplaySettings. A
// test learns how many calls of those kinds an operation makes (calls()
// before and after one run), then runs it once per position on a fresh
// machine with the fault armed there, and checks what each failure left
// behind.
//
//     const std::uint64_t before = machine->faults.calls(kinds);
//     Run(*machine);
//     const std::uint64_t count = machine->faults.calls(kinds) - before;
//     for (std::uint64_t n = 1; n <= count; ++n) {
//         auto fresh = NewMachine();
//         fresh->faults.Arm({.at = n, .kinds = kinds});
//         Run(*fresh);
//         ...
//     }
//
// A failed call fails the way the system's own call does: an escape or a
// video-present-network change with STATUS_UNSUCCESSFUL, the calls that
// answer a Win32 error (registry, display configuration) with the fault's
// error, ChangeDisplaySettings with DISP_CHANGE_FAILED, an enumeration or a
// device context with FALSE or a null handle. It does nothing of what the
// call would have done.
#pragma once

#include "platform/platform.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace kelp::sim {

enum class SimCall : std::uint32_t {
    Escape = 1u << 0,                 // D3DKMTEscape, and "DoEsc" of the simulator library
    RegistryWrite = 1u << 1,          // set or delete a value, create, delete, rename or copy a key
    RegistryRead = 1u << 2,           // open a key, query a value, enumerate, count subkeys
    DisplayConfigQuery = 1u << 3,     // GetDisplayConfigBufferSizes, QueryDisplayConfig
    DisplayConfigSet = 1u << 4,       // SetDisplayConfig
    ChangeDisplaySettings = 1u << 5,  // ChangeDisplaySettings(Ex)A
    DisplayEnumeration = 1u << 6,     // EnumDisplayDevicesA (devices and monitors), EnumDisplaySettingsExA
    VidPnChange = 1u << 7,            // D3DKMTInvalidateActiveVidPn
    AdapterOpen = 1u << 8,            // D3DKMTOpenAdapterFromHdc and FromDeviceName
    DeviceContext = 1u << 9,          // CreateDC
};
inline constexpr std::size_t kSimCallKinds = 10;
inline constexpr std::uint32_t kAllSimCalls = (1u << kSimCallKinds) - 1;

constexpr std::uint32_t operator|(SimCall a, SimCall b) noexcept {
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b);
}
constexpr std::uint32_t operator|(std::uint32_t a, SimCall b) noexcept { return a | static_cast<std::uint32_t>(b); }

// The name of a kind, for tables and messages ("escape", "registry write").
const char* SimCallName(SimCall kind) noexcept;

struct CallFault {
    std::uint64_t at = 0;  // 1 = the next counted call after arming; 0 = no fault
    std::uint32_t kinds = kAllSimCalls;  // an OR of SimCall: which calls count
    bool sticky = false;  // fail every counted call from `at` on
    // The Win32 error of a failed registry or display-configuration call.
    std::uint32_t error = platform::kErrorAccessDenied;
};

class CallFaults {
public:
    void Arm(const CallFault& fault) noexcept;
    void Disarm() noexcept { Arm(CallFault{}); }

    // Counts a call of `kind`; true when the armed fault fails it. The
    // simulated calls ask this first and fail at once when told to.
    bool Strikes(SimCall kind) noexcept;
    // The error a failed Win32 call answers.
    std::uint32_t error() const noexcept;

    // Calls of the kinds in `kinds` since the machine was built, failed or not.
    std::uint64_t calls(std::uint32_t kinds = kAllSimCalls) const noexcept;
    // How many calls the armed fault failed; the kind of the first it failed.
    std::uint64_t fired() const noexcept;
    SimCall firstFailed() const noexcept;

private:
    std::array<std::atomic<std::uint64_t>, kSimCallKinds> counts_{};
    std::atomic<bool> armed_{false};
    mutable std::mutex mutex_;
    CallFault fault_;
    std::uint64_t counted_ = 0;
    std::uint64_t fired_ = 0;
    SimCall firstFailed_ = SimCall::Escape;
};

}  // namespace kelp::sim
