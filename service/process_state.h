// What the driver objects of one process share. One instance lives for the
// process in the module; tests make a fresh one per case.
#pragma once

#include "platform/platform.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kelp::service {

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
};

}  // namespace kelp::service
