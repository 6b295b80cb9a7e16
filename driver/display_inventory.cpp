#include "driver/display_inventory.h"

#include "service/driver_object.h"

namespace kelp::driver {

void RefreshDisplayInventory(service::COVODriver&) {}

void SyncDisplaySettings(service::COVODriver&) {}

}  // namespace kelp::driver
