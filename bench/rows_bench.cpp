// Every built row of the handler table on the default simulated machine: each
// Get, and each Put (every row runs on its own copy of the machine, so a Put
// changes nothing the next row sees). Per call: time, escapes, platform
// calls, the service's own heap allocations (those made inside platform
// calls are the simulator's and are counted apart), and the ratio of the
// call's time to the time of the same platform calls made straight against
// the machine, without the service (recorded from one call and replayed).
//
//   build/bench/kelp_bench --benchmark_filter=BM_Row --benchmark_counters_tabular=true
//
// The block is the row's size, zero-filled but for a few inputs that keep a
// row from refusing at once (a display, an operating mode); the label shows
// the HRESULT the call answers.
#include "bench/allocation_counter.h"
#include "bench/replay_platform.h"
#include "kelpdev/kelpdev.h"
#include "platform/ole.h"
#include "service/catalog.h"
#include "service/driver_object.h"
#include "service/handlers.h"
#include "sim/machine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kelp {
namespace {

using service::Direction;

// The inputs a zero-filled block of a row is given, as (offset, u32) pairs.
struct Input {
    int row;
    std::uint32_t offset;
    std::uint32_t value;
};
constexpr Input kInputs[] = {
    {6, 24, 0x1},  {7, 24, 0x1},  {9, 24, 0x1},  {11, 28, 0x1},  {11, 32, 0x1},  {12, 24, 0x1},  {13, 24, 0x1},
    {14, 24, 0x1}, {17, 24, 0x1}, {18, 24, 0x1}, {20, 24, 0x1},  {22, 24, 0x1},  {37, 24, 0x1},  {37, 28, 0x1},
    {44, 24, 0x1}, {47, 24, 0x1}, {49, 24, 0x1}, {50, 24, 0x1},  {75, 24, 0x1},  {75, 28, 0x1},  {91, 24, 0x1},
};

// The driver parameter block (row 60) names its parameter in UTF-16.
constexpr int kParameterRow = 60;

const sim::MachineSnapshot& DefaultMachine() {
    static const sim::MachineSnapshot snapshot = [] {
        auto machine = sim::Machine::Named("default");
        machine->kmd.logging = false;
        return sim::MachineSnapshot(std::move(machine));
    }();
    return snapshot;
}

// One driver object straight on the machine, timed; another through the
// recording platform, for the allocations and the replay. Each has its own
// process, so neither shares what the other has fetched.
struct RowBench {
    RowBench(int row, Direction direction, std::uint32_t size)
        : row(row), direction(direction), machine(DefaultMachine().NewMachine()), platform(*machine),
          storage((size + 7) / 8 + 1), size(size) {
        machine->kmd.logging = false;
        service::CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, reinterpret_cast<void**>(&timed));
        service::CreateDriverObject(platform, recordedProcess, nullptr, IID_IOVODriver,
                                    reinterpret_cast<void**>(&recorded));
        input.assign(std::min<std::size_t>(size, 512), 0);
        for (const Input& in : kInputs) {
            if (in.row == row && in.offset + 4 <= input.size()) std::memcpy(input.data() + in.offset, &in.value, 4);
        }
        if (row == kParameterRow) {
            // Category 5, the name as given: "DisplayDeviceMode".
            input[24] = 5;
            const char name[] = "DisplayDeviceMode";
            for (std::size_t i = 0; i + 1 < sizeof name; ++i) input[28 + 2 * i] = static_cast<unsigned char>(name[i]);
        }
        std::memset(storage.data(), 0, storage.size() * 8);
    }
    ~RowBench() {
        if (timed != nullptr) timed->Release();
        if (recorded != nullptr) recorded->Release();
    }
    HRESULT Call(IOVODriver* driver) {
        // The inputs again: a Get writes its answer over the block.
        std::memcpy(block(), input.data(), input.size());
        GUID guid = service::kOperationCatalog[static_cast<std::size_t>(row)].guid;
        const HRESULT hr = direction == Direction::Get ? driver->GetDeviceData(&guid, static_cast<LONG>(size), block())
                                                       : driver->PutDeviceData(&guid, static_cast<LONG>(size), block());
        // Row 1 hands out the device name as a BSTR, the caller's to free.
        if (row == 1 && direction == Direction::Get) {
            BSTR name = nullptr;
            std::memcpy(&name, block() + 24, sizeof name);
            SysFreeString(name);
        }
        return hr;
    }
    unsigned char* block() { return reinterpret_cast<unsigned char*>(storage.data()); }

    int row;
    Direction direction;
    std::unique_ptr<sim::Machine> machine;
    bench::ReplayPlatform platform;
    driver::ProcessState process;
    driver::ProcessState recordedProcess;
    IOVODriver* timed = nullptr;
    IOVODriver* recorded = nullptr;
    std::vector<std::uint64_t> storage;
    std::vector<unsigned char> input;
    std::uint32_t size;
};

// The thread's CPU time in nanoseconds: a loaded machine's preemptions stay
// out of both sides of the ratio.
std::int64_t CpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void RunRow(benchmark::State& state, int row, Direction direction, std::uint32_t size) {
    RowBench bench(row, direction, size);
    if (bench.timed == nullptr || bench.recorded == nullptr) {
        state.SkipWithError("no driver object");
        return;
    }
    // What a row fetches once and keeps, fetched.
    (void)bench.Call(bench.timed);
    (void)bench.Call(bench.recorded);

    const std::uint64_t calls0 = bench.machine->platformCalls;
    const std::uint64_t escapes0 = bench.machine->kmd.received;
    HRESULT hr = S_OK;
    const std::int64_t start = CpuNanoseconds();
    for (auto _ : state) benchmark::DoNotOptimize(hr = bench.Call(bench.timed));
    const std::int64_t serviceTime = CpuNanoseconds() - start;
    const auto n = static_cast<double>(state.iterations());
    state.counters["escapes"] = static_cast<double>(bench.machine->kmd.received - escapes0) / n;
    state.counters["platform_calls"] = static_cast<double>(bench.machine->platformCalls - calls0) / n;

    // The service's own allocations of one call, and the platform calls it
    // made, replayed as often as the call ran.
    const std::uint64_t allocations0 = bench::AllocationCount() - bench::PlatformAllocationCount();
    (void)bench.Call(bench.recorded);
    state.counters["service_allocs"] =
        static_cast<double>(bench::AllocationCount() - bench::PlatformAllocationCount() - allocations0);
    bench.platform.Record();
    (void)bench.Call(bench.recorded);
    const std::unique_ptr<bench::PlatformReplay> replay = bench.platform.Stop();
    const std::int64_t replayStart = CpuNanoseconds();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) replay->Run();
    const std::int64_t directTime = CpuNanoseconds() - replayStart;
    state.counters["direct_ns"] = static_cast<double>(directTime) / n;
    // A call that makes no platform call has nothing to be compared with.
    state.counters["ratio"] = replay->size() != 0 && directTime > 0
                                  ? static_cast<double>(serviceTime) / static_cast<double>(directTime)
                                  : 0.0;
    char label[64];
    std::snprintf(label, sizeof label, "hr=0x%08X", static_cast<unsigned>(hr));
    state.SetLabel(label);
}

// One benchmark per handler: "BM_Row/11/Get/20072".
const bool kRegistered = [] {
    std::size_t count = 0;
    const service::HandlerEntry* entries = service::HandlerEntries(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const service::HandlerEntry& entry = entries[i];
        const int row = service::FindOperation(*entry.guid);
        if (row < 0) continue;
        const service::OperationRow& op = service::kOperationCatalog[static_cast<std::size_t>(row)];
        const service::SizeRule& rule = entry.direction == Direction::Get ? op.get : op.put;
        const std::uint32_t size = entry.blockSize != 0 ? entry.blockSize : std::max<std::uint32_t>(rule.first, 24);
        const std::string name = "BM_Row/" + std::to_string(row) + "/" +
                                 (entry.direction == Direction::Get ? "Get" : "Put") + "/" + std::to_string(size);
        benchmark::RegisterBenchmark(name.c_str(), [row, direction = entry.direction, size](benchmark::State& state) {
            RunRow(state, row, direction, size);
        });
    }
    return true;
}();

}  // namespace
}  // namespace kelp
