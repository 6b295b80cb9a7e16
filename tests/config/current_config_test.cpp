// The configuration read: operation index 8, GetCurrentSystemConfig and
// FreePathInfo, the desktop position of index 110, against the shipped
// machines and against driver answers a test writes itself.
#include "config/current_config.h"

#include "config/topology.h"
#include "kelpdev/operations.h"
#include "platform/record_arrays.h"
#include "tests/support/fixture.h"
#include "wire/byte_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kelp::config {

using platform::ArrayData;
using platform::RecordArrayElements;
namespace {

using testing::ComPtr;

constexpr std::uint32_t kUid1 = 0x01000100;  // bit 0x1 on the default machine
constexpr std::uint32_t kUid2 = 0x01000200;  // bit 0x2

// Reads the current configuration through two interfaces, the fixed block (Read) and the
// structured method that returns an array of paths (System), and compares both with a simulated
// machine. A test picks a machine with Use, edits it if needed, and then calls Open to create the
// driver. AnswerTopology replaces the driver's own topology with one written by the test, usually
// built by Topology. Arrays returned by System belong to the test, which destroys them.
class CurrentConfigTest : public testing::DriverTest {
protected:
    // Replaces the whole machine, and with it any edits or scripted answers made so far, so it
    // comes first, ahead of Open.
    void Use(const char* name) { machine = sim::Machine::Named(name); }

    void Open() {
        driver = NewDriver();
        ASSERT_TRUE(driver);
    }

    // Reaches the implementation behind the interface pointer, for tests that set its flags, look
    // at the path array it keeps, or call the configuration functions directly.
    config::Context ctx() { return Impl(driver.p); }

    HRESULT Read(OVO_DISPLAY_CONFIG* config) {
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        return driver->GetDeviceData(&guid, sizeof *config, reinterpret_cast<unsigned char*>(config));
    }

    // Expects args to hold no path array from an earlier call. On success the new array is the
    // caller's to destroy, separately from the copy the driver keeps for FreePathInfo.
    HRESULT System(OVO_GET_CURRCONFIG_ARGS* args) {
        return driver->GetCurrentSystemConfig(OVO_GUID_CURRENT_SYSTEM_CONFIG, args);
    }

    // The paths of the caller's array, copied out.
    static std::vector<OVO_PATH_INFO> PathsOf(const OVO_GET_CURRCONFIG_ARGS& args) {
        std::vector<OVO_PATH_INFO> paths;
        ULONG count = 0;
        // An array that is missing or does not hold OVO_PATH_INFO records gives an empty list, so
        // callers assert the size before they index it.
        if (!RecordArrayElements(args.systemTopology.pSafePathInfo, sizeof(OVO_PATH_INFO), &count)) return paths;
        ArrayData data(args.systemTopology.pSafePathInfo);
        const auto* first = static_cast<const OVO_PATH_INFO*>(data.data());
        // The copies stay valid after the caller destroys the array.
        paths.assign(first, first + count);
        return paths;
    }

    // Makes the driver answer escape 0x59 with `topology`.
    void AnswerTopology(const DriverTopology& topology, std::uint32_t status = 0) {
        CurrentTopologyWire answer{CurrentTopologyWire::kCode, status, topology};
        std::vector<std::uint8_t> bytes(sizeof answer);
        std::memcpy(bytes.data(), &answer, sizeof answer);
        machine->kmd.AnswerWith(CurrentTopologyWire::kCode, std::move(bytes), false);
    }

    // Fills all three records whatever the count says, so a count above three claims records that
    // do not exist. Each record has its own uid, ordinal and width (1024, 1124, 1224), which shows
    // in the result which record a path came from.
    static DriverTopology Topology(std::uint32_t count, std::uint32_t s0, std::uint32_t s1, std::uint32_t s2,
                                   std::uint32_t layout = 0) {
        DriverTopology topology{};
        topology.pathCount = count;
        topology.collageLayout = layout;
        const std::uint32_t sources[3] = {s0, s1, s2};
        const std::uint32_t uids[3] = {kUid1, kUid2, 0x01000300};
        for (std::uint32_t i = 0; i < 3; ++i) {
            DriverPath& path = topology.paths[i];
            path.sourceId = sources[i];
            path.uid = uids[i];
            // Ordinals count from 1, and the reader uses them to choose the slot a path is placed
            // in.
            path.ordinal = i + 1;
            path.mode.width = static_cast<std::uint16_t>(1024 + 100 * i);
            path.mode.height = 768;
            path.mode.colorFormat = 4;
            path.mode.refreshRate = 60;
            path.mode.scanOrder = kScanOrderProgressive;
            path.mode.rotation = kRotationNone;
        }
        return topology;
    }

    ComPtr<IOVODriver> driver;
};

TEST_F(CurrentConfigTest, SingleLaptopPanel) {
    Use("laptop");
    Open();
    OVO_DISPLAY_CONFIG config{};
    ASSERT_EQ(Read(&config), S_OK);
    EXPECT_EQ(config.header.ErrorOccured, 0);
    EXPECT_EQ(config.operatingMode, kOpModeSingle);
    const OVO_DISPLAY_CONFIG_PATH& path = config.paths[0];
    EXPECT_EQ(path.displayBit, 0x1000u);  // a built-in panel
    EXPECT_EQ(path.width, 1920);
    EXPECT_EQ(path.height, 1080);
    EXPECT_EQ(path.refreshRate, 60);
    EXPECT_EQ(path.colorDepth, 32);
    EXPECT_EQ(path.interlaced, 0);
    EXPECT_EQ(path.left, 0);
    EXPECT_EQ(path.right, 1920);
    EXPECT_EQ(path.bottom, 1080);
    EXPECT_EQ(config.rotation[0], kRotationNone);
    EXPECT_EQ(config.scaling[0], kScalingAspectRatio);
    EXPECT_EQ(config.paths[1].displayBit, 0u);

    OVO_GET_CURRCONFIG_ARGS args{};
    ASSERT_EQ(System(&args), S_OK);
    EXPECT_EQ(args.systemTopology.dwNumOfPaths, 1u);
    EXPECT_EQ(args.systemTopology.dwOpMode, kOpModeSingle);
    EXPECT_EQ(args.systemTopology.bIsIDDCRotSupported, 1);
    const auto paths = PathsOf(args);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].eImpOrdinal, OVO_Primary);
    EXPECT_EQ(paths[0].dwSourceId, 0u);
    // The target id given to callers is the display bit, the same value as displayBit in the
    // block, and not the driver's uid.
    EXPECT_EQ(paths[0].dwTargetId, 0x1000u);
    EXPECT_EQ(paths[0].iRight, 1920);
    SafeArrayDestroy(args.systemTopology.pSafePathInfo);
    // The caller's array is already gone, but the driver still holds its own copy. FreePathInfo
    // releases that copy and clears the pointer.
    EXPECT_EQ(driver->FreePathInfo(), S_OK);
    EXPECT_EQ(ctx().config().pathList, nullptr);
}

// Every arrangement the driver can report, read through both interfaces.
TEST_F(CurrentConfigTest, OperatingModesOfDriverTopologies) {
    struct Case {
        DriverTopology topology;
        std::uint32_t mode;
        std::uint32_t paths;  // configured paths in the block
    };
    // The path count, the sources and the layout together decide the mode. Two paths with sources
    // 0 and 1 are extended, with 0 and 0 a clone, and the same 0 and 0 with layout 1 a collage.
    // Two kNoSource values are also equal, but must not be taken for a clone.
    const Case cases[] = {
        {Topology(2, 0, 1, 0), kOpModeExtended, 2},
        {Topology(2, 0, 0, 0), kOpModeClone, 2},
        {Topology(2, kNoSource, kNoSource, 0), kOpModeDualNoSource, 2},
        {Topology(2, 0, 0, 0, 1), kOpModeCollage2Layout1, 2},
        {Topology(3, 0, 1, 2), kOpModeExtended3, 3},
        {Topology(3, 0, 0, 0), kOpModeClone3, 3},
        {Topology(3, 0, 0, 0, 2), kOpModeCollage3Layout2, 3},
        // Exactly two equal sources fit no arrangement: nothing but the
        // header and the layout is filled.
        {Topology(3, 0, 0, 1), 0, 0},
        {Topology(0, 0, 0, 0), 0, 0},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        AnswerTopology(c.topology);
        OVO_DISPLAY_CONFIG config{};
        ASSERT_EQ(Read(&config), S_OK);
        EXPECT_EQ(config.operatingMode, c.mode);
        for (std::uint32_t i = 0; i < 4; ++i) {
            // Slots are filled from the front without gaps: with two paths, slots 0 and 1 have a
            // display bit and slots 2 and 3 are zero. Slot 3 stays empty even with three paths.
            EXPECT_EQ(config.paths[i].displayBit != 0, i < c.paths) << "path " << i;
        }
        if (c.paths != 0) {
            EXPECT_EQ(config.paths[0].displayBit, 0x1u);
            // Width 1124 is 1024 + 100 * 1, so slot 1 came from the second record.
            EXPECT_EQ(config.paths[1].width, 1124);
            EXPECT_EQ(config.paths[0].colorDepth, 16);
        }
    }
}

TEST_F(CurrentConfigTest, CollageReportsLayoutAndBezels) {
    Use("collage");
    Open();
    OVO_DISPLAY_CONFIG config{};
    ASSERT_EQ(Read(&config), S_OK);
    EXPECT_EQ(config.operatingMode, kOpModeCollage2Layout1);
    EXPECT_EQ(config.collage.dwCollageLayout, 1u);
    EXPECT_EQ(config.collage.dwEnableCollageMode, 1u);
    // The packed collage request, byte by byte as the table gives it.
    const auto requests = machine->kmd.Logged(0x68);
    ASSERT_EQ(requests.size(), 1u);
    std::vector<std::uint8_t> request = requests[0]->in;
    ASSERT_EQ(request.size(), 67u);
    // The request is packed and has 32-bit fields at odd offsets such as 7 and 11, so they are
    // read through a byte view and not through an aligned structure.
    const driver::ByteView bytes(request.data(), request.size());
    EXPECT_EQ(bytes.u32(0), 0x68u);
    EXPECT_EQ(bytes.u32(7), 1u) << "layout";
    EXPECT_EQ(bytes.u32(11), kUid1);
    EXPECT_EQ(bytes.u32(15), kUid2);
    // The third uid is zero because this collage has two displays.
    EXPECT_EQ(bytes.u32(19), 0u);
    // This field takes bytes 63 to 66, the last of the 67.
    EXPECT_EQ(bytes.u32(63), 1u) << "one seam";

    // Layout 2, read through the structured method as well.
    machine->driverModel.topology.collageLayout = 2;
    machine->driverModel.topology.bezels[0] = {30, 12};
    OVO_GET_CURRCONFIG_ARGS args{};
    ASSERT_EQ(System(&args), S_OK);
    const OVO_TOPOLOGY& topology = args.systemTopology;
    EXPECT_EQ(topology.dwOpMode, kOpModeCollage2Layout2);
    EXPECT_EQ(topology.collageConfig.dwCollageLayout, 2u);
    // The enable flag follows from the driver reporting a bezel of 30 by 12.
    EXPECT_EQ(topology.collageConfig.dwEnableBezelCorrection, 1u);
    EXPECT_EQ(topology.collageConfig.dwEnableCollageMode, 1u);
    EXPECT_EQ(topology.collageConfig.bezelValues[0].lBezelX, 30);
    EXPECT_EQ(topology.collageConfig.bezelValues[0].lBezelY, 12);
    // The largest bezel is the two displays' sizes added.
    EXPECT_EQ(topology.collageConfig.bezelValues[0].lMaxBezelX, 3840);
    EXPECT_EQ(topology.collageConfig.bezelValues[0].lMaxBezelY, 2160);
    EXPECT_EQ(topology.collageConfig.bezelValues[1].lMaxBezelX, 0);  // no second seam
    SafeArrayDestroy(topology.pSafePathInfo);
}

// The operating system's primary is the second display the driver lists.
class PrimarySecondTest : public CurrentConfigTest {
protected:
    // Moves the primary flag to the second device and swaps the positions: the external monitor,
    // 1280 wide, starts at 0 and the panel at 1280. The driver is not opened here, so a test can
    // still change the machine first.
    void SetUp() override {
        Use("laptop-extended");
        auto& devices = machine->driverModel.displayDevices;
        devices[0].stateFlags = platform::kDisplayDeviceAttachedToDesktop;
        devices[0].current->positionX = 1280;
        devices[1].stateFlags = platform::kDisplayDeviceAttachedToDesktop | platform::kDisplayDevicePrimaryDevice;
        devices[1].current->positionX = 0;
    }
};

TEST_F(PrimarySecondTest, PrimaryIsListedFirst) {
    Open();
    OVO_DISPLAY_CONFIG config{};
    ASSERT_EQ(Read(&config), S_OK);
    EXPECT_EQ(config.operatingMode, kOpModeExtended);
    EXPECT_EQ(config.paths[0].displayBit, 0x1u);  // the external monitor
    EXPECT_EQ(config.paths[0].width, 1280);
    EXPECT_EQ(config.paths[0].left, 0);
    EXPECT_EQ(config.paths[0].right, 1280);
    // Scaling is held in an array beside the paths and must be reordered with them. Full screen is
    // the external monitor's value, now in slot 0.
    EXPECT_EQ(config.scaling[0], kScalingFullScreen);
    EXPECT_EQ(config.paths[1].displayBit, 0x1000u);
    EXPECT_EQ(config.paths[1].left, 1280);

    OVO_GET_CURRCONFIG_ARGS args{};
    ASSERT_EQ(System(&args), S_OK);
    const auto paths = PathsOf(args);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].dwTargetId, 0x1u);
    EXPECT_EQ(paths[0].eImpOrdinal, OVO_Primary);
    // Reordering changes the ordinal but not the source: the monitor becomes primary and keeps
    // source 1 from the driver's list.
    EXPECT_EQ(paths[0].dwSourceId, 1u);
    EXPECT_EQ(paths[1].dwTargetId, 0x1000u);
    EXPECT_EQ(paths[1].eImpOrdinal, OVO_Secondary);
    SafeArrayDestroy(args.systemTopology.pSafePathInfo);
}

TEST_F(PrimarySecondTest, LegacySystemsKeepTheDriversOrder) {
    // Set before Open, so that the driver object is created with legacyDisplay on. The next
    // assertion checks this, since without the flag the test would prove nothing about legacy
    // order.
    machine->simSystem().version.minor = 0;
    Open();
    ASSERT_TRUE(ctx().object().legacyDisplay);
    OVO_DISPLAY_CONFIG config{};
    ASSERT_EQ(Read(&config), S_OK);
    // The system still marks the external monitor as primary, yet the panel stays first as the
    // driver lists it.
    EXPECT_EQ(config.paths[0].displayBit, 0x1000u);
    EXPECT_EQ(config.paths[1].displayBit, 0x1u);
}

// On switchable graphics the operating system's primary is trusted only
// when the package hides its own 3D and media pages.
TEST_F(PrimarySecondTest, SwitchableGraphicsAsksTheSystemOnlyWhenAllowed) {
    struct Case {
        std::uint32_t adapterType;
        std::optional<std::uint32_t> hide;
        std::uint32_t first;
    };
    // Only adapter type 0 together with a hide value of 1 lets the system's primary, bit 0x1, come
    // first. A hide value of 0, a missing one, or adapter type 1 keeps the driver's order with
    // 0x1000 first.
    const Case cases[] = {
        {0, 1, 0x1u},
        {0, 0, 0x1000u},
        {0, std::nullopt, 0x1000u},
        {1, 1, 0x1000u},
    };
    Open();
    // Set on the object directly, so the same laptop machine can serve for the switchable case.
    ctx().object().switchableGraphics = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapterType);
        machine->simRegistry().SetDword("HKEY_LOCAL_MACHINE\\Software\\Corvane\\Display\\kelpovo\\kelpsrvc",
                                        "AdapterType", c.adapterType);
        // Erased on each pass, or the row without a value would find the one left by the row
        // before it.
        machine->driverModel.parameters.erase({0, "SGHide3DandMediaTabs"});
        if (c.hide) machine->driverModel.SetParameter("SGHide3DandMediaTabs", *c.hide);
        OVO_DISPLAY_CONFIG config{};
        ASSERT_EQ(config::ReadCurrentConfig(ctx(), config).hr(), S_OK);
        EXPECT_EQ(config.paths[0].displayBit, c.first);
        OVO_GET_CURRCONFIG_ARGS args{};
        ASSERT_EQ(System(&args), S_OK);
        const auto paths = PathsOf(args);
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(paths[0].dwTargetId, c.first);
        // Each pass receives an array of its own, so it is destroyed inside the loop.
        SafeArrayDestroy(args.systemTopology.pSafePathInfo);
    }
}

TEST_F(CurrentConfigTest, TvDisplayCarriesItsOwnTvValues) {
    Use("tv");
    Open();
    OVO_DISPLAY_CONFIG config{};
    ASSERT_EQ(Read(&config), S_OK);
    const OVO_DISPLAY_CONFIG_PATH& tv = config.paths[1];
    ASSERT_EQ(tv.displayBit, 0x10u);
    // The block stores interlacing as a flag of 1. The structured method reports the same state
    // below as OVO_INTERLACED in bIsProgressive.
    EXPECT_EQ(tv.interlaced, 1);
    EXPECT_EQ(tv.tvCurrentFormat, 7u);
    EXPECT_EQ(tv.tvDriverFormat, 7u);
    EXPECT_EQ(tv.tvOverscanX, 40u);
    EXPECT_EQ(tv.tvOverscanY, 30u);
    // The panel's TV fields stay empty in the block.
    EXPECT_EQ(config.paths[0].tvCurrentFormat, 0u);
    EXPECT_EQ(config.paths[0].tvOverscanX, 0u);

    OVO_GET_CURRCONFIG_ARGS args{};
    ASSERT_EQ(System(&args), S_OK);
    const auto paths = PathsOf(args);
    ASSERT_EQ(paths.size(), 2u);
    const OVO_MODE_INFO& panel = paths[0].modeInfo;
    // The interfaces differ for a display that is not a TV. The block leaves the panel's TV fields
    // at zero, while the structured method sets bIsHDTVFormat and returns nonzero formats and
    // overscan, so callers cannot use zero here to mean "no TV".
    EXPECT_EQ(panel.bIsHDTVFormat, 1);
    EXPECT_EQ(panel.tvFormats.dwPreferredTVFormat, 33434u);
    EXPECT_EQ(panel.tvFormats.dwCurrentTVFormat, 13434u);
    EXPECT_EQ(panel.dwOverScanX, 60u);
    EXPECT_EQ(panel.dwOverScanY, 60u);
    const OVO_MODE_INFO& set = paths[1].modeInfo;
    EXPECT_EQ(set.bIsHDTVFormat, 0);
    EXPECT_EQ(set.tvFormats.dwCurrentTVFormat, 7u);
    EXPECT_EQ(set.dwOverScanX, 40u);
    EXPECT_EQ(set.dwOverScanY, 30u);
    EXPECT_EQ(set.bIsProgressive, OVO_INTERLACED);
    SafeArrayDestroy(args.systemTopology.pSafePathInfo);
}

TEST_F(CurrentConfigTest, SecondSystemConfigWithoutFreeingFails) {
    Open();
    OVO_GET_CURRCONFIG_ARGS args{};
    ASSERT_EQ(System(&args), S_OK);
    SAFEARRAY* first = args.systemTopology.pSafePathInfo;
    ASSERT_NE(first, nullptr);
    // The array pointer in args is still set, so the call refuses. It also leaves the pointer
    // alone, as overwriting it would lose the only reference the caller has to the first array.
    EXPECT_EQ(System(&args), E_FAIL);
    EXPECT_EQ(args.systemTopology.pSafePathInfo, first);
    SafeArrayDestroy(first);
    // SafeArrayDestroy takes the pointer by value and cannot clear it. Unless it is reset here,
    // the next call would fail just like the second one.
    args.systemTopology.pSafePathInfo = nullptr;

    // The kept copy is replaced by the next call and freed by FreePathInfo.
    ASSERT_EQ(System(&args), S_OK);
    EXPECT_NE(ctx().config().pathList, nullptr);
    // The kept copy and the caller's array are two separate objects, so each side can destroy its
    // own without affecting the other.
    EXPECT_NE(ctx().config().pathList, args.systemTopology.pSafePathInfo);
    SafeArrayDestroy(args.systemTopology.pSafePathInfo);
    EXPECT_EQ(driver->FreePathInfo(), S_OK);
    EXPECT_EQ(ctx().config().pathList, nullptr);
    // Freeing with nothing kept still succeeds, so callers may call it more than once.
    EXPECT_EQ(driver->FreePathInfo(), S_OK);
}

TEST_F(CurrentConfigTest, SystemConfigChecksItsArguments) {
    Open();
    EXPECT_EQ(driver->GetCurrentSystemConfig(OVO_GUID_CURRENT_SYSTEM_CONFIG, nullptr), E_POINTER);
    OVO_GET_CURRCONFIG_ARGS args{};
    // Starts with an error set, to show that even a refused call clears the header.
    args.ErrorInfo.ErrorOccured = 1;
    // Drops what was logged while the driver was opened, so the count below covers this call
    // alone.
    machine->kmd.log.clear();
    EXPECT_EQ(driver->GetCurrentSystemConfig(OVO_GUID_DISPLAY_CONFIG, &args), E_UNSUPPORTED_OPERATION);
    EXPECT_EQ(args.ErrorInfo.ErrorOccured, 0);
    // The wrong GUID is refused before the driver is asked for its topology.
    EXPECT_EQ(machine->kmd.Count(CurrentTopologyWire::kCode), 0u);
    EXPECT_EQ(args.systemTopology.pSafePathInfo, nullptr);
}

TEST_F(CurrentConfigTest, DriverDisplayInformationTurnsCloneRotationOff) {
    Use("laptop-clone");
    // Only the second display carries this value, and that is enough to turn the rotation flag off
    // for the whole clone.
    machine->driverModel.displays[1].capability.info = 1;
    Open();
    OVO_GET_CURRCONFIG_ARGS args{};
    ASSERT_EQ(System(&args), S_OK);
    EXPECT_EQ(args.systemTopology.dwOpMode, kOpModeClone);
    EXPECT_EQ(args.systemTopology.bIsIDDCRotSupported, 0);
    SafeArrayDestroy(args.systemTopology.pSafePathInfo);
}

// Answers no driver should give, and failures on the way to it, never read
// past the driver's record and never pass for an empty configuration.
TEST_F(CurrentConfigTest, FailedAndHostileTopologyReads) {
    Open();
    struct Case {
        const char* what;
        bool failEscape;
        std::uint32_t status;
        std::uint32_t pathCount;
        HRESULT result;
        std::uint32_t lastError;
    };
    // Only the second row has a driver status, 0x1F, and it must reach the caller in both
    // interfaces. The other failures have no status to pass on and report 0.
    const Case cases[] = {
        {"transport failure", true, 0, 2, E_FAIL, 0},
        {"driver status", false, 0x1F, 2, E_FAIL, 0x1F},
        {"more paths than records", false, 0, 7, E_FAIL, 0},
        {"huge path count", false, 0, 0xFFFFFFFF, E_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the failure or answer set up by the previous row, so each row fails for its own
        // reason.
        machine->kmd.ClearInjections();
        if (c.failEscape) {
            machine->kmd.FailEscape(CurrentTopologyWire::kCode);
        } else {
            AnswerTopology(Topology(c.pathCount, 0, 1, 2), c.status);
        }
        OVO_DISPLAY_CONFIG config{};
        // A topology of zero paths also gives mode 0 and no displays, but with S_OK. The failing
        // HRESULT and the header are what tell an unreadable configuration from an empty one.
        EXPECT_EQ(Read(&config), c.result);
        EXPECT_EQ(config.header.ErrorOccured, 1);
        EXPECT_EQ(config.header.LastSystemErrorVal, c.lastError);
        EXPECT_EQ(config.operatingMode, 0u);
        EXPECT_EQ(config.paths[0].displayBit, 0u);

        OVO_GET_CURRCONFIG_ARGS args{};
        EXPECT_EQ(System(&args), c.result);
        EXPECT_EQ(args.ErrorInfo.ErrorOccured, 1);
        EXPECT_EQ(args.dwError, c.status);
        // No array is handed out on failure, so there is nothing for the caller to destroy.
        EXPECT_EQ(args.systemTopology.pSafePathInfo, nullptr);
    }
}

TEST_F(CurrentConfigTest, OrdinalsBeyondThePathsAreDropped) {
    Open();
    DriverTopology topology = Topology(2, 0, 1, 0);
    topology.paths[0].ordinal = 9;  // nothing to place it in
    topology.paths[1].ordinal = 0;  // taken as 1
    AnswerTopology(topology);
    OVO_DISPLAY_CONFIG config{};
    ASSERT_EQ(Read(&config), S_OK);
    // The second record's ordinal 0 counts as 1 and puts bit 0x2 in slot 0. The first record's
    // ordinal 9 has no slot, so slot 1 stays empty.
    EXPECT_EQ(config.paths[0].displayBit, 0x2u);
    EXPECT_EQ(config.paths[1].displayBit, 0u);

    OVO_GET_CURRCONFIG_ARGS args{};
    ASSERT_EQ(System(&args), S_OK);
    const auto paths = PathsOf(args);
    // The array is sized by the driver's path count and not by how many paths were placed. The
    // dropped path leaves a blank element with target 0, which callers must expect.
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].dwTargetId, 0x2u);
    EXPECT_EQ(paths[1].dwTargetId, 0u);
    SafeArrayDestroy(args.systemTopology.pSafePathInfo);
}

TEST_F(CurrentConfigTest, UnreadableDisplayKeepsItsOwnRectangleEmpty) {
    Use("three-displays");
    Open();
    // The second display's settings vanish after the inventory was taken.
    machine->driverModel.displayDevices[1].current.reset();
    OVO_DISPLAY_CONFIG config{};
    ASSERT_EQ(ReadCurrentConfig(ctx(), config).hr(), S_OK);
    EXPECT_EQ(config.paths[0].right, 1920);
    // Or-ing the four edges gives zero only if none of them has a bit set, so this checks the
    // whole rectangle at once.
    EXPECT_EQ(config.paths[1].left | config.paths[1].right | config.paths[1].top | config.paths[1].bottom, 0);
    // The third display keeps its left edge at 3840 although the second has no rectangle. Its
    // position is its own and not a running sum of its neighbours' widths; its right edge is 3840
    // + 1280 = 5120.
    EXPECT_EQ(config.paths[2].left, 3840);
    EXPECT_EQ(config.paths[2].right, 5120);
}

TEST_F(CurrentConfigTest, UnknownUidIsKeptAsTarget) {
    Open();
    DriverTopology topology = Topology(1, 0, 0, 0);
    // A uid that belongs to no display of this machine, so there is no bit to translate it to. The
    // read still succeeds and passes the uid through unchanged.
    topology.paths[0].uid = 0x03ABCDEF;
    AnswerTopology(topology);
    OVO_DISPLAY_CONFIG config{};
    ASSERT_EQ(Read(&config), S_OK);
    EXPECT_EQ(config.paths[0].displayBit, 0x03ABCDEFu);
}

// Index 110: where the operating system placed a display's desktop.
TEST_F(CurrentConfigTest, DesktopPosition) {
    Use("laptop-extended");
    // A third display the driver knows but the desktop does not use.
    machine->driverModel.displays.push_back({.uid = 0x01000300, .device = -1});
    Open();
    struct Case {
        std::uint32_t bit;
        HRESULT result;
        std::uint32_t uid;
        std::int32_t x;
    };
    // The display field goes in as a bit and comes back as a uid: 0x1 becomes 0x01000200.
    // Translation happens before the position is looked up, so the inactive display 0x2 fails but
    // still returns its uid, while the unknown bit 0x100 comes back as it was.
    const Case cases[] = {
        {0x1, S_OK, 0x01000200, 1920},
        {0x1000, S_OK, 0x04000100, 0},
        {0x2, E_FAIL, 0x01000300, 0},  // not active
        {0x100, E_FAIL, 0x100, 0},     // no such display: the bit stays
        {0x0, E_FAIL, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        OVO_DESKTOP_POSITION_DATA block{};
        block.display = c.bit;
        GUID guid = OVO_GUID_DESKTOP_POSITION;
        EXPECT_EQ(driver->GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block)), c.result);
        EXPECT_EQ(block.display, c.uid);
        EXPECT_EQ(block.x, c.x);
        EXPECT_EQ(block.y, 0);
        // The row answers by its HRESULT alone.
        EXPECT_EQ(block.header.ErrorOccured, 0);
    }
}

TEST_F(CurrentConfigTest, PrimaryLookupReadsTheDatabase) {
    Use("laptop-extended");
    Open();
    const std::uint32_t uids[] = {0x01000200, 0x04000100};
    // The result is an index into the list passed in, not a uid: the primary, the panel
    // 0x04000100, stands second, which gives 1.
    EXPECT_EQ(PrimaryTargetPosition(ctx(), uids), 1u);
    EXPECT_EQ(machine->simDisplayConfig().queries.back(), platform::kQdcDatabaseCurrent);
    const std::uint32_t others[] = {0x01000200};
    // A primary that is not in the list gives no value. An index of 0 would wrongly name the first
    // entry as primary.
    EXPECT_EQ(PrimaryTargetPosition(ctx(), others), std::nullopt);
    // A failed system query gives no value either, so a caller handles both cases in the same way.
    machine->simDisplayConfig().failWith = platform::kErrorGenFailure;
    EXPECT_EQ(PrimaryTargetPosition(ctx(), uids), std::nullopt);
}

}  // namespace
}  // namespace kelp::config
