// WinlogonUnlockEvent: after a workstation unlock, asks the package's other
// components to resynchronise the operating system's and the driver's
// display state.
#pragma once

#include "platform/platform.h"

namespace kelp::service {

inline constexpr char kSyncOsAndDriverEvent[] = "kelpSyncOSAndDriverEvent";

// The event's name on this system: session-local, except on version 5
// systems, where the logon process and the user's programs meet only in the
// global namespace.
std::string UnlockEventName(platform::Platform& platform);

// Signals the event when another component has created it; a missing event
// is not an error.
void SignalUnlockEvent(platform::Platform& platform);

}  // namespace kelp::service
