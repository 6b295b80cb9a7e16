// The display layer on the Windows API: WDDM kernel-mode thunks, device
// contexts, the display adapter interfaces of the Setup API, the legacy
// display-settings calls of user32 and the system locale.
#include "platform/display.h"

#if defined(_WIN32)

#include "kelpdev/com_types.h"
#include "platform/win/handles.h"

#include <setupapi.h>

#include <vector>

namespace kelp::platform {
namespace {

using win::FromHandle;
using win::ToHandle;

// The thunk records, as gdi32's D3DKMT entry points take them.
using D3dkmtHandle = UINT;

// hDc goes in; the adapter handle, its LUID and the source id come back in the same record. The
// order and width of the fields are a binary contract with gdi32.
struct OpenAdapterFromHdcArgs {
    HDC hDc;
    D3dkmtHandle hAdapter;
    LUID AdapterLuid;
    UINT VidPnSourceId;
};

// pDeviceName goes in and must stay valid for the length of the call; the handle and the LUID come
// back.
struct OpenAdapterFromDeviceNameArgs {
    const wchar_t* pDeviceName;
    D3dkmtHandle hAdapter;
    LUID AdapterLuid;
};

// The escape type whose payload is handed to the display driver, with a layout private to that
// driver.
inline constexpr UINT kEscapeDriverPrivate = 0;

// Only the adapter, the type and the payload are filled in by Escape below. The device, context
// and flags stay zero, so the escape is addressed to the adapter as a whole.
struct EscapeArgs {
    D3dkmtHandle hAdapter;
    D3dkmtHandle hDevice;
    UINT Type;
    UINT Flags;
    void* pPrivateDriverData;
    UINT PrivateDriverDataSize;
    D3dkmtHandle hContext;
};

struct CloseAdapterArgs {
    D3dkmtHandle hAdapter;
};

struct InvalidateActiveVidPnArgs {
    D3dkmtHandle hAdapter;
    const void* pPrivateDriverData;
    UINT PrivateDriverDataSize;
};

// These checks pin the 64-bit layout. Here an 8-byte HDC, a 4-byte handle and an 8-byte LUID put
// VidPnSourceId at 20. With 4-byte pointers the record would be 20 bytes and the build would stop
// here.
static_assert(sizeof(OpenAdapterFromHdcArgs) == 24 && offsetof(OpenAdapterFromHdcArgs, VidPnSourceId) == 20);
// The fields take 8 + 4 + 8 = 20 bytes, and pointer alignment rounds that up to 24.
static_assert(sizeof(OpenAdapterFromDeviceNameArgs) == 24);
// Four 4-byte fields put the pointer at 16 without padding; the size follows at 24 and hContext at
// 28.
static_assert(sizeof(EscapeArgs) == 32 && offsetof(EscapeArgs, pPrivateDriverData) == 16 &&
              offsetof(EscapeArgs, hContext) == 28);
// The 4-byte handle is padded to 8 before the pointer, and the trailing size is padded again,
// which makes 24.
static_assert(sizeof(InvalidateActiveVidPnArgs) == 24);

// APIENTRY is part of the type because the calling convention has to match that of the entry
// point.
template <typename Args>
using Thunk = LONG(APIENTRY*)(Args*);

// An unchecked cast: the caller must pair the address with the argument record of that very thunk,
// since a mismatch compiles and fails only when called.
template <typename Args>
Thunk<Args> ThunkOf(void* entry) {
    return reinterpret_cast<Thunk<Args>>(entry);
}

// Holds no entry points of its own; the caller passes the address with each call. A null address
// gives kStatusUnsuccessful without calling anything, and otherwise the thunk's own status is
// returned unchanged.
class WinKernelThunks final : public KernelThunks {
public:
    // Both outputs are cleared before anything can fail, so a failed open leaves handle 0 and not
    // a stale one. adapter must not be null; luid may be. A handle obtained here is given back
    // through CloseAdapter.
    NtStatus OpenAdapterFromHdc(void* entry, DcHandle dc, AdapterHandle* adapter, AdapterLuid* luid) override {
        *adapter = 0;
        if (luid != nullptr) *luid = AdapterLuid{};
        if (entry == nullptr) return kStatusUnsuccessful;
        OpenAdapterFromHdcArgs args{};
        args.hDc = ToHandle<HDC>(dc);
        const NtStatus status = ThunkOf<OpenAdapterFromHdcArgs>(entry)(&args);
        if (status == kStatusSuccess) {
            *adapter = args.hAdapter;
            if (luid != nullptr) *luid = AdapterLuid{args.AdapterLuid.LowPart, args.AdapterLuid.HighPart};
        }
        return status;
    }
    // The same contract as OpenAdapterFromHdc, but starting from a device interface path and
    // without reporting the LUID.
    NtStatus OpenAdapterFromDeviceName(void* entry, const char16_t* devicePath, AdapterHandle* adapter) override {
        *adapter = 0;
        if (entry == nullptr) return kStatusUnsuccessful;
        OpenAdapterFromDeviceNameArgs args{};
        // The cast below reads char16_t text as wchar_t, which works only where both are two bytes
        // wide, as on Windows.
        static_assert(sizeof(wchar_t) == sizeof(char16_t));
        args.pDeviceName = reinterpret_cast<const wchar_t*>(devicePath);
        const NtStatus status = ThunkOf<OpenAdapterFromDeviceNameArgs>(entry)(&args);
        if (status == kStatusSuccess) *adapter = args.hAdapter;
        return status;
    }
    // The driver may write its reply into the same buffer, so data is both input and output and
    // needs size writable bytes.
    NtStatus Escape(void* entry, AdapterHandle adapter, void* data, std::uint32_t size) override {
        if (entry == nullptr) return kStatusUnsuccessful;
        EscapeArgs args{};
        args.hAdapter = adapter;
        args.Type = kEscapeDriverPrivate;
        args.pPrivateDriverData = data;
        args.PrivateDriverDataSize = size;
        return ThunkOf<EscapeArgs>(entry)(&args);
    }
    NtStatus CloseAdapter(void* entry, AdapterHandle adapter) override {
        if (entry == nullptr) return kStatusUnsuccessful;
        CloseAdapterArgs args{adapter};
        return ThunkOf<CloseAdapterArgs>(entry)(&args);
    }
    // The private data is only passed along here, as a const pointer with its size in bytes.
    NtStatus InvalidateActiveVidPn(void* entry, AdapterHandle adapter, const void* data, std::uint32_t size) override {
        if (entry == nullptr) return kStatusUnsuccessful;
        InvalidateActiveVidPnArgs args{adapter, data, size};
        return ThunkOf<InvalidateActiveVidPnArgs>(entry)(&args);
    }
};

// Thin forwarding to GDI and user32. A context made by CreateDC belongs to the caller and ends
// with DeleteDC.
class WinDeviceContexts final : public DeviceContexts {
public:
    DcHandle CreateDC(const char* driver, const char* device) override {
        return FromHandle(CreateDCA(driver, device, nullptr, nullptr));
    }
    // The leading :: matters: inside the class the plain name would find this member and not the
    // GDI function.
    bool DeleteDC(DcHandle dc) override { return ::DeleteDC(ToHandle<HDC>(dc)) != 0; }
    std::int32_t DeviceCaps(DcHandle dc, std::int32_t index) override {
        return ::GetDeviceCaps(ToHandle<HDC>(dc), index);
    }
    std::int32_t SystemMetric(std::int32_t index) override { return ::GetSystemMetrics(index); }
};

// {1CA05180-A699-450A-9A0C-DE4FBE3DDD89}
const GUID kDisplayDeviceArrival = {0x1CA05180, 0xA699, 0x450A, {0x9A, 0x0C, 0xDE, 0x4F, 0xBE, 0x3D, 0xDD, 0x89}};

// The calls go in order: open a set, ask for paths with index 0, 1, 2 and so on until
// kErrorNoMoreItems, then close the set. The set belongs to the caller in between.
class WinDeviceInterfaces final : public DeviceInterfaces {
public:
    DeviceInfoSet OpenDisplayAdapterInterfaces() override {
        HDEVINFO set = SetupDiGetClassDevsA(&kDisplayDeviceArrival, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        // The Setup API signals failure with INVALID_HANDLE_VALUE rather than null. Mapping it to
        // 0 gives callers one failure value, which Close also accepts.
        return set == INVALID_HANDLE_VALUE ? 0 : FromHandle(set);
    }
    // Finds the interface at index, asks how large its detail record is, then fetches it. path is
    // written only on success.
    std::uint32_t InterfacePath(DeviceInfoSet set, std::uint32_t index, std::string* path) override {
        HDEVINFO info = ToHandle<HDEVINFO>(set);
        SP_DEVICE_INTERFACE_DATA data{};
        // The Setup API checks cbSize to tell the structure's version and refuses the call if it
        // is not set.
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(info, nullptr, &kDisplayDeviceArrival, index, &data)) {
            const DWORD error = GetLastError();
            // The end of the list has its own code so that a caller can tell it from a real error.
            // A last error of 0 is replaced, because returning it would look like success.
            return error == ERROR_NO_MORE_ITEMS ? kErrorNoMoreItems : (error != 0 ? error : kErrorInvalidParameter);
        }
        DWORD needed = 0;
        // This call is expected to fail with ERROR_INSUFFICIENT_BUFFER; its purpose is to fill in
        // needed, so its return value is not looked at.
        SetupDiGetDeviceInterfaceDetailA(info, &data, nullptr, 0, &needed, nullptr);
        if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
            const DWORD error = GetLastError();
            // ERROR_INSUFFICIENT_BUFFER is the normal outcome of the sizing call and would explain
            // nothing here, so it is replaced as well.
            return error != 0 && error != ERROR_INSUFFICIENT_BUFFER ? error : kErrorInvalidParameter;
        }
        // The detail record is variable-sized; its cbSize is that of the
        // fixed part.
        std::vector<std::uint64_t> storage((needed + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
        // The storage is made of 64-bit words to align the record, with the byte count rounded up:
        // 101 bytes needed give 13 words, or 104 bytes.
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(info, &data, detail, needed, nullptr, nullptr)) {
            const DWORD error = GetLastError();
            return error != 0 ? error : kErrorInvalidParameter;
        }
        *path = detail->DevicePath;
        return kErrorSuccess;
    }
    void Close(DeviceInfoSet set) override {
        if (set != 0) SetupDiDestroyDeviceInfoList(ToHandle<HDEVINFO>(set));
    }
};

// An entry point of a system library by name, or null.
template <typename Fn>
Fn EntryOf(HMODULE module, const char* name) {
    // Does not check the module, so callers must have a valid one. A name the library does not
    // export gives null.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

using EnumDisplayDevicesFn = BOOL(WINAPI*)(LPCSTR, DWORD, PDISPLAY_DEVICEA, DWORD);
using EnumDisplaySettingsExFn = BOOL(WINAPI*)(LPCSTR, DWORD, DEVMODEA*, DWORD);
using ChangeDisplaySettingsExFn = LONG(WINAPI*)(LPCSTR, DEVMODEA*, HWND, DWORD, LPVOID);
using ChangeDisplaySettingsFn = LONG(WINAPI*)(DEVMODEA*, DWORD);

// Copies every field whether or not dmFields marks it as valid; the mask travels along in fields
// for the reader to consult.
DisplayMode FromDevMode(const DEVMODEA& dm) {
    DisplayMode mode;
    mode.fields = dm.dmFields;
    mode.positionX = dm.dmPosition.x;
    mode.positionY = dm.dmPosition.y;
    mode.orientation = dm.dmDisplayOrientation;
    mode.fixedOutput = dm.dmDisplayFixedOutput;
    mode.bitsPerPel = dm.dmBitsPerPel;
    mode.width = dm.dmPelsWidth;
    mode.height = dm.dmPelsHeight;
    mode.displayFlags = dm.dmDisplayFlags;
    mode.frequency = dm.dmDisplayFrequency;
    return mode;
}

// The reverse of FromDevMode. Members without a counterpart stay zero, and dmSize must be set for
// user32 to accept the record. dmFields tells the system which of the members to heed.
DEVMODEA ToDevMode(const DisplayMode& mode) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = mode.fields;
    dm.dmPosition.x = mode.positionX;
    dm.dmPosition.y = mode.positionY;
    dm.dmDisplayOrientation = mode.orientation;
    dm.dmDisplayFixedOutput = mode.fixedOutput;
    dm.dmBitsPerPel = mode.bitsPerPel;
    dm.dmPelsWidth = mode.width;
    dm.dmPelsHeight = mode.height;
    dm.dmDisplayFlags = mode.displayFlags;
    dm.dmDisplayFrequency = mode.frequency;
    return dm;
}

// Looks up its entry points once, in the constructor, and does not change them afterwards. A
// missing one turns the methods that need it into plain failures.
class WinDisplayDevices final : public DisplayDevices {
public:
    WinDisplayDevices() {
        HMODULE user32 = GetModuleHandleA("user32.dll");
        // Needed when the process has not loaded user32 yet. The search is limited to the system
        // directory, and the module is not released because its functions stay in use.
        if (user32 == nullptr) user32 = LoadLibraryExA("user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (user32 == nullptr) return;
        enumDevices_ = EntryOf<EnumDisplayDevicesFn>(user32, "EnumDisplayDevicesA");
        enumSettings_ = EntryOf<EnumDisplaySettingsExFn>(user32, "EnumDisplaySettingsExA");
        changeEx_ = EntryOf<ChangeDisplaySettingsExFn>(user32, "ChangeDisplaySettingsExA");
        change_ = EntryOf<ChangeDisplaySettingsFn>(user32, "ChangeDisplaySettingsA");
    }

    // Callers count index up from 0 until false comes back. device is left untouched on failure.
    bool EnumDisplayDevice(std::uint32_t index, DisplayDevice* device) override {
        if (enumDevices_ == nullptr) return false;
        DISPLAY_DEVICEA dd{};
        dd.cb = sizeof dd;
        if (!enumDevices_(nullptr, index, &dd, 0)) return false;
        device->name = dd.DeviceName;
        device->string = dd.DeviceString;
        device->stateFlags = dd.StateFlags;
        device->deviceId = dd.DeviceID;
        device->key = dd.DeviceKey;
        return true;
    }
    bool EnumDisplayMonitor(const char* adapterDevice, std::uint32_t index, DisplayDevice* monitor) override {
        // A null name must be stopped here: EnumDisplayDevices would take it as a request to list
        // adapters instead of monitors.
        if (enumDevices_ == nullptr || adapterDevice == nullptr) return false;
        DISPLAY_DEVICEA dd{};
        dd.cb = sizeof dd;
        if (!enumDevices_(adapterDevice, index, &dd, 0)) return false;
        monitor->name = dd.DeviceName;
        monitor->string = dd.DeviceString;
        monitor->stateFlags = dd.StateFlags;
        monitor->deviceId = dd.DeviceID;
        monitor->key = dd.DeviceKey;
        return true;
    }
    // modeNumber goes through unchanged, so the special values for the current and the registry
    // settings work too. raw asks for all modes of the adapter, including those the monitor does
    // not report.
    bool EnumDisplaySettings(const char* device, std::uint32_t modeNumber, bool raw, DisplayMode* mode) override {
        if (enumSettings_ == nullptr) return false;
        DEVMODEA dm{};
        dm.dmSize = sizeof dm;
        if (!enumSettings_(device, modeNumber, &dm, raw ? EDS_RAWMODE : 0)) return false;
        *mode = FromDevMode(dm);
        return true;
    }
    std::int32_t ChangeDisplaySettings(const char* device, const DisplayMode* mode, std::uint32_t flags) override {
        DEVMODEA dm{};
        if (mode != nullptr) dm = ToDevMode(*mode);
        // A null mode stays a null DEVMODE, which asks the system to return to the settings stored
        // in the registry.
        DEVMODEA* dmp = mode != nullptr ? &dm : nullptr;
        if (changeEx_ != nullptr) return changeEx_(device, dmp, nullptr, flags, nullptr);
        // Used only when the Ex function is absent. It takes no device name, so the change applies
        // to the default display device.
        if (change_ != nullptr) return change_(dmp, flags);
        return kDispChangeFailed;
    }

private:
    EnumDisplayDevicesFn enumDevices_ = nullptr;
    EnumDisplaySettingsExFn enumSettings_ = nullptr;
    ChangeDisplaySettingsExFn changeEx_ = nullptr;
    ChangeDisplaySettingsFn change_ = nullptr;
};

class WinLocale final : public Locale {
public:
    bool SystemCountryCode(std::string* text) override {
        char buffer[16];
        const int length = GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, buffer, sizeof buffer);
        // The returned length includes the terminator, so "49" gives 3 and two characters are
        // kept. Zero means failure, and text is then unchanged.
        if (length <= 0) return false;
        text->assign(buffer, static_cast<std::size_t>(length - 1));
        return true;
    }
};

}  // namespace

// Each accessor below returns one process-wide instance, built on its first call; callers keep the
// reference and never delete it.
KernelThunks& SystemKernelThunks() {
    static WinKernelThunks instance;
    return instance;
}
DeviceContexts& SystemDeviceContexts() {
    static WinDeviceContexts instance;
    return instance;
}
DeviceInterfaces& SystemDeviceInterfaces() {
    static WinDeviceInterfaces instance;
    return instance;
}
// The first call also runs the user32 lookup in the constructor.
DisplayDevices& SystemDisplayDevices() {
    static WinDisplayDevices instance;
    return instance;
}
Locale& SystemLocale() {
    static WinLocale instance;
    return instance;
}

}  // namespace kelp::platform

#endif
