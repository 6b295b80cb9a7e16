// power: the machine's power source (row 24) and the graphics power-saving
// settings of each feature set (row 25), switched and changed when asked.
#pragma once

#include "tools/ovoctl/report.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelp::ovoctl {

struct PowerArgs {
    std::string source;  // "", "ac" or "battery": switches the simulated machine first
};
Report RunPower(Context& context, const PowerArgs& args);

// power set SET: one feature set's settings; what is left out stays as the
// driver has it.
struct PowerSetArgs {
    std::uint32_t featureSet = 0;  // 1, 3, 4 or 5
    std::string source;            // ac or battery; empty: the current source
    std::optional<std::uint32_t> level;
    std::optional<std::string> enable;  // feature bits, such as 0x49
    std::optional<std::uint32_t> value1, value3, value7;
    std::optional<std::uint32_t> byteSetting;
    std::optional<std::uint32_t> setting1, setting2, setting3;
};
Report RunPowerSet(Context& context, const PowerSetArgs& args);

}  // namespace kelp::ovoctl
