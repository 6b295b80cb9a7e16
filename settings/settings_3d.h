// The six 3D rendering settings (catalog row 78): one binary record in the
// user's 3D key, handed to the driver on every Put.
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::settings {

inline constexpr char k3dKey[] = "Software\\Corvane\\Display\\kelpovo\\3D";
// REG_BINARY, six u32 in slot order; also the driver parameter's name.
inline constexpr char k3dRecordValue[] = "Default";
// REG_BINARY, 4 bytes: the last non-zero custom anisotropic-filtering level.
inline constexpr char kCustomAnisotropicValue[] = "CustomAnisotropicFiltering";
// Driver parameter (category 5): 1 when the driver offers slot 6.
inline constexpr char kSupportAilParameter[] = "SupportAIL";

driver::Result Get3dSettings(const driver::Context& ctx, OVO_SETTINGS_3D_DATA& block);
driver::Result Put3dSettings(const driver::Context& ctx, OVO_SETTINGS_3D_DATA& block);

}  // namespace kelp::settings
