// profile: named display arrangements and media settings kept by the
// service (catalog row 87 and GetProfileList).
//
//   ovoctl profile list
//   ovoctl profile save Office              the displays as they are now
//   ovoctl profile save Movie --media       the media settings
//   ovoctl profile show Office
//   ovoctl profile apply Office [--dry-run] the driver's verdict (and, dry, the
//                                           system's), then the arrangement
//   ovoctl profile rename Office Work
//   ovoctl profile delete Work
//   ovoctl profile export Office office.json
//   ovoctl profile import office.json
#include "kelpdev/operations.h"
#include "platform/ole.h"
#include "tools/ovoctl/cmd_profile.h"
#include "tools/ovoctl/config_verdict.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/report.h"
#include "tools/ovoctl/vocabulary.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kelp::ovoctl {
namespace {

// UTF-8 to UTF-16 and back, for names the service keeps as key names.
std::u16string Utf16(const std::string& text) {
    // Decodes one code point per round and appends one or two UTF-16 units. The name comes from
    // the command line or a profile file, so malformed text is a usage error.
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the sequence length: 0 is one byte, 110 two, 1110 three
        // and 11110 four. Any other lead, such as a stray continuation byte, gets length 0 and is
        // refused below, together with a sequence cut off by the end of the text.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) throw UsageError("the name is not UTF-8 text");
        // The mask drops the length bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. Each further byte adds six bits. For C3 A9 the lead leaves 3, and 3 << 6 | 0x29
        // gives 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (code >= 0x10000) {
            // Code points beyond 16 bits become a surrogate pair, ten bits in each half. U+1F600
            // leaves 0xF600, whose upper bits 0x3D give D83D and whose lower bits 0x200 give DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// Copies a name into a block field as it is; one that does not fit with
// its terminator fills the field, and the service refuses it.
void PutName(char16_t (&field)[kOvoProfileNameUnits], const std::string& name) {
    // Converted first, so that a name that is not UTF-8 throws before the field is touched. The
    // fill with zeros then supplies the terminator of a shorter name.
    const std::u16string wide = Utf16(name);
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(wide.data(), std::min(wide.size(), kOvoProfileNameUnits), field);
}

const char* KindName(std::uint32_t type) { return type == OVO_PROFILE_MEDIA ? "media" : "display"; }

// The common start of every profile request: a zeroed block with kind, operation, owner and name.
// Both preferences get the same value whatever the kind. The caller adds what its operation needs
// beyond that, such as newName, config or media.
OVO_PROFILE_DATA Request(std::uint32_t operation, const ProfileArgs& args) {
    OVO_PROFILE_DATA block{};
    block.profileType = args.media ? OVO_PROFILE_MEDIA : OVO_PROFILE_DISPLAY;
    block.operation = operation;
    const std::uint32_t preference = args.system ? OVO_PROFILE_SYSTEM : OVO_PROFILE_USER;
    block.displayPreference = preference;
    block.mediaPreference = preference;
    PutName(block.name, args.name);
    return block;
}

// The profile as the service reads it, with its verdict on the displays.
struct Stored {
    Outcome outcome;
    OVO_PROFILE_DATA block{};
};

Stored Read(IOVODriver& driver, const ProfileArgs& args) {
    Stored stored;
    stored.block = Request(OVO_PROFILE_GET, args);
    stored.outcome = Get(driver, OVO_GUID_PROFILE, stored.block);
    // The error string in the header belongs to this side once the call is back. It is freed and
    // set to null here because the block is copied afterwards, and two copies must not hold a
    // freed pointer. SysFreeString accepts null, so no test is needed.
    SysFreeString(stored.block.header.ExtendedErrorBstr);
    stored.block.header.ExtendedErrorBstr = nullptr;
    return stored;
}

// Sends the block and releases the header's error string as Read does, so the caller can go on
// using the block's other fields.
Outcome PutProfile(IOVODriver& driver, OVO_PROFILE_DATA& block) {
    const Outcome outcome = Put(driver, OVO_GUID_PROFILE, block);
    SysFreeString(block.header.ExtendedErrorBstr);
    block.header.ExtendedErrorBstr = nullptr;
    return outcome;
}

nlohmann::json DisplaysJson(const OVO_DISPLAY_CONFIG& config) {
    nlohmann::json displays = nlohmann::json::array();
    // The paths in use stand at the front: the first one with displayBit 0 ends the list, and a
    // full array ends at kOvoDisplayConfigPaths. rotation and scaling are parallel arrays under
    // the same index as the path. DisplaysText walks the configuration in the same way.
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths && config.paths[i].displayBit != 0; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& p = config.paths[i];
        displays.push_back({{"bit", Hex32(p.displayBit)},
                            {"width", p.width},
                            {"height", p.height},
                            {"refreshRate", p.refreshRate},
                            {"colorDepth", p.colorDepth},
                            {"rotation", config.rotation[i]},
                            {"scaling", config.scaling[i]},
                            {"rectangle", {p.left, p.top, p.right, p.bottom}}});
    }
    return displays;
}

void DisplaysText(Report& report, const OVO_DISPLAY_CONFIG& config) {
    report.Printf("operating mode %s\n", Hex32(config.operatingMode).c_str());
    report.Printf("%-10s %-16s %-9s %s\n", "BIT", "MODE", "ROTATION", "POSITION");
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths && config.paths[i].displayBit != 0; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& p = config.paths[i];
        // Joined beforehand so that the mode fills one padded column, as in 1920x1080@60.
        const std::string mode = std::to_string(p.width) + "x" + std::to_string(p.height) + "@" + std::to_string(p.refreshRate);
        report.Printf("%-10s %-16s %-9s %d,%d\n", Hex32(p.displayBit).c_str(), mode.c_str(),
                      RotationText(config.rotation[i]).c_str(), p.left, p.top);
    }
}

// Takes over the array: it is destroyed before the function returns, so call this once for each
// array and don't touch the array afterwards. Null gives an empty list.
std::vector<std::string> Names(SAFEARRAY* array) {
    std::vector<std::string> names;
    if (array == nullptr) return names;
    // SAFEARRAY bounds are inclusive, so 0 and 2 mean three names. The starting values describe an
    // empty array, and the loop does not run if the bounds could not be read.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        BSTR name = nullptr;
        // SafeArrayGetElement hands out a copy of the string, which must be freed in each round,
        // apart from the array itself. The length comes from SysStringLen, not from a search for a
        // terminator.
        if (SUCCEEDED(SafeArrayGetElement(array, &i, &name)) && name != nullptr) {
            names.push_back(Utf8FromUtf16(reinterpret_cast<const char16_t*>(name), SysStringLen(name)));
        }
        SysFreeString(name);
    }
    SafeArrayDestroy(array);
    return names;
}

// export / import: the stored parts of the block, whole, so that the
// profile comes back exactly as it was kept.
constexpr std::size_t kDisplayFrom = offsetof(OVO_PROFILE_DATA, displayVersion);
// The end of the display part is also the start of the media part: display data is the range from
// kDisplayFrom up to kDisplayTo, media data the range from kDisplayTo up to kMediaTo. Export and
// import must choose the same range for a kind.
constexpr std::size_t kDisplayTo = offsetof(OVO_PROFILE_DATA, mediaVersion);
constexpr std::size_t kMediaTo = sizeof(OVO_PROFILE_DATA);
// The exported bytes follow the layout of OVO_PROFILE_DATA. Import compares the version and the
// byte count, so a layout that changes while its size stays the same can be told apart by this
// number alone.
constexpr int kFileVersion = 1;

}  // namespace

// ---------------------------------------------------------------------------

Report RunProfileList(Context& context) {
    // Asks once for each kind; every call yields two arrays, the user's and the machine's. A
    // refusal for either kind ends the whole listing, including names already gathered.
    IOVODriver& driver = context.session().driver();
    Report report;
    nlohmann::json profiles = nlohmann::json::array();
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::uint32_t type : {OVO_PROFILE_DISPLAY, OVO_PROFILE_MEDIA}) {
        OVO_PROFILE_LIST_DATA block{};
        block.profileType = type;
        SAFEARRAY* user = nullptr;
        SAFEARRAY* system = nullptr;
        const HRESULT hr = driver.GetProfileList(OVO_GUID_PROFILE_LIST, sizeof block, &block, &user, &system);
        const Outcome outcome = OutcomeOf(hr, block);
        if (!outcome.ok()) {
            // Called for its side effect: Names destroys the arrays, and the returned names are
            // dropped.
            Names(user);
            Names(system);
            return report.Refuse(std::string("listing the ") + KindName(type) + " profiles", outcome);
        }
        for (const auto& [scope, array] : {std::pair{"user", user}, std::pair{"system", system}}) {
            for (const std::string& name : Names(array)) {
                profiles.push_back({{"name", name}, {"kind", KindName(type)}, {"scope", scope}});
            }
        }
    }
    // Set before the empty check, so an empty listing still has a "profiles" array in its JSON.
    report.json = {{"profiles", profiles}};
    if (profiles.empty()) return report.Line("no profiles");
    // The table is printed from the JSON entries, so text and JSON cannot disagree.
    report.Printf("%-32s %-8s %s\n", "NAME", "KIND", "SCOPE");
    for (const auto& p : profiles) {
        report.Printf("%-32s %-8s %s\n", p["name"].get<std::string>().c_str(), p["kind"].get<std::string>().c_str(),
                      p["scope"].get<std::string>().c_str());
    }
    return report;
}

Report RunProfileSave(Context& context, const ProfileArgs& args) {
    IOVODriver& driver = context.session().driver();
    Report report;
    // The request is filled first, and the current settings are then read into its own parts or
    // copied there. The one Put at the end stores them under the name.
    OVO_PROFILE_DATA block = Request(OVO_PROFILE_SAVE_NEW, args);
    if (args.media) {
        // Walks four members through pointers to members and sets each to 1 before the block goes
        // to Get. They keep that value in the block that is saved.
        for (std::uint32_t OVO_MEDIA_SETTINGS_DATA::*request :
             {&OVO_MEDIA_SETTINGS_DATA::qualityRequest, &OVO_MEDIA_SETTINGS_DATA::colorRequest,
              &OVO_MEDIA_SETTINGS_DATA::scalingRequest, &OVO_MEDIA_SETTINGS_DATA::gamutRequest}) {
            block.media.*request = 1;
        }
        const Outcome read = Get(driver, OVO_GUID_MEDIA_SETTINGS, block.media);
        // The HRESULT alone decides here, while the display branch asks ok().
        if (FAILED(read.hr)) return report.Refuse("reading the media settings", read);
        // Clears the status the read left in the nested header, so it is not stored with the
        // settings; the display branch does the same for config.
        block.media.header = {};
    } else {
        const CurrentConfig current = ReadConfig(driver);
        if (!current.ok()) return report.Refuse("reading the configuration", current.outcome);
        block.config = current.config;
        block.config.header = {};
    }
    const Outcome saved = PutProfile(driver, block);
    // The outcome goes into the JSON before it is tested, so a refusal carries it too. The keys
    // for a finished save are added afterwards. The other commands on a single profile follow the
    // same order.
    report.json = saved.Json();
    if (!saved.ok()) return report.Refuse("saving " + Quoted(args.name), saved);
    report.json["saved"] = args.name;
    report.json["kind"] = KindName(block.profileType);
    return report.Line(std::string("saved ") + KindName(block.profileType) + " profile " + Quoted(args.name));
}

Report RunProfileShow(Context& context, const ProfileArgs& args) {
    const Stored stored = Read(context.session().driver(), args);
    Report report;
    report.json = stored.outcome.Json();
    if (!stored.outcome.ok()) return report.Refuse("reading " + Quoted(args.name), stored.outcome);
    const OVO_PROFILE_DATA& b = stored.block;
    report.json["name"] = args.name;
    report.json["kind"] = KindName(b.profileType);
    report.json["applicable"] = b.applicable == 1;
    report.Printf("%s profile %s\n", KindName(b.profileType), Quoted(args.name).c_str());
    // A media profile has no display list, so this branch returns before the configuration is
    // looked at. Its "applicable" value is in the JSON but not in the text.
    if (b.profileType == OVO_PROFILE_MEDIA) {
        const OVO_MEDIA_SETTINGS_DATA& m = b.media;
        report.json["media"] = {{"sharpness", m.sharpnessFactor.value}, {"hue", m.hue.value},
                                {"saturation", m.saturation.value}, {"contrast", m.contrast.value},
                                {"brightness", m.brightness.value}};
        report.Printf("sharpness %g  hue %g  saturation %g  contrast %g  brightness %g\n", m.sharpnessFactor.value,
                      m.hue.value, m.saturation.value, m.contrast.value, m.brightness.value);
        return report;
    }
    report.json["operatingMode"] = b.config.operatingMode;
    report.json["displays"] = DisplaysJson(b.config);
    DisplaysText(report, b.config);
    report.Printf("can be applied now: %s\n", b.applicable == 1 ? "yes" : "no");
    return report;
}

// Reads the profile, which also brings the driver's verdict, and then writes its contents to the
// live settings. The profile request itself is never used to apply anything: media goes out
// through OVO_GUID_MEDIA_SETTINGS, displays through OVO_GUID_DISPLAY_CONFIG.
Report RunProfileApply(Context& context, const ProfileArgs& args) {
    IOVODriver& driver = context.session().driver();
    const Stored stored = Read(driver, args);
    Report report;
    report.json = stored.outcome.Json();
    if (!stored.outcome.ok()) return report.Refuse("reading " + Quoted(args.name), stored.outcome);
    OVO_PROFILE_DATA block = stored.block;
    if (block.profileType == OVO_PROFILE_MEDIA) {
        report.json["dryRun"] = args.dryRun;
        // For a media profile the dry run ends after the read; there is no verdict to ask of the
        // system.
        if (args.dryRun) return report.Line("media profile " + Quoted(args.name) + " read; nothing applied");
        block.media.header = {};
        const Outcome put = Put(driver, OVO_GUID_MEDIA_SETTINGS, block.media);
        if (FAILED(put.hr)) return report.Refuse("applying " + Quoted(args.name), put);
        report.json["applied"] = true;
        return report.Line("applied media profile " + Quoted(args.name));
    }
    const bool applicable = block.applicable == 1;
    report.json["applicable"] = applicable;
    report.json["dryRun"] = args.dryRun;
    report.Printf("the driver %s profile %s\n", applicable ? "accepts" : "rejects", Quoted(args.name).c_str());
    OVO_DISPLAY_CONFIG config = block.config;
    config.header = {};
    // The profile holds a turned display's own mode, as the configuration
    // read gives it; an apply asks for its desktop's size.
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths; ++i) {
        // A turned display stored as 1920x1080 is asked for as 1080x1920; its rectangle and
        // refresh rate stay as they are. This has to precede the dry run, so that the system
        // judges the same configuration that an apply would send.
        if (Turned(config.rotation[i])) std::swap(config.paths[i].width, config.paths[i].height);
    }
    if (args.dryRun) {
        // The system is asked just when the driver accepts the profile; otherwise the verdict
        // keeps its default values.
        const SystemVerdict system = applicable ? CheckWithSystem(context.session(), config) : SystemVerdict{};
        report.json["system"] = SystemVerdictJson(system);
        // An unknown system verdict does not count against the profile. If the driver accepts and
        // the system's answer is not known, "accepted" is true; if it is known and negative,
        // "accepted" is false and the exit code below becomes Refused.
        report.json["accepted"] = applicable && (!system.known || system.accepted);
        if (applicable) TellSystemVerdict(report, context.session(), system);
        // The dry run exits as the apply would: refused by either, exit 3.
        if (!applicable || (system.known && !system.accepted)) report.exit = Exit::Refused;
        return report.Line("nothing applied");
    }
    // Stops on the driver's verdict from the read, before any Put, so the displays stay untouched.
    if (!applicable) return report.Fail(Exit::Refused, Quoted(args.name) + " cannot be applied to the displays now");
    const Outcome put = Put(driver, OVO_GUID_DISPLAY_CONFIG, config);
    report.json["applied"] = put.ok();
    if (!put.ok()) return report.Refuse("applying " + Quoted(args.name), put);
    return report.Line("applied display profile " + Quoted(args.name));
}

Report RunProfileRename(Context& context, const ProfileArgs& args) {
    OVO_PROFILE_DATA block = Request(OVO_PROFILE_RENAME, args);
    // name holds the old name, set by Request, and newName the new one. Both pass through PutName,
    // so the same conversion and length rule apply.
    PutName(block.newName, args.other);
    const Outcome outcome = PutProfile(context.session().driver(), block);
    Report report;
    report.json = outcome.Json();
    if (!outcome.ok()) return report.Refuse("renaming " + Quoted(args.name), outcome);
    report.json["renamed"] = {args.name, args.other};
    return report.Line("renamed " + Quoted(args.name) + " to " + Quoted(args.other));
}

Report RunProfileDelete(Context& context, const ProfileArgs& args) {
    OVO_PROFILE_DATA block = Request(OVO_PROFILE_DELETE, args);
    const Outcome outcome = PutProfile(context.session().driver(), block);
    Report report;
    report.json = outcome.Json();
    if (!outcome.ok()) return report.Refuse("deleting " + Quoted(args.name), outcome);
    report.json["deleted"] = args.name;
    return report.Line("deleted " + Quoted(args.name));
}

Report RunProfileExport(Context& context, const ProfileArgs& args) {
    const Stored stored = Read(context.session().driver(), args);
    Report report;
    report.json = stored.outcome.Json();
    if (!stored.outcome.ok()) return report.Refuse("reading " + Quoted(args.name), stored.outcome);
    // The data is cut out of the block as raw bytes. Read has already set the outer header's
    // string pointer to null.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&stored.block);
    const bool media = stored.block.profileType == OVO_PROFILE_MEDIA;
    const std::size_t from = media ? kDisplayTo : kDisplayFrom;
    const std::size_t to = media ? kMediaTo : kDisplayTo;
    nlohmann::json file = {{"kelpdevProfile", kFileVersion},
                           {"name", args.name},
                           {"kind", KindName(stored.block.profileType)},
                           {"data", Hex(bytes + from, to - from)}};
    if (!media) file["displays"] = DisplaysJson(stored.block.config);  // for people; import reads "data"
    std::ofstream out(args.other);
    out << file.dump(2) << "\n";
    // This also covers a file that could not be opened: the stream is then in a failed state and
    // the insertions do nothing.
    if (!out) return report.Fail(Exit::Failed, "cannot write " + args.other);
    report.json["exported"] = args.other;
    return report.Line("exported " + Quoted(args.name) + " to " + args.other);
}

// Here args.name is the file and args.other the optional profile name, unlike in the other
// commands. Everything in the file is checked before the session is used, so a bad file ends as a
// usage error with nothing saved.
Report RunProfileImport(Context& context, const ProfileArgs& args) {
    std::ifstream in(args.name);
    if (!in) throw UsageError("cannot read " + args.name);
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // test turns into a usage error. A missing version reads as 0 and is refused as well.
    const nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
    if (file.is_discarded() || !file.is_object()) throw UsageError(args.name + " is not a JSON object");
    if (file.value("kelpdevProfile", 0) != kFileVersion) throw UsageError(args.name + " is not a kelpdev profile file");
    const auto text = [&](const char* key) {
        const auto it = file.find(key);
        if (it == file.end() || !it->is_string()) throw UsageError(args.name + ": /" + key + " is not text");
        return it->get<std::string>();
    };
    // A copy, because name must become the profile's name before Request uses it, while args.name
    // is still needed as the path in messages. The file's own name is looked up just when none was
    // given, so a file without one can still be imported under a new name.
    ProfileArgs request = args;
    request.name = args.other.empty() ? text("name") : args.other;
    const std::string kind = text("kind");
    if (kind != "display" && kind != "media") throw UsageError(args.name + ": /kind is neither display nor media");
    request.media = kind == "media";
    const std::vector<std::uint8_t> data = ParseHex(text("data"));
    const std::size_t from = request.media ? kDisplayTo : kDisplayFrom;
    const std::size_t to = request.media ? kMediaTo : kDisplayTo;
    // The size must match exactly: it bounds the copy below, which would otherwise run past the
    // part or leave its end at zero.
    if (data.size() != to - from) {
        throw UsageError(args.name + ": /data holds " + std::to_string(data.size()) + " bytes, a " + kind +
                         " profile " + std::to_string(to - from));
    }
    OVO_PROFILE_DATA block = Request(OVO_PROFILE_SAVE_NEW, request);
    // Fills just this kind's part; the other part stays zeroed. The assignments after the copy
    // must remain after it, so that they win over whatever the file's bytes hold in those fields.
    std::memcpy(reinterpret_cast<std::uint8_t*>(&block) + from, data.data(), data.size());
    // The profile is the user's now, whatever it was where it came from.
    block.displayPreference = OVO_PROFILE_USER;
    block.mediaPreference = OVO_PROFILE_USER;
    // Both nested headers are cleared, so status values that came along in the file's bytes are
    // not sent to the service.
    block.config.header = {};
    block.media.header = {};
    const Outcome saved = PutProfile(context.session().driver(), block);
    Report report;
    report.json = saved.Json();
    if (!saved.ok()) return report.Refuse("importing " + Quoted(request.name), saved);
    report.json["imported"] = request.name;
    report.json["kind"] = kind;
    return report.Line("imported " + kind + " profile " + Quoted(request.name) + " from " + args.name);
}

namespace {

void Setup(CLI::App& app, Context& context) {
    CLI::App* profile = app.add_subcommand("profile", "save, list, show, apply, rename, delete, export and import "
                                                      "named display arrangements and media settings");
    // Exactly one subcommand runs in a parse. That is why all of them can share one ProfileArgs:
    // options of the others keep their defaults.
    profile->require_subcommand(1);
    auto args = std::make_shared<ProfileArgs>();
    // --system is offered to show, apply and export, which just read the stored profile. save,
    // rename and delete lack it, so their requests keep the user preference. The lambda captures
    // by reference and must not outlive Setup.
    auto kindFlags = [&](CLI::App* cmd, bool system) {
        cmd->add_flag("--media", args->media, "a media-settings profile (default: a display profile)");
        if (system) cmd->add_flag("--system", args->system, "one of the machine's profiles (read only)");
    };
    profile->add_subcommand("list", "the user's and the machine's profiles of both kinds")
        ->callback([&context] { context.answer(RunProfileList(context)); });

    CLI::App* save = profile->add_subcommand("save", "keep the displays as they are now (or, with --media, the media "
                                                     "settings) under NAME, replacing a profile of that name");
    save->add_option("NAME", args->name)->required();
    kindFlags(save, false);
    // The callbacks copy the shared pointer, since the options' targets must still exist after
    // Setup has returned.
    save->callback([&context, args] { context.answer(RunProfileSave(context, *args)); });

    CLI::App* show = profile->add_subcommand("show", "what NAME holds, and whether the driver accepts it now");
    show->add_option("NAME", args->name)->required();
    kindFlags(show, true);
    show->callback([&context, args] { context.answer(RunProfileShow(context, *args)); });

    CLI::App* apply = profile->add_subcommand("apply", "ask the driver about NAME, print its verdict, then apply it");
    apply->add_option("NAME", args->name)->required();
    apply->add_flag("--dry-run", args->dryRun, "stop after the driver's verdict and the operating system's");
    kindFlags(apply, true);
    apply->callback([&context, args] { context.answer(RunProfileApply(context, *args)); });

    CLI::App* rename = profile->add_subcommand("rename", "give profile OLD the name NEW (replacing a profile NEW)");
    // other carries the second positional argument, whose meaning depends on the command: the new
    // name here, the output file for export.
    rename->add_option("OLD", args->name)->required();
    rename->add_option("NEW", args->other)->required();
    kindFlags(rename, false);
    rename->callback([&context, args] { context.answer(RunProfileRename(context, *args)); });

    CLI::App* remove = profile->add_subcommand("delete", "delete profile NAME");
    remove->add_option("NAME", args->name)->required();
    kindFlags(remove, false);
    remove->callback([&context, args] { context.answer(RunProfileDelete(context, *args)); });

    CLI::App* exportCmd = profile->add_subcommand("export", "write profile NAME to FILE (JSON)");
    exportCmd->add_option("NAME", args->name)->required();
    exportCmd->add_option("FILE", args->other)->required();
    kindFlags(exportCmd, true);
    exportCmd->callback([&context, args] { context.answer(RunProfileExport(context, *args)); });

    CLI::App* importCmd = profile->add_subcommand("import", "save the profile in FILE as a user profile (as NAME "
                                                            "when given, else under its own name)");
    // FILE goes into name and NAME into other, the reverse of export. NAME is not required, and
    // left empty it makes RunProfileImport use the name in the file. There are no kind flags, as
    // the file states its kind.
    importCmd->add_option("FILE", args->name)->required();
    importCmd->add_option("NAME", args->other);
    importCmd->callback([&context, args] { context.answer(RunProfileImport(context, *args)); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "profile");

}  // namespace kelp::ovoctl
