// The service's only door to the operating system.
//
// Each interface is named for what the service asks of the system and keeps
// Windows types out where a plain value does. Two backends implement them:
// the Windows API (platform/win) and the simulated machine (sim/).
#pragma once

#include "platform/system_names.h"

#include "platform/display.h"
#include "platform/display_config.h"
#include "platform/security.h"
#include "platform/graphics_probes.h"
#include "platform/trace.h"

#include <cstdint>
#include <string>

namespace kelp::platform {

// Win32 error codes the service looks at.
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorModNotFound = 126;
inline constexpr std::uint32_t kErrorProcNotFound = 127;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorMoreData = 234;
inline constexpr std::uint32_t kErrorNoMoreItems = 259;
inline constexpr std::uint32_t kErrorKeyDeleted = 1018;

// ---------------------------------------------------------------------------
// Registry

using RegKeyHandle = std::uint64_t;  // 0 = no key
// The predefined keys carry their Windows values so the Windows backend can
// pass them straight through.
inline constexpr RegKeyHandle kHkeyClassesRoot = 0x80000000u;
inline constexpr RegKeyHandle kHkeyCurrentUser = 0x80000001u;
inline constexpr RegKeyHandle kHkeyLocalMachine = 0x80000002u;

inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;

inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// Narrow (ANSI) names throughout, as the service's registry work uses them.
// Every call returns a Win32 error code (kErrorSuccess on success).
class Registry {
public:
    virtual ~Registry() = default;
    virtual std::uint32_t OpenKey(RegKeyHandle parent, const char* subKey, std::uint32_t access,
                                  RegKeyHandle* key) = 0;
    // Opens the key, creating it and any missing parents; `created` (may be
    // null) tells whether the key itself is new.
    virtual std::uint32_t CreateKey(RegKeyHandle parent, const char* subKey, std::uint32_t access,
                                    RegKeyHandle* key, bool* created) = 0;
    virtual std::uint32_t CloseKey(RegKeyHandle key) = 0;
    // RegQueryValueExA: with `data` null only the size is reported; a buffer
    // too small gives kErrorMoreData with the needed size in `size`.
    virtual std::uint32_t QueryValue(RegKeyHandle key, const char* name, std::uint32_t* type, void* data,
                                     std::uint32_t* size) = 0;
    virtual std::uint32_t SetValue(RegKeyHandle key, const char* name, std::uint32_t type, const void* data,
                                   std::uint32_t size) = 0;
    virtual std::uint32_t DeleteValue(RegKeyHandle key, const char* name) = 0;
    // Deletes `subKey` (below `key`) with all its subkeys and values.
    virtual std::uint32_t DeleteTree(RegKeyHandle key, const char* subKey) = 0;
    // Name of the subkey at `index`; kErrorNoMoreItems past the last one.
    virtual std::uint32_t EnumSubKey(RegKeyHandle key, std::uint32_t index, std::string* name) = 0;
    // Name of the value at `index`; kErrorNoMoreItems past the last one.
    virtual std::uint32_t EnumValue(RegKeyHandle key, std::uint32_t index, std::string* name) = 0;

    // Wide (UTF-16) names, for keys named by callers' own text (profile
    // names). Values written and read through these keep their bytes as
    // given: a REG_SZ holding 8-bit text stays 8-bit text.
    virtual std::uint32_t OpenKeyW(RegKeyHandle parent, const char16_t* subKey, std::uint32_t access,
                                   RegKeyHandle* key) = 0;
    virtual std::uint32_t CreateKeyW(RegKeyHandle parent, const char16_t* subKey, std::uint32_t access,
                                     RegKeyHandle* key, bool* created) = 0;
    virtual std::uint32_t QueryValueW(RegKeyHandle key, const char16_t* name, std::uint32_t* type, void* data,
                                      std::uint32_t* size) = 0;
    virtual std::uint32_t SetValueW(RegKeyHandle key, const char16_t* name, std::uint32_t type, const void* data,
                                    std::uint32_t size) = 0;
    // RegDeleteKeyW: deletes `subKey` when it has no subkeys of its own
    // (kErrorAccessDenied when it has).
    virtual std::uint32_t DeleteKeyW(RegKeyHandle key, const char16_t* subKey) = 0;
    // RegEnumKeyExW with room for the registry's longest key name.
    virtual std::uint32_t EnumSubKeyW(RegKeyHandle key, std::uint32_t index, std::u16string* name) = 0;
    // RegQueryInfoKey: the number of subkeys.
    virtual std::uint32_t QuerySubKeyCount(RegKeyHandle key, std::uint32_t* count) = 0;
    // RegRenameKey: `subKey` (below `key`) takes the name `newName`, with
    // its values and subkeys; kErrorAccessDenied when that name is taken.
    // kErrorProcNotFound where the system has no such call.
    virtual std::uint32_t RenameKeyW(RegKeyHandle key, const char16_t* subKey, const char16_t* newName) = 0;
    // RegCopyTreeW: copies the values and subkeys of `subKey` (below `source`;
    // null for `source` itself) into the open key `destination`.
    virtual std::uint32_t CopyTreeW(RegKeyHandle source, const char16_t* subKey, RegKeyHandle destination) = 0;
};

// ---------------------------------------------------------------------------
// Named kernel objects

using KernelHandle = std::uint64_t;  // 0 = none

inline constexpr std::uint32_t kWaitObject0 = 0x00000000;
inline constexpr std::uint32_t kWaitAbandoned = 0x00000080;
inline constexpr std::uint32_t kWaitTimeout = 0x00000102;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;

inline constexpr std::uint32_t kEventAllAccess = 0x1F0003;

class KernelObjects {
public:
    virtual ~KernelObjects() = default;
    // CreateMutexA without attributes. Opens the mutex when it exists; then
    // the thread's last error is kErrorAlreadyExists. 0 on failure.
    virtual KernelHandle CreateMutex(const char* name, bool initialOwner) = 0;
    virtual std::uint32_t WaitFor(KernelHandle handle, std::uint32_t milliseconds) = 0;
    virtual bool ReleaseMutex(KernelHandle handle) = 0;
    virtual bool CloseHandle(KernelHandle handle) = 0;
    // Adds an explicit entry to the object's access list that lets the group
    // Everyone wait on it and release it (SYNCHRONIZE | MUTEX_MODIFY_STATE,
    // SET_ACCESS, no inheritance). Returns a Win32 error code.
    virtual std::uint32_t GrantEveryoneSynchronize(KernelHandle handle) = 0;
    // OpenEventA, not inheritable; 0 when there is no such event.
    virtual KernelHandle OpenEvent(const char* name, std::uint32_t access) = 0;
    virtual bool SetEvent(KernelHandle handle) = 0;
};

// ---------------------------------------------------------------------------
// Dynamic libraries

using ModuleHandle = std::uint64_t;  // 0 = none

class Modules {
public:
    virtual ~Modules() = default;
    // Loads a library by its full path, never through a library search path;
    // a relative path is refused. 0 on failure (the last error tells why).
    virtual ModuleHandle LoadByPath(const char* fullPath) = 0;
    // Loads a library of the operating system from its system directory.
    virtual ModuleHandle LoadSystemLibrary(const char* fileName) = 0;
    virtual void* Resolve(ModuleHandle module, const char* entryName) = 0;
    virtual void Free(ModuleHandle module) = 0;
};

// ---------------------------------------------------------------------------
// System information

struct OsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t platformId = 0;  // 2 = VER_PLATFORM_WIN32_NT
};

// SYSTEM_POWER_STATUS: the fields the service reads.
struct PowerStatus {
    std::uint8_t acLineStatus = 255;  // 0 battery, 1 on line, 255 unknown
    std::uint8_t batteryFlag = 255;
    std::uint8_t batteryLifePercent = 255;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // GetVersionExA; false when the call fails.
    virtual bool GetVersion(OsVersion* version) = 0;
    // GetSystemPowerStatus; false when the call fails (the last error tells
    // why). A backend that knows nothing of power answers false.
    virtual bool GetPowerStatus(PowerStatus* status) {
        (void)status;
        return false;
    }
    // Formats a Win32 error code as text (FormatMessageA, language 1033).
    virtual std::string FormatError(std::uint32_t error) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // A monotonic clock in milliseconds (GetTickCount64); only differences
    // mean anything. Bounded waits measure themselves with it, so that a
    // slow driver cannot stretch a wait of counted polls.
    virtual std::uint64_t TickCount64() = 0;
};

// ---------------------------------------------------------------------------
// Window messages

using WindowHandle = std::uint64_t;  // HWND; 0 = none
// HWND_BROADCAST: PostMessage to every top-level window.
inline constexpr WindowHandle kHwndBroadcast = 0xFFFF;

inline constexpr std::uint32_t kWmDisplayChange = 0x007E;
// BroadcastSystemMessage: post, never wait for the receivers.
inline constexpr std::uint32_t kBsfPostMessage = 0x00000010;

// The method names differ from the Windows calls they stand for because
// <windows.h> defines those as macros.
class Messages {
public:
    virtual ~Messages() = default;
    // RegisterWindowMessageA; 0 on failure.
    virtual std::uint32_t RegisterWindowMessage(const char* name) = 0;
    // BroadcastSystemMessageA(flags, no recipient list = all components,
    // message, wParam, lParam): the call's result, positive on success, -1 on
    // failure. A backend without window messages answers -1.
    virtual std::int32_t BroadcastMessage(std::uint32_t flags, std::uint32_t message, std::uint64_t wParam,
                                          std::int64_t lParam) {
        (void)flags, (void)message, (void)wParam, (void)lParam;
        return -1;
    }
    // FindWindowA(class, title); either may be null. 0 when there is no such
    // window.
    virtual WindowHandle FindWindowByClass(const char* className, const char* windowName) {
        (void)className, (void)windowName;
        return 0;
    }
    // PostMessageA; false when the message could not be posted.
    virtual bool PostWindowMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                   std::int64_t lParam) {
        (void)window, (void)message, (void)wParam, (void)lParam;
        return false;
    }
};

// ---------------------------------------------------------------------------
// The calling thread

class ThreadState {
public:
    virtual ~ThreadState() = default;
    virtual std::uint32_t GetLastError() = 0;
    virtual void SetLastError(std::uint32_t error) = 0;
};

// ---------------------------------------------------------------------------

// One machine as the service sees it. A driver object receives its platform
// at construction and reaches the system through nothing else.
class Platform {
public:
    virtual ~Platform() = default;
    virtual Registry& registry() = 0;
    virtual KernelObjects& kernelObjects() = 0;
    virtual Modules& modules() = 0;
    virtual SystemInfo& systemInfo() = 0;
    virtual Messages& messages() = 0;
    virtual ThreadState& thread() = 0;
    virtual Security& security() = 0;
    // The display layer (platform/display.h). By default the operating
    // system's own, so a backend only overrides what it models.
    virtual KernelThunks& kernelThunks() { return SystemKernelThunks(); }
    virtual DeviceContexts& deviceContexts() { return SystemDeviceContexts(); }
    virtual DeviceInterfaces& deviceInterfaces() { return SystemDeviceInterfaces(); }
    virtual DisplayDevices& displayDevices() { return SystemDisplayDevices(); }
    virtual Locale& locale() { return SystemLocale(); }
    // The display configuration interface (platform/display_config.h).
    virtual DisplayConfig& displayConfig() { return SystemDisplayConfig(); }
    // The graphics programming interfaces (platform/graphics_probes.h).
    virtual GraphicsProbes& graphicsProbes() { return SystemGraphicsProbes(); }

    // The trace sink (platform/trace.h). Not virtual: every escape asks it
    // whether tracing is on, and off must cost no more than that test.
    Trace& trace() const noexcept { return *trace_; }

protected:
    // A backend with a sink installs it at construction, for its display
    // configuration as well (DisplayConfig::TraceTo).
    void UseTrace(Trace& trace) noexcept { trace_ = &trace; }

private:
    Trace* trace_ = &DisabledTrace();
};

}  // namespace kelp::platform
