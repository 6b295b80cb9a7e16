// What the service asks of the graphics programming interfaces: which
// Direct3D feature level a device can be created with, the OpenGL version
// string of a context on the screen, the platform versions of the maker's
// OpenCL driver and the graphics memory DXGI reports.
//
// Each probe loads its library at the moment of use, by its full path in the
// system directory (never through the library search path, where a planted
// copy would be picked up first), creates what it needs, and releases all of
// it before it returns. The service keeps the order of the probes and the
// reading of their answers; a backend only makes the calls.
#pragma once

#include "platform/system_names.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelp::platform {

// How far a probe got.
enum class ProbeStatus : std::uint8_t {
    NoLibrary,     // the library is not there or does not load
    NoEntryPoint,  // it loaded but lacks the entry point
    CallFailed,    // a call on the way answered failure
    Succeeded,
};

// DXGI_ADAPTER_DESC: the memory sizes, in bytes.
struct AdapterMemory {
    std::uint64_t dedicatedVideo = 0;
    std::uint64_t dedicatedSystem = 0;
    std::uint64_t sharedSystem = 0;
};

// Direct3D feature levels as D3D_FEATURE_LEVEL spells them.
inline constexpr std::uint32_t kFeatureLevel9_1 = 0x9100;
inline constexpr std::uint32_t kFeatureLevel9_2 = 0x9200;
inline constexpr std::uint32_t kFeatureLevel9_3 = 0x9300;
inline constexpr std::uint32_t kFeatureLevel10_0 = 0xA000;
inline constexpr std::uint32_t kFeatureLevel10_1 = 0xA100;
inline constexpr std::uint32_t kFeatureLevel11_0 = 0xB000;

class GraphicsProbes {
public:
    virtual ~GraphicsProbes() = default;

    // dxgi.dll: CreateDXGIFactory for IDXGIFactory, EnumAdapters(0) (none:
    // CallFailed), GetDesc.
    virtual ProbeStatus DxgiAdapterMemory(AdapterMemory* memory) = 0;

    // d3d11.dll: D3D11CreateDevice with no adapter, the hardware driver, no
    // software module, single-threaded, the levels in the order given and
    // SDK version 7; `obtained` receives the level the device was created
    // with.
    virtual ProbeStatus Direct3D11FeatureLevel(std::span<const std::uint32_t> levels, std::uint32_t* obtained) = 0;

    // d3d10_1.dll: D3D10CreateDevice1 with no adapter, the hardware driver,
    // no software module, single-threaded and SDK version 0x20, tried for each
    // level in turn; `obtained` receives the first level that succeeded
    // (CallFailed when none did).
    virtual ProbeStatus Direct3D10_1FeatureLevel(std::span<const std::uint32_t> levels, std::uint32_t* obtained) = 0;

    // Whether d3d10.dll loads.
    virtual bool Direct3D10Present() = 0;

    // glGetString(GL_VERSION) of a rendering context made current on the
    // screen's device context, with a double-buffered 32-bit RGBA pixel format
    // with a 32-bit depth buffer. Succeeded with `isNull` set when the driver
    // answered a null string.
    virtual ProbeStatus OpenGlVersion(std::string* version, bool* isNull) = 0;

    // The CL_PLATFORM_VERSION text of each platform the OpenCL library
    // `libraryName` (a file of the system directory) lists, at most
    // `maxPlatforms` of them, each read into a buffer of `textBytes` bytes
    // and cut at its terminator (or at the buffer's end).
    virtual ProbeStatus OpenClPlatformVersions(const char* libraryName, std::uint32_t maxPlatforms,
                                               std::uint32_t textBytes, std::vector<std::string>* versions) = 0;
};

// The operating system's probes: the real libraries in the Windows build;
// elsewhere none of them is there.
GraphicsProbes& SystemGraphicsProbes();

}  // namespace kelp::platform
