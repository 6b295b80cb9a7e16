// Row 8 Put on the default simulated machine: a configuration equal to the
// current one (compared, not applied) and a changed one (the second monitor
// switching between two modes, applied through SetDisplayConfig each time).
// Puts per second, escapes, platform calls and heap allocations per Put.
#include "bench/allocation_counter.h"
#include "kelpdev/operations.h"
#include "service/driver_object.h"
#include "sim/machine.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace kelp {
namespace {

// The fixture of both benchmarks: a named simulated machine, a driver object made on it, and Get
// and Put of the whole display configuration block. The result of CreateDriverObject is not kept,
// so a benchmark must test the driver pointer for null before its first Get or Put.
struct ApplyBench {
    ApplyBench() : machine(sim::Machine::Named("default")) {
        machine->kmd.logging = false;
        // A recorded list of SetDisplayConfig calls would grow with each applied Put, adding
        // allocations and memory to the figures. CheckedPut turns recording on for one call only.
        machine->simDisplayConfig().recordCalls = false;
        service::CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, reinterpret_cast<void**>(&driver));
    }
    ~ApplyBench() {
        // The release runs in the destructor body, before the members go, so the machine and the
        // process state still exist while the driver object is torn down.
        if (driver != nullptr) driver->Release();
    }
    HRESULT Get(OVO_DISPLAY_CONFIG& block) {
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        return driver->GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    }
    HRESULT Put(OVO_DISPLAY_CONFIG& block) {
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        return driver->PutDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    }
    // One recorded Put before timing, so that a benchmark measures what it
    // says: how many SetDisplayConfig calls it made, or -1 when it failed.
    int CheckedPut(const OVO_DISPLAY_CONFIG& request) {
        auto& os = machine->simDisplayConfig();
        os.recordCalls = true;
        os.setCalls.clear();
        // The request stays const and the Put works on a copy, so whatever is written back lands
        // in the copy, where the header is read below.
        alignas(8) OVO_DISPLAY_CONFIG block = request;
        const HRESULT hr = Put(block);
        os.recordCalls = false;
        const auto sets = static_cast<int>(os.setCalls.size());
        os.setCalls.clear();
        // The header is tested as well as the HRESULT, because an apply can answer S_OK and leave
        // its error in the header. A good Put gives 0 when nothing was applied and 1 when the
        // change took one call.
        return FAILED(hr) || block.header.ErrorOccured != 0 ? -1 : sets;
    }

    std::unique_ptr<sim::Machine> machine;
    driver::ProcessState process;
    IOVODriver* driver = nullptr;
};

// Turns totals into figures per Put: each baseline was read after the setup and the checked Puts,
// so these are not counted. With 1000 iterations and 3000 more escapes than the baseline,
// escapes_per_put is 3.
void Report(benchmark::State& state, ApplyBench& bench, std::uint64_t calls0, std::uint64_t escapes0,
            std::uint64_t allocations0) {
    const auto n = static_cast<double>(state.iterations());
    state.counters["escapes_per_put"] = static_cast<double>(bench.machine->kmd.received - escapes0) / n;
    state.counters["platform_calls_per_put"] = static_cast<double>(bench.machine->platformCalls - calls0) / n;
    state.counters["allocations_per_put"] = static_cast<double>(bench::AllocationCount() - allocations0) / n;
    state.counters["puts_per_second"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
}

void BM_PutUnchangedConfiguration(benchmark::State& state) {
    ApplyBench bench;
    alignas(8) OVO_DISPLAY_CONFIG current{};
    if (bench.driver == nullptr || FAILED(bench.Get(current))) {
        state.SkipWithError("row 8 Get fails on the default machine");
        return;
    }
    // Zero is the one good answer here: 1 or more means the block was applied, and -1 that it
    // failed.
    if (bench.CheckedPut(current) != 0) {
        state.SkipWithError("an unchanged configuration was applied or refused");
        return;
    }
    const std::uint64_t calls0 = bench.machine->platformCalls;
    const std::uint64_t escapes0 = bench.machine->kmd.received;
    const std::uint64_t allocations0 = bench::AllocationCount();
    for (auto _ : state) {
        // Put takes a block it may change, so each iteration starts from a fresh copy. The copy is
        // part of the measured time.
        alignas(8) OVO_DISPLAY_CONFIG block = current;
        benchmark::DoNotOptimize(bench.Put(block));
    }
    Report(state, bench, calls0, escapes0, allocations0);
}
BENCHMARK(BM_PutUnchangedConfiguration);

void BM_PutChangedConfiguration(benchmark::State& state) {
    ApplyBench bench;
    alignas(8) OVO_DISPLAY_CONFIG current{};
    if (bench.driver == nullptr || FAILED(bench.Get(current))) {
        state.SkipWithError("row 8 Get fails on the default machine");
        return;
    }
    // The second monitor between 1280 x 1024 and 1024 x 768, both at 75 Hz.
    OVO_DISPLAY_CONFIG modes[2] = {current, current};
    modes[1].paths[1].width = 1024;
    modes[1].paths[1].height = 768;
    // Width and right edge have to agree, so the edge is derived from the unchanged left: a left
    // of 1280 gives a right of 2304.
    modes[1].paths[1].right = modes[1].paths[1].left + 1024;
    modes[1].paths[1].bottom = 768;
    alignas(8) OVO_DISPLAY_CONFIG readBack{};
    // Both directions are tried before timing, and the size is read back to show that the change
    // took hold. The order matters: ending with modes[0] leaves the machine in the state from
    // which modes[1] is a change.
    if (bench.CheckedPut(modes[1]) != 1 || FAILED(bench.Get(readBack)) || readBack.paths[1].width != 1024 ||
        bench.CheckedPut(modes[0]) != 1) {
        state.SkipWithError("the change is not applied once per Put");
        return;
    }
    const std::uint64_t calls0 = bench.machine->platformCalls;
    const std::uint64_t escapes0 = bench.machine->kmd.received;
    const std::uint64_t allocations0 = bench::AllocationCount();
    // Starts with modes[1] because the last checked Put left modes[0] in force. Starting at 0
    // would make the first Put an unchanged one.
    std::size_t next = 1;
    for (auto _ : state) {
        alignas(8) OVO_DISPLAY_CONFIG block = modes[next];
        if (FAILED(bench.Put(block))) {
            state.SkipWithError("the change was refused");
            return;
        }
        // Flips between 1 and 0, so that no Put repeats the configuration before it.
        next ^= 1;
    }
    Report(state, bench, calls0, escapes0, allocations0);
}
BENCHMARK(BM_PutChangedConfiguration);

}  // namespace
}  // namespace kelp
