// settings media|3d|opengl [set NAME=VALUE ... | reset]: the video, 3D and
// OpenGL settings (rows 68, 78 and 23).
#pragma once

#include "tools/ovoctl/report.h"

#include <string>
#include <vector>

namespace kelp::ovoctl {

// `kind` is media, 3d or opengl.
Report RunSettingsShow(Context& context, const std::string& kind);
// Sets NAME=VALUE `assignments` (each checked before anything is written), or
// every setting to its default when `assignments` is null.
Report RunSettingsChange(Context& context, const std::string& kind, const std::vector<std::string>* assignments);

}  // namespace kelp::ovoctl
