// The display inventory: the operating system's display devices as the
// service last read them, refreshed before every Get.
#pragma once

namespace kelp::service {
class COVODriver;
}

namespace kelp::driver {

// Re-reads the display devices into the process-wide inventory and updates the
// object's current display device name and adapter kind.
void RefreshDisplayInventory(service::COVODriver& driver);

// At construction: hands the current size, colour depth and refresh rate of
// the first display devices to the driver's parameter store.
void SyncDisplaySettings(service::COVODriver& driver);

}  // namespace kelp::driver
