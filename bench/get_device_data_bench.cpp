// GetDeviceData on a cheap row (the driver parameter block, row 60) on the
// default simulated machine: calls per second, platform calls, escapes and
// heap allocations per Get, and the service's time against the same kind of
// platform calls made directly.
#include "bench/allocation_counter.h"
#include "driver/escape.h"
#include "kelpdev/operations.h"
#include "platform/registry_key.h"
#include "service/driver_object.h"
#include "sim/machine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace kelp {
namespace {

using namespace kelp::platform;

constexpr char kParameter[] = "DisplayDeviceMode";

void PutName(driver::ByteView view, std::size_t offset) {
    for (std::size_t i = 0; i + 1 < sizeof kParameter; ++i) view.u16(offset + 2 * i) = static_cast<unsigned char>(kParameter[i]);
}

// A driver object on the default machine whose driver keeps no escape log,
// so that the machine's memory stays flat over millions of escapes.
struct Bench {
    Bench() : machine(sim::Machine::Named("default")) {
        machine->kmd.logging = false;
        service::CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, reinterpret_cast<void**>(&driver));
        // What the inventory refresh of every Get sets, for a service built
        // without one.
        if (driver != nullptr) static_cast<service::COVODriver*>(driver)->context().object().currentDeviceName = "\\\\.\\DISPLAY1";
        std::memset(block.data(), 0, block.size());
        block[24] = 5;  // category 5: the name as given
        PutName(driver::ByteView(block.data(), block.size()), 28);
    }
    ~Bench() {
        if (driver != nullptr) driver->Release();
    }
    HRESULT Get() {
        GUID guid = OVO_GUID_DRIVER_PARAMETER;
        return driver->GetDeviceData(&guid, static_cast<LONG>(block.size()), block.data());
    }

    std::unique_ptr<sim::Machine> machine;
    driver::ProcessState process;
    IOVODriver* driver = nullptr;
    alignas(8) std::array<unsigned char, 560> block{};
};

// What a Get asks of the platform, without the service: one enumeration of
// the display devices with their current settings, and per escape the
// transport's own calls (device context, adapter, the two switches, the
// escape on a ready packet). `escapes` is what a Get was measured to send.
void DirectEscapeCalls(sim::Machine& machine, driver::ProcessState& process, std::uint64_t escapes) {
    const auto entries = process.kernel.Lock()->entries;
    std::array<std::uint8_t, 16 + 146> packet{};
    for (std::uint64_t i = 0; i < escapes; ++i) {
        const DcHandle dc = machine.deviceContexts().CreateDC(nullptr, "\\\\.\\DISPLAY1");
        AdapterHandle adapter = 0;
        machine.kernelThunks().OpenAdapterFromHdc(entries[driver::KernelThunk::OpenAdapterFromHdc], dc, &adapter);
        {
            const RegKey key = RegKey::Open(machine.registry(), kHkeyLocalMachine, driver::kServiceKey, kKeyRead);
            benchmark::DoNotOptimize(key.ReadDword("AdapterType"));
            benchmark::DoNotOptimize(key.ReadDword("GPUSwitchInProgress"));
        }
        std::memset(packet.data(), 0, packet.size());
        driver::ByteView view(packet.data(), packet.size());
        view.u32(0) = 146;
        view.u32(8) = 1;
        view.u32(16) = 19;
        view.u16(20) = 1;
        PutName(driver::ByteView(packet.data() + 16, 146), 6);
        view.u32(4) = driver::EscapeChecksum(packet.data() + 16, 146);
        machine.kernelThunks().Escape(entries[driver::KernelThunk::Escape], adapter, packet.data(),
                                      static_cast<std::uint32_t>(packet.size()));
        machine.kernelThunks().CloseAdapter(entries[driver::KernelThunk::CloseAdapter], adapter);
        machine.deviceContexts().DeleteDC(dc);
    }
}

// The refresh's own platform work: one enumeration into the ten slots, then
// the current-mode query of each device that a later device could change
// places with (each asked once; placeholders never).
void DirectInventoryCalls(sim::Machine& machine) {
    DisplayDevices& displays = machine.displayDevices();
    std::array<std::string, 10> slots;
    std::size_t filled = 0;
    DisplayDevice device;
    for (std::uint32_t index = 0; index < slots.size() && displays.EnumDisplayDevice(index, &device); ++index) {
        slots[filled++] = device.name;
    }
    std::array<int, 10> known{};
    DisplayMode mode;
    const auto hasMode = [&](std::size_t slot) {
        if (known[slot] == 0) {
            known[slot] = displays.EnumDisplaySettings(slots[slot].c_str(), kEnumCurrentSettings, true, &mode) ? 1 : 2;
        }
        return known[slot] == 1;
    };
    for (std::size_t k = 1; k + 1 < filled; ++k) {
        if (hasMode(k)) continue;
        for (std::size_t j = k + 1; j < filled; ++j) benchmark::DoNotOptimize(hasMode(j));
    }
}

// `tableUses` waits on and releases the translation-table mutex that often.
void DirectCalls(sim::Machine& machine, driver::ProcessState& process, KernelHandle mutex,
                 std::uint64_t escapes, int tableUses) {
    DirectInventoryCalls(machine);
    for (int i = 0; i < tableUses; ++i) {
        benchmark::DoNotOptimize(machine.kernelObjects().WaitFor(mutex, 10000));
        machine.kernelObjects().ReleaseMutex(mutex);
    }
    DirectEscapeCalls(machine, process, escapes);
}

void BM_GetDeviceDataDriverParameter(benchmark::State& state) {
    Bench bench;
    if (bench.driver == nullptr || FAILED(bench.Get())) {
        state.SkipWithError("row 60 Get fails on the default machine");
        return;
    }
    const std::uint64_t calls0 = bench.machine->platformCalls;
    const std::uint64_t escapes0 = bench.machine->kmd.received;
    const std::uint64_t allocations0 = bench::AllocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(bench.Get());
    const auto serviceNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const auto n = static_cast<double>(state.iterations());
    const double escapes = static_cast<double>(bench.machine->kmd.received - escapes0) / n;
    state.counters["platform_calls_per_get"] = static_cast<double>(bench.machine->platformCalls - calls0) / n;
    state.counters["escapes_per_get"] = escapes;
    state.counters["allocations_per_get"] = static_cast<double>(bench::AllocationCount() - allocations0) / n;
    state.counters["gets_per_second"] = benchmark::Counter(n, benchmark::Counter::kIsRate);

    // The same platform work made directly, for the overhead ratio. A Get
    // on this machine looks into the translation table twice: whether it is
    // filled, and the mask of Display1's recorded UID.
    const auto perGetEscapes = static_cast<std::uint64_t>(escapes + 0.5);
    constexpr int kTableUsesPerGet = 2;
    const KernelHandle mutex = static_cast<service::COVODriver*>(bench.driver)->context().object().xlateMutex;
    constexpr int kDirectRounds = 2000;
    const std::uint64_t directAllocations0 = bench::AllocationCount();
    const std::uint64_t directCalls0 = bench.machine->platformCalls;
    const auto directStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kDirectRounds; ++i) {
        DirectCalls(*bench.machine, bench.process, mutex, perGetEscapes, kTableUsesPerGet);
    }
    // Equal to platform_calls_per_get when the direct round makes the Get's calls.
    state.counters["direct_platform_calls_per_get"] =
        static_cast<double>(bench.machine->platformCalls - directCalls0) / kDirectRounds;
    state.counters["direct_allocations_per_get"] =
        static_cast<double>(bench::AllocationCount() - directAllocations0) / kDirectRounds;
    const auto directNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - directStart).count() /
        kDirectRounds;
    state.counters["direct_ns_per_get"] = directNs;
    state.counters["service_over_direct"] = directNs > 0 ? (serviceNs / n) / directNs : 0;
}
BENCHMARK(BM_GetDeviceDataDriverParameter);

// One escape's platform calls made directly: what the transport adds to
// them shows against BM_SendDriverEscape (time and allocations).
void BM_DirectEscapeCalls(benchmark::State& state) {
    Bench bench;
    const std::uint64_t calls0 = bench.machine->platformCalls;
    const std::uint64_t allocations0 = bench::AllocationCount();
    for (auto _ : state) DirectEscapeCalls(*bench.machine, bench.process, 1);
    const auto n = static_cast<double>(state.iterations());
    state.counters["platform_calls"] = static_cast<double>(bench.machine->platformCalls - calls0) / n;
    state.counters["allocations"] = static_cast<double>(bench::AllocationCount() - allocations0) / n;
}
BENCHMARK(BM_DirectEscapeCalls);

// The transport alone: one escape 19 read, no inventory refresh.
void BM_SendDriverEscape(benchmark::State& state) {
    Bench bench;
    const config::Context object = static_cast<service::COVODriver*>(bench.driver)->context();
    object.object().currentDeviceName = "\\\\.\\DISPLAY1";
    const std::uint64_t calls0 = bench.machine->platformCalls;
    const std::uint64_t allocations0 = bench::AllocationCount();
    for (auto _ : state) {
        driver::EscapePayload<146> payload(19);
        payload.u16(4) = 1;
        PutName(payload.view(), 6);
        benchmark::DoNotOptimize(driver::SendEscape(object, payload));
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["platform_calls"] = static_cast<double>(bench.machine->platformCalls - calls0) / n;
    state.counters["allocations"] = static_cast<double>(bench::AllocationCount() - allocations0) / n;
}
BENCHMARK(BM_SendDriverEscape);

}  // namespace
}  // namespace kelp

BENCHMARK_MAIN();
