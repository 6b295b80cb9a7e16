#include "driver/escape_trace.h"

namespace kelp::driver {

void EscapeTracer::Start(platform::EscapeRoute route, std::uint32_t code, std::int32_t size) noexcept {
    record_.route = route;
    record_.code = code;
    record_.size = size;
    start_ = platform_.trace().Now();
}

void EscapeTracer::Finish() noexcept {
    platform::Trace& trace = platform_.trace();
    record_.lastError = platform_.thread().GetLastError();
    record_.nanoseconds = trace.Now() - start_;
    // A sink that cannot keep the record loses it; the escape's own outcome
    // stands.
    try {
        trace.Record(record_);
    } catch (...) {
    }
}

}  // namespace kelp::driver
