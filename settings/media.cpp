#include "settings/media.h"

#include "driver/identity.h"
#include "driver/parameter_store.h"
#include "platform/registry_key.h"
#include "settings/parameter_categories.h"
#include "settings/stored_value.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace kelp::settings {
namespace {

using Block = OVO_MEDIA_SETTINGS_DATA;
using platform::RegKey;

// ---------------------------------------------------------------------------
// The settings, group by group, in the order a Put writes them.

enum class Kind : std::uint8_t {
    Flag,    // a u32 pair; a Put stores only 0 or 1
    Number,  // a u32 pair, stored as is
    Range,   // value, default, minimum, maximum, step
    Gamut,   // a switch pair and a mode pair kept in one value: 0 off, else the mode
};

// How the default of a pair comes from its machine-wide value.
enum class DefaultRule : std::uint8_t {
    AsStored,
    ExactlyOne,  // 1 when the stored value is 1, else 0
    // ExactlyOne; when absent, chosen by the adapter family.
    ByAdapter,
};

// When a Put stores a setting.
enum class PutRule : std::uint8_t {
    Always,
    // Only a value that differs from what a Get shows now.
    WhenChanged,
    // The one per-user noise-reduction factor holds the factor of the
    // noise-reduction type the user chose.
    WithLumaOnly,
    WithLumaAndChroma,
};

// The machine-wide value of a range: an integer, or a percentage of the
// span the setting covers (p × scale / 100 + offset).
struct MachineValue {
    bool percent = false;
    double scale = 1.0;
    double offset = 0.0;
};

struct Setting {
    Kind kind;
    // The per-user value, also the driver parameter's name.
    const char* name;
    // The machine-wide value, when it has another name.
    const char* machineName = nullptr;
    OVO_MEDIA_FLAG Block::*pair = nullptr;  // Flag, Number; Gamut: the switch
    OVO_MEDIA_FLAG Block::*mode = nullptr;  // Gamut
    OVO_MEDIA_RANGE Block::*range = nullptr;
    DefaultRule defaultRule = DefaultRule::AsStored;
    PutRule putRule = PutRule::Always;
    // Flag, Number: the default when the machine-wide value is absent.
    std::uint32_t fixedDefault = 0;
    // Range: the default when the machine-wide value is absent, and the
    // fixed span every Get reports.
    float rangeDefault = 0, minimum = 0, maximum = 0, step = 0;
    Encoding encoding = Encoding::FloatBits;
    MachineValue machine = {};
    // Range: what an absent per-user value reads as, when not the default.
    std::optional<float> absentValue = std::nullopt;

    const char* MachineName() const noexcept { return machineName != nullptr ? machineName : name; }
};

constexpr Setting kQuality[] = {
    {.kind = Kind::Range, .name = "SharpnessFactor", .range = &Block::sharpnessFactor,
     .rangeDefault = 44.0f, .minimum = 0.0f, .maximum = 64.0f, .step = 1.0f},
    {.kind = Kind::Flag, .name = "SharpnessEnabledAlways", .pair = &Block::sharpness,
     .defaultRule = DefaultRule::ExactlyOne},
    {.kind = Kind::Flag, .name = "UISharpnessOptimalEnabledAlways", .pair = &Block::optimalSharpness,
     .defaultRule = DefaultRule::ExactlyOne},
    {.kind = Kind::Number, .name = "NoiseReductionEnableChroma", .pair = &Block::noiseReductionType},
    {.kind = Kind::Range, .name = "NoiseReductionFactor", .range = &Block::noiseReductionLuma,
     .putRule = PutRule::WithLumaOnly, .minimum = 0.0f, .maximum = 64.0f, .step = 1.0f},
    {.kind = Kind::Range, .name = "NoiseReductionFactor", .machineName = "NoiseReductionFactorLC",
     .range = &Block::noiseReductionLumaChroma, .putRule = PutRule::WithLumaAndChroma,
     .minimum = 0.0f, .maximum = 64.0f, .step = 1.0f},
    {.kind = Kind::Flag, .name = "NoiseReductionAutoDetectEnabledAlways", .pair = &Block::noiseReductionAutoDetect,
     .defaultRule = DefaultRule::ByAdapter},
    {.kind = Kind::Flag, .name = "NoiseReductionEnabledAlways", .pair = &Block::noiseReduction,
     .defaultRule = DefaultRule::ByAdapter},
    {.kind = Kind::Flag, .name = "EnableFMD", .pair = &Block::filmModeDetection,
     .defaultRule = DefaultRule::ExactlyOne, .fixedDefault = 1},
    {.kind = Kind::Flag, .name = "EnableSTE", .pair = &Block::skinToneEnhancement,
     .defaultRule = DefaultRule::ExactlyOne},
    {.kind = Kind::Range, .name = "SkinTone", .range = &Block::skinTone,
     .rangeDefault = 3.0f, .minimum = 0.0f, .maximum = 9.0f, .step = 1.0f, .encoding = Encoding::WholeNumber},
    {.kind = Kind::Flag, .name = "EnableACE", .pair = &Block::adaptiveContrast,
     .defaultRule = DefaultRule::ExactlyOne},
    {.kind = Kind::Flag, .name = "EnableIS", .pair = &Block::imageStabilization,
     .defaultRule = DefaultRule::ExactlyOne},
};

// An absent per-user colour factor reads as this, whatever the machine-wide
// default says.
constexpr float kNeutralColorFactor = 160.0f;

constexpr Setting ColorFactor(const char* name, OVO_MEDIA_RANGE Block::*range) {
    return {.kind = Kind::Range, .name = name, .range = range, .putRule = PutRule::WhenChanged,
            .rangeDefault = kNeutralColorFactor, .minimum = 0.0f, .maximum = 255.0f, .step = 1.0f,
            .encoding = Encoding::WholeNumber, .absentValue = kNeutralColorFactor};
}

constexpr Setting kColor[] = {
    {.kind = Kind::Flag, .name = "ProcAmpApplyAlways", .pair = &Block::procAmpApplyAlways},
    {.kind = Kind::Flag, .name = "EnableTCC", .pair = &Block::totalColorControl},
    {.kind = Kind::Range, .name = "ProcAmpHue", .range = &Block::hue, .putRule = PutRule::WhenChanged,
     .rangeDefault = 0.0f, .minimum = -180.0f, .maximum = 180.0f, .step = 0.1f},
    {.kind = Kind::Range, .name = "ProcAmpSaturation", .range = &Block::saturation, .putRule = PutRule::WhenChanged,
     .rangeDefault = 1.0f, .minimum = 0.0f, .maximum = 10.0f, .step = 0.01f},
    {.kind = Kind::Range, .name = "ProcAmpContrast", .range = &Block::contrast, .putRule = PutRule::WhenChanged,
     .rangeDefault = 1.0f, .minimum = 0.0f, .maximum = 10.0f, .step = 0.01f},
    {.kind = Kind::Range, .name = "ProcAmpBrightness", .range = &Block::brightness, .putRule = PutRule::WhenChanged,
     .rangeDefault = 0.0f, .minimum = -100.0f, .maximum = 100.0f, .step = 0.1f},
    ColorFactor("SatFactorRed", &Block::redFactor),
    ColorFactor("SatFactorGreen", &Block::greenFactor),
    ColorFactor("SatFactorBlue", &Block::blueFactor),
    ColorFactor("SatFactorYellow", &Block::yellowFactor),
    ColorFactor("SatFactorCyan", &Block::cyanFactor),
    ColorFactor("SatFactorMagenta", &Block::magentaFactor),
    {.kind = Kind::Number, .name = "InputYUVRange", .pair = &Block::inputYuvRange, .putRule = PutRule::WhenChanged,
     .fixedDefault = 1},
    {.kind = Kind::Number, .name = "InputYUVRangeApplyAlways", .pair = &Block::inputYuvRangeApplyAlways,
     .putRule = PutRule::WhenChanged},
};

constexpr Setting kScaling[] = {
    {.kind = Kind::Range, .name = "NLASVerticalCrop", .range = &Block::verticalCrop,
     .rangeDefault = 0.0f, .minimum = 0.0f, .maximum = 1.0f, .step = 0.01f, .machine = {true, 1.0, 0.0}},
    {.kind = Kind::Range, .name = "NLASHLinearRegion", .range = &Block::horizontalLinearRegion,
     .rangeDefault = 0.11f, .minimum = 0.11f, .maximum = 0.75f, .step = 0.01f, .machine = {true, 0.64, 0.11}},
    {.kind = Kind::Range, .name = "NLASNonLinearCrop", .range = &Block::nonLinearCrop,
     .rangeDefault = 0.0f, .minimum = 0.0f, .maximum = 0.4f, .step = 0.01f, .machine = {true, 0.4, 0.0}},
    {.kind = Kind::Flag, .name = "EnableNLAS", .pair = &Block::nlas},
};

constexpr Setting kGamut[] = {
    {.kind = Kind::Gamut, .name = "GCompMode", .pair = &Block::gamutCompression, .mode = &Block::gamutCompressionMode},
    {.kind = Kind::Gamut, .name = "GExpMode", .pair = &Block::gamutExpansion, .mode = &Block::gamutExpansionMode},
};

struct Group {
    std::uint32_t Block::*request;
    std::span<const Setting> settings;
};

constexpr Group kGroups[] = {
    {&Block::qualityRequest, kQuality},
    {&Block::colorRequest, kColor},
    {&Block::scalingRequest, kScaling},
    {&Block::gamutRequest, kGamut},
};

// A gamut feature that is on keeps its mode in the value; one that is off
// is used with mode 1 when switched on.
constexpr std::uint32_t kFirstGamutMode = 1;

// ---------------------------------------------------------------------------
// Reading

RegKey OpenMedia(const driver::Context& ctx, platform::RegKeyHandle root, std::uint32_t access) {
    return RegKey::Open(ctx.platform().registry(), root, kMediaKey, access);
}

// The adapter families (platform 15) whose noise reduction is off unless
// the machine-wide key says otherwise.
constexpr std::uint32_t kFamiliesWithoutNoiseReduction[] = {22, 23};

// The default of a noise-reduction switch the machine-wide key does not
// give. `failed` is set when the adapter could not be asked.
std::uint32_t NoiseReductionDefault(const driver::Context& ctx, bool& failed) {
    OVO_ADAPTER_FAMILY_DATA family{};
    if (!driver::GetAdapterFamily(ctx, family)) {
        failed = true;
        return 1;
    }
    for (const std::uint32_t code : kFamiliesWithoutNoiseReduction) {
        if (family.familyCode == code) return 0;
    }
    return 1;
}

float MachineRangeValue(const Setting& setting, std::uint32_t stored) {
    if (!setting.machine.percent) return static_cast<float>(stored);
    return static_cast<float>(static_cast<double>(stored) * setting.machine.scale / 100.0 + setting.machine.offset);
}

// Fills the group's default fields from the machine-wide key. When neither
// key exists the caller's defaults stay as they are: nothing here knows
// better. `adapterFailed` is set when a default had to be guessed.
void ReadDefaults(const driver::Context& ctx, const Group& group, Block& block, bool& adapterFailed) {
    const RegKey machine = OpenMedia(ctx, platform::kHkeyLocalMachine, platform::kKeyRead);
    if (!machine && !OpenMedia(ctx, platform::kHkeyCurrentUser, platform::kKeyRead)) return;
    for (const Setting& setting : group.settings) {
        const std::optional<std::uint32_t> stored = machine.ReadDword(setting.MachineName());
        switch (setting.kind) {
        case Kind::Flag:
        case Kind::Number: {
            std::uint32_t value = setting.fixedDefault;
            if (stored) {
                value = setting.defaultRule == DefaultRule::AsStored ? *stored : (*stored == 1 ? 1 : 0);
            } else if (setting.defaultRule == DefaultRule::ByAdapter) {
                value = NoiseReductionDefault(ctx, adapterFailed);
            }
            (block.*setting.pair).defaultValue = value;
            break;
        }
        case Kind::Range:
            (block.*setting.range).defaultValue = stored ? MachineRangeValue(setting, *stored) : setting.rangeDefault;
            break;
        case Kind::Gamut: {
            const std::uint32_t on = stored.value_or(0);
            (block.*setting.pair).defaultValue = on;
            (block.*setting.mode).defaultValue = on != 0 ? on : kFirstGamutMode;
            break;
        }
        }
    }
}

// Fills the group's current fields from the per-user key; without it they
// become the defaults and the group fails.
HRESULT ReadCurrent(const driver::Context& ctx, const Group& group, Block& block) {
    const RegKey user = OpenMedia(ctx, platform::kHkeyCurrentUser, platform::kKeyRead);
    for (const Setting& setting : group.settings) {
        const std::optional<std::uint32_t> stored = user ? user.ReadDword(setting.name) : std::nullopt;
        switch (setting.kind) {
        case Kind::Flag:
        case Kind::Number: {
            OVO_MEDIA_FLAG& pair = block.*setting.pair;
            pair.current = stored.value_or(pair.defaultValue);
            break;
        }
        case Kind::Range: {
            OVO_MEDIA_RANGE& range = block.*setting.range;
            if (stored) {
                range.value = DecodeFloat(setting.encoding, *stored);
            } else {
                range.value = user ? setting.absentValue.value_or(range.defaultValue) : range.defaultValue;
            }
            break;
        }
        case Kind::Gamut: {
            OVO_MEDIA_FLAG& on = block.*setting.pair;
            OVO_MEDIA_FLAG& mode = block.*setting.mode;
            if (stored) {
                on.current = *stored;
                mode.current = *stored != 0 ? *stored : kFirstGamutMode;
            } else {
                on.current = on.defaultValue;
                mode.current = user ? kFirstGamutMode : mode.defaultValue;
            }
            break;
        }
        }
    }
    return user ? S_OK : E_FAIL;
}

void WriteSpans(const Group& group, Block& block) {
    for (const Setting& setting : group.settings) {
        if (setting.kind != Kind::Range) continue;
        OVO_MEDIA_RANGE& range = block.*setting.range;
        range.minimum = setting.minimum;
        range.maximum = setting.maximum;
        range.step = setting.step;
    }
}

bool Requested(const Group& group, const Block& block) { return block.*group.request == 1; }

// ---------------------------------------------------------------------------
// Writing

// A value a Put stores for the user and hands to the driver.
struct Planned {
    const char* name;
    std::uint32_t value;
};

bool GiveDriver(const driver::Context& ctx, const char* name, const std::uint8_t (&bytes)[driver::kSingleValueBlobSize]) {
    return static_cast<bool>(driver::WriteDriverParameterBlob(ctx, kMediaValueCategory, std::string_view(name), bytes, 0));
}

bool GiveDriver(const driver::Context& ctx, const char* name, std::uint32_t value) {
    std::uint8_t bytes[driver::kSingleValueBlobSize];
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return GiveDriver(ctx, name, bytes);
}

// Stores every planned value for the user and hands the same four bytes to
// the driver, so that the control panel never shows settings the driver was
// not given. The user's values go first: one the registry refuses puts back
// those written before it, and the driver was told nothing. A value the
// driver refuses puts the user's values back too, and gives the driver back
// what it had of the values before it. The driver's store cannot be read, so
// what it had is known only where the user's value existed: where it did not,
// the driver keeps the new value and so does the user's key, and the two
// still agree.
bool StoreAll(const driver::Context& ctx, const RegKey& user, const std::vector<Planned>& planned) {
    std::vector<platform::SavedRegValue> before;
    before.reserve(planned.size());
    for (const Planned& value : planned) {
        before.push_back(platform::SavedRegValue::Of(user, value.name));
        if (user.WriteDword(value.name, value.value) != platform::kErrorSuccess) {
            before.pop_back();
            for (std::size_t k = before.size(); k > 0; --k) (void)before[k - 1].Restore(user, planned[k - 1].name);
            return false;
        }
    }
    for (std::size_t i = 0; i < planned.size(); ++i) {
        if (GiveDriver(ctx, planned[i].name, planned[i].value)) continue;
        for (std::size_t k = planned.size(); k > 0; --k) {
            const std::size_t j = k - 1;
            const std::vector<std::uint8_t>* old = before[j].Bytes();
            if (j < i) {
                if (old == nullptr || old->size() != driver::kSingleValueBlobSize) continue;
                std::uint8_t bytes[driver::kSingleValueBlobSize];
                std::copy(old->begin(), old->end(), bytes);
                (void)GiveDriver(ctx, planned[j].name, bytes);
            }
            (void)before[j].Restore(user, planned[j].name);
        }
        return false;
    }
    return true;
}

bool HasChangeRule(const Group& group) {
    for (const Setting& setting : group.settings) {
        if (setting.putRule == PutRule::WhenChanged) return true;
    }
    return false;
}

// What a Get shows for the group now: a value the key lacks counts as its
// default, so a new value equal to the stored one (or to the default, when
// nothing is stored) is left alone.
Block Shown(const driver::Context& ctx, const Group& group) {
    Block shown{};
    bool adapterFailed = false;
    ReadDefaults(ctx, group, shown, adapterFailed);
    (void)ReadCurrent(ctx, group, shown);
    return shown;
}

// The values a Put of the group stores, in the order it stores them.
void PlanGroup(const driver::Context& ctx, const Group& group, const Block& block, std::vector<Planned>& planned) {
    const auto store = [&planned](const char* name, std::uint32_t value) { planned.push_back({name, value}); };
    const std::optional<Block> shown = HasChangeRule(group) ? std::optional(Shown(ctx, group)) : std::nullopt;
    const std::uint32_t noiseReductionType = block.noiseReductionType.current;
    for (const Setting& setting : group.settings) {
        const bool changeOnly = setting.putRule == PutRule::WhenChanged;
        switch (setting.kind) {
        case Kind::Flag: {
            // Any other value is not a choice the user made; both stores
            // keep what they have.
            const std::uint32_t value = (block.*setting.pair).current;
            if (value == 0 || value == 1) store(setting.name, value);
            break;
        }
        case Kind::Number: {
            const std::uint32_t value = (block.*setting.pair).current;
            if (!changeOnly || value != ((*shown).*setting.pair).current) store(setting.name, value);
            break;
        }
        case Kind::Range: {
            const float value = (block.*setting.range).value;
            bool write = true;
            if (changeOnly) write = !(value == ((*shown).*setting.range).value);  // a NaN is a change
            if (setting.putRule == PutRule::WithLumaOnly) write = noiseReductionType == 0;
            if (setting.putRule == PutRule::WithLumaAndChroma) write = noiseReductionType == 1;
            if (write) store(setting.name, EncodeFloat(setting.encoding, value));
            break;
        }
        case Kind::Gamut: {
            const bool on = (block.*setting.pair).current != 0;
            store(setting.name, on ? (block.*setting.mode).current : 0);
            break;
        }
        }
    }
}

}  // namespace

driver::Result GetMediaSettings(const driver::Context& ctx, OVO_MEDIA_SETTINGS_DATA& block) {
    HRESULT hr = E_FAIL;
    bool adapterFailed = false;
    for (const Group& group : kGroups) {
        if (!Requested(group, block)) continue;
        ReadDefaults(ctx, group, block, adapterFailed);
        hr = ReadCurrent(ctx, group, block);
        WriteSpans(group, block);
    }
    // The guessed default is flagged, but the settings are all there: the
    // answer is still the groups' own.
    if (adapterFailed) return driver::Result::Failure(hr);
    return SUCCEEDED(hr) ? driver::Result::Ok() : driver::Result::Status(hr);
}

driver::Result PutMediaSettings(const driver::Context& ctx, OVO_MEDIA_SETTINGS_DATA& block) {
    std::vector<Planned> planned;
    bool requested = false;
    for (const Group& group : kGroups) {
        if (!Requested(group, block)) continue;
        requested = true;
        PlanGroup(ctx, group, block, planned);
    }
    if (!requested) return driver::Result::Status(E_FAIL);
    // Without the user's key nothing is stored. A value that cannot be
    // stored fails the Put as a whole, which leaves nothing of itself
    // behind (see StoreAll): a Put is never half done under an S_OK.
    const RegKey user = OpenMedia(ctx, platform::kHkeyCurrentUser, platform::kKeyRead | platform::kKeyWrite);
    if (!user || !StoreAll(ctx, user, planned)) return driver::Result::Status(E_FAIL);
    return driver::Result::Ok();
}

}  // namespace kelp::settings
