// get NAME / set NAME VALUE: the driver's switches and settings a person
// looks at by name, each one catalog row with its value at a fixed offset.
// (get ROW without a name reads a raw block, see cmd_blocks.cpp.)
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_blocks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {

// Reads and writes single 32-bit driver values by name. A table ties each name to a driver
// operation, a block size and the value's offset; FindSetting looks the name up, and RunSetting
// moves the value in either direction through one zeroed block, with a null value pointer meaning
// read. RunSet is the way in for writes and checks that the setting is writable before calling
// RunSetting. RunNamedSetting is the way in for reads and returns nullopt for an unknown name, so
// its caller can tell that from a failed read.
struct NamedSetting {
    const char* name;
    const GUID* operation;
    // Size of the whole block in bytes. It must cover offset + 4 and also the error header that
    // RunSetting copies from the start.
    std::uint32_t size;
    std::size_t offset;  // of the 32-bit value in the block
    // Enforced by RunSet; RunSetting itself does not look at it.
    bool writable;
    const char* help;
    // The values a Put may carry (the driver takes nothing else).
    std::uint32_t minimum = 0;
    // The defaults span the whole 32-bit range, so a row without limits accepts whatever
    // ParseValue lets through.
    std::uint32_t maximum = 0xFFFFFFFF;
};

// Names must be unique, because the lookup stops at the first match, but operations may repeat:
// the two release rows read the same block at offsets 24 and 28.
constexpr NamedSetting kSettings[] = {
    {"hotkey-display-changed", &OVO_GUID_ACPI_HOTKEY_DISPLAY_CHANGED, 32, 24, true,
     "set when the hotkey switched the displays"},
    {"persistence-disable", &OVO_GUID_PERSISTENCE_DISABLE_BY_SDK, 32, 24, true,
     "persistence of display settings: 1 or 2", 1, 2},
    {"default-persistence", &OVO_GUID_DEFAULT_PERSISTENCE, 32, 28, false, "50 when persistence is on by default"},
    {"tmm-active", &OVO_GUID_TMM_ACTIVE, 32, 24, false, "whether TMM is active"},
    {"feature-test-control", &OVO_GUID_FEATURE_TEST_CONTROL, 48, 28, true, "the driver's feature test word"},
    {"fake-displays", &OVO_GUID_FAKE_DISPLAYS, 32, 24, false, "1 when a fake TV or CRT is switched on"},
    {"connected-standby", &OVO_GUID_CONNECTED_STANDBY, 32, 24, false, "1 on a connected-standby platform"},
    {"colour-enhancement", &OVO_GUID_COLOUR_ENHANCEMENT_CAPS, 40, 28, true,
     "display colour enhancement switched on (where supported)"},
    {"release-major", &OVO_GUID_RELEASE_VERSION, 32, 24, false, "the package's release, major number"},
    {"release-minor", &OVO_GUID_RELEASE_VERSION, 32, 28, false, "the package's release, minor number"},
};

// The match is exact and case-sensitive. The pointer refers to the static table, so it stays valid
// after the call.
const NamedSetting* FindSetting(const std::string& name) {
    for (const NamedSetting& setting : kSettings) {
        if (name == setting.name) return &setting;
    }
    return nullptr;
}

std::uint32_t ParseValue(const std::string& text) {
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        // Only a 0x prefix selects base 16: "0x1F" gives 31, while "010" is decimal 10 and not
        // octal.
        value = std::stoull(text, &used, text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 16 : 10);
    } catch (const std::exception&) {
        // std::stoull throws when there are no digits or the number overflows. Zero characters
        // used then fails the length check below for text that is not empty.
        used = 0;
    }
    // The empty test is needed because an empty text also has zero characters used. The length
    // test catches trailing characters as in "12a", and the sign test is there because stoull
    // accepts "-1" and wraps it around.
    if (text.empty() || used != text.size() || value > 0xFFFFFFFFull || text[0] == '-' || text[0] == '+') {
        throw UsageError("value " + Quoted(text) + " is not a number from 0 to 4294967295 (0x... for hex)");
    }
    return static_cast<std::uint32_t>(value);
}

Report RunSetting(Context& context, const NamedSetting& setting, const std::string* value) {
    // Storage in 64-bit units keeps the block aligned to 8 bytes. The size is rounded up, so 40
    // bytes take 5 units and 48 take 6.
    std::vector<std::uint64_t> storage((setting.size + 7) / 8, 0);
    auto* block = reinterpret_cast<unsigned char*>(storage.data());
    IOVODriver& driver = context.session().driver();
    HRESULT hr = S_OK;
    std::uint32_t result = 0;
    if (value != nullptr) {
        result = ParseValue(*value);
        // Checked before the Put, so a value out of range changes nothing: persistence-disable
        // takes 1 and 2 but refuses 0 and 3.
        if (result < setting.minimum || result > setting.maximum) {
            throw UsageError(std::string(setting.name) + " takes " + std::to_string(setting.minimum) + " to " +
                             std::to_string(setting.maximum) + ", not " + std::to_string(result));
        }
        // The rest of the block goes out as zeros, since the current contents are not read first.
        std::memcpy(block + setting.offset, &result, 4);
        hr = PutBytes(driver, *setting.operation, block, setting.size);
    } else {
        hr = GetBytes(driver, *setting.operation, block, setting.size);
        std::memcpy(&result, block + setting.offset, 4);
    }
    // Success depends on both the HRESULT and the error header at the start of the block, so the
    // header is copied out for OutcomeOfHeader to weigh them together.
    OVODriver_ERROR header{};
    std::memcpy(&header, block, sizeof header);
    const Outcome outcome = OutcomeOfHeader(hr, header);
    Report report;
    report.json = {{"name", setting.name},
                   {"value", outcome.ok() ? nlohmann::json(result) : nlohmann::json()},
                   {"hresult", static_cast<std::uint32_t>(hr)},
                   {"hresultName", HresultName(hr)},
                   {"header", HeaderJson(outcome.header)}};
    if (!outcome.ok()) {
        return report.Refuse(std::string("cannot ") + (value != nullptr ? "set " : "read ") + setting.name, outcome);
    }
    report.Printf("%s%s = %u (0x%08X)\n", value != nullptr ? "set " : "", setting.name, static_cast<unsigned>(result),
                  static_cast<unsigned>(result));
    return report;
}

std::string SettingsHelp(bool writableOnly) {
    std::string text;
    for (const NamedSetting& setting : kSettings) {
        if (writableOnly && !setting.writable) continue;
        // Each entry starts with a line break, so the result can follow directly after text that
        // ends in a colon.
        text += std::string("\n  ") + setting.name + ": " + setting.help;
    }
    return text;
}

void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<SetArgs>();
    CLI::App* set = app.add_subcommand("set", "change a driver setting by name:" + SettingsHelp(true));
    set->add_option("NAME", args->name, "the setting's name")->required();
    set->add_option("VALUE", args->value, "the new value, decimal or 0x hexadecimal")->required();
    Bind(set, context, [&context, args] { return RunSet(context, *args); });
}

}  // namespace

Report RunSet(Context& context, const SetArgs& args) {
    const NamedSetting* setting = FindSetting(args.name);
    if (setting == nullptr) throw UsageError("there is no setting " + Quoted(args.name) + "; the settings:" + SettingsHelp(true));
    if (!setting->writable) throw UsageError(Quoted(args.name) + " can only be read");
    return RunSetting(context, *setting, &args.value);
}

// A known name whose read fails still returns a Report, one that carries the refusal; nullopt is
// kept for names not in the table.
std::optional<Report> RunNamedSetting(Context& context, const std::string& name) {
    const NamedSetting* setting = FindSetting(name);
    if (setting == nullptr) return std::nullopt;
    return RunSetting(context, *setting, nullptr);
}

std::string NamedSettingsHelp() { return SettingsHelp(false); }

OVOCTL_COMMANDS(Setup, "set");

}  // namespace kelp::ovoctl
