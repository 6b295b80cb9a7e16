// The simulated machine's display layer: the operating system's side of the
// model in sim/driver_model.h (display devices and their settings, device
// contexts, the display adapter interfaces) and the kernel-mode thunks that
// carry escapes to the simulated driver (sim/kmd.h).
#pragma once

#include "platform/display.h"
#include "sim/back_ref.h"
#include "sim/driver_model.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kelp::sim {

class Machine;

// The addresses the simulated gdi32.dll exports for the five thunks; a thunk
// called through any other address fails, as a wrong pointer would.
void* KernelThunkEntry(const char* name);

class SimKernelThunks final : public platform::KernelThunks {
public:
    explicit SimKernelThunks(Machine& machine) : machine_(machine) {}
    platform::NtStatus OpenAdapterFromHdc(void* entry, platform::DcHandle dc, platform::AdapterHandle* adapter,
                                          platform::AdapterLuid* luid) override;
    platform::NtStatus OpenAdapterFromDeviceName(void* entry, const char16_t* devicePath,
                                                 platform::AdapterHandle* adapter) override;
    platform::NtStatus Escape(void* entry, platform::AdapterHandle adapter, void* data, std::uint32_t size) override;
    platform::NtStatus CloseAdapter(void* entry, platform::AdapterHandle adapter) override;
    platform::NtStatus InvalidateActiveVidPn(void* entry, platform::AdapterHandle adapter, const void* data,
                                             std::uint32_t size) override;

    int openAdapters() const noexcept { return static_cast<int>(open_.size()); }
    int adapterOpens = 0;
    int invalidations = 0;
    // The topology records D3DKMTInvalidateActiveVidPn carried, in order.
    std::vector<std::vector<std::uint8_t>> invalidatedTopologies;
    // Makes the change fail with this status (0 = the driver takes it).
    platform::NtStatus failInvalidation = 0;
    // Why the driver refused the last change (empty after one it took).
    std::string lastRefusal;

private:
    BackRef<Machine> machine_;
    std::map<platform::AdapterHandle, int> open_;  // handle -> adapter index
    platform::AdapterHandle next_ = 0x40000000;
};

class SimDeviceContexts final : public platform::DeviceContexts {
public:
    explicit SimDeviceContexts(Machine& machine) : machine_(machine) {}
    platform::DcHandle CreateDC(const char* driver, const char* device) override;
    bool DeleteDC(platform::DcHandle dc) override;
    // PLANES 1 and BITSPIXEL of the device's current mode.
    std::int32_t DeviceCaps(platform::DcHandle dc, std::int32_t index) override;
    // The primary device's current size.
    std::int32_t SystemMetric(std::int32_t index) override;

    // The display device (index into the model) a device context belongs to.
    int DeviceOf(platform::DcHandle dc) const;
    int openContexts() const noexcept { return static_cast<int>(open_.size()); }
    int created = 0;

private:
    BackRef<Machine> machine_;
    std::map<platform::DcHandle, int> open_;
    platform::DcHandle next_ = 0x5000;
};

class SimDeviceInterfaces final : public platform::DeviceInterfaces {
public:
    explicit SimDeviceInterfaces(Machine& machine) : machine_(machine) {}
    platform::DeviceInfoSet OpenDisplayAdapterInterfaces() override;
    std::uint32_t InterfacePath(platform::DeviceInfoSet set, std::uint32_t index, std::string* path) override;
    void Close(platform::DeviceInfoSet set) override;

    int openSets() const noexcept { return static_cast<int>(sets_.size()); }
    // Makes every member's enumeration fail with this error (0 = none), as a
    // set whose enumeration breaks without reporting its end.
    std::uint32_t memberError = 0;
    std::uint32_t pathQueries = 0;

private:
    BackRef<Machine> machine_;
    // Each set keeps the paths present when it was built.
    std::map<platform::DeviceInfoSet, std::vector<std::string>> sets_;
    platform::DeviceInfoSet next_ = 0x7000;
};

class SimDisplayDevices final : public platform::DisplayDevices {
public:
    explicit SimDisplayDevices(Machine& machine) : machine_(machine) {}
    bool EnumDisplayDevice(std::uint32_t index, platform::DisplayDevice* device) override;
    // One monitor for a device some display of the driver sits on.
    bool EnumDisplayMonitor(const char* device, std::uint32_t index, platform::DisplayDevice* monitor) override;
    bool EnumDisplaySettings(const char* device, std::uint32_t modeNumber, bool raw,
                             platform::DisplayMode* mode) override;
    std::int32_t ChangeDisplaySettings(const char* device, const platform::DisplayMode* mode,
                                       std::uint32_t flags) override;

    // Every ChangeDisplaySettings call, for tests of the apply engines.
    struct Change {
        std::string device;
        std::optional<platform::DisplayMode> mode;
        std::uint32_t flags = 0;
    };
    std::vector<Change> changes;
    // What every ChangeDisplaySettings answers instead of doing its work
    // (kDispChangeSuccessful = the calls work).
    std::int32_t failChangesWith = platform::kDispChangeSuccessful;
    // Makes EnumDisplayDevicesA unavailable.
    bool enumUnavailable = false;
    // How often each device name was asked for its current mode.
    std::map<std::string, std::uint64_t, std::less<>> currentModeQueries;
    // Monitor enumerations by device name, counted by their first index:
    // how often the service made the system read a device's mode lists.
    std::map<std::string, int, CaseLess> monitorEnumerations;

private:
    BackRef<Machine> machine_;
};

class SimLocale final : public platform::Locale {
public:
    explicit SimLocale(Machine& machine) : machine_(machine) {}
    bool SystemCountryCode(std::string* text) override;

private:
    BackRef<Machine> machine_;
};

}  // namespace kelp::sim
