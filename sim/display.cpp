/*
 * Answers the platform's display calls from machine_->driverModel, so a change made through one
 * call shows in the next enumeration, device context or metric. An adapter handle comes from an
 * open device context or an interface path, must be held for an escape or a video-present-network
 * change, and ends with CloseAdapter. Handles of each kind live in the map of their own class, and
 * a handle missing from its map is refused. Many calls count or record themselves before they can
 * fail, which lets tests see attempts as well as successes.
 */
#include "sim/display.h"

#include "sim/arrangement.h"
#include "sim/machine.h"
#include "sim/topology.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kelp::sim {

using namespace kelp::platform;

namespace {

// Equality is derived from the ordering: two texts are the same when neither sorts before the
// other. This keeps it in step with maps keyed by CaseLess, such as monitorEnumerations.
bool SameText(std::string_view a, std::string_view b) { return !CaseLess{}(a, b) && !CaseLess{}(b, a); }

// One distinct address per thunk name.
struct ThunkTag {
    const char* name;
    // The address of this byte is what a thunk entry is. Its value is never read.
    char marker;
};
// The table has static storage, so an entry stays valid for the whole run. It is not const because
// KernelThunkEntry hands out its markers as plain void pointers.
ThunkTag kThunkTags[] = {
    {"D3DKMTOpenAdapterFromHdc", 0},  {"D3DKMTEscape", 0}, {"D3DKMTCloseAdapter", 0},
    {"D3DKMTInvalidateActiveVidPn", 0}, {"D3DKMTOpenAdapterFromDeviceName", 0},
};

// The null test is needed because KernelThunkEntry answers null for a name it does not know;
// without it a null entry would match such a name.
bool Is(void* entry, const char* name) { return entry != nullptr && entry == KernelThunkEntry(name); }

// Works on single UTF-16 units, so a character outside ASCII becomes '?' and a surrogate pair
// becomes two. Null gives an empty string.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// The device a name stands for: null for the primary display device.
int DeviceForName(const DriverModel& model, const char* device) {
    if (device != nullptr) return model.FindDevice(device);
    // The first device marked primary wins. With none marked the answer is -1, which callers must
    // test before indexing the device list.
    for (std::size_t i = 0; i < model.displayDevices.size(); ++i) {
        if (model.displayDevices[i].primary()) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// The name must match exactly, including case.
void* KernelThunkEntry(const char* name) {
    for (ThunkTag& tag : kThunkTags) {
        if (std::strcmp(tag.name, name) == 0) return &tag.marker;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Kernel-mode thunks

NtStatus SimKernelThunks::OpenAdapterFromHdc(void* entry, DcHandle dc, AdapterHandle* adapter, AdapterLuid* luid) {
    // Kept in a named local so that it lasts until the function returns; as a bare expression its
    // result would be destroyed at once.
    const auto call = machine_->Call();
    // The outputs are cleared before the first possible failure, so a caller that ignores the
    // status still finds a zero handle and not an old one.
    if (adapter != nullptr) *adapter = 0;
    if (luid != nullptr) *luid = AdapterLuid{};
    // Asked before the arguments are checked, so a call with bad arguments still counts towards
    // the armed position.
    if (machine_->faults.Strikes(SimCall::AdapterOpen)) return kStatusUnsuccessful;
    if (!Is(entry, "D3DKMTOpenAdapterFromHdc") || adapter == nullptr) return kStatusInvalidParameter;
    // The context must still be open: once DeleteDC has removed it, DeviceOf answers -1 and no
    // adapter can be opened from it.
    const int device = machine_->simDeviceContexts().DeviceOf(dc);
    if (device < 0) return kStatusInvalidParameter;
    const int index = machine_->driverModel.displayDevices[device].adapter;
    // A display device may name an adapter index the model does not have; the check keeps such an
    // index out of open_, whose values Escape passes on to the driver.
    if (index < 0 || index >= static_cast<int>(machine_->driverModel.adapters.size())) return kStatusInvalidParameter;
    *adapter = next_++;
    // Both ways of opening draw from the same rising next_, so opening one adapter twice gives two
    // handles, each to be closed on its own.
    open_[*adapter] = index;
    // Counts successful opens and is not lowered by CloseAdapter; openAdapters() tells how many
    // are open now.
    ++adapterOpens;
    if (luid != nullptr) *luid = SimAdapterLuid(index);
    return kStatusSuccess;
}

NtStatus SimKernelThunks::OpenAdapterFromDeviceName(void* entry, const char16_t* devicePath, AdapterHandle* adapter) {
    const auto call = machine_->Call();
    if (adapter != nullptr) *adapter = 0;
    if (machine_->faults.Strikes(SimCall::AdapterOpen)) return kStatusUnsuccessful;
    if (!Is(entry, "D3DKMTOpenAdapterFromDeviceName") || adapter == nullptr) return kStatusInvalidParameter;
    const std::string path = Narrow(devicePath);
    const auto& adapters = machine_->driverModel.adapters;
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        // An adapter that is not present is passed over, so its path is refused like an unknown
        // one. Letter case does not matter.
        if (adapters[i].present && SameText(adapters[i].InterfacePath(), path)) {
            *adapter = next_++;
            open_[*adapter] = static_cast<int>(i);
            ++adapterOpens;
            return kStatusSuccess;
        }
    }
    return kStatusInvalidParameter;
}

NtStatus SimKernelThunks::Escape(void* entry, AdapterHandle adapter, void* data, std::uint32_t size) {
    const auto call = machine_->Call();
    if (!Is(entry, "D3DKMTEscape")) return kStatusInvalidParameter;
    const auto it = open_.find(adapter);
    if (it == open_.end()) return kStatusInvalidParameter;
    // Only a known entry and an open handle get this far. The driver receives the adapter's index
    // in place of the handle, and its status goes back unchanged.
    return machine_->kmd.ReceivePacket(it->second, data, size);
}

NtStatus SimKernelThunks::CloseAdapter(void* entry, AdapterHandle adapter) {
    const auto call = machine_->Call();
    if (!Is(entry, "D3DKMTCloseAdapter")) return kStatusInvalidParameter;
    // Closing the same handle twice fails the second time, because the first erase already removed
    // it.
    return open_.erase(adapter) != 0 ? kStatusSuccess : kStatusInvalidParameter;
}

NtStatus SimKernelThunks::InvalidateActiveVidPn(void* entry, AdapterHandle adapter, const void* data,
                                                std::uint32_t size) {
    const auto call = machine_->Call();
    if (!Is(entry, "D3DKMTInvalidateActiveVidPn")) return kStatusInvalidParameter;
    if (open_.find(adapter) == open_.end()) return kStatusInvalidParameter;
    // Counted before the data is checked, so this number can exceed the size of
    // invalidatedTopologies.
    ++invalidations;
    // The size must be checked before the copy below, which reads exactly kSimTopologySize bytes.
    // Longer data is accepted and its tail ignored.
    if (data == nullptr || size < kSimTopologySize) return kStatusInvalidParameter;
    // The driver reads its private data as a topology record and refuses
    // one it cannot set, keeping the arrangement it has.
    std::vector<std::uint8_t> record(static_cast<const std::uint8_t*>(data),
                                     static_cast<const std::uint8_t*>(data) + kSimTopologySize);
    // Recorded ahead of the forced failures and the driver's own check, so a test can also inspect
    // records that were refused.
    invalidatedTopologies.push_back(record);
    if (machine_->faults.Strikes(SimCall::VidPnChange)) return kStatusUnsuccessful;
    // Neither forced failure touches lastRefusal, which still describes the last record the driver
    // itself judged.
    if (failInvalidation != 0) return failInvalidation;
    if (!ApplyTopologyRecord(machine_->driverModel, driver::ByteView(record.data(), record.size()), &lastRefusal)) {
        return kStatusInvalidParameter;
    }
    lastRefusal.clear();
    return kStatusSuccess;
}

// ---------------------------------------------------------------------------
// Device contexts

DcHandle SimDeviceContexts::CreateDC(const char* driver, const char* device) {
    const auto call = machine_->Call();
    // Counts attempts, including failed ones; openContexts() counts the contexts that are alive.
    ++created;
    if (machine_->faults.Strikes(SimCall::DeviceContext)) {
        machine_->simThread().lastError() = kErrorNotEnoughMemory;
        return 0;
    }
    const DriverModel& model = machine_->driverModel;
    int index = -1;
    // "DISPLAY" without a device means the primary device. When a device is named, the driver
    // argument is not looked at.
    if (driver != nullptr && SameText(driver, "DISPLAY") && device == nullptr) {
        index = DeviceForName(model, nullptr);
    } else if (device != nullptr) {
        index = model.FindDevice(device);
    }
    // A device that is not part of the desktop has no device context.
    if (index < 0 || !model.displayDevices[index].attached()) {
        machine_->simThread().lastError() = kErrorInvalidParameter;
        return 0;
    }
    const DcHandle dc = next_;
    // Handles rise in steps of four and are not reused: 0x5000, then 0x5004, then 0x5008. A
    // deleted handle therefore cannot come to mean a later context.
    next_ += 4;
    open_[dc] = index;
    return dc;
}

bool SimDeviceContexts::DeleteDC(DcHandle dc) {
    const auto call = machine_->Call();
    return open_.erase(dc) != 0;
}

// The mode is looked up at the time of the call, so a context created before a mode change reports
// the new depth. An unknown context, a device without a mode or another index gives 0.
std::int32_t SimDeviceContexts::DeviceCaps(DcHandle dc, std::int32_t index) {
    const auto call = machine_->Call();
    const int device = DeviceOf(dc);
    if (device < 0) return 0;
    const auto& mode = machine_->driverModel.displayDevices[static_cast<std::size_t>(device)].current;
    switch (index) {
    case platform::kCapsPlanes:
        return 1;
    case platform::kCapsBitsPixel:
        return mode ? static_cast<std::int32_t>(mode->bitsPerPel) : 0;
    default:
        return 0;
    }
}

// Zero stands for no primary device, a primary without a current mode, or a metric other than the
// two sizes.
std::int32_t SimDeviceContexts::SystemMetric(std::int32_t index) {
    const auto call = machine_->Call();
    const DriverModel& model = machine_->driverModel;
    const int primary = DeviceForName(model, nullptr);
    if (primary < 0) return 0;
    const auto& mode = model.displayDevices[static_cast<std::size_t>(primary)].current;
    if (!mode) return 0;
    if (index == platform::kMetricCxScreen) return static_cast<std::int32_t>(mode->width);
    if (index == platform::kMetricCyScreen) return static_cast<std::int32_t>(mode->height);
    return 0;
}

// Callers use the result as an index into displayDevices without checking its upper end, so the
// device list must not shrink while contexts are open.
int SimDeviceContexts::DeviceOf(DcHandle dc) const {
    const auto it = open_.find(dc);
    return it == open_.end() ? -1 : it->second;
}

// ---------------------------------------------------------------------------
// Display adapter interfaces

DeviceInfoSet SimDeviceInterfaces::OpenDisplayAdapterInterfaces() {
    const auto call = machine_->Call();
    std::vector<std::string> paths;
    for (const SimAdapter& adapter : machine_->driverModel.adapters) {
        // An unreadable adapter still takes a place, as an empty string, so the indexes after it
        // do not move. With the second of three unreadable, indexes 0 and 2 give paths and index 1
        // gives an error.
        if (adapter.present) paths.push_back(adapter.interfaceUnreadable ? std::string() : adapter.InterfacePath());
    }
    const DeviceInfoSet set = next_;
    next_ += 4;
    sets_[set] = std::move(paths);
    return set;
}

std::uint32_t SimDeviceInterfaces::InterfacePath(DeviceInfoSet set, std::uint32_t index, std::string* path) {
    const auto call = machine_->Call();
    ++pathQueries;
    const auto it = sets_.find(set);
    if (it == sets_.end()) return kErrorInvalidHandle;
    // Tested before the end of the list, so while memberError is set a caller never sees
    // kErrorNoMoreItems and must stop by another rule.
    if (memberError != 0) return memberError;
    if (index >= it->second.size()) return kErrorNoMoreItems;
    // An empty path stands for a member whose detail cannot be read.
    if (it->second[index].empty()) return kErrorInvalidParameter;
    *path = it->second[index];
    return kErrorSuccess;
}

void SimDeviceInterfaces::Close(DeviceInfoSet set) {
    const auto call = machine_->Call();
    sets_.erase(set);
}

// ---------------------------------------------------------------------------
// Display devices and settings

bool SimDisplayDevices::EnumDisplayDevice(std::uint32_t index, DisplayDevice* device) {
    const auto call = machine_->Call();
    // A struck call looks just like the end of the list, since both answer false.
    if (machine_->faults.Strikes(SimCall::DisplayEnumeration)) return false;
    const DriverModel& model = machine_->driverModel;
    if (enumUnavailable || device == nullptr || index >= model.displayDevices.size()) return false;
    const SimDisplayDevice& source = model.displayDevices[index];
    const SimAdapter* adapter = source.adapter >= 0 && source.adapter < static_cast<int>(model.adapters.size())
                                    ? &model.adapters[source.adapter]
                                    : nullptr;
    device->name = source.name;
    device->string = adapter != nullptr ? adapter->name : "";
    device->stateFlags = source.stateFlags;
    // The device's own ID comes first, even if it is empty; then the adapter's; a device without a
    // valid adapter gets an empty one.
    device->deviceId = source.deviceId ? *source.deviceId : adapter != nullptr ? adapter->DeviceId() : "";
    device->key = "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\{00000000-0000-0000-0000-"
                  "000000000000}\\" +
                  std::to_string(index);
    return true;
}

bool SimDisplayDevices::EnumDisplayMonitor(const char* device, std::uint32_t index, DisplayDevice* monitor) {
    const auto call = machine_->Call();
    if (machine_->faults.Strikes(SimCall::DisplayEnumeration)) return false;
    const DriverModel& model = machine_->driverModel;
    if (enumUnavailable || device == nullptr || monitor == nullptr) return false;
    // Counted before the name is looked up, so unknown devices appear too. A caller that asks for
    // index 0 and then 1 adds one, not two.
    if (index == 0) ++monitorEnumerations[device];
    const int deviceIndex = model.FindDevice(device);
    if (deviceIndex < 0 || index != 0) return false;
    for (const SimDisplay& display : model.displays) {
        // One connected display on the device is enough, and further ones add no second monitor.
        if (display.device != deviceIndex || !display.connected) continue;
        monitor->name = std::string(device) + "\\Monitor0";
        monitor->string = "Generic PnP Monitor";
        monitor->stateFlags = model.displayDevices[static_cast<std::size_t>(deviceIndex)].stateFlags;
        monitor->deviceId = "MONITOR\\KLP0000";
        monitor->key.clear();
        return true;
    }
    return false;
}

bool SimDisplayDevices::EnumDisplaySettings(const char* device, std::uint32_t modeNumber, bool raw, DisplayMode* mode) {
    const auto call = machine_->Call();
    if (machine_->faults.Strikes(SimCall::DisplayEnumeration)) return false;
    if (modeNumber == kEnumCurrentSettings && device != nullptr) {
        const std::string_view name(device);
        // Searching by string_view spares building a string for a name already counted. Unlike
        // monitorEnumerations, this map keeps names that differ in case apart.
        if (const auto it = currentModeQueries.find(name); it != currentModeQueries.end()) {
            ++it->second;
        } else {
            currentModeQueries.emplace(std::string(name), 1);
        }
    }
    const DriverModel& model = machine_->driverModel;
    const int index = DeviceForName(model, device);
    if (index < 0 || mode == nullptr) return false;
    const SimDisplayDevice& source = model.displayDevices[index];
    if (modeNumber == kEnumCurrentSettings) {
        if (!source.current) return false;
        *mode = *source.current;
        return true;
    }
    if (modeNumber == kEnumRegistrySettings) {
        // A device with no stored registry mode reports its current one instead.
        const auto& chosen = source.registryMode ? source.registryMode : source.current;
        if (!chosen) return false;
        *mode = *chosen;
        return true;
    }
    if (modeNumber < source.modes.size()) {
        *mode = source.modes[modeNumber];
        return true;
    }
    // Raw modes are numbered after the ordinary ones: with 10 ordinary modes, number 12 is raw
    // mode 2. The subtraction cannot wrap, because smaller numbers have already returned.
    const std::size_t rawNumber = modeNumber - source.modes.size();
    if (!raw || rawNumber >= source.rawModes.size()) return false;
    *mode = source.rawModes[rawNumber];
    return true;
}

std::int32_t SimDisplayDevices::ChangeDisplaySettings(const char* device, const DisplayMode* mode,
                                                      std::uint32_t flags) {
    const auto call = machine_->Call();
    // Recorded before anything can fail, with an empty name for the primary device and no mode for
    // a null one.
    changes.push_back({device != nullptr ? device : "", mode != nullptr ? std::optional(*mode) : std::nullopt, flags});
    if (machine_->faults.Strikes(SimCall::ChangeDisplaySettings)) return kDispChangeFailed;
    if (failChangesWith != kDispChangeSuccessful) return failChangesWith;
    DriverModel& model = machine_->driverModel;
    const int index = DeviceForName(model, device);
    if (index < 0) return kDispChangeBadParam;
    if (mode != nullptr && (flags & kCdsTest) != 0) {
        const auto& refused = model.displayDevices[index].refusedModes;
        const bool bad = std::any_of(refused.begin(), refused.end(), [&](const DisplayMode& r) {
            // A refused entry with frequency 0 covers every rate, and a request that does not set
            // its frequency matches any entry of its size and depth. An entry at 144 Hz refuses a
            // request for 144 but lets 60 through.
            return r.width == mode->width && r.height == mode->height && r.bitsPerPel == mode->bitsPerPel &&
                   (r.frequency == 0 || (mode->fields & kDmDisplayFrequency) == 0 || r.frequency == mode->frequency);
        });
        if (bad) return kDispChangeBadMode;
    }
    // A test never gets past here, so the model stays as it was. A null mode also succeeds without
    // changing anything.
    if (mode == nullptr || (flags & kCdsTest) != 0) return kDispChangeSuccessful;
    SimDisplayDevice& target = model.displayDevices[index];
    // Starts from the current mode so that members not flagged in fields keep their values.
    // Setting only the position leaves size, depth and rate alone.
    DisplayMode next = target.current.value_or(DisplayMode{});
    if (mode->fields & kDmPelsWidth) next.width = mode->width;
    if (mode->fields & kDmPelsHeight) next.height = mode->height;
    if (mode->fields & kDmBitsPerPel) next.bitsPerPel = mode->bitsPerPel;
    if (mode->fields & kDmDisplayFrequency) next.frequency = mode->frequency;
    if (mode->fields & kDmPosition) {
        next.positionX = mode->positionX;
        next.positionY = mode->positionY;
    }
    if (mode->fields & kDmDisplayOrientation) next.orientation = mode->orientation;
    if (mode->fields & kDmDisplayFixedOutput) next.fixedOutput = mode->fixedOutput;
    if (mode->fields & kDmDisplayFlags) next.displayFlags = mode->displayFlags;
    // The registry receives the merged mode, not just the members the caller flagged.
    if ((flags & kCdsUpdateRegistry) != 0) target.registryMode = next;
    target.current = next;
    target.stateFlags |= kDisplayDeviceAttachedToDesktop;
    return kDispChangeSuccessful;
}

bool SimLocale::SystemCountryCode(std::string* text) {
    const auto call = machine_->Call();
    // On failure the caller's text is left untouched.
    if (!machine_->driverModel.countryCode || text == nullptr) return false;
    *text = *machine_->driverModel.countryCode;
    return true;
}

}  // namespace kelp::sim
