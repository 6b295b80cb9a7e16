// The options of the maker's OpenGL driver (catalog row 23). The OpenGL
// driver reads them from the user's key; only options that differ from
// their defaults are kept there.
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::settings {

inline constexpr char kOpenGlKey[] = "Software\\Corvane\\Display\\OVOCOM\\OpenGL";
// Driver parameter (category 5): 0 or missing when no OpenGL driver is
// installed.
inline constexpr char kOpenGlInstalledParameter[] = "OpenGLInstalled";

driver::Result GetOpenGlSettings(const driver::Context& ctx, OVO_OPENGL_SETTINGS_DATA& block);
driver::Result PutOpenGlSettings(const driver::Context& ctx, OVO_OPENGL_SETTINGS_DATA& block);

}  // namespace kelp::settings
