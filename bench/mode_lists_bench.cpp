// Row 11 Get (the 20,072-byte mode table) for a display whose driver lists
// 500 modes, on the default simulated machine: time, platform calls,
// escapes and heap allocations per Get.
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

// 500 modes: 50 sizes from 640 x 480 up, each at five rates and two depths.
std::vector<platform::DisplayMode> LongModeList() {
    // 50 sizes times 5 rates times 2 depths make the 500 entries. Width grows by 32 and height by
    // 18 per step, so the last size, step 49, is 2208 x 1362.
    std::vector<platform::DisplayMode> modes;
    for (std::uint32_t size = 0; size < 50; ++size) {
        for (const std::uint32_t rate : {50u, 60u, 72u, 75u, 85u}) {
            for (const std::uint32_t bits : {16u, 32u}) {
                platform::DisplayMode mode;
                // The fields mask says which members of the mode are filled in, so it has to name
                // the four set below.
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
    return modes;
}

// The fixture: a machine with one display's mode list replaced, a driver object on it, and one
// table block that is reused by each Get.
struct Bench {
    Bench() : machine(sim::Machine::Named("default")) {
        machine->kmd.logging = false;
        // The list is replaced before the driver object is created, so the service meets the long
        // list from its start. If no display has the UID, the machine's own list stays.
        if (sim::SimDisplay* display = machine->driverModel.FindDisplay(kFirstUid)) display->modes = LongModeList();
        service::CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, reinterpret_cast<void**>(&driver));
        *block = OVO_ARRANGEMENT_MODE_TABLE_DATA{};
    }
    ~Bench() {
        if (driver != nullptr) driver->Release();
    }
    HRESULT Get() {
        // The display alone: not the arrangement in force, so the driver is
        // asked (escape 10) and its answer filtered.
        block->operatingMode = OVO_OPMODE_SINGLE;
        // The request fields are set again before each call because the same block carries the
        // request in and the table out.
        block->masks[0] = 0x1;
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

void BM_GetModeTableLongList(benchmark::State& state) {
    Bench bench;
    // An empty table would make a fast but meaningless Get, so a count of zero stops the benchmark
    // just as a failure does.
    if (bench.driver == nullptr || FAILED(bench.Get()) || bench.block->count == 0) {
        state.SkipWithError("row 11 Get lists nothing on the default machine");
        return;
    }
    const std::uint64_t calls0 = bench.machine->platformCalls;
    const std::uint64_t escapes0 = bench.machine->kmd.received;
    const std::uint64_t allocations0 = bench::AllocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(bench.Get());
    const auto n = static_cast<double>(state.iterations());
    // The count left by the last Get, not divided by the iterations: it tells how many of the
    // driver's 500 modes got through the filter.
    state.counters["modes_listed"] = bench.block->count;
    state.counters["platform_calls_per_get"] = static_cast<double>(bench.machine->platformCalls - calls0) / n;
    state.counters["escapes_per_get"] = static_cast<double>(bench.machine->kmd.received - escapes0) / n;
    state.counters["allocations_per_get"] = static_cast<double>(bench::AllocationCount() - allocations0) / n;
    state.counters["gets_per_second"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetModeTableLongList);

}  // namespace
}  // namespace kelp
