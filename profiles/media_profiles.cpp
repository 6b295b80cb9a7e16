/*
 * Moves video settings between the caller's block and a registry key, integers as DWORDs and
 * floats as decimal text. Two fixed tables give the names and offsets; the float table is expanded
 * once into a flat list that saving and reading share. Saving writes straight from the block into
 * the key SaveWhole supplies and stops at the first failure. Reading works on local copies and
 * changes the settings in the block only after every query has succeeded, so a failed read leaves
 * them as they were. When the block asks for it, four override texts are read last and win over
 * the profile's own values.
 */
#include "profiles/media_profiles.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <vector>

namespace kelp::profiles {

using namespace kelp::platform;

namespace {

// Table offsets count from the start of the whole profile block, so offsets within the settings
// block have this added.
constexpr std::size_t kMedia = offsetof(OVO_PROFILE_DATA, media);

// The 45 integers, in the order they are written and read. The settings
// block's own header and its Gamut request flag are not among them.
constexpr struct {
    const char16_t* name;
    // The entries based on kMedia use plain byte offsets, so a change to the layout of
    // OVO_MEDIA_SETTINGS_DATA must be carried over here by hand. The order is that of the registry
    // values and does not follow memory order throughout.
    std::size_t offset;  // in the profile block
} kIntegers[] = {
    {u"Media Profile Version", offsetof(OVO_PROFILE_DATA, mediaVersion)},
    {u"Media Profile Preference", offsetof(OVO_PROFILE_DATA, mediaPreference)},
    {u"Quality Process", kMedia + 24},
    {u"Quality Supported", kMedia + 28},
    {u"Quality Film Mode Detection", kMedia + 32},
    {u"Quality Enable Fmd Def", kMedia + 36},
    {u"Quality Enable Noise Reduction", kMedia + 40},
    {u"Quality Enable Noise Reduction Def", kMedia + 44},
    {u"Quality Enable Denoise Auto Detect", kMedia + 48},
    {u"Quality Enable Denoise Auto Detect Def", kMedia + 52},
    {u"Quality Enable Sharpness", kMedia + 56},
    {u"Quality Enable Sharpness Def", kMedia + 60},
    {u"Quality Optimal Sharpness", kMedia + 64},
    {u"Quality Optimal Sharpness Def", kMedia + 68},
    {u"Quality Skin Tone Enhancement", kMedia + 72},
    {u"Quality Skin Tone Enhancement Def", kMedia + 76},
    {u"Quality Auto Contrast Enhancement", kMedia + 80},
    {u"Quality Auto Contrast Enhancement Def", kMedia + 84},
    {u"Quality Image Stabilization", kMedia + 88},
    {u"Quality Image Stabilization Def", kMedia + 92},
    {u"Color Process", kMedia + 184},
    {u"Color Supported", kMedia + 188},
    {u"Color Enable Always", kMedia + 192},
    {u"Color Enable Always Def", kMedia + 196},
    {u"Color Total Color Correction", kMedia + 200},
    {u"Color Total Color Correction Def", kMedia + 204},
    {u"Scaling Process", kMedia + 424},
    {u"Scaling Supported", kMedia + 428},
    {u"Scaling Enable Nlas", kMedia + 432},
    {u"Scaling Enable Nlas Def", kMedia + 436},
    {u"Noise Reduction Type", kMedia + 96},
    {u"Noise Reduction Type Def", kMedia + 100},
    {u"Enable Gamut Compression", kMedia + 508},
    {u"Enable Gamut Compression Def", kMedia + 512},
    {u"Enable Gamut Expansion", kMedia + 516},
    {u"Enable Gamut Expansion Def", kMedia + 520},
    // Each mode's default is stored before its value.
    {u"Gamut Compression Def Value", kMedia + 528},
    {u"Gamut Compression Value", kMedia + 524},
    {u"Gamut Expansion Def Value", kMedia + 536},
    {u"Gamut Expansion Value", kMedia + 532},
    {u"Gamut Supported", kMedia + 504},
    {u"Color Input Range", kMedia + 408},
    {u"Color Input Range Def", kMedia + 412},
    {u"Color Input Range App Driver Settings", kMedia + 416},
    {u"Color Input Range App Driver Settings Def", kMedia + 420},
};
static_assert(std::size(kIntegers) == 45);

// The 17 ranged settings, five floats each: value, default, minimum,
// maximum, step.
constexpr struct {
    const char16_t* stem;
    // The other four floats must follow the value directly in memory, because Floats() reaches
    // them by adding multiples of 4.
    std::size_t offset;  // of the value, in the profile block
} kRanges[] = {
    {u"Quality Sharpness", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, sharpnessFactor)},
    {u"Quality Denoise Luma", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReductionLuma)},
    {u"Quality Denoise LumaAndChroma", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReductionLumaChroma)},
    {u"Quality SkinTone", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, skinTone)},
    {u"Color Hue", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, hue)},
    {u"Color Saturation", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, saturation)},
    {u"Color Contrast", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, contrast)},
    {u"Color Brightness", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, brightness)},
    {u"Color Red", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, redFactor)},
    {u"Color Green", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, greenFactor)},
    {u"Color Blue", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, blueFactor)},
    {u"Color Yellow", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, yellowFactor)},
    {u"Color Cyan", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, cyanFactor)},
    {u"Color Magenta", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, magentaFactor)},
    {u"Scaling Vertical Crop", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, verticalCrop)},
    {u"Scaling Horz Linear Region", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, horizontalLinearRegion)},
    {u"Scaling Non Linear Crop", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, nonLinearCrop)},
};
static_assert(std::size(kRanges) * 5 == 85);
// The position gives the offset: " Min" is part 2, so "Color Hue Min" lies 4 * 2 = 8 bytes after
// the hue value. The order must match the order of the floats in memory.
constexpr const char16_t* kRangeParts[] = {u" Value", u" Default", u" Min", u" Max", u" Step"};

// Written by others (never by a save), read with the ANSI call: the hue,
// saturation, contrast and brightness a get takes with the override flag.
constexpr struct {
    const char* name;
    std::size_t offset;
} kOverrides[] = {
    {"ProcAmpHue", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, hue)},
    {"ProcAmpSaturation", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, saturation)},
    {"ProcAmpContrast", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, contrast)},
    {"ProcAmpBrightness", kMedia + offsetof(OVO_MEDIA_SETTINGS_DATA, brightness)},
};

// One float of a ranged setting, with its full value name and its offset in the profile block.
struct FloatValue {
    std::u16string name;
    std::size_t offset;
};

// Expands the 17 ranges into 85 entries on the first call. ReadProfile indexes its local array by
// position in this list, so the list must stay unchanged afterwards.
const std::vector<FloatValue>& Floats() {
    static const std::vector<FloatValue> floats = [] {
        std::vector<FloatValue> out;
        for (const auto& range : kRanges) {
            for (std::size_t part = 0; part < 5; ++part) {
                out.push_back({std::u16string(range.stem) + kRangeParts[part], range.offset + 4 * part});
            }
        }
        return out;
    }();
    return floats;
}

// The offset is not checked and must come from one of the tables above. The bytes are copied with
// memcpy, which avoids alignment and aliasing trouble.
unsigned char* At(OVO_PROFILE_DATA& block, std::size_t offset) noexcept {
    return reinterpret_cast<unsigned char*>(&block) + offset;
}

// What a text value read gives: at most 255 bytes, so the text in the
// zeroed 256-byte buffer always ends.
std::optional<std::string> ReadText(std::uint32_t error, const char* buffer) {
    if (error != kErrorSuccess) return std::nullopt;
    // The string ends at the first zero byte, so a stored text reads the same with or without a
    // terminator.
    return std::string(buffer);
}

}  // namespace

std::string MediaFloatText(float value) {
    // "%f" of the value widened to double, without the C locale's say in
    // the decimal point: the stored text is read back on any machine.
    char text[400];
    // Six digits follow the point, so 44 gives "44.000000" and 0.1 gives "0.100000", while
    // anything that rounds below 0.000001 is stored as zero. The largest float has 39 digits
    // before the point, so 400 characters are ample.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 6);
    if (ec != std::errc{}) return "0.000000";
    return std::string(text, end);
}

// Text after the number is ignored, so "44.0 x" gives 44. Empty text, or text with no number at
// its start, gives nullopt.
std::optional<float> ParseMediaFloat(std::string_view text) {
    // As "%f" reads: leading white space, an optional sign, a decimal number.
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
        // from_chars accepts a minus sign of its own, so without this test "+-5" would be read as
        // -5 and "--5" as 5.
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    double value = 0;
    // from_chars takes neither leading white space nor a plus sign, which is why both were removed
    // above. It ignores the C locale, matching the way the text is written.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (end == text.data() || ec != std::errc{}) return std::nullopt;
    return static_cast<float>(negative ? -value : value);
}

// The base constructor also tries to create the media root key under the current user.
CMediaProfileManager::CMediaProfileManager(const driver::Context& ctx)
    : CProfileManager(ctx, OVO_PROFILE_MEDIA, kMediaProfilesKey) {}

// Puts the class name before the method, as in "CMediaProfileManager::GetProfile". ReportError
// then sets the error flag and replaces any earlier error text in the block.
void CMediaProfileManager::Report(std::string_view method, HRESULT hr, OVO_PROFILE_DATA& block) {
    std::string name = "CMediaProfileManager::";
    name.append(method);
    ReportError(name, hr, block);
}

// The caller owns the key and closes it. After a failure the key is incomplete, and SaveWhole
// deletes it before any existing profile has been moved.
HRESULT CMediaProfileManager::WriteValues(OVO_PROFILE_DATA& block, RegKeyHandle key) {
    auto failed = [&] {
        block.header.ErrorOccured = 1;
        return E_INVALIDARG;
    };
    for (const auto& integer : kIntegers) {
        std::uint32_t word = 0;
        // The four bytes are copied as they are, so signed and unsigned settings alike keep their
        // bit pattern.
        std::memcpy(&word, At(block, integer.offset), 4);
        if (registry().SetValueW(key, integer.name, kRegDword, &word, 4) != kErrorSuccess) return failed();
    }
    for (const FloatValue& value : Floats()) {
        float number = 0;
        std::memcpy(&number, At(block, value.offset), 4);
        // REG_SZ holding 8-bit text, its length without a terminator: the
        // format every reader of these profiles expects.
        const std::string text = MediaFloatText(number);
        // The size is the number of characters: "44.000000" is passed as 9 bytes. Although the
        // name is wide, the data is not.
        if (registry().SetValueW(key, value.name.c_str(), kRegSz, text.data(), static_cast<std::uint32_t>(text.size())) !=
            kErrorSuccess) {
            return failed();
        }
    }
    return S_OK;
}

// CheckError must have succeeded first, because it chooses the hive this opens. Rename relies on
// this as well to load the old profile before saving it under the new name.
HRESULT CMediaProfileManager::ReadProfile(OVO_PROFILE_DATA& block) {
    RegKeyHandle key = 0;
    const std::u16string path = ProfilePath(ProfileName(block.name));
    if (registry().OpenKeyW(hive(), path.c_str(), kKeyRead, &key) != kErrorSuccess) {
        block.header.ErrorOccured = 1;
        // Only a key that cannot be opened is reported from here; a value that fails later just
        // sets the error flag and the return code.
        Report("ReadFromRegistry", E_INVALIDARG, block);
        return E_INVALIDARG;
    }
    // The values are gathered first and reach the block only when all of
    // them could be read.
    std::array<std::uint32_t, std::size(kIntegers)> integers{};
    // The copies start from the block's current contents, so a value that is not replaced below
    // goes back unchanged.
    for (std::size_t i = 0; i < integers.size(); ++i) std::memcpy(&integers[i], At(block, kIntegers[i].offset), 4);
    std::vector<float> floats(Floats().size());
    for (std::size_t i = 0; i < floats.size(); ++i) std::memcpy(&floats[i], At(block, Floats()[i].offset), 4);
    std::array<float, std::size(kOverrides)> overrides{};
    for (std::size_t i = 0; i < overrides.size(); ++i) std::memcpy(&overrides[i], At(block, kOverrides[i].offset), 4);

    bool failed = false;
    for (std::size_t i = 0; i < integers.size(); ++i) {
        // The query takes the buffer size in and may change it, so it is set afresh for each
        // value.
        std::uint32_t size = 4;
        if (registry().QueryValueW(key, kIntegers[i].name, nullptr, &integers[i], &size) != kErrorSuccess) {
            failed = true;
            // Leaves this loop only. Returning here would skip the CloseKey below.
            break;
        }
    }
    // The texts are read even after an integer failed.
    for (std::size_t i = 0; i < floats.size(); ++i) {
        // Cleared for each value because the stored text has no terminator: without that, a stored
        // "5" read after "44.000000" would come out as "54.000000".
        char buffer[256] = {};
        std::uint32_t size = 255;
        const auto text = ReadText(registry().QueryValueW(key, Floats()[i].name.c_str(), nullptr, buffer, &size), buffer);
        if (!text) {
            failed = true;
            break;
        }
        // Text that holds no number is not a failure; the setting keeps the value the block came
        // with.
        if (const auto number = ParseMediaFloat(*text)) floats[i] = *number;
    }
    // With the flag set all four overrides must be present, since one that cannot be read fails
    // the whole operation. With any other flag value they are not looked at.
    if (block.colorOverride == 1) {
        for (std::size_t i = 0; i < overrides.size(); ++i) {
            char buffer[256] = {};
            std::uint32_t size = 255;
            const auto text = ReadText(registry().QueryValue(key, kOverrides[i].name, nullptr, buffer, &size), buffer);
            if (!text) {
                failed = true;
                break;
            }
            if (const auto number = ParseMediaFloat(*text)) overrides[i] = *number;
        }
    }
    registry().CloseKey(key);
    // Tested after the key is closed and before the first copy, so the error flag is the only
    // thing changed in the block here.
    if (failed) {
        block.header.ErrorOccured = 1;
        return E_INVALIDARG;
    }
    for (std::size_t i = 0; i < integers.size(); ++i) std::memcpy(At(block, kIntegers[i].offset), &integers[i], 4);
    for (std::size_t i = 0; i < floats.size(); ++i) std::memcpy(At(block, Floats()[i].offset), &floats[i], 4);
    if (block.colorOverride == 1) {
        // This must come after the floats, as both write the same four places. With a stored hue
        // of 0 and a ProcAmpHue of 12.5 the block ends up with 12.5, while the hue's default,
        // minimum, maximum and step still come from the profile.
        for (std::size_t i = 0; i < overrides.size(); ++i) std::memcpy(At(block, kOverrides[i].offset), &overrides[i], 4);
    }
    return S_OK;
}

}  // namespace kelp::profiles
