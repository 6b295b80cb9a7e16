// The trace: one record per escape and per display-configuration call, so
// that a failure in the field can be told from the calls that led to it
// rather than from a bare ErrorOccured.
//
// Callers test enabled() before they build a record or read the clock;
// tracing off then costs them one branch. The Windows backend writes the
// records to the debugger output (OutputDebugStringA) when the service key's
// "Trace" value is 1 when the platform is created; the simulated machine
// keeps them in a list for tests and tools.
#pragma once

#include <cstdint>
#include <string>

namespace kelp::platform {

class Registry;

// The service's own key and the REG_DWORD (HKEY_LOCAL_MACHINE) that turns the
// Windows trace on. The transport's switches live in the same key.
inline constexpr char kServiceKey[] = "Software\\Corvane\\Display\\kelpovo\\kelpsrvc";
inline constexpr char kTraceValue[] = "Trace";

// Which door an escape went through.
enum class EscapeRoute : std::uint8_t {
    DisplayDevice,     // the adapter of the object's current display device
    AdapterInterface,  // the first adapter interface of the maker's vendor ID
};

enum class EscapeFraming : std::uint8_t { Plain, Tagged, GuidPrefixed, SimulatorHook };

enum class EscapeOutcome : std::uint8_t {
    Sent,                // D3DKMTEscape was called; `status` is its answer
    BlockedByGpuSwitch,  // "GPUSwitchInProgress" held it back
    NotSent,             // refused before framing (bad size or payload, no memory)
    HookAnswered,        // the simulator library answered it
};

struct EscapeTraceRecord {
    EscapeRoute route = EscapeRoute::DisplayDevice;
    std::uint32_t code = 0;
    std::int32_t size = 0;  // the payload's size as the caller gave it
    EscapeFraming framing = EscapeFraming::Plain;
    EscapeOutcome outcome = EscapeOutcome::Sent;
    std::int32_t status = 0;  // NTSTATUS of D3DKMTEscape, when sent
    std::uint32_t lastError = 0;
    std::uint64_t nanoseconds = 0;
    // The simulator library was asked first and passed the escape on.
    bool hookDeclined = false;
};

// Defined with the records it carries, in platform/display_config.h.
struct DisplayConfigTraceRecord;

class Trace {
public:
    virtual ~Trace() = default;
    bool enabled() const noexcept { return enabled_; }
    // A monotonic clock in nanoseconds; only differences mean anything.
    virtual std::uint64_t Now() = 0;
    virtual void Record(const EscapeTraceRecord& record) = 0;
    virtual void Record(const DisplayConfigTraceRecord& record) = 0;

protected:
    bool enabled_ = false;
};

// The sink of a platform that has none: never enabled.
Trace& DisabledTrace();

// Whether the service key enables the trace: its "Trace" value is the
// REG_DWORD 1. Anything else, or no such key, leaves it off.
bool TraceSwitchOn(Registry& registry);

// The record as text, one line (the display-configuration calls add an
// indented line per path and per mode).
std::string FormatTraceRecord(const EscapeTraceRecord& record);
std::string FormatTraceRecord(const DisplayConfigTraceRecord& record);

const char* EscapeFramingName(EscapeFraming framing);
const char* EscapeOutcomeName(EscapeOutcome outcome);

}  // namespace kelp::platform
