// registry [KEY]: the simulated machine's registry below a key, every value
// with its type, for looking at what the service stored.
#include "tools/ovoctl/cmd_blocks.h"

#if !defined(_WIN32)

#include "platform/registry_key.h"
#include "sim/machine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {

// Dumps a registry key of the simulated machine and the keys below it, as text and as JSON.
// RunRegistry splits the path into a hive and a rest, Walk reads the tree into a flat list of Key
// entries, and both outputs are then built from that list, so they show the same data. The helpers
// here turn one stored value into a type name, a number, a float or text. The key must be read
// completely before output starts, because an empty list is how a missing key is recognised.
const char* TypeName(std::uint32_t type) {
    switch (type) {
    case platform::kRegNone: return "REG_NONE";
    case platform::kRegSz: return "REG_SZ";
    case platform::kRegExpandSz: return "REG_EXPAND_SZ";
    case platform::kRegBinary: return "REG_BINARY";
    case platform::kRegDword: return "REG_DWORD";
    case platform::kRegMultiSz: return "REG_MULTI_SZ";
    case platform::kRegQword: return "REG_QWORD";
    default: return "REG_?";
    }
}

// Media settings keep fractions as the bits of a float in a DWORD; a DWORD
// whose bits read as an ordinary float is shown that way too.
std::optional<float> AsFloat(std::uint32_t bits) {
    // memcpy reinterprets the bits without converting the number: 0x3F800000 gives 1.0.
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    const float magnitude = std::fabs(value);
    // isnormal drops zero, subnormals, infinities and NaN, so small counters such as 96 (0x60, a
    // subnormal) stay plain numbers. The magnitude limits drop further bit patterns that are
    // unlikely to be fractions.
    if (!std::isnormal(value) || magnitude < 1e-4f || magnitude > 1e7f) return std::nullopt;
    return value;
}

struct Value {
    // Empty for the key's default value.
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

// One key with its full path, hive name included, and its own values; subkeys are separate
// entries.
struct Key {
    std::string path;
    std::vector<Value> values;
};

// Appends the key at sub, then its subkeys depth first, so a parent comes before its children. A
// key that cannot be opened adds nothing and ends that branch without an error.
void Walk(platform::Registry& registry, platform::RegKeyHandle root, const std::string& hive, const std::string& sub,
          std::vector<Key>& out) {
    const platform::RegKey key = platform::RegKey::Open(registry, root, sub.c_str(), platform::kKeyRead);
    if (!key) return;
    Key entry{hive + (sub.empty() ? "" : "\\" + sub), {}};
    std::string name;
    for (std::uint32_t i = 0; registry.EnumValue(key.handle(), i, &name) == platform::kErrorSuccess; ++i) {
        Value value{name};
        // A value whose data cannot be read is still listed, with empty data.
        if (auto data = key.ReadBytes(name.c_str(), &value.type)) value.data = std::move(*data);
        entry.values.push_back(std::move(value));
    }
    out.push_back(std::move(entry));
    std::vector<std::string> children;
    // The child names are gathered before descending, so this key's enumeration is finished when
    // the recursion starts.
    for (std::uint32_t i = 0; registry.EnumSubKey(key.handle(), i, &name) == platform::kErrorSuccess; ++i) {
        children.push_back(name);
    }
    // The hive root has an empty sub, so a child's name stands alone there; deeper down it is
    // joined, as in Software\Corvane.
    for (const std::string& child : children) Walk(registry, root, hive, sub.empty() ? child : sub + "\\" + child, out);
}

// Needs at least four bytes of data; callers test dwordOk first.
std::uint32_t Dword(const Value& value) {
    std::uint32_t v = 0;
    std::memcpy(&v, value.data.data(), 4);
    return v;
}

// Strips the terminating NULs that registry strings are usually stored with; NULs inside the text
// stay.
std::string Text(const Value& value) {
    std::string text(value.data.begin(), value.data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace

Report RunRegistry(Context& context, const std::string& path) {
    auto* machine = static_cast<sim::Machine*>(context.session().simulatedMachine());
    if (machine == nullptr) throw std::runtime_error("registry needs the simulated machine");
    platform::RegKeyHandle root = 0;
    std::string_view rest;
    if (!sim::SplitRegistryPath(path, &root, &rest)) {
        throw UsageError(Quoted(path) + " does not start with HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or "
                         "HKEY_CLASSES_ROOT (or HKCU, HKLM, HKCR)");
    }
    // The hive is spelled out in full, so HKCU and HKEY_CURRENT_USER produce the same paths.
    const std::string hive = root == platform::kHkeyCurrentUser    ? "HKEY_CURRENT_USER"
                             : root == platform::kHkeyLocalMachine ? "HKEY_LOCAL_MACHINE"
                                                                   : "HKEY_CLASSES_ROOT";
    std::vector<Key> keys;
    Walk(machine->registry(), root, hive, std::string(rest), keys);
    Report report;
    // Walk records the starting key even when it has no values, so an empty list means that the
    // key itself could not be opened.
    if (keys.empty()) return report.Fail(Exit::Usage, "no key " + Quoted(path));
    // The size test protects Dword's four-byte copy. A REG_DWORD of another length is shown by its
    // bytes.
    const auto dwordOk = [](const Value& v) { return v.type == platform::kRegDword && v.data.size() == 4; };
    {
        nlohmann::json out = nlohmann::json::array();
        for (const Key& key : keys) {
            nlohmann::json values = nlohmann::json::array();
            for (const Value& v : key.values) {
                nlohmann::json entry = {{"name", v.name}, {"type", TypeName(v.type)}, {"hex", Hex(v.data.data(), v.data.size())}};
                if (dwordOk(v)) {
                    entry["value"] = Dword(v);
                    if (const auto f = AsFloat(Dword(v))) entry["float"] = *f;
                } else if (v.type == platform::kRegSz || v.type == platform::kRegExpandSz) {
                    entry["value"] = Text(v);
                }
                values.push_back(std::move(entry));
            }
            out.push_back({{"key", key.path}, {"values", values}});
        }
        report.json = std::move(out);
    }
    for (const Key& key : keys) {
        report.Printf("%s\n", key.path.c_str());
        for (const Value& v : key.values) {
            std::string shown;
            if (dwordOk(v)) {
                char text[64];
                // A stored 96 reads 0x00000060 (96).
                std::snprintf(text, sizeof text, "0x%08X (%u)", static_cast<unsigned>(Dword(v)), static_cast<unsigned>(Dword(v)));
                shown = text;
                if (const auto f = AsFloat(Dword(v))) {
                    char floatText[32];
                    // to_chars writes the shortest text that reads back as the same float and adds
                    // no terminator, hence the explicit end.
                    const auto end = std::to_chars(floatText, floatText + sizeof floatText, *f).ptr;
                    shown += " float " + std::string(floatText, end);
                }
            } else if (v.type == platform::kRegSz || v.type == platform::kRegExpandSz) {
                shown = "\"" + Text(v) + "\"";
            } else {
                // Other types, and DWORDs of an odd size, are shown byte by byte with spaces
                // between.
                for (std::size_t i = 0; i < v.data.size(); ++i) shown += (i ? " " : "") + Hex(&v.data[i], 1);
            }
            report.Printf("  %-40s %-13s %s\n", v.name.empty() ? "(Default)" : v.name.c_str(), TypeName(v.type),
                          shown.c_str());
        }
    }
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    // Shared with the command's callback, because parsing fills it and the command reads it after
    // Setup has returned. The initial text stands when KEY is not given.
    auto path = std::make_shared<std::string>("HKEY_CURRENT_USER\\Software\\Corvane");
    CLI::App* cmd = app.add_subcommand("registry", "the simulated machine's registry below KEY, with value types");
    cmd->add_option("KEY", *path, "a key such as HKCU\\Software\\Corvane (the default)");
    Bind(cmd, context, [&context, path] { return RunRegistry(context, *path); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "registry");

}  // namespace kelp::ovoctl

#endif
