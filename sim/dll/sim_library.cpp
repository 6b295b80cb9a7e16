// kelpSim.dll: the simulator library that stands in for the kernel-mode
// driver on a development machine. The service loads it from
// C:\Corvane\Simulator\kelpSim.dll when HKCU "Software\Corvane\Simulator"
// "Enabled" is 1 and offers it every escape first.
//
// The library runs its own simulated machine: the one in the file named by
// the REG_SZ "MachineFile" of the same key (a path, or the name of a machine
// built into the library), or the built-in default machine.
#include "platform/registry_key.h"
#include "platform/win/windows_platform.h"
#include "sim/arrangement.h"
#include "sim/machine.h"
#include "sim/shipped_machines.h"
#include "sim/topology.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace {

using kelp::sim::Machine;

constexpr char kSimulatorKey[] = "Software\\Corvane\\Simulator";
constexpr char kMachineFileValue[] = "MachineFile";

// An answer other than 0 lets the service send the escape to the driver.
constexpr int kNotHandled = 1;

std::unique_ptr<Machine> LoadMachine() {
    using namespace kelp::platform;
    const RegKey key = RegKey::Open(win::SystemPlatform().registry(), kHkeyCurrentUser, kSimulatorKey, kKeyRead);
    const std::optional<std::string> file = key ? key.ReadString(kMachineFileValue) : std::nullopt;
    try {
        if (!file || file->empty()) return Machine::Named("default");
        if (kelp::sim::ShippedMachine(*file)) return Machine::Named(*file);
        return Machine::FromFile(*file);
    } catch (const std::exception&) {
        // A machine file that cannot be read leaves the library answering
        // nothing; the service then talks to the driver as without it.
        return nullptr;
    }
}

std::mutex g_mutex;
bool g_loaded = false;
std::unique_ptr<Machine> g_machine;

Machine* TheMachine() {
    if (!g_loaded) {
        g_machine = LoadMachine();
        g_loaded = true;
    }
    return g_machine.get();
}

}  // namespace

extern "C" {

__declspec(dllexport) int DoEsc(std::uint32_t escapeCode, void* payload) {
    if (payload == nullptr) return kNotHandled;
    try {
        std::lock_guard<std::mutex> hold(g_mutex);
        Machine* machine = TheMachine();
        if (machine == nullptr) return kNotHandled;
        return machine->kmd.ReceiveFromLibrary(escapeCode, payload);
    } catch (...) {
        // Nothing may unwind into the service; the escape goes on to the driver.
        return kNotHandled;
    }
}

// The apply engine hands over the 520-byte validate-and-advise payload in
// place of the operating system's apply step and returns this result as its
// HRESULT: the topology the driver advised (offset 24) becomes the machine's
// arrangement, or the apply is refused and nothing changes.
__declspec(dllexport) int SetCurrConfigSim(void* payload) {
    constexpr int kFail = static_cast<int>(0x80004005u);             // E_FAIL
    constexpr int kInvalidArgument = static_cast<int>(0x80070057u);  // E_INVALIDARG
    constexpr std::size_t kPayloadSize = 520;
    constexpr std::size_t kTopologyOffset = 24;
    if (payload == nullptr) return kInvalidArgument;
    try {
        std::lock_guard<std::mutex> hold(g_mutex);
        Machine* machine = TheMachine();
        if (machine == nullptr) return kFail;
        const kelp::driver::ByteView bytes(payload, kPayloadSize);
        std::string why;
        return kelp::sim::ApplyTopologyRecord(machine->driverModel, bytes.sub(kTopologyOffset, kelp::sim::kSimTopologySize),
                                              &why)
                   ? 0
                   : kFail;
    } catch (...) {
        return kFail;
    }
}

}  // extern "C"
