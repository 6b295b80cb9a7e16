/*
 * Exercises Get and Put of the media settings block against a simulated registry and driver. The
 * user's key holds the current values and the machine-wide key supplies defaults; a successful Put
 * writes the user's key and hands the same bits to the driver. Four request fields in the block
 * choose which groups a call handles. A typical test reads a block, changes a few fields, puts it
 * back, then checks the registry, the driver's parameters and a second Get. Reading first matters,
 * because a Put carries the whole of each requested group, not just the fields a test sets.
 */
#include "settings/media.h"

#include "settings_fixture.h"
#include "sim/call_faults.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace kelp::settings {
namespace {

using Block = OVO_MEDIA_SETTINGS_DATA;

// Tests make this escape fail, or count it in the kernel log, to see whether a Get had to ask the
// adapter for its noise reduction default.
constexpr std::uint32_t kAdapterPlatformEscape = 61;
// Media values reach the driver in scope 1.
constexpr std::uint32_t kMediaScope = 1;

// Fixture that starts each test from two empty media keys and gives it short ways to look at the
// three places a setting shows up: the block, the user's key and the driver.
class MediaTest : public testing::SettingsTest {
protected:
    // The same key path under both hives. A value under user is a current setting; one of the same
    // name under machineWide supplies the default.
    const std::string user = Hkcu(kMediaKey);
    const std::string machineWide = Hklm(kMediaKey);

    // Empty keys: every value at its fixed default.
    void SetUp() override {
        SettingsTest::SetUp();
        // Removing the keys before creating them drops any values they already hold, so counts of
        // stored values start at 0.
        registry().RemoveKey(user);
        registry().RemoveKey(machineWide);
        CreateKey(user);
        CreateKey(machineWide);
    }

    // The rest of the block stays zero, so a field in a group that was not requested reads 0 after
    // a Get, which is not the setting's default.
    static Block Requesting(bool quality, bool color, bool scaling, bool gamut) {
        Block block{};
        block.qualityRequest = quality;
        block.colorRequest = color;
        block.scalingRequest = scaling;
        block.gamutRequest = gamut;
        return block;
    }
    static Block All() { return Requesting(true, true, true, true); }

    // Takes the block by value and returns the filled copy, leaving the caller's own alone. The
    // check is EXPECT because ASSERT cannot be used in a function that returns a value; a failed
    // Get is therefore reported and the test goes on.
    Block Read(Block block = All()) {
        EXPECT_EQ(Get(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
        return block;
    }

    // The 4 bytes the driver was last handed under `name`.
    std::optional<std::uint32_t> DriverValue(const char* name) {
        // Absent, not a blob, and not 4 bytes long all give nullopt, so a comparison with nullopt
        // does not tell these apart.
        const sim::SimParameter* parameter = Parameter(name, kMediaScope);
        if (parameter == nullptr || !parameter->isBlob || parameter->blob.size() != 4) return std::nullopt;
        std::uint32_t value = 0;
        // Copies raw bits: a float setting comes back as its bit pattern, so 20.0f has to be
        // compared through bit_cast and not as the number 20.
        std::memcpy(&value, parameter->blob.data(), 4);
        return value;
    }
    void ForgetDriverValues() {
        // The first half of the map key is the scope, so parameters of other scopes survive. After
        // this call a value found in scope 1 must come from a later Put.
        std::erase_if(machine->driverModel.parameters, [](const auto& entry) { return entry.first.first == kMediaScope; });
    }
    std::size_t DriverValueCount() {
        std::size_t count = 0;
        // The comparison adds 1 for a parameter in the media scope and 0 for one outside it.
        for (const auto& [key, parameter] : machine->driverModel.parameters) count += key.first == kMediaScope;
        return count;
    }
    std::size_t UserValueCount() {
        // Serves both as the number of values found and as the next index to ask for, so the loop
        // ends at the first index that gives no value.
        std::size_t count = 0;
        platform::RegKey key = platform::RegKey::Open(registry(), platform::kHkeyCurrentUser, kMediaKey, platform::kKeyRead);
        std::string name;
        while (registry().EnumValue(key.handle(), static_cast<std::uint32_t>(count), &name) == platform::kErrorSuccess) ++count;
        return count;
    }
};

TEST_F(MediaTest, NoRequestedGroupTouchesNothing) {
    // One stored value makes the later count of 1 meaningful: the refused Put neither added a
    // value nor removed this one.
    registry().SetDword(user, "EnableFMD", 0);
    Block block{};
    // A non-zero pattern makes a stray write of 0 visible, which a zeroed block would hide. The
    // request fields are cleared afterwards, since 0x5A bytes there would count as requests.
    std::memset(reinterpret_cast<unsigned char*>(&block) + sizeof block.header, 0x5A, sizeof block - sizeof block.header);
    block.qualityRequest = block.colorRequest = block.scalingRequest = block.gamutRequest = 0;
    const Block before = block;
    EXPECT_EQ(Get(OVO_GUID_MEDIA_SETTINGS, block), E_FAIL);
    // Compares everything behind the header, which relies on qualityRequest being the first member
    // after it. The header is left out of the comparison because a Get may write to it.
    EXPECT_EQ(std::memcmp(&block.qualityRequest, &before.qualityRequest, sizeof block - sizeof block.header), 0);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), E_FAIL);
    EXPECT_EQ(UserValueCount(), 1u);
    EXPECT_EQ(DriverValueCount(), 0u);
}

TEST_F(MediaTest, GetWithoutStoredValuesGivesTheFixedDefaultsAndSpans) {
    // Platform 12: noise reduction defaults on.
    const Block block = Read();
    EXPECT_EQ(block.header.ErrorOccured, 0);
    // Pointers to members let one loop check many fields. With nothing stored, the current value
    // and the default must both equal the expected number.
    struct Flag {
        const char* name;
        OVO_MEDIA_FLAG Block::*field;
        std::uint32_t expected;
    };
    // The names serve only as trace labels. The two GCompMode rows come from one registry value:
    // while it is absent the switch shows 0 and the mode shows 1.
    const Flag flags[] = {
        {"EnableFMD", &Block::filmModeDetection, 1}, {"NoiseReductionEnabledAlways", &Block::noiseReduction, 1},
        {"NoiseReductionAutoDetectEnabledAlways", &Block::noiseReductionAutoDetect, 1},
        {"SharpnessEnabledAlways", &Block::sharpness, 0}, {"EnableACE", &Block::adaptiveContrast, 0},
        {"NoiseReductionEnableChroma", &Block::noiseReductionType, 0}, {"EnableTCC", &Block::totalColorControl, 0},
        {"InputYUVRange", &Block::inputYuvRange, 1}, {"InputYUVRangeApplyAlways", &Block::inputYuvRangeApplyAlways, 0},
        {"EnableNLAS", &Block::nlas, 0}, {"GCompMode switch", &Block::gamutCompression, 0},
        {"GCompMode mode", &Block::gamutCompressionMode, 1}, {"GExpMode mode", &Block::gamutExpansionMode, 1},
    };
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ((block.*f.field).current, f.expected);
        EXPECT_EQ((block.*f.field).defaultValue, f.expected);
    }
    struct Range {
        const char* name;
        OVO_MEDIA_RANGE Block::*field;
        OVO_MEDIA_RANGE expected;
    };
    // Each row gives the value and the default, equal here because nothing is stored, then the
    // minimum, the maximum and the step.
    const Range ranges[] = {
        {"SharpnessFactor", &Block::sharpnessFactor, {44, 44, 0, 64, 1}},
        {"NoiseReductionFactor", &Block::noiseReductionLuma, {0, 0, 0, 64, 1}},
        {"NoiseReductionFactorLC", &Block::noiseReductionLumaChroma, {0, 0, 0, 64, 1}},
        {"SkinTone", &Block::skinTone, {3, 3, 0, 9, 1}},
        {"ProcAmpHue", &Block::hue, {0, 0, -180, 180, 0.1f}},
        {"ProcAmpSaturation", &Block::saturation, {1, 1, 0, 10, 0.01f}},
        {"ProcAmpContrast", &Block::contrast, {1, 1, 0, 10, 0.01f}},
        {"ProcAmpBrightness", &Block::brightness, {0, 0, -100, 100, 0.1f}},
        {"SatFactorRed", &Block::redFactor, {160, 160, 0, 255, 1}},
        {"SatFactorMagenta", &Block::magentaFactor, {160, 160, 0, 255, 1}},
        {"NLASVerticalCrop", &Block::verticalCrop, {0, 0, 0, 1, 0.01f}},
        {"NLASHLinearRegion", &Block::horizontalLinearRegion, {0.11f, 0.11f, 0.11f, 0.75f, 0.01f}},
        {"NLASNonLinearCrop", &Block::nonLinearCrop, {0, 0, 0, 0.4f, 0.01f}},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        const OVO_MEDIA_RANGE& got = block.*r.field;
        // Exact comparison of floats holds only if the service yields the very same float as the
        // literal; a rounding difference in the last bit of 0.11f would fail here.
        EXPECT_EQ(got.value, r.expected.value);
        EXPECT_EQ(got.defaultValue, r.expected.defaultValue);
        EXPECT_EQ(got.minimum, r.expected.minimum);
        EXPECT_EQ(got.maximum, r.expected.maximum);
        EXPECT_EQ(got.step, r.expected.step);
    }
}

TEST_F(MediaTest, MachineWideValuesGiveTheDefaults) {
    struct Case {
        const char* name;
        std::uint32_t stored;
        OVO_MEDIA_RANGE Block::*field;
        float expected;
    };
    // The three NLAS numbers act as percentages of the setting's span: 50 gives 0.11 + 0.5 * (0.75
    // - 0.11) = 0.43, 25 gives 0.25 of 0 to 1, and 50 gives 0.2 of 0 to 0.4. The other rows are
    // taken as they stand, and brightness shows that a default is not limited to its maximum of
    // 100.
    const Case cases[] = {
        {"NLASHLinearRegion", 50, &Block::horizontalLinearRegion, 0.43f},
        {"NLASVerticalCrop", 25, &Block::verticalCrop, 0.25f},
        {"NLASNonLinearCrop", 50, &Block::nonLinearCrop, 0.2f},
        {"SharpnessFactor", 30, &Block::sharpnessFactor, 30.0f},
        {"NoiseReductionFactorLC", 12, &Block::noiseReductionLumaChroma, 12.0f},
        // An unsigned integer, as the installer writes it.
        {"ProcAmpBrightness", 0xFFFFFFFF, &Block::brightness, 4294967295.0f},
        {"SatFactorRed", 100, &Block::redFactor, 100.0f},
    };
    for (const Case& c : cases) registry().SetDword(machineWide, c.name, c.stored);
    registry().SetDword(machineWide, "EnableFMD", 2);  // only 1 is on
    registry().SetDword(machineWide, "EnableSTE", 1);
    // Kept as 7, whereas the 2 stored for EnableFMD above becomes 0: this field is passed through
    // and not reduced to on or off.
    registry().SetDword(machineWide, "InputYUVRange", 7);
    const Block block = Read();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((block.*c.field).defaultValue, c.expected);
    }
    // An absent user value does not always fall back to the machine-wide default. The linear
    // region does and shows 0.43, but red shows 160 although its default is now 100.
    EXPECT_EQ(block.horizontalLinearRegion.value, 0.43f) << "nothing stored for the user";
    EXPECT_EQ(block.redFactor.value, 160.0f) << "an absent colour factor reads 160";
    EXPECT_EQ(block.filmModeDetection.defaultValue, 0u);
    EXPECT_EQ(block.skinToneEnhancement.defaultValue, 1u);
    EXPECT_EQ(block.inputYuvRange.defaultValue, 7u);
}

TEST_F(MediaTest, NoiseReductionDefaultsFollowTheAdapterFamily) {
    struct Case {
        const char* name;
        std::uint32_t platform;
        std::uint8_t variant;
        bool escapeFails;
        std::uint32_t expected;
        int errorOccured;
    };
    // Platform and variant together decide the family: platform 15 turns the two defaults off with
    // either variant, the others here leave them on. When the adapter cannot be asked the default
    // is on as well; the Get still returns S_OK and reports the trouble only through ErrorOccured.
    const Case cases[] = {
        {"family 22", 15, 0, false, 0, 0},
        {"family 23", 15, 1, false, 0, 0},
        {"family 21", 14, 1, false, 1, 0},
        {"family 16", 12, 0, false, 1, 0},
        {"the adapter cannot be asked", 12, 0, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine->driverModel.identity.platform = c.platform;
        machine->driverModel.identity.variant = c.variant;
        // Injected failures and the log outlive a Get, so both are reset for each case; otherwise
        // the count of 2 would include the escapes of earlier rows.
        machine->kmd.ClearInjections();
        if (c.escapeFails) machine->kmd.FailEscape(kAdapterPlatformEscape);
        machine->kmd.log.clear();
        Block block = Requesting(true, false, false, false);
        EXPECT_EQ(Get(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
        EXPECT_EQ(block.header.ErrorOccured, c.errorOccured);
        EXPECT_EQ(block.header.ExtendedError, OVOERROR_NO_ERROR);
        EXPECT_EQ(block.noiseReduction.defaultValue, c.expected);
        EXPECT_EQ(block.noiseReductionAutoDetect.defaultValue, c.expected);
        EXPECT_EQ(machine->kmd.Count(kAdapterPlatformEscape), 2u) << "once for each absent switch";
    }
    // Given by the machine-wide key, the adapter is not asked.
    registry().SetDword(machineWide, "NoiseReductionEnabledAlways", 0);
    // The two switches get different values so that a mix-up would show, and the 0 differs from
    // the 1 that platform 12, left over from the last case, would give. The escape failure of that
    // case is still set, but no escape is sent.
    registry().SetDword(machineWide, "NoiseReductionAutoDetectEnabledAlways", 1);
    machine->kmd.log.clear();
    const Block block = Read(Requesting(true, false, false, false));
    EXPECT_EQ(block.noiseReduction.defaultValue, 0u);
    EXPECT_EQ(block.noiseReductionAutoDetect.defaultValue, 1u);
    EXPECT_EQ(machine->kmd.Count(kAdapterPlatformEscape), 0u);
}

TEST_F(MediaTest, ValuesOfTheWrongTypeOrSizeReadAsAbsent) {
    // Each value here would show if it were accepted: a string, a binary of 2 bytes, one of 8
    // bytes whose first four read as 5, and a DWORD of only 2 bytes that would move the linear
    // region default to 0.43.
    registry().SetString(user, "SharpnessFactor", "12.5");
    registry().SetRaw(user, "EnableFMD", platform::kRegBinary, {0, 0});
    registry().SetRaw(user, "SkinTone", platform::kRegBinary, {5, 0, 0, 0, 0, 0, 0, 0});
    registry().SetRaw(machineWide, "NLASHLinearRegion", platform::kRegDword, {50, 0});
    const Block block = Read();
    EXPECT_EQ(block.sharpnessFactor.value, 44.0f);
    EXPECT_EQ(block.filmModeDetection.current, 1u);
    EXPECT_EQ(block.skinTone.value, 3.0f);
    EXPECT_EQ(block.horizontalLinearRegion.defaultValue, 0.11f);
}

TEST_F(MediaTest, WithoutTheUserKeyTheDefaultsAreShownAndNothingIsStored) {
    registry().RemoveKey(user);
    registry().SetDword(machineWide, "SharpnessFactor", 20);
    registry().SetDword(machineWide, "GExpMode", 4);
    Block block = All();
    // Calls Get directly because Read expects S_OK. The failed Get must still fill the block from
    // the machine-wide key, and the one GExpMode value of 4 supplies both the switch and the mode.
    EXPECT_EQ(Get(OVO_GUID_MEDIA_SETTINGS, block), E_FAIL);
    EXPECT_EQ(block.sharpnessFactor.value, 20.0f);
    EXPECT_EQ(block.sharpnessFactor.maximum, 64.0f);
    EXPECT_EQ(block.gamutExpansion.current, 4u);
    EXPECT_EQ(block.gamutExpansionMode.current, 4u);
    EXPECT_EQ(block.inputYuvRange.current, 1u);

    // A missing user key is not created by a Put, and the driver is given nothing either, so the
    // two cannot drift apart.
    EXPECT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_FALSE(registry().KeyExists(user));
    EXPECT_EQ(DriverValueCount(), 0u);
}

TEST_F(MediaTest, WithNeitherKeyTheCallersDefaultsAreKept) {
    registry().RemoveKey(user);
    registry().RemoveKey(machineWide);
    Block block = All();
    // These numbers differ from the fixed defaults of 44, 1, 0 and 1, so finding them in the
    // current values proves they came from the caller's block. The step is still filled in by the
    // service.
    block.sharpnessFactor.defaultValue = 7.0f;
    block.filmModeDetection.defaultValue = 5;
    block.gamutCompression.defaultValue = 2;
    block.gamutCompressionMode.defaultValue = 9;
    EXPECT_EQ(Get(OVO_GUID_MEDIA_SETTINGS, block), E_FAIL);
    EXPECT_EQ(block.sharpnessFactor.value, 7.0f);
    EXPECT_EQ(block.sharpnessFactor.step, 1.0f);
    EXPECT_EQ(block.filmModeDetection.current, 5u);
    EXPECT_EQ(block.gamutCompression.current, 2u);
    EXPECT_EQ(block.gamutCompressionMode.current, 9u);
    EXPECT_EQ(machine->kmd.Count(kAdapterPlatformEscape), 0u);
}

TEST_F(MediaTest, GamutSplitsEachValueIntoSwitchAndMode) {
    registry().SetDword(machineWide, "GCompMode", 2);
    Block block = Read(Requesting(false, false, false, true));
    EXPECT_EQ(block.gamutCompression.defaultValue, 2u);
    EXPECT_EQ(block.gamutCompressionMode.defaultValue, 2u);
    EXPECT_EQ(block.gamutCompression.current, 2u) << "absent: the switch's default";
    EXPECT_EQ(block.gamutCompressionMode.current, 1u) << "absent: mode 1";

    struct Case {
        std::uint32_t on, mode, stored;
    };
    // A switch that is not 0 stores the mode itself, so on = 7 with mode 5 stores 5. A switch of 0
    // stores 0 and the chosen mode 3 is lost.
    for (const Case c : {Case{1, 3, 3}, Case{0, 3, 0}, Case{7, 5, 5}}) {
        SCOPED_TRACE(c.on);
        block.gamutCompression.current = c.on;
        block.gamutCompressionMode.current = c.mode;
        ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
        EXPECT_EQ(Dword(user, "GCompMode"), c.stored);
        EXPECT_EQ(DriverValue("GCompMode"), c.stored);
        const Block read = Read(Requesting(false, false, false, true));
        EXPECT_EQ(read.gamutCompression.current, c.stored);
        // After a stored 0 the mode reads 1, not the machine-wide 2, which only shows up as the
        // default.
        EXPECT_EQ(read.gamutCompressionMode.current, c.stored != 0 ? c.stored : 1u);
    }
}

TEST_F(MediaTest, TheNoiseReductionFactorOfTheChosenTypeIsStored) {
    Block block = Read(Requesting(true, false, false, false));
    block.noiseReductionLuma.value = 10.0f;
    block.noiseReductionLumaChroma.value = 33.0f;
    // The block is not read again between rounds. A Get would set both factors to the one stored
    // number, and 10 and 33 could no longer be told apart.
    for (const std::uint32_t type : {1u, 0u}) {
        SCOPED_TRACE(type);
        block.noiseReductionType.current = type;
        ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
        const float stored = type == 1 ? 33.0f : 10.0f;
        EXPECT_EQ(FloatBits(user, "NoiseReductionFactor"), stored);
        EXPECT_EQ(Dword(user, "NoiseReductionEnableChroma"), type);
        const Block read = Read(Requesting(true, false, false, false));
        EXPECT_EQ(read.noiseReductionLuma.value, stored);
        EXPECT_EQ(read.noiseReductionLumaChroma.value, stored);
    }
    // Another type is stored as is, but chooses no factor.
    block.noiseReductionType.current = 2;
    // Neither 5 nor 6 equals the 10 left by type 0, the last round of the loop, so finding 10
    // afterwards shows that no factor was written.
    block.noiseReductionLuma.value = 5.0f;
    block.noiseReductionLumaChroma.value = 6.0f;
    ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
    EXPECT_EQ(Dword(user, "NoiseReductionEnableChroma"), 2u);
    EXPECT_EQ(FloatBits(user, "NoiseReductionFactor"), 10.0f);
}

TEST_F(MediaTest, WholeNumbersAreTruncatedTowardZero) {
    struct Case {
        float value;
        std::uint32_t stored;
        float readBack;
    };
    // No limits are applied: 200.7 is stored as 200 although the skin tone span ends at 9. The
    // stored DWORD is read back as signed, so 0xFFFFFFFD gives -3, while a machine-wide default is
    // read as unsigned.
    const Case cases[] = {
        {3.9f, 3, 3.0f},
        {200.7f, 200, 200.0f},
        {-3.5f, 0xFFFFFFFD, -3.0f},
        // No integer at all: what the processor's conversion gives.
        {std::numeric_limits<float>::quiet_NaN(), 0x80000000, -2147483648.0f},
        {1e20f, 0x80000000, -2147483648.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Skin tone belongs to the quality group and the red factor to the colour group, so each
        // number goes through the conversion of both.
        Block block = Read(Requesting(true, true, false, false));
        block.skinTone.value = c.value;
        block.redFactor.value = c.value;
        ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
        EXPECT_EQ(Dword(user, "SkinTone"), c.stored);
        EXPECT_EQ(Dword(user, "SatFactorRed"), c.stored);
        EXPECT_EQ(DriverValue("SatFactorRed"), c.stored);
        const Block read = Read(Requesting(true, true, false, false));
        EXPECT_EQ(read.skinTone.value, c.readBack);
        EXPECT_EQ(read.redFactor.value, c.readBack);
    }
}

TEST_F(MediaTest, AFlagOtherThanZeroOrOneIsLeftAsStored) {
    registry().SetDword(user, "EnableFMD", 0);
    registry().SetDword(user, "EnableNLAS", 1);
    Block block = Read();
    ForgetDriverValues();
    // A flag takes only 0 or 1; with anything else the Put still succeeds but skips that value, in
    // the registry and in the driver. The noise reduction type, also held in a flag field, is
    // stored whatever its number.
    block.filmModeDetection.current = 2;
    block.nlas.current = 0xFFFFFFFF;
    block.totalColorControl.current = 3;
    ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
    EXPECT_EQ(Dword(user, "EnableFMD"), 0u);
    EXPECT_EQ(Dword(user, "EnableNLAS"), 1u);
    EXPECT_EQ(registry().Find(user, "EnableTCC"), nullptr);
    EXPECT_EQ(DriverValue("EnableFMD"), std::nullopt);
    EXPECT_EQ(DriverValue("EnableNLAS"), std::nullopt);
    EXPECT_EQ(DriverValue("EnableTCC"), std::nullopt);
    EXPECT_EQ(DriverValue("EnableIS"), 0u) << "the other flags are stored";
}

TEST_F(MediaTest, TheColorGroupStoresOnlyWhatChanged) {
    // Unchanged: only the two switches are written.
    Block block = Read(Requesting(false, true, false, false));
    ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
    // ProcAmpApplyAlways and EnableTCC are written even when unchanged; the other values of the
    // group are compared first.
    EXPECT_EQ(UserValueCount(), 2u);
    EXPECT_EQ(Dword(user, "ProcAmpApplyAlways"), 0u);
    EXPECT_EQ(Dword(user, "EnableTCC"), 0u);
    EXPECT_EQ(DriverValueCount(), 2u);

    // A value equal to the stored one is not written again.
    registry().SetDword(user, "SatFactorGreen", 90);
    SetFloatBits(user, "ProcAmpHue", 12.5f);
    block = Read(Requesting(false, true, false, false));
    registry().SetDword(user, "SatFactorGreen", 91);  // as if another program changed it since
    block.greenFactor.value = 90.0f;
    block.hue.value = 12.5f;
    ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
    // The block still holds the 90 it read, yet 90 is written over the 91. So the Put compares
    // with what the key holds at that moment, not with what the last Get returned.
    EXPECT_EQ(Dword(user, "SatFactorGreen"), 90u);
    EXPECT_EQ(DriverValue("ProcAmpHue"), std::nullopt);

    // A NaN is always a change.
    block.hue.value = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
    // A NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
    EXPECT_TRUE(std::isnan(*FloatBits(user, "ProcAmpHue")));
}

TEST_F(MediaTest, AColorValueOfZeroOnAKeyWithoutItIsStored) {
    // Shown as 1.0, 1.0 and 1 while nothing is stored: 0 is a change.
    Block block = Read(Requesting(false, true, false, false));
    // If the Put took an absent value for 0, it would see no change here, store nothing, and the
    // next Get would show 1.0 again.
    block.saturation.value = 0.0f;
    block.contrast.value = 0.0f;
    block.inputYuvRange.current = 0;
    block.brightness.value = 0.0f;  // its default: no change
    ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
    EXPECT_EQ(FloatBits(user, "ProcAmpSaturation"), 0.0f);
    EXPECT_EQ(FloatBits(user, "ProcAmpContrast"), 0.0f);
    EXPECT_EQ(Dword(user, "InputYUVRange"), 0u);
    EXPECT_EQ(DriverValue("InputYUVRange"), 0u);
    EXPECT_EQ(registry().Find(user, "ProcAmpBrightness"), nullptr);
    const Block read = Read(Requesting(false, true, false, false));
    EXPECT_EQ(read.saturation.value, 0.0f);
    EXPECT_EQ(read.contrast.value, 0.0f);
    EXPECT_EQ(read.inputYuvRange.current, 0u);
}

TEST_F(MediaTest, EachStoredValueIsHandedToTheDriver) {
    Block block = Read();
    block.sharpnessFactor.value = 21.0f;
    block.verticalCrop.value = 0.5f;
    block.nlas.current = 1;
    ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
    const char* names[] = {"SharpnessFactor", "EnableFMD", "SkinTone", "NLASVerticalCrop", "EnableNLAS", "GExpMode"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Must come before the comparison: two empty optionals are equal, so a value that reached
        // neither place would pass.
        ASSERT_TRUE(Dword(user, name).has_value());
        // Both sides are raw 32-bit patterns, so one comparison serves for floats, flags and whole
        // numbers alike.
        EXPECT_EQ(DriverValue(name), Dword(user, name));
    }
    EXPECT_EQ(FloatBits(user, "NLASVerticalCrop"), 0.5f);
}

TEST_F(MediaTest, PutThenGetGivesBackTheBlock) {
    // A fixed seed gives the generator the same sequence on each run, so a failing round can be
    // repeated.
    std::mt19937 random(68);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const auto whole = [&](int low, int high) { return static_cast<float>(std::uniform_int_distribution<int>(low, high)(random)); };
    const auto bit = [&] { return static_cast<std::uint32_t>(random() % 2); };
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        // Starting from a Get fills in the defaults, spans and steps that the final comparison
        // also covers. From the second round on, the store still holds the previous round's
        // values, so Puts over existing settings are tested too.
        Block written = Read();
        for (OVO_MEDIA_FLAG Block::*flag :
             {&Block::filmModeDetection, &Block::noiseReduction, &Block::noiseReductionAutoDetect, &Block::sharpness,
              &Block::optimalSharpness, &Block::skinToneEnhancement, &Block::adaptiveContrast,
              &Block::imageStabilization, &Block::noiseReductionType, &Block::procAmpApplyAlways,
              &Block::totalColorControl, &Block::inputYuvRange, &Block::inputYuvRangeApplyAlways, &Block::nlas,
              &Block::gamutCompression, &Block::gamutExpansion}) {
            (written.*flag).current = bit();
        }
        // Gives 1 to 4 and never 0, because a stored 0 means that the switch is off.
        written.gamutCompressionMode.current = 1 + random() % 4;
        written.gamutExpansionMode.current = 1 + random() % 4;
        written.sharpnessFactor.value = uniform(0, 64);
        written.noiseReductionLuma.value = uniform(0, 64);
        written.noiseReductionLumaChroma.value = uniform(0, 64);
        written.skinTone.value = uniform(0, 9);
        written.hue.value = uniform(-180, 180);
        written.saturation.value = uniform(0, 10);
        written.contrast.value = uniform(0, 10);
        written.brightness.value = uniform(-100, 100);
        for (OVO_MEDIA_RANGE Block::*factor : {&Block::redFactor, &Block::greenFactor, &Block::blueFactor,
                                               &Block::yellowFactor, &Block::cyanFactor, &Block::magentaFactor}) {
            (written.*factor).value = random() % 2 ? whole(0, 255) : uniform(0, 255);
        }
        written.verticalCrop.value = uniform(0, 1);
        written.horizontalLinearRegion.value = uniform(0.11f, 0.75f);
        written.nonLinearCrop.value = uniform(0, 0.4f);
        ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, written), S_OK);

        // What the store keeps: whole numbers truncated, one noise-reduction
        // factor, and a gamut switch that is on holding its mode.
        Block expected = written;
        // Truncated here as the store does it, so 7.9 is expected back as 7.
        expected.skinTone.value = std::trunc(written.skinTone.value);
        for (OVO_MEDIA_RANGE Block::*factor : {&Block::redFactor, &Block::greenFactor, &Block::blueFactor,
                                               &Block::yellowFactor, &Block::cyanFactor, &Block::magentaFactor}) {
            (expected.*factor).value = std::trunc((written.*factor).value);
        }
        // Refers to written and not to expected, so the assignment to both factors below cannot
        // change the number it is taken from.
        const OVO_MEDIA_RANGE& chosen =
            written.noiseReductionType.current == 1 ? written.noiseReductionLumaChroma : written.noiseReductionLuma;
        expected.noiseReductionLuma.value = expected.noiseReductionLumaChroma.value = chosen.value;
        for (auto [on, mode] : {std::pair(&Block::gamutCompression, &Block::gamutCompressionMode),
                                std::pair(&Block::gamutExpansion, &Block::gamutExpansionMode)}) {
            // With the switch on and mode 3 both fields read back as 3; with it off they read 0
            // and 1, whatever mode was written.
            const bool isOn = (written.*on).current != 0;
            (expected.*on).current = isOn ? (written.*mode).current : 0;
            (expected.*mode).current = isOn ? (written.*mode).current : 1;
        }
        const Block read = Read();
        // A byte comparison also tells 0.0 from -0.0. That does no harm, because the truncated
        // fields are drawn from spans starting at 0 and so never become -0.0, which an integer
        // could not give back.
        EXPECT_EQ(std::memcmp(&read.qualityRequest, &expected.qualityRequest, sizeof read - sizeof read.header), 0);
    }
}

// A value that cannot be stored fails the Put, and the Put takes back what
// it stored before it: the user's key and the driver keep agreeing.
TEST_F(MediaTest, ARefusedValueFailsThePutAndTakesBackTheOthers) {
    Block block = Read(Requesting(true, false, false, false));
    block.sharpness.current = 1;
    block.sharpnessFactor.value = 20.0f;
    ASSERT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), S_OK);
    const std::size_t stored = UserValueCount();
    // The fault below hits the third registry write, so a Put that stores fewer values would never
    // reach it.
    ASSERT_GT(stored, 3u);

    // The registry refuses the third value: nothing was given to the driver.
    const std::size_t escapes = machine->kmd.log.size();
    block.sharpness.current = 0;
    block.sharpnessFactor.value = 30.0f;
    block.skinToneEnhancement.current = 1;
    machine->faults.Arm({.at = 3, .kinds = static_cast<std::uint32_t>(sim::SimCall::RegistryWrite)});
    EXPECT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), E_FAIL);
    EXPECT_EQ(FloatBits(user, "SharpnessFactor"), 20.0f);
    EXPECT_EQ(Dword(user, "SharpnessEnabledAlways"), 1u);
    // An unchanged log shows that the registry writes come before the first escape: two values
    // were already stored when the third was refused, and the driver had heard of none.
    EXPECT_EQ(machine->kmd.log.size(), escapes);

    // The driver refuses the second value: the first goes back to the old
    // value in both places.
    machine->faults.Arm({.at = 2, .kinds = static_cast<std::uint32_t>(sim::SimCall::Escape)});
    EXPECT_EQ(Put(OVO_GUID_MEDIA_SETTINGS, block), E_FAIL);
    machine->faults.Disarm();
    EXPECT_EQ(FloatBits(user, "SharpnessFactor"), 20.0f);
    // The driver had accepted 30 before it refused the next value, so finding 20 here means that
    // the Put sent the old value again.
    EXPECT_EQ(DriverValue("SharpnessFactor"), std::bit_cast<std::uint32_t>(20.0f));
    EXPECT_EQ(Dword(user, "SharpnessEnabledAlways"), 1u);
    EXPECT_EQ(DriverValue("SharpnessEnabledAlways"), 1u);
    // Checks that the two places agree and not which number they hold. It would also pass if the
    // value were absent from both.
    EXPECT_EQ(Dword(user, "EnableSTE"), DriverValue("EnableSTE"));
    EXPECT_EQ(UserValueCount(), stored);
}

}  // namespace
}  // namespace kelp::settings
