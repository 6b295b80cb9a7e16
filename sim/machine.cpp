/*
 * Simulates the Windows services a program sees (kernel objects, libraries, security, system
 * information, window messages, a registry) and ties them together in a Machine built from JSON.
 * The parts refer back to their Machine, where calls are counted, the per-thread last error is
 * kept and a lock is shared; kernel objects have a mutex of their own, because a wait has to block
 * there. FromJson reads the system, the registry and the driver model from one description, while
 * FromJsonWithState takes the system from the description and then lays a saved state over it.
 * SaveState and LoadState carry only what persists, whereas RestoreFrom copies a machine in
 * memory, which is how MachineSnapshot makes fresh machines.
 */
#include "sim/machine.h"

#include "sim/shipped_machines.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace kelp::sim {

using namespace kelp::platform;

// ---------------------------------------------------------------------------
// Kernel objects

SimKernelObjects::Object* SimKernelObjects::ObjectOf(KernelHandle handle) {
    // Reads handles_ without locking, so the caller must already hold mutex_. The raw pointer
    // survives a later CloseHandle, because objects_ also owns the object.
    const auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second.get();
}

// Opens the mutex of that name or makes a new one. A null or empty name skips the search, so each
// such call makes a separate object.
KernelHandle SimKernelObjects::CreateMutex(const char* name, bool initialOwner) {
    machine_->CountCall();
    std::lock_guard guard(mutex_);
    // A one-shot failure: the flag is cleared first, so the next call works again.
    if (failNextMutexCreate) {
        failNextMutexCreate = false;
        machine_->simThread().lastError() = kErrorAccessDenied;
        return 0;
    }
    std::shared_ptr<Object> object;
    const std::string key = name != nullptr ? name : "";
    if (!key.empty()) {
        for (const auto& candidate : objects_) {
            // An object whose handles are all closed stays in objects_ but no longer counts as
            // existing, so its name can be created anew.
            if (candidate->name == key && candidate->handles > 0) object = candidate;
        }
    }
    // Events and mutexes share one name space, so a name already held by an event cannot be opened
    // as a mutex.
    if (object && object->kind != Object::Kind::Mutex) {
        machine_->simThread().lastError() = kErrorInvalidHandle;
        return 0;
    }
    bool existed = static_cast<bool>(object);
    if (!object) {
        object = std::make_shared<Object>();
        object->name = key;
        objects_.push_back(object);
        // Ownership is given only with a new object. A caller that finds an existing mutex does
        // not own it, even with initialOwner set, and has to wait for it.
        if (initialOwner) {
            object->owner = std::this_thread::get_id();
            object->recursion = 1;
        }
    }
    ++object->handles;
    // Values advance by 4, as Windows handles are multiples of four, and are not reused after a
    // close, so a stale handle is not mistaken for a newer one.
    const KernelHandle handle = nextHandle_;
    nextHandle_ += 4;
    handles_[handle] = object;
    // The last error is written on success too, because it is the caller's only way to tell a new
    // mutex from one that already existed.
    machine_->simThread().lastError() = existed ? kErrorAlreadyExists : kErrorSuccess;
    return handle;
}

// Takes a mutex, blocking for up to the given time, or reports an event's state. Only a failed
// wait sets the last error; a timeout is told by the return value alone.
std::uint32_t SimKernelObjects::WaitFor(KernelHandle handle, std::uint32_t milliseconds) {
    machine_->CountCall();
    std::unique_lock lock(mutex_);
    Object* object = ObjectOf(handle);
    if (object == nullptr) {
        machine_->simThread().lastError() = kErrorInvalidHandle;
        return kWaitFailed;
    }
    const auto self = std::this_thread::get_id();
    // An event is polled: its state is returned at once and left as it was, so a second wait on a
    // signalled event succeeds too.
    if (object->kind == Object::Kind::Event) {
        return object->signalled ? kWaitObject0 : kWaitTimeout;
    }
    // The owner passes even while the count is above zero, which makes the mutex recursive, as on
    // Windows.
    auto available = [&] { return object->recursion == 0 || object->owner == self; };
    if (!available()) {
        // wait_for gives up mutex_ while it sleeps, so the owner can get into ReleaseMutex. It
        // tests the condition again after each wake-up, so a spurious one does not grant the
        // mutex.
        if (!released_.wait_for(lock, std::chrono::milliseconds(milliseconds), available)) return kWaitTimeout;
    }
    object->owner = self;
    // Each successful wait adds a level that needs its own release: created with initialOwner (1)
    // and waited for once (2), the mutex is free after two calls of ReleaseMutex.
    ++object->recursion;
    return kWaitObject0;
}

bool SimKernelObjects::ReleaseMutex(KernelHandle handle) {
    machine_->CountCall();
    std::lock_guard guard(mutex_);
    Object* object = ObjectOf(handle);
    // Only the owning thread may release, and only while the count is above zero, so the decrement
    // below cannot go under zero.
    if (object == nullptr || object->kind != Object::Kind::Mutex || object->recursion == 0 ||
        object->owner != std::this_thread::get_id()) {
        machine_->simThread().lastError() = 288;  // ERROR_NOT_OWNER
        return false;
    }
    // Inner releases only lower the count; the owner is cleared and waiters are woken when the
    // outermost level ends.
    if (--object->recursion == 0) {
        object->owner = {};
        // All mutexes share this one condition variable, so every waiter is woken and checks its
        // own object. Waking just one could pick a thread that waits for another mutex and leave
        // the right one asleep.
        released_.notify_all();
    }
    return true;
}

// Closing drops the handle but does not release the mutex: owner and recursion stay as they are,
// and the object stays in objects_, where Find can still see it.
bool SimKernelObjects::CloseHandle(KernelHandle handle) {
    machine_->CountCall();
    std::lock_guard guard(mutex_);
    const auto it = handles_.find(handle);
    if (it == handles_.end()) {
        machine_->simThread().lastError() = kErrorInvalidHandle;
        return false;
    }
    // The count is lowered through the iterator, so this must come before the erase that
    // invalidates it.
    --it->second->handles;
    handles_.erase(it);
    return true;
}

// Returns the error code itself and leaves the thread's last error alone, unlike the handle calls
// around it.
std::uint32_t SimKernelObjects::GrantEveryoneSynchronize(KernelHandle handle) {
    machine_->CountCall();
    std::lock_guard guard(mutex_);
    Object* object = ObjectOf(handle);
    if (object == nullptr) return kErrorInvalidHandle;
    // A test sets grantError to make the grant fail; zero means that it succeeds. The handle is
    // checked first, so a bad one reports its own error.
    if (grantError != 0) return grantError;
    ++object->everyoneGrants;
    return kErrorSuccess;
}

KernelHandle SimKernelObjects::OpenEvent(const char* name, std::uint32_t) {
    machine_->CountCall();
    std::lock_guard guard(mutex_);
    const std::string key = name != nullptr ? name : "";
    for (const auto& object : objects_) {
        // The kind is compared as well as the name, so a mutex of the same name is passed over and
        // the search goes on.
        if (object->kind == Object::Kind::Event && object->name == key) {
            // The new handle refers to the existing object, so a SetEvent through it is seen
            // through every other handle to that event.
            ++object->handles;
            const KernelHandle handle = nextHandle_;
            nextHandle_ += 4;
            handles_[handle] = object;
            return handle;
        }
    }
    machine_->simThread().lastError() = kErrorFileNotFound;
    return 0;
}

bool SimKernelObjects::SetEvent(KernelHandle handle) {
    machine_->CountCall();
    std::lock_guard guard(mutex_);
    Object* object = ObjectOf(handle);
    if (object == nullptr || object->kind != Object::Kind::Event) return false;
    object->signalled = true;
    // Counts every call, also when the event is already signalled, so repeated sets can be told
    // from a single one.
    ++object->setCount;
    return true;
}

// The pointer is owned by objects_ and stays valid after the guard is gone, until an assignment to
// this SimKernelObjects replaces the objects.
const SimKernelObjects::Object* SimKernelObjects::Find(const std::string& name) const {
    std::lock_guard guard(mutex_);
    for (const auto& object : objects_) {
        if (object->name == name) return object.get();
    }
    return nullptr;
}

void SimKernelObjects::CreateEventForTest(const std::string& name) {
    std::lock_guard guard(mutex_);
    auto object = std::make_shared<Object>();
    object->kind = Object::Kind::Event;
    object->name = name;
    // The creating component keeps its handle open.
    object->handles = 1;
    objects_.push_back(std::move(object));
}

int SimKernelObjects::OpenHandleCount() const {
    std::lock_guard guard(mutex_);
    // Counts handles given out by the create and open calls. The one that CreateEventForTest
    // credits to the event's creator has no entry in handles_ and is not included.
    return static_cast<int>(handles_.size());
}

// ---------------------------------------------------------------------------
// Modules

namespace {

// A full Windows path: a drive ("C:\") or a UNC path ("\\server\").
bool IsFullPath(const std::string& path) {
    // "C:\x" and "C:/x" pass, while "C:x", relative to the drive's current directory, does not.
    // The cast is needed because isalpha is undefined for negative char values.
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        (path[2] == '\\' || path[2] == '/')) {
        return true;
    }
    return path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
}

}  // namespace

// Both public loaders come here with the machine's call scope already open. Each load gets a
// handle of its own, even for a library that is already loaded, and raises that library's load
// count.
ModuleHandle SimModules::Load(bool system, const std::string& key) {
    auto& table = system ? systemLibraries_ : libraries_;
    const auto it = table.find(key);
    if (it == table.end()) {
        machine_->simThread().lastError() = kErrorModNotFound;
        return 0;
    }
    ++it->second.loads;
    const ModuleHandle handle = nextHandle_;
    nextHandle_ += 0x1000;
    // The handle remembers the table and the key instead of a pointer, and LibraryOf looks the
    // library up again on each use.
    handles_[handle] = Loaded{system, it->first};
    return handle;
}

// Goes from the handle to its table and key, then to the library. Null means that the handle was
// never given out or has been freed.
SimModules::Library* SimModules::LibraryOf(ModuleHandle module) {
    const auto it = handles_.find(module);
    if (it == handles_.end()) return nullptr;
    auto& table = it->second.system ? systemLibraries_ : libraries_;
    const auto library = table.find(it->second.key);
    return library == table.end() ? nullptr : &library->second;
}

ModuleHandle SimModules::LoadByPath(const char* fullPath) {
    const auto call = machine_->Call();
    const std::string path = fullPath != nullptr ? fullPath : "";
    // Recorded before the path is checked, so refused and failed loads show up in loadAttempts as
    // well.
    loadAttempts.push_back(path);
    if (!IsFullPath(path)) {
        machine_->simThread().lastError() = kErrorInvalidParameter;
        return 0;
    }
    return Load(false, path);
}

// Looks only in the system table, by file name, so a library placed under a full path is not found
// here.
ModuleHandle SimModules::LoadSystemLibrary(const char* fileName) {
    ModuleHandle handle = 0;
    std::function<void()> during;
    {
        const auto call = machine_->Call();
        handle = Load(true, fileName != nullptr ? fileName : "");
        // The hook is taken out under the lock, so it runs for one load only, and it runs whether
        // or not that load succeeded.
        during = std::exchange(duringNextSystemLoad, nullptr);
    }
    // Outside the machine's lock, as another thread's work would run.
    if (during) during();
    return handle;
}

void* SimModules::Resolve(ModuleHandle module, const char* entryName) {
    const auto call = machine_->Call();
    Library* library = LibraryOf(module);
    // A missing entry name is reported like a bad handle; only a name that the library lacks gives
    // kErrorProcNotFound.
    if (library == nullptr || entryName == nullptr) {
        machine_->simThread().lastError() = kErrorInvalidHandle;
        return nullptr;
    }
    const auto entry = library->entries.find(entryName);
    if (entry == library->entries.end()) {
        machine_->simThread().lastError() = kErrorProcNotFound;
        return nullptr;
    }
    return entry->second;
}

void SimModules::Free(ModuleHandle module) {
    // The hook runs once, before the call scope opens and before the handle is dropped, so it
    // still finds the library loaded.
    if (auto during = std::exchange(duringNextFree, nullptr)) during();
    const auto call = machine_->Call();
    // The count must be lowered before the erase, since LibraryOf needs the handle's entry. An
    // unknown handle changes nothing.
    if (Library* library = LibraryOf(module)) --library->loads;
    handles_.erase(module);
}

void SimModules::PlaceLibrary(const std::string& fullPath, std::map<std::string, void*> entries) {
    // Replaces the entries but keeps the load count of a library already placed there, so open
    // handles stay good and resolve against the new entries.
    libraries_[fullPath].entries = std::move(entries);
}

void SimModules::PlaceSystemLibrary(const std::string& fileName, std::map<std::string, void*> entries) {
    systemLibraries_[fileName].entries = std::move(entries);
}

int SimModules::LoadCount(const std::string& path) const {
    // A library placed by path is preferred to a system library of the same key. Zero means either
    // not placed or not loaded at present.
    if (const auto it = libraries_.find(path); it != libraries_.end()) return it->second.loads;
    if (const auto it = systemLibraries_.find(path); it != systemLibraries_.end()) return it->second.loads;
    return 0;
}

// ---------------------------------------------------------------------------
// Security

bool SimSecurity::QueryProcessToken(ProcessToken* out) {
    const auto call = machine_->Call();
    // On failure the output is left untouched, so callers must go by the return value.
    if (tokenUnreadable || out == nullptr) return false;
    *out = token;
    return true;
}

bool SimSecurity::WritableByAdministratorsOnly(const char* fullPath) {
    const auto call = machine_->Call();
    // A path counts as protected only if the machine description or a test has listed it; no file
    // system is consulted, and null gives false.
    return fullPath != nullptr && adminOnlyPaths.count(fullPath) != 0;
}

// ---------------------------------------------------------------------------
// System information and messages

bool SimSystemInfo::GetVersion(OsVersion* out) {
    const auto call = machine_->Call();
    if (versionFails || out == nullptr) return false;
    *out = version;
    return true;
}

bool SimSystemInfo::GetPowerStatus(PowerStatus* out) {
    const auto call = machine_->Call();
    // An empty power status stands for a failing query, which a description asks for with "power":
    // null.
    if (!power || out == nullptr) {
        machine_->simThread().lastError() = kErrorInvalidParameter;
        return false;
    }
    *out = *power;
    return true;
}

std::string SimSystemInfo::FormatError(std::uint32_t error) {
    const auto call = machine_->Call();
    return "System error " + std::to_string(error) + ".";
}

void SimSystemInfo::Sleep(std::uint32_t milliseconds) {
    const auto call = machine_->Call();
    // Nothing really sleeps: the simulated clock moves on instead, so a tick count of 1000 reads
    // 1250 after Sleep(250), and tests of long waits finish at once.
    sleptMilliseconds += milliseconds;
    clockMilliseconds += milliseconds;
}

std::uint64_t SimSystemInfo::TickCount64() {
    const auto call = machine_->Call();
    return clockMilliseconds;
}

// Numbers follow the order of registration: the first name gets 0xC000, the second 0xC001. A name
// registered before keeps its number, because emplace leaves an existing entry alone.
std::uint32_t SimMessages::RegisterWindowMessage(const char* name) {
    const auto call = machine_->Call();
    if (name == nullptr || *name == '\0') return 0;
    // Registered messages live in 0xC000..0xFFFF, as on Windows.
    const auto [it, inserted] = registered_.emplace(name, static_cast<std::uint32_t>(0xC000 + registered_.size()));
    (void)inserted;
    return it->second;
}

std::int32_t SimMessages::BroadcastMessage(std::uint32_t flags, std::uint32_t message, std::uint64_t wParam,
                                          std::int64_t lParam) {
    const auto call = machine_->Call();
    // A failing broadcast is not recorded in sent.
    if (broadcastFails) return -1;
    // Window 0 marks a broadcast made through this call, so SentTo(0) lists them.
    sent.push_back({0, flags, message, wParam, lParam});
    return 1;
}

WindowHandle SimMessages::FindWindowByClass(const char* className, const char* windowName) {
    const auto call = machine_->Call();
    // Returns the first match in the order the windows were opened. A null class or title matches
    // any window, so two nulls give the oldest one still open.
    for (const Window& window : windows) {
        // Window classes compare without regard to case, titles exactly.
        if (className != nullptr &&
            (CaseLess{}(window.className, className) || CaseLess{}(className, window.className))) {
            // CaseLess only orders strings, so two names are equal when neither sorts before the
            // other; if one does, the window is skipped.
            continue;
        }
        if (windowName != nullptr && window.title != windowName) continue;
        return window.handle;
    }
    return 0;
}

bool SimMessages::PostWindowMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                    std::int64_t lParam) {
    const auto call = machine_->Call();
    // The broadcast handle is accepted even when no window is open; any other handle must belong
    // to an open one.
    const bool exists = window == kHwndBroadcast ||
                        std::any_of(windows.begin(), windows.end(), [&](const Window& w) { return w.handle == window; });
    if (!exists) {
        machine_->simThread().lastError() = 1400;  // ERROR_INVALID_WINDOW_HANDLE
        return false;
    }
    // Posted messages share the list with broadcasts but carry flags 0 and the target window.
    sent.push_back({window, 0, message, wParam, lParam});
    return true;
}

WindowHandle SimMessages::OpenWindow(const std::string& className, const std::string& title) {
    const WindowHandle handle = nextWindow_;
    nextWindow_ += 2;
    windows.push_back({className, title, handle});
    return handle;
}

void SimMessages::CloseWindow(WindowHandle handle) {
    std::erase_if(windows, [&](const Window& w) { return w.handle == handle; });
}

std::vector<SimMessages::Sent> SimMessages::SentTo(WindowHandle window) const {
    std::vector<Sent> result;
    for (const Sent& message : sent) {
        if (message.window == window) result.push_back(message);
    }
    return result;
}

// Only looks the name up. Unlike RegisterWindowMessage it never adds one, so a test can ask
// whether the program registered a message without changing the answer.
std::uint32_t SimMessages::Registered(const std::string& name) const {
    const auto it = registered_.find(name);
    return it == registered_.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------
// Machine

// Forwards every call to the registry under the machine's lock.
class Machine::LockedRegistry final : public platform::Registry {
public:
    // Keeps a reference, so the wrapper must not outlive its machine; the Machine constructor
    // makes it and the Machine owns it.
    explicit LockedRegistry(Machine& machine) : machine_(machine) {}
// The guard lives until the function returns, so the forwarded call runs entirely under the lock.
// The macro expands to several statements and therefore has to be the whole body of a method.
#define KELP_LOCKED(call)                                   \
    std::lock_guard<std::recursive_mutex> held(machine_.lock_); \
    return machine_.registry_.call
// Asks for an injected fault first. When one strikes, its error is returned and the registry is
// not touched, so a failed write leaves no partial change.
#define KELP_COUNTED(kind, call)                                        \
    std::lock_guard<std::recursive_mutex> held(machine_.lock_);         \
    if (machine_.faults.Strikes(SimCall::kind)) return machine_.faults.error(); \
    return machine_.registry_.call
    std::uint32_t OpenKey(RegKeyHandle parent, const char* subKey, std::uint32_t access, RegKeyHandle* key) override { KELP_COUNTED(RegistryRead, OpenKey(parent, subKey, access, key)); }
    // Creating counts as a write even if the key turns out to exist, so a fault on writes also
    // stops a caller that merely wanted to open it.
    std::uint32_t CreateKey(RegKeyHandle parent, const char* subKey, std::uint32_t access, RegKeyHandle* key, bool* created) override { KELP_COUNTED(RegistryWrite, CreateKey(parent, subKey, access, key, created)); }
    // The one call that no fault can hit, so cleanup after an injected failure still closes its
    // keys.
    std::uint32_t CloseKey(RegKeyHandle key) override { KELP_LOCKED(CloseKey(key)); }
    std::uint32_t QueryValue(RegKeyHandle key, const char* name, std::uint32_t* type, void* data, std::uint32_t* size) override { KELP_COUNTED(RegistryRead, QueryValue(key, name, type, data, size)); }
    std::uint32_t SetValue(RegKeyHandle key, const char* name, std::uint32_t type, const void* data, std::uint32_t size) override { KELP_COUNTED(RegistryWrite, SetValue(key, name, type, data, size)); }
    std::uint32_t DeleteValue(RegKeyHandle key, const char* name) override { KELP_COUNTED(RegistryWrite, DeleteValue(key, name)); }
    std::uint32_t DeleteTree(RegKeyHandle key, const char* subKey) override { KELP_COUNTED(RegistryWrite, DeleteTree(key, subKey)); }
    std::uint32_t EnumSubKey(RegKeyHandle key, std::uint32_t index, std::string* name) override { KELP_COUNTED(RegistryRead, EnumSubKey(key, index, name)); }
    std::uint32_t EnumValue(RegKeyHandle key, std::uint32_t index, std::string* name) override { KELP_COUNTED(RegistryRead, EnumValue(key, index, name)); }
    std::uint32_t OpenKeyW(RegKeyHandle parent, const char16_t* subKey, std::uint32_t access, RegKeyHandle* key) override { KELP_COUNTED(RegistryRead, OpenKeyW(parent, subKey, access, key)); }
    std::uint32_t CreateKeyW(RegKeyHandle parent, const char16_t* subKey, std::uint32_t access, RegKeyHandle* key, bool* created) override { KELP_COUNTED(RegistryWrite, CreateKeyW(parent, subKey, access, key, created)); }
    std::uint32_t QueryValueW(RegKeyHandle key, const char16_t* name, std::uint32_t* type, void* data, std::uint32_t* size) override { KELP_COUNTED(RegistryRead, QueryValueW(key, name, type, data, size)); }
    std::uint32_t SetValueW(RegKeyHandle key, const char16_t* name, std::uint32_t type, const void* data, std::uint32_t size) override { KELP_COUNTED(RegistryWrite, SetValueW(key, name, type, data, size)); }
    std::uint32_t DeleteKeyW(RegKeyHandle key, const char16_t* subKey) override { KELP_COUNTED(RegistryWrite, DeleteKeyW(key, subKey)); }
    std::uint32_t EnumSubKeyW(RegKeyHandle key, std::uint32_t index, std::u16string* name) override { KELP_COUNTED(RegistryRead, EnumSubKeyW(key, index, name)); }
    std::uint32_t QuerySubKeyCount(RegKeyHandle key, std::uint32_t* count) override { KELP_COUNTED(RegistryRead, QuerySubKeyCount(key, count)); }
    std::uint32_t RenameKeyW(RegKeyHandle key, const char16_t* subKey, const char16_t* newName) override { KELP_COUNTED(RegistryWrite, RenameKeyW(key, subKey, newName)); }
    std::uint32_t CopyTreeW(RegKeyHandle source, const char16_t* subKey, RegKeyHandle destination) override { KELP_COUNTED(RegistryWrite, CopyTreeW(source, subKey, destination)); }
#undef KELP_LOCKED
#undef KELP_COUNTED

private:
    Machine& machine_;
};

// Platform code gets the locking wrapper. The loaders in this class use registry_ directly, so
// injected faults do not affect the setting up of a machine.
platform::Registry& Machine::registry() { return *lockedRegistry_; }

// The registry's callback captures this machine's address. Code that replaces registry_ must
// therefore supply a callback for the right machine, as LoadState does.
Machine::Machine()
    : registry_([this] { CountCall(); }),
      kernel_(*this),
      modules_(*this),
      system_(*this),
      messages_(*this),
      security_(*this),
      thunks_(*this),
      contexts_(*this),
      interfaces_(*this),
      displays_(*this),
      locale_(*this),
      displayConfig_(*this),
      lockedRegistry_(std::make_unique<LockedRegistry>(*this)) {
    UseTrace(trace_);
    displayConfig_.TraceTo(trace_);
    // Gives every machine a complete gdi32.dll, so a description need only mention it to take
    // thunks away.
    PlaceGdi32();
}

// Builds the export list without the names in `missing`: with "D3DKMTEscape" listed, the other
// four remain and Resolve fails for it with kErrorProcNotFound. Calling this again replaces the
// whole list.
void Machine::PlaceGdi32(const std::vector<std::string>& missing) {
    std::map<std::string, void*> entries;
    for (const char* thunk : {"D3DKMTOpenAdapterFromHdc", "D3DKMTEscape", "D3DKMTCloseAdapter",
                              "D3DKMTInvalidateActiveVidPn", "D3DKMTOpenAdapterFromDeviceName"}) {
        if (std::find(missing.begin(), missing.end(), thunk) == missing.end()) entries[thunk] = KernelThunkEntry(thunk);
    }
    modules_.PlaceSystemLibrary("gdi32.dll", std::move(entries));
}

// Defined here, where LockedRegistry is a complete type, as deleting one through a unique_ptr
// requires.
Machine::~Machine() = default;

std::unique_ptr<Machine> Machine::FromJson(const nlohmann::json& description, bool checked) {
    auto machine = std::make_unique<Machine>();
    machine->LoadSystem(description);
    // A description without a registry is accepted and leaves the registry as the constructor made
    // it.
    if (const auto reg = description.find("registry"); reg != description.end()) machine->registry_.Load(*reg);
    machine->driverModel.Load(description, checked);
    return machine;
}

// Takes only the system part from the description. Its registry and driver model are not read, so
// without them in `state` the machine keeps the constructor's.
std::unique_ptr<Machine> Machine::FromJsonWithState(const nlohmann::json& description, const nlohmann::json& state) {
    auto machine = std::make_unique<Machine>();
    machine->LoadSystem(description);
    machine->LoadState(state);
    return machine;
}

void Machine::LoadSystem(const nlohmann::json& description) {
    name = description.value("name", std::string("unnamed"));
    // Without "os" the version keeps its built-in value. With it, each absent field falls back by
    // itself: {"build": 9600} gives 6.1.9600 on platform 2.
    if (const auto os = description.find("os"); os != description.end()) {
        system_.version.major = os->value("major", 6u);
        system_.version.minor = os->value("minor", 1u);
        system_.version.build = os->value("build", 7601u);
        system_.version.platformId = os->value("platform", 2u);
    }
    // "power": {"acLine": 0} runs the machine on battery; "power": null makes
    // the power query fail.
    if (const auto power = description.find("power"); power != description.end()) {
        if (power->is_null()) {
            system_.power.reset();
        } else {
            // The defaults are typed uint8_t because value() returns the type of its default and
            // the braces refuse a narrowing int. {"acLine": 0} gives 0, 1 and 100.
            system_.power = PowerStatus{power->value("acLine", std::uint8_t{1}),
                                        power->value("batteryFlag", std::uint8_t{1}),
                                        power->value("batteryPercent", std::uint8_t{100})};
        }
    }
    // "security": {"elevated": true, "serviceAccount": false, "adminOnlyPaths": ["C:\\Corvane", ...]}
    if (const auto security = description.find("security"); security != description.end()) {
        security_.token.elevated = security->value("elevated", false);
        security_.token.serviceAccount = security->value("serviceAccount", false);
        if (const auto paths = security->find("adminOnlyPaths"); paths != security->end()) {
            for (const auto& path : *paths) security_.adminOnlyPaths.insert(path.get<std::string>());
        }
    }
    // Top-level windows of the package's other programs: [{"class": "...", "title": "..."}].
    if (const auto windows = description.find("windows"); windows != description.end()) {
        for (const auto& window : *windows) {
            // Windows open in the order listed, which decides which one FindWindowByClass returns
            // when several match.
            messages_.OpenWindow(window.value("class", std::string()), window.value("title", std::string()));
        }
    }
    if (const auto graphics = description.find("graphics"); graphics != description.end()) {
        graphics_.graphics.Load(*graphics);
    }
    if (const auto missing = description.find("gdi32Missing"); missing != description.end()) {
        // Places gdi32.dll a second time, over the complete one from the constructor.
        PlaceGdi32(missing->get<std::vector<std::string>>());
    }
}

std::unique_ptr<Machine> Machine::FromFile(const std::string& path) {
    std::ifstream in(path);
    // Reports a file that cannot be opened by its path; malformed JSON throws from the parser
    // instead.
    if (!in) throw std::runtime_error("cannot open machine file " + path);
    return FromJson(nlohmann::json::parse(in));
}

std::unique_ptr<Machine> Machine::Named(const std::string& machineName) {
    const std::optional<std::string_view> text = ShippedMachine(machineName);
    // The name must match a shipped machine exactly. An unknown one throws, so the result is never
    // null.
    if (!text) throw std::runtime_error("no shipped machine " + machineName);
    return FromJson(nlohmann::json::parse(*text));
}

std::optional<std::string_view> ShippedMachine(std::string_view machineName) {
    for (const ShippedMachineFile& file : ShippedMachineFiles()) {
        if (file.name == machineName) return file.text;
    }
    return std::nullopt;
}

std::string ShippedMachineNames() {
    std::string names;
    for (const ShippedMachineFile& file : ShippedMachineFiles()) {
        // The separator goes before each name but the first, so the list has no space at either
        // end.
        if (!names.empty()) names += ' ';
        names += file.name;
    }
    return names;
}

namespace {

// The braces make a JSON array, [low, high], as the first item is not a string. LuidFromJson reads
// the parts by these positions, the high one signed.
nlohmann::json LuidToJson(const AdapterLuid& luid) { return {luid.lowPart, luid.highPart}; }
AdapterLuid LuidFromJson(const nlohmann::json& j) {
    return AdapterLuid{j.at(0).get<std::uint32_t>(), j.at(1).get<std::int32_t>()};
}

// The configuration database, in the order of the CCD records' fields.
nlohmann::json CcdToJson(const SimCcdConfig& config) {
    // Starts as an explicit array so that a configuration without paths is saved as [] and not as
    // null.
    nlohmann::json paths = nlohmann::json::array();
    for (const DisplayConfigPath& p : config.paths) {
        // The keys must stay the same as those in CcdFromJson, which throws on one it cannot find.
        // Pairs such as the refresh rate become two-element arrays, numerator first.
        paths.push_back({{"sourceAdapter", LuidToJson(p.sourceAdapter)}, {"sourceId", p.sourceId},
                         {"sourceMode", p.sourceModeIndex}, {"targetAdapter", LuidToJson(p.targetAdapter)},
                         {"targetId", p.targetId}, {"targetMode", p.targetModeIndex},
                         {"outputTechnology", p.outputTechnology}, {"rotation", p.rotation}, {"scaling", p.scaling},
                         {"refresh", {p.refreshNumerator, p.refreshDenominator}}, {"scanLine", p.scanLineOrdering},
                         {"targetAvailable", p.targetAvailable}, {"flags", p.flags},
                         {"status", {p.sourceStatus, p.targetStatus}}});
    }
    nlohmann::json modes = nlohmann::json::array();
    for (const DisplayConfigMode& m : config.modes) {
        // Modes keep their order, because paths refer to them by index; sorting or filtering the
        // list would point paths at the wrong modes.
        modes.push_back({{"type", m.infoType}, {"id", m.id}, {"adapter", LuidToJson(m.adapter)},
                         {"size", {m.width, m.height}}, {"pixelFormat", m.pixelFormat},
                         {"position", {m.positionX, m.positionY}}, {"pixelRate", m.pixelRate},
                         {"hSync", {m.hSyncNumerator, m.hSyncDenominator}},
                         {"vSync", {m.vSyncNumerator, m.vSyncDenominator}},
                         {"active", {m.activeWidth, m.activeHeight}}, {"total", {m.totalWidth, m.totalHeight}},
                         {"videoStandard", m.videoStandard}, {"scanLine", m.scanLineOrdering}});
    }
    return {{"paths", paths}, {"modes", modes}};
}

SimCcdConfig CcdFromJson(const nlohmann::json& j) {
    SimCcdConfig config;
    // at() throws on a missing key where value() would fall back to a default, so a damaged record
    // is not loaded half empty. A field added here with at() makes states saved without it
    // unreadable.
    for (const auto& p : j.at("paths")) {
        DisplayConfigPath path;
        path.sourceAdapter = LuidFromJson(p.at("sourceAdapter"));
        path.sourceId = p.at("sourceId").get<std::uint32_t>();
        path.sourceModeIndex = p.at("sourceMode").get<std::uint32_t>();
        path.targetAdapter = LuidFromJson(p.at("targetAdapter"));
        path.targetId = p.at("targetId").get<std::uint32_t>();
        path.targetModeIndex = p.at("targetMode").get<std::uint32_t>();
        path.outputTechnology = p.at("outputTechnology").get<std::uint32_t>();
        path.rotation = p.at("rotation").get<std::uint32_t>();
        path.scaling = p.at("scaling").get<std::uint32_t>();
        path.refreshNumerator = p.at("refresh").at(0).get<std::uint32_t>();
        path.refreshDenominator = p.at("refresh").at(1).get<std::uint32_t>();
        path.scanLineOrdering = p.at("scanLine").get<std::uint32_t>();
        path.targetAvailable = p.at("targetAvailable").get<bool>();
        path.flags = p.at("flags").get<std::uint32_t>();
        path.sourceStatus = p.at("status").at(0).get<std::uint32_t>();
        path.targetStatus = p.at("status").at(1).get<std::uint32_t>();
        config.paths.push_back(path);
    }
    for (const auto& m : j.at("modes")) {
        DisplayConfigMode mode;
        mode.infoType = m.at("type").get<std::uint32_t>();
        mode.id = m.at("id").get<std::uint32_t>();
        mode.adapter = LuidFromJson(m.at("adapter"));
        mode.width = m.at("size").at(0).get<std::uint32_t>();
        mode.height = m.at("size").at(1).get<std::uint32_t>();
        mode.pixelFormat = m.at("pixelFormat").get<std::uint32_t>();
        // Positions are signed: a display to the left of or above the primary one has negative
        // coordinates.
        mode.positionX = m.at("position").at(0).get<std::int32_t>();
        mode.positionY = m.at("position").at(1).get<std::int32_t>();
        // Read as 64 bits, since a rate above 4294967295 would not fit the 32-bit type of its
        // neighbours.
        mode.pixelRate = m.at("pixelRate").get<std::uint64_t>();
        mode.hSyncNumerator = m.at("hSync").at(0).get<std::uint32_t>();
        mode.hSyncDenominator = m.at("hSync").at(1).get<std::uint32_t>();
        mode.vSyncNumerator = m.at("vSync").at(0).get<std::uint32_t>();
        mode.vSyncDenominator = m.at("vSync").at(1).get<std::uint32_t>();
        mode.activeWidth = m.at("active").at(0).get<std::uint32_t>();
        mode.activeHeight = m.at("active").at(1).get<std::uint32_t>();
        mode.totalWidth = m.at("total").at(0).get<std::uint32_t>();
        mode.totalHeight = m.at("total").at(1).get<std::uint32_t>();
        mode.videoStandard = m.at("videoStandard").get<std::uint32_t>();
        mode.scanLineOrdering = m.at("scanLine").get<std::uint32_t>();
        config.modes.push_back(mode);
    }
    return config;
}

}  // namespace

nlohmann::json CcdConfigToJson(const SimCcdConfig& config) { return CcdToJson(config); }

nlohmann::json Machine::SaveState() const {
    // Open handles, loaded modules, windows and sent messages are not part of the state; they
    // belong to a run, not to the machine.
    nlohmann::json state = {{"name", name}, {"registry", registry_.Save()}, {"model", driverModel.Save()}};
    // The power source a tool switched to stays with the machine.
    if (const std::optional<PowerStatus>& power = system_.power) {
        state["power"] = {{"acLine", power->acLineStatus},
                          {"batteryFlag", power->batteryFlag},
                          {"batteryPercent", power->batteryLifePercent}};
    }
    // Saved only when there is a database; LoadState takes the missing key to mean that there is
    // none.
    if (displayConfig_.database) state["displayConfigDatabase"] = CcdConfigToJson(*displayConfig_.database);
    return state;
}

void Machine::LoadState(const nlohmann::json& state) {
    if (const auto reg = state.find("registry"); reg != state.end()) {
        // Starts from an empty registry, so keys absent from the state do not survive from before.
        // The new object needs the counting callback again, bound to this machine.
        registry_ = SimRegistry([this] { CountCall(); });
        registry_.Load(*reg);
    }
    if (const auto model = state.find("model"); model != state.end()) {
        // Reset first for the same reason: what the saved model does not mention returns to its
        // default instead of keeping its old value.
        driverModel = DriverModel{};
        driverModel.Load(*model, true);
    }
    if (const auto power = state.find("power"); power != state.end() && power->is_object()) {
        system_.power = PowerStatus{power->value("acLine", std::uint8_t{1}), power->value("batteryFlag", std::uint8_t{1}),
                                    power->value("batteryPercent", std::uint8_t{100})};
    }
    // Cleared even when the state has no database, unlike the registry, model and power above,
    // which stay as they are when their key is missing.
    displayConfig_.database.reset();
    if (const auto database = state.find("displayConfigDatabase"); database != state.end()) {
        displayConfig_.database = CcdFromJson(*database);
    }
}

namespace {

// A number no other thread of the process has had. It is a plain integer on
// purpose: in the Windows build thread-local storage is emulated, and the
// emulation frees a thread's storage when the thread ends before the
// destructors of its thread_local objects run, so a thread_local with a
// destructor (a map, say) corrupts the heap at every thread's end.
std::uint64_t ThisThreadSerial() {
    // Starts at 1 because 0 marks a thread that has no number yet. The counter is atomic, so two
    // threads starting together get different numbers.
    static std::atomic<std::uint64_t> next{1};
    thread_local std::uint64_t serial = 0;
    if (serial == 0) serial = next++;
    return serial;
}

}  // namespace

SimThreadState::SimThreadState() = default;

std::uint32_t& SimThreadState::lastError() {
    const std::uint64_t thread = ThisThreadSerial();
    // A map's elements stay where they are while others are added, so the
    // thread may keep the reference without the lock.
    std::lock_guard<std::mutex> hold(mutex_);
    // A thread's first use creates its entry with the value 0, so a new thread starts without an
    // error. Threads write only their own entries, and the lock guards the map's structure.
    return errors_[thread];
}

SimThreadState& SimThreadState::operator=(const SimThreadState& other) {
    // Copies the calling thread's error alone; entries of other threads stay as they were. The
    // const_cast is needed because lastError() may add an entry to `other`. Its lock is taken once
    // for each side in turn, never both together.
    if (this != &other) lastError() = const_cast<SimThreadState&>(other).lastError();
    return *this;
}


// Makes a deep copy, so that later changes to one machine's mutexes and events do not show in the
// other's.
SimKernelObjects& SimKernelObjects::operator=(const SimKernelObjects& other) {
    if (this == &other) return *this;
    // scoped_lock takes both mutexes without deadlock, even if another thread assigns in the
    // opposite direction at the same time.
    std::scoped_lock both(mutex_, other.mutex_);
    // Maps each original object to its copy, so that two handles to one mutex still share one
    // mutex afterwards.
    std::map<const Object*, std::shared_ptr<Object>> copies;
    // Drops this side's old objects, so pointers obtained from Find before the assignment must not
    // be used any more.
    objects_.clear();
    for (const std::shared_ptr<Object>& object : other.objects_) {
        objects_.push_back(std::make_shared<Object>(*object));
        copies[object.get()] = objects_.back();
    }
    handles_.clear();
    for (const auto& [handle, object] : other.handles_) {
        auto& copy = copies[object.get()];
        // Covers an object that a handle refers to but the list lacks; the copy is stored in the
        // map through the reference, so further handles to it share it.
        if (!copy) copy = std::make_shared<Object>(*object);
        handles_[handle] = copy;
    }
    failNextMutexCreate = other.failNextMutexCreate;
    grantError = other.grantError;
    // Continuing the source's numbering keeps new handles from colliding with the copied ones.
    nextHandle_ = other.nextHandle_;
    return *this;
}

// Overwrites this machine part by part. It does not take the machine's lock, so no other thread
// should be using either machine meanwhile.
void Machine::RestoreFrom(const Machine& other) {
    driverModel = other.driverModel;
    kmd = other.kmd;
    // An atomic cannot be copied directly, so its value is loaded and stored.
    platformCalls = other.platformCalls.load();
    name = other.name;
    // Copies the contents instead of assigning the registry, whose counting callback is bound to
    // one machine.
    registry_.CopyContentsFrom(other.registry_);
    kernel_ = other.kernel_;
    modules_ = other.modules_;
    system_ = other.system_;
    messages_ = other.messages_;
    thread_ = other.thread_;
    security_ = other.security_;
    thunks_ = other.thunks_;
    contexts_ = other.contexts_;
    interfaces_ = other.interfaces_;
    displays_ = other.displays_;
    locale_ = other.locale_;
    displayConfig_ = other.displayConfig_;
    trace_ = other.trace_;
    graphics_ = other.graphics_;
    // Has to follow the assignment of displayConfig_, so that it reports to this machine's trace
    // and not to that of the machine copied from.
    displayConfig_.TraceTo(trace_);
}

MachineSnapshot::MachineSnapshot(std::unique_ptr<Machine> machine)
    : machine_(std::move(machine)) {}

// The stored machine is only read, so one snapshot can restore any number of machines, each time
// to the same state.
void MachineSnapshot::RestoreInto(Machine& machine) const { machine.RestoreFrom(*machine_); }

std::unique_ptr<Machine> MachineSnapshot::NewMachine() const {
    // Builds a default machine first, so that its parts refer to the new machine, and then copies
    // the stored state into it.
    auto machine = std::make_unique<Machine>();
    RestoreInto(*machine);
    return machine;
}

std::string MachinesDirectory() {
#ifdef KELP_SIM_MACHINES_DIR
    return KELP_SIM_MACHINES_DIR;
#else
    // A relative path, so without the build's definition the directory is found only when the
    // program runs from the folder that contains sim.
    return "sim/machines";
#endif
}

}  // namespace kelp::sim
