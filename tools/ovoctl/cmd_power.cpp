// power: the machine's power source (catalog row 24) and the graphics
// power-saving settings of each feature set for that source (row 25, Get).
// power ac|battery switches the simulated machine to that source first.
// power set SET ...: changes one feature set's settings (row 25, Put).
//
//   ovoctl power
//   ovoctl power battery
//   ovoctl power set 3 --level 1
#include "tools/ovoctl/cmd_power.h"

#include "kelpdev/operations.h"
#include "platform/platform.h"
#include "sim/machine.h"
#include "tools/ovoctl/display_arg.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kelp::ovoctl {
namespace {

// AddPower reads and prints the sets in this order, which is therefore the order of the rows and
// of the "sets" array in the JSON. RunPowerSet spells out the same four sets in its own check, so
// a new set has to be added in both places, and SetJson and AddSet need a case for it, or it falls
// into their default branch.
constexpr std::uint32_t kFeatureSets[] = {OVO_POWER_FEATURES, OVO_POWER_FEATURES_LEVEL, OVO_POWER_LEVEL_BYTE,
                                          OVO_POWER_LIMITED};

// Two-way on purpose of its callers: any value other than OVO_POWER_BATTERY reads as "ac".
const char* SourceName(std::uint32_t source) { return source == OVO_POWER_BATTERY ? "battery" : "ac"; }

// Turns the user's word into the constant the settings block expects, with one synonym for each
// source. Empty text would be refused like any other unknown word, so callers test for an omitted
// source before they call this.
std::uint32_t ParseSource(const std::string& text) {
    const std::string name = Lower(text);
    if (name == "ac" || name == "mains") return OVO_POWER_MAINS;
    if (name == "battery" || name == "dc") return OVO_POWER_BATTERY;
    throw UsageError("power source " + Quoted(text) + " is neither ac nor battery");
}

// The source the machine runs on, as the service reports it (row 24: 1 on
// battery, 2 on line or unknown).
std::uint32_t CurrentSource(IOVODriver& driver) {
    // The service's numbers are translated here, because they are not used as OVO_POWER_ constants
    // elsewhere. The block starts zeroed and just 1 selects battery, so both a reported 2 and a
    // source left at 0 come out as mains, which matches "line or unknown".
    OVO_POWER_SOURCE_DATA block{};
    (void)Get(driver, OVO_GUID_POWER_SOURCE, block);
    return block.source == 1 ? OVO_POWER_BATTERY : OVO_POWER_MAINS;
}

// source and featureSet are inputs that travel inside the block, so they must be set before Get.
// Callers declare their block without initialising it and rely on the reset here; it also keeps
// values of a previous set out of this one. featureSet is what SetJson and AddSet later use to
// pick the fields to show.
Outcome ReadSet(IOVODriver& driver, std::uint32_t source, std::uint32_t featureSet, OVO_POWER_SAVING_SETTINGS_DATA& block) {
    block = OVO_POWER_SAVING_SETTINGS_DATA{};
    block.source = source;
    block.featureSet = featureSet;
    return Get(driver, OVO_GUID_POWER_SAVING_SETTINGS, block);
}

// The settings of every feature set share one block, and featureSet decides which fields hold
// them. Call it only for a read that succeeded. The default branch stands for OVO_POWER_LIMITED,
// the one set in kFeatureSets without a case of its own.
nlohmann::json SetJson(const OVO_POWER_SAVING_SETTINGS_DATA& b) {
    switch (b.featureSet) {
    case OVO_POWER_FEATURES:
    case OVO_POWER_FEATURES_LEVEL: {
        nlohmann::json list = nlohmann::json::array();
        // listCount comes from the driver, so the array's capacity bounds the loop as well: a
        // count above kOvoPowerListValues yields kOvoPowerListValues entries instead of a read
        // past the end.
        for (std::uint32_t i = 0; i < b.listCount && i < kOvoPowerListValues; ++i) list.push_back(b.list[i]);
        nlohmann::json out = {{"supported", b.supportedFeatures}, {"enabled", b.enabledFeatures},
                              {"value1", b.value1},   {"value2", b.value2},   {"value3", b.value3},
                              {"value4", b.value4},   {"value5", b.value5},   {"value6", b.value6},
                              {"value7", b.value7},   {"list", list}};
        // Sets 1 and 3 share all the fields above; the level exists for set 3 alone, so set 1's
        // JSON has no "level" key.
        if (b.featureSet == OVO_POWER_FEATURES_LEVEL) out["level"] = b.level;
        return out;
    }
    // Set 4 keeps its level in set4Level, not in the level field that set 3 uses, though both
    // appear under the JSON key "level".
    case OVO_POWER_LEVEL_BYTE:
        return {{"level", b.set4Level}, {"byteSetting", b.set4Setting}};
    default:
        return {{"level", b.set5Level},       {"limit1", b.set5Limit1},     {"limit2", b.set5Limit2},
                {"further", b.set5Further},   {"setting1", b.set5Setting1}, {"setting2", b.set5Setting2},
                {"setting3", b.set5Setting3}};
    }
}

// The text counterpart of SetJson, one row for each set. The row's prefix is printed before the
// outcome is looked at, so a refused set still gets a row, with the refusal's text in place of its
// settings. Each branch must end the line itself.
void AddSet(Report& report, const OVO_POWER_SAVING_SETTINGS_DATA& b, const Outcome& outcome) {
    report.Printf("  set %u  ", b.featureSet);
    if (!outcome.ok()) {
        report.Line(outcome.Text());
        return;
    }
    switch (b.featureSet) {
    case OVO_POWER_FEATURES:
    case OVO_POWER_FEATURES_LEVEL: {
        if (b.featureSet == OVO_POWER_FEATURES_LEVEL) report.Printf("level %u  ", b.level);
        report.Printf("supported %s  enabled %s  values 1-7 %u %u %u %u %u %u %u  list",
                      Hex32(b.supportedFeatures).c_str(), Hex32(b.enabledFeatures).c_str(), b.value1, b.value2,
                      b.value3, b.value4, b.value5, b.value6, b.value7);
        // A dash keeps an empty list visible, where the row would otherwise end in a bare "list".
        if (b.listCount == 0) report.Printf(" -");
        for (std::uint32_t i = 0; i < b.listCount && i < kOvoPowerListValues; ++i) report.Printf(" %u", b.list[i]);
        report.Line("");
        break;
    }
    case OVO_POWER_LEVEL_BYTE:
        report.Printf("level %u  byte setting %u\n", b.set4Level, b.set4Setting);
        break;
    default:
        // Settings 1 and 2 are each printed next to their limit, so 3/5 means setting 3 with limit
        // 5. Setting 3 has no limit field and stands alone.
        report.Printf("level %u  settings %u/%u %u/%u  setting 3 %u  further %u\n", b.set5Level, b.set5Setting1,
                      b.set5Limit1, b.set5Setting2, b.set5Limit2, b.set5Setting3, b.set5Further);
        break;
    }
}

// The source in force and every feature set's settings for `source`; the
// first refusal when the driver answered for none of them.
std::optional<Outcome> AddPower(Report& report, IOVODriver& driver, std::uint32_t source) {
    // The current source is read again here rather than passed in, since `source` may be the other
    // one: power set --source battery on mains prints "Power source: ac; settings for battery".
    // When the two agree the second half is left out. The temporary string behind c_str() lives
    // until the Printf call has ended.
    const std::uint32_t current = CurrentSource(driver);
    report.Printf("Power source: %s%s\n", SourceName(current),
                  source == current ? "" : (std::string("; settings for ") + SourceName(source)).c_str());
    nlohmann::json sets = nlohmann::json::array();
    // Two facts are tracked across the loop: whether any set answered, and the first refusal. With
    // set 1 refused and set 3 read, answered is true and the caller gets nullopt; the refusal of
    // set 1 then shows just in its own row and JSON entry.
    std::optional<Outcome> refused;
    bool answered = false;
    for (const std::uint32_t featureSet : kFeatureSets) {
        OVO_POWER_SAVING_SETTINGS_DATA block;
        const Outcome outcome = ReadSet(driver, source, featureSet, block);
        answered = answered || outcome.ok();
        if (!outcome.ok() && !refused) refused = outcome;
        nlohmann::json entry = {{"featureSet", featureSet}, {"read", outcome.Json()}};
        // A refused set's entry carries featureSet and the outcome alone, because its block holds
        // no settings worth showing.
        if (outcome.ok()) entry.update(SetJson(block));
        sets.push_back(std::move(entry));
        AddSet(report, block, outcome);
    }
    report.json["source"] = SourceName(current);
    report.json["settingsFor"] = SourceName(source);
    report.json["sets"] = sets;
    if (answered) return std::nullopt;
    return refused;
}

// Base 0 lets the prefix choose the notation: 0x49 and 73 give the same bits, while a leading 0
// means octal, so 010 is 8. The upper bound 0x3FF leaves room for ten feature bits.
std::uint32_t ParseBits(const std::string& text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    // Each test catches something strtoull lets through. Empty text would parse as 0, a minus sign
    // is accepted and negated as an unsigned number, and 12x stops at the x with 12 as its value.
    // A number too large for the type comes back as the maximum and fails the range test.
    if (text.empty() || text[0] == '-' || end == nullptr || *end != '\0' || value > 0x3FF) {
        throw UsageError("--enable: " + Quoted(text) + " is not a set of feature bits (0 to 0x3FF)");
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// The word is parsed before the session is asked for, so a misspelt source ends as a usage error
// before anything else happens. The switch then precedes the reads, so that the report describes
// the machine after it.
Report RunPower(Context& context, const PowerArgs& args) {
    std::optional<std::uint32_t> wanted;
    if (!args.source.empty()) wanted = ParseSource(args.source);
    Session& session = context.session();
    if (wanted) {
        // A null machine means the session does not run on the simulation. That is a runtime error
        // rather than a UsageError, as the command line itself was well formed.
        auto* machine = static_cast<sim::Machine*>(session.simulatedMachine());
        if (machine == nullptr) throw std::runtime_error("switching the power source needs the simulated machine");
        // Just the line status changes. The other members keep what the simulated system already
        // had, or the defaults given here when it had no power status yet. 0 means battery and 1
        // means line power in this field, a different coding from the service's 1 and 2 in
        // CurrentSource.
        platform::PowerStatus status = machine->simSystem().power.value_or(platform::PowerStatus{1, 1, 100});
        status.acLineStatus = *wanted == OVO_POWER_BATTERY ? 0 : 1;
        machine->simSystem().power = status;
    }
    Report report;
    IOVODriver& driver = session.driver();
    // A driver that keeps no power-saving settings refuses every set; a
    // switch of the source asked for has happened all the same.
    const std::optional<Outcome> refused = AddPower(report, driver, CurrentSource(driver));
    // AddPower has already put every set's row into the report, so the refusal adds the verdict to
    // that output. It is returned just when no set answered and no switch was asked for.
    if (refused && !wanted) return report.Refuse("power-saving settings", *refused);
    return report;
}

// A read, change and write of one set. All checks of the arguments come first, before the session
// is used, so a usage error never leaves a half-made change. The settings are then read, overlaid
// with what the caller gave and put back, and AddPower reads them afresh for the report.
Report RunPowerSet(Context& context, const PowerSetArgs& args) {
    const bool known = args.featureSet == OVO_POWER_FEATURES || args.featureSet == OVO_POWER_FEATURES_LEVEL ||
                       args.featureSet == OVO_POWER_LEVEL_BYTE || args.featureSet == OVO_POWER_LIMITED;
    if (!known) throw UsageError("power set: the feature sets are 1, 3, 4 and 5");
    if (args.featureSet == OVO_POWER_FEATURES_LEVEL && !args.level) throw UsageError("power set 3 needs --level 1..4");
    // A flag and a plain value rather than an optional: gcc -O2 with the
    // thread sanitizer warns that the optional's value may be read unset.
    const bool hasEnable = args.enable.has_value();
    // The 0 is a filler that is never sent, as the write further down tests hasEnable again. An
    // explicit --enable 0 does go out and clears the enabled features.
    const std::uint32_t enable = hasEnable ? ParseBits(*args.enable) : 0;
    // The feature bits and values can be changed for set 1, and for set 3 at level 4 alone. So set
    // 3 with --level 2 --enable 0x49 is refused below, and with --level 4 it passes. An omitted
    // level compares unequal to 4.
    const bool withFeatures = args.featureSet == OVO_POWER_FEATURES ||
                              (args.featureSet == OVO_POWER_FEATURES_LEVEL && args.level == 4u);
    // Values 2, 4, 5 and 6 have no option; they go back to the driver as they were read.
    if ((hasEnable || args.value1 || args.value3 || args.value7) && !withFeatures) {
        throw UsageError("--enable and --value1/3/7 belong to feature set 1 and level 4 of set 3");
    }
    if (args.byteSetting && args.featureSet != OVO_POWER_LEVEL_BYTE) throw UsageError("--byte belongs to feature set 4");
    if ((args.setting1 || args.setting2 || args.setting3) && args.featureSet != OVO_POWER_LIMITED) {
        throw UsageError("--setting1/2/3 belong to feature set 5");
    }
    // Parsed ahead of the session for the same reason as the checks above; finding the current
    // source has to wait until there is a driver to ask.
    const std::optional<std::uint32_t> asked =
        args.source.empty() ? std::nullopt : std::optional<std::uint32_t>(ParseSource(args.source));

    IOVODriver& driver = context.session().driver();
    const std::uint32_t source = asked ? *asked : CurrentSource(driver);
    const std::string what = "power set " + std::to_string(args.featureSet);
    Report report;
    // What the caller leaves out stays as the driver has it.
    OVO_POWER_SAVING_SETTINGS_DATA block;
    // Without a successful read there is nothing to overlay, and a Put would replace the omitted
    // settings with zeros, so a refusal ends the command here.
    const Outcome read = ReadSet(driver, source, args.featureSet, block);
    if (!read.ok()) {
        report.json["read"] = read.Json();
        return report.Refuse(what, read);
    }
    // The header still carries the status of the read; it is cleared so that the Put starts from
    // an empty one.
    block.header = OVODriver_ERROR{};
    if (args.level) block.level = *args.level;
    if (hasEnable) block.enabledFeatures = enable;
    if (args.value1) block.value1 = *args.value1;
    if (args.value3) block.value3 = *args.value3;
    if (args.value7) block.value7 = *args.value7;
    if (args.byteSetting) block.set4Setting = *args.byteSetting;
    if (args.setting1) block.set5Setting1 = *args.setting1;
    if (args.setting2) block.set5Setting2 = *args.setting2;
    if (args.setting3) block.set5Setting3 = *args.setting3;
    const Outcome put = Put(driver, OVO_GUID_POWER_SAVING_SETTINGS, block);
    // Stored before AddPower runs, which adds its own keys "source", "settingsFor" and "sets"
    // beside this one.
    report.json["change"] = {{"featureSet", args.featureSet}, {"put", put.Json()}};
    // A refused change shows the settings still in force.
    if (put.ok()) report.Printf("Feature set %u for %s set\n", args.featureSet, SourceName(source));
    (void)AddPower(report, driver, source);
    // Comes after AddPower, so the rows with the settings in force precede the refusal.
    if (!put.ok()) return report.Refuse(what, put);
    return report;
}

namespace {

// The options write into fields of args and setArgs after Setup has returned. The callbacks hold
// copies of the shared pointers, and that is what keeps those fields alive until parsing and the
// command are done.
void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<PowerArgs>();
    CLI::App* power = app.add_subcommand(
        "power", "show the power source and the graphics power-saving settings; ac or battery switches the "
                 "simulated machine's source");
    power->add_option("source", args->source, "ac or battery (the simulated machine only)");
    // CLI11 runs a parent's callback also when one of its subcommands was parsed. Without this
    // test, power set would answer twice, once with the plain power report.
    power->callback([&context, args, power] {
        if (power->get_subcommands().empty()) context.answer(RunPower(context, *args));
    });

    auto setArgs = std::make_shared<PowerSetArgs>();
    CLI::App* set = power->add_subcommand("set", "change the settings of one feature set (1, 3, 4 or 5)");
    set->add_option("set", setArgs->featureSet, "feature set: 1, 3, 4 or 5")->required();
    set->add_option("--source", setArgs->source, "ac or battery (default: the current source)");
    set->add_option("--level", setArgs->level, "feature set 3: level 1 to 4");
    set->add_option("--enable", setArgs->enable, "feature set 1 and level 4: the enabled feature bits, such as 0x49");
    set->add_option("--value1", setArgs->value1, "with feature bit 0x008");
    set->add_option("--value3", setArgs->value3, "with feature bit 0x002");
    set->add_option("--value7", setArgs->value7, "with feature bit 0x040");
    set->add_option("--byte", setArgs->byteSetting, "feature set 4: the byte setting");
    set->add_option("--setting1", setArgs->setting1, "feature set 5: setting 1, at most limit 1");
    set->add_option("--setting2", setArgs->setting2, "feature set 5: setting 2, at most limit 2");
    set->add_option("--setting3", setArgs->setting3, "feature set 5: setting 3");
    Bind(set, context, [&context, setArgs] { return RunPowerSet(context, *setArgs); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "power");

}  // namespace kelp::ovoctl
