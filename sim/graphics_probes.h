// The simulated machine's graphics libraries: which of them the machine has
// and what each answers, from the machine file's "graphics" member:
//
//   "graphics": {
//     "dxgi":    { "dedicatedVideo": 1073741824, "dedicatedSystem": 0,
//                  "sharedSystem": 4294967296 }     ({"fails": true}: no adapter)
//     "d3d11":   { "level": "0xB000" }              ({"fails": true}, {"entryMissing": true})
//     "d3d10_1": { "levels": ["0xA100", "0xA000"] } (the levels a device can be made at)
//     "d3d10":   true
//     "opengl":  "4.6.0 Corvane 31.0.101"           (null: the driver answers a null string)
//     "opencl":  [ "OpenCL 3.0 Corvane" ]           ({"entryMissing": true})
//   }
//
// A library the member does not name is not on the machine; without "opengl"
// no pixel format can be chosen on the screen.
#pragma once

#include "platform/graphics_probes.h"
#include "sim/back_ref.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelp::sim {

class Machine;

struct SimLibrary {
    bool entryMissing = false;
    bool fails = false;
};

struct SimGraphics {
    std::optional<SimLibrary> dxgi;
    platform::AdapterMemory memory;
    std::optional<SimLibrary> d3d11;
    std::uint32_t d3d11Level = platform::kFeatureLevel11_0;
    std::optional<SimLibrary> d3d10_1;
    std::vector<std::uint32_t> d3d10_1Levels;
    bool d3d10 = false;
    // The GL_VERSION text; nullopt with `openGl` set: a null string.
    bool openGl = false;
    std::optional<std::string> openGlVersion;
    std::optional<SimLibrary> openCl;
    std::vector<std::string> openClVersions;

    void Load(const nlohmann::json& graphics);
    nlohmann::json Save() const;
};

class SimGraphicsProbes final : public platform::GraphicsProbes {
public:
    explicit SimGraphicsProbes(Machine& machine) : machine_(machine) {}

    platform::ProbeStatus DxgiAdapterMemory(platform::AdapterMemory* memory) override;
    platform::ProbeStatus Direct3D11FeatureLevel(std::span<const std::uint32_t> levels,
                                                 std::uint32_t* obtained) override;
    platform::ProbeStatus Direct3D10_1FeatureLevel(std::span<const std::uint32_t> levels,
                                                   std::uint32_t* obtained) override;
    bool Direct3D10Present() override;
    platform::ProbeStatus OpenGlVersion(std::string* version, bool* isNull) override;
    platform::ProbeStatus OpenClPlatformVersions(const char* libraryName, std::uint32_t maxPlatforms,
                                                 std::uint32_t textBytes, std::vector<std::string>* versions) override;

    SimGraphics graphics;

    // What the service asked, for tests.
    std::vector<std::uint32_t> d3d11Levels;
    std::vector<std::uint32_t> d3d10_1Levels;
    std::string openClLibrary;
    std::uint32_t openClMaxPlatforms = 0;
    std::uint32_t openClTextBytes = 0;
    int probes = 0;

private:
    BackRef<Machine> machine_;
};

}  // namespace kelp::sim
