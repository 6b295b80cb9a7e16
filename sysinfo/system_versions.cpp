/*
 * Probes the graphics libraries through the platform and reduces each answer to one number for the
 * caller's record. Direct3D is asked from the newest library down, and the resulting feature level
 * is looked up in a table. The shader number is then derived from that DirectX number, so it has
 * to be filled second. OpenGL and OpenCL answer with text, from which a leading number is parsed.
 * Throughout, 0.0 stands for no answer.
 */
#include "sysinfo/system_versions.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace kelp::sysinfo {

namespace {

using platform::ProbeStatus;

struct LevelVersions {
    std::uint32_t level;
    double directX;
    double shader;
};

// Read in two steps: level to DirectX version, then DirectX version to shader version. Level 10_1
// gives 10.1, which gives 4.1. The second lookup needs the DirectX numbers to stay distinct.
constexpr LevelVersions kLevels[] = {
    {platform::kFeatureLevel9_1, 9.1, 2.0},   {platform::kFeatureLevel9_2, 9.2, 2.0},
    {platform::kFeatureLevel9_3, 9.3, 3.0},   {platform::kFeatureLevel10_0, 10.0, 4.0},
    {platform::kFeatureLevel10_1, 10.1, 4.1}, {platform::kFeatureLevel11_0, 11.0, 5.0},
};

// The levels each library is asked for, best first.
constexpr std::array<std::uint32_t, 6> kDirect3D11Levels = {
    platform::kFeatureLevel11_0, platform::kFeatureLevel10_1, platform::kFeatureLevel10_0,
    platform::kFeatureLevel9_3,  platform::kFeatureLevel9_2,  platform::kFeatureLevel9_1,
};
constexpr std::array<std::uint32_t, 5> kDirect3D10_1Levels = {
    platform::kFeatureLevel10_1, platform::kFeatureLevel10_0, platform::kFeatureLevel9_3,
    platform::kFeatureLevel9_2,  platform::kFeatureLevel9_1,
};

constexpr std::uint32_t kMaxOpenClPlatforms = 100;
constexpr std::uint32_t kOpenClTextBytes = 256;

// Only an absent library moves the search on to the next older one. A library that is there but
// fails ends it with 0.0, even if an older one might have answered.
double DirectXVersion(platform::GraphicsProbes& probes) {
    std::uint32_t level = 0;
    switch (probes.Direct3D11FeatureLevel(kDirect3D11Levels, &level)) {
    case ProbeStatus::Succeeded: return DirectXVersionOfLevel(level);
    case ProbeStatus::NoLibrary: break;
    default: return 0.0;
    }
    switch (probes.Direct3D10_1FeatureLevel(kDirect3D10_1Levels, &level)) {
    case ProbeStatus::Succeeded: return DirectXVersionOfLevel(level);
    case ProbeStatus::NoLibrary: break;
    default: return 0.0;
    }
    // Direct3D 10 without 10.1 is level 10_0 by definition.
    return probes.Direct3D10Present() ? DirectXVersionOfLevel(platform::kFeatureLevel10_0) : 0.0;
}

double OpenGlVersion(platform::GraphicsProbes& probes) {
    std::string text;
    bool isNull = true;
    if (probes.OpenGlVersion(&text, &isNull) != ProbeStatus::Succeeded || isNull) return 0.0;
    return OpenGlVersionOf(text);
}

double OpenClVersion(platform::GraphicsProbes& probes) {
    std::vector<std::string> texts;
    if (probes.OpenClPlatformVersions(kOpenClLibrary, kMaxOpenClPlatforms, kOpenClTextBytes, &texts) !=
        ProbeStatus::Succeeded) {
        return 0.0;
    }
    // The last platform that states a version wins.
    double version = 0.0;
    // A text without a version leaves the earlier result standing. Texts stating 1.2, then 2.0,
    // then nothing give 2.0.
    for (const std::string& text : texts) {
        if (const auto stated = OpenClVersionOf(text)) version = *stated;
    }
    return version;
}

}  // namespace

double DirectXVersionOfLevel(std::uint32_t level) noexcept {
    for (const LevelVersions& known : kLevels) {
        if (known.level == level) return known.directX;
    }
    return 0.0;
}

double ShaderVersionOf(double directX) noexcept {
    for (const LevelVersions& known : kLevels) {
        // The DirectX versions come from the same table, so they compare
        // exactly.
        if (known.directX == directX) return known.shader;
    }
    return 0.0;
}

double OpenGlVersionOf(std::string_view text) noexcept {
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    // Read without the locale: a host that set a decimal comma must not turn
    // "4.6" into 4.
    double value = 0.0;
    // Parsing stops at the first character that cannot continue the number, so "4.6.0" yields 4.6.
    // Empty text or text with no leading number sets an error and becomes 0.0.
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0.0;
}

std::optional<double> OpenClVersionOf(std::string_view text) noexcept {
    // "OpenCL <major>.<minor> <platform-specific>": the three characters
    // after the prefix, where the standard form puts the version.
    constexpr std::string_view kPrefix = "OpenCL ";
    constexpr std::size_t kAt = 7;
    constexpr std::size_t kLength = 3;
    // Requiring eight characters keeps the substr below in range and leaves it at least one
    // character: a bare "OpenCL " gives no version. In "OpenCL 1.2 X" offsets 7 to 9 hold "1.2".
    if (text.find(kPrefix) == std::string_view::npos || text.size() < kAt + 1) return std::nullopt;
    std::string_view digits = text.substr(kAt, kLength);
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    if (error != std::errc()) return std::nullopt;
    return value;
}

void FillSystemVersions(platform::Platform& platform, OVO_SYSTEM_INFO_VERSIONS& record) {
    platform::GraphicsProbes& probes = platform.graphicsProbes();
    record.dDirectXVersionSupported = DirectXVersion(probes);
    // Reads the field stored just above: 11.0 gives 5.0, and a failed probe's 0.0 matches no table
    // row and stays 0.0.
    record.dComputeShaderVersion = ShaderVersionOf(record.dDirectXVersionSupported);
    record.dOGLVersion = OpenGlVersion(probes);
    record.dOCLVersion = OpenClVersion(probes);
}

}  // namespace kelp::sysinfo
