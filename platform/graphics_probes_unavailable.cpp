// Outside Windows there are no graphics libraries: the simulated machine
// overrides the accessor, and anything else finds none of them.
#include "platform/graphics_probes.h"

#if !defined(_WIN32)

namespace kelp::platform {
namespace {

class NoGraphicsProbes final : public GraphicsProbes {
public:
    ProbeStatus DxgiAdapterMemory(AdapterMemory*) override { return ProbeStatus::NoLibrary; }
    ProbeStatus Direct3D11FeatureLevel(std::span<const std::uint32_t>, std::uint32_t*) override {
        return ProbeStatus::NoLibrary;
    }
    ProbeStatus Direct3D10_1FeatureLevel(std::span<const std::uint32_t>, std::uint32_t*) override {
        return ProbeStatus::NoLibrary;
    }
    bool Direct3D10Present() override { return false; }
    ProbeStatus OpenGlVersion(std::string*, bool*) override { return ProbeStatus::NoLibrary; }
    ProbeStatus OpenClPlatformVersions(const char*, std::uint32_t, std::uint32_t, std::vector<std::string>*) override {
        return ProbeStatus::NoLibrary;
    }
};

}  // namespace

GraphicsProbes& SystemGraphicsProbes() {
    static NoGraphicsProbes instance;
    return instance;
}

}  // namespace kelp::platform

#endif
