// Counts every heap allocation of the benchmark binary (the global
// allocation functions are replaced in allocation_counter.cpp).
#pragma once

#include <cstdint>

namespace kelp::bench {

std::uint64_t AllocationCount() noexcept;

}  // namespace kelp::bench
