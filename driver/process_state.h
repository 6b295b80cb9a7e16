// What the driver objects of one process share. One instance lives for the
// process in the module; tests make a fresh one per case.
#pragma once

#include "driver/guarded.h"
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

// The entry points with the number of driver objects using them: the first
// user loads gdi32 and resolves them, the last one clears them again.
struct KernelEntryShare {
    KernelEntryPoints entries;
    int users = 0;
};

// The display translation table and the display UID records
// (driver/translation_table.h).
struct TranslationState {
    DisplayTranslationTable table;
    DisplayUidRecords uidRecords;
};

// The display inventory (driver/display_inventory.h): the display device
// names with the primary first, "Uninitialized" in empty slots, and the
// driver's "DisplayDeviceMode" as last read.
struct InventoryState {
    static std::array<std::string, 10> MakeEmptyDeviceList() {
        std::array<std::string, 10> list;
        list.fill("Uninitialized");
        return list;
    }
    std::array<std::string, 10> displayDevices = MakeEmptyDeviceList();
    std::uint32_t displayDeviceMode = 0;
};

// Every member is either a single atomic value or a Guarded one: driver
// objects of one process may be created, used and released on different
// threads at once.
struct ProcessState {
    // Driver objects alive in the process (the module's unload answer).
    std::atomic<int> liveObjects{0};

    // Reached through AcquireKernelEntryPoints and ReleaseKernelEntryPoints;
    // each object keeps its own copy of the entries while it holds a use.
    Guarded<KernelEntryShare> kernel;

    // The table is also guarded across processes by the objects'
    // translation-table mutex; this lock is taken first, so the objects of
    // this process are serialised even when the named mutex could not be
    // created, and it alone guards the UID records, which no other process
    // shares. Re-entrant: a table operation may call another.
    Guarded<TranslationState, std::recursive_mutex> translation;

    Guarded<InventoryState> inventory;

    // The driver capability record (driver/capabilities.h), kept from the
    // first successful fetch on.
    Guarded<std::optional<std::array<std::uint8_t, 88>>> driverCapabilities;

    // The driver's operating-mode number of the last arrangement set through
    // the legacy arrangement set (catalog row 11 Put); kNoLegacyMode before
    // the first. Rotation and scaling ask whether it was the two-display
    // extended desktop.
    static constexpr std::uint32_t kNoLegacyMode = 0xFFFFFFFFu;
    std::atomic<std::uint32_t> lastLegacyMode{kNoLegacyMode};
};

// Takes one use of the process's kernel entry points for a driver object and
// answers them; the first use loads gdi32 and resolves the thunks. No
// platform call runs under the lock, so an object created from inside one of
// them (a loader callback, a nested creation) cannot deadlock on it; when two
// first uses race, the one that installs second frees its own load.
KernelEntryPoints AcquireKernelEntryPoints(platform::Modules& modules, ProcessState& process);
// Gives the use back; the last one clears the entries and drops gdi32.
void ReleaseKernelEntryPoints(platform::Modules& modules, ProcessState& process);

}  // namespace kelp::driver
