// What the driver objects of one process share. One instance lives for the
// process in the module; tests make a fresh one per case.
#pragma once

#include "driver/translation_table.h"
#include "platform/platform.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kelp::driver {

// The WDDM kernel-mode thunks resolved by name from gdi32; any may be absent.
enum class KernelThunk : std::size_t {
    OpenAdapterFromHdc,
    Escape,
    CloseAdapter,
    InvalidateActiveVidPn,
    OpenAdapterFromDeviceName,
    Count,
};

inline constexpr std::array<const char*, static_cast<std::size_t>(KernelThunk::Count)> kKernelThunkNames = {
    "D3DKMTOpenAdapterFromHdc",  "D3DKMTEscape", "D3DKMTCloseAdapter", "D3DKMTInvalidateActiveVidPn",
    "D3DKMTOpenAdapterFromDeviceName",
};

struct KernelEntryPoints {
    platform::ModuleHandle gdi32 = 0;
    std::array<void*, static_cast<std::size_t>(KernelThunk::Count)> entries{};

    void* operator[](KernelThunk thunk) const noexcept { return entries[static_cast<std::size_t>(thunk)]; }
};

struct ProcessState {
    // Driver objects alive in the process (the module's unload answer).
    std::atomic<int> liveObjects{0};
    KernelEntryPoints kernelEntries;

    // The display translation table and the display UID records
    // (driver/translation_table.h). The table is guarded by the objects'
    // translation-table mutex; `xlateLock` is taken first, so the objects of
    // this process are serialised even when the named mutex could not be
    // created, and it alone guards the UID records, which no other process
    // shares.
    std::recursive_mutex xlateLock;
    DisplayTranslationTable translationTable;
    DisplayUidRecords uidRecords;

    // The display inventory (driver/display_inventory.h): the display device
    // names with the primary first, "Uninitialized" in empty slots, and the
    // driver's "DisplayDeviceMode" as last read.
    std::mutex inventoryLock;
    std::array<std::string, 10> displayDevices = MakeEmptyDeviceList();
    std::uint32_t displayDeviceMode = 0;

    // The driver capability record (driver/capabilities.h), kept from the
    // first successful fetch on.
    std::mutex capabilityLock;
    std::optional<std::array<std::uint8_t, 88>> driverCapabilities;

    // The driver's operating-mode number of the last arrangement set through
    // the legacy arrangement set (catalog row 11 Put); kNoLegacyMode before
    // the first. Rotation and scaling ask whether it was the two-display
    // extended desktop.
    static constexpr std::uint32_t kNoLegacyMode = 0xFFFFFFFFu;
    std::atomic<std::uint32_t> lastLegacyMode{kNoLegacyMode};

    static std::array<std::string, 10> MakeEmptyDeviceList() {
        std::array<std::string, 10> list;
        list.fill("Uninitialized");
        return list;
    }
};

}  // namespace kelp::driver
