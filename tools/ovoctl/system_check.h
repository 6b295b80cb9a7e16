// The operating system's own check of a display configuration, as Windows
// offers it to any program: SetDisplayConfig with SDC_VALIDATE over the paths
// and source modes an apply of the block would hand it, which tells whether
// the system would take them and changes nothing.
//
// The service builds the exact arrays from the driver's timings, which a
// client of the registered service cannot read; the check therefore leaves
// the target modes to the system (SDC_ALLOW_CHANGES) and names the refresh
// rate on each path, as a display-settings page does.
#pragma once

#include "kelpdev/kelpdev.h"
#include "platform/display_config.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelp::ovoctl {

// A display of the block by its display-device bit and the UID that is its
// target id on this driver.
struct SystemTarget {
    std::uint32_t bit = 0;
    std::uint32_t uid = 0;
};

struct SystemCheck {
    bool made = false;        // false: nothing was asked of the system (`problem` says why)
    std::string problem;
    std::uint32_t error = 0;  // SetDisplayConfig's answer: 0 the system takes it
    std::uint32_t flags = 0;
    std::vector<platform::DisplayConfigPath> paths;
    std::vector<platform::DisplayConfigMode> modes;
};

// The flags of the check.
inline constexpr std::uint32_t kSystemCheckFlags =
    platform::kSdcValidate | platform::kSdcUseSuppliedDisplayConfig | platform::kSdcAllowChanges;

// Asks `ccd` whether it would set the arrangement of `config` (a row 8 block
// as an apply would send it). The adapter is the one the system shows the
// block's first display on (any of its adapters when it shows none of them).
SystemCheck ValidateWithSystem(platform::DisplayConfig& ccd, const OVO_DISPLAY_CONFIG& config,
                               std::span<const SystemTarget> displays);

// "87 ERROR_INVALID_PARAMETER": a SetDisplayConfig answer with its name.
std::string SystemErrorText(std::uint32_t error);

}  // namespace kelp::ovoctl
