// The configuration read on the default simulated machine: ReadCurrentConfig
// (what operation index 8 and every apply run first) and the structured
// GetCurrentSystemConfig with its FreePathInfo. Calls per second, escapes,
// platform calls and heap allocations per call.
#include "bench/allocation_counter.h"
#include "config/current_config.h"
#include "kelpdev/operations.h"
#include "platform/ole.h"
#include "service/driver_object.h"
#include "sim/machine.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace kelp {
namespace {

// A driver object on the default machine whose driver keeps no escape log.
struct ConfigBench {
    // The object is created here, outside the timed loops, and its HRESULT is dropped. A failure
    // shows as a null driver, which each benchmark tests first.
    ConfigBench() : machine(sim::Machine::Named("default")) {
        machine->kmd.logging = false;
        service::CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, reinterpret_cast<void**>(&driver));
    }
    ~ConfigBench() {
        // Runs before the members are destroyed, so the object is released while its machine and
        // process state are still there.
        if (driver != nullptr) driver->Release();
    }
    // Reaches behind the interface to the context that the config functions take. The cast is
    // unchecked: it relies on the driver being a COVODriver and must not be used before the null
    // test.
    config::Context ctx() { return static_cast<service::COVODriver*>(driver)->context(); }

    std::unique_ptr<sim::Machine> machine;
    driver::ProcessState process;
    IOVODriver* driver = nullptr;
};

// Divides the growth of each count since its baseline by the number of iterations. The baselines
// are read after the trial call, so setup and first-call work stay out: 500 more platform calls
// over 100 iterations give 5 per call.
void Report(benchmark::State& state, ConfigBench& bench, std::uint64_t calls0, std::uint64_t escapes0,
            std::uint64_t allocations0) {
    const auto n = static_cast<double>(state.iterations());
    state.counters["escapes_per_call"] = static_cast<double>(bench.machine->kmd.received - escapes0) / n;
    state.counters["platform_calls_per_call"] = static_cast<double>(bench.machine->platformCalls - calls0) / n;
    state.counters["allocations_per_call"] = static_cast<double>(bench::AllocationCount() - allocations0) / n;
    state.counters["calls_per_second"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
}

void BM_ReadCurrentConfig(benchmark::State& state) {
    ConfigBench bench;
    config::OVO_DISPLAY_CONFIG block{};
    // The null test comes first because ctx() goes through the driver pointer. The operating mode
    // is checked too, so that the timing is known to be of an extended desktop and not of some
    // other arrangement.
    if (bench.driver == nullptr || !config::ReadCurrentConfig(bench.ctx(), block) ||
        block.operatingMode != config::kOpModeExtended) {
        state.SkipWithError("the default machine's configuration cannot be read");
        return;
    }
    const std::uint64_t calls0 = bench.machine->platformCalls;
    const std::uint64_t escapes0 = bench.machine->kmd.received;
    const std::uint64_t allocations0 = bench::AllocationCount();
    for (auto _ : state) {
        // Each read starts from a zeroed block, as the trial read did, so no iteration sees the
        // answer of the one before.
        block = {};
        benchmark::DoNotOptimize(config::ReadCurrentConfig(bench.ctx(), block).hr());
    }
    Report(state, bench, calls0, escapes0, allocations0);
}
BENCHMARK(BM_ReadCurrentConfig);

// What a caller of operation index 8 pays, with the inventory refresh.
void BM_GetDeviceDataDisplayConfig(benchmark::State& state) {
    ConfigBench bench;
    alignas(8) config::OVO_DISPLAY_CONFIG block{};
    GUID guid = OVO_GUID_DISPLAY_CONFIG;
    // The lambda captures by reference and touches the driver only when called, so it can be
    // defined before the null test below.
    auto get = [&] {
        return bench.driver->GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    };
    // The trial call proves that the operation works and also takes any first-use cost out of the
    // counts.
    if (bench.driver == nullptr || FAILED(get())) {
        state.SkipWithError("row 8 Get fails on the default machine");
        return;
    }
    const std::uint64_t calls0 = bench.machine->platformCalls;
    const std::uint64_t escapes0 = bench.machine->kmd.received;
    const std::uint64_t allocations0 = bench::AllocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(get());
    Report(state, bench, calls0, escapes0, allocations0);
}
BENCHMARK(BM_GetDeviceDataDisplayConfig);

void BM_GetCurrentSystemConfig(benchmark::State& state) {
    ConfigBench bench;
    // One round is a call with its cleanup, so the time and the counts include both. Without the
    // cleanup the path data would pile up over the iterations.
    auto round = [&] {
        OVO_GET_CURRCONFIG_ARGS args{};
        const HRESULT hr = bench.driver->GetCurrentSystemConfig(OVO_GUID_CURRENT_SYSTEM_CONFIG, &args);
        // The arguments start zeroed, so the pointer is null unless the call filled it in. The
        // array is destroyed here by the caller, on a failed call as well, and FreePathInfo
        // follows in either case.
        if (args.systemTopology.pSafePathInfo != nullptr) SafeArrayDestroy(args.systemTopology.pSafePathInfo);
        bench.driver->FreePathInfo();
        return hr;
    };
    // The trial round cleans up after itself, so the baselines below start with nothing left over
    // from it.
    if (bench.driver == nullptr || FAILED(round())) {
        state.SkipWithError("GetCurrentSystemConfig fails on the default machine");
        return;
    }
    const std::uint64_t calls0 = bench.machine->platformCalls;
    const std::uint64_t escapes0 = bench.machine->kmd.received;
    const std::uint64_t allocations0 = bench::AllocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(round());
    Report(state, bench, calls0, escapes0, allocations0);
}
BENCHMARK(BM_GetCurrentSystemConfig);

}  // namespace
}  // namespace kelp
