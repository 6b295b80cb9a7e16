/*
 * Counts simulated calls by kind and decides which of them an armed fault makes fail. Strikes does
 * both: it counts the call, then, when armed, compares it with the fault's kinds and position.
 * Kinds are single bits, so one mask can name several; the per-kind counters are atomic, while the
 * fault's state is guarded by the mutex.
 */
#include "sim/call_faults.h"

#include <bit>

namespace kelp::sim {

namespace {

// kind must have a bit set: 0x4 gives index 2, but 0 would give 32.
std::size_t IndexOf(SimCall kind) noexcept {
    return static_cast<std::size_t>(std::countr_zero(static_cast<std::uint32_t>(kind)));
}

}  // namespace

const char* SimCallName(SimCall kind) noexcept {
    switch (kind) {
    case SimCall::Escape: return "escape";
    case SimCall::RegistryWrite: return "registry write";
    case SimCall::RegistryRead: return "registry read";
    case SimCall::DisplayConfigQuery: return "display configuration query";
    case SimCall::DisplayConfigSet: return "SetDisplayConfig";
    case SimCall::ChangeDisplaySettings: return "ChangeDisplaySettings";
    case SimCall::DisplayEnumeration: return "display enumeration";
    case SimCall::VidPnChange: return "video present network change";
    case SimCall::AdapterOpen: return "adapter open";
    case SimCall::DeviceContext: return "device context";
    }
    return "call";
}

void CallFaults::Arm(const CallFault& fault) noexcept {
    std::lock_guard guard(mutex_);
    fault_ = fault;
    counted_ = 0;
    fired_ = 0;
    // A position of 0 disarms. The per-kind totals run on across arming.
    armed_ = fault.at != 0;
}

bool CallFaults::Strikes(SimCall kind) noexcept {
    counts_[IndexOf(kind)].fetch_add(1, std::memory_order_relaxed);
    // Unarmed, a call costs one count: the benchmarks and fuzzers make
    // millions.
    if (!armed_.load(std::memory_order_relaxed)) return false;
    std::lock_guard guard(mutex_);
    if ((fault_.kinds & static_cast<std::uint32_t>(kind)) == 0) return false;
    ++counted_;
    // Only calls of the fault's kinds are counted. With at = 3, the third fails, and if sticky
    // every later one too.
    const bool strikes = fault_.sticky ? counted_ >= fault_.at : counted_ == fault_.at;
    if (!strikes) return false;
    if (fired_++ == 0) firstFailed_ = kind;
    return true;
}

std::uint32_t CallFaults::error() const noexcept {
    std::lock_guard guard(mutex_);
    return fault_.error;
}

std::uint64_t CallFaults::calls(std::uint32_t kinds) const noexcept {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < kSimCallKinds; ++i) {
        if ((kinds & (1u << i)) != 0) total += counts_[i].load(std::memory_order_relaxed);
    }
    return total;
}

std::uint64_t CallFaults::fired() const noexcept {
    std::lock_guard guard(mutex_);
    return fired_;
}

// Meaningful only once fired() is above 0, since Arm does not reset it.
SimCall CallFaults::firstFailed() const noexcept {
    std::lock_guard guard(mutex_);
    return firstFailed_;
}

}  // namespace kelp::sim
