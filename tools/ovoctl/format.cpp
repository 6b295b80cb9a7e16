/*
 * Converts between the driver interface's values and the text that commands read and print, and
 * derives display counts and pixel sizes from mode and format numbers. The functions share no
 * state and can be called in any order. ParseHex and ParseRow throw UsageError on input they
 * cannot use, while the lookups answer an unknown value with an empty string or 0.
 */
#include "service/catalog.h"
#include "tools/ovoctl/ovoctl.h"
#include "tools/ovoctl/report.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <utility>

namespace kelp::ovoctl {

std::string HresultName(HRESULT hr) {
    // Failure codes are negative as a signed HRESULT, so the value is made unsigned to match the
    // case labels.
    switch (static_cast<std::uint32_t>(hr)) {
        case 0x00000000u: return "S_OK";
        case 0x00000001u: return "S_FALSE";
        case 0x80004001u: return "E_NOTIMPL";
        case 0x80004002u: return "E_NOINTERFACE";
        case 0x80004003u: return "E_POINTER";
        case 0x80004005u: return "E_FAIL";
        case 0x8007000Eu: return "E_OUTOFMEMORY";
        case 0x80070057u: return "E_INVALIDARG";
        case 0x800400C9u: return "E_UNSUPPORTED_OPERATION";
        case 0x80040154u: return "REGDB_E_CLASSNOTREG";
        case 0x800401F3u: return "CO_E_CLASSSTRING";
        default: return "";
    }
}

std::string HresultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    const std::string name = HresultName(hr);
    // 0x80004005 becomes "0x80004005 E_FAIL"; a code without a known name is shown as the number
    // alone.
    return name.empty() ? text : std::string(text) + " " + name;
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 can have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string GuidText(const GUID& g) {
    // The text takes 38 characters and a terminator, so it fits; a longer format needs a larger
    // buffer.
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high half of the byte comes first, so 0x3F is written "3f".
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 15]);
    }
    return out;
}

// Separators are dropped before digits are paired, so they need not fall between bytes: "0 1:02"
// gives the bytes 01 and 02. Empty text gives an empty vector.
std::vector<std::uint8_t> ParseHex(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ':' || c == '-') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            throw UsageError(std::string("--data: '") + c + "' is not a hexadecimal digit");
        }
        digits.push_back(c);
    }
    // Checked over all digits together; an odd count would leave the last byte with a single
    // digit.
    if (digits.size() % 2 != 0) throw UsageError("--data: an odd number of hexadecimal digits");
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

nlohmann::json HeaderJson(const OVODriver_ERROR& header) {
    return {{"ErrorOccured", header.ErrorOccured},
            {"LastSystemErrorVal", header.LastSystemErrorVal},
            {"ExtendedError", static_cast<int>(header.ExtendedError)}};
}

// Text made only of digits is always taken as a row number and is not looked up as a name. Names
// must match the catalog exactly, including case.
int ParseRow(const std::string& text) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        // The length test comes first so that std::stoi cannot overflow on a long run of digits.
        // It counts leading zeros too: "007" is read as 7, but "0007" is refused.
        if (text.size() > 3 || std::stoi(text) >= static_cast<int>(service::kOperationCount)) {
            throw UsageError("row " + text + " is not in the catalog (rows 0 to " +
                             std::to_string(service::kOperationCount - 1) + ")");
        }
        return std::stoi(text);
    }
    for (std::size_t row = 0; row < service::kOperationCount; ++row) {
        if (text == service::kOperationCatalog[row].name) return static_cast<int>(row);
    }
    throw UsageError(Quoted(text) + " is neither a catalog row number nor an operation name (see 'ovoctl catalog')");
}

// The whole value is compared, not single bits, so a value that is not one of these modes gives 0.
std::uint32_t DisplaysOf(std::uint32_t operatingMode) {
    switch (operatingMode) {
        case OVO_OPMODE_SINGLE: return 1;
        case OVO_OPMODE_DUAL_NO_SOURCE:
        case OVO_OPMODE_CLONE:
        case OVO_OPMODE_EXTENDED:
        case OVO_OPMODE_COLLAGE2_LAYOUT1:
        case OVO_OPMODE_COLLAGE2_LAYOUT2: return 2;
        case OVO_OPMODE_EXTENDED3:
        case OVO_OPMODE_CLONE3:
        case OVO_OPMODE_COLLAGE3_LAYOUT1:
        case OVO_OPMODE_COLLAGE3_LAYOUT2: return 3;
        default: return 0;
    }
}

unsigned BitsPerPixelOfFormat(std::uint32_t colorFormat) {
    if (colorFormat == 2) return 8;
    if (colorFormat == 4) return 16;
    // One bit from 8 to 4096: the driver's 32-bit formats.
    const bool oneBit = colorFormat != 0 && (colorFormat & (colorFormat - 1)) == 0;
    // 8 and 4096 both give 32. 24 has two bits set and 8192 is past the range, so both give 0,
    // which stands for an unknown format.
    return oneBit && colorFormat >= 8 && colorFormat <= 4096 ? 32 : 0;
}

}  // namespace kelp::ovoctl
