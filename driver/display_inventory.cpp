#include "driver/display_inventory.h"

#include "driver/parameter_store.h"
#include "driver/context.h"
#include "driver/translation_table.h"

#include <mutex>
#include <utility>

namespace kelp::driver {

using platform::DisplayDevice;
using platform::DisplayMode;

namespace {

constexpr char kOwnVendor[] = "7A5C";
constexpr char kSecondVendor[] = "1002";
constexpr char kThirdVendor[] = "10DE";

// The slots as one refresh fills them.
struct Slots {
    std::array<std::string, kDisplayDeviceSlots> names;
    std::array<bool, kDisplayDeviceSlots> attached{};
    std::size_t filled = 0;

    bool full() const noexcept { return filled >= kDisplayDeviceSlots; }
    // The slots no device took hold the placeholder name.
    void Finish() {
        for (std::size_t i = filled; i < kDisplayDeviceSlots; ++i) names[i] = kUninitializedDevice;
    }

    // The primary device takes slot 0; whatever held it moves to the next
    // free slot, so the devices enumerated before it keep their order.
    void Place(const DisplayDevice& device) {
        const bool isAttached = (device.stateFlags & platform::kDisplayDeviceAttachedToDesktop) != 0;
        const bool isPrimary = (device.stateFlags & platform::kDisplayDevicePrimaryDevice) != 0;
        if (isAttached && isPrimary && filled > 0) {
            names[filled] = std::move(names[0]);
            attached[filled] = attached[0];
            names[0] = device.name;
            attached[0] = true;
        } else {
            names[filled] = device.name;
            attached[filled] = isAttached;
        }
        ++filled;
    }
};

bool HasCurrentMode(const Context& ctx, const std::string& device) {
    DisplayMode mode;
    return ctx.platform().displayDevices().EnumDisplaySettings(device.c_str(), platform::kEnumCurrentSettings,
                                                                  true, &mode);
}

// The slots of one refresh, from the operating system's enumeration.
Slots EnumerateSlots(const Context& ctx) {
    platform::DisplayDevices& devices = ctx.platform().displayDevices();
    ctx.object().adapterKind = kAdapterNone;

    // First the maker's own adapters: when one of their displays is on the
    // desktop, escapes go to it with the plain framing.
    Slots slots;
    DisplayDevice device;
    for (std::uint32_t index = 0; !slots.full() && devices.EnumDisplayDevice(index, &device); ++index) {
        if (VendorOfDeviceId(device.deviceId) != kOwnVendor) continue;
        if ((device.stateFlags & platform::kDisplayDeviceAttachedToDesktop) != 0) ctx.object().adapterKind = kAdapterOwn;
        slots.Place(device);
    }
    if (ctx.object().adapterKind == kAdapterOwn) return slots;

    // Otherwise the desktop belongs to another vendor's adapter, with the
    // maker's adapter behind it (switchable graphics): every device counts,
    // and the primary device's vendor picks the routing of escapes.
    slots = Slots{};
    for (std::uint32_t index = 0; !slots.full() && devices.EnumDisplayDevice(index, &device); ++index) {
        slots.Place(device);
        if ((device.stateFlags & platform::kDisplayDevicePrimaryDevice) == 0) continue;
        const std::string_view vendor = VendorOfDeviceId(device.deviceId);
        if (vendor == kSecondVendor) {
            ctx.object().adapterKind = kAdapterSecondVendor;
            ctx.object().switchableGraphics = 1;
        } else if (vendor == kThirdVendor) {
            ctx.object().adapterKind = kAdapterThirdVendor;
        }
    }
    return slots;
}

void OrderSlots(const Context& ctx, Slots& slots) {
    // Without a primary in slot 0, every attached device passes through slot
    // 0 in turn, so the last attached one ends there and escapes still go to
    // a device on the desktop.
    if (!slots.attached[0]) {
        for (std::size_t i = 1; i < kDisplayDeviceSlots; ++i) {
            if (slots.attached[i]) std::swap(slots.names[0], slots.names[i]);
        }
    }
    if (slots.filled == 0) return;
    // Devices without a current mode sink behind those with one. Every later
    // device with a mode is exchanged in turn (no early stop), which gives
    // [P, X, A, B] the order [P, B, A, X]: callers keep display settings by
    // slot, so the order must not change under them.
    //
    // Every Get pays for this, so only the questions whose answer can move a
    // device are asked. The filled slots are the first ones, and the
    // placeholders after them have no mode and never move (the slots behind
    // a placeholder are placeholders too); a device whose slot has no filled
    // slot behind it stays where it is whatever it answers; and a device
    // answers the same within one refresh, so each is asked once. The
    // exchanges work on device numbers; the names move once at the end.
    std::array<std::uint8_t, kDisplayDeviceSlots> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(i);
    enum class Mode : std::uint8_t { Unknown, Current, None };
    std::array<Mode, kDisplayDeviceSlots> modes{};
    const auto hasMode = [&](std::size_t slot) {
        Mode& mode = modes[order[slot]];
        if (mode == Mode::Unknown) mode = HasCurrentMode(ctx, slots.names[order[slot]]) ? Mode::Current : Mode::None;
        return mode == Mode::Current;
    };
    bool moved = false;
    for (std::size_t k = 1; k + 1 < slots.filled; ++k) {
        if (hasMode(k)) continue;
        for (std::size_t j = k + 1; j < slots.filled; ++j) {
            if (!hasMode(j)) continue;
            std::swap(order[k], order[j]);
            moved = true;
        }
    }
    if (!moved) return;
    std::array<std::string, kDisplayDeviceSlots> names;
    for (std::size_t i = 0; i < kDisplayDeviceSlots; ++i) names[i] = std::move(slots.names[order[i]]);
    slots.names = std::move(names);
}

// Bits 0-7 refresh rate, 8-15 colour depth; the driver's own bits 16-31 stay.
std::uint32_t DisplayFlagsFor(std::uint32_t old, const DisplayMode& mode) {
    const std::uint32_t refresh = mode.frequency == 0 ? 60 : (mode.frequency & 0xFF);
    return (old & 0xFFFF0000u) | ((mode.bitsPerPel & 0xFF) << 8) | refresh;
}

}  // namespace

std::string_view VendorOfDeviceId(std::string_view deviceId) {
    const std::size_t at = deviceId.find("VEN_");
    if (at == std::string_view::npos || deviceId.size() - (at + 4) < 3) return {};
    return deviceId.substr(at + 4, 4);
}

void RefreshDisplayInventory(const Context& ctx) {
    driver::ProcessState& process = ctx.process();
    {
        const auto inventory = process.inventory.Lock();
        Slots slots = EnumerateSlots(ctx);
        slots.Finish();
        OrderSlots(ctx, slots);
        ctx.object().currentDeviceName = slots.names[0];
        inventory->displayDevices = std::move(slots.names);
    }

    // A table that cannot be built now is asked for again at the next
    // refresh; until then lookups find nothing.
    if (!IsTranslationTablePopulated(ctx)) (void)BuildDisplayTranslationTable(ctx, kDisplayListRefresh, nullptr, true);
    std::uint32_t mode = 0;
    if (ReadDriverParameter(ctx, kCategoryGlobal, kDisplayDeviceModeParameter, &mode, 0)) {
        SetDisplayDeviceMode(ctx, mode);
    }
    LoadDisplayUidRecord(ctx, kCategoryDisplay1);
    mode = DisplayDeviceMode(ctx);
    if (mode == 0 || mode == 1) {
        ClearDisplayUidRecord(ctx, kCategoryTvDisplay);
    } else if (mode == kDisplayDeviceModeTv) {
        LoadDisplayUidRecord(ctx, kCategoryTvDisplay);
    }
}

void SyncDisplaySettings(const Context& ctx) {
    RefreshDisplayInventory(ctx);
    const auto devices = DisplayDeviceList(ctx);
    for (int slot = 0; slot < 3; ++slot) {
        const std::string& name = devices[static_cast<std::size_t>(slot)];
        if (name == kUninitializedDevice) continue;
        DisplayMode mode;
        if (!ctx.platform().displayDevices().EnumDisplaySettings(name.c_str(), platform::kEnumCurrentSettings,
                                                                    false, &mode)) {
            continue;
        }
        // The driver keeps what it was last told; a write that fails leaves
        // it the previous mode's values until the next synchronisation.
        const auto category = static_cast<std::uint32_t>(slot + 1);
        (void)WriteDriverParameter(ctx, category, kDisplaySizeParameter, (mode.height << 16) | (mode.width & 0xFFFF),
                                   0);

        std::uint32_t flags = 0;
        if (category == kCategoryDisplay2) {
            // The second display's flags are kept per monitor, so that each
            // monitor plugged in there keeps its own depth and rate.
            const std::uint32_t uid = FirstDisplayUid(ctx, kCategoryDisplay2);
            if (uid == kNoDisplayUid) continue;
            if (!ReadMonitorParameter(ctx, category, uid, &flags, 0)) flags = 0;
            (void)WriteMonitorParameter(ctx, category, uid, DisplayFlagsFor(flags, mode), 0);
        } else {
            if (!ReadDriverParameter(ctx, category, kDisplayFlagsParameter, &flags, 0)) flags = 0;
            (void)WriteDriverParameter(ctx, category, kDisplayFlagsParameter, DisplayFlagsFor(flags, mode), 0);
        }
    }
}

std::array<std::string, kDisplayDeviceSlots> DisplayDeviceList(const Context& ctx) {
    return ctx.process().inventory.Lock()->displayDevices;
}

std::uint32_t DisplayDeviceMode(const Context& ctx) {
    return ctx.process().inventory.Lock()->displayDeviceMode;
}

void SetDisplayDeviceMode(const Context& ctx, std::uint32_t mode) {
    ctx.process().inventory.Lock()->displayDeviceMode = mode;
}

}  // namespace kelp::driver
