// One escape as the platform's trace sees it: the transport says how it
// framed and sent the packet; the record goes to the sink when the escape
// ends, whichever way it leaves. With tracing off nothing but the sink's
// switch is read.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace kelp::driver {

class EscapeTracer {
public:
    EscapeTracer(platform::Platform& platform, platform::EscapeRoute route, std::uint32_t code,
                 std::int32_t size) noexcept
        : platform_(platform), on_(platform.trace().enabled()) {
        if (on_) Start(route, code, size);
    }
    ~EscapeTracer() {
        if (on_) Finish();
    }
    EscapeTracer(const EscapeTracer&) = delete;
    EscapeTracer& operator=(const EscapeTracer&) = delete;

    // Until one of these is called the escape counts as refused before it
    // was framed.
    void Framed(platform::EscapeFraming framing) noexcept { record_.framing = framing; }
    void Sent(platform::NtStatus status) noexcept {
        record_.outcome = platform::EscapeOutcome::Sent;
        record_.status = status;
    }
    void Blocked() noexcept { record_.outcome = platform::EscapeOutcome::BlockedByGpuSwitch; }
    // The simulator library's answer: 0 handled it, anything else passed it
    // on to the driver.
    void Hook(int answer) noexcept {
        if (answer == 0) {
            record_.framing = platform::EscapeFraming::SimulatorHook;
            record_.outcome = platform::EscapeOutcome::HookAnswered;
        } else {
            record_.hookDeclined = true;
        }
    }

private:
    void Start(platform::EscapeRoute route, std::uint32_t code, std::int32_t size) noexcept;
    void Finish() noexcept;

    platform::Platform& platform_;
    const bool on_;
    std::uint64_t start_ = 0;
    platform::EscapeTraceRecord record_{.outcome = platform::EscapeOutcome::NotSent};
};

}  // namespace kelp::driver
