#include "driver/escape.h"

#include "driver/context.h"
#include "driver/escape_trace.h"
#include "platform/registry_key.h"
#include "wire/escape.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace kelp::driver {

using namespace kelp::platform;
using driver::KernelThunk;

namespace {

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
        size_ = prefix + sizeof(EscapeHeaderWire) + payloadSize;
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
    std::uint8_t* prefix() const noexcept { return bytes_; }
    std::uint8_t* header() const noexcept { return bytes_ + prefix_; }
    std::uint8_t* payload() const noexcept { return bytes_ + prefix_ + sizeof(EscapeHeaderWire); }

private:
    // Left uninitialised: every byte of a packet is written before it is sent.
    std::array<std::uint8_t, kStackPacketSize + kRoutingGuid.size() + sizeof(EscapeHeaderWire)> stack_;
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
    switches.adapterType = key.ReadDword(kAdapterTypeValue).value_or(0);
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
    const auto& entries = ctx.object().kernelEntries;
    KernelThunks& thunks = platform.kernelThunks();

    if (size < 0 || (payload == nullptr && size != 0)) {
        platform.thread().SetLastError(kErrorInvalidParameter);
        return Outcome(ctx, false);
    }
    const auto payloadSize = static_cast<std::uint32_t>(size);

    // The framing depends on the inventory's adapter kind and the registry.
    const TransportSwitches switches = ReadSwitches(platform.registry());
    const std::uint8_t* prefix = nullptr;
    std::size_t prefixSize = 0;
    EscapeFraming framing = EscapeFraming::Plain;
    if (ctx.object().adapterKind == kAdapterThirdVendor) {
        prefix = kRoutingGuid.data();
        prefixSize = kRoutingGuid.size();
        framing = EscapeFraming::GuidPrefixed;
    } else if (ctx.object().adapterKind == kAdapterSecondVendor && switches.adapterType == 1) {
        prefix = kRoutingTag.data();
        prefixSize = kRoutingTag.size();
        framing = EscapeFraming::Tagged;
    }
    tracer.Framed(framing);

    Packet packet;
    if (!packet.Allocate(prefixSize, payloadSize)) {
        platform.thread().SetLastError(kErrorNotEnoughMemory);
        return Outcome(ctx, false);
    }

    // Only errors raised from here on describe this escape.
    platform.thread().SetLastError(kErrorSuccess);
    ScopedAdapter adapter(thunks, entries[KernelThunk::CloseAdapter]);
    adapter.handle = open();

    if (prefixSize != 0) std::memcpy(packet.prefix(), prefix, prefixSize);
    const EscapeHeaderWire head{payloadSize, EscapeChecksum(payload, payloadSize), kEscapeHeaderKind, 0};
    std::memcpy(packet.header(), &head, sizeof head);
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
    void* openEntry = ctx.object().kernelEntries[KernelThunk::OpenAdapterFromDeviceName];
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
            ctx.object().kernelEntries[KernelThunk::OpenAdapterFromHdc], dc.get(), &handle);
        return handle;
    });
}

Result SendInterfaceEscape(const Context& ctx, std::uint32_t code, std::int32_t size, void* payload) {
    EscapeTracer tracer(ctx.platform(), EscapeRoute::AdapterInterface, code, size);
    if (SimulatorAnswered(ctx, code, payload, tracer)) return Result::Ok();
    return Transmit(ctx, code, size, payload, tracer, [&] { return OpenMakerAdapterInterface(ctx); });
}

}  // namespace kelp::driver
