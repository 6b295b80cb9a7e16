// profile: named display arrangements and media settings kept by the
// service (catalog row 87 and GetProfileList).
#pragma once

#include "tools/ovoctl/report.h"

#include <string>

namespace kelp::ovoctl {

struct ProfileArgs {
    std::string name;   // NAME; import: the FILE
    std::string other;  // rename: the new name; export: the FILE; import: the NAME to save as
    bool media = false;   // a media-settings profile, not a display profile
    bool system = false;  // one of the machine's profiles, not the user's
    bool dryRun = false;  // apply: stop after the driver's verdict and the system's
};

Report RunProfileList(Context& context);
Report RunProfileSave(Context& context, const ProfileArgs& args);
Report RunProfileShow(Context& context, const ProfileArgs& args);
// The driver's verdict first ("applicable"); a dry run then tells the
// operating system's (config_verdict.h), else the apply follows.
Report RunProfileApply(Context& context, const ProfileArgs& args);
Report RunProfileRename(Context& context, const ProfileArgs& args);
Report RunProfileDelete(Context& context, const ProfileArgs& args);
Report RunProfileExport(Context& context, const ProfileArgs& args);
Report RunProfileImport(Context& context, const ProfileArgs& args);

}  // namespace kelp::ovoctl
