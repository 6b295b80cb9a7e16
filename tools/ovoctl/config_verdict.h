// What config set and config apply check before asking anything, and what a
// dry run tells besides the driver's verdict: whether the operating system
// would take the arrangement.
#pragma once

#include "tools/ovoctl/display_arg.h"

#include <string>
#include <vector>

namespace kelp::ovoctl {

// Refuses (UsageError, naming the display) what the system refuses on its
// face: desktops of different displays that overlap, and a display given a
// size and refresh rate it does not offer. Nothing is asked of the driver
// but the displays' offered modes.
void CheckArrangementInputs(IOVODriver& driver, const OVO_DISPLAY_CONFIG& config,
                            const std::vector<DisplayRef>& displays);

// The operating system's side of a dry run: on the simulated machine the
// apply itself, on a copy of the machine; through the registered service
// the check the system offers (SetDisplayConfig with SDC_VALIDATE).
struct SystemVerdict {
    bool known = false;     // false: this session cannot tell (`unknown` says why)
    bool accepted = false;  // the apply would go through
    bool validated = false; // the answer is SDC_VALIDATE's, not a trial apply's
    std::string refusal;    // the system's reason, when it refused
    std::string failure;    // the apply's result when something else refused
    std::string unknown;
};
SystemVerdict CheckWithSystem(Session& session, const OVO_DISPLAY_CONFIG& config);

// The system's verdict as every dry run and validation tells it: the JSON
// member "system" (null when unknown) and the lines after the driver's
// verdict, in the same words wherever the check is offered.
nlohmann::json SystemVerdictJson(const SystemVerdict& verdict);
void TellSystemVerdict(Report& report, Session& session, const SystemVerdict& verdict);

}  // namespace kelp::ovoctl
