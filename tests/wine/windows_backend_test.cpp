// The Windows backend of the platform interfaces against the real system
// calls: the translations the service relies on (predefined keys, size
// answers, last errors, handle values) rather than the calls themselves.
#include "platform/display_config.h"
#include "platform/registry_key.h"
#include "platform/win/handles.h"
#include "platform/win/windows_platform.h"
#include "tests/wine/wine_support.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace kelp::wine_tests {
namespace {

using namespace kelp::platform;

// The key lies under the current user, and everything below it is deleted after each test, so
// nothing worth keeping may be stored there.
constexpr char kTestKey[] = "Software\\Corvane\\KelpBackendTest";

// These tests call the platform interfaces directly and need no apartment, so the fixture does not
// build on ComTest.
class WindowsBackendTest : public ::testing::Test {
protected:
    // The cleanup uses the system call and not the registry interface under test, and it also runs
    // after a failed assertion. Most tests never create the key, so the result is ignored.
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }
    Platform& platform_ = win::SystemPlatform();
};

TEST_F(WindowsBackendTest, RegistryCreatesReadsEnumeratesAndDeletes) {
    Registry& registry = platform_.registry();
    RegKeyHandle key = 0;
    bool created = false;
    // One call creates the whole path, including the level \a in between, which is opened on its
    // own further down.
    ASSERT_EQ(registry.CreateKey(kHkeyCurrentUser, (std::string(kTestKey) + "\\a\\b").c_str(), kKeyAllAccess, &key,
                                 &created),
              kErrorSuccess);
    // This holds only if no earlier run left the key behind, which is why TearDown removes the
    // tree.
    EXPECT_TRUE(created);
    const std::string text = "OVODriver Class";
    // The size of a string value counts its terminator: 15 characters are stored as 16 bytes.
    ASSERT_EQ(registry.SetValue(key, "Text", kRegSz, text.c_str(), static_cast<std::uint32_t>(text.size() + 1)),
              kErrorSuccess);
    const std::uint32_t number = 0x1234ABCD;
    ASSERT_EQ(registry.SetValue(key, "Number", kRegDword, &number, sizeof number), kErrorSuccess);

    // Size first, then a buffer too small, then the value.
    std::uint32_t type = 0, size = 0;
    EXPECT_EQ(registry.QueryValue(key, "Text", &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(size, text.size() + 1);
    char small[4];
    size = sizeof small;
    // Four bytes cannot hold the 16 stored, so the call fails but still reports the full size. A
    // caller can then allocate and ask again.
    EXPECT_EQ(registry.QueryValue(key, "Text", &type, small, &size), kErrorMoreData);
    EXPECT_EQ(size, text.size() + 1);
    EXPECT_EQ(registry.QueryValue(key, "Missing", &type, nullptr, &size), kErrorFileNotFound);
    std::vector<std::string> names;
    std::string name;
    // The loop ends at the first answer other than success. Only the number of names is checked,
    // so the test does not depend on the order in which values are listed.
    for (std::uint32_t i = 0; registry.EnumValue(key, i, &name) == kErrorSuccess; ++i) names.push_back(name);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(registry.CloseKey(key), kErrorSuccess);

    const RegKey parent = RegKey::Open(registry, kHkeyCurrentUser, (std::string(kTestKey) + "\\a").c_str(), kKeyRead);
    ASSERT_TRUE(parent);
    EXPECT_EQ(registry.EnumSubKey(parent.handle(), 0, &name), kErrorSuccess);
    EXPECT_EQ(name, "b");
    // Index 0 was the only subkey, so index 1 must report the end of the list and not a general
    // failure.
    EXPECT_EQ(registry.EnumSubKey(parent.handle(), 1, &name), kErrorNoMoreItems);
    const RegKey again = RegKey::Open(registry, kHkeyCurrentUser, (std::string(kTestKey) + "\\a\\b").c_str(), kKeyRead);
    EXPECT_EQ(again.ReadDword("Number"), number);
    // The text read back equals the 15 characters written, so the stored terminator must not
    // become part of the string.
    EXPECT_EQ(again.ReadString("Text"), text);

    // The tree is deleted while parent and again still hold open handles, which the registry
    // permits.
    EXPECT_EQ(registry.DeleteTree(kHkeyCurrentUser, kTestKey), kErrorSuccess);
    EXPECT_EQ(registry.OpenKey(kHkeyCurrentUser, kTestKey, kKeyRead, &key), kErrorFileNotFound);
    // The variable still held the value of the handle closed earlier, so zero here shows that a
    // failed open clears its output.
    EXPECT_EQ(key, 0u);
}

TEST_F(WindowsBackendTest, PredefinedKeysReachTheirHives) {
    // HKCR and HKLM travel as their 32-bit values and must reach the hives.
    for (const RegKeyHandle root : {kHkeyClassesRoot, kHkeyLocalMachine}) {
        RegKeyHandle key = 0;
        // Each root is paired with a subkey that its own hive is known to have, so a successful
        // open shows that the root was translated.
        ASSERT_EQ(platform_.registry().OpenKey(root, root == kHkeyClassesRoot ? "CLSID" : "Software", kKeyRead, &key),
                  kErrorSuccess)
            << std::hex << root;
        platform_.registry().CloseKey(key);
    }
}

TEST_F(WindowsBackendTest, NamedMutexReportsWhetherItExisted) {
    KernelObjects& kernel = platform_.kernelObjects();
    ThreadState& thread = platform_.thread();
    const KernelHandle first = kernel.CreateMutex("KelpBackendTestMutex", false);
    ASSERT_NE(first, 0u);
    // Creating a mutex that exists also returns a valid handle; only the last error tells the two
    // cases apart. It has to be read before another call can replace it.
    EXPECT_NE(thread.GetLastError(), kErrorAlreadyExists);
    EXPECT_EQ(kernel.GrantEveryoneSynchronize(first), kErrorSuccess);
    const KernelHandle second = kernel.CreateMutex("KelpBackendTestMutex", false);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(thread.GetLastError(), kErrorAlreadyExists);
    // Neither creation asked for ownership, so a wait of zero gets the mutex at once. This thread
    // then owns it and has to release it before the handles are closed.
    EXPECT_EQ(kernel.WaitFor(second, 0), kWaitObject0);
    EXPECT_TRUE(kernel.ReleaseMutex(second));
    EXPECT_TRUE(kernel.CloseHandle(second));
    EXPECT_TRUE(kernel.CloseHandle(first));

    // With no event of that name yet, opening must fail with 0 and must not create one.
    EXPECT_EQ(kernel.OpenEvent("KelpBackendTestEvent", kEventAllAccess), 0u);
    // The event is manual-reset and starts unsignalled. Setting it through the opened handle and
    // waiting on this one shows that both refer to the same object.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "KelpBackendTestEvent");
    const KernelHandle opened = kernel.OpenEvent("KelpBackendTestEvent", kEventAllAccess);
    ASSERT_NE(opened, 0u);
    EXPECT_TRUE(kernel.SetEvent(opened));
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    kernel.CloseHandle(opened);
    CloseHandle(event);
}

// An access list of the administrators alone, or none at all.
HANDLE MutexWithAccessList(const char* name, PSID onlyAccount) {
    static std::vector<std::uint8_t> aclStorage;
    // The descriptor only points to the list, so the bytes must stay valid until CreateMutexA has
    // used them. The list needs 8 bytes of header plus 24 for an entry with the 16-byte
    // administrators SID, which fits well within 256.
    aclStorage.assign(256, 0);
    auto* acl = reinterpret_cast<PACL>(aclStorage.data());
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    if (onlyAccount != nullptr) {
        InitializeAcl(acl, static_cast<DWORD>(aclStorage.size()), ACL_REVISION);
        AddAccessAllowedAce(acl, ACL_REVISION, MUTEX_ALL_ACCESS, onlyAccount);
        SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    } else {
        // TRUE with a null pointer means that a list is present but null, which admits everyone.
        // An empty list would admit nobody, and FALSE as the second argument would bring in the
        // default list.
        SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    return CreateMutexA(&attributes, FALSE, name);
}

TEST_F(WindowsBackendTest, EveryoneEntryJoinsTheAccessListItFinds) {
    const WellKnownSid everyone = WellKnownSid::Everyone();
    const WellKnownSid admins = WellKnownSid::Administrators();
    KernelObjects& kernel = platform_.kernelObjects();

    HANDLE listed = MutexWithAccessList("KelpBackendTestListed", admins.get());
    ASSERT_NE(listed, nullptr);
    // Checks the starting point: without a real list, the entry expected below would have nothing
    // to join.
    ASSERT_FALSE(RightsOf(listed, admins.get()).nullDacl);
    EXPECT_EQ(kernel.GrantEveryoneSynchronize(win::FromHandle(listed)), kErrorSuccess);
    // Everyone may wait on the mutex and release it, and the exact comparison rules out further
    // rights such as changing the list.
    EXPECT_EQ(RightsOf(listed, everyone.get()).mask, static_cast<DWORD>(SYNCHRONIZE | MUTEX_MODIFY_STATE));
    // The entry that was there must survive the addition. Masking ignores further bits the system
    // may report.
    EXPECT_EQ(RightsOf(listed, admins.get()).mask & MUTEX_ALL_ACCESS, static_cast<DWORD>(MUTEX_ALL_ACCESS));
    CloseHandle(listed);

    // No list means every account has full access; narrowing it to the
    // Everyone entry would lock the next CreateMutexA out.
    HANDLE open = MutexWithAccessList("KelpBackendTestOpen", nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(kernel.GrantEveryoneSynchronize(win::FromHandle(open)), kErrorSuccess);
    EXPECT_TRUE(RightsOf(open, everyone.get()).nullDacl);
    CloseHandle(open);
}

TEST_F(WindowsBackendTest, LibrariesLoadOnlyByFullPath) {
    Modules& modules = platform_.modules();
    // The bare kernel32.dll is the telling case: the system's own search would find it, so a
    // refusal shows that the path is checked first. The others cover relative folders and an empty
    // path.
    for (const char* relative : {"kernel32.dll", "system32\\kernel32.dll", ".\\kelpSim.dll", ""}) {
        EXPECT_EQ(modules.LoadByPath(relative), 0u) << relative;
        EXPECT_EQ(platform_.thread().GetLastError(), kErrorInvalidParameter) << relative;
    }
    char system[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    // The returned length leaves out the terminator, so the string takes exactly the directory's
    // characters.
    const std::string full = std::string(system, length) + "\\kernel32.dll";
    const ModuleHandle kernel32 = modules.LoadByPath(full.c_str());
    ASSERT_NE(kernel32, 0u);
    EXPECT_NE(modules.Resolve(kernel32, "GetTickCount"), nullptr);
    EXPECT_EQ(modules.Resolve(kernel32, "NoSuchEntry"), nullptr);
    modules.Free(kernel32);

    // Bare names of system libraries go through this separate call, since LoadByPath refuses them.
    const ModuleHandle gdi32 = modules.LoadSystemLibrary("gdi32.dll");
    ASSERT_NE(gdi32, 0u);
    EXPECT_NE(modules.Resolve(gdi32, "CreateDCA"), nullptr);
    modules.Free(gdi32);
}

TEST_F(WindowsBackendTest, VersionErrorTextAndLocale) {
    OsVersion version;
    ASSERT_TRUE(platform_.systemInfo().GetVersion(&version));
    // Platform 2 is the NT family of Windows.
    EXPECT_EQ(version.platformId, 2u);
    EXPECT_GE(version.major, 5u);
    const std::string text = platform_.systemInfo().FormatError(kErrorFileNotFound);
    EXPECT_FALSE(text.empty());
    // System message texts normally end in a line break, which must be gone so the text can stand
    // inside a longer line.
    EXPECT_NE(text.back(), '\n');
    std::string country;
    ASSERT_TRUE(platform_.locale().SystemCountryCode(&country));
    ASSERT_FALSE(country.empty());
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold.
    for (const char c : country) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << country;
}

TEST_F(WindowsBackendTest, DisplayDevicesAndConfigurationOfTheSystem) {
    DisplayDevice device;
    ASSERT_TRUE(platform_.displayDevices().EnumDisplayDevice(0, &device));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // for \\.\DISPLAY.
    EXPECT_EQ(device.name.rfind("\\\\.\\DISPLAY", 0), 0u) << device.name;
    DisplayMode mode;
    ASSERT_TRUE(platform_.displayDevices().EnumDisplaySettings(device.name.c_str(), kEnumCurrentSettings, false, &mode));
    EXPECT_GT(mode.width, 0u);
    EXPECT_GT(mode.bitsPerPel, 0u);

    DisplayConfig& config = platform_.displayConfig();
    std::uint32_t pathCount = 0, modeCount = 0;
    ASSERT_EQ(config.GetBufferSizes(kQdcOnlyActivePaths, &pathCount, &modeCount), kErrorSuccess);
    ASSERT_GE(pathCount, 1u);
    std::vector<DisplayConfigPath> paths(pathCount);
    std::vector<DisplayConfigMode> modes(modeCount);
    std::uint32_t noRoom = 0, noModes = 0;
    // Zero capacities must be refused even though the buffers are real. Separate counters keep
    // pathCount and modeCount intact for the proper query that follows.
    EXPECT_NE(config.Query(kQdcOnlyActivePaths, &noRoom, paths.data(), &noModes, modes.data()), kErrorSuccess);
    ASSERT_EQ(config.Query(kQdcOnlyActivePaths, &pathCount, paths.data(), &modeCount, modes.data()), kErrorSuccess);
    EXPECT_TRUE(paths[0].flags & kPathActive);
    // The index is checked against the count the query returned before it is used, and a failure
    // stops the test ahead of the access.
    ASSERT_LT(paths[0].sourceModeIndex, modeCount);
    const DisplayConfigMode& source = modes[paths[0].sourceModeIndex];
    EXPECT_EQ(source.infoType, kModeInfoTypeSource);
    EXPECT_GT(source.width, 0u);
}

TEST_F(WindowsBackendTest, TraceValueSwitchesTheDebugOutputSink) {
    HKEY key = nullptr;
    // Opens the key or creates it if absent, so the test does not depend on the service having
    // been set up.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kServiceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD on = 1, off = 0;
    ASSERT_EQ(RegSetValueExA(key, kTraceValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on),
              ERROR_SUCCESS);
    EXPECT_TRUE(TraceSwitchOn(platform_.registry()));
    ASSERT_EQ(RegSetValueExA(key, kTraceValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off),
              ERROR_SUCCESS);
    EXPECT_FALSE(TraceSwitchOn(platform_.registry()));
    RegDeleteValueA(key, kTraceValue);
    RegCloseKey(key);
    // With the value deleted, the switch must read as off, the same as an explicit 0.
    EXPECT_FALSE(TraceSwitchOn(platform_.registry()));

    EXPECT_FALSE(win::NewDebugOutputTrace(false)->enabled());
    const std::unique_ptr<Trace> sink = win::NewDebugOutputTrace(true);
    ASSERT_TRUE(sink->enabled());
    const std::uint64_t start = sink->Now();
    Sleep(5);
    // Five milliseconds of sleep must show as at least 4,000,000 units, so the clock counts
    // nanoseconds. The bound leaves one millisecond for timer granularity.
    EXPECT_GE(sink->Now() - start, 4000000u);

    // Writing a record leaves the last error of the traced call alone.
    EscapeTraceRecord escape;
    escape.code = 19;
    escape.size = 146;
    escape.status = static_cast<std::int32_t>(0xC0000001u);
    escape.lastError = 1450;
    DisplayConfigTraceRecord query;
    query.paths.resize(2);
    query.modes.resize(3);
    // Set directly before the two records, so any change seen afterwards comes from writing them.
    SetLastError(1450);
    sink->Record(escape);
    sink->Record(query);
    EXPECT_EQ(GetLastError(), 1450u);
}

TEST_F(WindowsBackendTest, ThunksWithoutAnEntryFailWithoutACall) {
    KernelThunks& thunks = platform_.kernelThunks();
    // A value other than zero, so the check below shows that the failed call cleared it.
    AdapterHandle adapter = 7;
    EXPECT_EQ(thunks.OpenAdapterFromHdc(nullptr, 0, &adapter), kStatusUnsuccessful);
    EXPECT_EQ(adapter, 0u);
    std::uint32_t data = 0;
    EXPECT_EQ(thunks.Escape(nullptr, 1, &data, sizeof data), kStatusUnsuccessful);
    EXPECT_EQ(thunks.CloseAdapter(nullptr, 1), kStatusUnsuccessful);
}

}  // namespace
}  // namespace kelp::wine_tests
