// What a tool running the service in its own process (ovoctl on the embedded
// simulated machine) may look at inside a driver object: the display
// inventory and the translation table, which no catalog row exposes.
#pragma once

#include "kelpdev/kelpdev.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelp::service {

struct InspectedDisplay {
    std::uint32_t uid = 0;
    std::uint32_t mask = 0;  // its display-device bit
    std::uint32_t type = 0;
};

struct ObjectInspection {
    // What an empty slot of the display device list holds.
    static constexpr char kEmptySlot[] = "Uninitialized";

    // 0 none, 1 the maker's adapter, 2 and 3 the other vendors' (the escape
    // framing follows it).
    std::uint32_t adapterKind = 0;
    std::uint32_t switchableGraphics = 0;
    std::string currentDevice;
    std::uint32_t displayDeviceMode = 0;
    // The display device names, the primary first.
    std::array<std::string, 10> displayDevices;
    // The driver's displays in the translation table's order.
    std::vector<InspectedDisplay> displays;
};

// Refreshes the object's inventory as a Get would and reports it. `driver`
// must be an object of this service created in this process
// (CreateDriverObject); anything else is refused with false.
bool InspectDriverObject(IOVODriver* driver, ObjectInspection* inspection);

}  // namespace kelp::service
