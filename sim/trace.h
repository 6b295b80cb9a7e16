// The simulated machine's trace sink: the records in a list, for tests and
// for ovoctl --trace. Off until someone turns it on, so that benchmarks and
// tests that do not look at it pay nothing.
#pragma once

#include "platform/display_config.h"
#include "platform/trace.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace kelp::sim {

class SimTrace final : public platform::Trace {
public:
    using Entry = std::variant<platform::EscapeTraceRecord, platform::DisplayConfigTraceRecord>;

    void Enable(bool on) noexcept { enabled_ = on; }
    // The steady clock, unless a test fixes the time with `clock`.
    std::uint64_t Now() override;
    void Record(const platform::EscapeTraceRecord& record) override { entries.emplace_back(record); }
    void Record(const platform::DisplayConfigTraceRecord& record) override { entries.emplace_back(record); }

    // The records of one kind, in order.
    std::vector<platform::EscapeTraceRecord> Escapes() const;
    std::vector<platform::DisplayConfigTraceRecord> DisplayConfigCalls() const;
    // Every record as the Windows sink would write it.
    std::vector<std::string> Lines() const;

    std::vector<Entry> entries;
    std::function<std::uint64_t()> clock;
};

}  // namespace kelp::sim
