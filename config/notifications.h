// Telling the rest of the system that the display configuration changed: the
// display-change broadcast to every top-level window, and the message to the
// driver package's persistence program after a legacy apply.
#pragma once

#include "config/context.h"
#include <cstdint>


namespace kelp::config {

// HKEY_LOCAL_MACHINE, the service key: bit 0 of this value lets the service
// tell the persistence program about changes. Written by the package's setup.
inline constexpr char kPersistenceSwitchValue[] = "CorvaneDefaultPers";
// HKEY_CURRENT_USER: bit 0 = a TV-format change was asked for while the
// persistence switch was on; bit 1 = a legacy apply has followed it.
inline constexpr char kConfigurationsKey[] = "Software\\Corvane\\Display\\kelpovo\\Configurations";
inline constexpr char kTvChangeFlagValue[] = "TMMOffForTVStdChangeWA";
// The persistence program's window.
inline constexpr char kPersistWindowClass[] = "PersistClass";
inline constexpr char kPersistWindowTitle[] = "PersistWndName";

// Posts WM_DISPLAYCHANGE to all components with the primary display's colour
// depth (wParam) and resolution (lParam: width low word, height high word).
// Nothing is sent when the primary display's settings cannot be read; the
// broadcast's own result is ignored.
void BroadcastDisplayChange(const Context& ctx);

// Whether "CorvaneDefaultPers" exists, is 4 bytes long and has bit 0 set.
// Read afresh on every call: the package's setup may switch it at any time.
bool PersistenceSwitchOn(const Context& ctx);

// The persistence notification: marks a pending TV-format change as followed
// by a legacy apply (bit 1 of "TMMOffForTVStdChangeWA") and posts
// WM_DISPLAYCHANGE with zero parameters to the persistence window, if that
// program runs. Silent on every failure. The caller has checked the switch.
void NotifyPersistence(const Context& ctx);

// The switch test followed by the notification, as the end of a legacy
// apply runs them.
void NotifyPersistenceIfEnabled(const Context& ctx);

// Before a TV-format change reaches the driver: with the persistence switch
// on, "TMMOffForTVStdChangeWA" becomes 1 so that the persistence program
// leaves the TV output alone until the apply that follows. Silent on failure.
void MarkTvFormatChangePending(const Context& ctx);

}  // namespace kelp::config
