// Writing the OVODriver_ERROR header that opens every block: handlers report
// through these few helpers so that every operation reports the same way.
#pragma once

#include "kelpdev/kelpdev.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kelp::driver {

inline OVODriver_ERROR* HeaderOf(void* block) noexcept { return static_cast<OVODriver_ERROR*>(block); }

// The argument check's clearing: the first 24 bytes become zero, never more
// than `cb`. A BSTR the caller left in ExtendedErrorBstr is overwritten, not
// freed: the caller owns it, and callers routinely pass uninitialised blocks.
inline void ClearHeader(void* block, std::int64_t cb) noexcept {
    const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(cb, 0, sizeof(OVODriver_ERROR)));
    std::memset(block, 0, n);
}

inline void ReportSuccess(OVODriver_ERROR* header) noexcept { header->ErrorOccured = 0; }

// A driver escape or system call failed: record the thread's last error, and
// the generic driver failure when the system gave no reason. An earlier
// ExtendedError stays when the last error is set.
inline void ReportSystemFailure(OVODriver_ERROR* header, std::uint32_t lastError) noexcept {
    header->ErrorOccured = 1;
    header->LastSystemErrorVal = lastError;
    if (lastError == 0) header->ExtendedError = OVOERROR_DRIVER_FAIL;
}

// A handler's own failure, with its classification.
inline void ReportFailure(OVODriver_ERROR* header, OVOErrorCode code) noexcept {
    header->ErrorOccured = 1;
    header->ExtendedError = code;
}

// A handler's own failure without a classification.
inline void ReportFailure(OVODriver_ERROR* header) noexcept { header->ErrorOccured = 1; }

}  // namespace kelp::driver
