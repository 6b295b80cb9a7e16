// The traced side of the display configuration front: what every backend's
// calls look like in the trace, written once.
#include "platform/display_config.h"

#include "platform/platform.h"

#include <algorithm>

namespace kelp::platform {

// Wraps each backend call in a trace record: note what was asked, read the trace's clock on both
// sides of the Do* override, store the outcome, hand the record to the sink and return the
// backend's result unchanged. The public calls come here only while the trace is enabled, so an
// untraced call builds no record. Failed calls are recorded too.
std::uint32_t DisplayConfig::TracedGetBufferSizes(std::uint32_t flags, std::uint32_t* pathCount,
                                                  std::uint32_t* modeCount) {
    DisplayConfigTraceRecord record;
    record.call = DisplayConfigTraceRecord::Call::GetBufferSizes;
    record.flags = flags;
    const std::uint64_t start = trace_->Now();
    record.result = DoGetBufferSizes(flags, pathCount, modeCount);
    record.nanoseconds = trace_->Now() - start;
    if (pathCount != nullptr) record.pathCount = *pathCount;
    if (modeCount != nullptr) record.modeCount = *modeCount;
    trace_->Record(record);
    return record.result;
}

std::uint32_t DisplayConfig::TracedQuery(std::uint32_t flags, std::uint32_t* pathCount, DisplayConfigPath* paths,
                                         std::uint32_t* modeCount, DisplayConfigMode* modes) {
    DisplayConfigTraceRecord record;
    record.call = DisplayConfigTraceRecord::Call::Query;
    record.flags = flags;
    // Read before the call, because the backend reports the numbers filled through the same
    // variables.
    const std::uint32_t pathRoom = pathCount != nullptr ? *pathCount : 0;
    const std::uint32_t modeRoom = modeCount != nullptr ? *modeCount : 0;
    record.pathCount = pathRoom;
    record.modeCount = modeRoom;
    const std::uint64_t start = trace_->Now();
    record.result = DoQuery(flags, pathCount, paths, modeCount, modes);
    record.nanoseconds = trace_->Now() - start;
    // After a failure the record keeps the capacities and leaves both arrays empty.
    if (record.result == kErrorSuccess && pathCount != nullptr && modeCount != nullptr) {
        // Within the room the caller gave, whatever the backend claims.
        record.pathCount = std::min(*pathCount, pathRoom);
        record.modeCount = std::min(*modeCount, modeRoom);
        // With room for 4 paths and 6 reported, the count is cut to 4, so the copy stays inside
        // the caller's array.
        if (paths != nullptr) record.paths.assign(paths, paths + record.pathCount);
        if (modes != nullptr) record.modes.assign(modes, modes + record.modeCount);
    }
    trace_->Record(record);
    return record.result;
}

std::uint32_t DisplayConfig::TracedSet(std::uint32_t pathCount, const DisplayConfigPath* paths,
                                       std::uint32_t modeCount, const DisplayConfigMode* modes, std::uint32_t flags) {
    DisplayConfigTraceRecord record;
    record.call = DisplayConfigTraceRecord::Call::Set;
    record.flags = flags;
    record.pathCount = pathCount;
    record.modeCount = modeCount;
    // Copied before the clock starts, so the copying does not count towards the call's time. A
    // null array leaves the vector empty while the count stays as given.
    if (paths != nullptr) record.paths.assign(paths, paths + pathCount);
    if (modes != nullptr) record.modes.assign(modes, modes + modeCount);
    const std::uint64_t start = trace_->Now();
    record.result = DoSet(pathCount, paths, modeCount, modes, flags);
    record.nanoseconds = trace_->Now() - start;
    trace_->Record(record);
    return record.result;
}

}  // namespace kelp::platform
