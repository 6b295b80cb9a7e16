// Whether the simulator library may stand in for the kernel-mode driver.
//
// The per-user switch is what the package's test tools set, and the
// library's folder lies under the root of C:, which any user may create. An
// elevated process or a service would then run code that an unelevated user
// planted, so those honour the switch only when administrators alone can
// change the library and the folders above it, or when the machine-wide
// switch agrees.
#pragma once

#include "platform/platform.h"

#include <string>

namespace kelp::driver {

struct SimulatorGate {
    bool userEnabled = false;     // HKCU "Software\Corvane\Simulator" "Enabled" is 1
    bool machineEnabled = false;  // the same value under HKLM is 1
    bool elevated = false;        // also when the process token cannot be read
    bool serviceAccount = false;  // LocalSystem, LocalService or NetworkService
    bool pathAdminOnly = false;   // the library and every folder above it below the drive root
};

bool SimulatorAllowed(const SimulatorGate& gate);

// Reads the gate: the REG_DWORD "Enabled" of `switchKey` under HKCU and HKLM,
// and the protection of the library at `libraryPath`, a full path. What
// cannot change the answer is not asked: nothing beyond the per-user switch
// when it is off, and neither the machine switch nor the path for an
// ordinary process.
SimulatorGate ReadSimulatorGate(platform::Platform& platform, const char* switchKey, const std::string& libraryPath);

}  // namespace kelp::driver
