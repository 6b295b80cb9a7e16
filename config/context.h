// The configuration area's per-object state and the context its handlers
// take: the driver channel's context plus the arrays a structured Get keeps
// for its Free method.
#pragma once

#include "driver/context.h"
#include "kelpdev/kelpdev.h"

namespace kelp::config {

// Arrays a structured Get keeps until its Free method (one slot per method
// pair), released by the object's destruction at the latest.
struct ObjectState {
    SAFEARRAY* modeList = nullptr;       // GetModeEnumArgs / FreeModeEnumArgs
    SAFEARRAY* pathList = nullptr;       // GetCurrentSystemConfig / FreePathInfo
    SAFEARRAY* optimalMode = nullptr;    // GetOptimalMode, ValidateOrAdviseCfgModeArgs / FreeOptimalMode
    SAFEARRAY* validateErrors = nullptr;
    // Beside the path list of the optimalMode slot: its path count and
    // collage layout.
    OVO_TOPOLOGY optimalModeTopology{};
};

class Context : public driver::Context {
public:
    Context(const driver::Context& base, ObjectState& config) noexcept : driver::Context(base), config_(&config) {}

    ObjectState& config() const noexcept { return *config_; }

private:
    ObjectState* config_;
};

}  // namespace kelp::config
