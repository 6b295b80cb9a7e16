/*
 * Translates between the flags and numbers of a display's state and the words a user types or
 * reads. Names and flags sit in small tables that the lookups scan in both directions, so an entry
 * added to a table reaches its printers and parsers together. Printers show a value they do not
 * know instead of failing, while most parsers throw UsageError with the caller's `what` in front.
 * The last part brings driver and system text to UTF-8 and measures it in terminal columns, which
 * PadTo needs to line up tables.
 */
#include "tools/ovoctl/vocabulary.h"

#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace kelp::ovoctl {

// -- Rotation

int DegreesOf(std::uint32_t flag) {
    // Compares for equality, so a combination of several flags is no rotation and gives -1.
    for (const RotationName& r : kRotations) {
        if (r.flag == flag) return r.degrees;
    }
    return -1;
}

std::string RotationText(std::uint32_t flag) {
    const int degrees = DegreesOf(flag);
    return degrees >= 0 ? std::to_string(degrees) : "?" + std::to_string(flag);
}

// Lists in table order. Bits outside the table are dropped without a trace, so a set of nothing
// but such bits reads as `none`.
std::string RotationSetText(std::uint32_t set, const char* none) {
    std::string text;
    for (const RotationName& r : kRotations) {
        if ((set & r.flag) == 0) continue;
        if (!text.empty()) text += ",";
        text += std::to_string(r.degrees);
    }
    return text.empty() ? none : text;
}

nlohmann::json RotationSetJson(std::uint32_t set) {
    // Starts as an array so that an empty set comes out as [] and not as null.
    nlohmann::json list = nlohmann::json::array();
    for (const RotationName& r : kRotations) {
        if ((set & r.flag) != 0) list.push_back(r.degrees);
    }
    return list;
}

// The text must match exactly: "090" or "+90" is refused.
std::uint32_t ParseRotation(const std::string& text, const std::string& what) {
    for (const RotationName& r : kRotations) {
        if (text == std::to_string(r.degrees)) return r.flag;
    }
    throw UsageError(what + " " + Quoted(text) + " is not 0, 90, 180 or 270");
}

// -- Scaling

namespace {

struct ScalingName {
    std::uint32_t flag;
    const char* name;
};
// OVO_SCALING_NOT_GIVEN has no row, as it is the absence of a scaling; ScalingText answers it
// before the scan. The order here is the order in which ScalingSetText lists.
constexpr ScalingName kScalings[] = {
    {OVO_SCALING_CENTRED, "centred"},           {OVO_SCALING_FULL_SCREEN, "full screen"},
    {OVO_SCALING_ASPECT_RATIO, "aspect ratio"}, {OVO_SCALING_CUSTOM, "custom"},
    {OVO_SCALING_DRIVER_IDENTITY, "driver default"},
};

}  // namespace

std::string ScalingText(std::uint32_t scaling) {
    if (scaling == OVO_SCALING_NOT_GIVEN) return "none";
    for (const ScalingName& s : kScalings) {
        if (s.flag == scaling) return s.name;
    }
    return "?" + std::to_string(scaling);
}

std::string ScalingSetText(std::uint32_t set) {
    std::string text;
    std::uint32_t known = 0;
    for (const ScalingName& s : kScalings) {
        // Gathered before the skip, so that `known` ends up with every named flag and not just
        // those in the set.
        known |= s.flag;
        if ((set & s.flag) == 0) continue;
        if (!text.empty()) text += ", ";
        text += s.name;
    }
    // Bits without a name are shown together as one hexadecimal number, so that an unfamiliar
    // capability stays visible.
    if ((set & ~known) != 0) text += (text.empty() ? "" : ", ") + Hex32(set & ~known);
    return text.empty() ? "none" : text;
}

ScalingRequest ParseScaling(const std::string& given, const std::string& what, std::uint32_t maxSize) {
    const std::string text = Lower(given);
    if (text == "centre" || text == "center" || text == "centred" || text == "centered") return {OVO_SCALING_CENTRED};
    if (text == "full") return {OVO_SCALING_FULL_SCREEN};
    if (text == "aspect") return {OVO_SCALING_ASPECT_RATIO};
    static constexpr char kCustom[] = "custom:";
    // rfind from position 0 tests only the start of the text.
    if (text.rfind(kCustom, 0) == 0) {
        ModeLimits limits;
        limits.maxSize = maxSize;
        // A custom scaling is a size alone; "custom:1280x720@60" is refused by ParseModeText with
        // a message of its own.
        limits.refresh = false;
        // std::size counts the closing zero, hence the - 1: seven characters go, and
        // "custom:1280x720" leaves "1280x720". The cut is made from `given`, so an error quotes
        // what the user typed.
        const ModeText size = ParseModeText(given.substr(std::size(kCustom) - 1), what + " custom", limits);
        return {OVO_SCALING_CUSTOM, size.width, size.height};
    }
    throw UsageError(what + " " + Quoted(given) + " is none of " + kScalingWords);
}

// -- Operating modes

namespace {

struct OperatingModeWords {
    std::uint32_t mode;
    const char* name;
    const char* text;
    bool chosen;  // a caller may ask for it
};
// Rows with `chosen` false can be printed but not asked for: OperatingModeName may answer "dual",
// which ParseOperatingMode refuses.
constexpr OperatingModeWords kOperatingModes[] = {
    {OVO_OPMODE_SINGLE, "single", "single display", true},
    {OVO_OPMODE_DUAL_NO_SOURCE, "dual", "two displays without sources (driver only)", false},
    {OVO_OPMODE_CLONE, "clone", "clone", true},
    {OVO_OPMODE_EXTENDED, "extended", "extended desktop", true},
    {OVO_OPMODE_EXTENDED3, "extended3", "extended desktop, three displays", true},
    {OVO_OPMODE_CLONE3, "clone3", "clone, three displays", true},
    {OVO_OPMODE_DRIVER_EXTENDED, "driver-extended", "extended (driver only)", false},
    {OVO_OPMODE_COLLAGE2_LAYOUT1, "collage2-1", "collage of two displays, layout 1", true},
    {OVO_OPMODE_COLLAGE2_LAYOUT2, "collage2-2", "collage of two displays, layout 2", true},
    {OVO_OPMODE_COLLAGE3_LAYOUT1, "collage3-1", "collage of three displays, layout 1", true},
    {OVO_OPMODE_COLLAGE3_LAYOUT2, "collage3-2", "collage of three displays, layout 2", true},
};

}  // namespace

std::string OperatingModeName(std::uint32_t operatingMode) {
    for (const OperatingModeWords& m : kOperatingModes) {
        if (m.mode == operatingMode) return m.name;
    }
    return Hex32(operatingMode);
}

std::string OperatingModeText(std::uint32_t operatingMode) {
    for (const OperatingModeWords& m : kOperatingModes) {
        if (m.mode == operatingMode) return m.text;
    }
    // 0 is kept apart from a nonzero value that has no row.
    return operatingMode == 0 ? "unknown" : "unrecognised";
}

std::string OperatingModeNames() {
    std::string text;
    for (const OperatingModeWords& m : kOperatingModes) {
        if (m.chosen) text += std::string(text.empty() ? "" : ", ") + m.name;
    }
    return text;
}

std::uint32_t ParseOperatingMode(const std::string& given, const std::string& what) {
    const std::string text = Lower(given);
    for (const OperatingModeWords& m : kOperatingModes) {
        if (m.chosen && text == m.name) return m.mode;
    }
    throw UsageError(what + " " + Quoted(given) + " is unknown: use one of " + OperatingModeNames());
}

// -- Modes

ModeText ParseModeText(const std::string& text, const std::string& what, const ModeLimits& limits) {
    const std::string form = limits.refresh ? "WIDTHxHEIGHT[@HZ]" : "WIDTHxHEIGHT";
    // Throws every time; the code after each call relies on not being reached.
    const auto fail = [&]() { throw UsageError(what + ": " + Quoted(text) + " is not " + form); };
    const std::size_t x = text.find_first_of("xX");
    const std::size_t at = text.find('@');
    // Refuses a missing separator, an empty width and an '@' ahead of the separator. The length
    // computed for the height below needs `at` to lie beyond `x`.
    if (x == std::string::npos || x == 0 || (at != std::string::npos && at < x)) fail();
    if (at != std::string::npos && !limits.refresh) {
        throw UsageError(what + ": " + Quoted(text) + " takes a size, WIDTHxHEIGHT, without a refresh rate");
    }
    const auto side = [&](const std::string& digits, const char* name) -> std::uint32_t {
        // from_chars would stop at the first other character and report success, reading "19a" as
        // 19, so the digits are checked beforehand.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) fail();
        std::uint64_t value = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A number too large even for 64 bits sets `ec` and gets the same range message. Past this
        // test the value fits the 32-bit cast.
        if (ec != std::errc() || value == 0 || value > limits.maxSize) {
            throw UsageError(what + ": the " + name + " in " + Quoted(text) + " must be from 1 to " +
                             std::to_string(limits.maxSize));
        }
        return static_cast<std::uint32_t>(value);
    };
    ModeText mode;
    mode.width = side(text.substr(0, x), "width");
    // In "1920x1080@60" `x` is 4 and `at` is 9, so the height is the 9 - 4 - 1 = 4 characters from
    // position 5.
    mode.height = side(text.substr(x + 1, at == std::string::npos ? std::string::npos : at - x - 1), "height");
    if (at != std::string::npos) {
        const std::string rate = text.substr(at + 1);
        // Keeps out signs, exponents, "inf" and "nan", some of which from_chars would accept for a
        // double.
        if (rate.empty() || rate.find_first_not_of("0123456789.") != std::string::npos) fail();
        double value = 0;
        const auto [ptr, ec] = std::from_chars(rate.data(), rate.data() + rate.size(), value);
        // Catches a second point: "59.94.1" stops after 59.94. A lone "." reads nothing and fails
        // here too.
        if (ptr != rate.data() + rate.size()) fail();
        if (ec != std::errc() || !(value > 0) || value > limits.maxRefresh) {
            char range[32];
            std::snprintf(range, sizeof range, "%g", limits.maxRefresh);
            throw UsageError(what + ": the refresh rate in " + Quoted(text) + " must be above 0 and at most " + range +
                             " Hz");
        }
        // Judges the value and not the spelling: "60.0" passes, 59.94 does not.
        if (limits.wholeRefresh && std::trunc(value) != value) {
            throw UsageError(what + ": the refresh rate in " + Quoted(text) + " must be a whole number of hertz");
        }
        // Stays empty when no rate was typed, so a caller can tell that from a given rate.
        mode.refresh = value;
    }
    return mode;
}

std::string ModeString(std::uint32_t width, std::uint32_t height, std::optional<double> refresh) {
    std::string text = std::to_string(width) + "x" + std::to_string(height);
    if (refresh) {
        char rate[32];
        // %g keeps six significant digits and drops trailing zeros: 60.0 gives "60", 119.8801
        // gives "119.88".
        std::snprintf(rate, sizeof rate, "%g", *refresh);
        text += std::string("@") + rate;
    }
    return text;
}

// -- Names

namespace {

// The code point at `at` of UTF-8 `text` and its length; nullopt for a byte
// that starts no well-formed sequence.
std::optional<std::pair<char32_t, std::size_t>> DecodeUtf8(const std::string& text, std::size_t at) {
    // Plain char may be signed, and a byte such as 0xC3 would then compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return std::pair{static_cast<char32_t>(lead), std::size_t{1}};
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // Also refuses a sequence cut off by the end of the text, before the loop could read past it.
    if (length == 0 || at + length > text.size()) return std::nullopt;
    // The mask leaves the payload bits of the lead byte. For C3 A9 it is 0x1F: 0xC3 gives 3, and 3
    // << 6 | 0x29 is U+00E9.
    char32_t point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    // The lowest code point that needs each length, indexed by length. It refuses overlong forms:
    // E0 80 AF decodes to 0x2F, below 0x800.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    return std::pair{point, length};
}

// Does not check for surrogates; Utf8FromUtf16 has paired or replaced them before it calls. U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | point >> 6));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | point >> 12));
        out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | point >> 18));
        out.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// Control characters, the combining marks U+0300 to U+036F and the zero-width characters from
// U+200B take no column, the ranges in kWide two, anything else one.
std::size_t ColumnsOf(char32_t point) {
    if (point < 0x20 || (point >= 0x7F && point < 0xA0)) return 0;
    if ((point >= 0x0300 && point <= 0x036F) || (point >= 0x200B && point <= 0x200F)) return 0;
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kWide[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
    };
    for (const Range& r : kWide) {
        if (point >= r.first && point <= r.last) return 2;
    }
    return 1;
}

}  // namespace

std::string TextFromBytes(const void* bytes, std::size_t size) {
    const auto* first = static_cast<const char*>(bytes);
    // Stops at `size` when there is no zero, so a field filled to its last byte needs no
    // terminator.
    const std::string raw(first, std::find(first, first + size, '\0'));
#if defined(_WIN32)
    // The system's code page, as the system itself reads such a field.
    const int units = MultiByteToWideChar(CP_ACP, 0, raw.data(), static_cast<int>(raw.size()), nullptr, 0);
    // 0 units, for empty text or a failed conversion, leaves an empty string.
    std::u16string wide(static_cast<std::size_t>(units > 0 ? units : 0), u'\0');
    if (units > 0) {
        MultiByteToWideChar(CP_ACP, 0, raw.data(), static_cast<int>(raw.size()), reinterpret_cast<wchar_t*>(wide.data()),
                            units);
    }
    return Utf8FromUtf16(wide.data(), wide.size());
#else
    std::string out;
    for (std::size_t at = 0; at < raw.size();) {
        const auto decoded = DecodeUtf8(raw, at);
        // Control characters become '?' as well, so a line break or escape in a name does not
        // disturb the terminal.
        if (!decoded || decoded->first < 0x20 || decoded->first == 0x7F) {
            out.push_back('?');
            // Moves on by a single byte, so that the text after a bad one is kept: 'A', 0xC3, 'B'
            // gives "A?B".
            ++at;
            continue;
        }
        out.append(raw, at, decoded->second);
        at += decoded->second;
    }
    return out;
#endif
}

std::string Utf8FromUtf16(const char16_t* text, std::size_t units) {
    std::string out;
    for (std::size_t i = 0; i < units && text[i] != 0; ++i) {
        const char16_t unit = text[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as lone.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out.push_back('?');
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::size_t DisplayWidth(const std::string& text) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = DecodeUtf8(text, at);
        // A byte that cannot be decoded counts as one column and is stepped over alone, so the
        // loop advances on any input.
        columns += decoded ? ColumnsOf(decoded->first) : 1;
        at += decoded ? decoded->second : 1;
    }
    return columns;
}

std::string PadTo(const std::string& text, std::size_t width) {
    const std::size_t columns = DisplayWidth(text);
    // Counts columns and not bytes: "é" is two bytes but one column, so padding it to 4 adds three
    // spaces.
    return columns >= width ? text : text + std::string(width - columns, ' ');
}

std::optional<std::int64_t> ParseInteger(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Parsing in 64 bits lets 3000000000 be read and then refused by range. The test of `ptr`
    // refuses trailing characters; a leading '+' or space already fails in from_chars.
    if (text.empty() || ec != std::errc() || ptr != end || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return value;
}

}  // namespace kelp::ovoctl
