/*
 * Checks how display and media profiles are saved, read, renamed, deleted and listed, by sending
 * request blocks through the driver interface and then looking directly at the simulated registry.
 * A profile is one key below a root chosen by its type and by whether it belongs to the user or
 * the system, and its settings are the values of that key. The fixture builds a request from the
 * current display configuration, and a test alters it before passing it on. Failure is judged on
 * two sides, by the result and header the caller gets and by the keys and values left behind. The
 * count of registry mutations shows whether a refused request wrote anything, and it also lets the
 * failure test break a save or a rename at each registry change in turn.
 */
#include "profiles/media_profiles.h"
#include "profiles/profile_manager.h"
#include "profiles/profile_operations.h"

#include "platform/ole.h"
#include "sim/registry.h"
#include "support/block_call.h"
#include "support/fixture.h"
#include "wire/topology.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelp::profiles {
namespace {

using testing::DriverTest;
using testing::GetBlock;
using testing::PutBlock;

const std::string kUserDisplays = "HKCU\\Software\\Corvane\\Display\\kelpovo\\Profiles\\Display";
const std::string kSystemDisplays = "HKLM\\Software\\Corvane\\Display\\kelpovo\\Profiles\\Display";
const std::string kUserMedia = "HKCU\\Software\\Corvane\\Display\\kelpovo\\Profiles\\Media";


// A missing value and one that is not four bytes long both read as 0, so the tests can compare
// without checking for null. A 0 alone therefore does not tell a stored zero from an absent value.
std::uint32_t Dword(const sim::RegValue* value) {
    std::uint32_t word = 0;
    if (value != nullptr && value->data.size() == 4) std::memcpy(&word, value->data.data(), 4);
    return word;
}

// Every subkey name below a key.
std::vector<std::string> SubkeysOf(const sim::SimRegistry& registry, const std::string& path) {
    // A key that does not exist gives an empty list, the same as a key without subkeys. The names
    // come in the order of the registry's own container and not in that of their creation.
    std::vector<std::string> names;
    if (const sim::RegNode* node = registry.FindKey(path)) {
        for (const auto& [name, child] : node->subkeys) names.push_back(name);
    }
    return names;
}

// Holds a driver on a fresh machine for each test. The base class is constructed first, so the
// machine is there when the driver is made in the initializer.
class ProfilesTest : public DriverTest {
protected:
    ProfilesTest() : driver(NewDriver()) {}

    sim::SimRegistry& registry() { return machine->simRegistry(); }

    // A request block for `name`, of the user's profiles, holding the
    // current display configuration and some media settings.
    OVO_PROFILE_DATA Request(std::uint32_t type, std::uint32_t operation, const std::u16string& name) {
        // The block starts as zeros, so whatever is not set here, including most media settings,
        // is saved as zero. The versions 3 and 7 are defaults that a test overwrites when it has
        // to tell one profile from another.
        OVO_PROFILE_DATA block{};
        block.profileType = type;
        block.operation = operation;
        block.displayPreference = OVO_PROFILE_USER;
        block.mediaPreference = OVO_PROFILE_USER;
        SetProfileName(block.name, name);
        // This asks the driver for the live configuration and so adds to the escape log. A test
        // that counts escapes has to clear the log after calling Request and not before.
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_CONFIG, block.config), S_OK);
        // The read leaves its own result in the nested header. It is cleared so that the request
        // carries no trace of that earlier call.
        block.config.header = {};
        block.displayVersion = 3;
        block.mediaVersion = 7;
        block.media.sharpnessFactor = {44.0f, 10.0f, 0.0f, 100.0f, 1.0f};
        block.media.gamutCompressionMode = {2, 3};
        block.media.gamutExpansionMode = {4, 5};
        return block;
    }

    HRESULT Put(OVO_PROFILE_DATA& block) { return PutBlock(driver.p, OVO_GUID_PROFILE, block); }
    HRESULT Get(OVO_PROFILE_DATA& block) { return GetBlock(driver.p, OVO_GUID_PROFILE, block); }

    HRESULT Save(std::uint32_t type, const std::u16string& name, std::uint32_t operation = OVO_PROFILE_SAVE_NEW) {
        OVO_PROFILE_DATA block = Request(type, operation, name);
        return Put(block);
    }

    const sim::RegNode* Profile(const std::string& root, const std::string& name) {
        return registry().FindKey(root + "\\" + name);
    }

    testing::ComPtr<IOVODriver> driver;
};

// ---------------------------------------------------------------------------
// Names

TEST_F(ProfilesTest, NamesThatAreNoSingleKeyNameAreRefusedAndNothingIsWritten) {
    const struct {
        const char* what;
        std::u16string name;
    } kCases[] = {
        {"empty", u""},
        {"a separator", u"Office\\..\\..\\Media"},
        {"a separator at the end", u"Office\\"},
        // 255 units leave the field no room for its terminator.
        {"255 units", std::u16string(255, u'n')},
    };
    for (const std::uint32_t type : {OVO_PROFILE_DISPLAY, OVO_PROFILE_MEDIA}) {
        for (const auto& c : kCases) {
            for (const std::uint32_t operation : {OVO_PROFILE_SAVE_NEW, OVO_PROFILE_SAVE_OVER, OVO_PROFILE_DELETE}) {
                OVO_PROFILE_DATA block = Request(type, operation, u"");
                const std::uint64_t before = registry().mutations();
                // The units are copied straight into the field and not through SetProfileName, so
                // that the driver receives the bad name exactly as listed. A name of 255 units
                // fills the field and leaves no zero at its end, while the shorter ones end at the
                // zeros of the block.
                std::copy_n(c.name.data(), std::min<std::size_t>(c.name.size(), kOvoProfileNameUnits), block.name);
                EXPECT_EQ(Put(block), E_FAIL) << c.what;
                EXPECT_EQ(block.header.ErrorOccured, 1) << c.what;
                EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_PARAMETER) << c.what;
                // The failed request hands the caller a string to free. SysFreeString accepts
                // null, so this also holds for a failure without text.
                SysFreeString(block.header.ExtendedErrorBstr);
                // Only the manager's own root key is opened or created.
                EXPECT_LE(registry().mutations() - before, 1u) << c.what;
            }
        }
    }
    EXPECT_TRUE(SubkeysOf(registry(), kUserDisplays).empty());
    EXPECT_TRUE(SubkeysOf(registry(), kUserMedia).empty());
    // A name with separators could reach its target by way of an intermediate key. That Office
    // does not exist shows that not even the first part of the path was created.
    EXPECT_EQ(registry().FindKey(kUserDisplays + "\\Office"), nullptr);
}

TEST_F(ProfilesTest, A254UnitNameIsStoredAndListedUnchanged) {
    // With 253 letters and one more character this is the longest name that still leaves room for
    // the terminator. The last character is not ASCII, so a conversion to narrow text on the way
    // to the registry or back would change the name.
    const std::u16string name = std::u16string(253, u'n') + u"\u00e9";
    ASSERT_EQ(Save(OVO_PROFILE_DISPLAY, name), S_OK);
    OVO_PROFILE_LIST_DATA list{};
    SAFEARRAY* user = nullptr;
    SAFEARRAY* system = nullptr;
    ASSERT_EQ(driver->GetProfileList(OVO_GUID_PROFILE_LIST, sizeof list, &list, &user, &system), S_OK);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(system, nullptr);
    LONG index = 0;
    BSTR listed = nullptr;
    // SafeArrayGetElement returns a copy of the string, which the caller frees. Destroying the
    // array frees the array's own strings, so both calls below are needed.
    ASSERT_EQ(SafeArrayGetElement(user, &index, &listed), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(listed), SysStringLen(listed)), name);
    SysFreeString(listed);
    SafeArrayDestroy(user);
}

// ---------------------------------------------------------------------------
// Display profiles

TEST_F(ProfilesTest, DisplayProfileValuesHaveTheirNamesAndTypes) {
    ASSERT_EQ(Save(OVO_PROFILE_DISPLAY, u"Office"), S_OK);
    const sim::RegNode* profile = Profile(kUserDisplays, "Office");
    ASSERT_NE(profile, nullptr);
    // The whole profile is flat: 114 values and no subkeys. The failure test further down relies
    // on the same number to tell a complete profile from a partly written one, so the two must
    // change together.
    EXPECT_EQ(profile->values.size(), 114u);
    EXPECT_TRUE(profile->subkeys.empty());
    const std::string key = kUserDisplays + "\\Office";
    const struct {
        const char* name;
        std::uint32_t type;
        std::size_t size;
    } kValues[] = {
        {"Display Profile Version", platform::kRegDword, 4},
        {"Operating Mode", platform::kRegDword, 4},
        {"PrimaryDisplay", platform::kRegDword, 4},
        {"PrimaryDisplayTV Standard", platform::kRegDword, 4},
        {"SecondaryDisplayOverScan X", platform::kRegDword, 4},
        {"FourthDisplayCurrent YY", platform::kRegDword, 4},
        {"ThirdDisplayHorizontal Resolution", platform::kRegDword, 4},
        {"Inv Options Required", platform::kRegDword, 4},
        {"Primary Color Display Device ID", platform::kRegDword, 4},
        {"Sixth Color Index", platform::kRegDword, 4},
        {"Sixth Color Buffer", platform::kRegBinary, 60},
    };
    for (const auto& v : kValues) {
        const sim::RegValue* value = registry().Find(key, v.name);
        ASSERT_NE(value, nullptr) << v.name;
        EXPECT_EQ(value->type, v.type) << v.name;
        EXPECT_EQ(value->data.size(), v.size) << v.name;
    }
    // The default machine shows two displays: the records after them are
    // stored all the same, empty.
    EXPECT_NE(Dword(registry().Find(key, "PrimaryDisplay")), 0u);
    EXPECT_EQ(Dword(registry().Find(key, "FourthDisplay")), 0u);
    EXPECT_EQ(Dword(registry().Find(key, "Display Profile Version")), 3u);
}

TEST_F(ProfilesTest, DisplayProfileReadFillsWhatItCanAndKeepsTheLowHalfOf16BitFields) {
    OVO_PROFILE_DATA saved = Request(OVO_PROFILE_DISPLAY, OVO_PROFILE_SAVE_NEW, u"Office");
    saved.config.tvSettingsValid = 1;
    // The last of the 60 bytes is marked, so a buffer that was cut short when saved or read would
    // lose the mark.
    saved.lastColor.buffer[59] = 0xAB;
    ASSERT_EQ(Put(saved), S_OK);
    const std::string key = kUserDisplays + "\\Office";
    // The stored value is 32 bits wide and the field 16. A width of 1920, for example, is 0x0780
    // and is stored here as 0x12340780; the read has to drop the upper half and give 0x0780 again,
    // or the comparison of the paths fails.
    registry().SetDword(key, "PrimaryDisplayHorizontal Resolution", 0x12340000u | saved.config.paths[0].width);

    OVO_PROFILE_DATA read = Request(OVO_PROFILE_DISPLAY, OVO_PROFILE_GET, u"Office");
    // The filling replaces the configuration that Request put in. Without it, a field the read
    // never touched would still hold the live value and look as if it had been restored.
    std::memset(&read.config, 0x5A, sizeof read.config);
    EXPECT_EQ(Get(read), S_OK);
    EXPECT_EQ(read.header.ErrorOccured, 0);
    EXPECT_EQ(0, std::memcmp(read.config.paths, saved.config.paths, sizeof saved.config.paths));
    EXPECT_EQ(read.config.tvSettingsValid, 1u);
    EXPECT_EQ(read.lastColor.buffer[59], 0xAB);
    // The parts of the configuration record a profile does not keep.
    EXPECT_EQ(read.config.extraApplyFlags, 0x5A5A5A5Au);

    // One value missing: the read fails, every other field is filled.
    registry().RemoveValue(key, "Inv Options Required");
    OVO_PROFILE_DATA partial = Request(OVO_PROFILE_DISPLAY, OVO_PROFILE_GET, u"Office");
    std::memset(&partial.config, 0x5A, sizeof partial.config);
    EXPECT_EQ(Get(partial), E_FAIL);
    EXPECT_EQ(partial.header.ErrorOccured, 1);
    EXPECT_EQ(partial.header.ExtendedError, OVOERROR_REGISTRY);
    // The removed value is the one behind this field, so it keeps the caller's bytes, while the
    // paths and the operating mode are still filled. After a failed display read a caller
    // therefore holds a mixture, unlike after a failed media read, which changes nothing.
    EXPECT_EQ(partial.config.tvSettingsValid, 0x5A5A5A5Au);
    EXPECT_EQ(0, std::memcmp(partial.config.paths, saved.config.paths, sizeof saved.config.paths));
    EXPECT_EQ(partial.config.operatingMode, saved.config.operatingMode);
}

// ---------------------------------------------------------------------------
// Media profiles

TEST_F(ProfilesTest, MediaProfileStoresIntegersAndTextAsWritten) {
    ASSERT_EQ(Save(OVO_PROFILE_MEDIA, u"Movie"), S_OK);
    const std::string key = kUserMedia + "\\Movie";
    const sim::RegNode* profile = registry().FindKey(key);
    ASSERT_NE(profile, nullptr);
    // 45 integers and 85 texts; the settings block's own header and the
    // override values are not among them.
    EXPECT_EQ(profile->values.size(), 130u);
    EXPECT_EQ(registry().Find(key, "ProcAmpHue"), nullptr);
    const sim::RegValue* sharpness = registry().Find(key, "Quality Sharpness Value");
    ASSERT_NE(sharpness, nullptr);
    EXPECT_EQ(sharpness->type, platform::kRegSz);
    // The comparison covers all bytes of the value, so a terminator stored with the text would
    // make it fail.
    EXPECT_EQ(std::string(sharpness->data.begin(), sharpness->data.end()), "44.000000");
    EXPECT_EQ(std::string(registry().Find(key, "Quality Sharpness Step")->data.begin(),
                          registry().Find(key, "Quality Sharpness Step")->data.end()),
              "1.000000");
    // Each gamut setting is a pair of the current and the default value. Request sets {2, 3} and
    // {4, 5}, four different numbers, so a swap within a pair or between the pairs is noticed.
    const struct {
        const char* name;
        std::uint32_t value;
    } kGamut[] = {
        {"Gamut Compression Def Value", 3},
        {"Gamut Compression Value", 2},
        {"Gamut Expansion Def Value", 5},
        {"Gamut Expansion Value", 4},
        {"Media Profile Version", 7},
    };
    for (const auto& g : kGamut) EXPECT_EQ(Dword(registry().Find(key, g.name)), g.value) << g.name;

    OVO_PROFILE_DATA read = Request(OVO_PROFILE_MEDIA, OVO_PROFILE_GET, u"Movie");
    // The media settings from Request equal the saved ones, so they are wiped first, and what is
    // found afterwards must have come from the registry.
    std::memset(&read.media, 0, sizeof read.media);
    EXPECT_EQ(Get(read), S_OK);
    EXPECT_EQ(read.media.gamutCompressionMode.current, 2u);
    EXPECT_EQ(read.media.gamutCompressionMode.defaultValue, 3u);
    EXPECT_EQ(read.media.gamutExpansionMode.current, 4u);
    EXPECT_EQ(read.media.gamutExpansionMode.defaultValue, 5u);
    EXPECT_EQ(read.media.sharpnessFactor.value, 44.0f);
    EXPECT_EQ(read.media.sharpnessFactor.maximum, 100.0f);
}

TEST_F(ProfilesTest, MediaProfileReadTakesAllOrNothingAndOverridesOnlyWithTheFlag) {
    ASSERT_EQ(Save(OVO_PROFILE_MEDIA, u"Movie"), S_OK);
    const std::string key = kUserMedia + "\\Movie";
    // Saving never writes these four values, so the test adds them by hand. The spaces before
    // -12.5 have to be skipped, and the contrast has no number in it at all.
    registry().SetString(key, "ProcAmpHue", "  -12.5");
    registry().SetString(key, "ProcAmpSaturation", "1.25");
    registry().SetString(key, "ProcAmpContrast", "not a number");
    registry().SetString(key, "ProcAmpBrightness", "3");

    OVO_PROFILE_DATA plain = Request(OVO_PROFILE_MEDIA, OVO_PROFILE_GET, u"Movie");
    plain.media.hue.value = 99.0f;
    plain.colorOverride = 0;
    ASSERT_EQ(Get(plain), S_OK);
    EXPECT_EQ(plain.media.hue.value, 0.0f);  // as saved

    OVO_PROFILE_DATA overridden = Request(OVO_PROFILE_MEDIA, OVO_PROFILE_GET, u"Movie");
    overridden.colorOverride = 1;
    // The profile was saved with a contrast of 0. Finding 7 afterwards shows that with the flag
    // set and unusable text, neither 0 nor the saved contrast is put in its place.
    overridden.media.contrast.value = 7.0f;
    ASSERT_EQ(Get(overridden), S_OK);
    EXPECT_EQ(overridden.media.hue.value, -12.5f);
    EXPECT_EQ(overridden.media.saturation.value, 1.25f);
    EXPECT_EQ(overridden.media.contrast.value, 7.0f);  // text that is no number: the block's own
    EXPECT_EQ(overridden.media.brightness.value, 3.0f);

    // One integer missing: nothing reaches the block.
    registry().RemoveValue(key, "Color Process");
    OVO_PROFILE_DATA partial = Request(OVO_PROFILE_MEDIA, OVO_PROFILE_GET, u"Movie");
    std::memset(&partial.media, 0x5A, sizeof partial.media);
    // The copy is taken after the filling, so it holds exactly what the caller passed in. The
    // version lies outside the media settings and is compared on its own.
    const OVO_PROFILE_DATA before = partial;
    EXPECT_EQ(Get(partial), E_FAIL);
    EXPECT_EQ(partial.header.ErrorOccured, 1);
    EXPECT_EQ(partial.header.ExtendedError, OVOERROR_REGISTRY);
    EXPECT_EQ(0, std::memcmp(&partial.media, &before.media, sizeof before.media));
    EXPECT_EQ(partial.mediaVersion, before.mediaVersion);
    // A value that cannot be read is not reported as text.
    EXPECT_EQ(partial.header.ExtendedErrorBstr, nullptr);
}

// The text keeps six decimals, so a stored setting can lose precision: 0.0000004 is less than half
// a millionth and is saved as zero.
TEST(MediaFloatText, IsPrintfFixedOfTheWidenedValue) {
    const struct {
        float value;
        const char* text;
    } kCases[] = {
        {44.0f, "44.000000"}, {0.1f, "0.100000"}, {-1.5f, "-1.500000"}, {1e10f, "10000000000.000000"},
        {0.0000004f, "0.000000"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(MediaFloatText(c.value), c.text);
        // The longest text of a float in this form has a sign, 39 digits, a point and six
        // decimals, 48 characters with the terminator, so 64 are enough.
        char printed[64];
        std::snprintf(printed, sizeof printed, "%f", static_cast<double>(c.value));
        EXPECT_EQ(MediaFloatText(c.value), printed);
    }
    // Parsing skips leading spaces, takes a sign and stops at the first character that does not
    // belong to the number. Without a single digit there is no result, which a caller can tell
    // apart from a real 0.
    EXPECT_EQ(ParseMediaFloat(" +2.5x"), 2.5f);
    EXPECT_EQ(ParseMediaFloat("-"), std::nullopt);
    EXPECT_EQ(ParseMediaFloat(""), std::nullopt);
}

// ---------------------------------------------------------------------------
// Save, get, rename, delete, list

TEST_F(ProfilesTest, SystemProfilesAreReadButNeverChanged) {
    ASSERT_EQ(Save(OVO_PROFILE_DISPLAY, u"Shipped"), S_OK);
    // The machine's profile: the same values below HKEY_LOCAL_MACHINE.
    for (const auto& [name, value] : Profile(kUserDisplays, "Shipped")->values) {
        registry().SetRaw(kSystemDisplays + "\\Shipped", name, value.type, value.data);
    }
    registry().SetDword(kSystemDisplays + "\\Shipped", "Display Profile Version", 42);
    registry().RemoveKey(kUserDisplays + "\\Shipped");

    OVO_PROFILE_DATA get = Request(OVO_PROFILE_DISPLAY, OVO_PROFILE_GET, u"Shipped");
    get.displayPreference = OVO_PROFILE_SYSTEM;
    EXPECT_EQ(Get(get), S_OK);
    EXPECT_EQ(get.displayVersion, 42u);

    for (const std::uint32_t operation : {OVO_PROFILE_DELETE, OVO_PROFILE_RENAME, OVO_PROFILE_SAVE_OVER}) {
        OVO_PROFILE_DATA change = Request(OVO_PROFILE_DISPLAY, operation, u"Shipped");
        change.displayPreference = OVO_PROFILE_SYSTEM;
        // The new name is a valid one, so the refusal of the rename cannot be put down to it.
        SetProfileName(change.newName, u"Mine");
        EXPECT_EQ(Put(change), E_FAIL) << operation;
        EXPECT_EQ(change.header.ExtendedError, OVOERROR_INVALID_PARAMETER) << operation;
    }
    EXPECT_NE(registry().FindKey(kSystemDisplays + "\\Shipped"), nullptr);
    EXPECT_EQ(Dword(registry().Find(kSystemDisplays + "\\Shipped", "Display Profile Version")), 42u);
    // A change meant for the system's profile must not end up as a user profile of the same name
    // either.
    EXPECT_TRUE(SubkeysOf(registry(), kUserDisplays).empty());

    // Listing: no user profiles leaves the caller's pointer as it was.
    OVO_PROFILE_LIST_DATA list{};
    // This address is a marker that is only compared and never followed. A null would not do,
    // since it could not show whether the call had written null into the pointer.
    SAFEARRAY* const untouched = reinterpret_cast<SAFEARRAY*>(0x1234);
    SAFEARRAY* user = untouched;
    SAFEARRAY* system = nullptr;
    ASSERT_EQ(driver->GetProfileList(OVO_GUID_PROFILE_LIST, sizeof list, &list, &user, &system), S_OK);
    EXPECT_EQ(user, untouched);
    ASSERT_NE(system, nullptr);
    LONG upper = -1;
    SafeArrayGetUBound(system, 1, &upper);
    // The lower bound is 0, so an upper bound of 0 means one element, the single system profile.
    EXPECT_EQ(upper, 0);
    SafeArrayDestroy(system);
}

TEST_F(ProfilesTest, SavingAsNewOverAnExistingNameReplacesIt) {
    ASSERT_EQ(Save(OVO_PROFILE_DISPLAY, u"Office"), S_OK);
    // Registry key names ignore case, so this is the same key as Office. The old key is replaced
    // and not merely filled again, which is why the listed name takes the new spelling while a
    // lookup by the old one still finds it.
    OVO_PROFILE_DATA again = Request(OVO_PROFILE_DISPLAY, OVO_PROFILE_SAVE_NEW, u"office");
    again.displayVersion = 9;
    ASSERT_EQ(Put(again), S_OK);
    EXPECT_EQ(SubkeysOf(registry(), kUserDisplays), std::vector<std::string>{"office"});
    EXPECT_EQ(Dword(registry().Find(kUserDisplays + "\\Office", "Display Profile Version")), 9u);
}

TEST_F(ProfilesTest, RenameMovesTheProfileAndReplacesOneOfTheNewName) {
    OVO_PROFILE_DATA a = Request(OVO_PROFILE_MEDIA, OVO_PROFILE_SAVE_NEW, u"A");
    a.mediaVersion = 1;
    ASSERT_EQ(Put(a), S_OK);
    OVO_PROFILE_DATA b = Request(OVO_PROFILE_MEDIA, OVO_PROFILE_SAVE_NEW, u"B");
    b.mediaVersion = 2;
    ASSERT_EQ(Put(b), S_OK);

    // The new name comes from its own field, at offset 546.
    OVO_PROFILE_DATA rename = Request(OVO_PROFILE_MEDIA, OVO_PROFILE_RENAME, u"A");
    SetProfileName(rename.newName, u"B");
    ASSERT_EQ(Put(rename), S_OK);
    EXPECT_EQ(SubkeysOf(registry(), kUserMedia), std::vector<std::string>{"B"});
    EXPECT_EQ(Dword(registry().Find(kUserMedia + "\\B", "Media Profile Version")), 1u);

    const struct {
        const char* what;
        std::u16string from;
        std::u16string to;
    } kRefused[] = {
        {"missing profile", u"Nobody", u"C"},
        {"empty new name", u"B", u""},
        {"new name with a separator", u"B", u"C\\D"},
        {"new name without room for its terminator", u"B", std::u16string(255, u'c')},
    };
    for (const auto& c : kRefused) {
        OVO_PROFILE_DATA refused = Request(OVO_PROFILE_MEDIA, OVO_PROFILE_RENAME, c.from);
        const std::uint64_t before = registry().mutations();
        std::copy_n(c.to.data(), std::min<std::size_t>(c.to.size(), kOvoProfileNameUnits), refused.newName);
        EXPECT_EQ(Put(refused), E_FAIL) << c.what;
        EXPECT_EQ(refused.header.ExtendedError, OVOERROR_INVALID_PARAMETER) << c.what;
        SysFreeString(refused.header.ExtendedErrorBstr);
        EXPECT_LE(registry().mutations() - before, 1u) << c.what;  // the root's create only
    }
    EXPECT_EQ(SubkeysOf(registry(), kUserMedia), std::vector<std::string>{"B"});

    // A change of case only keeps the profile.
    OVO_PROFILE_DATA recase = Request(OVO_PROFILE_MEDIA, OVO_PROFILE_RENAME, u"B");
    SetProfileName(recase.newName, u"b");
    ASSERT_EQ(Put(recase), S_OK);
    EXPECT_EQ(SubkeysOf(registry(), kUserMedia), std::vector<std::string>{"b"});
    EXPECT_EQ(Dword(registry().Find(kUserMedia + "\\b", "Media Profile Version")), 1u);
}

// A registry failure at any call of a save over an existing profile, or of
// a rename onto one, leaves the old profiles whole or the new one whole, and
// no key of the service's own behind.
TEST_F(ProfilesTest, AFailureAtAnyRegistryCallLosesNothing) {
    // One operation to be broken at every registry change, with two descriptions of the registry:
    // as it was before the operation and as it is after a complete one. A state that matches
    // neither counts as a loss.
    struct Walk {
        const char* what;
        std::function<HRESULT()> run;
        // Which of the two outcomes the registry shows.
        std::function<bool()> unchanged;
        std::function<bool()> done;
    };
    const std::string office = kUserDisplays + "\\Office";
    const std::string home = kUserDisplays + "\\Home";
    // These helpers ask for the registry on every call and keep no reference to it, because each
    // round below replaces the machine.
    auto version = [&](const std::string& key) { return Dword(registry().Find(key, "Display Profile Version")); };
    // The list has to match exactly, so a temporary key left next to the profiles fails the check
    // as much as a missing profile does.
    auto only = [&](std::vector<std::string> names) { return SubkeysOf(registry(), kUserDisplays) == names; };
    auto whole = [&](const std::string& key) {
        const sim::RegNode* node = registry().FindKey(key);
        return node != nullptr && node->values.size() == 114;
    };
    const Walk kWalks[] = {
        {"save over",
         [&] {
             OVO_PROFILE_DATA block = Request(OVO_PROFILE_DISPLAY, OVO_PROFILE_SAVE_OVER, u"Office");
             block.displayVersion = 2;
             const HRESULT hr = Put(block);
             return hr;
         },
         [&] { return only({"Home", "Office"}) && whole(office) && version(office) == 1; },
         [&] { return only({"Home", "Office"}) && whole(office) && version(office) == 2; }},
        {"rename onto an existing profile",
         [&] {
             OVO_PROFILE_DATA block = Request(OVO_PROFILE_DISPLAY, OVO_PROFILE_RENAME, u"Home");
             SetProfileName(block.newName, u"Office");
             return Put(block);
         },
         // Also where the old name could not be deleted after the copy: the
         // new name gets back the profile it had.
         [&] {
             return only({"Home", "Office"}) && whole(office) && version(office) == 1 && whole(home) &&
                    version(home) == 5;
         },
         [&] { return only({"Office"}) && whole(office) && version(office) == 5; }},
    };
    for (const Walk& walk : kWalks) {
        auto setUp = [&] {
            // The driver is released before its machine is replaced, and a new one is made on the
            // new machine. The versions 1 for Office and 5 for Home then tell which profile ended
            // up under which name.
            driver.Reset();
            machine = sim::Machine::Named("default");
            driver = NewDriver();
            OVO_PROFILE_DATA first = Request(OVO_PROFILE_DISPLAY, OVO_PROFILE_SAVE_NEW, u"Office");
            first.displayVersion = 1;
            ASSERT_EQ(Put(first), S_OK);
            OVO_PROFILE_DATA second = Request(OVO_PROFILE_DISPLAY, OVO_PROFILE_SAVE_NEW, u"Home");
            second.displayVersion = 5;
            ASSERT_EQ(Put(second), S_OK);
        };
        setUp();
        // A first run without a fault counts the registry changes of the operation. The count is
        // taken after the set-up, so the two saves that prepare the profiles are not part of it.
        const std::uint64_t before = registry().mutations();
        ASSERT_EQ(walk.run(), S_OK) << walk.what;
        ASSERT_TRUE(walk.done()) << walk.what;
        const std::uint64_t count = registry().mutations() - before;
        // Writing a whole profile takes 114 values and at least one change to a key. A smaller
        // count would mean that the run did not write the full profile and that the loop below had
        // too little to break.
        ASSERT_GT(count, 114u) << walk.what;
        // Each round starts from a fresh machine and breaks one change, the first in the first
        // round and the last in the final one. If the operation makes 120 changes, there are 120
        // rounds.
        for (std::uint64_t at = 1; at <= count; ++at) {
            setUp();
            registry().ArmFault({.at = at});
            const HRESULT hr = walk.run();
            // The fault must have been reached, or the round would have tested an undisturbed run.
            // It fires once, so the changes made afterwards to restore the old state go through.
            EXPECT_EQ(registry().faultsFired(), 1u) << walk.what << " at " << at;
            // A fault need not fail the whole operation. What matters is that the report agrees
            // with the registry: success goes with the finished state and failure with the old
            // one.
            if (SUCCEEDED(hr)) {
                EXPECT_TRUE(walk.done()) << walk.what << ": reported done at " << at;
            } else {
                EXPECT_TRUE(walk.unchanged()) << walk.what << ": reported failed at " << at;
            }
            // Either way, one of the two outcomes, and nothing else.
            EXPECT_TRUE(walk.done() || walk.unchanged()) << walk.what << " at " << at;
        }
    }
}

// ---------------------------------------------------------------------------
// Row 87 and GetProfileList

TEST_F(ProfilesTest, RequestsTheOperationsAnswerWithoutAManager) {
    // The HRESULT and the header are listed separately because they do not follow each other: a
    // get with a save operation fails with a clean header, and a put with an operation it does not
    // know returns S_OK.
    const struct {
        const char* what;
        bool put;
        std::uint32_t type;
        std::uint32_t operation;
        HRESULT hr;
        std::int8_t errorOccured;
        OVOErrorCode error;
    } kCases[] = {
        {"get with a save operation", false, OVO_PROFILE_DISPLAY, OVO_PROFILE_SAVE_NEW, E_INVALIDARG, 0, OVOERROR_NO_ERROR},
        {"put with a get operation", true, OVO_PROFILE_DISPLAY, OVO_PROFILE_GET, S_OK, 0, OVOERROR_NO_ERROR},
        {"put with an unknown operation", true, OVO_PROFILE_MEDIA, 9, S_OK, 0, OVOERROR_NO_ERROR},
        {"put of an unknown type", true, 2, OVO_PROFILE_SAVE_NEW, E_INVALIDARG, 1, OVOERROR_INVALID_PARAMETER},
        {"get of an unknown type", false, 0xFFFFFFFF, OVO_PROFILE_GET, E_INVALIDARG, 1, OVOERROR_INVALID_PARAMETER},
    };
    for (const auto& c : kCases) {
        // A new machine for every case keeps the root key absent, so that the check for it further
        // down is not upset by an earlier case.
        driver.Reset();
        machine = sim::Machine::Named("default");
        driver = NewDriver();
        OVO_PROFILE_DATA block = Request(c.type, c.operation, u"Office");
        const std::uint64_t before = registry().mutations();
        EXPECT_EQ(c.put ? Put(block) : Get(block), c.hr) << c.what;
        EXPECT_EQ(block.header.ErrorOccured, c.errorOccured) << c.what;
        EXPECT_EQ(block.header.ExtendedError, c.error) << c.what;
        // A type without a manager is refused before one is made: not even
        // its root key is created.
        if (c.type > OVO_PROFILE_MEDIA) {
            EXPECT_EQ(registry().mutations(), before) << c.what;
            EXPECT_EQ(registry().FindKey(kUserDisplays), nullptr) << c.what;
        }
    }
}

TEST_F(ProfilesTest, GetTellsWhetherTheStoredDisplaysCanBeAppliedNow) {
    ASSERT_EQ(Save(OVO_PROFILE_DISPLAY, u"Office"), S_OK);
    OVO_PROFILE_DATA get = Request(OVO_PROFILE_DISPLAY, OVO_PROFILE_GET, u"Office");
    // Request has just read the display configuration from the driver. Its escapes are dropped so
    // that the log holds what the profile read sends.
    machine->kmd.log.clear();
    ASSERT_EQ(Get(get), S_OK);
    EXPECT_EQ(get.applicable, 1u);
    const auto validations = machine->kmd.Logged(config::ValidateAdviseWire::kCode);
    // The stored displays are validated in two steps, first the configuration and then the mode,
    // and their order is checked through the operation in each request.
    ASSERT_EQ(validations.size(), 2u);
    EXPECT_EQ(testing::SentPayload<config::ValidateAdviseWire>(machine->kmd, 0).operation,
              static_cast<std::uint32_t>(OVO_VALIDATE_CFG));
    EXPECT_EQ(testing::SentPayload<config::ValidateAdviseWire>(machine->kmd, 1).operation,
              static_cast<std::uint32_t>(OVO_VALIDATE_MODE));

    // A first display that is not attached: no, without asking the driver.
    registry().SetDword(kUserDisplays + "\\Office", "PrimaryDisplay", 0x00008000);
    OVO_PROFILE_DATA unattached = Request(OVO_PROFILE_DISPLAY, OVO_PROFILE_GET, u"Office");
    machine->kmd.log.clear();
    // A profile that cannot be applied is still read successfully. The answer is in the applicable
    // field and not in the result.
    ASSERT_EQ(Get(unattached), S_OK);
    EXPECT_EQ(unattached.applicable, 0u);
    EXPECT_TRUE(machine->kmd.Logged(config::ValidateAdviseWire::kCode).empty());
}

TEST_F(ProfilesTest, GetProfileListChecksItsArgumentsFirst) {
    ASSERT_EQ(Save(OVO_PROFILE_MEDIA, u"Movie"), S_OK);
    const struct {
        const char* what;
        const GUID* guid;
        LONG cb;
        HRESULT hr;
        // Tells whether the block may be touched before the refusal. A size of zero or less is
        // refused with the block unchanged, while the later checks run after the header has been
        // cleared.
        bool written;
    } kCases[] = {
        {"no room", &OVO_GUID_PROFILE_LIST, 0, E_INVALIDARG, false},
        {"negative size", &OVO_GUID_PROFILE_LIST, -32, E_INVALIDARG, false},
        {"another operation", &OVO_GUID_PROFILE, 32, E_UNSUPPORTED_OPERATION, true},
        {"short block", &OVO_GUID_PROFILE_LIST, 31, E_INVALIDARG, true},
    };
    for (const auto& c : kCases) {
        // The buffer is larger than the 32 bytes of a full block, and the 0xEE filling makes a
        // cleared first byte visible. The four bytes from 24 on are set so that the word there
        // reads 1 and not 0xEEEEEEEE.
        unsigned char block[40];
        std::memset(block, 0xEE, sizeof block);
        block[24] = 1;
        block[25] = block[26] = block[27] = 0;
        SAFEARRAY* user = nullptr;
        SAFEARRAY* system = nullptr;
        EXPECT_EQ(driver->GetProfileList(*c.guid, c.cb, block, &user, &system), c.hr) << c.what;
        EXPECT_EQ(block[0], c.written ? 0 : 0xEE) << c.what;
        EXPECT_EQ(user, nullptr) << c.what;
    }
    OVO_PROFILE_LIST_DATA list{};
    list.profileType = OVO_PROFILE_MEDIA;
    SAFEARRAY* user = nullptr;
    // A media profile exists, so an empty result can only come from the missing pointer. The call
    // still succeeds, and a caller has to pass both pointers even when it wants one list.
    ASSERT_EQ(driver->GetProfileList(OVO_GUID_PROFILE_LIST, sizeof list, &list, &user, nullptr), S_OK);
    EXPECT_EQ(user, nullptr);  // no second out pointer: nothing listed
    list.profileType = 3;
    EXPECT_EQ(driver->GetProfileList(OVO_GUID_PROFILE_LIST, sizeof list, &list, &user, &user), E_INVALIDARG);
    EXPECT_EQ(list.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace kelp::profiles
