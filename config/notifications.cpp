/*
 * Tells other windows that the display configuration changed: a broadcast carries the primary
 * display's new size and colour depth, and a separate message goes to one particular window. That
 * second route depends on a machine-wide registry switch when entered through
 * NotifyPersistenceIfEnabled, and it shares a per-user flag value with MarkTvFormatChangePending.
 */
#include "config/notifications.h"

#include "driver/display_inventory.h"
#include "config/context.h"
#include "driver/escape.h"
#include "platform/registry_key.h"

namespace kelp::config {

using namespace kelp::platform;

void BroadcastDisplayChange(const Context& ctx) {
    Platform& platform = ctx.platform();
    // The inventory keeps the primary display first.
    const std::string primary = driver::DisplayDeviceList(ctx)[0];
    DisplayMode mode;
    // Without current settings there is no size to announce, so nothing is sent. A 1920 by 1080
    // mode is packed as 0x04380780, height in the upper half.
    if (!platform.displayDevices().EnumDisplaySettings(primary.c_str(), kEnumCurrentSettings, false, &mode)) return;
    // MAKELPARAM: both halves truncated to 16 bits, the result not sign-extended.
    const std::uint32_t size = (mode.width & 0xFFFFu) | (mode.height & 0xFFFFu) << 16;
    (void)platform.messages().BroadcastMessage(kBsfPostMessage, kWmDisplayChange, mode.bitsPerPel,
                                               static_cast<std::int64_t>(size));
}

bool PersistenceSwitchOn(const Context& ctx) {
    Registry& registry = ctx.platform().registry();
    const RegKey key = RegKey::Open(registry, kHkeyLocalMachine, driver::kServiceKey, kKeyRead);
    if (!key) return false;
    // The value's type is not looked at: setup programs have written it as
    // binary data too.
    std::uint32_t value = 0;
    // Passed in as the room available and returned as the value's length, so a shorter value is
    // told apart below.
    std::uint32_t size = sizeof(value);
    std::uint32_t type = 0;
    if (registry.QueryValue(key.handle(), kPersistenceSwitchValue, &type, &value, &size) != kErrorSuccess) return false;
    // Only bit 0 counts: 3 is on, 2 is off.
    return size == sizeof(value) && (value & 1u) != 0;
}

void NotifyPersistence(const Context& ctx) {
    Platform& platform = ctx.platform();
    Registry& registry = platform.registry();
    // One handle serves both the read and the write back. A pending flag of 1 becomes 3, and is
    // written before the message is posted, so a receiver reading it then sees the new bit.
    if (const RegKey key = RegKey::Open(registry, kHkeyCurrentUser, kConfigurationsKey, kKeyAllAccess)) {
        std::uint32_t flag = 0;
        std::uint32_t size = sizeof(flag);
        std::uint32_t type = 0;
        if (registry.QueryValue(key.handle(), kTvChangeFlagValue, &type, &flag, &size) == kErrorSuccess &&
            size == sizeof(flag) && (flag & 1u) != 0) {
            (void)key.WriteDword(kTvChangeFlagValue, flag | 2u);
        }
    }
    const WindowHandle window = platform.messages().FindWindowByClass(kPersistWindowClass, kPersistWindowTitle);
    if (window == 0) return;
    (void)platform.messages().PostWindowMessage(window, kWmDisplayChange, 0, 0);
}

void NotifyPersistenceIfEnabled(const Context& ctx) {
    if (PersistenceSwitchOn(ctx)) NotifyPersistence(ctx);
}

void MarkTvFormatChangePending(const Context& ctx) {
    if (!PersistenceSwitchOn(ctx)) return;
    const RegKey key = RegKey::Open(ctx.platform().registry(), kHkeyCurrentUser, kConfigurationsKey, kKeyWrite);
    // Overwrites the whole value, so a 3 left by an earlier notification returns to 1.
    if (key) (void)key.WriteDword(kTvChangeFlagValue, 1);
}

}  // namespace kelp::config
