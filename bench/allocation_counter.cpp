/*
 * Routes the replaced forms of operator new through one helper, which adds to a process-wide total
 * and, when the calling thread is inside a platform scope, to a second counter as well. Frees are
 * not counted, so the figures only grow and a caller compares two readings.
 */
#include "bench/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_platformAllocations{0};
// A depth and not a flag, so that leaving an inner scope keeps the outer one in force: 2 falls to
// 1.
thread_local int t_platformDepth = 0;

void* Allocate(std::size_t size) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (t_platformDepth > 0) g_platformAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would report as bad_alloc.
    return std::malloc(size != 0 ? size : 1);
}
}  // namespace

namespace kelp::bench {
std::uint64_t AllocationCount() noexcept { return g_allocations.load(std::memory_order_relaxed); }
std::uint64_t PlatformAllocationCount() noexcept { return g_platformAllocations.load(std::memory_order_relaxed); }
PlatformScope::PlatformScope() noexcept { ++t_platformDepth; }
PlatformScope::~PlatformScope() { --t_platformDepth; }
}  // namespace kelp::bench

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
