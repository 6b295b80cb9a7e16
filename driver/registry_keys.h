// The service's registry keys that more than one area reads or writes. Keys
// only one area uses live in that area's header.
#pragma once

#include "platform/trace.h"

namespace kelp::driver {

// HKEY_LOCAL_MACHINE: the transport's switches ("AdapterType",
// "GPUSwitchInProgress") and the service's other driver-side values; the
// platform's trace switch lives there too, so the platform defines it.
using platform::kServiceKey;
// REG_DWORD under the service key: the switchable-graphics arrangement the
// package's setup found (0 none, a missing value counting as 0); it also
// chooses the escape framing.
inline constexpr char kAdapterTypeValue[] = "AdapterType";

// HKEY_LOCAL_MACHINE: configuration switches of the feature operations.
inline constexpr char kConfigKey[] = "Software\\Corvane\\Display\\kelpovo\\kelpcfg";

// HKEY_CURRENT_USER: per-path state the control panel reads too.
inline constexpr char kPerPathKey[] = "Software\\Corvane\\Display\\kelpovo\\PerPath";
// REG_DWORD, 1 when the driver reports a portrait panel; written by every
// successful display list query, read by the scaling query and the apply.
inline constexpr char kPortraitPanelValue[] = "PortraitPanel";

}  // namespace kelp::driver
