#include "driver/identity.h"

#include "driver/capabilities.h"
#include "driver/display_inventory.h"
#include "driver/escape.h"
#include "driver/gpu_switch_state.h"
#include "platform/ole.h"
#include "platform/registry_key.h"
#include "wire/identity.h"

#include <cstring>
#include <string>
#include <string_view>

namespace kelp::driver {

namespace {

// The platform numbers 11 to 15 come in two variants, the second family
// code for a non-zero variant byte.
constexpr std::uint32_t kFirstPairedPlatform = 11;
constexpr std::uint32_t kLastPlatform = 15;
constexpr std::uint32_t kListedModelPlatform = 14;

// The screen of a driver that fell back to the system's basic mode: 640 by
// 480 at four bits per pixel or fewer.
constexpr std::int32_t kBasicWidth = 640;
constexpr std::int32_t kBasicHeight = 480;
constexpr std::int32_t kMinimumColourBits = 5;

bool NamesNoDevice(const std::string& name) { return name == kUninitializedDevice || name == kUnknownDevice; }

// The text of a character field that need not carry a terminator: up to
// the first zero byte, never past the field.
std::string_view FieldText(const char* field, std::size_t size) {
    std::size_t length = 0;
    while (length < size && field[length] != '\0') ++length;
    return {field, length};
}

// The decimal number the field's text starts with (leading blanks skipped),
// as the driver's callers have always read these fields; 0 when it starts
// with anything else.
std::uint32_t DecimalOf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    return value;
}

Result NewBstr(std::string_view text, BSTR* out) {
    std::u16string wide(text.size(), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
    static_assert(sizeof(OLECHAR) == sizeof(char16_t));
    const BSTR copy = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
    if (copy == nullptr) return Result::Status(E_OUTOFMEMORY);
    *out = copy;
    return Result::Ok();
}

}  // namespace

std::uint32_t AdapterFamilyCode(std::uint32_t platformNumber, std::uint8_t variant) noexcept {
    if (platformNumber >= 1 && platformNumber <= 8) return platformNumber + 4;
    if (platformNumber == 10) return 13;
    if (platformNumber >= kFirstPairedPlatform && platformNumber <= kLastPlatform) {
        return 14 + 2 * (platformNumber - kFirstPairedPlatform) + (variant != 0 ? 1 : 0);
    }
    return 0;
}

bool IsListedAdapterModel(const Context& ctx) {
    OVO_ADAPTER_NAME_DATA block{};
    if (!GetAdapterName(ctx, block)) return false;
    const std::u16string_view name(block.name, std::char_traits<char16_t>::length(block.name));
    for (const auto& model : kListedAdapterModels) {
        if (name == model) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Row 1

Result GetCurrentDeviceName(const Context& ctx, OVO_CURRENT_DEVICE_NAME_DATA& block) {
    const std::string& name = ctx.object().currentDeviceName;
    // An empty name is the null name a caller put.
    block.deviceName = nullptr;
    if (name.empty()) return Result::Ok();
    return NewBstr(name, &block.deviceName);
}

Result PutCurrentDeviceName(const Context& ctx, OVO_CURRENT_DEVICE_NAME_DATA& block) {
    std::string name;
    if (block.deviceName != nullptr) {
        const UINT length = SysStringLen(block.deviceName);
        name.reserve(length);
        // Device names are ASCII; a unit beyond the narrow range cannot name
        // a device and is kept as '?' rather than cut into a different name.
        for (UINT i = 0; i < length; ++i) {
            const auto unit = static_cast<char16_t>(block.deviceName[i]);
            name.push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
        }
    }
    // Until the next Get, whose inventory refresh names the primary device
    // again.
    ctx.object().currentDeviceName = std::move(name);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 2

Result GetDriverUsable(const Context& ctx, OVO_DRIVER_USABLE_DATA& block) {
    block.usable = 1;
    if (NamesNoDevice(ctx.object().currentDeviceName)) {
        block.usable = 0;
        return Result::Refusal(OVOERROR_INVALID_STATE);
    }
    const platform::ScopedDc dc = OpenCurrentDeviceContext(ctx);
    if (dc.get() == 0) {
        block.usable = 0;
        return Result::Failure(S_OK, OVOERROR_NO_ERROR, ctx.platform().thread().GetLastError());
    }
    platform::DeviceContexts& contexts = ctx.platform().deviceContexts();
    const bool basicSize = contexts.SystemMetric(platform::kMetricCxScreen) == kBasicWidth &&
                           contexts.SystemMetric(platform::kMetricCyScreen) == kBasicHeight;
    const std::int32_t colourBits =
        contexts.DeviceCaps(dc.get(), platform::kCapsPlanes) * contexts.DeviceCaps(dc.get(), platform::kCapsBitsPixel);
    if (basicSize && colourBits < kMinimumColourBits) block.usable = 0;
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 3

Result GetAdapterFamily(const Context& ctx, OVO_ADAPTER_FAMILY_DATA& block) {
    if (NamesNoDevice(ctx.object().currentDeviceName)) {
        ctx.object().currentDeviceName = DisplayDeviceList(ctx)[0];
    }
    if (block.checkGpuSwitch == 1) {
        // A caller asking during a graphics switch must not act on the
        // family of the adapter that is going away.
        OVO_GPU_SWITCH_STATE_DATA state{};
        if (GetGpuSwitchState(ctx, state) && state.state == kGpuSwitchStateSwitching) {
            block.familyCode = 0;
            return Result::Ok();
        }
    }
    auto payload = NewPayload<AdapterPlatformWire>();
    // The driver's reason is not the caller's concern here: only the flag.
    if (!SendEscape(ctx, payload)) {
        block.familyCode = 0;
        return Result::Failure(E_FAIL);
    }
    block.familyCode = AdapterFamilyCode(payload.platform, payload.variant);
    if (block.familyCode == 0) return Result::Failure(E_FAIL);
    if (payload.platform == kListedModelPlatform && IsListedAdapterModel(ctx)) block.listedModel = 1;
    block.reserved = 0;
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 4

Result GetDriverVersion(const Context& ctx, OVO_DRIVER_VERSION_DATA& block) {
    auto payload = NewPayload<DriverVersionWire>();
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    block.format = payload.format;
    if (payload.format == 0) {
        block.version = DecimalOf(FieldText(payload.version, sizeof payload.version));
        if (payload.noRevision == 0) block.revision = payload.revision;
    } else if (payload.format == 1) {
        block.version = DecimalOf(FieldText(payload.version, 2));
        block.revision = DecimalOf(FieldText(payload.minor, 2));
        std::string digits;
        for (const char c : payload.build) {
            if (c != '\0') digits.push_back(c);
        }
        block.build = DecimalOf(digits);
    }
    return Result::Ok();
}

Result GetDriverVersionText(const Context& ctx, OVO_DRIVER_VERSION_TEXT_DATA& block) {
    auto payload = NewPayload<DriverVersionWire>();
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    std::string text(FieldText(payload.version, sizeof payload.version));
    if (payload.noRevision == 0) text += "." + std::to_string(payload.revision);
    return NewBstr(text, &block.text);
}

// ---------------------------------------------------------------------------
// Row 24

Result GetPowerSource(const Context& ctx, OVO_POWER_SOURCE_DATA& block) {
    platform::PowerStatus status;
    if (!ctx.platform().systemInfo().GetPowerStatus(&status)) {
        return Result::Failure(S_OK, OVOERROR_DRIVER_NOTSUPPORTED, ctx.platform().thread().GetLastError());
    }
    block.sources = 3;
    // An unknown line status (255) counts as on line: only a plain 0 says
    // the machine runs on its battery.
    block.source = status.acLineStatus != 0 ? 2 : 1;
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 27

Result GetGraphicsMemory(const Context& ctx, OVO_GRAPHICS_MEMORY_DATA& block) {
    auto payload = NewPayload<GraphicsMemoryWire>();
    payload.query = GraphicsMemoryWire::kQuery;
    if (const Result r = SendEscape(ctx, payload); !r) return r.WithHresult(S_OK);
    block.driverValue1 = payload.value1;
    block.totalMemory = payload.value2;
    block.driverValue3 = payload.value3;

    platform::AdapterMemory memory;
    if (ctx.platform().graphicsProbes().DxgiAdapterMemory(&memory) != platform::ProbeStatus::Succeeded) {
        return Result::Failure(S_OK);
    }
    // The field has 32 bits; a total beyond them is given as the most it can
    // hold rather than wrapped round to a small number (4 GiB would read 0).
    const std::uint64_t total = memory.dedicatedVideo + memory.dedicatedSystem + memory.sharedSystem;
    block.totalMemory = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 29

Result GetDriverCapabilityBit(const Context& ctx, OVO_DRIVER_CAPABILITY_BIT_DATA& block) {
    const auto record = GetDriverCapabilityRecord(ctx);
    if (!record) {
        block.bit = 0;
        return Result::Failure(E_FAIL);
    }
    block.bit = ((*record)[4] >> 4) & 1;
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 82

Result GetAdapterType(const Context& ctx, OVO_ADAPTER_TYPE_DATA& block) {
    const platform::RegKey key =
        platform::RegKey::Open(ctx.platform().registry(), platform::kHkeyLocalMachine, kServiceKey, platform::kKeyRead);
    const std::uint32_t type = key ? key.ReadDword(kAdapterTypeValue).value_or(0) : 0;
    if (type == 0) {
        block.adapterType = 0;
        block.adapterKind = 1;
    } else {
        block.adapterType = type <= 2 ? type : 3;
        block.adapterKind = ctx.object().adapterKind;
    }
    if (!key) return Result::Failure(S_OK);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 83

Result GetDisplayDeviceList(const Context& ctx, OVO_DISPLAY_DEVICE_LIST_DATA& block) {
    const auto devices = DisplayDeviceList(ctx);
    for (std::size_t slot = 0; slot < kOvoDisplayDeviceSlots; ++slot) {
        char* field = block.names[slot];
        const std::string& name = devices[slot];
        const std::size_t length = name.size() < kOvoDisplayDeviceNameBytes ? name.size() : kOvoDisplayDeviceNameBytes - 1;
        std::memcpy(field, name.data(), length);
        field[length] = '\0';
    }
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 86

Result GetAdapterName(const Context& ctx, OVO_ADAPTER_NAME_DATA& block) {
    auto payload = NewPayload<AdapterNameWire>();
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    block.value = payload.value;
    static_assert(sizeof block.name == sizeof payload.name && sizeof(char16_t) == 2);
    std::memcpy(block.name, payload.name, sizeof block.name);
    // A driver that fills all 128 units leaves no terminator; the last unit
    // gives way to one so that nobody reads past the field.
    if (std::char_traits<char16_t>::find(block.name, kOvoAdapterNameUnits, u'\0') == nullptr) {
        block.name[kOvoAdapterNameUnits - 1] = u'\0';
    }
    return Result::Ok();
}

}  // namespace kelp::driver
