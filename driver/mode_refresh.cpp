#include "driver/mode_refresh.h"

#include "driver/display_inventory.h"

namespace kelp::driver {

namespace {

// A device lists a few hundred modes; the bound only keeps a system that
// never reports the end from holding the caller.
constexpr std::uint32_t kMaxEnumerated = 0x10000;

}  // namespace

void RefreshModeLists(const Context& ctx, const std::string& deviceName) {
    if (deviceName.empty() || deviceName == kUninitializedDevice) return;
    platform::DisplayDevices& displays = ctx.platform().displayDevices();
    platform::DisplayDevice monitor;
    for (std::uint32_t index = 0; index < kMaxEnumerated && displays.EnumDisplayMonitor(deviceName.c_str(), index, &monitor);
         ++index) {
    }
    platform::DisplayMode mode;
    for (std::uint32_t number = 0;
         number < kMaxEnumerated && displays.EnumDisplaySettings(deviceName.c_str(), number, true, &mode); ++number) {
    }
}

void RefreshModeLists(const Context& ctx, std::size_t first, std::size_t count) {
    const auto devices = DisplayDeviceList(ctx);
    for (std::size_t i = first; i < first + count && i < devices.size(); ++i) RefreshModeLists(ctx, devices[i]);
}

}  // namespace kelp::driver
