// Mode enumeration, validation and advice, and the optimal mode: the bodies
// of the structured IOVODriver methods GetModeEnumArgs / FreeModeEnumArgs,
// ValidateOrAdviseCfgModeArgs, and GetOptimalMode / FreeOptimalMode. The
// driver object's methods check the record, take the lock, call these and
// report their result in the record's header.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstddef>
#include <cstdint>

namespace kelp::config {

inline constexpr ULONG kModeEnumFlagReported = 2;
// The largest mode list the service asks the driver for. A driver lists a
// few hundred modes per display; a larger count is a broken answer and must
// not size an allocation.
inline constexpr std::uint32_t kMaxModeListEntries = 0x4000;

driver::Result GetModeEnumArgs(const Context& ctx, const GUID& guid, OVO_MODE_ENUM_ARGS& args);
driver::Result FreeModeEnumArgs(const Context& ctx);
driver::Result ValidateOrAdviseCfgModeArgs(const Context& ctx, const GUID& guid, OVO_VAL_ADV_CFG_MODE_ARGS& args,
                                           OVO_TOPOLOGY* outTopology, ULONG* error, SAFEARRAY** validateErrors);
driver::Result GetOptimalMode(const Context& ctx, const GUID& guid, OVO_GET_CURRCONFIG_ARGS& args);
driver::Result FreeOptimalMode(const Context& ctx);

}  // namespace kelp::config
