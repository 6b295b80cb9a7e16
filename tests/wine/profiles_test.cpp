// Profiles through the registered class: saved, listed (the names read from
// the system's own SAFEARRAY of BSTR), checked, renamed and deleted, the
// keys looked at with the registry functions.
#include "kelpdev/operations.h"
#include "tests/wine/wine_support.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kelp::wine_tests {
namespace {

// Sends profile requests through one driver object and checks the result from outside it. Block
// builds a request, Call passes it to PutDeviceData or GetDeviceData, and List asks the object for
// its names, while Subkeys, QueryRaw and ValueCount read HKEY_CURRENT_USER directly. A mistake
// that the object's writing and reading share would therefore still show. The fixture deletes both
// roots before and after a test, so the exact lists and counts expected here depend on nothing
// left by an earlier run.
constexpr wchar_t kDisplayRoot[] = L"Software\\Corvane\\Display\\kelpovo\\Profiles\\Display";
constexpr wchar_t kMediaRoot[] = L"Software\\Corvane\\Display\\kelpovo\\Profiles\\Media";

// A root that cannot be opened gives an empty list, just like a root without subkeys, so a check
// for emptiness holds whether or not the root itself exists.
std::vector<std::wstring> Subkeys(const wchar_t* root) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, root, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // The call reads this as the buffer's capacity and overwrites it with the name's length
        // without the terminator, so it has to be set again on every pass. 256 holds the longest
        // key name, 255 characters, and its terminator.
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

// Asks for the size with no buffer, then reads that many bytes. The data comes back as stored,
// with no terminator added or text converted, which the media test relies on. False means that the
// key or the value could not be read.
bool QueryRaw(const std::wstring& key, const wchar_t* name, DWORD* type, std::vector<BYTE>* data) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(opened, name, nullptr, type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        data->resize(size);
        status = RegQueryValueExW(opened, name, nullptr, type, data->data(), &size);
    }
    RegCloseKey(opened);
    return status == ERROR_SUCCESS;
}

// A key that cannot be opened counts as 0, the same as a key without values.
DWORD ValueCount(const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
    DWORD values = 0;
    RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(opened);
    return values;
}

// Takes over the array: the names are copied out and the array is destroyed, so the caller must
// not use it again. Null gives an empty list.
std::vector<std::wstring> Take(SAFEARRAY* array) {
    std::vector<std::wstring> names;
    if (array == nullptr) return names;
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    // These bounds describe an empty range, so the loop does nothing if the real ones cannot be
    // read.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        BSTR name = nullptr;
        // For a BSTR array this hands out a fresh copy of the string, which is why each one is
        // freed here apart from the array.
        EXPECT_EQ(SafeArrayGetElement(array, &i, &name), S_OK);
        names.emplace_back(name, SysStringLen(name));
        SysFreeString(name);
    }
    SafeArrayDestroy(array);
    return names;
}

class ProfilesTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        for (const wchar_t* root : {kDisplayRoot, kMediaRoot}) RegDeleteTreeW(HKEY_CURRENT_USER, root);
        ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    }
    void TearDown() override {
        // Released by hand because the member would otherwise live until the fixture is destroyed,
        // after ComTest::TearDown has run.
        driver.Reset();
        for (const wchar_t* root : {kDisplayRoot, kMediaRoot}) RegDeleteTreeW(HKEY_CURRENT_USER, root);
        ComTest::TearDown();
    }

    OVO_PROFILE_DATA Block(std::uint32_t type, std::uint32_t operation, const std::wstring& name) {
        OVO_PROFILE_DATA block{};
        block.profileType = type;
        block.operation = operation;
        block.displayPreference = block.mediaPreference = OVO_PROFILE_USER;
        // Copies at most kOvoProfileNameUnits units of two bytes. The terminator of a shorter name
        // comes from the zeroed block; a name that fills the field has none.
        std::memcpy(block.name, name.data(), std::min<std::size_t>(name.size(), kOvoProfileNameUnits) * 2);
        return block;
    }
    HRESULT Call(bool put, OVO_PROFILE_DATA& block) {
        GUID guid = OVO_GUID_PROFILE;
        auto* bytes = reinterpret_cast<unsigned char*>(&block);
        const HRESULT hr =
            put ? driver->PutDeviceData(&guid, sizeof block, bytes) : driver->GetDeviceData(&guid, sizeof block, bytes);
        // Frees the error text and clears its pointer, so a block can be copied or sent again
        // without carrying a freed string. The numeric ExtendedError stays for the test to check.
        SysFreeString(block.header.ExtendedErrorBstr);
        block.header.ExtendedErrorBstr = nullptr;
        return hr;
    }
    std::vector<std::wstring> List(std::uint32_t type) {
        OVO_PROFILE_LIST_DATA list{};
        list.profileType = type;
        SAFEARRAY* user = nullptr;
        SAFEARRAY* system = nullptr;
        EXPECT_EQ(driver->GetProfileList(OVO_GUID_PROFILE_LIST, sizeof list, &list, &user, &system), S_OK);
        // The system names are not compared, but the array still has to be destroyed, and Take
        // checks its element type on the way.
        Take(system);
        return Take(user);
    }

    Ref<IOVODriver> driver;
};

TEST_F(ProfilesTest, SaveListCheckRenameAndDeleteADisplayProfile) {
    OVO_PROFILE_DATA save = Block(OVO_PROFILE_DISPLAY, OVO_PROFILE_SAVE_NEW, L"Office");
    save.displayVersion = 1;
    save.config.operatingMode = OVO_OPMODE_SINGLE;
    save.config.paths[0].displayBit = 1;
    save.config.paths[0].width = 1024;
    save.config.paths[0].height = 768;
    ASSERT_EQ(Call(true, save), S_OK);
    const std::wstring office = std::wstring(kDisplayRoot) + L"\\Office";
    EXPECT_EQ(ValueCount(office), 114u);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(QueryRaw(office, L"SecondaryDisplayOverScan X", &type, &data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    ASSERT_TRUE(QueryRaw(office, L"PrimaryDisplayHorizontal Resolution", &type, &data));
    ASSERT_EQ(data.size(), 4u);
    // The DWORD is stored low byte first: 1024 is 0x0400, so the bytes are 00 04 00 00 and 0 | 4
    // << 8 gives 1024.
    EXPECT_EQ(data[0] | data[1] << 8, 1024);

    // Saving over it goes through a key of its own and a rename: the
    // profile is replaced and nothing else is left.
    OVO_PROFILE_DATA again = save;
    again.operation = OVO_PROFILE_SAVE_OVER;
    again.displayVersion = 2;
    ASSERT_EQ(Call(true, again), S_OK);
    EXPECT_EQ(Subkeys(kDisplayRoot), std::vector<std::wstring>{L"Office"});
    ASSERT_TRUE(QueryRaw(office, L"Display Profile Version", &type, &data));
    EXPECT_EQ(data[0], 2);

    EXPECT_EQ(List(OVO_PROFILE_DISPLAY), std::vector<std::wstring>{L"Office"});

    // Without a driver behind Wine's display the stored display is not
    // attached: the get answers, and says no.
    OVO_PROFILE_DATA get = Block(OVO_PROFILE_DISPLAY, OVO_PROFILE_GET, L"Office");
    // A marker that is neither 0 nor 1: the 0 expected below must have been written by the get.
    get.applicable = 7;
    ASSERT_EQ(Call(false, get), S_OK);
    EXPECT_EQ(get.displayVersion, 2u);
    EXPECT_EQ(get.config.paths[0].width, 1024);
    EXPECT_EQ(get.applicable, 0u);

    OVO_PROFILE_DATA rename = Block(OVO_PROFILE_DISPLAY, OVO_PROFILE_RENAME, L"Office");
    // 254 characters are accepted here and 255 are refused in the last test, so the two together
    // fix the limit.
    const std::wstring longName(254, L'w');
    std::memcpy(rename.newName, longName.data(), longName.size() * 2);
    ASSERT_EQ(Call(true, rename), S_OK);
    EXPECT_EQ(Subkeys(kDisplayRoot), std::vector<std::wstring>{longName});
    EXPECT_EQ(List(OVO_PROFILE_DISPLAY), std::vector<std::wstring>{longName});

    OVO_PROFILE_DATA remove = Block(OVO_PROFILE_DISPLAY, OVO_PROFILE_DELETE, longName);
    ASSERT_EQ(Call(true, remove), S_OK);
    EXPECT_TRUE(Subkeys(kDisplayRoot).empty());
    EXPECT_TRUE(List(OVO_PROFILE_DISPLAY).empty());
}

TEST_F(ProfilesTest, MediaTextValuesAreEightBitTextWithoutATerminator) {
    OVO_PROFILE_DATA save = Block(OVO_PROFILE_MEDIA, OVO_PROFILE_SAVE_NEW, L"Movie");
    save.media.sharpnessFactor.value = 44.0f;
    ASSERT_EQ(Call(true, save), S_OK);
    const std::wstring movie = std::wstring(kMediaRoot) + L"\\Movie";
    EXPECT_EQ(ValueCount(movie), 130u);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(QueryRaw(movie, L"Quality Sharpness Value", &type, &data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Nine bytes exactly. A terminator would make ten and 16-bit text eighteen, and either would
    // fail this comparison.
    EXPECT_EQ(std::string(data.begin(), data.end()), "44.000000");

    OVO_PROFILE_DATA get = Block(OVO_PROFILE_MEDIA, OVO_PROFILE_GET, L"Movie");
    ASSERT_EQ(Call(false, get), S_OK);
    EXPECT_EQ(get.media.sharpnessFactor.value, 44.0f);
}

TEST_F(ProfilesTest, NamesThatAreNoSingleKeyNameWriteNothing) {
    // The registry takes a backslash as a separator, so the first name would make a key "a" with
    // "b" below it. The second is one character over the longest name accepted.
    for (const std::wstring& name : {std::wstring(L"a\\b"), std::wstring(255, L'n')}) {
        OVO_PROFILE_DATA save = Block(OVO_PROFILE_DISPLAY, OVO_PROFILE_SAVE_NEW, name);
        EXPECT_EQ(Call(true, save), E_FAIL);
        EXPECT_EQ(save.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    }
    EXPECT_TRUE(Subkeys(kDisplayRoot).empty());
}

}  // namespace
}  // namespace kelp::wine_tests
