// Row 11 Get (the 20,072-byte mode table) for a display whose monitor and
// display device list 500 or 1,000 modes, on the default simulated machine:
// time, platform calls, escapes and heap allocations per Get. Two ways to
// the list: the display alone (the driver is asked, escape 10) and the
// two-display extended desktop in force (the system is asked).
#include "bench/allocation_counter.h"
#include "kelpdev/kelpdev.h"
#include "service/driver_object.h"
#include "sim/machine.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace kelp {
namespace {

// The UID by which the fixture finds the display that gets the long mode list.
constexpr std::uint32_t kFirstUid = 0x01000100;

// `count` modes: sizes from 640 x 480 up, each at five rates and two depths.
std::vector<platform::DisplayMode> LongModeList(std::uint32_t count) {
    std::vector<platform::DisplayMode> modes;
    for (std::uint32_t size = 0; modes.size() < count; ++size) {
        for (const std::uint32_t rate : {50u, 60u, 72u, 75u, 85u}) {
            for (const std::uint32_t bits : {16u, 32u}) {
                platform::DisplayMode mode;
                mode.fields = platform::kDmBitsPerPel | platform::kDmPelsWidth | platform::kDmPelsHeight |
                              platform::kDmDisplayFrequency;
                mode.width = 640 + 32 * size;
                mode.height = 480 + 18 * size;
                mode.bitsPerPel = bits;
                mode.frequency = rate;
                modes.push_back(mode);
            }
        }
    }
    modes.resize(count);
    return modes;
}

struct Bench {
    explicit Bench(std::uint32_t modes) : machine(sim::Machine::Named("default")) {
        machine->kmd.logging = false;
        const std::vector<platform::DisplayMode> list = LongModeList(modes);
        if (sim::SimDisplay* display = machine->driverModel.FindDisplay(kFirstUid)) display->modes = list;
        // The system lists the same modes, so the monitor-limit rule walks
        // every raw mode and finds each one listed.
        machine->driverModel.displayDevices[0].modes = list;
        service::CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, reinterpret_cast<void**>(&driver));
        *block = OVO_ARRANGEMENT_MODE_TABLE_DATA{};
    }
    ~Bench() {
        if (driver != nullptr) driver->Release();
    }
    HRESULT Get(bool inForce) {
        if (inForce) {
            block->operatingMode = OVO_OPMODE_EXTENDED;
            block->masks[0] = 0x1;
            block->masks[1] = 0x2;
        } else {
            block->operatingMode = OVO_OPMODE_SINGLE;
            block->masks[0] = 0x1;
            block->masks[1] = 0;
        }
        GUID guid = OVO_GUID_ARRANGEMENT_MODE_TABLE;
        return driver->GetDeviceData(&guid, sizeof *block, reinterpret_cast<unsigned char*>(block.get()));
    }

    std::unique_ptr<sim::Machine> machine;
    driver::ProcessState process;
    IOVODriver* driver = nullptr;
    // Held on the heap and allocated once with the fixture, so the 20,072 bytes neither sit on the
    // stack nor count as an allocation per Get.
    std::unique_ptr<OVO_ARRANGEMENT_MODE_TABLE_DATA> block = std::make_unique<OVO_ARRANGEMENT_MODE_TABLE_DATA>();
};

void RunModeTable(benchmark::State& state, bool inForce) {
    Bench bench(static_cast<std::uint32_t>(state.range(0)));
    if (bench.driver == nullptr || FAILED(bench.Get(inForce)) || bench.block->count == 0) {
        state.SkipWithError("row 11 Get lists nothing on the default machine");
        return;
    }
    const std::uint64_t calls0 = bench.machine->platformCalls;
    const std::uint64_t escapes0 = bench.machine->kmd.received;
    const std::uint64_t allocations0 = bench::AllocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(bench.Get(inForce));
    const auto n = static_cast<double>(state.iterations());
    state.counters["modes_listed"] = bench.block->count;
    state.counters["platform_calls_per_get"] = static_cast<double>(bench.machine->platformCalls - calls0) / n;
    state.counters["escapes_per_get"] = static_cast<double>(bench.machine->kmd.received - escapes0) / n;
    state.counters["allocations_per_get"] = static_cast<double>(bench::AllocationCount() - allocations0) / n;
    state.counters["gets_per_second"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
}

void BM_GetModeTableLongList(benchmark::State& state) { RunModeTable(state, false); }
void BM_GetModeTableInForce(benchmark::State& state) { RunModeTable(state, true); }
BENCHMARK(BM_GetModeTableLongList)->Arg(500)->Arg(1000);
BENCHMARK(BM_GetModeTableInForce)->Arg(500)->Arg(1000);

}  // namespace
}  // namespace kelp
