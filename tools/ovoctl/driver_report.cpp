/*
 * Turns a failed driver call into the command's exit code and, unless JSON output was chosen, a
 * line on stderr.
 */
#include "tools/ovoctl/driver_report.h"

#include <iostream>

namespace kelp::ovoctl {

bool Accept(Context& context, const std::string& what, const Outcome& outcome) {
    if (outcome.ok()) return true;
    context.exitCode = static_cast<int>(outcome.refused() ? Exit::Refused : Exit::Failed);
    if (!context.options.json) std::cerr << "ovoctl: " << what << ": " << outcome.Text() << "\n";
    return false;
}

}  // namespace kelp::ovoctl
