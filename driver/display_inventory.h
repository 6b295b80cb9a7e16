// The display inventory: the operating system's display devices as the
// service last read them, refreshed before every Get.
//
// The list (driver::ProcessState::inventory) holds up to ten display
// device names, the primary first and "Uninitialized" in empty slots. Slots
// 0, 1 and 2 stand for the parameter categories "Display1", "Display2" and
// "TVDisplay". A refresh also sets the object's adapter kind (which selects
// the escape framing) and current display device name, makes sure the
// display translation table is filled, and reloads the display device mode
// and the UID records of categories 1 and 3.
#pragma once

#include "driver/context.h"
#include <array>
#include <cstdint>
#include <string>
#include <string_view>


namespace kelp::driver {

inline constexpr std::size_t kDisplayDeviceSlots = 10;
inline constexpr char kUninitializedDevice[] = "Uninitialized";

// The driver parameters of the inventory: the display device mode (category
// 5) and, per display category, the size and the flags of the current mode.
inline constexpr char16_t kDisplayDeviceModeParameter[] = u"DisplayDeviceMode";
inline constexpr char16_t kDisplaySizeParameter[] = u"DisplaySize";
inline constexpr char16_t kDisplayFlagsParameter[] = u"DisplayFlags";

// Display device mode values the refresh looks at.
inline constexpr std::uint32_t kDisplayDeviceModeTv = 8;

// Re-reads the display devices into the process-wide inventory and updates the
// object's current display device name and adapter kind. Nothing in it is a
// failure the caller hears of: reads that fail keep the previous values.
void RefreshDisplayInventory(const Context& ctx);

// At construction: hands the current size, colour depth and refresh rate of
// the first three display devices to the driver's parameter store. Single
// reads and writes that fail are skipped.
void SyncDisplaySettings(const Context& ctx);

// Copies of the process-wide inventory, for handlers and tools.
std::array<std::string, kDisplayDeviceSlots> DisplayDeviceList(const Context& ctx);
std::uint32_t DisplayDeviceMode(const Context& ctx);
void SetDisplayDeviceMode(const Context& ctx, std::uint32_t mode);

// The four vendor characters after "VEN_" in a device ID; empty when the ID
// has no vendor field. A view into `deviceId`.
std::string_view VendorOfDeviceId(std::string_view deviceId);

}  // namespace kelp::driver
