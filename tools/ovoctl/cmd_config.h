// config set, save and apply: arranging the displays through row 8 Put, and
// the configuration in force as a file.
#pragma once

#include "tools/ovoctl/report.h"

#include <string>
#include <vector>

namespace kelp::ovoctl {

// Exactly one of single, clone and extend; each per-display option is
// DISPLAY=VALUE (with --single the display may be left out).
struct ConfigSetArgs {
    std::string single;                  // DISPLAY alone
    std::vector<std::string> clone;      // two or three displays showing one desktop
    std::vector<std::string> extend;     // two or three displays, left to right
    std::vector<std::string> modes;      // DISPLAY=WIDTHxHEIGHT[@HZ]
    std::vector<std::string> rotations;  // DISPLAY=0|90|180|270
    std::vector<std::string> scalings;   // DISPLAY=centre|full|aspect|custom:WIDTHxHEIGHT
    std::vector<std::string> positions;  // DISPLAY=X,Y (extended only)
    std::string primary;                 // DISPLAY
    bool dryRun = false;                 // ask the driver, apply nothing
};
// Applied: the configuration in force, as `status` shows it; with dryRun the
// driver's verdict and advice.
Report RunConfigSet(Context& context, const ConfigSetArgs& args);

struct ConfigFileArgs {
    std::string file;
    bool dryRun = false;  // apply: ask the driver, apply nothing
};
Report RunConfigSave(Context& context, const ConfigFileArgs& args);
Report RunConfigApply(Context& context, const ConfigFileArgs& args);

// The configuration in force as config save writes it, and applying such a
// value as config apply does (input errors are UsageError): serve keeps the
// arrangement a change replaced this way and puts it back.
nlohmann::json ConfigInForce(Context& context);
Report ApplyConfigValue(Context& context, const nlohmann::json& value, bool dryRun);

}  // namespace kelp::ovoctl
