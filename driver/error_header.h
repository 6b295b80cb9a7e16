// The OVODriver_ERROR header that opens every block. Handlers never write it:
// the dispatch clears it before a call and writes it from the handler's
// Result afterwards (driver/result.h).
#pragma once

#include "kelpdev/kelpdev.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kelp::driver {

// The argument check's clearing: the first 24 bytes become zero, never more
// than `cb`. A BSTR the caller left in ExtendedErrorBstr is overwritten, not
// freed: the caller owns it, and callers routinely pass uninitialised blocks.
inline void ClearHeader(void* block, std::int64_t cb) noexcept {
    const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(cb, 0, sizeof(OVODriver_ERROR)));
    std::memset(block, 0, n);
}

}  // namespace kelp::driver
