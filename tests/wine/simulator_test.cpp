// The simulator library: a driver object loads C:\Corvane\Simulator\kelpSim.dll
// only when HKCU "Software\Corvane\Simulator" "Enabled" is 1, and in an
// elevated process (Wine's are) only when the folder is administrators' alone
// or the same value under HKLM is 1 as well.
#include "kelpdev/operations.h"
#include "platform/win/security.h"
#include "tests/wine/wine_support.h"

#include <cstring>
#include <fstream>
#include <string>

namespace kelp::wine_tests {
namespace {

constexpr char kLibraryPath[] = "C:\\Corvane\\Simulator\\kelpSim.dll";

std::string BesideThisProgram(const char* file) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path, length);
    return text.substr(0, text.find_last_of('\\') + 1) + file;
}

class SimulatorTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        CreateDirectoryA("C:\\Corvane", nullptr);
        CreateDirectoryA("C:\\Corvane\\Simulator", nullptr);
        ASSERT_TRUE(CopyFileA(BesideThisProgram("kelpSim.dll").c_str(), kLibraryPath, FALSE));
        SetMachineEnabled(1);
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Corvane\\Simulator");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Simulator");
        DeleteFileA(kLibraryPath);
        ComTest::TearDown();
    }
    static void SetEnabled(DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Corvane\\Simulator", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    static void SetMachineEnabled(DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Simulator", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    static void SetMachineFile(const char* path) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Corvane\\Simulator", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "MachineFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                       static_cast<DWORD>(std::strlen(path) + 1));
        RegCloseKey(key);
    }
    static bool SimulatorLoaded() { return GetModuleHandleA(kLibraryPath) != nullptr; }
};

TEST_F(SimulatorTest, EnabledOneLoadsTheLibraryForTheObjectsLife) {
    SetEnabled(1);
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    EXPECT_TRUE(SimulatorLoaded());
    HMODULE library = GetModuleHandleA(kLibraryPath);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(GetProcAddress(library, "DoEsc"), nullptr);
    EXPECT_NE(GetProcAddress(library, "SetCurrConfigSim"), nullptr);
    driver.Reset();
    EXPECT_FALSE(SimulatorLoaded());
}

// Catalog row 60 (a driver parameter by category and name): category 1
// names the first display's parameters, "Display1_" + name.
TEST_F(SimulatorTest, EscapesAreAnsweredByTheLibrarysMachine) {
    constexpr char kProbeMachine[] = "C:\\Corvane\\Simulator\\probe.json";
    {
        std::ofstream out(kProbeMachine);
        out << R"({"name": "probe", "driver": {"parameters": [{"name": "Display1_WineProbe", "value": "0x1234ABCD"}]}})";
    }
    struct Case {
        const char* machineFile;  // null: the library's built-in machine
        const char16_t* name;
        std::uint32_t value;
    };
    const Case cases[] = {
        {nullptr, u"DisplayFlags", 0x0000203C},
        {kProbeMachine, u"WineProbe", 0x1234ABCD},
    };
    for (const Case& c : cases) {
        SetEnabled(1);
        if (c.machineFile != nullptr) SetMachineFile(c.machineFile);
        Ref<IOVODriver> driver;
        ASSERT_EQ(CreateDriver(driver.out()), S_OK);
        ASSERT_TRUE(SimulatorLoaded());

        unsigned char block[560] = {};
        const std::uint32_t category = 1;
        std::memcpy(block + 24, &category, 4);
        for (std::size_t i = 0; c.name[i] != 0; ++i) std::memcpy(block + 28 + 2 * i, &c.name[i], 2);
        GUID guid = OVO_GUID_DRIVER_PARAMETER;
        ASSERT_EQ(driver->GetDeviceData(&guid, sizeof block, block), S_OK) << std::hex << c.value;
        EXPECT_EQ(block[0], 0);
        std::uint32_t value = 0;
        std::memcpy(&value, block + 548, 4);
        EXPECT_EQ(value, c.value);
    }
    DeleteFileA(kProbeMachine);
}

// The library's built-in machine shows two displays side by side; the
// service hands its configuration out as OVO_PATH_INFO records that the
// caller reads with the system's OLE Automation.
TEST_F(SimulatorTest, CurrentConfigurationTravelsAsPathRecords) {
    SetEnabled(1);
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    ASSERT_TRUE(SimulatorLoaded());

    OVO_GET_CURRCONFIG_ARGS args{};
    ASSERT_EQ(driver->GetCurrentSystemConfig(OVO_GUID_CURRENT_SYSTEM_CONFIG, &args), S_OK);
    EXPECT_EQ(args.ErrorInfo.ErrorOccured, 0);
    EXPECT_EQ(args.systemTopology.dwNumOfPaths, 2u);
    EXPECT_EQ(args.systemTopology.dwOpMode, 0x0008u);
    SAFEARRAY* array = args.systemTopology.pSafePathInfo;
    ASSERT_NE(array, nullptr);

    Ref<IRecordInfo> info;
    ASSERT_EQ(SafeArrayGetRecordInfo(array, info.out()), S_OK);
    GUID recordGuid{};
    ASSERT_EQ(info->GetGuid(&recordGuid), S_OK);
    EXPECT_TRUE(IsEqualGUID(recordGuid, GUID_OVO_PATH_INFO));
    ULONG recordSize = 0;
    ASSERT_EQ(info->GetSize(&recordSize), S_OK);
    EXPECT_EQ(recordSize, sizeof(OVO_PATH_INFO));
    LONG upper = -1;
    ASSERT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    ASSERT_EQ(upper, 1);

    OVO_PATH_INFO* paths = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&paths)), S_OK);
    const OVO_PATH_INFO first = paths[0];
    const OVO_PATH_INFO second = paths[1];
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(first.dwTargetId, 0x1u);
    EXPECT_EQ(first.modeInfo.wSourceX, 1920);
    EXPECT_EQ(first.modeInfo.wSourceY, 1080);
    EXPECT_EQ(second.dwTargetId, 0x2u);
    EXPECT_EQ(second.modeInfo.wSourceX, 1280);
    EXPECT_EQ(second.modeInfo.wSourceY, 1024);

    // The caller owns the array it was given; the object keeps its own copy
    // until FreePathInfo.
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(driver->FreePathInfo(), S_OK);
}

TEST_F(SimulatorTest, OtherValuesLeaveTheLibraryAlone) {
    for (const DWORD value : {DWORD{0}, DWORD{2}}) {
        SetEnabled(value);
        Ref<IOVODriver> driver;
        ASSERT_EQ(CreateDriver(driver.out()), S_OK) << value;
        EXPECT_FALSE(SimulatorLoaded()) << value;
    }
}

// A folder made under C:\ the ordinary way is one its user may change, so an
// elevated process leaves the library alone unless HKLM agrees.
TEST_F(SimulatorTest, ElevatedProcessWantsTheMachineWideSwitchToo) {
    platform::ProcessToken token;
    ASSERT_TRUE(platform::win::SystemSecurity().QueryProcessToken(&token));
    const bool privileged = token.elevated || token.serviceAccount;
    ASSERT_FALSE(platform::win::SystemSecurity().WritableByAdministratorsOnly("C:\\Corvane\\Simulator"));
    SetEnabled(1);
    SetMachineEnabled(0);
    {
        Ref<IOVODriver> driver;
        ASSERT_EQ(CreateDriver(driver.out()), S_OK);
        EXPECT_EQ(SimulatorLoaded(), !privileged) << "elevated " << token.elevated << ", service " << token.serviceAccount;
    }
    SetMachineEnabled(1);
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    EXPECT_TRUE(SimulatorLoaded());
}

TEST_F(SimulatorTest, MissingLibraryStillGivesAWorkingObject) {
    SetEnabled(1);
    ASSERT_TRUE(DeleteFileA(kLibraryPath));
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    EXPECT_FALSE(SimulatorLoaded());
    GUID unknown{};
    unsigned char block[32] = {};
    EXPECT_EQ(driver->GetDeviceData(&unknown, sizeof block, block), E_UNSUPPORTED_OPERATION);
}

}  // namespace
}  // namespace kelp::wine_tests
