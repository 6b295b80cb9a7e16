// Outside Windows there is no display configuration interface: the simulated
// machine overrides the accessor, and anything else is told it is not
// supported.
#include "platform/display_config.h"

#if !defined(_WIN32)

namespace kelp::platform {
namespace {

class NoDisplayConfig final : public DisplayConfig {
protected:
    std::uint32_t DoGetBufferSizes(std::uint32_t, std::uint32_t* pathCount, std::uint32_t* modeCount) override {
        if (pathCount != nullptr) *pathCount = 0;
        if (modeCount != nullptr) *modeCount = 0;
        return kErrorNotSupported;
    }
    std::uint32_t DoQuery(std::uint32_t, std::uint32_t*, DisplayConfigPath*, std::uint32_t*,
                        DisplayConfigMode*) override {
        return kErrorNotSupported;
    }
    std::uint32_t DoSet(std::uint32_t, const DisplayConfigPath*, std::uint32_t, const DisplayConfigMode*,
                      std::uint32_t) override {
        return kErrorNotSupported;
    }
};

}  // namespace

DisplayConfig& SystemDisplayConfig() {
    static NoDisplayConfig instance;
    return instance;
}

}  // namespace kelp::platform

#endif
