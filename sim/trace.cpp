/*
 * Supplies the trace's time source and turns its single mixed list of records into typed or
 * textual views. Each view walks the list front to back and copies, so recording order holds and
 * records added later do not appear in a view already taken.
 */
#include "sim/trace.h"

#include <chrono>

namespace kelp::sim {

std::uint64_t SimTrace::Now() {
    // An empty std::function tests false, which selects the steady clock. Its nanoseconds count
    // from an arbitrary start, so only differences between them mean anything.
    if (clock) return clock();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::vector<platform::EscapeTraceRecord> SimTrace::Escapes() const {
    std::vector<platform::EscapeTraceRecord> out;
    for (const Entry& entry : entries) {
        if (const auto* record = std::get_if<platform::EscapeTraceRecord>(&entry)) out.push_back(*record);
    }
    return out;
}

std::vector<platform::DisplayConfigTraceRecord> SimTrace::DisplayConfigCalls() const {
    std::vector<platform::DisplayConfigTraceRecord> out;
    for (const Entry& entry : entries) {
        if (const auto* record = std::get_if<platform::DisplayConfigTraceRecord>(&entry)) out.push_back(*record);
    }
    return out;
}

std::vector<std::string> SimTrace::Lines() const {
    std::vector<std::string> out;
    for (const Entry& entry : entries) {
        // The generic lambda lets each record type pick its own overload, keeping both kinds
        // interleaved.
        out.push_back(std::visit([](const auto& record) { return platform::FormatTraceRecord(record); }, entry));
    }
    return out;
}

}  // namespace kelp::sim
