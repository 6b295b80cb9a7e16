// Counts every heap allocation of the benchmark binary (the global
// allocation functions are replaced in allocation_counter.cpp), and apart
// from them those made inside platform calls (bench::PlatformScope).
#pragma once

#include <cstdint>

namespace kelp::bench {

std::uint64_t AllocationCount() noexcept;
// The allocations made while a PlatformScope was alive on their thread.
std::uint64_t PlatformAllocationCount() noexcept;

// While one is alive on a thread, that thread's allocations count as the
// platform's.
class PlatformScope {
public:
    PlatformScope() noexcept;
    ~PlatformScope();
    PlatformScope(const PlatformScope&) = delete;
    PlatformScope& operator=(const PlatformScope&) = delete;
};

}  // namespace kelp::bench
