// Registry, named kernel objects, libraries, version, messages and the
// thread's last error on the Windows API.
#include "platform/win/windows_platform.h"

#if defined(_WIN32)

#include "platform/win/handles.h"
#include "platform/win/security.h"

#include <aclapi.h>

#include <memory>
#include <string>
#include <vector>

namespace kelp::platform::win {
namespace {

// The predefined keys are sign-extended 32-bit values in a 64-bit HKEY; the
// platform layer carries them as their 32-bit values.
HKEY ToHkey(RegKeyHandle key) noexcept {
    // HKEY_LOCAL_MACHINE, for example, arrives as 0x80000002; read as a signed 32-bit number and
    // widened, it becomes 0xFFFFFFFF80000002, the value Windows defines. A plain widening would
    // leave the upper half zero. Values outside this range are opened keys and pass through
    // unchanged.
    if (key >= 0x80000000u && key <= 0x80000006u) {
        return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(key)));
    }
    return ToHandle<HKEY>(key);
}

class WinRegistry final : public Registry {
public:
    std::uint32_t OpenKey(RegKeyHandle parent, const char* subKey, std::uint32_t access, RegKeyHandle* key) override {
        HKEY opened = nullptr;
        const LSTATUS status = RegOpenKeyExA(ToHkey(parent), subKey, 0, access, &opened);
        *key = status == ERROR_SUCCESS ? FromHandle(opened) : 0;
        return static_cast<std::uint32_t>(status);
    }
    std::uint32_t CreateKey(RegKeyHandle parent, const char* subKey, std::uint32_t access, RegKeyHandle* key,
                            bool* created) override {
        HKEY opened = nullptr;
        DWORD disposition = 0;
        const LSTATUS status = RegCreateKeyExA(ToHkey(parent), subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                               nullptr, &opened, &disposition);
        *key = status == ERROR_SUCCESS ? FromHandle(opened) : 0;
        // The disposition means something only after a successful call, so a failure reports
        // false, just as an existing key does; the status tells the two apart.
        if (created != nullptr) *created = status == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
        return static_cast<std::uint32_t>(status);
    }
    std::uint32_t CloseKey(RegKeyHandle key) override { return static_cast<std::uint32_t>(RegCloseKey(ToHkey(key))); }
    std::uint32_t QueryValue(RegKeyHandle key, const char* name, std::uint32_t* type, void* data,
                             std::uint32_t* size) override {
        DWORD valueType = 0;
        // size works both ways: on entry the room at data, on return the bytes the value has. It
        // is written back whatever the status, because with ERROR_MORE_DATA it carries the size
        // the caller needs for a second try. With a null size, data must be null too, as the API
        // requires.
        DWORD bytes = size != nullptr ? *size : 0;
        const LSTATUS status = RegQueryValueExA(ToHkey(key), name, nullptr, &valueType,
                                                static_cast<BYTE*>(data), size != nullptr ? &bytes : nullptr);
        if (type != nullptr) *type = valueType;
        if (size != nullptr) *size = bytes;
        return static_cast<std::uint32_t>(status);
    }
    // For string types, size has to count the terminating zero; the data is handed on as it is,
    // with nothing added.
    std::uint32_t SetValue(RegKeyHandle key, const char* name, std::uint32_t type, const void* data,
                           std::uint32_t size) override {
        return static_cast<std::uint32_t>(
            RegSetValueExA(ToHkey(key), name, 0, type, static_cast<const BYTE*>(data), size));
    }
    std::uint32_t DeleteValue(RegKeyHandle key, const char* name) override {
        return static_cast<std::uint32_t>(RegDeleteValueA(ToHkey(key), name));
    }
    // Removes the subkey with everything below it. With a null subKey, the API empties the given
    // key instead.
    std::uint32_t DeleteTree(RegKeyHandle key, const char* subKey) override {
        return static_cast<std::uint32_t>(RegDeleteTreeA(ToHkey(key), subKey));
    }
    std::uint32_t EnumSubKey(RegKeyHandle key, std::uint32_t index, std::string* name) override {
        // A key name has at most 255 characters, so with the terminator this buffer fits any of
        // them. The length goes in as the room available and comes back without the terminator.
        char buffer[256];
        DWORD length = sizeof buffer;
        const LSTATUS status = RegEnumKeyExA(ToHkey(key), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_SUCCESS) name->assign(buffer, length);
        return static_cast<std::uint32_t>(status);
    }
    // The caller counts index up from 0 until ERROR_NO_MORE_ITEMS comes back, and name is left
    // alone on any failure. Adding or deleting values during such a walk shifts the indexes.
    std::uint32_t EnumValue(RegKeyHandle key, std::uint32_t index, std::string* name) override {
        // Value names may be much longer than key names, up to 16383 characters plus the
        // terminator, so the buffer lives on the heap instead of the stack.
        std::vector<char> buffer(16384);
        DWORD length = static_cast<DWORD>(buffer.size());
        const LSTATUS status =
            RegEnumValueA(ToHkey(key), index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_SUCCESS) name->assign(buffer.data(), length);
        return static_cast<std::uint32_t>(status);
    }

    std::uint32_t OpenKeyW(RegKeyHandle parent, const char16_t* subKey, std::uint32_t access,
                           RegKeyHandle* key) override {
        HKEY opened = nullptr;
        const LSTATUS status = RegOpenKeyExW(ToHkey(parent), Wide(subKey), 0, access, &opened);
        *key = status == ERROR_SUCCESS ? FromHandle(opened) : 0;
        return static_cast<std::uint32_t>(status);
    }
    std::uint32_t CreateKeyW(RegKeyHandle parent, const char16_t* subKey, std::uint32_t access, RegKeyHandle* key,
                             bool* created) override {
        HKEY opened = nullptr;
        DWORD disposition = 0;
        const LSTATUS status = RegCreateKeyExW(ToHkey(parent), Wide(subKey), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               access, nullptr, &opened, &disposition);
        *key = status == ERROR_SUCCESS ? FromHandle(opened) : 0;
        if (created != nullptr) *created = status == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
        return static_cast<std::uint32_t>(status);
    }
    std::uint32_t QueryValueW(RegKeyHandle key, const char16_t* name, std::uint32_t* type, void* data,
                              std::uint32_t* size) override {
        DWORD valueType = 0;
        DWORD bytes = size != nullptr ? *size : 0;
        const LSTATUS status = RegQueryValueExW(ToHkey(key), Wide(name), nullptr, &valueType,
                                                static_cast<BYTE*>(data), size != nullptr ? &bytes : nullptr);
        if (type != nullptr) *type = valueType;
        if (size != nullptr) *size = bytes;
        return static_cast<std::uint32_t>(status);
    }
    std::uint32_t SetValueW(RegKeyHandle key, const char16_t* name, std::uint32_t type, const void* data,
                            std::uint32_t size) override {
        return static_cast<std::uint32_t>(
            RegSetValueExW(ToHkey(key), Wide(name), 0, type, static_cast<const BYTE*>(data), size));
    }
    std::uint32_t DeleteKeyW(RegKeyHandle key, const char16_t* subKey) override {
        return static_cast<std::uint32_t>(RegDeleteKeyW(ToHkey(key), Wide(subKey)));
    }
    std::uint32_t EnumSubKeyW(RegKeyHandle key, std::uint32_t index, std::u16string* name) override {
        // 255 units and the terminator: the longest name a key can have.
        wchar_t buffer[256];
        DWORD length = 256;
        const LSTATUS status = RegEnumKeyExW(ToHkey(key), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_SUCCESS) name->assign(reinterpret_cast<const char16_t*>(buffer), length);
        return static_cast<std::uint32_t>(status);
    }
    std::uint32_t QuerySubKeyCount(RegKeyHandle key, std::uint32_t* count) override {
        DWORD subKeys = 0;
        const LSTATUS status = RegQueryInfoKeyA(ToHkey(key), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
        if (count != nullptr) *count = status == ERROR_SUCCESS ? subKeys : 0;
        return static_cast<std::uint32_t>(status);
    }
    std::uint32_t RenameKeyW(RegKeyHandle key, const char16_t* subKey, const char16_t* newName) override {
        // RegRenameKey is exported from Vista on but declared by few headers.
        using RenameFn = LSTATUS(WINAPI*)(HKEY, LPCWSTR, LPCWSTR);
        static const auto rename = reinterpret_cast<RenameFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegRenameKey")));
        if (rename == nullptr) return ERROR_PROC_NOT_FOUND;
        return static_cast<std::uint32_t>(rename(ToHkey(key), Wide(subKey), Wide(newName)));
    }
    std::uint32_t CopyTreeW(RegKeyHandle source, const char16_t* subKey, RegKeyHandle destination) override {
        return static_cast<std::uint32_t>(RegCopyTreeW(ToHkey(source), Wide(subKey), ToHkey(destination)));
    }

private:
    static const wchar_t* Wide(const char16_t* text) noexcept { return reinterpret_cast<const wchar_t*>(text); }
};

class WinKernelObjects final : public KernelObjects {
public:
    // If the name exists already, Windows returns a handle to the existing mutex, ignores
    // initialOwner and sets the last error to ERROR_ALREADY_EXISTS. A caller who needs to know
    // must read that error before making another call. Failure gives 0.
    KernelHandle CreateMutex(const char* name, bool initialOwner) override {
        return FromHandle(CreateMutexA(nullptr, initialOwner ? TRUE : FALSE, name));
    }
    // The raw wait result is passed on: besides success and timeout it can be WAIT_ABANDONED,
    // where the caller does own the mutex but its last owner ended without releasing it.
    std::uint32_t WaitFor(KernelHandle handle, std::uint32_t milliseconds) override {
        return WaitForSingleObject(ToHandle<HANDLE>(handle), milliseconds);
    }
    // The leading colons here and in the similar methods below pick the Windows function; without
    // them the name would mean the method itself.
    bool ReleaseMutex(KernelHandle handle) override { return ::ReleaseMutex(ToHandle<HANDLE>(handle)) != 0; }
    bool CloseHandle(KernelHandle handle) override { return ::CloseHandle(ToHandle<HANDLE>(handle)) != 0; }

    // Adds an entry for Everyone to the object's existing access list and writes the list back;
    // the other entries stay. The handle must carry the right to read the list and to change it.
    // Returns 0 or the Windows error of the step that failed.
    std::uint32_t GrantEveryoneSynchronize(KernelHandle handle) override {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // dacl points into the memory of descriptor and is not freed by itself, so descriptor has
        // to live until the new list has been built from it.
        DWORD error = GetSecurityInfo(ToHandle<HANDLE>(handle), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &dacl, nullptr, &descriptor);
        if (error != ERROR_SUCCESS) return error;
        if (dacl == nullptr) {
            // No access list at all lets every account in already. A list
            // built from nothing would hold the Everyone entry alone and lock
            // out the later objects' CreateMutexA, which asks for full access.
            LocalFree(descriptor);
            return ERROR_SUCCESS;
        }

        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
            // Saved before LocalFree, which may set an error of its own.
            error = ::GetLastError();
            LocalFree(descriptor);
            return error;
        }
        EXPLICIT_ACCESS_A entry{};
        entry.grfAccessPermissions = SYNCHRONIZE | MUTEX_MODIFY_STATE;
        // SET_ACCESS replaces what the list already grants Everyone, so repeated calls do not pile
        // up entries. It also means that any wider grant to Everyone shrinks to the two rights
        // above.
        entry.grfAccessMode = SET_ACCESS;
        entry.grfInheritance = NO_INHERITANCE;
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        entry.Trustee.ptstrName = static_cast<LPSTR>(everyone);

        PACL widened = nullptr;
        // Builds a new list in memory of its own and leaves the old one as it was; nothing changes
        // on the object until SetSecurityInfo succeeds. The new list exists only if this call
        // worked, hence the LocalFree inside the branch.
        error = SetEntriesInAclA(1, &entry, dacl, &widened);
        if (error == ERROR_SUCCESS) {
            error = SetSecurityInfo(ToHandle<HANDLE>(handle), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, widened, nullptr);
            LocalFree(widened);
        }
        // A SID made by AllocateAndInitializeSid is given back with FreeSid, unlike the LocalFree
        // memory around it. Success and failure both pass through here.
        FreeSid(everyone);
        LocalFree(descriptor);
        return error;
    }

    // Opens an existing event only; if there is none by that name, the result is 0 and the last
    // error tells why. The handle is not inherited by child processes.
    KernelHandle OpenEvent(const char* name, std::uint32_t access) override {
        return FromHandle(OpenEventA(access, FALSE, name));
    }
    bool SetEvent(KernelHandle handle) override { return ::SetEvent(ToHandle<HANDLE>(handle)) != 0; }
};

// "C:\..." or "\\server\..."; anything else would be looked up along the
// library search path.
bool IsFullPath(const char* path) {
    if (path == nullptr) return false;
    // The tests run left to right and stop at the first mismatch, so a short string is never read
    // past its terminator: for "C", the zero in path[1] ends the check. "C:file.dll" is refused as
    // well, since it depends on the drive's current directory.
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
                       (path[2] == '\\' || path[2] == '/');
    const bool unc = path[0] == '\\' && path[1] == '\\';
    return drive || unc;
}

class WinModules final : public Modules {
public:
    ModuleHandle LoadByPath(const char* fullPath) override {
        // A refused path looks to the caller like a failed load: 0, with the reason in the last
        // error.
        if (!IsFullPath(fullPath)) {
            ::SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The library's own dependencies come from its folder and the system
        // folder only, never from the current directory.
        HMODULE module = LoadLibraryExA(fullPath, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER) {
            // Systems without the search flags: a full path alone still
            // names exactly one file.
            module = LoadLibraryExA(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
        return FromHandle(module);
    }
    // fileName is appended to the system directory, so it should be a bare file name. Failure
    // gives 0, the same as in LoadByPath.
    ModuleHandle LoadSystemLibrary(const char* fileName) override {
        char directory[MAX_PATH];
        const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return 0;
        const std::string path = std::string(directory, length) + "\\" + fileName;
        return FromHandle(LoadLibraryExA(path.c_str(), nullptr, 0));
    }
    void* Resolve(ModuleHandle module, const char* entryName) override {
        return reinterpret_cast<void*>(GetProcAddress(ToHandle<HMODULE>(module), entryName));
    }
    void Free(ModuleHandle module) override {
        // Accepts 0, so the result of a failed load can be passed in without a check.
        if (module != 0) FreeLibrary(ToHandle<HMODULE>(module));
    }
};

class WinSystemInfo final : public SystemInfo {
public:
    bool GetVersion(OsVersion* version) override {
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof info;
        if (!GetVersionExA(&info)) return false;
        version->major = info.dwMajorVersion;
        version->minor = info.dwMinorVersion;
        version->build = info.dwBuildNumber;
        version->platformId = info.dwPlatformId;
        return true;
    }
    std::string FormatError(std::uint32_t error) override {
        char* text = nullptr;
        const DWORD length = FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<LPSTR>(&text), 0, nullptr);
        std::string result = length != 0 && text != nullptr ? std::string(text, length) : std::string();
        if (text != nullptr) LocalFree(text);
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
        return result;
    }
    void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
    std::uint64_t TickCount64() override { return GetTickCount64(); }
    bool GetPowerStatus(PowerStatus* status) override {
        SYSTEM_POWER_STATUS power{};
        if (!GetSystemPowerStatus(&power)) return false;
        status->acLineStatus = power.ACLineStatus;
        status->batteryFlag = power.BatteryFlag;
        status->batteryLifePercent = power.BatteryLifePercent;
        return true;
    }
};

class WinMessages final : public Messages {
public:
    // Programs that register the same name get the same message number for the session, which lets
    // them talk without agreeing on a number; 0 means failure.
    std::uint32_t RegisterWindowMessage(const char* name) override { return RegisterWindowMessageA(name); }
    std::int32_t BroadcastMessage(std::uint32_t flags, std::uint32_t message, std::uint64_t wParam,
                                  std::int64_t lParam) override {
        return BroadcastSystemMessageA(flags, nullptr, message, static_cast<WPARAM>(wParam),
                                       static_cast<LPARAM>(lParam));
    }
    WindowHandle FindWindowByClass(const char* className, const char* windowName) override {
        return FromHandle(FindWindowA(className, windowName));
    }
    bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                           std::int64_t lParam) override {
        // HWND_BROADCAST travels as its 16-bit value.
        HWND target = window == kHwndBroadcast ? HWND_BROADCAST : ToHandle<HWND>(window);
        // Posting only queues the message: true does not mean that a window has handled it.
        return PostMessageA(target, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) != 0;
    }
};

class WinThreadState final : public ThreadState {
public:
    std::uint32_t GetLastError() override { return ::GetLastError(); }
    void SetLastError(std::uint32_t error) override { ::SetLastError(error); }
};

// Each record goes to the debugger output, a line at a time, where a debugger
// or a debug-output viewer on the machine picks it up.
class DebugOutputSink final : public Trace {
public:
    explicit DebugOutputSink(bool enabled) {
        // Set in the body because the field belongs to the base class. Write does not look at it,
        // so a record passed to this sink is put out even when it is disabled.
        enabled_ = enabled;
        LARGE_INTEGER frequency{};
        if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) frequency_ = frequency.QuadPart;
    }
    std::uint64_t Now() override {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
        const auto frequency = static_cast<std::uint64_t>(frequency_);
        // Whole seconds and the remainder are converted apart, because ticks times a billion would
        // overflow 64 bits after about half an hour at 10 MHz. At that rate 25,000,003 ticks give
        // 2 seconds plus 5,000,003 left over, so 2,000,000,000 + 500,000,300 nanoseconds.
        return ticks / frequency * 1000000000u + ticks % frequency * 1000000000u / frequency;
    }
    void Record(const EscapeTraceRecord& record) override { Write(FormatTraceRecord(record)); }
    void Record(const DisplayConfigTraceRecord& record) override { Write(FormatTraceRecord(record)); }

private:
    void Write(const std::string& text) {
        // The caller may still look at the thread's last error after the
        // call that was traced; writing the trace must not change it.
        const DWORD lastError = ::GetLastError();
        std::size_t begin = 0;
        // The <= lets an empty text through once, as a line with the prefix alone; a text that
        // ends in a newline likewise gets such a line at its end. Moving begin past the newline,
        // or past the end of the text, is what stops the loop.
        while (begin <= text.size()) {
            std::size_t end = text.find('\n', begin);
            if (end == std::string::npos) end = text.size();
            const std::string line = "kelpdev: " + text.substr(begin, end - begin) + "\n";
            OutputDebugStringA(line.c_str());
            begin = end + 1;
        }
        ::SetLastError(lastError);
    }

    // Ticks per second. The value 1 stands in if the query fails, so that Now never divides by
    // zero.
    LONGLONG frequency_ = 1;
};

class WindowsPlatform final : public Platform {
public:
    // The trace switch is read once: turning it on takes a new process.
    WindowsPlatform() : trace_(TraceSwitchOn(registry_)) {
        // Runs in the constructor body, when all members exist. The constructor must not call
        // SystemPlatform, directly or through a helper, because the instance that function returns
        // is still being built; that is why the trace switch is read through registry_.
        UseTrace(trace_);
        SystemDisplayConfig().TraceTo(trace_);
    }
    Registry& registry() override { return registry_; }
    KernelObjects& kernelObjects() override { return kernel_; }
    Modules& modules() override { return modules_; }
    SystemInfo& systemInfo() override { return system_; }
    Messages& messages() override { return messages_; }
    ThreadState& thread() override { return thread_; }
    Security& security() override { return SystemSecurity(); }

private:
    // Must stay declared before trace_: members are built in the order of declaration, and
    // building trace_ already reads the registry through this one.
    WinRegistry registry_;
    WinKernelObjects kernel_;
    WinModules modules_;
    WinSystemInfo system_;
    WinMessages messages_;
    WinThreadState thread_;
    DebugOutputSink trace_;
};

}  // namespace

// The first call builds the platform and thereby installs the trace; later calls return the same
// object.
Platform& SystemPlatform() {
    static WindowsPlatform instance;
    return instance;
}

// Makes a separate sink owned by the caller. It is not installed anywhere and does not touch the
// platform's own trace_.
std::unique_ptr<Trace> NewDebugOutputTrace(bool enabled) { return std::make_unique<DebugOutputSink>(enabled); }

}  // namespace kelp::platform::win

#endif
