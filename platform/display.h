// What the service asks of the operating system's display layer: the WDDM
// kernel-mode thunks that carry escapes to the driver, device contexts, the
// display adapter interfaces, the display devices with their settings, and
// the system locale.
//
// Plain values only; the Windows backend (platform/win) translates to the
// Windows records, the simulated machine (sim/) answers from its model.
#pragma once

#include "platform/display_config.h"
#include "platform/system_names.h"

#include <cstdint>
#include <string>

namespace kelp::platform {

// ---------------------------------------------------------------------------
// WDDM kernel-mode thunks

using AdapterHandle = std::uint32_t;  // D3DKMT_HANDLE; 0 = none
using NtStatus = std::int32_t;        // 0 = STATUS_SUCCESS, negative = failure
using DcHandle = std::uint64_t;       // 0 = none

inline constexpr NtStatus kStatusSuccess = 0;
inline constexpr NtStatus kStatusUnsuccessful = static_cast<NtStatus>(0xC0000001u);
inline constexpr NtStatus kStatusInvalidParameter = static_cast<NtStatus>(0xC000000Du);

// Each call goes through the address the service resolved by name from gdi32
// (`entry`); a null entry fails without a call. The records the thunks take
// are built by the backend, zero-initialised, as the service needs them.
class KernelThunks {
public:
    virtual ~KernelThunks() = default;
    // D3DKMTOpenAdapterFromHdc; the handle is 0 when the open fails. `luid`
    // (may be null) receives the adapter's LUID, which the display
    // configuration calls name the adapter by.
    virtual NtStatus OpenAdapterFromHdc(void* entry, DcHandle dc, AdapterHandle* adapter,
                                        AdapterLuid* luid = nullptr) = 0;
    // D3DKMTOpenAdapterFromDeviceName with a device interface path (UTF-16).
    virtual NtStatus OpenAdapterFromDeviceName(void* entry, const char16_t* devicePath, AdapterHandle* adapter) = 0;
    // D3DKMTEscape, driver-private, no device, no context, no flags: the
    // driver reads `data` and answers in place.
    virtual NtStatus Escape(void* entry, AdapterHandle adapter, void* data, std::uint32_t size) = 0;
    virtual NtStatus CloseAdapter(void* entry, AdapterHandle adapter) = 0;
    // D3DKMTInvalidateActiveVidPn with a driver-private record.
    virtual NtStatus InvalidateActiveVidPn(void* entry, AdapterHandle adapter, const void* data,
                                           std::uint32_t size) = 0;
};

// ---------------------------------------------------------------------------
// Device contexts

class DeviceContexts {
public:
    virtual ~DeviceContexts() = default;
    // CreateDCA(driver, device, no output, no mode); either name may be null.
    // 0 on failure.
    virtual DcHandle CreateDC(const char* driver, const char* device) = 0;
    virtual bool DeleteDC(DcHandle dc) = 0;
    // GetDeviceCaps(dc, index); 0 for a context that is not open.
    virtual std::int32_t DeviceCaps(DcHandle dc, std::int32_t index) = 0;
    // GetSystemMetrics(index): the primary screen's figures.
    virtual std::int32_t SystemMetric(std::int32_t index) = 0;
};

// GetDeviceCaps indices and GetSystemMetrics indices the service asks for.
inline constexpr std::int32_t kCapsBitsPixel = 12;
inline constexpr std::int32_t kCapsPlanes = 14;
inline constexpr std::int32_t kMetricCxScreen = 0;
inline constexpr std::int32_t kMetricCyScreen = 1;

// Owns one device context for a scope.
class ScopedDc {
public:
    ScopedDc(DeviceContexts& contexts, const char* driver, const char* device)
        : contexts_(contexts), dc_(contexts.CreateDC(driver, device)) {}
    ~ScopedDc() {
        if (dc_ != 0) contexts_.DeleteDC(dc_);
    }
    ScopedDc(const ScopedDc&) = delete;
    ScopedDc& operator=(const ScopedDc&) = delete;
    DcHandle get() const noexcept { return dc_; }

private:
    DeviceContexts& contexts_;
    DcHandle dc_;
};

// ---------------------------------------------------------------------------
// Display adapter interfaces (the device interface class
// GUID_DISPLAY_DEVICE_ARRIVAL, present devices only)

using DeviceInfoSet = std::uint64_t;  // 0 = none

class DeviceInterfaces {
public:
    virtual ~DeviceInterfaces() = default;
    // SetupDiGetClassDevsA for the present display adapter interfaces; 0 when
    // the set cannot be built.
    virtual DeviceInfoSet OpenDisplayAdapterInterfaces() = 0;
    // The device path of member `index`: kErrorSuccess with the path,
    // kErrorNoMoreItems past the last member, any other error when this
    // member's path could not be read (the caller goes on with the next).
    virtual std::uint32_t InterfacePath(DeviceInfoSet set, std::uint32_t index, std::string* path) = 0;
    virtual void Close(DeviceInfoSet set) = 0;
};

class ScopedDeviceInfoSet {
public:
    explicit ScopedDeviceInfoSet(DeviceInterfaces& interfaces)
        : interfaces_(interfaces), set_(interfaces.OpenDisplayAdapterInterfaces()) {}
    ~ScopedDeviceInfoSet() {
        if (set_ != 0) interfaces_.Close(set_);
    }
    ScopedDeviceInfoSet(const ScopedDeviceInfoSet&) = delete;
    ScopedDeviceInfoSet& operator=(const ScopedDeviceInfoSet&) = delete;
    DeviceInfoSet get() const noexcept { return set_; }

private:
    DeviceInterfaces& interfaces_;
    DeviceInfoSet set_;
};

// ---------------------------------------------------------------------------
// Display devices and display settings

// DISPLAY_DEVICEA: the fields the service reads.
struct DisplayDevice {
    std::string name;       // DeviceName, "\\.\DISPLAY1"
    std::string string;     // DeviceString
    std::uint32_t stateFlags = 0;
    std::string deviceId;   // DeviceID, "PCI\VEN_7A5C&DEV_..."
    std::string key;        // DeviceKey
};

inline constexpr std::uint32_t kDisplayDeviceAttachedToDesktop = 0x1;
inline constexpr std::uint32_t kDisplayDevicePrimaryDevice = 0x4;

// DEVMODEA: the display fields. `fields` is dmFields and tells which of the
// others a mode change sets.
struct DisplayMode {
    std::uint32_t fields = 0;
    std::int32_t positionX = 0;
    std::int32_t positionY = 0;
    std::uint32_t orientation = 0;   // dmDisplayOrientation, 0..3
    std::uint32_t fixedOutput = 0;   // dmDisplayFixedOutput
    std::uint32_t bitsPerPel = 0;
    std::uint32_t width = 0;         // dmPelsWidth
    std::uint32_t height = 0;        // dmPelsHeight
    std::uint32_t displayFlags = 0;
    std::uint32_t frequency = 0;     // dmDisplayFrequency

    bool operator==(const DisplayMode&) const = default;
};

inline constexpr std::uint32_t kDmPosition = 0x00000020;
inline constexpr std::uint32_t kDmDisplayOrientation = 0x00000080;
inline constexpr std::uint32_t kDmDisplayFixedOutput = 0x20000000;
inline constexpr std::uint32_t kDmBitsPerPel = 0x00040000;
inline constexpr std::uint32_t kDmPelsWidth = 0x00080000;
inline constexpr std::uint32_t kDmPelsHeight = 0x00100000;
inline constexpr std::uint32_t kDmDisplayFlags = 0x00200000;
inline constexpr std::uint32_t kDmDisplayFrequency = 0x00400000;
// dmDisplayFlags: an interlaced mode.
inline constexpr std::uint32_t kDmInterlaced = 0x00000002;

inline constexpr std::uint32_t kEnumCurrentSettings = 0xFFFFFFFFu;
inline constexpr std::uint32_t kEnumRegistrySettings = 0xFFFFFFFEu;

// ChangeDisplaySettings results and flags.
inline constexpr std::int32_t kDispChangeSuccessful = 0;
inline constexpr std::int32_t kDispChangeRestart = 1;
inline constexpr std::int32_t kDispChangeFailed = -1;
inline constexpr std::int32_t kDispChangeBadMode = -2;
inline constexpr std::int32_t kDispChangeBadParam = -5;
inline constexpr std::uint32_t kCdsUpdateRegistry = 0x00000001;
inline constexpr std::uint32_t kCdsTest = 0x00000002;
inline constexpr std::uint32_t kCdsNoReset = 0x10000000;
inline constexpr std::uint32_t kCdsReset = 0x40000000;

// The legacy display-settings calls of user32. The backend resolves them
// itself on first use and keeps them for the process.
class DisplayDevices {
public:
    virtual ~DisplayDevices() = default;
    // EnumDisplayDevicesA(no device, index, flags 0); false when there is no
    // device at `index` or the call is unavailable.
    virtual bool EnumDisplayDevice(std::uint32_t index, DisplayDevice* device) = 0;
    // EnumDisplayDevicesA(device, index, flags 0): the monitors of one display
    // device; false past the last one. Enumerating them, and the device's
    // modes after them, makes the system read the adapter's mode lists again.
    virtual bool EnumDisplayMonitor(const char* device, std::uint32_t index, DisplayDevice* monitor) = 0;
    // EnumDisplaySettingsExA(device, modeNumber, flags EDS_RAWMODE when `raw`).
    virtual bool EnumDisplaySettings(const char* device, std::uint32_t modeNumber, bool raw, DisplayMode* mode) = 0;
    // ChangeDisplaySettingsExA(device, mode, no window, flags, no parameter),
    // or ChangeDisplaySettingsA(mode, flags) where the Ex form is unavailable.
    // A null mode returns to the registry settings.
    virtual std::int32_t ChangeDisplaySettings(const char* device, const DisplayMode* mode, std::uint32_t flags) = 0;
};

// ---------------------------------------------------------------------------
// Locale

class Locale {
public:
    virtual ~Locale() = default;
    // GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY): the country code
    // as text; false when the call fails.
    virtual bool SystemCountryCode(std::string* text) = 0;
};

// ---------------------------------------------------------------------------

// The operating system's implementations, one per process: the Windows API in
// the Windows build; elsewhere ones that find no display hardware.
KernelThunks& SystemKernelThunks();
DeviceContexts& SystemDeviceContexts();
DeviceInterfaces& SystemDeviceInterfaces();
DisplayDevices& SystemDisplayDevices();
Locale& SystemLocale();

}  // namespace kelp::platform
