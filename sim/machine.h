// The simulated machine: one Windows computer as the service sees it through
// the platform interfaces. Tests build one per case, so every test starts from
// a fresh operating system, registry and driver.
#pragma once

#include "platform/platform.h"
#include "sim/back_ref.h"
#include "sim/call_faults.h"
#include "sim/display.h"
#include "sim/driver_model.h"
#include "sim/graphics_probes.h"
#include "sim/display_config.h"
#include "sim/kmd.h"
#include "sim/registry.h"
#include "sim/trace.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kelp::sim {

// Named mutexes and events shared by every object of the machine (one logon
// session).
class SimKernelObjects final : public platform::KernelObjects {
public:
    explicit SimKernelObjects(class Machine& machine) : machine_(machine) {}
    // Takes the other machine's objects as copies of their own.
    SimKernelObjects& operator=(const SimKernelObjects& other);

    platform::KernelHandle CreateMutex(const char* name, bool initialOwner) override;
    std::uint32_t WaitFor(platform::KernelHandle handle, std::uint32_t milliseconds) override;
    bool ReleaseMutex(platform::KernelHandle handle) override;
    bool CloseHandle(platform::KernelHandle handle) override;
    std::uint32_t GrantEveryoneSynchronize(platform::KernelHandle handle) override;
    platform::KernelHandle OpenEvent(const char* name, std::uint32_t access) override;
    bool SetEvent(platform::KernelHandle handle) override;

    struct Object {
        enum class Kind { Mutex, Event } kind = Kind::Mutex;
        std::string name;
        int handles = 0;
        // Mutex: owning thread and recursion count. Event: signalled state.
        std::thread::id owner;
        int recursion = 0;
        bool signalled = false;
        int setCount = 0;
        // Access-list entries added for Everyone.
        int everyoneGrants = 0;
    };

    // For tests: the object of that name, or nullptr.
    const Object* Find(const std::string& name) const;
    // Creates an event as another component of the package would.
    void CreateEventForTest(const std::string& name);
    int OpenHandleCount() const;
    // Makes the next CreateMutex fail (as when the name is taken by another kind).
    bool failNextMutexCreate = false;
    // Makes GrantEveryoneSynchronize fail with this error (0 = succeed).
    std::uint32_t grantError = 0;

private:
    Object* ObjectOf(platform::KernelHandle handle);

    BackRef<Machine> machine_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::shared_ptr<Object>> objects_;
    std::map<platform::KernelHandle, std::shared_ptr<Object>> handles_;
    platform::KernelHandle nextHandle_ = 0x100;
};

// Libraries a test places at a path, each with chosen entries.
class SimModules final : public platform::Modules {
public:
    explicit SimModules(class Machine& machine) : machine_(machine) {}

    platform::ModuleHandle LoadByPath(const char* fullPath) override;
    platform::ModuleHandle LoadSystemLibrary(const char* fileName) override;
    void* Resolve(platform::ModuleHandle module, const char* entryName) override;
    void Free(platform::ModuleHandle module) override;

    void PlaceLibrary(const std::string& fullPath, std::map<std::string, void*> entries);
    void PlaceSystemLibrary(const std::string& fileName, std::map<std::string, void*> entries);
    // Number of live loads of the library at that path (or system file name).
    int LoadCount(const std::string& path) const;
    // Every path given to LoadByPath, in order, for tests of the loading rule.
    std::vector<std::string> loadAttempts;
    // Run once from inside the next LoadSystemLibrary (after the load) or
    // Free (before the release), for tests of what a caller does when other
    // work happens in the middle of its call.
    std::function<void()> duringNextSystemLoad;
    std::function<void()> duringNextFree;

private:
    struct Library {
        std::map<std::string, void*> entries;
        int loads = 0;
    };
    // A loaded module names its library by table and key, not by address,
    // so that a machine restored from a snapshot keeps working handles.
    struct Loaded {
        bool system = false;
        std::string key;
    };
    platform::ModuleHandle Load(bool system, const std::string& key);
    Library* LibraryOf(platform::ModuleHandle module);

    BackRef<Machine> machine_;
    std::map<std::string, Library, CaseLess> libraries_;
    std::map<std::string, Library, CaseLess> systemLibraries_;
    std::map<platform::ModuleHandle, Loaded> handles_;
    platform::ModuleHandle nextHandle_ = 0x10000;
};

class SimSystemInfo final : public platform::SystemInfo {
public:
    explicit SimSystemInfo(class Machine& machine) : machine_(machine) {}
    bool GetVersion(platform::OsVersion* version) override;
    bool GetPowerStatus(platform::PowerStatus* status) override;
    std::string FormatError(std::uint32_t error) override;
    void Sleep(std::uint32_t milliseconds) override;
    std::uint64_t TickCount64() override;

    // The power source; none makes GetSystemPowerStatus fail.
    std::optional<platform::PowerStatus> power = platform::PowerStatus{1, 1, 100};

    platform::OsVersion version{6, 1, 7601, 2};
    bool versionFails = false;
    // Simulated time spent in Sleep; the machine never really sleeps.
    std::uint64_t sleptMilliseconds = 0;
    // The machine's clock: it moves only when the service sleeps or a test
    // moves it (a driver that is slow to answer, say).
    std::uint64_t clockMilliseconds = 0;

private:
    BackRef<Machine> machine_;
};

// Registered messages, the top-level windows other programs of the package
// own, and every message the service broadcasts or posts.
class SimMessages final : public platform::Messages {
public:
    explicit SimMessages(class Machine& machine) : machine_(machine) {}
    std::uint32_t RegisterWindowMessage(const char* name) override;
    std::int32_t BroadcastMessage(std::uint32_t flags, std::uint32_t message, std::uint64_t wParam,
                                  std::int64_t lParam) override;
    platform::WindowHandle FindWindowByClass(const char* className, const char* windowName) override;
    bool PostWindowMessage(platform::WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                           std::int64_t lParam) override;

    struct Window {
        std::string className;
        std::string title;
        platform::WindowHandle handle = 0;
    };
    struct Sent {
        // The receiving window: kHwndBroadcast for a post to every window, 0
        // for a system broadcast.
        platform::WindowHandle window = 0;
        std::uint32_t flags = 0;  // broadcasts only
        std::uint32_t message = 0;
        std::uint64_t wParam = 0;
        std::int64_t lParam = 0;
    };

    // Opens a top-level window as another program would; returns its handle.
    platform::WindowHandle OpenWindow(const std::string& className, const std::string& title);
    void CloseWindow(platform::WindowHandle handle);
    // The messages sent to one window (or broadcast when `window` is 0).
    std::vector<Sent> SentTo(platform::WindowHandle window) const;
    // The registered message of that name, 0 when none was registered.
    std::uint32_t Registered(const std::string& name) const;

    std::vector<Window> windows;
    std::vector<Sent> sent;
    // Makes broadcasts fail (BroadcastSystemMessage answers -1).
    bool broadcastFails = false;

private:
    BackRef<Machine> machine_;
    std::map<std::string, std::uint32_t, CaseLess> registered_;
    platform::WindowHandle nextWindow_ = 0x20000;
};

// The process token and which files and folders only administrators may
// change. A fresh machine runs an ordinary user's unelevated process, and
// every path is as open as a folder that user created.
class SimSecurity final : public platform::Security {
public:
    explicit SimSecurity(class Machine& machine) : machine_(machine) {}
    bool QueryProcessToken(platform::ProcessToken* token) override;
    bool WritableByAdministratorsOnly(const char* fullPath) override;

    platform::ProcessToken token;
    bool tokenUnreadable = false;
    std::set<std::string, CaseLess> adminOnlyPaths;

private:
    BackRef<Machine> machine_;
};

// The thread's last error, kept per thread and per machine as Windows keeps
// it per thread: objects on other threads never see each other's errors.
class SimThreadState final : public platform::ThreadState {
public:
    SimThreadState();
    // Takes over the calling thread's last error of the other machine.
    SimThreadState& operator=(const SimThreadState& other);
    std::uint32_t GetLastError() override { return lastError(); }
    void SetLastError(std::uint32_t error) override { lastError() = error; }
    // The calling thread's value, for the simulated calls that fail and for
    // tests.
    std::uint32_t& lastError();

private:
    // By the calling thread's serial number. The values of threads that have
    // ended stay behind, a few bytes each.
    std::mutex mutex_;
    std::map<std::uint64_t, std::uint32_t> errors_;
};

class Machine : public platform::Platform {
public:
    Machine();
    ~Machine() override;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Builds a machine from a machine description (see sim/machines/).
    // `checked` refuses indices that name nothing (see DriverModel::Load).
    static std::unique_ptr<Machine> FromJson(const nlohmann::json& description, bool checked = false);
    // The operating system of a description with the registry and driver
    // model of a saved state (SaveState), neither built from the description
    // first.
    static std::unique_ptr<Machine> FromJsonWithState(const nlohmann::json& description, const nlohmann::json& state);
    static std::unique_ptr<Machine> FromFile(const std::string& path);
    // A shipped machine by name ("default", ...), built into the program.
    static std::unique_ptr<Machine> Named(const std::string& name);
    // The state that persists between runs of a tool (registry and model).
    nlohmann::json SaveState() const;
    void LoadState(const nlohmann::json& state);

    platform::Registry& registry() override;
    platform::KernelObjects& kernelObjects() override { return kernel_; }
    platform::Modules& modules() override { return modules_; }
    platform::SystemInfo& systemInfo() override { return system_; }
    platform::Messages& messages() override { return messages_; }
    platform::ThreadState& thread() override { return thread_; }
    platform::Security& security() override { return security_; }
    platform::KernelThunks& kernelThunks() override { return thunks_; }
    platform::DeviceContexts& deviceContexts() override { return contexts_; }
    platform::DeviceInterfaces& deviceInterfaces() override { return interfaces_; }
    platform::DisplayDevices& displayDevices() override { return displays_; }
    platform::Locale& locale() override { return locale_; }
    platform::DisplayConfig& displayConfig() override { return displayConfig_; }
    platform::GraphicsProbes& graphicsProbes() override { return graphics_; }

    SimRegistry& simRegistry() { return registry_; }
    SimKernelObjects& simKernel() { return kernel_; }
    SimModules& simModules() { return modules_; }
    SimSystemInfo& simSystem() { return system_; }
    SimMessages& simMessages() { return messages_; }
    SimThreadState& simThread() { return thread_; }
    SimSecurity& simSecurity() { return security_; }
    SimKernelThunks& simKernelThunks() { return thunks_; }
    SimDeviceContexts& simDeviceContexts() { return contexts_; }
    SimDeviceInterfaces& simDeviceInterfaces() { return interfaces_; }
    SimDisplayDevices& simDisplayDevices() { return displays_; }
    SimDisplayConfig& simDisplayConfig() { return displayConfig_; }
    // The escapes and display-configuration calls of the service, once
    // turned on (simTrace().Enable(true)).
    SimTrace& simTrace() { return trace_; }
    SimGraphicsProbes& simGraphics() { return graphics_; }

    // Places the simulated gdi32.dll exporting the kernel-mode thunks, all
    // but those named in `missing` (a system without one of them).
    void PlaceGdi32(const std::vector<std::string>& missing = {});

    // The display hardware and the kernel-mode driver's state, and the
    // replacement driver answering escapes from it.
    DriverModel driverModel;
    Kmd kmd{*this, driverModel};

    // Fails the N-th call of chosen kinds (sim/call_faults.h) and counts
    // every call by kind. Not part of the state a snapshot restores.
    CallFaults faults;

    // Every platform call the service makes on this machine, for benchmarks.
    std::atomic<std::uint64_t> platformCalls{0};
    void CountCall() { ++platformCalls; }
    // A platform call of the service: counted, and holding the machine for
    // its duration. The operating system serialises what its callers share
    // (the display settings, device contexts, the display configuration, the
    // registry, the driver behind the escape thunks); the simulated machine
    // does it with one lock, taken again by the calls a call makes. The
    // kernel objects keep a lock of their own, since a wait on a mutex must
    // not hold up its release.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Call() {
        std::unique_lock<std::recursive_mutex> held(lock_);
        ++platformCalls;
        return held;
    }

    std::string name = "unnamed";

private:
    // Everything of a description but the registry and the driver model.
    void LoadSystem(const nlohmann::json& description);
    friend class MachineSnapshot;
    class LockedRegistry;
    // Every part's state from `other`.
    void RestoreFrom(const Machine& other);

    SimRegistry registry_;
    SimKernelObjects kernel_;
    SimModules modules_;
    SimSystemInfo system_;
    SimMessages messages_;
    SimThreadState thread_;
    SimSecurity security_;
    SimKernelThunks thunks_;
    SimDeviceContexts contexts_;
    SimDeviceInterfaces interfaces_;
    SimDisplayDevices displays_;
    SimLocale locale_;
    SimDisplayConfig displayConfig_;
    SimTrace trace_;
    SimGraphicsProbes graphics_{*this};
    std::recursive_mutex lock_;
    // The registry as the service reaches it: every call under the machine's
    // lock.
    std::unique_ptr<LockedRegistry> lockedRegistry_;
};

// A machine's whole state, taken once and put back as often as needed: the
// fuzzers restore one machine per input instead of building it from its
// description again.
class MachineSnapshot {
public:
    explicit MachineSnapshot(std::unique_ptr<Machine> machine);
    // Puts the state back into a machine (one this snapshot made, or any
    // other of the same build).
    void RestoreInto(Machine& machine) const;
    std::unique_ptr<Machine> NewMachine() const;

private:
    std::unique_ptr<Machine> machine_;
};

// A display configuration in the form the saved state keeps the database
// in, for comparing configurations.
nlohmann::json CcdConfigToJson(const SimCcdConfig& config);

// The folder of the shipped machine files in the source tree, for in-tree
// users only; programs use the machines built into them
// (sim/shipped_machines.h).
std::string MachinesDirectory();

}  // namespace kelp::sim
