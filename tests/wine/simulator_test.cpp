// The simulator library loaded by the registered service, and the driver
// answers of its machines as a caller sees them.
#include "kelpdev/operations.h"
#include "platform/win/security.h"
#include "tests/wine/simulator_library.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <string>

namespace kelp::wine_tests {
namespace {

TEST_F(SimulatorTest, EnabledOneLoadsTheLibraryForTheObjectsLife) {
    SetEnabled(1);
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    EXPECT_TRUE(SimulatorLoaded());
    HMODULE library = GetModuleHandleA(kLibraryPath);
    ASSERT_NE(library, nullptr);
    // Both functions are looked up by plain name, so the library has to export them undecorated.
    EXPECT_NE(GetProcAddress(library, "DoEsc"), nullptr);
    EXPECT_NE(GetProcAddress(library, "SetCurrConfigSim"), nullptr);
    // Drops the only driver object, and the library must be unloaded with it. The library handle
    // above is no longer valid after this.
    driver.Reset();
    EXPECT_FALSE(SimulatorLoaded());
}

// Catalog row 60 (a driver parameter by category and name): category 1
// names the first display's parameters, "Display1_" + name.
TEST_F(SimulatorTest, EscapesAreAnsweredByTheLibrarysMachine) {
    constexpr char kProbeMachine[] = "C:\\Corvane\\Simulator\\probe.json";
    {
        // The inner scope closes the stream, so the whole file is on disk before a driver object
        // reads it.
        std::ofstream out(kProbeMachine);
        out << R"({"name": "probe", "driver": {"parameters": [{"name": "Display1_WineProbe", "value": "0x1234ABCD"}]}})";
    }
    struct Case {
        const char* machineFile;  // null: the library's built-in machine
        const char16_t* name;
        std::uint32_t value;
    };
    // The order matters. The first row relies on no MachineFile being set, and nothing removes the
    // value between rows, so a row with a null file placed after the second would still get the
    // probe machine.
    const Case cases[] = {
        {nullptr, u"DisplayFlags", 0x0000203C},
        {kProbeMachine, u"WineProbe", 0x1234ABCD},
    };
    for (const Case& c : cases) {
        SetEnabled(1);
        if (c.machineFile != nullptr) SetMachineFile(c.machineFile);
        // Released at the end of each pass, so the next object loads the library afresh and picks
        // up the new machine file.
        Ref<IOVODriver> driver;
        ASSERT_EQ(CreateDriver(driver.out()), S_OK);
        ASSERT_TRUE(SimulatorLoaded());

        // The request as raw bytes: the category at offset 24, the UTF-16 name from 28 and the
        // answer at 548. That leaves 520 bytes, or 260 characters, for the name, and the zeros
        // already in the block end it.
        unsigned char block[560] = {};
        const std::uint32_t category = 1;
        std::memcpy(block + 24, &category, 4);
        // Copies two bytes per character: the first goes to offset 28, the second to 30, and so
        // on.
        for (std::size_t i = 0; c.name[i] != 0; ++i) std::memcpy(block + 28 + 2 * i, &c.name[i], 2);
        GUID guid = OVO_GUID_DRIVER_PARAMETER;
        ASSERT_EQ(driver->GetDeviceData(&guid, sizeof block, block), S_OK) << std::hex << c.value;
        EXPECT_EQ(block[0], 0);
        std::uint32_t value = 0;
        // Copied out instead of read through a cast pointer, as a byte array promises no alignment
        // for a 32-bit value.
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
    // Returns a reference of its own to the record description, which Ref releases. This only
    // works for an array created with record information.
    ASSERT_EQ(SafeArrayGetRecordInfo(array, info.out()), S_OK);
    GUID recordGuid{};
    ASSERT_EQ(info->GetGuid(&recordGuid), S_OK);
    EXPECT_TRUE(IsEqualGUID(recordGuid, GUID_OVO_PATH_INFO));
    ULONG recordSize = 0;
    ASSERT_EQ(info->GetSize(&recordSize), S_OK);
    // The type library's size must equal the C++ size. Otherwise paths[1] below would point into
    // the wrong place in the array's data.
    EXPECT_EQ(recordSize, sizeof(OVO_PATH_INFO));
    LONG upper = -1;
    ASSERT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    // The upper bound is inclusive, so 1 means two elements. It is an ASSERT because paths[1] is
    // read next.
    ASSERT_EQ(upper, 1);

    OVO_PATH_INFO* paths = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&paths)), S_OK);
    // Both records are copied while the array is locked; the pointer may not be used after
    // SafeArrayUnaccessData. The lock also has to be gone before SafeArrayDestroy, which refuses a
    // locked array.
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

// A hub on DisplayPort output B with a monitor behind it: the tree comes back
// as branch and leaf records the caller reads with the system's OLE
// Automation, and the leaf's name and the choice of leaves travel through
// the library too (the choice with a size the payload states itself).
TEST_F(SimulatorTest, DisplayPortTreeTravelsAsRecordArrays) {
    constexpr char kHubMachine[] = "C:\\Corvane\\Simulator\\hub.json";
    {
        std::ofstream out(kHubMachine);
        // One port with one branch and one leaf. The leaf does not say whether it is active, and
        // its address has eight bytes; the checks below depend on both.
        out << R"({"name": "hub", "driver": {"dpTopology": {"ports": [{"type": 12,
                  "branches": [{"links": 1, "address": [], "parent": "0xFFFFFFFF"}],
                  "leaves": [{"links": 2, "address": [3, 4, 5, 6, 7, 8, 9, 10], "parent": 0, "inBuiltBranch": true,
                              "name": "CV-2710"}]}]}}})";
    }
    SetEnabled(1);
    SetMachineFile(kHubMachine);
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    ASSERT_TRUE(SimulatorLoaded());

    OVO_GET_DP_TOPOLOGY topology{};
    ASSERT_EQ(driver->GetCompleteDPTopology(OVO_GUID_DP_TOPOLOGY, &topology, 1), S_OK);
    EXPECT_EQ(topology.ErrorInfo.ErrorOccured, 0);
    ASSERT_EQ(topology.ulNumValidPorts, 1u);
    // A reference, so port.Branches and port.Leaves are the arrays in topology itself, and the
    // test has to destroy them.
    OVO_DP_TOPOLOGY& port = topology.topologyList[0];
    EXPECT_EQ(port.ePortType, INT_DP_B);
    ASSERT_EQ(port.ulNumBranches, 1u);
    ASSERT_EQ(port.ulNumLeaves, 1u);

    // Puts both arrays through the same checks: the kind of record they hold, the element size and
    // the bounds.
    const struct {
        SAFEARRAY* array;
        const GUID& record;
        ULONG size;
    } arrays[] = {{port.Branches, GUID_OVO_DP_TOPOLOGY_BRANCH, sizeof(OVO_DP_TOPOLOGY_BRANCH)},
                  {port.Leaves, GUID_OVO_DP_TOPOLOGY_LEAF, sizeof(OVO_DP_TOPOLOGY_LEAF)}};
    for (const auto& a : arrays) {
        ASSERT_NE(a.array, nullptr);
        Ref<IRecordInfo> info;
        ASSERT_EQ(SafeArrayGetRecordInfo(a.array, info.out()), S_OK);
        GUID guid{};
        ASSERT_EQ(info->GetGuid(&guid), S_OK);
        EXPECT_TRUE(IsEqualGUID(guid, a.record));
        EXPECT_EQ(SafeArrayGetElemsize(a.array), a.size);
        // Starts at -1 so that a bound the call did not write cannot pass for the expected 0.
        // Bounds of 0 and 0 mean exactly one element, matching the counts above.
        LONG lower = -1;
        LONG upper = -1;
        EXPECT_EQ(SafeArrayGetLBound(a.array, 1, &lower), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(a.array, 1, &upper), S_OK);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, 0);
    }
    // Through the data: the nested address record is what matters here.
    OVO_DP_TOPOLOGY_BRANCH* branches = nullptr;
    ASSERT_EQ(SafeArrayAccessData(port.Branches, reinterpret_cast<void**>(&branches)), S_OK);
    const OVO_DP_TOPOLOGY_BRANCH branch = branches[0];
    ASSERT_EQ(SafeArrayUnaccessData(port.Branches), S_OK);
    EXPECT_EQ(branch.RelativeAddress.ucTotalLinkCount, 1);
    // The value given in the JSON comes back unchanged. The leaf's parent is 0, the index of this
    // only branch.
    EXPECT_EQ(branch.ulParentBranchIndex, 0xFFFFFFFFu);
    OVO_DP_TOPOLOGY_LEAF* leaves = nullptr;
    ASSERT_EQ(SafeArrayAccessData(port.Leaves, reinterpret_cast<void**>(&leaves)), S_OK);
    const OVO_DP_TOPOLOGY_LEAF leaf = leaves[0];
    ASSERT_EQ(SafeArrayUnaccessData(port.Leaves), S_OK);
    EXPECT_EQ(leaf.RelativeAddress.ucTotalLinkCount, 2);
    const BYTE expected[8] = {3, 4, 5, 6, 7, 8, 9, 0};  // the eighth byte does not travel
    EXPECT_EQ(std::memcmp(leaf.RelativeAddress.ucAddress, expected, 8), 0);
    EXPECT_EQ(leaf.ulParentBranchIndex, 0u);
    EXPECT_EQ(leaf.bHasInBuiltBranch, 1);
    // The JSON leaves this out, so an active display is the library's default. The switch-off
    // below therefore makes a real change.
    EXPECT_EQ(leaf.bActiveDisplay, 1);

    // Asks for one leaf's name by sending the port type and the leaf record as read; the answer is
    // written into the same record.
    OVO_GET_DP_LEAF_NAME name{};
    name.ePortType = port.ePortType;
    name.leaf = leaf;
    ASSERT_EQ(driver->GetLeafDeviceNames(OVO_GUID_DP_TOPOLOGY, &name), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(name.leaf.ucMonitorName), "CV-2710");

    // The monitor switched off, then read back.
    leaves = nullptr;
    ASSERT_EQ(SafeArrayAccessData(port.Leaves, reinterpret_cast<void**>(&leaves)), S_OK);
    // Edits the array in place, since that array is what the Put hands over. The copy in leaf
    // still says 1.
    leaves[0].bActiveDisplay = 0;
    ASSERT_EQ(SafeArrayUnaccessData(port.Leaves), S_OK);
    OVO_SET_DP_TOPOLOGY set{};
    set.ePortType = port.ePortType;
    set.ulNumLeaves = 1;
    // Lends the array to the call. The test still owns it and destroys it once, after both Puts.
    set.Leaves = port.Leaves;
    ASSERT_EQ(driver->SetDPTopology(OVO_GUID_DP_TOPOLOGY, &set), S_OK);
    EXPECT_EQ(set.ErrorInfo.ErrorOccured, 0);
    // Claims two leaves while the array holds one. The call must refuse this both in its result
    // and in ErrorInfo, and not read past the end.
    set.ulNumLeaves = 2;
    EXPECT_EQ(driver->SetDPTopology(OVO_GUID_DP_TOPOLOGY, &set), E_INVALIDARG);
    EXPECT_EQ(set.ErrorInfo.ErrorOccured, 1);
    EXPECT_EQ(SafeArrayDestroy(port.Branches), S_OK);
    EXPECT_EQ(SafeArrayDestroy(port.Leaves), S_OK);

    // A new Get brings new arrays, so the 0 found here comes from the library and not from the
    // array edited above.
    OVO_GET_DP_TOPOLOGY again{};
    ASSERT_EQ(driver->GetCompleteDPTopology(OVO_GUID_DP_TOPOLOGY, &again, 1), S_OK);
    ASSERT_EQ(again.ulNumValidPorts, 1u);
    leaves = nullptr;
    ASSERT_EQ(SafeArrayAccessData(again.topologyList[0].Leaves, reinterpret_cast<void**>(&leaves)), S_OK);
    EXPECT_EQ(leaves[0].bActiveDisplay, 0);
    ASSERT_EQ(SafeArrayUnaccessData(again.topologyList[0].Leaves), S_OK);
    EXPECT_EQ(SafeArrayDestroy(again.topologyList[0].Branches), S_OK);
    EXPECT_EQ(SafeArrayDestroy(again.topologyList[0].Leaves), S_OK);
    // The driver is released before the file describing its machine is removed.
    driver.Reset();
    DeleteFileA(kHubMachine);
}

// Row 8 Put through the registered object: the library's SetCurrConfigSim
// applies the topology in place of the operating system, and a Get that
// follows reads it back from the library's driver.
TEST_F(SimulatorTest, AConfigurationPutIsAppliedByTheLibraryAndReadBack) {
    SetEnabled(1);
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    ASSERT_TRUE(SimulatorLoaded());
    GUID guid = OVO_GUID_DISPLAY_CONFIG;

    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = OVO_OPMODE_SINGLE;
    // Selects the second display, the one with target 0x2 in the configuration test. The other
    // paths stay zero, so this is a setup with one display.
    config.paths[0].displayBit = 0x2;
    config.paths[0].width = 1024;
    config.paths[0].height = 768;
    config.paths[0].refreshRate = 75;
    config.paths[0].colorDepth = 32;
    config.rotation[0] = OVO_ROTATION_NONE;
    ASSERT_EQ(driver->PutDeviceData(&guid, sizeof config, reinterpret_cast<unsigned char*>(&config)), S_OK);
    EXPECT_EQ(config.header.ErrorOccured, 0);
    EXPECT_EQ(config.tvSettingsValid, 0u);

    // A separate zeroed block, so the values checked below come from the Get and not from what was
    // sent.
    OVO_DISPLAY_CONFIG now{};
    ASSERT_EQ(driver->GetDeviceData(&guid, sizeof now, reinterpret_cast<unsigned char*>(&now)), S_OK);
    EXPECT_EQ(now.operatingMode, static_cast<ULONG>(OVO_OPMODE_SINGLE));
    EXPECT_EQ(now.paths[0].displayBit, 0x2u);
    EXPECT_EQ(now.paths[0].width, 1024);
    EXPECT_EQ(now.paths[0].height, 768);
    EXPECT_EQ(now.paths[0].refreshRate, 75);
    EXPECT_EQ(now.paths[1].displayBit, 0u);

    // A mode the monitor cannot show is refused, and nothing changes.
    config.paths[0].width = 1920;
    config.paths[0].height = 1200;
    EXPECT_EQ(driver->PutDeviceData(&guid, sizeof config, reinterpret_cast<unsigned char*>(&config)), E_FAIL);
    ASSERT_EQ(driver->GetDeviceData(&guid, sizeof now, reinterpret_cast<unsigned char*>(&now)), S_OK);
    EXPECT_EQ(now.paths[0].width, 1024);
}

// The machine-wide switch is 1 from SetUp, so only the user's value decides. Trying 2 shows that
// the value is compared with 1, not merely tested for being nonzero.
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
    // Either property makes the process count as privileged, so the test fits itself to the
    // account it runs under.
    const bool privileged = token.elevated || token.serviceAccount;
    // The test needs a folder that others may change. If it were administrators' alone, the
    // library would load without the machine-wide switch and the check below would mean nothing.
    ASSERT_FALSE(platform::win::SystemSecurity().WritableByAdministratorsOnly("C:\\Corvane\\Simulator"));
    SetEnabled(1);
    SetMachineEnabled(0);
    {
        Ref<IOVODriver> driver;
        ASSERT_EQ(CreateDriver(driver.out()), S_OK);
        // With the user's switch on and the machine's off, the library loads only in a process
        // without privileges.
        EXPECT_EQ(SimulatorLoaded(), !privileged) << "elevated " << token.elevated << ", service " << token.serviceAccount;
    }
    // The first driver is gone by now because its scope has ended. Otherwise a library it had
    // loaded could still be there and make the last check pass by itself.
    SetMachineEnabled(1);
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    EXPECT_TRUE(SimulatorLoaded());
}

TEST_F(SimulatorTest, MissingLibraryStillGivesAWorkingObject) {
    SetEnabled(1);
    // Done before any driver exists, so the file is not in use. TearDown's own delete then finds
    // nothing, which it ignores.
    ASSERT_TRUE(DeleteFileA(kLibraryPath));
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    EXPECT_FALSE(SimulatorLoaded());
    GUID unknown{};
    unsigned char block[32] = {};
    // Shows that the object still handles calls: an operation it does not know gets the specific
    // error for that, although the library is absent.
    EXPECT_EQ(driver->GetDeviceData(&unknown, sizeof block, block), E_UNSUPPORTED_OPERATION);
}

// The library's default machine has DDC/CI monitors and keeps gamma ramps:
// a ramp written is read back, and a brightness set over DDC/CI is what the
// monitor then reports, through the registered service as any caller sees it.
TEST_F(SimulatorTest, GammaRampAndMonitorBrightnessTravelThroughTheLibrary) {
    SetEnabled(1);
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    ASSERT_TRUE(SimulatorLoaded());

    OVO_GAMMA_RAMP_DATA put{};
    put.displayBit = 0x2;
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < kOvoGammaRampEntries; ++i) put.ramp[c][i] = static_cast<std::uint16_t>(i * 100 + c);
    }
    GUID gamma = OVO_GUID_GAMMA_RAMP;
    ASSERT_EQ(driver->PutDeviceData(&gamma, sizeof put, reinterpret_cast<unsigned char*>(&put)), S_OK);
    EXPECT_EQ(put.header.ErrorOccured, 0);
    OVO_GAMMA_RAMP_DATA get{};
    get.displayBit = 0x2;
    ASSERT_EQ(driver->GetDeviceData(&gamma, sizeof get, reinterpret_cast<unsigned char*>(&get)), S_OK);
    EXPECT_EQ(get.header.ErrorOccured, 0);
    EXPECT_EQ(std::memcmp(get.ramp, put.ramp, sizeof get.ramp), 0);

    GUID monitor = OVO_GUID_MONITOR_I2C_TRANSACTION;
    const auto transact = [&](std::initializer_list<std::uint8_t> bytes, std::uint32_t readCount) {
        OVO_MONITOR_I2C_TRANSACTION_DATA block{};
        block.displayBit = 0x2;
        block.address = kOvoDdcCiAddress;
        block.registerAddress = kOvoDdcCiHostAddress;
        block.writeCount = static_cast<std::uint32_t>(bytes.size());
        block.readCount = readCount;
        std::copy(bytes.begin(), bytes.end(), block.data);
        EXPECT_EQ(driver->PutDeviceData(&monitor, sizeof block, reinterpret_cast<unsigned char*>(&block)), S_OK);
        EXPECT_EQ(block.header.ErrorOccured, 0);
        return block;
    };
    (void)transact({0x84, 0x03, 0x10, 0x00, 40}, 0);  // Set VCP brightness 40
    (void)transact({0x82, 0x01, 0x10}, 0);            // Get VCP brightness
    const OVO_MONITOR_I2C_TRANSACTION_DATA reply = transact({}, 11);
    EXPECT_EQ(reply.data[0], 0x6E);
    EXPECT_EQ(reply.data[2], 0x02);
    EXPECT_EQ(reply.data[4], 0x10);
    EXPECT_EQ(reply.data[8] << 8 | reply.data[9], 40);
    EXPECT_EQ(reply.data[6] << 8 | reply.data[7], 100);
}

// The library's "stereo" machine: a 3D monitor (bit 0x100) beside one
// without 3D. Its 3D modes come back as the driver lists them, and 3D
// switched on and then off leaves the monitor in the mode and scaling it had,
// which the service kept in the library's driver parameter store meanwhile.
TEST_F(SimulatorTest, Stereo3dModesAndSwitchingTravelThroughTheLibrary) {
    constexpr std::uint32_t kStereoBit = 0x100;
    SetEnabled(1);
    SetMachineFile("stereo");
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    ASSERT_TRUE(SimulatorLoaded());
    GUID modesGuid = OVO_GUID_S3D_MODES;
    GUID switchGuid = OVO_GUID_S3D_SWITCH;
    GUID configGuid = OVO_GUID_DISPLAY_CONFIG;
    const auto modes = [&](std::uint32_t bit) {
        OVO_S3D_MODES_DATA block{};
        block.displayBit = bit;
        EXPECT_EQ(driver->GetDeviceData(&modesGuid, sizeof block, reinterpret_cast<unsigned char*>(&block)), S_OK);
        return block;
    };
    const auto turn = [&](std::uint32_t bit, bool on, std::uint32_t width, std::uint32_t height, std::uint32_t rate) {
        OVO_S3D_SWITCH_DATA block{};
        block.displayBit = bit;
        block.on = on ? 1 : 0;
        block.format = OVO_S3D_FORMAT_NONE;
        block.width = width;
        block.height = height;
        block.refreshRate = rate;
        block.colorDepth = 32;
        EXPECT_EQ(driver->PutDeviceData(&switchGuid, sizeof block, reinterpret_cast<unsigned char*>(&block)), S_OK);
        return block;
    };
    const auto current = [&] {
        OVO_DISPLAY_CONFIG config{};
        EXPECT_EQ(driver->GetDeviceData(&configGuid, sizeof config, reinterpret_cast<unsigned char*>(&config)), S_OK);
        return config;
    };

    const OVO_S3D_MODES_DATA list = modes(kStereoBit);
    EXPECT_EQ(list.header.ErrorOccured, 0);
    EXPECT_EQ(list.formatInForce, OVO_S3D_FORMAT_NONE);
    ASSERT_EQ(list.count, 5u);
    EXPECT_EQ(list.modes[2].width, 1920u);
    EXPECT_EQ(list.modes[2].height, 1080u);
    EXPECT_EQ(list.modes[2].refreshRate, 24u);
    EXPECT_EQ(list.modes[2].colorDepth, 32u);
    EXPECT_EQ(list.modes[2].formatValues[0], 2u);
    EXPECT_EQ(list.modes[2].formatValues[1], 1u);

    const OVO_DISPLAY_CONFIG before = current();
    ASSERT_EQ(before.paths[0].displayBit, kStereoBit);
    ASSERT_EQ(before.paths[0].refreshRate, 60);
    ASSERT_EQ(before.scaling[0], static_cast<std::uint32_t>(OVO_SCALING_ASPECT_RATIO));

    const OVO_S3D_SWITCH_DATA on = turn(kStereoBit, true, 1920, 1080, 120);
    EXPECT_EQ(on.header.ErrorOccured, 0);
    EXPECT_EQ(on.scaling, static_cast<std::uint32_t>(OVO_SCALING_FULL_SCREEN)) << "the scaling the driver asks for";
    const OVO_DISPLAY_CONFIG in3d = current();
    EXPECT_EQ(in3d.paths[0].refreshRate, 120);
    EXPECT_EQ(in3d.scaling[0], static_cast<std::uint32_t>(OVO_SCALING_FULL_SCREEN));
    EXPECT_EQ(modes(kStereoBit).formatInForce, 1u);

    const OVO_S3D_SWITCH_DATA off = turn(kStereoBit, false, 0, 0, 0);
    EXPECT_EQ(off.header.ErrorOccured, 0);
    EXPECT_EQ(off.format, 1u) << "the format that was in force";
    const OVO_DISPLAY_CONFIG after = current();
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after.paths[i].displayBit, before.paths[i].displayBit);
        EXPECT_EQ(after.paths[i].width, before.paths[i].width);
        EXPECT_EQ(after.paths[i].height, before.paths[i].height);
        EXPECT_EQ(after.paths[i].refreshRate, before.paths[i].refreshRate);
        EXPECT_EQ(after.scaling[i], before.scaling[i]);
    }
    EXPECT_EQ(modes(kStereoBit).formatInForce, OVO_S3D_FORMAT_NONE);

    // A display the configuration does not hold is no target of either row.
    const OVO_S3D_MODES_DATA none = modes(0x200);
    EXPECT_EQ(none.header.ErrorOccured, 1);
    EXPECT_EQ(none.header.ExtendedError, OVOERROR_S3D_STATUS_INVALID_TARGET);
    const OVO_S3D_SWITCH_DATA refused = turn(0x200, true, 0, 0, 0);
    EXPECT_EQ(refused.header.ErrorOccured, 1);
    EXPECT_EQ(refused.header.ExtendedError, OVOERROR_S3D_STATUS_INVALID_TARGET);
}

}  // namespace
}  // namespace kelp::wine_tests
