/*
 * Passes platform calls through to a target and, while a recording is on, stores each as a closure
 * that can make the same call again without the service. The wrapper classes share one pattern:
 * run the target's call inside a platform scope, then copy the arguments into a step if recording.
 * PlatformReplay keeps the steps in call order with a table per handle kind, where opening steps
 * bind a recorded handle to the replay's own and later steps look it up. Record starts a
 * recording, Stop hands it over, and Run may then be repeated.
 */
#include "bench/replay_platform.h"

#include "bench/allocation_counter.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace kelp::bench {

using namespace kelp::platform;
using K = PlatformReplay::Kind;

// Makes the recorded calls in order and drops their results, so a call that fails in the replay
// does not stop it. The calls act on the target for real: a recorded SetValue sets the value again
// on each run.
void PlatformReplay::Run() {
    // By reference, because steps write to their own captures; a copy would also duplicate the
    // buffers they hold on every pass.
    for (auto& step : steps_) step(*this);
}

// Turns a handle from the recording into the one this replay holds. If OpenKey gave 0x40 while
// recording and 0x58 in the replay, the recorded CloseKey of 0x40 closes 0x58. The search stays
// within one kind, so a key and a mutex with equal numbers do not get mixed up.
std::uint64_t PlatformReplay::Map(Kind kind, std::uint64_t recorded) const {
    for (const auto& [from, to] : handles_[kind]) {
        if (from == recorded) return to;
    }
    // A handle opened before the recording is the platform's as it is.
    return recorded;
}

// Called by the steps that open something, after the call, so that the steps behind them find the
// new handle. A recorded 0 is skipped: with a pair for it, Map would turn null handle arguments
// into live handles.
void PlatformReplay::Bind(Kind kind, std::uint64_t recorded, std::uint64_t replayed) {
    if (recorded == 0) return;
    for (auto& [from, to] : handles_[kind]) {
        if (from == recorded) {
            // Overwriting serves two cases: a second Run, where the replay's handle for 0x40 goes
            // from 0x58 to 0x60, and a number that the platform gave out again after a close. A
            // second pair would not be reached, as Map stops at the first match.
            to = replayed;
            return;
        }
    }
    handles_[kind].emplace_back(recorded, replayed);
}

namespace {

// A text argument as given, null included.
template <typename Char>
struct Text {
    // The characters are copied because the caller's pointer may be gone when the step runs.
    explicit Text(const Char* text) : null(text == nullptr), value(text != nullptr ? text : std::basic_string<Char>{}) {}
    // The pointer leads into value, so it holds only as long as the step that owns this Text.
    const Char* get() const noexcept { return null ? nullptr : value.c_str(); }
    bool null;
    std::basic_string<Char> value;
};

// Runs a call of the target inside a platform scope.
template <typename F>
auto Inside(F&& call) {
    // The result is built before the scope ends, so the memory of a returned string still counts
    // as the platform's. What Keep allocates afterwards falls outside this scope.
    const PlatformScope scope;
    return call();
}

// Room for an out-argument: the replay's own, made once.
template <typename T>
struct Out {
    // Remembers only whether the caller passed a pointer, not the pointer itself, which may be
    // gone at replay. A null stays null, so the target is asked for the same outputs.
    explicit Out(const T* given) : used(given != nullptr) {}
    // Not const, so a step that holds an Out must be a mutable lambda. The value is handed in
    // again on the next run and still holds what the last call wrote.
    T* get() noexcept { return used ? &value : nullptr; }
    bool used;
    T value{};
};

// The common ground of the wrapper classes: the owner, which is asked for the target and the
// recording state on each call. It is held by reference, so the ReplayPlatform must stay at its
// address while its parts are in use.
struct Base {
    explicit Base(ReplayPlatform& owner) : owner(owner) {}
    Platform& target() { return owner.target(); }
    bool recording() const { return owner.recording(); }
    template <typename F>
    void Keep(F&& step) {
        // std::function needs a copyable callable, so a step may capture strings and vectors but
        // nothing that can only be moved. Steps get the replay as their argument and reach the
        // target through it; going through this object instead would send the call back into the
        // recorder.
        owner.Keep(std::function<void(PlatformReplay&)>(std::forward<F>(step)));
    }
    ReplayPlatform& owner;
};

// Key handles are what has to be followed here: the open and create methods bind them, and the
// others map the key they are given. A predefined root key that no recorded call returned has no
// pair and passes through Map unchanged.
class RegistryParts final : public Registry, Base {
public:
    using Base::Base;
    Registry& t() { return target().registry(); }

    std::uint32_t OpenKey(RegKeyHandle parent, const char* subKey, std::uint32_t access, RegKeyHandle* key) override {
        const auto r = Inside([&] { return t().OpenKey(parent, subKey, access, key); });
        if (recording()) {
            // The captures are evaluated after the target's call, so out is the handle that the
            // recording received, while o is room for the replay's own. The parent is mapped as
            // well, since it may be a key opened earlier in the same recording.
            Keep([parent, s = Text(subKey), access, out = key ? *key : 0, o = Out<RegKeyHandle>(key)](PlatformReplay& p) mutable {
                p.target().registry().OpenKey(p.Map(K::Key, parent), s.get(), access, o.get());
                // Done without a look at the result code. If the caller passed a null key, out is
                // 0 and Bind returns at once.
                p.Bind(K::Key, out, o.value);
            });
        }
        return r;
    }
    std::uint32_t CreateKey(RegKeyHandle parent, const char* subKey, std::uint32_t access, RegKeyHandle* key,
                            bool* created) override {
        const auto r = Inside([&] { return t().CreateKey(parent, subKey, access, key, created); });
        if (recording()) {
            // Each output has its own room, as either pointer may be null without the other. A key
            // that the recording created may still exist at replay, so created can come out
            // differently; nothing compares it.
            Keep([parent, s = Text(subKey), access, out = key ? *key : 0, o = Out<RegKeyHandle>(key),
                  c = Out<bool>(created)](PlatformReplay& p) mutable {
                p.target().registry().CreateKey(p.Map(K::Key, parent), s.get(), access, o.get(), c.get());
                p.Bind(K::Key, out, o.value);
            });
        }
        return r;
    }
    std::uint32_t CloseKey(RegKeyHandle key) override {
        const auto r = Inside([&] { return t().CloseKey(key); });
        // The key is mapped when the step runs and not when it is recorded, because the replay's
        // handle does not exist until the opening step has run.
        if (recording()) Keep([key](PlatformReplay& p) { p.target().registry().CloseKey(p.Map(K::Key, key)); });
        return r;
    }
    std::uint32_t QueryValue(RegKeyHandle key, const char* name, std::uint32_t* type, void* data,
                             std::uint32_t* size) override {
        // Read before the call, which may write the length of the value over it. If a caller
        // offers 256 bytes and the call leaves 4 there, the replay must still offer 256, or it
        // would make a different request.
        const std::uint32_t capacity = size != nullptr ? *size : 0;
        const auto r = Inside([&] { return t().QueryValue(key, name, type, data, size); });
        if (recording()) {
            // The buffer is allocated once, with the step, and reused by every run. Null data
            // leaves it empty, and hasData then passes null on, which preserves a call that asks
            // only for the type or size.
            Keep([key, n = Text(name), ty = Out<std::uint32_t>(type), hasData = data != nullptr, hasSize = size != nullptr,
                  capacity, buffer = std::vector<std::uint8_t>(data != nullptr ? capacity : 0)](PlatformReplay& p) mutable {
                // A fresh copy for each run: the call may write to it, and the next run needs the
                // full capacity again.
                std::uint32_t given = capacity;
                p.target().registry().QueryValue(p.Map(K::Key, key), n.get(), ty.get(), hasData ? buffer.data() : nullptr,
                                                 hasSize ? &given : nullptr);
            });
        }
        return r;
    }
    std::uint32_t SetValue(RegKeyHandle key, const char* name, std::uint32_t type, const void* data,
                           std::uint32_t size) override {
        const auto r = Inside([&] { return t().SetValue(key, name, type, data, size); });
        if (recording()) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            // The bytes are copied because the caller's may be gone at replay. Null data gives an
            // empty range from null to null, so size is not added to a null pointer, and hasData
            // hands null on.
            Keep([key, n = Text(name), type, hasData = data != nullptr,
                  copy = std::vector<std::uint8_t>(bytes, bytes != nullptr ? bytes + size : bytes), size](PlatformReplay& p) {
                p.target().registry().SetValue(p.Map(K::Key, key), n.get(), type, hasData ? copy.data() : nullptr, size);
            });
        }
        return r;
    }
    std::uint32_t DeleteValue(RegKeyHandle key, const char* name) override {
        const auto r = Inside([&] { return t().DeleteValue(key, name); });
        if (recording()) {
            Keep([key, n = Text(name)](PlatformReplay& p) { p.target().registry().DeleteValue(p.Map(K::Key, key), n.get()); });
        }
        return r;
    }
    // Runs delete again. Unless an earlier step of the recording makes the subkey, a second Run
    // may find it gone and then measures the call's failing path.
    std::uint32_t DeleteTree(RegKeyHandle key, const char* subKey) override {
        const auto r = Inside([&] { return t().DeleteTree(key, subKey); });
        if (recording()) {
            Keep([key, s = Text(subKey)](PlatformReplay& p) { p.target().registry().DeleteTree(p.Map(K::Key, key), s.get()); });
        }
        return r;
    }
    std::uint32_t EnumSubKey(RegKeyHandle key, std::uint32_t index, std::string* name) override {
        const auto r = Inside([&] { return t().EnumSubKey(key, index, name); });
        if (recording()) {
            // The string belongs to the step and enters each run with the name that the last run
            // left in it.
            Keep([key, index, o = Out<std::string>(name)](PlatformReplay& p) mutable {
                p.target().registry().EnumSubKey(p.Map(K::Key, key), index, o.get());
            });
        }
        return r;
    }
    std::uint32_t EnumValue(RegKeyHandle key, std::uint32_t index, std::string* name) override {
        const auto r = Inside([&] { return t().EnumValue(key, index, name); });
        if (recording()) {
            Keep([key, index, o = Out<std::string>(name)](PlatformReplay& p) mutable {
                p.target().registry().EnumValue(p.Map(K::Key, key), index, o.get());
            });
        }
        return r;
    }
    // The wide calls differ in their text type: Text deduces char16_t from the argument. Their
    // keys go into the same K::Key table, so a key opened here can be closed through CloseKey.
    std::uint32_t OpenKeyW(RegKeyHandle parent, const char16_t* subKey, std::uint32_t access,
                           RegKeyHandle* key) override {
        const auto r = Inside([&] { return t().OpenKeyW(parent, subKey, access, key); });
        if (recording()) {
            Keep([parent, s = Text(subKey), access, out = key ? *key : 0, o = Out<RegKeyHandle>(key)](PlatformReplay& p) mutable {
                p.target().registry().OpenKeyW(p.Map(K::Key, parent), s.get(), access, o.get());
                p.Bind(K::Key, out, o.value);
            });
        }
        return r;
    }
    std::uint32_t CreateKeyW(RegKeyHandle parent, const char16_t* subKey, std::uint32_t access, RegKeyHandle* key,
                             bool* created) override {
        const auto r = Inside([&] { return t().CreateKeyW(parent, subKey, access, key, created); });
        if (recording()) {
            Keep([parent, s = Text(subKey), access, out = key ? *key : 0, o = Out<RegKeyHandle>(key),
                  c = Out<bool>(created)](PlatformReplay& p) mutable {
                p.target().registry().CreateKeyW(p.Map(K::Key, parent), s.get(), access, o.get(), c.get());
                p.Bind(K::Key, out, o.value);
            });
        }
        return r;
    }
    std::uint32_t QueryValueW(RegKeyHandle key, const char16_t* name, std::uint32_t* type, void* data,
                              std::uint32_t* size) override {
        // Taken before the call for the same reason as in QueryValue: with room for 64 bytes and
        // an answer of 10, the replay has to offer 64.
        const std::uint32_t capacity = size != nullptr ? *size : 0;
        const auto r = Inside([&] { return t().QueryValueW(key, name, type, data, size); });
        if (recording()) {
            Keep([key, n = Text(name), ty = Out<std::uint32_t>(type), hasData = data != nullptr, hasSize = size != nullptr,
                  capacity, buffer = std::vector<std::uint8_t>(data != nullptr ? capacity : 0)](PlatformReplay& p) mutable {
                std::uint32_t given = capacity;
                p.target().registry().QueryValueW(p.Map(K::Key, key), n.get(), ty.get(),
                                                  hasData ? buffer.data() : nullptr, hasSize ? &given : nullptr);
            });
        }
        return r;
    }
    std::uint32_t SetValueW(RegKeyHandle key, const char16_t* name, std::uint32_t type, const void* data,
                            std::uint32_t size) override {
        const auto r = Inside([&] { return t().SetValueW(key, name, type, data, size); });
        if (recording()) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            // The type goes along unchanged and the data is kept as raw bytes, so size counts
            // bytes here too and not char16_t units.
            Keep([key, n = Text(name), type, hasData = data != nullptr,
                  copy = std::vector<std::uint8_t>(bytes, bytes != nullptr ? bytes + size : bytes), size](PlatformReplay& p) {
                p.target().registry().SetValueW(p.Map(K::Key, key), n.get(), type, hasData ? copy.data() : nullptr, size);
            });
        }
        return r;
    }
    std::uint32_t DeleteKeyW(RegKeyHandle key, const char16_t* subKey) override {
        const auto r = Inside([&] { return t().DeleteKeyW(key, subKey); });
        if (recording()) {
            Keep([key, s = Text(subKey)](PlatformReplay& p) { p.target().registry().DeleteKeyW(p.Map(K::Key, key), s.get()); });
        }
        return r;
    }
    std::uint32_t EnumSubKeyW(RegKeyHandle key, std::uint32_t index, std::u16string* name) override {
        const auto r = Inside([&] { return t().EnumSubKeyW(key, index, name); });
        if (recording()) {
            Keep([key, index, o = Out<std::u16string>(name)](PlatformReplay& p) mutable {
                p.target().registry().EnumSubKeyW(p.Map(K::Key, key), index, o.get());
            });
        }
        return r;
    }
    std::uint32_t QuerySubKeyCount(RegKeyHandle key, std::uint32_t* count) override {
        const auto r = Inside([&] { return t().QuerySubKeyCount(key, count); });
        if (recording()) {
            Keep([key, o = Out<std::uint32_t>(count)](PlatformReplay& p) mutable {
                p.target().registry().QuerySubKeyCount(p.Map(K::Key, key), o.get());
            });
        }
        return r;
    }
    // A rename changes what later runs find: a second Run looks for subKey under its old name,
    // although the first has moved it to newName, unless the recording also undoes the rename.
    std::uint32_t RenameKeyW(RegKeyHandle key, const char16_t* subKey, const char16_t* newName) override {
        const auto r = Inside([&] { return t().RenameKeyW(key, subKey, newName); });
        if (recording()) {
            Keep([key, s = Text(subKey), n = Text(newName)](PlatformReplay& p) {
                p.target().registry().RenameKeyW(p.Map(K::Key, key), s.get(), n.get());
            });
        }
        return r;
    }
    std::uint32_t CopyTreeW(RegKeyHandle source, const char16_t* subKey, RegKeyHandle destination) override {
        const auto r = Inside([&] { return t().CopyTreeW(source, subKey, destination); });
        if (recording()) {
            // Both keys are mapped, since source and destination may each have been opened during
            // the recording.
            Keep([source, s = Text(subKey), destination](PlatformReplay& p) {
                p.target().registry().CopyTreeW(p.Map(K::Key, source), s.get(), p.Map(K::Key, destination));
            });
        }
        return r;
    }
};

// Mutexes and events share the table K::Kernel, because WaitFor and CloseHandle take a handle
// without regard to which of the two it is.
class KernelObjectParts final : public KernelObjects, Base {
public:
    using Base::Base;
    KernelObjects& t() { return target().kernelObjects(); }

    KernelHandle CreateMutex(const char* name, bool initialOwner) override {
        const KernelHandle h = Inside([&] { return t().CreateMutex(name, initialOwner); });
        if (recording()) {
            Keep([n = Text(name), initialOwner, h](PlatformReplay& p) {
                // The handle is the return value here, so the replayed call stands as Bind's last
                // argument and is made before the pair is written. If h is 0 the call is still
                // made and just the binding is dropped.
                p.Bind(K::Kernel, h, p.target().kernelObjects().CreateMutex(n.get(), initialOwner));
            });
        }
        return h;
    }
    // The replay waits for real, up to the recorded timeout, and goes on whatever the result. A
    // wait and its ReleaseMutex belong in the same recording: cut between them, every Run would
    // make a wait that no step releases.
    std::uint32_t WaitFor(KernelHandle handle, std::uint32_t milliseconds) override {
        const auto r = Inside([&] { return t().WaitFor(handle, milliseconds); });
        if (recording()) {
            Keep([handle, milliseconds](PlatformReplay& p) {
                p.target().kernelObjects().WaitFor(p.Map(K::Kernel, handle), milliseconds);
            });
        }
        return r;
    }
    bool ReleaseMutex(KernelHandle handle) override {
        const auto r = Inside([&] { return t().ReleaseMutex(handle); });
        if (recording()) Keep([handle](PlatformReplay& p) { p.target().kernelObjects().ReleaseMutex(p.Map(K::Kernel, handle)); });
        return r;
    }
    bool CloseHandle(KernelHandle handle) override {
        const auto r = Inside([&] { return t().CloseHandle(handle); });
        if (recording()) Keep([handle](PlatformReplay& p) { p.target().kernelObjects().CloseHandle(p.Map(K::Kernel, handle)); });
        return r;
    }
    std::uint32_t GrantEveryoneSynchronize(KernelHandle handle) override {
        const auto r = Inside([&] { return t().GrantEveryoneSynchronize(handle); });
        if (recording()) {
            Keep([handle](PlatformReplay& p) { p.target().kernelObjects().GrantEveryoneSynchronize(p.Map(K::Kernel, handle)); });
        }
        return r;
    }
    KernelHandle OpenEvent(const char* name, std::uint32_t access) override {
        const KernelHandle h = Inside([&] { return t().OpenEvent(name, access); });
        if (recording()) {
            Keep([n = Text(name), access, h](PlatformReplay& p) {
                p.Bind(K::Kernel, h, p.target().kernelObjects().OpenEvent(n.get(), access));
            });
        }
        return h;
    }
    // Each run signals the event again, so whoever waits on it in the target can be woken by a
    // replay.
    bool SetEvent(KernelHandle handle) override {
        const auto r = Inside([&] { return t().SetEvent(handle); });
        if (recording()) Keep([handle](PlatformReplay& p) { p.target().kernelObjects().SetEvent(p.Map(K::Kernel, handle)); });
        return r;
    }
};

// Module handles are mapped, but the addresses that Resolve yields are not. A step that was given
// such an address, as in the thunk calls, passes the recorded one.
class ModuleParts final : public Modules, Base {
public:
    using Base::Base;
    Modules& t() { return target().modules(); }

    ModuleHandle LoadByPath(const char* fullPath) override {
        const ModuleHandle h = Inside([&] { return t().LoadByPath(fullPath); });
        if (recording()) {
            Keep([n = Text(fullPath), h](PlatformReplay& p) { p.Bind(K::Module, h, p.target().modules().LoadByPath(n.get())); });
        }
        return h;
    }
    ModuleHandle LoadSystemLibrary(const char* fileName) override {
        const ModuleHandle h = Inside([&] { return t().LoadSystemLibrary(fileName); });
        if (recording()) {
            Keep([n = Text(fileName), h](PlatformReplay& p) {
                p.Bind(K::Module, h, p.target().modules().LoadSystemLibrary(n.get()));
            });
        }
        return h;
    }
    void* Resolve(ModuleHandle module, const char* entryName) override {
        void* const entry = Inside([&] { return t().Resolve(module, entryName); });
        if (recording()) {
            // The address found in the replay is dropped; the step repeats the lookup and nothing
            // more.
            Keep([module, n = Text(entryName)](PlatformReplay& p) {
                (void)p.target().modules().Resolve(p.Map(K::Module, module), n.get());
            });
        }
        return entry;
    }
    void Free(ModuleHandle module) override {
        // Inside also serves calls without a result, since a function returning void may return a
        // void expression.
        Inside([&] { t().Free(module); });
        if (recording()) Keep([module](PlatformReplay& p) { p.target().modules().Free(p.Map(K::Module, module)); });
    }
};

// These calls take no handles, so their steps need neither Map nor Bind.
class SystemInfoParts final : public SystemInfo, Base {
public:
    using Base::Base;
    SystemInfo& t() { return target().systemInfo(); }

    bool GetVersion(OsVersion* version) override {
        const auto r = Inside([&] { return t().GetVersion(version); });
        if (recording()) {
            Keep([o = Out<OsVersion>(version)](PlatformReplay& p) mutable { p.target().systemInfo().GetVersion(o.get()); });
        }
        return r;
    }
    bool GetPowerStatus(PowerStatus* status) override {
        const auto r = Inside([&] { return t().GetPowerStatus(status); });
        if (recording()) {
            Keep([o = Out<PowerStatus>(status)](PlatformReplay& p) mutable { p.target().systemInfo().GetPowerStatus(o.get()); });
        }
        return r;
    }
    std::string FormatError(std::uint32_t error) override {
        // The text is made within the platform scope and reaches the caller by move or elision, so
        // no copy adds an allocation that the direct call would not have.
        std::string text = Inside([&] { return t().FormatError(error); });
        if (recording()) Keep([error](PlatformReplay& p) { (void)p.target().systemInfo().FormatError(error); });
        return text;
    }
    void Sleep(std::uint32_t milliseconds) override {
        Inside([&] { t().Sleep(milliseconds); });
        // The replay sleeps as well, so recorded delays are part of the time that Run takes.
        if (recording()) Keep([milliseconds](PlatformReplay& p) { p.target().systemInfo().Sleep(milliseconds); });
    }
    std::uint64_t TickCount64() override {
        const auto r = Inside([&] { return t().TickCount64(); });
        if (recording()) Keep([](PlatformReplay& p) { (void)p.target().systemInfo().TickCount64(); });
        return r;
    }
};

// Message numbers and window handles are replayed as recorded, without Map. Windows gives a name
// the same message number for the whole session, but a window handle is good only while that
// window lives.
class MessageParts final : public Messages, Base {
public:
    using Base::Base;
    Messages& t() { return target().messages(); }

    std::uint32_t RegisterWindowMessage(const char* name) override {
        const auto r = Inside([&] { return t().RegisterWindowMessage(name); });
        if (recording()) Keep([n = Text(name)](PlatformReplay& p) { p.target().messages().RegisterWindowMessage(n.get()); });
        return r;
    }
    std::int32_t BroadcastMessage(std::uint32_t flags, std::uint32_t message, std::uint64_t wParam,
                                  std::int64_t lParam) override {
        const auto r = Inside([&] { return t().BroadcastMessage(flags, message, wParam, lParam); });
        if (recording()) {
            // The default capture copies just the four arguments used in the body. The recorder's
            // this is not among them, so the step does not depend on it. lParam travels as a
            // number: memory that it might point to is not copied.
            Keep([=](PlatformReplay& p) { p.target().messages().BroadcastMessage(flags, message, wParam, lParam); });
        }
        return r;
    }
    WindowHandle FindWindowByClass(const char* className, const char* windowName) override {
        const auto r = Inside([&] { return t().FindWindowByClass(className, windowName); });
        if (recording()) {
            // Either text may be null and stays so. In a Windows window search a null title
            // matches any title, while an empty one would not.
            Keep([c = Text(className), w = Text(windowName)](PlatformReplay& p) {
                p.target().messages().FindWindowByClass(c.get(), w.get());
            });
        }
        return r;
    }
    bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                           std::int64_t lParam) override {
        const auto r = Inside([&] { return t().PostWindowMessage(window, message, wParam, lParam); });
        if (recording()) {
            Keep([=](PlatformReplay& p) { p.target().messages().PostWindowMessage(window, message, wParam, lParam); });
        }
        return r;
    }
};

// The error code is state that other calls leave behind, so these steps depend on their place
// among the rest. In a replay they read and set the code of the thread that calls Run.
class ThreadParts final : public ThreadState, Base {
public:
    using Base::Base;
    ThreadState& t() { return target().thread(); }

    std::uint32_t GetLastError() override {
        const auto r = Inside([&] { return t().GetLastError(); });
        if (recording()) Keep([](PlatformReplay& p) { (void)p.target().thread().GetLastError(); });
        return r;
    }
    void SetLastError(std::uint32_t error) override {
        Inside([&] { t().SetLastError(error); });
        if (recording()) Keep([error](PlatformReplay& p) { p.target().thread().SetLastError(error); });
    }
};

// Both are questions about the present state, so a replay gets the answer of its own time and not
// the recorded one.
class SecurityParts final : public Security, Base {
public:
    using Base::Base;
    Security& t() { return target().security(); }

    bool QueryProcessToken(ProcessToken* token) override {
        const auto r = Inside([&] { return t().QueryProcessToken(token); });
        if (recording()) {
            Keep([o = Out<ProcessToken>(token)](PlatformReplay& p) mutable { p.target().security().QueryProcessToken(o.get()); });
        }
        return r;
    }
    bool WritableByAdministratorsOnly(const char* fullPath) override {
        const auto r = Inside([&] { return t().WritableByAdministratorsOnly(fullPath); });
        if (recording()) {
            Keep([n = Text(fullPath)](PlatformReplay& p) { p.target().security().WritableByAdministratorsOnly(n.get()); });
        }
        return r;
    }
};

// An adapter passes through a chain of steps: CreateDC binds the device context,
// OpenAdapterFromHdc maps it and binds the adapter, Escape and CloseAdapter map the adapter. The
// entry address is captured as it is, so it must still be valid when the replay runs.
class ThunkParts final : public KernelThunks, Base {
public:
    using Base::Base;
    KernelThunks& t() { return target().kernelThunks(); }

    NtStatus OpenAdapterFromHdc(void* entry, DcHandle dc, AdapterHandle* adapter, AdapterLuid* luid) override {
        const auto r = Inside([&] { return t().OpenAdapterFromHdc(entry, dc, adapter, luid); });
        if (recording()) {
            Keep([entry, dc, out = adapter ? *adapter : 0, o = Out<AdapterHandle>(adapter),
                  l = Out<AdapterLuid>(luid)](PlatformReplay& p) mutable {
                p.target().kernelThunks().OpenAdapterFromHdc(entry, p.Map(K::Dc, dc), o.get(), l.get());
                // Only the adapter is bound, because later calls take it as an argument. The LUID
                // written to l is left unused.
                p.Bind(K::Adapter, out, o.value);
            });
        }
        return r;
    }
    NtStatus OpenAdapterFromDeviceName(void* entry, const char16_t* devicePath, AdapterHandle* adapter) override {
        const auto r = Inside([&] { return t().OpenAdapterFromDeviceName(entry, devicePath, adapter); });
        if (recording()) {
            // The device path is text and needs no mapping, so this opening step works without an
            // earlier CreateDC. Its adapter goes into the same table as one opened from a device
            // context.
            Keep([entry, n = Text(devicePath), out = adapter ? *adapter : 0,
                  o = Out<AdapterHandle>(adapter)](PlatformReplay& p) mutable {
                p.target().kernelThunks().OpenAdapterFromDeviceName(entry, n.get(), o.get());
                p.Bind(K::Adapter, out, o.value);
            });
        }
        return r;
    }
    NtStatus Escape(void* entry, AdapterHandle adapter, void* data, std::uint32_t size) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::vector<std::uint8_t> sent;
        // Taken before the call, because an escape uses one buffer in both directions: afterwards
        // data may hold the driver's answer, and replaying that would send a different request.
        // Outside a recording the copy is skipped.
        if (recording() && bytes != nullptr) sent.assign(bytes, bytes + size);
        const auto r = Inside([&] { return t().Escape(entry, adapter, data, size); });
        if (recording()) {
            // sent is the master copy and is not written again; buffer is what the target gets and
            // may overwrite. With data given, both are size bytes long, so the memcpy fits
            // exactly.
            Keep([entry, adapter, hasData = data != nullptr, sent = std::move(sent),
                  buffer = std::vector<std::uint8_t>(size), size](PlatformReplay& p) mutable {
                // The payload as the service handed it over, every time.
                if (hasData) std::memcpy(buffer.data(), sent.data(), size);
                // Map works in 64 bits for every kind, so the result is cast back to the adapter's
                // own type.
                p.target().kernelThunks().Escape(entry, static_cast<AdapterHandle>(p.Map(K::Adapter, adapter)),
                                                 hasData ? buffer.data() : nullptr, size);
            });
        }
        return r;
    }
    NtStatus CloseAdapter(void* entry, AdapterHandle adapter) override {
        const auto r = Inside([&] { return t().CloseAdapter(entry, adapter); });
        if (recording()) {
            Keep([entry, adapter](PlatformReplay& p) {
                p.target().kernelThunks().CloseAdapter(entry, static_cast<AdapterHandle>(p.Map(K::Adapter, adapter)));
            });
        }
        return r;
    }
    NtStatus InvalidateActiveVidPn(void* entry, AdapterHandle adapter, const void* data, std::uint32_t size) override {
        const auto r = Inside([&] { return t().InvalidateActiveVidPn(entry, adapter, data, size); });
        if (recording()) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            // The data is const here, so a copy made after the call still holds what was sent,
            // unlike in Escape.
            Keep([entry, adapter, hasData = data != nullptr,
                  copy = std::vector<std::uint8_t>(bytes, bytes != nullptr ? bytes + size : bytes), size](PlatformReplay& p) {
                p.target().kernelThunks().InvalidateActiveVidPn(entry, static_cast<AdapterHandle>(p.Map(K::Adapter, adapter)),
                                                                hasData ? copy.data() : nullptr, size);
            });
        }
        return r;
    }
};

class DeviceContextParts final : public DeviceContexts, Base {
public:
    using Base::Base;
    DeviceContexts& t() { return target().deviceContexts(); }

    DcHandle CreateDC(const char* driverName, const char* device) override {
        const DcHandle dc = Inside([&] { return t().CreateDC(driverName, device); });
        if (recording()) {
            Keep([d = Text(driverName), n = Text(device), dc](PlatformReplay& p) {
                // The pair is also needed outside this class, by OpenAdapterFromHdc. That works
                // because the tables belong to the replay and not to the wrapper that made the
                // handle.
                p.Bind(K::Dc, dc, p.target().deviceContexts().CreateDC(d.get(), n.get()));
            });
        }
        return dc;
    }
    bool DeleteDC(DcHandle dc) override {
        const auto r = Inside([&] { return t().DeleteDC(dc); });
        if (recording()) Keep([dc](PlatformReplay& p) { p.target().deviceContexts().DeleteDC(p.Map(K::Dc, dc)); });
        return r;
    }
    std::int32_t DeviceCaps(DcHandle dc, std::int32_t index) override {
        const auto r = Inside([&] { return t().DeviceCaps(dc, index); });
        if (recording()) Keep([dc, index](PlatformReplay& p) { p.target().deviceContexts().DeviceCaps(p.Map(K::Dc, dc), index); });
        return r;
    }
    // A system metric belongs to no device context, so the index alone is replayed.
    std::int32_t SystemMetric(std::int32_t index) override {
        const auto r = Inside([&] { return t().SystemMetric(index); });
        if (recording()) Keep([index](PlatformReplay& p) { p.target().deviceContexts().SystemMetric(index); });
        return r;
    }
};

class DeviceInterfaceParts final : public DeviceInterfaces, Base {
public:
    using Base::Base;
    DeviceInterfaces& t() { return target().deviceInterfaces(); }

    DeviceInfoSet OpenDisplayAdapterInterfaces() override {
        const DeviceInfoSet set = Inside([&] { return t().OpenDisplayAdapterInterfaces(); });
        if (recording()) {
            // An information set is a handle as well. Its pair lets InterfacePath and Close work
            // on the set that this run opened.
            Keep([set](PlatformReplay& p) { p.Bind(K::InfoSet, set, p.target().deviceInterfaces().OpenDisplayAdapterInterfaces()); });
        }
        return set;
    }
    std::uint32_t InterfacePath(DeviceInfoSet set, std::uint32_t index, std::string* path) override {
        const auto r = Inside([&] { return t().InterfacePath(set, index, path); });
        if (recording()) {
            // An enumeration is recorded call by call, including the one that ended it. A caller
            // that asked for index 0, 1 and 2 makes three steps, and the replay makes three calls
            // even if the target now lists more interfaces.
            Keep([set, index, o = Out<std::string>(path)](PlatformReplay& p) mutable {
                p.target().deviceInterfaces().InterfacePath(p.Map(K::InfoSet, set), index, o.get());
            });
        }
        return r;
    }
    void Close(DeviceInfoSet set) override {
        Inside([&] { t().Close(set); });
        if (recording()) Keep([set](PlatformReplay& p) { p.target().deviceInterfaces().Close(p.Map(K::InfoSet, set)); });
    }
};

class DisplayDeviceParts final : public DisplayDevices, Base {
public:
    using Base::Base;
    DisplayDevices& t() { return target().displayDevices(); }

    bool EnumDisplayDevice(std::uint32_t index, DisplayDevice* device) override {
        const auto r = Inside([&] { return t().EnumDisplayDevice(index, device); });
        if (recording()) {
            Keep([index, o = Out<DisplayDevice>(device)](PlatformReplay& p) mutable {
                p.target().displayDevices().EnumDisplayDevice(index, o.get());
            });
        }
        return r;
    }
    bool EnumDisplayMonitor(const char* device, std::uint32_t index, DisplayDevice* monitor) override {
        const auto r = Inside([&] { return t().EnumDisplayMonitor(device, index, monitor); });
        if (recording()) {
            // The device name is captured as text. If the displays are numbered differently at
            // replay, the step asks about whichever display has that name then.
            Keep([n = Text(device), index, o = Out<DisplayDevice>(monitor)](PlatformReplay& p) mutable {
                p.target().displayDevices().EnumDisplayMonitor(n.get(), index, o.get());
            });
        }
        return r;
    }
    bool EnumDisplaySettings(const char* device, std::uint32_t modeNumber, bool raw, DisplayMode* mode) override {
        const auto r = Inside([&] { return t().EnumDisplaySettings(device, modeNumber, raw, mode); });
        if (recording()) {
            // A null device, which Windows takes as the current display, stays null. modeNumber is
            // passed on unchanged, so a query for the current settings answers with the mode in
            // force during the replay.
            Keep([n = Text(device), modeNumber, raw, o = Out<DisplayMode>(mode)](PlatformReplay& p) mutable {
                p.target().displayDevices().EnumDisplaySettings(n.get(), modeNumber, raw, o.get());
            });
        }
        return r;
    }
    std::int32_t ChangeDisplaySettings(const char* device, const DisplayMode* mode, std::uint32_t flags) override {
        const auto r = Inside([&] { return t().ChangeDisplaySettings(device, mode, flags); });
        if (recording()) {
            // The mode is copied because the caller's may be gone. nullopt stands for a null
            // pointer, which on Windows asks for the mode stored in the registry, so it must not
            // turn into an empty DisplayMode. Each run really requests the change again.
            Keep([n = Text(device), m = mode != nullptr ? std::optional(*mode) : std::nullopt, flags](PlatformReplay& p) {
                p.target().displayDevices().ChangeDisplaySettings(n.get(), m ? &*m : nullptr, flags);
            });
        }
        return r;
    }
};

class LocaleParts final : public Locale, Base {
public:
    using Base::Base;
    bool SystemCountryCode(std::string* text) override {
        // The string that the target fills is the caller's own, and memory it takes while being
        // filled counts as the platform's.
        const auto r = Inside([&] { return target().locale().SystemCountryCode(text); });
        if (recording()) {
            Keep([o = Out<std::string>(text)](PlatformReplay& p) mutable { p.target().locale().SystemCountryCode(o.get()); });
        }
        return r;
    }
};

// The overrides are the Do methods, while the target is called through GetBufferSizes, Query and
// Set. Whatever the target does around its own Do methods is therefore part of both the recorded
// and the replayed call.
class DisplayConfigParts final : public DisplayConfig, Base {
public:
    using Base::Base;
    DisplayConfig& t() { return target().displayConfig(); }

protected:
    std::uint32_t DoGetBufferSizes(std::uint32_t flags, std::uint32_t* pathCount, std::uint32_t* modeCount) override {
        const auto r = Inside([&] { return t().GetBufferSizes(flags, pathCount, modeCount); });
        if (recording()) {
            Keep([flags, pc = Out<std::uint32_t>(pathCount), mc = Out<std::uint32_t>(modeCount)](PlatformReplay& p) mutable {
                p.target().displayConfig().GetBufferSizes(flags, pc.get(), mc.get());
            });
        }
        return r;
    }
    std::uint32_t DoQuery(std::uint32_t flags, std::uint32_t* pathCount, DisplayConfigPath* paths,
                          std::uint32_t* modeCount, DisplayConfigMode* modes) override {
        // The counts go in as room and may come back as the number of entries filled, so the room
        // is read first. With room for 128 paths and 2 active, the replay must offer 128 again and
        // not 2.
        const std::uint32_t pathRoom = pathCount != nullptr ? *pathCount : 0;
        const std::uint32_t modeRoom = modeCount != nullptr ? *modeCount : 0;
        const auto r = Inside([&] { return t().Query(flags, pathCount, paths, modeCount, modes); });
        if (recording()) {
            // Each pointer has its own flag, so any mix of null and given arguments is repeated as
            // it was. The vectors are sized by the room offered, which is how much the target may
            // write.
            Keep([flags, pathRoom, modeRoom, hasPathCount = pathCount != nullptr, hasModeCount = modeCount != nullptr,
                  pathBuffer = std::vector<DisplayConfigPath>(paths != nullptr ? pathRoom : 0), hasPaths = paths != nullptr,
                  modeBuffer = std::vector<DisplayConfigMode>(modes != nullptr ? modeRoom : 0),
                  hasModes = modes != nullptr](PlatformReplay& p) mutable {
                // Set anew for each run, since Query may have lowered them in the run before.
                std::uint32_t pc = pathRoom;
                std::uint32_t mc = modeRoom;
                p.target().displayConfig().Query(flags, hasPathCount ? &pc : nullptr, hasPaths ? pathBuffer.data() : nullptr,
                                                 hasModeCount ? &mc : nullptr, hasModes ? modeBuffer.data() : nullptr);
            });
        }
        return r;
    }
    std::uint32_t DoSet(std::uint32_t pathCount, const DisplayConfigPath* paths, std::uint32_t modeCount,
                        const DisplayConfigMode* modes, std::uint32_t flags) override {
        const auto r = Inside([&] { return t().Set(pathCount, paths, modeCount, modes, flags); });
        if (recording()) {
            // The arrays are copied to the length that their counts give; a null array becomes an
            // empty copy and is passed as null. The counts are passed as recorded even then.
            Keep([pathCount, modeCount, flags, hasPaths = paths != nullptr, hasModes = modes != nullptr,
                  ps = std::vector<DisplayConfigPath>(paths, paths != nullptr ? paths + pathCount : paths),
                  ms = std::vector<DisplayConfigMode>(modes, modes != nullptr ? modes + modeCount : modes)](PlatformReplay& p) {
                p.target().displayConfig().Set(pathCount, hasPaths ? ps.data() : nullptr, modeCount,
                                               hasModes ? ms.data() : nullptr, flags);
            });
        }
        return r;
    }
};

class GraphicsProbeParts final : public GraphicsProbes, Base {
public:
    using Base::Base;
    GraphicsProbes& t() { return target().graphicsProbes(); }

    ProbeStatus DxgiAdapterMemory(AdapterMemory* memory) override {
        const auto r = Inside([&] { return t().DxgiAdapterMemory(memory); });
        if (recording()) {
            Keep([o = Out<AdapterMemory>(memory)](PlatformReplay& p) mutable { p.target().graphicsProbes().DxgiAdapterMemory(o.get()); });
        }
        return r;
    }
    ProbeStatus Direct3D11FeatureLevel(std::span<const std::uint32_t> levels, std::uint32_t* obtained) override {
        const auto r = Inside([&] { return t().Direct3D11FeatureLevel(levels, obtained); });
        if (recording()) {
            // A span does not own its elements, so the levels are copied. Their order is kept,
            // because Direct3D tries feature levels in the order given. The vector converts back
            // to a span at the call.
            Keep([l = std::vector<std::uint32_t>(levels.begin(), levels.end()), o = Out<std::uint32_t>(obtained)](PlatformReplay& p) mutable {
                p.target().graphicsProbes().Direct3D11FeatureLevel(l, o.get());
            });
        }
        return r;
    }
    ProbeStatus Direct3D10_1FeatureLevel(std::span<const std::uint32_t> levels, std::uint32_t* obtained) override {
        const auto r = Inside([&] { return t().Direct3D10_1FeatureLevel(levels, obtained); });
        if (recording()) {
            Keep([l = std::vector<std::uint32_t>(levels.begin(), levels.end()), o = Out<std::uint32_t>(obtained)](PlatformReplay& p) mutable {
                p.target().graphicsProbes().Direct3D10_1FeatureLevel(l, o.get());
            });
        }
        return r;
    }
    bool Direct3D10Present() override {
        const auto r = Inside([&] { return t().Direct3D10Present(); });
        if (recording()) Keep([](PlatformReplay& p) { p.target().graphicsProbes().Direct3D10Present(); });
        return r;
    }
    ProbeStatus OpenGlVersion(std::string* version, bool* isNull) override {
        const auto r = Inside([&] { return t().OpenGlVersion(version, isNull); });
        if (recording()) {
            // The version text and the null flag are separate outputs, and each is requested in
            // the replay only if the caller asked for it.
            Keep([v = Out<std::string>(version), n = Out<bool>(isNull)](PlatformReplay& p) mutable {
                p.target().graphicsProbes().OpenGlVersion(v.get(), n.get());
            });
        }
        return r;
    }
    ProbeStatus OpenClPlatformVersions(const char* libraryName, std::uint32_t maxPlatforms, std::uint32_t textBytes,
                                       std::vector<std::string>* versions) override {
        // The vector and its strings grow inside the scope, so their memory counts as the
        // platform's although the caller owns them.
        const auto r = Inside([&] { return t().OpenClPlatformVersions(libraryName, maxPlatforms, textBytes, versions); });
        if (recording()) {
            Keep([n = Text(libraryName), maxPlatforms, textBytes,
                  o = Out<std::vector<std::string>>(versions)](PlatformReplay& p) mutable {
                p.target().graphicsProbes().OpenClPlatformVersions(n.get(), maxPlatforms, textBytes, o.get());
            });
        }
        return r;
    }
};

}  // namespace

// Holds one object of each wrapper class, all with the same owner. A further platform interface
// needs a wrapper class, a member here, its entry in the constructor and an accessor below.
struct ReplayPlatform::Parts {
    explicit Parts(ReplayPlatform& owner)
        : registry(owner), kernel(owner), modules(owner), system(owner), messages(owner), thread(owner),
          security(owner), thunks(owner), contexts(owner), interfaces(owner), displays(owner), locale(owner),
          displayConfig(owner), graphics(owner) {}
    RegistryParts registry;
    KernelObjectParts kernel;
    ModuleParts modules;
    SystemInfoParts system;
    MessageParts messages;
    ThreadParts thread;
    SecurityParts security;
    ThunkParts thunks;
    DeviceContextParts contexts;
    DeviceInterfaceParts interfaces;
    DisplayDeviceParts displays;
    LocaleParts locale;
    DisplayConfigParts displayConfig;
    GraphicsProbeParts graphics;
};

// The parts are given *this while it is still being built. That works because Base only stores the
// reference and asks the owner for nothing until the first call.
ReplayPlatform::ReplayPlatform(Platform& target) : target_(target), parts_(std::make_unique<Parts>(*this)) {
    // The target's display configuration traces its own calls.
    UseTrace(target.trace());
}

// Defaulted at this point because unique_ptr needs the complete type of Parts to delete it.
ReplayPlatform::~ReplayPlatform() = default;

// Begins with no steps and no handle pairs. A recording still in progress is destroyed with its
// steps, so call Stop first to keep it.
void ReplayPlatform::Record() { replay_ = std::make_unique<PlatformReplay>(target_); }

// The move leaves replay_ null, and Keep then drops what it is given. Without a Record before it
// the result is null, so test it before calling Run. The replay calls the target, which must still
// exist at that time.
std::unique_ptr<PlatformReplay> ReplayPlatform::Stop() { return std::move(replay_); }

void ReplayPlatform::Keep(std::function<void(PlatformReplay&)> step) {
    // push_back takes no lock, so the calls of a recording must come from one thread at a time.
    // The order in which they arrive here is the order of the replay.
    if (replay_) replay_->steps_.push_back(std::move(step));
}

// The accessors return the wrappers and not the target's interfaces, so a caller that holds on to
// a reference is recorded by a later Record as well. The references are good as long as this
// object lives.
Registry& ReplayPlatform::registry() { return parts_->registry; }
KernelObjects& ReplayPlatform::kernelObjects() { return parts_->kernel; }
Modules& ReplayPlatform::modules() { return parts_->modules; }
SystemInfo& ReplayPlatform::systemInfo() { return parts_->system; }
Messages& ReplayPlatform::messages() { return parts_->messages; }
ThreadState& ReplayPlatform::thread() { return parts_->thread; }
Security& ReplayPlatform::security() { return parts_->security; }
KernelThunks& ReplayPlatform::kernelThunks() { return parts_->thunks; }
DeviceContexts& ReplayPlatform::deviceContexts() { return parts_->contexts; }
DeviceInterfaces& ReplayPlatform::deviceInterfaces() { return parts_->interfaces; }
DisplayDevices& ReplayPlatform::displayDevices() { return parts_->displays; }
Locale& ReplayPlatform::locale() { return parts_->locale; }
DisplayConfig& ReplayPlatform::displayConfig() { return parts_->displayConfig; }
GraphicsProbes& ReplayPlatform::graphicsProbes() { return parts_->graphics; }

}  // namespace kelp::bench
