#include "driver/simulator_gate.h"

#include "platform/registry_key.h"

namespace kelp::driver {

using namespace kelp::platform;

namespace {

bool SwitchOn(Registry& registry, RegKeyHandle root, const char* switchKey) {
    const RegKey key = RegKey::Open(registry, root, switchKey, kKeyRead);
    return key && key.ReadDword("Enabled").value_or(0) == 1;
}

// The library, its folder and each folder above it, short of the drive
// root: an administrator-only folder inside one the user may change could be
// renamed away and replaced.
bool PathAdminOnly(Security& security, const std::string& libraryPath) {
    std::string path = libraryPath;
    for (;;) {
        if (!security.WritableByAdministratorsOnly(path.c_str())) return false;
        const std::size_t separator = path.find_last_of("\\/");
        // "C:\x" has its last separator at 2; the root itself is not asked.
        if (separator == std::string::npos || separator <= 2) return true;
        path.resize(separator);
    }
}

}  // namespace

bool SimulatorAllowed(const SimulatorGate& gate) {
    if (!gate.userEnabled) return false;
    if (!gate.elevated && !gate.serviceAccount) return true;
    return gate.pathAdminOnly || gate.machineEnabled;
}

SimulatorGate ReadSimulatorGate(Platform& platform, const char* switchKey, const std::string& libraryPath) {
    SimulatorGate gate;
    gate.userEnabled = SwitchOn(platform.registry(), kHkeyCurrentUser, switchKey);
    if (!gate.userEnabled) return gate;

    ProcessToken token;
    if (platform.security().QueryProcessToken(&token)) {
        gate.elevated = token.elevated;
        gate.serviceAccount = token.serviceAccount;
    } else {
        gate.elevated = true;
    }
    if (!gate.elevated && !gate.serviceAccount) return gate;

    gate.machineEnabled = SwitchOn(platform.registry(), kHkeyLocalMachine, switchKey);
    if (!gate.machineEnabled) gate.pathAdminOnly = PathAdminOnly(platform.security(), libraryPath);
    return gate;
}

}  // namespace kelp::driver
