// Starting the person's default browser on the page serve prints.
#pragma once

#include <string>

namespace kelp::ovoctl {

// Opens `url` in the default browser without waiting for it; says on
// standard error when there is none to start, so that the person opens the
// printed address instead.
void OpenBrowser(const std::string& url);

}  // namespace kelp::ovoctl
