// The media, 3D and OpenGL settings through the registered class, checked in
// Wine's own registry with the registry functions.
#include "kelpdev/operations.h"
#include "tests/wine/wine_support.h"

#include <cstring>
#include <optional>
#include <vector>

namespace kelp::wine_tests {
namespace {

// Seeds the registry, sends a settings block through the driver object and compares the registry
// with what it held before. CreateKey and SetDword prepare the keys, Call carries the block both
// ways, and Query and QueryDword read the outcome without the object. The media and 3D puts are
// expected to fail and leave the old values, while the OpenGL puts succeed and change their key.
// The keys are cleared around each test, so a missing value is as telling as a present one.
constexpr char kMediaKey[] = "Software\\Corvane\\Display\\kelpovo\\Media";
constexpr char k3dKey[] = "Software\\Corvane\\Display\\kelpovo\\3D";
constexpr char kOpenGlKey[] = "Software\\Corvane\\Display\\OVOCOM\\OpenGL";

struct Stored {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// A missing key and a missing value both give nullopt; a test that must tell them apart has to
// open the key itself.
std::optional<Stored> Query(HKEY root, const char* key, const char* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::nullopt;
    Stored stored;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExA(opened, name, nullptr, &stored.type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        stored.data.resize(size);
        status = RegQueryValueExA(opened, name, nullptr, &stored.type, stored.data.data(), &size);
    }
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return stored;
}

// Another type or a size other than 4 also gives nullopt, which compares unequal to every DWORD, a
// stored 0 included.
std::optional<DWORD> QueryDword(HKEY root, const char* key, const char* name) {
    const std::optional<Stored> stored = Query(root, key, name);
    if (!stored || stored->type != REG_DWORD || stored->data.size() != 4) return std::nullopt;
    DWORD value = 0;
    std::memcpy(&value, stored->data.data(), 4);
    return value;
}

// The float settings seeded here are kept as their bit pattern in a REG_DWORD: 3.5f is 0x40600000.
// Comparing the bits makes the check exact, with no rounding.
DWORD Bits(float value) {
    DWORD bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A failed ASSERT returns from this helper, not from the test that called it; the failure is
// recorded and the test runs on.
void CreateKey(HKEY root, const char* key) {
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
}

void SetDword(HKEY root, const char* key, const char* name, DWORD value) {
    // Creates the key if it is missing, which is why the media test can seed HKEY_LOCAL_MACHINE
    // without calling CreateKey first.
    ASSERT_EQ(RegSetKeyValueA(root, key, name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

class SettingsTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        for (const char* key : {kMediaKey, k3dKey, kOpenGlKey}) RegDeleteTreeA(HKEY_CURRENT_USER, key);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kMediaKey);
        ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    }
    void TearDown() override {
        driver.Reset();
        for (const char* key : {kMediaKey, k3dKey, kOpenGlKey}) RegDeleteTreeA(HKEY_CURRENT_USER, key);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kMediaKey);
        ComTest::TearDown();
    }

    // The block's own type supplies the size sent with it, and the answer is written into the same
    // block, so a later call starts from whatever the earlier one left there.
    template <typename Block>
    HRESULT Call(const GUID& operation, bool put, Block& block) {
        GUID guid = operation;
        auto* bytes = reinterpret_cast<unsigned char*>(&block);
        return put ? driver->PutDeviceData(&guid, sizeof block, bytes) : driver->GetDeviceData(&guid, sizeof block, bytes);
    }

    static OVO_MEDIA_SETTINGS_DATA AllGroups() {
        OVO_MEDIA_SETTINGS_DATA block{};
        block.qualityRequest = block.colorRequest = block.scalingRequest = block.gamutRequest = 1;
        return block;
    }

    Ref<IOVODriver> driver;
};

TEST_F(SettingsTest, MediaPutWithoutTheDriverPutsTheValuesBack) {
    CreateKey(HKEY_CURRENT_USER, kMediaKey);
    SetDword(HKEY_LOCAL_MACHINE, kMediaKey, "NLASHLinearRegion", 50);
    SetDword(HKEY_CURRENT_USER, kMediaKey, "EnableFMD", 1);
    SetDword(HKEY_CURRENT_USER, kMediaKey, "ProcAmpHue", Bits(3.5f));
    OVO_MEDIA_SETTINGS_DATA block = AllGroups();
    ASSERT_EQ(Call(OVO_GUID_MEDIA_SETTINGS, false, block), S_OK);
    EXPECT_EQ(block.horizontalLinearRegion.defaultValue, 0.43f);
    EXPECT_EQ(block.filmModeDetection.current, 1u);
    EXPECT_EQ(block.hue.value, 3.5f);

    // These differ from what the key holds, so a put that was undone in part would show below.
    block.hue.value = 12.5f;
    block.redFactor.value = 200.7f;
    block.gamutCompression.current = 1;
    block.gamutCompressionMode.current = 3;
    block.filmModeDetection.current = 0;
    block.header = {};
    // No driver takes its copies of the values here: the Put fails and the
    // user's key holds what it held before.
    EXPECT_EQ(Call(OVO_GUID_MEDIA_SETTINGS, true, block), E_FAIL);
    EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, kMediaKey, "EnableFMD"), 1u);
    EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, kMediaKey, "ProcAmpHue"), Bits(3.5f));
    // These two had no value before the put, so undoing it means that they are absent, not that
    // they are zero.
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, kMediaKey, "SatFactorRed").has_value());
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, kMediaKey, "GCompMode").has_value());

    // A fresh block, so that the 12.5 set above cannot pass for an answer.
    OVO_MEDIA_SETTINGS_DATA read = AllGroups();
    ASSERT_EQ(Call(OVO_GUID_MEDIA_SETTINGS, false, read), S_OK);
    EXPECT_EQ(read.hue.value, 3.5f);
    EXPECT_EQ(read.filmModeDetection.current, 1u);
}

TEST_F(SettingsTest, MediaWithoutTheUserKeyWritesNothing) {
    CreateKey(HKEY_LOCAL_MACHINE, kMediaKey);
    OVO_MEDIA_SETTINGS_DATA block = AllGroups();
    EXPECT_EQ(Call(OVO_GUID_MEDIA_SETTINGS, false, block), E_FAIL);
    // The get reports failure but has still filled the block.
    EXPECT_EQ(block.sharpnessFactor.value, 44.0f);
    EXPECT_EQ(Call(OVO_GUID_MEDIA_SETTINGS, true, block), E_FAIL);
    HKEY opened = nullptr;
    // Opened directly because Query could not tell a missing key from an empty one, and the failed
    // put must not create the key.
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kMediaKey, 0, KEY_READ, &opened), ERROR_SUCCESS);
}

TEST_F(SettingsTest, ThreeDPutWithoutTheDriverPutsTheValuesBack) {
    CreateKey(HKEY_CURRENT_USER, k3dKey);
    const BYTE oldCustom[] = {2, 0, 0, 0};
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, k3dKey, "CustomAnisotropicFiltering", REG_BINARY, oldCustom,
                              sizeof oldCustom),
              ERROR_SUCCESS);
    OVO_SETTINGS_3D_DATA block{};
    // The slots get 1, 2, 3 and so on, so none of them is zero and a record left behind would not
    // look like an untouched one.
    for (DWORD i = 0; i < kOvo3dSlots; ++i) block.slots[i].value = i + 1;
    // No driver takes its copy of the record here: the Put fails and the
    // user's key holds what it held before.
    EXPECT_EQ(Call(OVO_GUID_SETTINGS_3D, true, block), E_FAIL);
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, k3dKey, "Default").has_value());
    const std::optional<Stored> custom = Query(HKEY_CURRENT_USER, k3dKey, "CustomAnisotropicFiltering");
    ASSERT_TRUE(custom.has_value());
    EXPECT_EQ(custom->type, static_cast<DWORD>(REG_BINARY));
    // The inner parentheses keep the macro from splitting its arguments at the commas in the
    // braces.
    EXPECT_EQ(custom->data, (std::vector<BYTE>{2, 0, 0, 0}));

    // A short record fills the slots it has; the driver is not there to say
    // whether it offers slot 6, which fails the Get after filling the block.
    const BYTE shortRecord[] = {9, 0, 0, 0, 8, 0, 0, 0};
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, k3dKey, "Default", REG_BINARY, shortRecord, sizeof shortRecord),
              ERROR_SUCCESS);
    OVO_SETTINGS_3D_DATA read{};
    const HRESULT hr = Call(OVO_GUID_SETTINGS_3D, false, read);
    EXPECT_TRUE(hr == S_OK || hr == E_FAIL);
    EXPECT_EQ(read.slots[0].value, 9u);
    EXPECT_EQ(read.slots[1].value, 8u);
    EXPECT_EQ(read.slots[2].value, 0u);
    EXPECT_EQ(read.slots[0].companion, 1u);
}

TEST_F(SettingsTest, OpenGlKeepsOnlyWhatDiffersFromTheDefaults) {
    OVO_OPENGL_SETTINGS_DATA block{};
    block.tripleBufferMode = {0xFFFFFFFF, 0xFFFFFFFF};
    // The current value 0 differs from the default 1, so it is stored. The mode above has equal
    // values and gets no entry.
    block.exclusiveMode = {0, 1};
    ASSERT_EQ(Call(OVO_GUID_OPENGL_SETTINGS, true, block), S_OK);
    EXPECT_EQ(QueryDword(HKEY_CURRENT_USER, kOpenGlKey, "exclusiveMode"), 0u);
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, kOpenGlKey, "tripleBufferMode").has_value());

    block.exclusiveMode.current = 1;
    ASSERT_EQ(Call(OVO_GUID_OPENGL_SETTINGS, true, block), S_OK);
    // Now 1 equals the default 1, so the put has to delete the 0 stored by the first one; merely
    // writing nothing would leave it in force.
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, kOpenGlKey, "exclusiveMode").has_value());
}

}  // namespace
}  // namespace kelp::wine_tests
