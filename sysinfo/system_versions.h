// Which graphics programming interfaces the machine supports: the highest
// Direct3D feature level as a DirectX version, the matching shader version,
// the OpenGL version of the current driver and the OpenCL version of the
// maker's OpenCL platform. Every figure is probed afresh through the
// platform's graphics probes; nothing asks the kernel-mode driver.
#pragma once

#include "kelpdev/kelpdev.h"
#include "platform/platform.h"

#include <optional>
#include <string_view>

namespace kelp::sysinfo {

// The maker's OpenCL installable client driver.
inline constexpr char kOpenClLibrary[] = "Corvane_OpenCL_ICD64.dll";

// The DirectX version of a feature level; 0.0 for a level it does not know.
double DirectXVersionOfLevel(std::uint32_t level) noexcept;
// The shader version of a DirectX version; 0.0 for any other value.
double ShaderVersionOf(double directX) noexcept;
// The leading number of an OpenGL version string ("4.6.0 ..." gives 4.6).
double OpenGlVersionOf(std::string_view text) noexcept;
// The version an OpenCL platform's version text states ("OpenCL 1.2 ..."),
// none when the text does not hold one.
std::optional<double> OpenClVersionOf(std::string_view text) noexcept;

// Fills the four numbers of the record; the header is the caller's. Never
// fails: a probe that cannot run gives 0.0 for its number.
void FillSystemVersions(platform::Platform& platform, OVO_SYSTEM_INFO_VERSIONS& record);

}  // namespace kelp::sysinfo
