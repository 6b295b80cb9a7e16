/*
 * Builds the event's name for the running system, then opens, signals and closes the event.
 */
#include "service/module/unlock_event.h"

namespace kelp::service {

using namespace kelp::platform;

std::string UnlockEventName(Platform& platform) {
    OsVersion version;
    std::string name = kSyncOsAndDriverEvent;
    constexpr std::uint32_t kPlatformWin32Nt = 2;
    // If the version cannot be read, the name stays session-local. Version 5.1 gives
    // "Global\kelpSyncOSAndDriverEvent", version 6.0 the plain name.
    if (platform.systemInfo().GetVersion(&version) && version.platformId == kPlatformWin32Nt && version.major == 5) {
        name = "Global\\" + name;
    }
    return name;
}

void SignalUnlockEvent(Platform& platform) {
    const std::string name = UnlockEventName(platform);
    KernelObjects& kernel = platform.kernelObjects();
    const KernelHandle event = kernel.OpenEvent(name.c_str(), kEventAllAccess);
    if (event == 0) return;
    kernel.SetEvent(event);
    kernel.CloseHandle(event);
}

}  // namespace kelp::service
