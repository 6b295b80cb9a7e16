/*
 * Lists the driver's displays and finds the one a command-line argument means. ListDisplays gives
 * each entry an index equal to its position in the vector, and ParseDisplayArg depends on that
 * when it is given an index. A list that cannot be read raises std::runtime_error, while an
 * argument that matches nothing raises UsageError.
 */
#include "tools/ovoctl/display_arg.h"

#include "kelpdev/operations.h"
#include "tools/ovoctl/call.h"
#include "tools/ovoctl/report.h"

#include <cctype>
#include <cstdio>
#include <optional>

namespace kelp::ovoctl {
namespace {

// Accepts only text that is a number to its last character and fits in 32 bits. For "12x" in base
// 10 stoull stops after two of three characters, so it is refused; "-1" wraps to a huge value and
// fails the range test. The exceptions stoull throws for no digits or overflow become nullopt.
std::optional<std::uint64_t> ParseNumber(const std::string& text, int base) {
    if (text.empty()) return std::nullopt;
    std::size_t used = 0;
    try {
        const unsigned long long value = std::stoull(text, &used, base);
        if (used != text.size() || value > 0xFFFFFFFFull) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string Known(const std::vector<DisplayRef>& displays) {
    if (displays.empty()) return "the driver lists no displays";
    std::string text = "displays:";
    for (const DisplayRef& d : displays) {
        text += " " + std::to_string(d.index) + " (bit " + Hex32(d.bit) + ", uid " + Hex32(d.uid) + ")";
    }
    return text;
}

}  // namespace

std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

nlohmann::json DisplayJson(const DisplayRef& display) {
    return {{"index", display.index}, {"bit", Hex32(display.bit)}, {"uid", Hex32(display.uid)}};
}

std::vector<DisplayRef> ListDisplays(Session& session) {
    IOVODriver& driver = session.driver();
    // The masks of every display (row 5), each translated to its UID
    // (row 51): what any caller of the service can ask, so naming a display
    // works against the registered class as on the embedded machine.
    OVO_DISPLAY_DEVICE_MASKS_DATA masks{};
    const Outcome listed = Get(driver, OVO_GUID_DISPLAY_DEVICE_MASKS, masks);
    if (!listed.ok()) throw std::runtime_error("cannot list the displays (row 5 " + listed.Text() + ")");
    std::vector<DisplayRef> displays;
    // Going from the lowest bit up fixes the indices: a mask of 0x00000101 gives index 0 to bit
    // 0x1 and index 1 to bit 0x100. Shifting out the top bit leaves 0, which ends the loop.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((masks.allDisplays & bit) == 0) continue;
        OVO_DISPLAY_UID_LOOKUP_DATA lookup{};
        lookup.displayMask = bit;
        const Outcome found = Get(driver, OVO_GUID_DISPLAY_UID_LOOKUP, lookup);
        // S_FALSE: the table knows the display; S_OK with no UID: it does not.
        const std::uint32_t uid = found.ok() ? lookup.uid : 0;
        // A display whose UID lookup failed stays in the list with UID 0, so the indices after it
        // do not shift and it can still be named by index or bit. The type is the UID's top byte:
        // 0x01000200 gives 1.
        displays.push_back({displays.size(), uid, bit, uid >> 24});
    }
    return displays;
}

// The prefixed forms are tried first and either match or throw, so a wrong "bit=" value is not
// tried as something else. Matching uses the lower-case text, while messages quote the argument as
// given.
DisplayRef ParseDisplayArg(const std::string& given, const std::vector<DisplayRef>& displays) {
    const std::string text = Lower(given);
    // This always throws; the return type only lets it stand in a return statement.
    auto fail = [&](const std::string& why) -> DisplayRef {
        throw UsageError("display " + Quoted(given) + " " + why + "; " + Known(displays));
    };
    auto byUid = [&](std::uint64_t uid) -> const DisplayRef* {
        for (const DisplayRef& d : displays) {
            if (d.uid == uid) return &d;
        }
        return nullptr;
    };
    auto byBit = [&](std::uint64_t bit) -> const DisplayRef* {
        for (const DisplayRef& d : displays) {
            if (d.bit == bit && bit != 0) return &d;
        }
        return nullptr;
    };
    // The 0x is optional. A lone "0x" leaves no digits, which ParseNumber refuses.
    auto hex = [](const std::string& value) {
        const std::string digits = value.rfind("0x", 0) == 0 ? value.substr(2) : value;
        return ParseNumber(digits, 16);
    };

    if (text.rfind("bit=", 0) == 0) {
        const auto bit = hex(text.substr(4));
        if (!bit) return fail("is not a hexadecimal display-device bit");
        if (const DisplayRef* d = byBit(*bit)) return *d;
        return fail("names no display-device bit the driver lists");
    }
    if (text.rfind("uid=", 0) == 0) {
        const auto uid = hex(text.substr(4));
        if (!uid) return fail("is not a hexadecimal display UID");
        if (const DisplayRef* d = byUid(*uid)) return *d;
        return fail("names no display UID the driver lists");
    }
    // A bare number with a leading zero ("01000200") is a hexadecimal UID or
    // bit as `status` prints them, not an index.
    const bool bareHex = text.size() > 1 && text[0] == '0' && text.find_first_not_of("0123456789abcdef") == std::string::npos;
    // A single "0" is too short to count as bare hexadecimal and is index 0, "10" is index 10, and
    // "01000200" goes on to the hexadecimal lookup. "1a" also lands here and is refused, as it is
    // not decimal.
    if (text.rfind("index=", 0) == 0 || (text.rfind("0x", 0) != 0 && !bareHex)) {
        const std::string digits = text.rfind("index=", 0) == 0 ? text.substr(6) : text;
        const auto index = ParseNumber(digits, 10);
        if (!index) return fail("is neither an index nor a bit=, uid= or hexadecimal value");
        if (*index < displays.size()) return displays[static_cast<std::size_t>(*index)];
        return fail("is past the driver's display list");
    }
    const auto value = hex(text);
    if (!value) return fail("is not a hexadecimal value");
    // One value could match both a UID and another display's bit, so the order matters: the UID
    // wins.
    if (const DisplayRef* d = byUid(*value)) return *d;
    if (const DisplayRef* d = byBit(*value)) return *d;
    return fail("is neither a display UID nor a display-device bit the driver lists");
}

}  // namespace kelp::ovoctl
