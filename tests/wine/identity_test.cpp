// Through the registered module: GetSystemVersionsInfo answers from Wine's
// own graphics libraries, and a sample of the identity, pass-through,
// parameter-backed and display-mask rows answered by kelpSim.dll's machine.
// The graphics probes themselves load only from the system directory.
#include "kelpdev/operations.h"
#include "platform/graphics_probes.h"
#include "sysinfo/system_versions.h"
#include "tests/wine/wine_support.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kelp::wine_tests {
namespace {

// The same full path serves for the copy, the loaded-module check and the clean-up, so all three
// speak of one file.
constexpr char kLibraryPath[] = "C:\\Corvane\\Simulator\\kelpSim.dll";

// Keeps the program's path up to and including its last backslash and appends the file name:
// C:\t\a.exe with x.dll gives C:\t\x.dll. Without a backslash, npos + 1 wraps to 0 and the bare
// file name is left.
std::string BesideThisProgram(const char* file) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path, length);
    return text.substr(0, text.find_last_of('\\') + 1) + file;
}

// Creates the key if it is missing and opens it otherwise, so it does not matter whether an
// earlier run left one behind.
void SetEnabled(HKEY root, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, "Software\\Corvane\\Simulator", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Unlike SimulatedRows below, this fixture installs no simulator, so the versions come from the
// libraries Wine has.
class SystemVersionsThroughTheModule : public ComTest {};

TEST_F(SystemVersionsThroughTheModule, ShaderVersionMatchesTheDirectXVersion) {
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    OVO_SYSTEM_INFO_VERSIONS record{};
    record.ErrorInfo.ErrorOccured = 1;
    record.dwReserved = 0xEEEE;
    ASSERT_EQ(driver->GetSystemVersionsInfo(OVO_GUID_SYSTEM_VERSIONS, &record), S_OK);
    EXPECT_EQ(record.ErrorInfo.ErrorOccured, 0);
    EXPECT_EQ(record.dwReserved, 0xEEEEu);
    // What Wine offers depends on the installation, so the test accepts any version the mapping
    // can produce, 0.0 for none included. Exact comparison of doubles works because these are
    // fixed literals and not computed values.
    const double known[] = {0.0, 9.1, 9.2, 9.3, 10.0, 10.1, 11.0};
    EXPECT_NE(std::find(std::begin(known), std::end(known), record.dDirectXVersionSupported), std::end(known))
        << record.dDirectXVersionSupported;
    // The expected shader version is computed by this program's copy of the mapping from the
    // version the module returned, so the two fields must agree whatever Wine supports.
    EXPECT_EQ(record.dComputeShaderVersion, sysinfo::ShaderVersionOf(record.dDirectXVersionSupported));
    EXPECT_GE(record.dOGLVersion, 0.0);
    // Wine has no maker's OpenCL driver.
    EXPECT_EQ(record.dOCLVersion, 0.0);

    OVO_SYSTEM_INFO_VERSIONS untouched{};
    untouched.dOGLVersion = 9.5;
    EXPECT_EQ(driver->GetSystemVersionsInfo(OVO_GUID_DRIVER_VERSION, &untouched), E_INVALIDARG);
    EXPECT_EQ(untouched.dOGLVersion, 9.5);
}

// A copy of the maker's OpenCL library beside the program (and in the
// current directory) is not the one in the system directory: it is never
// loaded.
TEST(GraphicsProbesOnWindows, LibrariesComeFromTheSystemDirectoryOnly) {
    // The simulator DLL serves only as a real library under the wanted name. With a file that
    // could not load at all, NoLibrary would prove nothing about where the search looks.
    const std::string planted = BesideThisProgram(sysinfo::kOpenClLibrary);
    ASSERT_TRUE(CopyFileA(BesideThisProgram("kelpSim.dll").c_str(), planted.c_str(), FALSE));
    std::vector<std::string> versions;
    platform::GraphicsProbes& probes = platform::SystemGraphicsProbes();
    EXPECT_EQ(probes.OpenClPlatformVersions(sysinfo::kOpenClLibrary, 100, 256, &versions),
              platform::ProbeStatus::NoLibrary);
    // A full path matches only a module loaded from that very file, so null here means the planted
    // copy was not loaded.
    EXPECT_EQ(GetModuleHandleA(planted.c_str()), nullptr);
    DeleteFileA(planted.c_str());

    // Wine's own Direct3D 11 is there; without a display it makes no device.
    std::uint32_t level = 0;
    // Any status but NoLibrary passes, since the point is that the system directory's library was
    // found, not that a device could be made.
    const std::uint32_t levels[] = {platform::kFeatureLevel11_0, platform::kFeatureLevel10_0};
    EXPECT_NE(probes.Direct3D11FeatureLevel(levels, &level), platform::ProbeStatus::NoLibrary);
}

class SimulatedRows : public ComTest {
protected:
    // The library and both Enabled values must be in place before the driver is created. The last
    // check proves that the simulator was loaded from the installed path; otherwise the rows below
    // would be answered by something else.
    void SetUp() override {
        ComTest::SetUp();
        CreateDirectoryA("C:\\Corvane", nullptr);
        CreateDirectoryA("C:\\Corvane\\Simulator", nullptr);
        ASSERT_TRUE(CopyFileA(BesideThisProgram("kelpSim.dll").c_str(), kLibraryPath, FALSE));
        SetEnabled(HKEY_CURRENT_USER, 1);
        SetEnabled(HKEY_LOCAL_MACHINE, 1);
        ASSERT_EQ(CreateDriver(driver.out()), S_OK);
        ASSERT_NE(GetModuleHandleA(kLibraryPath), nullptr);
    }
    // Runs even when an assertion in SetUp fails, so the registry keys and the copied library do
    // not leak into later tests. The driver is released first, before the things it was set up
    // with are removed.
    void TearDown() override {
        driver.Reset();
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Corvane\\Simulator");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Simulator");
        DeleteFileA(kLibraryPath);
        ComTest::TearDown();
    }
    // The operation is named by GUID and by block size together, so the struct type passed in
    // selects the form of the answer. The GUID is copied because the interface takes a pointer to
    // a non-const one.
    template <typename Block>
    HRESULT Get(const GUID& operation, Block& block) {
        GUID guid = operation;
        return driver->GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    }
    template <typename Block>
    HRESULT Put(const GUID& operation, Block& block) {
        GUID guid = operation;
        return driver->PutDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    }

    Ref<IOVODriver> driver;
};

TEST_F(SimulatedRows, DriverVersionAdapterAndFamily) {
    OVO_DRIVER_VERSION_TEXT_DATA text{};
    ASSERT_EQ(Get(OVO_GUID_DRIVER_VERSION, text), S_OK);
    ASSERT_NE(text.text, nullptr);
    EXPECT_EQ(Narrow(text.text), "1512.3");
    // The text is a BSTR that now belongs to the caller, so the test has to free it.
    SysFreeString(text.text);

    // The same GUID as above with a different struct: the size alone makes the driver answer with
    // two numbers instead of a text.
    OVO_DRIVER_VERSION_DATA numbers{};
    ASSERT_EQ(Get(OVO_GUID_DRIVER_VERSION, numbers), S_OK);
    EXPECT_EQ(numbers.version, 1512u);
    EXPECT_EQ(numbers.revision, 3u);

    OVO_ADAPTER_NAME_DATA name{};
    ASSERT_EQ(Get(OVO_GUID_ADAPTER_NAME, name), S_OK);
    EXPECT_EQ(Narrow(reinterpret_cast<const wchar_t*>(name.name)), "Corvane(R) OVO Graphics 5500");

    OVO_ADAPTER_FAMILY_DATA family{};
    ASSERT_EQ(Get(OVO_GUID_ADAPTER_FAMILY, family), S_OK);
    EXPECT_EQ(family.familyCode, 16u);
}

TEST_F(SimulatedRows, MonitorDataBlockIsAnEdid) {
    // Wine's one display device maps to the simulated machine's first display
    // only through the driver; its display-device bit is the table's.
    OVO_DISPLAY_DEVICE_MASKS_DATA masks{};
    masks.request = 3;
    ASSERT_EQ(Get(OVO_GUID_DISPLAY_DEVICE_MASKS, masks), S_OK);
    EXPECT_EQ(masks.allDisplays, 0x3u);

    OVO_MONITOR_DATA_BLOCK_DATA edid{};
    // Bit 0 picks one display out of the two in the 0x3 mask above.
    edid.displayMask = 0x1;
    ASSERT_EQ(Get(OVO_GUID_MONITOR_DATA_BLOCK, edid), S_OK);
    const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    EXPECT_EQ(std::memcmp(edid.data, header, sizeof header), 0);
    // An EDID is made of 128-byte blocks, so 256 bytes are the base block and one extension.
    EXPECT_EQ(edid.length, 256);
    // All 128 bytes of an EDID block add up to 0 modulo 256, and the cast keeps the sum in one
    // byte. The header alone gives 6 * 255 = 1530, which is 250, so the other 120 bytes must add
    // up to 6 modulo 256.
    unsigned char sum = 0;
    for (std::size_t i = 0; i < 128; ++i) sum = static_cast<unsigned char>(sum + edid.data[i]);
    EXPECT_EQ(sum, 0) << "the block's checksum";
}

TEST_F(SimulatedRows, ParameterBackedSettingRoundTrips) {
    OVO_FEATURE_TEST_CONTROL_DATA control{};
    control.value = 0x5A5A;
    ASSERT_EQ(Put(OVO_GUID_FEATURE_TEST_CONTROL, control), S_OK);
    // A second, zeroed struct takes the answer, so 0x5A5A can only have come back from the driver
    // and not from the block that was sent.
    OVO_FEATURE_TEST_CONTROL_DATA read{};
    ASSERT_EQ(Get(OVO_GUID_FEATURE_TEST_CONTROL, read), S_OK);
    EXPECT_EQ(read.value, 0x5A5Au);

    OVO_POWER_SOURCE_DATA power{};
    ASSERT_EQ(Get(OVO_GUID_POWER_SOURCE, power), S_OK);
    EXPECT_EQ(power.sources, 3u);
}

}  // namespace
}  // namespace kelp::wine_tests
