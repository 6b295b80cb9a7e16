// The control page, built into the binary from serve/page/ (see
// tools/ovoctl/CMakeLists.txt): nothing is read from disk or fetched.
#pragma once

namespace kelp::ovoctl {

extern const char kPageHtml[];
extern const char kPageCss[];
extern const char kPageJs[];

}  // namespace kelp::ovoctl
