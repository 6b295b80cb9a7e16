// Outside Windows there is no display layer of the operating system: the
// simulated machine overrides every accessor, and anything else finds no
// adapter, no display and no locale.
#include "platform/display.h"

#if !defined(_WIN32)

namespace kelp::platform {
namespace {

// Every call fails with kStatusUnsuccessful. The two opens also zero the adapter handle when given
// a place for it, so a caller that looks at the handle rather than the status finds 0 instead of a
// stale value; the LUID is left untouched.
class NoKernelThunks final : public KernelThunks {
public:
    NtStatus OpenAdapterFromHdc(void*, DcHandle, AdapterHandle* adapter, AdapterLuid*) override {
        if (adapter != nullptr) *adapter = 0;
        return kStatusUnsuccessful;
    }
    NtStatus OpenAdapterFromDeviceName(void*, const char16_t*, AdapterHandle* adapter) override {
        if (adapter != nullptr) *adapter = 0;
        return kStatusUnsuccessful;
    }
    NtStatus Escape(void*, AdapterHandle, void*, std::uint32_t) override { return kStatusUnsuccessful; }
    NtStatus CloseAdapter(void*, AdapterHandle) override { return kStatusUnsuccessful; }
    NtStatus InvalidateActiveVidPn(void*, AdapterHandle, const void*, std::uint32_t) override {
        return kStatusUnsuccessful;
    }
};

// No context is ever created: CreateDC answers 0 and DeleteDC false, while capabilities and
// metrics read 0, which callers must not use as a divisor.
class NoDeviceContexts final : public DeviceContexts {
public:
    DcHandle CreateDC(const char*, const char*) override { return 0; }
    bool DeleteDC(DcHandle) override { return false; }
    std::int32_t DeviceCaps(DcHandle, std::int32_t) override { return 0; }
    std::int32_t SystemMetric(std::int32_t) override { return 0; }
};

class NoDeviceInterfaces final : public DeviceInterfaces {
public:
    DeviceInfoSet OpenDisplayAdapterInterfaces() override { return 0; }
    // Even index 0 answers 259, and the path string is left as the caller passed it.
    std::uint32_t InterfacePath(DeviceInfoSet, std::uint32_t, std::string*) override { return 259; }
    void Close(DeviceInfoSet) override {}
};

// Enumeration fails from index 0 on, so a loop that runs until the first false has no iterations.
// The output structures are not written.
class NoDisplayDevices final : public DisplayDevices {
public:
    bool EnumDisplayDevice(std::uint32_t, DisplayDevice*) override { return false; }
    bool EnumDisplayMonitor(const char*, std::uint32_t, DisplayDevice*) override { return false; }
    bool EnumDisplaySettings(const char*, std::uint32_t, bool, DisplayMode*) override { return false; }
    std::int32_t ChangeDisplaySettings(const char*, const DisplayMode*, std::uint32_t) override {
        return kDispChangeFailed;
    }
};

class NoLocale final : public Locale {
public:
    bool SystemCountryCode(std::string*) override { return false; }
};

}  // namespace

// This accessor and those below build their object on the first call and return the same one from
// then on. The caller borrows the reference and must not delete it.
KernelThunks& SystemKernelThunks() {
    static NoKernelThunks instance;
    return instance;
}
DeviceContexts& SystemDeviceContexts() {
    static NoDeviceContexts instance;
    return instance;
}
DeviceInterfaces& SystemDeviceInterfaces() {
    static NoDeviceInterfaces instance;
    return instance;
}
DisplayDevices& SystemDisplayDevices() {
    static NoDisplayDevices instance;
    return instance;
}
Locale& SystemLocale() {
    static NoLocale instance;
    return instance;
}

}  // namespace kelp::platform

#endif
