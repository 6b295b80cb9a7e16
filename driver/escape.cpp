#include "driver/escape.h"

#include "driver/escape_trace.h"
#include "platform/registry_key.h"
#include "driver/context.h"
#include "driver/error_header.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace kelp::driver {

using namespace kelp::platform;
using driver::KernelThunk;

namespace {

constexpr std::uint32_t kHeaderSize = 16;
constexpr std::uint32_t kHeaderKind = 1;

// The drivers behind the other vendors' adapters of a switchable-graphics
// system pass a packet on to ours only when it opens with one of these.
constexpr std::uint8_t kRoutingTag[10] = {0xa4, 0x02, 0x4e, 0x05, 0x5d, 0xf2, 0x4a, 0xcd, 0xb7, 0x58};
// {0BE462F4-5FD0-4F5F-A9BA-6BE25CBBF93E} in its binary form.
constexpr std::uint8_t kRoutingGuid[16] = {0xf4, 0x62, 0xe4, 0x0b, 0xd0, 0x5f, 0x5f, 0x4f,
                                           0xa9, 0xba, 0x6b, 0xe2, 0x5c, 0xbb, 0xf9, 0x3e};

// Adapter kinds of the display inventory that choose a framing.
constexpr std::uint32_t kAdapterKindSecondVendor = 2;
constexpr std::uint32_t kAdapterKindThirdVendor = 3;

// Payloads up to this size (the parameter store's binary escape is the
// largest common one) are framed on the stack, so that an escape costs no
// heap allocation.
constexpr std::size_t kStackPacketSize = 4096;

// The maker's vendor ID as device interface paths spell it.
constexpr const char* kVendorInPath[] = {"ven_7a5c", "VEN_7A5C"};
constexpr std::size_t kMaxDevicePathUnits = 255;
// The device information set gives no count, and a member whose path cannot
// be read is skipped; an enumeration that keeps failing without ever saying
// "no more items" still has to end. No machine has this many adapters.
constexpr std::uint32_t kMaxAdapterInterfaces = 1024;

bool IsDisplayDriverName(const std::string& name) {
    static constexpr char kDisplay[] = "DISPLAY";
    if (name.size() != sizeof kDisplay - 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        if (c != kDisplay[i]) return false;
    }
    return true;
}

// The packet: routing prefix (if any), header, payload, in one buffer.
class Packet {
public:
    bool Allocate(std::size_t prefix, std::size_t payloadSize) {
        prefix_ = prefix;
        size_ = prefix + kHeaderSize + payloadSize;
        if (size_ <= stack_.size()) {
            bytes_ = stack_.data();
        } else {
            heap_.reset(new (std::nothrow) std::uint8_t[size_]);
            bytes_ = heap_.get();
        }
        return bytes_ != nullptr;
    }
    std::uint8_t* data() const noexcept { return bytes_; }
    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(size_); }
    ByteView prefix() const noexcept { return {bytes_, prefix_}; }
    ByteView header() const noexcept { return {bytes_ + prefix_, kHeaderSize}; }
    std::uint8_t* payload() const noexcept { return bytes_ + prefix_ + kHeaderSize; }

private:
    // Left uninitialised: every byte of a packet is written before it is sent.
    std::array<std::uint8_t, kStackPacketSize + sizeof(kRoutingGuid) + kHeaderSize> stack_;
    std::unique_ptr<std::uint8_t[]> heap_;
    std::uint8_t* bytes_ = nullptr;
    std::size_t prefix_ = 0;
    std::size_t size_ = 0;
};

// Closes the adapter handle at scope end.
class ScopedAdapter {
public:
    ScopedAdapter(KernelThunks& thunks, void* closeEntry) : thunks_(thunks), closeEntry_(closeEntry) {}
    ~ScopedAdapter() {
        if (handle != 0) thunks_.CloseAdapter(closeEntry_, handle);
    }
    ScopedAdapter(const ScopedAdapter&) = delete;
    ScopedAdapter& operator=(const ScopedAdapter&) = delete;
    AdapterHandle handle = 0;

private:
    KernelThunks& thunks_;
    void* closeEntry_;
};

// The two switches of the service key, re-read for every escape so that a
// GPU switch or an adapter change takes effect at once.
struct TransportSwitches {
    std::uint32_t adapterType = 0;
    std::uint32_t gpuSwitchInProgress = 0;
};

TransportSwitches ReadSwitches(Registry& registry) {
    TransportSwitches switches;
    const RegKey key = RegKey::Open(registry, kHkeyLocalMachine, kServiceKey, kKeyRead);
    if (!key) return switches;
    switches.adapterType = key.ReadDword("AdapterType").value_or(0);
    switches.gpuSwitchInProgress = key.ReadDword("GPUSwitchInProgress").value_or(0);
    return switches;
}

bool PassesDuringGpuSwitch(std::uint32_t code) { return code == kEscapeGpuSwitchBegin || code == kEscapeGpuSwitchEnd; }

// The escape's outcome, taken once at the end of every escape.
Result Outcome(const Context& ctx, bool succeeded) {
    if (succeeded) return Result::Ok();
    return Result::SystemFailure(ctx.platform().thread().GetLastError());
}

// The part both transports share: frame, send, copy back, report. `open`
// finds and opens the adapter (after the last error was cleared).
template <typename OpenAdapter>
Result Transmit(const Context& ctx, std::uint32_t code, std::int32_t size, void* payload, EscapeTracer& tracer,
                OpenAdapter open) {
    Platform& platform = ctx.platform();
    const auto& entries = ctx.process().kernelEntries;
    KernelThunks& thunks = platform.kernelThunks();

    if (size < 0 || (payload == nullptr && size != 0)) {
        platform.thread().SetLastError(kErrorInvalidParameter);
        return Outcome(ctx, false);
    }
    const auto payloadSize = static_cast<std::uint32_t>(size);

    // The framing depends on the inventory's adapter kind and the registry.
    const TransportSwitches switches = ReadSwitches(platform.registry());
    std::size_t prefixSize = 0;
    if (ctx.object().adapterKind == kAdapterKindThirdVendor) {
        prefixSize = sizeof(kRoutingGuid);
    } else if (ctx.object().adapterKind == kAdapterKindSecondVendor && switches.adapterType == 1) {
        prefixSize = sizeof(kRoutingTag);
    }
    tracer.Framed(prefixSize == sizeof(kRoutingGuid) ? EscapeFraming::GuidPrefixed
                  : prefixSize == sizeof(kRoutingTag) ? EscapeFraming::Tagged
                                                      : EscapeFraming::Plain);

    Packet packet;
    if (!packet.Allocate(prefixSize, payloadSize)) {
        platform.thread().SetLastError(kErrorNotEnoughMemory);
        return Outcome(ctx, false);
    }

    // Only errors raised from here on describe this escape.
    platform.thread().SetLastError(kErrorSuccess);
    ScopedAdapter adapter(thunks, entries[KernelThunk::CloseAdapter]);
    adapter.handle = open();

    if (prefixSize == sizeof(kRoutingGuid)) {
        packet.prefix().copyFrom(0, kRoutingGuid, sizeof(kRoutingGuid));
    } else if (prefixSize == sizeof(kRoutingTag)) {
        packet.prefix().copyFrom(0, kRoutingTag, sizeof(kRoutingTag));
    }
    const ByteView head = packet.header();
    head.u32(0) = payloadSize;
    head.u32(4) = EscapeChecksum(payload, payloadSize);
    head.u32(8) = kHeaderKind;
    head.u32(12) = 0;
    if (payloadSize != 0) std::memcpy(packet.payload(), payload, payloadSize);

    bool succeeded = false;
    if (switches.gpuSwitchInProgress != 1 || PassesDuringGpuSwitch(code)) {
        const NtStatus status = thunks.Escape(entries[KernelThunk::Escape], adapter.handle, packet.data(), packet.size());
        tracer.Sent(status);
        succeeded = status == kStatusSuccess;
    } else {
        tracer.Blocked();
    }
    // Whatever the driver wrote, exactly the payload's own bytes go back, and
    // only when the driver accepted the packet.
    if (succeeded && payloadSize != 0) std::memcpy(payload, packet.payload(), payloadSize);
    return Outcome(ctx, succeeded);
}

// The first present adapter interface of the maker's vendor ID that opens.
AdapterHandle OpenMakerAdapterInterface(const Context& ctx) {
    Platform& platform = ctx.platform();
    void* openEntry = ctx.process().kernelEntries[KernelThunk::OpenAdapterFromDeviceName];
    DeviceInterfaces& interfaces = platform.deviceInterfaces();
    const ScopedDeviceInfoSet set(interfaces);
    if (set.get() == 0) return 0;
    std::string path;
    for (std::uint32_t index = 0; index < kMaxAdapterInterfaces; ++index) {
        const std::uint32_t error = interfaces.InterfacePath(set.get(), index, &path);
        if (error == kErrorNoMoreItems || error == kErrorInvalidHandle) break;
        if (error != kErrorSuccess) continue;
        bool maker = false;
        for (const char* vendor : kVendorInPath) maker = maker || path.find(vendor) != std::string::npos;
        if (!maker || openEntry == nullptr) continue;

        std::array<char16_t, kMaxDevicePathUnits + 1> wide{};
        const std::size_t units = path.size() < kMaxDevicePathUnits ? path.size() : kMaxDevicePathUnits;
        for (std::size_t i = 0; i < units; ++i) wide[i] = static_cast<unsigned char>(path[i]);
        AdapterHandle handle = 0;
        if (platform.kernelThunks().OpenAdapterFromDeviceName(openEntry, wide.data(), &handle) >= 0) return handle;
    }
    return 0;
}

// The simulator library answers in place of the driver; what it declines goes
// on to the driver. Its answer leaves the header alone.
bool SimulatorAnswered(const Context& ctx, std::uint32_t code, void* payload, EscapeTracer& tracer) {
    const auto& simulator = ctx.object().simulator;
    if (!simulator.enabled() || simulator.doEsc == nullptr || payload == nullptr) return false;
    const int answer = simulator.doEsc(code, payload);
    tracer.Hook(answer);
    return answer == 0;
}

}  // namespace

std::uint32_t EscapeChecksum(const void* payload, std::uint32_t size) noexcept {
    const auto* bytes = static_cast<const std::uint8_t*>(payload);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; size - i >= 4; i += 4) {
        sum += static_cast<std::uint32_t>(bytes[i]) | static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[i + 2]) << 16 | static_cast<std::uint32_t>(bytes[i + 3]) << 24;
    }
    return sum;
}

HRESULT ReportEscape(const Result& result, OVODriver_ERROR* header) noexcept {
    if (result) {
        if (header != nullptr) ReportSuccess(header);
        return S_OK;
    }
    // An earlier classification in the header stays when the system gave a
    // reason.
    if (header != nullptr) ReportSystemFailure(header, result.lastError());
    return result.hr();
}

platform::ScopedDc OpenCurrentDeviceContext(const Context& ctx) {
    const std::string& name = ctx.object().currentDeviceName;
    const bool display = IsDisplayDriverName(name);
    return platform::ScopedDc(ctx.platform().deviceContexts(), display ? "DISPLAY" : nullptr,
                              display ? nullptr : name.c_str());
}

Result SendDriverEscape(const Context& ctx, std::uint32_t code, std::int32_t size, void* payload) {
    EscapeTracer tracer(ctx.platform(), EscapeRoute::DisplayDevice, code, size);
    if (SimulatorAnswered(ctx, code, payload, tracer)) return Result::Ok();
    const ScopedDc dc = OpenCurrentDeviceContext(ctx);
    return Transmit(ctx, code, size, payload, tracer, [&] {
        // The open's status is not looked at: a failed open leaves the
        // handle 0, and the escape on it fails.
        AdapterHandle handle = 0;
        (void)ctx.platform().kernelThunks().OpenAdapterFromHdc(
            ctx.process().kernelEntries[KernelThunk::OpenAdapterFromHdc], dc.get(), &handle);
        return handle;
    });
}

Result SendInterfaceEscape(const Context& ctx, std::uint32_t code, std::int32_t size, void* payload) {
    EscapeTracer tracer(ctx.platform(), EscapeRoute::AdapterInterface, code, size);
    if (SimulatorAnswered(ctx, code, payload, tracer)) return Result::Ok();
    return Transmit(ctx, code, size, payload, tracer, [&] { return OpenMakerAdapterInterface(ctx); });
}

}  // namespace kelp::driver
