// gamma, ddc, colour and defaults: a display's gamma ramp (row 18), its
// monitor's controls over DDC/CI (row 28), its colour capabilities, gamut
// and colour option (rows 45, 99, 112), and restoring the default display
// settings (row 109).
#pragma once

#include "tools/ovoctl/report.h"

#include <string>
#include <vector>

namespace kelp::ovoctl {

struct GammaArgs {
    std::string display;  // DISPLAY
    std::string gamma;    // --gamma R:G:B (empty: not given)
    std::string file;     // --file RAMP.json (empty: not given)
};
Report RunGamma(Context& context, const GammaArgs& args);

struct DdcArgs {
    std::string display;          // DISPLAY
    std::string action;           // "get" or "set"
    std::string vcp;              // a code (0x10, 16) or a name (brightness, contrast)
    std::vector<unsigned> value;  // set: the one value
};
Report RunDdc(Context& context, const DdcArgs& args);

struct ColourArgs {
    std::string display;  // DISPLAY
    std::string gamut;    // "on", "off" or empty
    unsigned level = 0;   // 1 to 5; 0: not given
    int option = -1;      // 0 to 255; -1: not given
    bool reapply = false;
};
Report RunColour(Context& context, const ColourArgs& args);

struct DefaultsArgs {
    bool dryRun = false;
};
Report RunDefaults(Context& context, const DefaultsArgs& args);

}  // namespace kelp::ovoctl
