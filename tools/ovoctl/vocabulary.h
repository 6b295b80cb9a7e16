// The words the commands share for what a display does: rotations, scalings,
// operating modes and modes, each named, parsed and shown in one place, so
// that `status`, `config set`, `rotate` and `scale` read and say the same.
#pragma once

#include "tools/ovoctl/ovoctl.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelp::ovoctl {

// -- Rotation (OVO_ROTATION_* flags; row 8 and rows 20, 46 and 105 use them)

struct RotationName {
    std::uint32_t flag;
    int degrees;
};
inline constexpr RotationName kRotations[] = {
    {OVO_ROTATION_NONE, 0}, {OVO_ROTATION_90, 90}, {OVO_ROTATION_180, 180}, {OVO_ROTATION_270, 270}};

// The degrees of one flag; -1 for a value that is no rotation (a display
// outside the arrangement reads 0).
int DegreesOf(std::uint32_t flag);
// "90"; "?5" for a value that is no rotation.
std::string RotationText(std::uint32_t flag);
// "0,90,180,270" for a set of flags, `none` for the empty set.
std::string RotationSetText(std::uint32_t set, const char* none = "none");
nlohmann::json RotationSetJson(std::uint32_t set);  // [0, 90]
// "0", "90", "180" or "270"; throws UsageError naming `what`.
std::uint32_t ParseRotation(const std::string& text, const std::string& what);
// A quarter turn: the display shows its mode on its side.
inline bool Turned(std::uint32_t flag) { return flag == OVO_ROTATION_90 || flag == OVO_ROTATION_270; }

// -- Scaling (OVO_SCALING_* flags; rows 8 and 14)

// "centred", "full screen", "aspect ratio", "custom", "driver default",
// "none" for OVO_SCALING_NOT_GIVEN; "?N" for another value.
std::string ScalingText(std::uint32_t scaling);
// "centred, full screen" for a set of flags; "none" for the empty set.
std::string ScalingSetText(std::uint32_t set);

struct ScalingRequest {
    std::uint32_t scaling = OVO_SCALING_NOT_GIVEN;
    std::uint32_t width = 0;   // custom only
    std::uint32_t height = 0;  // custom only
};
// The scaling words: centre (centred, center), full, aspect, custom:WxH;
// a custom size beyond `maxSize` in either direction is refused. Throws
// UsageError naming `what`.
ScalingRequest ParseScaling(const std::string& text, const std::string& what, std::uint32_t maxSize = 0xFFFF);
inline constexpr const char* kScalingWords = "centre, full, aspect or custom:WIDTHxHEIGHT";

// -- Operating modes (OVO_OPMODE_*)

// "single", "clone", "extended", ...; the value in hexadecimal for one the
// SDK does not name.
std::string OperatingModeName(std::uint32_t operatingMode);
// "single display", "extended desktop, three displays", ...
std::string OperatingModeText(std::uint32_t operatingMode);
// One of the short names; throws UsageError naming `what` and the names.
std::uint32_t ParseOperatingMode(const std::string& text, const std::string& what);
// "single, clone, extended, ..."
std::string OperatingModeNames();

// -- Modes: "1920x1080", "1920x1080@60", "1920x1080@59.94"

struct ModeText {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<double> refresh;
};
struct ModeLimits {
    std::uint32_t maxSize = 0xFFFF;  // each side, from 1
    bool refresh = true;             // a rate may follow the size
    bool wholeRefresh = false;       // the rate is a whole number of hertz
    double maxRefresh = 1000;
};
// Throws UsageError naming `what`: the form ("is not WIDTHxHEIGHT[@HZ]") and
// a value out of range ("width 99999 is beyond 65535") are told apart.
ModeText ParseModeText(const std::string& text, const std::string& what, const ModeLimits& limits = {});
// "1920x1080", "1920x1080@60", "1920x1080@59.94".
std::string ModeString(std::uint32_t width, std::uint32_t height, std::optional<double> refresh = std::nullopt);

// -- Names: text the driver and the system hand over, shown as people read it

// Text from a byte field of the driver or the system (a monitor name, a
// display device name): in the system's code page on Windows, UTF-8 on the
// simulated machine; as UTF-8, with '?' for a byte that is no character.
// Stops at the first 0 or after `size` bytes.
std::string TextFromBytes(const void* bytes, std::size_t size);
// UTF-16 (an adapter name, a BSTR) as UTF-8; a lone surrogate becomes '?'.
std::string Utf8FromUtf16(const char16_t* text, std::size_t units);
// The columns `text` (UTF-8) takes on a terminal: two for a wide East Asian
// character, none for a combining mark.
std::size_t DisplayWidth(const std::string& text);
// `text` padded with spaces to `width` columns (never cut).
std::string PadTo(const std::string& text, std::size_t width);

// A whole decimal number, with an optional minus sign, within int32; nullopt
// for anything else ("01000200" is a number, "1e3" is not).
std::optional<std::int64_t> ParseInteger(const std::string& text);

}  // namespace kelp::ovoctl
