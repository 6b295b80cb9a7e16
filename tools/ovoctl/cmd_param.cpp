// param get / param set: one 32-bit value of the driver's parameter store,
// through the service's driver parameter block (catalog row 60).
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_blocks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace kelp::ovoctl {
namespace {

// The offsets below depend on each other: the name starts at 28 and takes 260 units of 2 bytes,
// ending at 548 where the value begins. Value and scope take 4 bytes each, which leaves the last 4
// of the 560 untouched here.
constexpr LONG kBlockSize = 560;
constexpr std::size_t kCategoryOffset = 24;
constexpr std::size_t kNameOffset = 28;
constexpr std::size_t kNameUnits = 260;  // the block's field, terminator included
constexpr std::size_t kValueOffset = 548;
constexpr std::size_t kScopeOffset = 552;

struct CategoryName {
    const char* name;
    std::uint32_t category;
};
// Names are in lower case because ParseCategory lowers the input before comparing. Categories 6
// and 7 have no name and can be given only as numbers.
constexpr CategoryName kCategoryNames[] = {
    {"display1", 1}, {"display2", 2}, {"tv", 3}, {"tvdisplay", 3}, {"opengl", 4}, {"plain", 5},
};

// Decimal, or hexadecimal after "0x": a leading zero does not make a value
// octal, so "010" is ten as the help text promises.
std::uint32_t ParseNumber(const std::string& text, const char* what) {
    // A bare "0x" is too short to count as hexadecimal; it is then read as decimal and refused
    // because of the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    std::size_t used = 0;
    unsigned long long value = 0;
    // The digits are checked first because std::stoull alone would accept leading blanks and a
    // sign, turning "-1" into a huge number instead of an error.
    const bool allDigits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](char c) {
        return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (allDigits) {
        try {
            value = std::stoull(digits, &used, hex ? 16 : 10);
        } catch (const std::exception&) {
            // Digits too many for 64 bits make std::stoull throw; zero here sends them to the same
            // usage error as other bad text.
            used = 0;
        }
    }
    // 4294967296 parses well in 64 bits and is stopped only by the upper bound, before the cast
    // could cut it down to 0.
    if (used == 0 || used != digits.size() || value > 0xFFFFFFFFull) {
        throw UsageError(std::string(what) + " " + Quoted(text) + " is not a number from 0 to 4294967295 (0x... for hex)");
    }
    return static_cast<std::uint32_t>(value);
}

// Names are tried first, then numbers, so "TV", "3" and "0x3" all give category 3.
std::uint32_t ParseCategory(const std::string& text) {
    for (const CategoryName& entry : kCategoryNames) {
        if (Lower(text) == entry.name) return entry.category;
    }
    std::uint32_t category = 0;
    try {
        category = ParseNumber(text, "category");
    } catch (const UsageError&) {
        // The number's own error is dropped in favour of the message below, which lists the valid
        // choices. Zero is outside 1 to 7, so it leads there.
        category = 0;
    }
    if (category < 1 || category > 7) {
        throw UsageError("category " + Quoted(text) +
                         " is unknown: use 1 to 7, or display1, display2, tv, opengl, plain");
    }
    return category;
}

// UTF-8 to UTF-16 for the block's name field.
std::u16string ParseName(const std::string& text) {
    if (text.empty()) throw UsageError("the parameter name is empty");
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0;
        std::size_t length = 0;
        // The lead byte gives the sequence length and the top bits of the character. For the bytes
        // C3 A9, C3 leaves 3, and 3 shifted by 6 plus the 0x29 of A9 gives 0xE9.
        if (c < 0x80) {
            code = c;
            length = 1;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            length = 3;
        } else {
            // Four-byte sequences would need two UTF-16 units and are refused, as is a
            // continuation byte standing where a character should start.
            throw UsageError("the parameter name must be text of the Basic Multilingual Plane");
        }
        // Checked before the loop below reads ahead, so a name cut off in mid-character is refused
        // and not read past its end.
        if (i + length > text.size()) throw UsageError("the parameter name is not valid UTF-8");
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) throw UsageError("the parameter name is not valid UTF-8");
            code = code << 6 | (next & 0x3F);
        }
        // Three bytes carry at most 16 bits, so the cast loses nothing and each character becomes
        // exactly one unit.
        out.push_back(static_cast<char16_t>(code));
        i += length;
    }
    // One unit is kept for the terminator: 259 units pass, 260 are refused.
    if (out.size() >= kNameUnits) {
        throw UsageError("the parameter name is longer than " + std::to_string(kNameUnits - 1) + " characters");
    }
    return out;
}

// Writes the lowest byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34
// 12. GetU32 reverses this.
void PutU32(std::uint8_t* block, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint32_t GetU32(const std::uint8_t* block, std::size_t offset) {
    // Each byte is widened before the shift; as a plain int, a high byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(block[offset]) | static_cast<std::uint32_t>(block[offset + 1]) << 8 |
           static_cast<std::uint32_t>(block[offset + 2]) << 16 | static_cast<std::uint32_t>(block[offset + 3]) << 24;
}

}  // namespace

Report RunParam(Context& context, const ParamArgs& args, bool set) {
    // All arguments are parsed before the driver is fetched, so a usage error is thrown without
    // any call to it.
    const std::uint32_t category = ParseCategory(args.category);
    const std::u16string name = ParseName(args.name);
    const std::uint32_t scope = ParseNumber(args.scope, "--scope");
    // A read doesn't parse the value argument and sends 0 in that field.
    const std::uint32_t value = set ? ParseNumber(args.value, "value") : 0;

    // Aligned like a caller's record.
    std::array<std::uint64_t, kBlockSize / 8> storage{};
    // The storage is 70 zeroed 64-bit words, so bytes not written below stay 0, the name's
    // terminator among them.
    auto* block = reinterpret_cast<std::uint8_t*>(storage.data());
    PutU32(block, kCategoryOffset, category);
    // Low byte first, as in PutU32. The longest name, 259 units, ends at byte 545 and leaves 546
    // and 547 as its zero terminator.
    for (std::size_t i = 0; i < name.size(); ++i) {
        block[kNameOffset + 2 * i] = static_cast<std::uint8_t>(name[i]);
        block[kNameOffset + 2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
    }
    PutU32(block, kValueOffset, value);
    PutU32(block, kScopeOffset, scope);

    IOVODriver& driver = context.session().driver();
    const HRESULT hr = set ? PutBytes(driver, OVO_GUID_DRIVER_PARAMETER, block, kBlockSize)
                           : GetBytes(driver, OVO_GUID_DRIVER_PARAMETER, block, kBlockSize);
    OVODriver_ERROR header{};
    // The error header is copied out of the start of the same block after the call, for reads and
    // writes alike.
    std::memcpy(&header, block, sizeof(header));
    const Outcome outcome = OutcomeOfHeader(hr, header);
    // After a write this is the value that was sent, not one read back from the driver.
    const std::uint32_t result = set ? value : GetU32(block, kValueOffset);

    Report report;
    report.json = {{"category", category},
                   {"name", args.name},
                   {"scope", scope},
                   {"hresult", static_cast<std::uint32_t>(hr)},
                   {"hresultName", HresultName(hr)},
                   {"header", HeaderJson(outcome.header)}};
    // A refused call shows null here, so the block's leftover content isn't taken for a stored
    // value.
    report.json["value"] = outcome.ok() ? nlohmann::json(result) : nlohmann::json();
    if (!outcome.ok()) {
        return report.Refuse(std::string("cannot ") + (set ? "write" : "read") + " parameter " + args.name +
                                 " of category " + std::to_string(category),
                             outcome);
    }
    report.Printf("%scategory %u %s = 0x%08X (%u)\n", set ? "set " : "", static_cast<unsigned>(category),
                  args.name.c_str(), static_cast<unsigned>(result), static_cast<unsigned>(result));
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    CLI::App* param = app.add_subcommand("param", "read or write a value of the driver's parameter store");
    // Requires one of get and set; "param" alone is a usage error.
    param->require_subcommand(1);
    for (const bool set : {false, true}) {
        // Made anew on each pass, so get and set don't share their options. The lambda copies both
        // the pointer and `set`, which end with the pass.
        auto args = std::make_shared<ParamArgs>();
        CLI::App* cmd = param->add_subcommand(set ? "set" : "get", set ? "write a 32-bit value" : "read a 32-bit value");
        cmd->add_option("CATEGORY", args->category, "1 to 7, or display1, display2, tv, opengl, plain")->required();
        cmd->add_option("NAME", args->name, "parameter name (without the category's prefix)")->required();
        if (set) cmd->add_option("VALUE", args->value, "the value, decimal or 0x hexadecimal")->required();
        cmd->add_option("--scope", args->scope, "scope word passed to the driver (default 0)");
        Bind(cmd, context, [&context, args, set] { return RunParam(context, *args, set); });
    }
}

}  // namespace

OVOCTL_COMMANDS(Setup, "param");

}  // namespace kelp::ovoctl
