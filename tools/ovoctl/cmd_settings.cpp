// settings media|3d|opengl [set NAME=VALUE ... | reset]: the video, 3D and
// OpenGL settings through their data blocks (catalog rows 68, 78 and 23).
//
// Numbers are read and written with std::from_chars / std::to_chars, so a
// decimal comma in the user's locale never changes what is stored.
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kelp::ovoctl {
namespace {

// What a setting holds, and so which values `set` accepts.
enum class Type {
    Flag,    // 0 or 1
    Number,  // an unsigned 32-bit number
    Mode,    // an unsigned 32-bit number other than 0
    Real,    // a number within the setting's range
    Whole,   // a whole number within the setting's range
};

// The words used for "type" in the JSON output. The return after the switch covers a value outside
// the enumeration.
const char* TypeName(Type type) {
    switch (type) {
    case Type::Flag: return "flag";
    case Type::Number: return "number";
    case Type::Mode: return "mode";
    case Type::Real: return "real";
    case Type::Whole: return "whole";
    }
    return "";
}

// One line of a settings table.
struct Row {
    // The settings block's section; for media it also decides which request word a change sets.
    std::string group;
    // The exact, case-sensitive name that the user types before the equals sign and that Assign
    // looks up.
    std::string name;
    Type type = Type::Number;
    // A double holds every 32-bit unsigned number and every float exactly, so one field serves all
    // types.
    double value = 0;
    // Empty when the block carries no default, as for the 3D slots; shown as "-" in the table and
    // null in JSON.
    std::optional<double> defaultValue;
    double minimum = 0;
    // The largest 32-bit unsigned number, the limit for settings without a narrower one.
    double maximum = 4294967295.0;
    // Set for settings that come with a range; shown to the user, but not enforced by ParseValue.
    std::optional<double> step;
    // When false, ParseValue refuses any new value and the table shows "-" for the current one.
    bool offered = true;
    std::string note;
};

// Formats without regard to locale. Real and whole values are narrowed to float first, because the
// shortest text of the float 0.43 is 0.43, while the same value as a double would print a long
// tail of digits. Other types are printed as integers.
std::string Number(double value, Type type) {
    char text[64];
    std::to_chars_result result{};
    if (type == Type::Real || type == Type::Whole) {
        result = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    } else {
        result = std::to_chars(text, text + sizeof text, static_cast<std::uint64_t>(value));
    }
    return std::string(text, result.ptr);
}

nlohmann::json NumberJson(double value, Type type) {
    if (type == Type::Real || type == Type::Whole) {
        // The float's shortest text, so that JSON shows 0.43 and not the
        // double nearest to the float 0.43.
        const std::string text = Number(value, type);
        // Parsing without exceptions gives a discarded result for text that is no JSON number,
        // such as inf or nan; that text is then kept as a string.
        return nlohmann::json::parse(text, nullptr, false).is_discarded() ? nlohmann::json(text)
                                                                         : nlohmann::json::parse(text);
    }
    return static_cast<std::uint64_t>(value);
}

// The value text of `set NAME=VALUE`, checked against the row it names.
// Throws UsageError with what is wrong.
double ParseValue(const Row& row, const std::string& text) {
    // Begins every error text, so the user sees which of several assignments was refused.
    const std::string what = row.name + "=" + text;
    if (!row.offered) throw UsageError(what + ": " + row.name + " is not offered here");
    if (row.type == Type::Real || row.type == Type::Whole) {
        float value = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        // from_chars stops at the first character it cannot use, so "1,5" leaves ptr at the comma
        // and is refused. It does accept "inf" and "nan", which the isfinite test rejects.
        if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
            throw UsageError(what + ": " + row.name + " takes a number such as 1.5 (with a decimal point)");
        }
        // 2.0 passes because trunc leaves it alone; 2.5 becomes 2 and is refused.
        if (row.type == Type::Whole && std::trunc(value) != value) {
            throw UsageError(what + ": " + row.name + " takes a whole number");
        }
        // The limits are narrowed to float, the precision of the parsed value, so that typing a
        // limit exactly as shown is not refused over a rounding difference.
        if (value < static_cast<float>(row.minimum) || value > static_cast<float>(row.maximum)) {
            throw UsageError(what + ": " + row.name + " must be from " + Number(row.minimum, row.type) + " to " +
                             Number(row.maximum, row.type));
        }
        return value;
    }
    // At least one character must follow the prefix. A bare "0x" is read as decimal, stops at the
    // x and is refused below.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // from_chars takes no 0x prefix itself, so the prefix is removed and the base passed instead.
    const std::string digits = hex ? text.substr(2) : text;
    // Parsed in 64 bits, so 4294967296 is seen as too large instead of wrapping to 0. A minus sign
    // is not accepted for an unsigned type.
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, hex ? 16 : 10);
    if (digits.empty() || ec != std::errc() || ptr != end || value > 0xFFFFFFFFull) {
        throw UsageError(what + ": " + row.name + " takes " +
                         (row.type == Type::Flag ? std::string("0 or 1") : std::string("a number from 0 to 4294967295")));
    }
    if (row.type == Type::Flag && value > 1) throw UsageError(what + ": " + row.name + " takes 0 or 1");
    if (row.type == Type::Mode && value == 0) throw UsageError(what + ": " + row.name + " takes a mode from 1 up");
    return static_cast<double>(value);
}

// ---------------------------------------------------------------------------
// The three kinds: what their blocks hold, by name.

// Every kind offers the same commands over its own block.
class Kind {
public:
    // MakeKind hands the kinds out as pointers to this class, so they are destroyed through it.
    virtual ~Kind() = default;
    virtual const char* name() const = 0;
    // Reads the settings; throws std::runtime_error when they cannot be read.
    virtual void Read(IOVODriver& driver) = 0;
    // Builds the table from the block as it stands now. The names in it are the ones Assign
    // understands, and the limits are the ones ParseValue checks against.
    virtual std::vector<Row> Rows() const = 0;
    // Sets the named setting in the block just read (the value is checked).
    virtual void Assign(const std::string& name, double value) = 0;
    // Sets every setting to its default.
    virtual void Reset() = 0;
    // Sends the block held by the object. Read must have come first: the block also carries
    // settings that nobody assigned, and these would otherwise go out as zeros. The result is
    // returned, not thrown, so the caller has to test it.
    virtual HRESULT Write(IOVODriver& driver) = 0;
    // Anything the table should say below it.
    virtual std::string Remark() const { return {}; }
};

// -- media

using MediaBlock = OVO_MEDIA_SETTINGS_DATA;

// Describes one media setting by a pointer to its place in the block. Exactly one of pair and
// range is set in each table entry: the code tests pair and takes range otherwise, so an entry
// with neither would go through a null member pointer.
struct MediaSetting {
    const char* group;
    const char* name;
    Type type;
    OVO_MEDIA_FLAG MediaBlock::*pair = nullptr;
    OVO_MEDIA_RANGE MediaBlock::*range = nullptr;
    const char* note = "";
};

// The table drives Rows, Assign and Reset, and its order is the order of the output. Flag, Number
// and Mode entries use a pair, Real and Whole ones a range. A group name must be one of the four
// that Read and Write go through, or a change to its settings would not be requested.
constexpr MediaSetting kMediaSettings[] = {
    {"quality", "EnableFMD", Type::Flag, &MediaBlock::filmModeDetection, nullptr, "film-mode detection"},
    {"quality", "NoiseReductionEnabledAlways", Type::Flag, &MediaBlock::noiseReduction},
    {"quality", "NoiseReductionAutoDetectEnabledAlways", Type::Flag, &MediaBlock::noiseReductionAutoDetect},
    {"quality", "SharpnessEnabledAlways", Type::Flag, &MediaBlock::sharpness},
    {"quality", "UISharpnessOptimalEnabledAlways", Type::Flag, &MediaBlock::optimalSharpness},
    {"quality", "EnableSTE", Type::Flag, &MediaBlock::skinToneEnhancement, nullptr, "skin-tone enhancement"},
    {"quality", "EnableACE", Type::Flag, &MediaBlock::adaptiveContrast, nullptr, "adaptive contrast"},
    {"quality", "EnableIS", Type::Flag, &MediaBlock::imageStabilization, nullptr, "image stabilisation"},
    {"quality", "NoiseReductionEnableChroma", Type::Flag, &MediaBlock::noiseReductionType, nullptr,
     "0 luma only, 1 luma and chroma"},
    {"quality", "SharpnessFactor", Type::Real, nullptr, &MediaBlock::sharpnessFactor},
    {"quality", "NoiseReductionFactor", Type::Real, nullptr, &MediaBlock::noiseReductionLuma,
     "used with NoiseReductionEnableChroma=0"},
    {"quality", "NoiseReductionFactorLC", Type::Real, nullptr, &MediaBlock::noiseReductionLumaChroma,
     "used with NoiseReductionEnableChroma=1"},
    {"quality", "SkinTone", Type::Whole, nullptr, &MediaBlock::skinTone},
    {"color", "ProcAmpApplyAlways", Type::Flag, &MediaBlock::procAmpApplyAlways},
    {"color", "EnableTCC", Type::Flag, &MediaBlock::totalColorControl, nullptr, "total colour control"},
    {"color", "ProcAmpHue", Type::Real, nullptr, &MediaBlock::hue},
    {"color", "ProcAmpSaturation", Type::Real, nullptr, &MediaBlock::saturation},
    {"color", "ProcAmpContrast", Type::Real, nullptr, &MediaBlock::contrast},
    {"color", "ProcAmpBrightness", Type::Real, nullptr, &MediaBlock::brightness},
    {"color", "SatFactorRed", Type::Whole, nullptr, &MediaBlock::redFactor},
    {"color", "SatFactorGreen", Type::Whole, nullptr, &MediaBlock::greenFactor},
    {"color", "SatFactorBlue", Type::Whole, nullptr, &MediaBlock::blueFactor},
    {"color", "SatFactorYellow", Type::Whole, nullptr, &MediaBlock::yellowFactor},
    {"color", "SatFactorCyan", Type::Whole, nullptr, &MediaBlock::cyanFactor},
    {"color", "SatFactorMagenta", Type::Whole, nullptr, &MediaBlock::magentaFactor},
    {"color", "InputYUVRange", Type::Number, &MediaBlock::inputYuvRange},
    {"color", "InputYUVRangeApplyAlways", Type::Flag, &MediaBlock::inputYuvRangeApplyAlways},
    {"scaling", "EnableNLAS", Type::Flag, &MediaBlock::nlas, nullptr, "non-linear anamorphic scaling"},
    {"scaling", "NLASVerticalCrop", Type::Real, nullptr, &MediaBlock::verticalCrop},
    {"scaling", "NLASHLinearRegion", Type::Real, nullptr, &MediaBlock::horizontalLinearRegion},
    {"scaling", "NLASNonLinearCrop", Type::Real, nullptr, &MediaBlock::nonLinearCrop},
    {"gamut", "GamutCompression", Type::Flag, &MediaBlock::gamutCompression, nullptr, "on: reads as its mode"},
    {"gamut", "GCompMode", Type::Mode, &MediaBlock::gamutCompressionMode},
    {"gamut", "GamutExpansion", Type::Flag, &MediaBlock::gamutExpansion, nullptr, "on: reads as its mode"},
    {"gamut", "GExpMode", Type::Mode, &MediaBlock::gamutExpansionMode},
};

// Maps a group's name to the block's word that asks for that group. Any name other than the first
// three gives the gamut word, so a new group needs a line here as well as in the lists in Read and
// Write.
std::uint32_t MediaBlock::*RequestOf(const std::string& group) {
    if (group == "quality") return &MediaBlock::qualityRequest;
    if (group == "color") return &MediaBlock::colorRequest;
    if (group == "scaling") return &MediaBlock::scalingRequest;
    return &MediaBlock::gamutRequest;
}

class MediaKind final : public Kind {
public:
    const char* name() const override { return "media"; }

    void Read(IOVODriver& driver) override {
        block_ = {};
        // Asks for all four groups, because Rows shows every setting.
        for (const char* group : {"quality", "color", "scaling", "gamut"}) block_.*RequestOf(group) = 1;
        const HRESULT hr = GetBytes(driver, OVO_GUID_MEDIA_SETTINGS, &block_, sizeof block_);
        if (FAILED(hr)) {
            throw std::runtime_error("cannot read the media settings (" + HresultText(hr) +
                                     "): the user's Media key is missing");
        }
        // The call succeeded, yet the header reports an error: the values are usable, but Remark
        // then warns about the defaults.
        guessed_ = block_.header.ErrorOccured != 0;
        // A fresh read holds nothing changed by the user, so groups touched before it must not be
        // requested by a later Write.
        touched_.clear();
    }

    std::vector<Row> Rows() const override {
        std::vector<Row> rows;
        for (const MediaSetting& s : kMediaSettings) {
            // Sets the first three fields; the others keep Row's defaults until the branch below
            // fills them.
            Row row{s.group, s.name, s.type};
            if (s.pair != nullptr) {
                const OVO_MEDIA_FLAG& pair = block_.*s.pair;
                row.value = pair.current;
                row.defaultValue = pair.defaultValue;
                // A mode starts at 1, matching ParseValue's refusal of 0, and a flag ends at 1.
                row.minimum = s.type == Type::Mode ? 1 : 0;
                row.maximum = s.type == Type::Flag ? 1 : 4294967295.0;
            } else {
                const OVO_MEDIA_RANGE& range = block_.*s.range;
                row.value = range.value;
                row.defaultValue = range.defaultValue;
                row.minimum = range.minimum;
                row.maximum = range.maximum;
                // Only ranges have a step, so flags and modes leave it empty.
                row.step = range.step;
            }
            row.note = s.note;
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Changes the block in memory and remembers the group. A name that is not in the table changes
    // nothing; RunSettingsChange has already refused such names.
    void Assign(const std::string& name, double value) override {
        for (const MediaSetting& s : kMediaSettings) {
            if (name != s.name) continue;
            if (s.pair != nullptr) {
                (block_.*s.pair).current = static_cast<std::uint32_t>(value);
            } else {
                (block_.*s.range).value = static_cast<float>(value);
            }
            // A group may be entered several times, which does no harm: Write just looks whether
            // it is there.
            touched_.push_back(s.group);
        }
    }

    // Copies each default that the last Read returned over the current value. The table has
    // settings in all four groups, so the following Write requests all of them.
    void Reset() override {
        for (const MediaSetting& s : kMediaSettings) {
            if (s.pair != nullptr) {
                (block_.*s.pair).current = (block_.*s.pair).defaultValue;
            } else {
                (block_.*s.range).value = (block_.*s.range).defaultValue;
            }
            touched_.push_back(s.group);
        }
    }

    HRESULT Write(IOVODriver& driver) override {
        // Only the groups a setting was given for: a Put of a group stores
        // every value of it.
        for (const char* group : {"quality", "color", "scaling", "gamut"}) {
            // Setting SkinTone touches "quality" alone: qualityRequest becomes 1 and the other
            // three 0. The other quality values go out as they were read, which is why a Read has
            // to come first.
            block_.*RequestOf(group) = std::find(touched_.begin(), touched_.end(), group) != touched_.end() ? 1 : 0;
        }
        // Clears the error words left from the last answer, so that they are not sent back with
        // the settings.
        block_.header = {};
        return PutBytes(driver, OVO_GUID_MEDIA_SETTINGS, &block_, sizeof block_);
    }

    std::string Remark() const override {
        return guessed_ ? "the adapter could not be asked: the noise-reduction defaults are a guess" : "";
    }

private:
    MediaBlock block_{};
    bool guessed_ = false;
    // Names of the groups changed since the last Read, possibly repeated.
    std::vector<std::string> touched_;
};

// -- 3D

class Kind3d final : public Kind {
public:
    const char* name() const override { return "3d"; }

    void Read(IOVODriver& driver) override {
        block_ = {};
        // A Get writes every companion word it fills: what is left as it
        // was tells which slots the driver offers.
        for (auto& slot : block_.slots) slot.companion = kUnfilled;
        const HRESULT hr = GetBytes(driver, OVO_GUID_SETTINGS_3D, &block_, sizeof block_);
        // The first slot decides whether anything was read at all, not the HRESULT: a failing call
        // that still filled this slot has given usable values.
        if (block_.slots[0].companion == kUnfilled) {
            throw std::runtime_error("cannot read the 3D settings (" + HresultText(hr) + "): the user's 3D key is missing");
        }
        // A failure with filled slots leaves open whether the last slot is offered; Rows words its
        // note accordingly.
        supportUnknown_ = FAILED(hr);
        // A slot that was not filled holds no setting, so its value is set to 0 and a later Write
        // sends that 0.
        if (block_.slots[kAilSlot].companion == kUnfilled) block_.slots[kAilSlot].value = 0;
    }

    std::vector<Row> Rows() const override {
        std::vector<Row> rows;
        for (std::size_t i = 0; i < kOvo3dSlots; ++i) {
            // Names count from 1 while the array counts from 0, so index 0 is slot1 and index 3 is
            // slot4. Assign reverses this.
            Row row{"3d", "slot" + std::to_string(i + 1), Type::Number};
            row.value = block_.slots[i].value;
            if (i == 3) row.note = "custom anisotropic-filtering level";
            if (i == kAilSlot) {
                // This is the one slot that can be marked as not offered; the others keep Row's
                // default of true.
                row.offered = block_.slots[i].companion != kUnfilled;
                if (!row.offered) row.note = supportUnknown_ ? "the driver does not say whether it offers it" : "not offered by the driver";
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void Assign(const std::string& name, double value) override {
        // "slot6" gives "6" after the four letters, so index 5. The name must come from Rows:
        // there is no other check on the number before it is used as an index.
        block_.slots[std::stoul(name.substr(4)) - 1].value = static_cast<std::uint32_t>(value);
    }

    // A fresh install has no record, which reads as every slot 0.
    void Reset() override {
        for (auto& slot : block_.slots) slot.value = 0;
    }

    // The 3D block has no request words as the media one has, so each Write sends all slots,
    // changed or not.
    HRESULT Write(IOVODriver& driver) override {
        block_.header = {};
        return PutBytes(driver, OVO_GUID_SETTINGS_3D, &block_, sizeof block_);
    }

private:
    // Marks a companion word as not written. It works as long as the driver does not store this
    // same value there.
    static constexpr std::uint32_t kUnfilled = 0xFFFFFFFF;
    // An index, so the user knows this slot as slot6.
    static constexpr std::size_t kAilSlot = 5;
    OVO_SETTINGS_3D_DATA block_{};
    bool supportUnknown_ = false;
};

// -- OpenGL

using GlBlock = OVO_OPENGL_SETTINGS_DATA;

// One OpenGL option: exactly one of flag and number is set in each entry, and which one it is
// decides both its type and the width it is stored in.
struct GlSetting {
    const char* name;
    OVO_OPENGL_BOOL_OPTION GlBlock::*flag;
    OVO_OPENGL_NUMBER_OPTION GlBlock::*number;
};

// The position in this table is also the option's bit in the block's mask: forceS3TC is the fifth
// entry and so bit 4. Reordering or inserting entries would attach the offered marks to the wrong
// options.
constexpr GlSetting kGlSettings[] = {
    {"flipImmediate", &GlBlock::flipImmediate, nullptr},
    {"tripleBufferMode", nullptr, &GlBlock::tripleBufferMode},
    {"exclusiveMode", &GlBlock::exclusiveMode, nullptr},
    {"forceDepthBufferBits", nullptr, &GlBlock::forceDepthBufferBits},
    {"forceS3TC", &GlBlock::forceS3TC, nullptr},
    {"forceFXT1", &GlBlock::forceFXT1, nullptr},
    {"reduceMemoryFootPrint", nullptr, &GlBlock::reduceMemoryFootPrint},
    {"defaultTextureDepth", nullptr, &GlBlock::defaultTextureDepth},
    {"support_GL_EXT_texture_filter_anisotropic", nullptr, &GlBlock::anisotropicFiltering},
};

class OpenGlKind final : public Kind {
public:
    const char* name() const override { return "opengl"; }

    void Read(IOVODriver& driver) override {
        block_ = {};
        const HRESULT hr = GetBytes(driver, OVO_GUID_OPENGL_SETTINGS, &block_, sizeof block_);
        if (FAILED(hr)) throw std::runtime_error("cannot read the OpenGL settings (" + HresultText(hr) + ")");
        // A call that succeeds with an empty mask offers no option at all, so there is nothing to
        // show or change; the header's error word tells the two causes apart.
        if (block_.mask == 0) {
            throw std::runtime_error(block_.header.ErrorOccured != 0
                                         ? "OpenGL settings are unavailable: the driver reports no OpenGL driver installed"
                                         : "OpenGL settings are unavailable on a 256-colour desktop");
        }
    }

    std::vector<Row> Rows() const override {
        std::vector<Row> rows;
        for (std::size_t i = 0; i < std::size(kGlSettings); ++i) {
            const GlSetting& s = kGlSettings[i];
            Row row{"opengl", s.name, s.flag != nullptr ? Type::Flag : Type::Number};
            if (s.flag != nullptr) {
                row.value = (block_.*s.flag).current;
                row.defaultValue = (block_.*s.flag).defaultValue;
                // Flags are limited to 1; numbers keep Row's 32-bit maximum.
                row.maximum = 1;
            } else {
                row.value = (block_.*s.number).current;
                row.defaultValue = (block_.*s.number).defaultValue;
            }
            // The shift is done before the mask with 1. A mask of 0x11 offers entries 0 and 4,
            // flipImmediate and forceS3TC.
            row.offered = (block_.mask >> i & 1) != 0;
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Does not look at the mask itself; options that are not offered were refused by ParseValue.
    void Assign(const std::string& name, double value) override {
        for (const GlSetting& s : kGlSettings) {
            if (name != s.name) continue;
            // Flags are stored in a byte and numbers in 32 bits; the value was checked against
            // these limits before.
            if (s.flag != nullptr) {
                (block_.*s.flag).current = static_cast<std::uint8_t>(value);
            } else {
                (block_.*s.number).current = static_cast<std::uint32_t>(value);
            }
        }
    }

    // Defaults are kept by removing the values, which a Put of the defaults
    // does.
    void Reset() override {
        // Goes through the whole table, including options that the mask does not offer.
        for (const GlSetting& s : kGlSettings) {
            if (s.flag != nullptr) {
                (block_.*s.flag).current = (block_.*s.flag).defaultValue;
            } else {
                (block_.*s.number).current = (block_.*s.number).defaultValue;
            }
        }
    }

    HRESULT Write(IOVODriver& driver) override {
        block_.header = {};
        return PutBytes(driver, OVO_GUID_OPENGL_SETTINGS, &block_, sizeof block_);
    }

private:
    GlBlock block_{};
};

// Any name other than "media" and "3d" gives the OpenGL kind, so the name must be checked before;
// Setup passes its three fixed names.
std::unique_ptr<Kind> MakeKind(const std::string& name) {
    if (name == "media") return std::make_unique<MediaKind>();
    if (name == "3d") return std::make_unique<Kind3d>();
    return std::make_unique<OpenGlKind>();
}

// ---------------------------------------------------------------------------
// Output

void PrintRows(Report& report, const Kind& kind, const std::vector<Row>& rows) {
    {
        nlohmann::json list = nlohmann::json::array();
        for (const Row& row : rows) {
            // The JSON keeps the value of a setting that is not offered and marks it with offered,
            // while the table hides it behind "-".
            nlohmann::json entry = {{"group", row.group},     {"name", row.name},
                                    {"type", TypeName(row.type)}, {"offered", row.offered},
                                    {"value", NumberJson(row.value, row.type)},
                                    {"minimum", NumberJson(row.minimum, row.type)},
                                    {"maximum", NumberJson(row.maximum, row.type)}};
            // Missing defaults and steps are written as null, so each entry has these keys and a
            // reader need not test for them.
            entry["default"] = row.defaultValue ? NumberJson(*row.defaultValue, row.type) : nlohmann::json();
            entry["step"] = row.step ? NumberJson(*row.step, row.type) : nlohmann::json();
            if (!row.note.empty()) entry["note"] = row.note;
            list.push_back(std::move(entry));
        }
        nlohmann::json out = {{"kind", kind.name()}, {"settings", list}};
        if (const std::string remark = kind.Remark(); !remark.empty()) out["remark"] = remark;
        report.json = std::move(out);
    }
    // Starts at the length of the heading NAME and grows to the longest setting name, so that the
    // columns after it line up.
    std::size_t width = 4;
    for (const Row& row : rows) width = std::max(width, row.name.size());
    report.Printf("%-8s %-*s %-11s %-11s %-11s %-11s %-6s %s\n", "GROUP", static_cast<int>(width), "NAME", "VALUE",
                "DEFAULT", "MIN", "MAX", "STEP", "");
    for (const Row& row : rows) {
        const std::string value = row.offered ? Number(row.value, row.type) : "-";
        const std::string def = row.defaultValue ? Number(*row.defaultValue, row.type) : "-";
        const std::string step = row.step ? Number(*row.step, row.type) : "";
        report.Printf("%-8s %-*s %-11s %-11s %-11s %-11s %-6s %s\n", row.group.c_str(), static_cast<int>(width),
                    row.name.c_str(), value.c_str(), def.c_str(), Number(row.minimum, row.type).c_str(),
                    Number(row.maximum, row.type).c_str(), step.c_str(), row.note.c_str());
    }
    if (const std::string remark = kind.Remark(); !remark.empty()) report.Printf("\n%s\n", remark.c_str());
}

// ---------------------------------------------------------------------------
// Commands

struct Assignment {
    std::string name;
    double value;
};

}  // namespace

// Reads and prints without writing. A kind that cannot be read throws from Read, so no partial
// table is made.
Report RunSettingsShow(Context& context, const std::string& kindName) {
    const std::unique_ptr<Kind> kind = MakeKind(kindName);
    kind->Read(context.session().driver());
    Report report;
    PrintRows(report, *kind, kind->Rows());
    return report;
}

// A null assignments pointer means reset; an empty list does not, it changes no setting. The order
// is read, check, change in memory, write, read again: the first read supplies the limits and the
// untouched values, the second shows what was really kept.
Report RunSettingsChange(Context& context, const std::string& kindName, const std::vector<std::string>* assignments) {
    const std::unique_ptr<Kind> kind = MakeKind(kindName);
    IOVODriver& driver = context.session().driver();
    kind->Read(driver);
    std::vector<Assignment> parsed;
    if (assignments != nullptr) {
        const std::vector<Row> rows = kind->Rows();
        // Every assignment is checked before anything is written.
        for (const std::string& text : *assignments) {
            // Splits at the first equals sign, so later ones belong to the value. "=1" is refused
            // here for its missing name, while "NAME=" goes on and fails in ParseValue for its
            // empty value.
            const std::size_t eq = text.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError(Quoted(text) + " is not NAME=VALUE");
            const std::string name = text.substr(0, eq);
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.name == name; });
            if (row == rows.end()) {
                std::string known;
                // The error lists every name of this kind, so the user need not run another
                // command to find the right one.
                for (const Row& r : rows) known += " " + r.name;
                throw UsageError("no " + kindName + " setting " + Quoted(name) + " (settings:" + known + ")");
            }
            // Throws for a bad value before any Assign has run, so one wrong assignment stops them
            // all.
            parsed.push_back({name, ParseValue(*row, text.substr(eq + 1))});
        }
        // Assigned in the order given, so with "slot1=1 slot1=2" the later value is the one
        // written.
        for (const Assignment& a : parsed) kind->Assign(a.name, a.value);
    } else {
        kind->Reset();
    }
    const HRESULT hr = kind->Write(driver);
    if (FAILED(hr)) throw std::runtime_error("cannot write the " + kindName + " settings (" + HresultText(hr) + ")");
    // Replaces the assigned values with the stored ones, so the comparison and the table below do
    // not just repeat the request.
    kind->Read(driver);
    const std::vector<Row> rows = kind->Rows();
    Report report;
    // What the store keeps may differ from what was given (a factor of the
    // other noise-reduction type, a gamut switch that holds its mode).
    for (const Assignment& a : parsed) {
        // Every given assignment is compared, so when a name was given twice with different
        // values, the earlier one is noted as reading back differently.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.name == a.name; });
        // Both sides are narrowed to float, the precision in which real and whole values are
        // parsed and stored.
        if (row != rows.end() && static_cast<float>(row->value) != static_cast<float>(a.value)) {
            // The setting's own note is added after the value, since it often explains the
            // difference, as "on: reads as its mode" does for GamutCompression.
            report.notes.push_back(a.name + " reads back as " + Number(row->value, row->type) +
                                   (row->note.empty() ? "" : ": ") + row->note);
        }
    }
    PrintRows(report, *kind, rows);
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    CLI::App* settings = app.add_subcommand("settings", "show or change the media (video), 3D or OpenGL settings");
    // The kind is required: "settings" alone is refused by the parser.
    settings->require_subcommand(1);
    const struct {
        const char* name;
        const char* help;
    } kinds[] = {
        {"media", "video post-processing settings, with their defaults and ranges"},
        {"3d", "the six 3D rendering settings"},
        {"opengl", "the OpenGL driver's options, with their defaults"},
    };
    for (const auto& k : kinds) {
        CLI::App* kind = settings->add_subcommand(k.name, k.help);
        // A kind takes set or reset or nothing; with nothing, its callback below shows the table.
        kind->require_subcommand(0, 1);
        // A separate list for each kind, kept alive by the lambda bound to set, because the parser
        // fills it after this loop has ended.
        auto values = std::make_shared<std::vector<std::string>>();
        CLI::App* set = kind->add_subcommand("set", "change settings; nothing is written unless every value is valid");
        set->add_option("NAME=VALUE", *values, "a setting and its new value")->required();
        CLI::App* reset = kind->add_subcommand("reset", "set every setting to its default");
        // Copied into a string for the lambdas to keep, since k refers to an array that ends with
        // Setup.
        const std::string name = k.name;
        // The pointer is not null here, which marks this as a change; reset passes null to the
        // same function.
        Bind(set, context, [&context, name, values] { return RunSettingsChange(context, name, values.get()); });
        Bind(reset, context, [&context, name] { return RunSettingsChange(context, name, nullptr); });
        // The parser runs this callback for a kind also when one of its subcommands was given, so
        // the test keeps set and reset from printing the settings a second time.
        kind->callback([&context, name, set, reset] {
            if (!set->parsed() && !reset->parsed()) context.answer(RunSettingsShow(context, name));
        });
    }
}

}  // namespace

OVOCTL_COMMANDS(Setup, "settings");

}  // namespace kelp::ovoctl
