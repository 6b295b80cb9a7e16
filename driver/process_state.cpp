#include "driver/process_state.h"

namespace kelp::driver {

KernelEntryPoints AcquireKernelEntryPoints(platform::Modules& modules, ProcessState& process) {
    {
        auto share = process.kernel.Lock();
        // Until gdi32 loads, every new object tries again.
        if (share->entries.gdi32 != 0) {
            ++share->users;
            return share->entries;
        }
    }
    KernelEntryPoints loaded;
    loaded.gdi32 = modules.LoadSystemLibrary("gdi32.dll");
    if (loaded.gdi32 != 0) {
        for (std::size_t i = 0; i < kKernelThunkNames.size(); ++i) {
            loaded.entries[i] = modules.Resolve(loaded.gdi32, kKernelThunkNames[i]);
        }
    }
    platform::ModuleHandle surplus = 0;
    KernelEntryPoints answer;
    {
        auto share = process.kernel.Lock();
        if (share->entries.gdi32 == 0) {
            share->entries = loaded;
        } else {
            surplus = loaded.gdi32;
        }
        ++share->users;
        answer = share->entries;
    }
    if (surplus != 0) modules.Free(surplus);
    return answer;
}

void ReleaseKernelEntryPoints(platform::Modules& modules, ProcessState& process) {
    platform::ModuleHandle last = 0;
    {
        auto share = process.kernel.Lock();
        if (share->users == 0) return;
        if (--share->users == 0) {
            last = share->entries.gdi32;
            share->entries = KernelEntryPoints{};
        }
    }
    if (last != 0) modules.Free(last);
}

}  // namespace kelp::driver
