// The video post-processing ("media") settings (catalog row 68). Defaults
// come from the machine-wide key, the user's values from the per-user key;
// every value a Put stores is handed to the driver under the same name.
// Media profiles store and apply this same block.
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::settings {

// Below HKEY_LOCAL_MACHINE (defaults, read only) and HKEY_CURRENT_USER (the
// user's values). Neither is created here: the package's installer and
// control panel own them.
inline constexpr char kMediaKey[] = "Software\\Corvane\\Display\\kelpovo\\Media";

driver::Result GetMediaSettings(const driver::Context& ctx, OVO_MEDIA_SETTINGS_DATA& block);
driver::Result PutMediaSettings(const driver::Context& ctx, OVO_MEDIA_SETTINGS_DATA& block);

}  // namespace kelp::settings
