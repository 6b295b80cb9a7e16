/*
 * Checks mode lists, supported arrangements, arrangement validation and the legacy arrangement set
 * against a simulated machine. A test plants modes, limits, parameters or altered driver replies
 * in the machine, calls GetBlock or PutBlock, and then compares the block, the logged escape
 * packets and the simulated devices. Two pieces of state outlive a single call: the limits record
 * kept for a display, and the last legacy mode kept for the process. Limits must therefore be
 * planted before a display's first list, or the kept record must be erased.
 */
#include "features/mode_lists.h"

#include "platform/registry_key.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/mode_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace kelp::features {
namespace {

using testing::GetBlock;
using testing::Packed;
using testing::PutBlock;

// The default machine: two monitors extended, 0x01000100 (bit 0x1) on
// DISPLAY1 at 1920 x 1080 and 0x01000200 (bit 0x2) on DISPLAY2 at 1280 x 1024.
constexpr std::uint32_t kFirstUid = 0x01000100;
constexpr std::uint32_t kSecondUid = 0x01000200;

TEST(DriverNumbers, EveryOperatingModeAndNothingElse) {
    // The numbers do not follow the order of the bits (0x0010 gives 8, 0x0020 gives 10, 0x0040
    // gives 9), so the mapping has to be a table. The loop checks each row in both directions.
    const std::pair<std::uint32_t, std::uint32_t> table[] = {
        {0x0001, 0}, {0x0002, 1}, {0x0004, 2},  {0x0008, 3},  {0x0010, 8},  {0x0020, 10},
        {0x0040, 9}, {0x0100, 6}, {0x0200, 7}, {0x0400, 11}, {0x0800, 12},
    };
    for (const auto& [mode, number] : table) {
        EXPECT_EQ(DriverNumberOf(mode), number) << std::hex << mode;
        EXPECT_EQ(OperatingModeOfDriverNumber(number), mode) << number;
    }
    // The mapping is not symmetric here: modes 0 and 0x0001 both give number 0, but number 0 gives
    // back 0x0001.
    EXPECT_EQ(DriverNumberOf(0), 0u) << "0 stands for single";
    // These values probe the edges: two mode bits at once (0x0003), the gap between 0x0040 and
    // 0x0100, the bit above the last row, and all bits set. On the number side, 4 and 5 are gaps
    // and 13 lies just past the highest number.
    for (const std::uint32_t other : {0x0003u, 0x0080u, 0x1000u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(DriverNumberOf(other)) << std::hex << other;
    }
    for (const std::uint32_t other : {4u, 5u, 13u}) EXPECT_FALSE(OperatingModeOfDriverNumber(other)) << other;
}

platform::DisplayMode Mode(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t frequency) {
    platform::DisplayMode mode;
    // The field mask says which members of the mode count. Orientation is not among them, so a
    // test that rotates a display must add kDmDisplayOrientation itself after calling this.
    mode.fields = platform::kDmBitsPerPel | platform::kDmPelsWidth | platform::kDmPelsHeight |
                  platform::kDmDisplayFrequency;
    mode.width = width;
    mode.height = height;
    mode.bitsPerPel = bits;
    mode.frequency = frequency;
    return mode;
}

using Listed = std::tuple<int, int, int, int>;  // width, height, refresh, depth

class ModeListsTest : public testing::DriverTest {
protected:
    void SetUp() override {
        // The first monitor offers a spread of sizes and depths.
        sim::SimDisplay* display = machine->driverModel.FindDisplay(kFirstUid);
        // With the desktop at 32 bits, five of these eight survive the default minimum of 800 x
        // 600. The 8-bit mode, 640 x 480 and 720 x 400 drop out, which is where the count of 5 in
        // later tests comes from.
        display->modes = {Mode(1920, 1080, 32, 60), Mode(1280, 720, 32, 60), Mode(1024, 768, 32, 60),
                          Mode(1024, 768, 8, 60),   Mode(800, 600, 32, 60),  Mode(800, 600, 16, 60),
                          Mode(640, 480, 32, 60),   Mode(720, 400, 32, 70)};
        machine->driverModel.displayDevices[0].current = Mode(1024, 768, 32, 60);
        driver = NewDriver();
    }

    // Row 11 Get for the first display alone.
    std::vector<Listed> SingleDisplayList(HRESULT expected = S_OK) {
        auto block = std::make_unique<OVO_ARRANGEMENT_MODE_TABLE_DATA>();
        *block = OVO_ARRANGEMENT_MODE_TABLE_DATA{};
        block->operatingMode = OVO_OPMODE_SINGLE;
        block->masks[0] = 0x1;
        // EXPECT is used because the fatal ASSERT macros return without a value and cannot stand
        // in a function that returns a list. After a failed Get the helper therefore runs on and
        // returns what the block holds.
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_ARRANGEMENT_MODE_TABLE, *block), expected);
        EXPECT_EQ(block->header.ErrorOccured, 0);
        std::vector<Listed> out;
        // The second bound keeps the helper inside the entries array even when a broken Get
        // reports too large a count.
        for (std::uint32_t i = 0; i < block->count && i < kOvoModeEntries; ++i) {
            const OVO_MODE_ENTRY& e = block->entries[i];
            out.emplace_back(e.width, e.height, e.refreshRate, e.colorDepth);
        }
        return out;
    }

    // Writing the values is not enough to make them count. They become the minimum when the panel
    // reports state 1, or when the ordinary filters have left no mode at all.
    void SetMaxSupp(std::uint32_t width, std::uint32_t height) {
        const platform::RegKey key = platform::RegKey::Create(machine->registry(), platform::kHkeyLocalMachine,
                                                              kServiceDeviceKey, platform::kKeyAllAccess);
        key.WriteDword(kMaxSuppWidthValue, width);
        key.WriteDword(kMaxSuppHeightValue, height);
    }

    testing::ComPtr<IOVODriver> driver;
};

TEST_F(ModeListsTest, ModesBelow800x600AndEightBitModesAreDropped) {
    // The order is the monitor's own, not a sorted one. 800 x 600 is listed at both 32 and 16
    // bits, so the minimum size is inclusive and 16 bits is deep enough.
    const std::vector<Listed> expected = {{1920, 1080, 60, 32}, {1280, 720, 60, 32}, {1024, 768, 60, 32},
                                          {800, 600, 60, 32},   {800, 600, 60, 16}};
    EXPECT_EQ(SingleDisplayList(), expected);

    const ModeTableWire sent = testing::SentPayload<ModeTableWire>(machine->kmd);
    EXPECT_EQ(Packed(sent.driverNumber), 0u);
    EXPECT_EQ(Packed(sent.displays[0].count), 1u);
    EXPECT_EQ(Packed(sent.displays[0].uids[0]), kFirstUid);
    EXPECT_EQ(Packed(sent.areaBytes), 10000u);
}

TEST_F(ModeListsTest, AnEightBitDesktopKeepsEightBitModes) {
    // A desktop at 640 x 480 in 8 bits lowers both bounds: 1024 x 768 at 8 bits and 640 x 480 at
    // 32 bits now stay. 720 x 400 is wide enough but still fails on its height, 400 against 480.
    machine->driverModel.displayDevices[0].current = Mode(640, 480, 8, 60);
    const std::vector<Listed> list = SingleDisplayList();
    EXPECT_NE(std::find(list.begin(), list.end(), Listed{1024, 768, 60, 8}), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), Listed{640, 480, 60, 32}), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), Listed{720, 400, 70, 32}), list.end()) << "below 640 x 480";
}

TEST_F(ModeListsTest, MaxSuppRaisesTheMinimumWhenThePanelReportsStateOne) {
    SetMaxSupp(1280, 720);
    // Without state 1 the values are not looked at.
    EXPECT_EQ(SingleDisplayList().size(), 5u);

    // The registry's 1280 x 720 now takes the place of 800 x 600. 1024 x 768 is high enough but
    // too narrow and goes, since both dimensions must reach the minimum, while 1280 x 720 equals
    // it and stays.
    machine->driverModel.modeLists.panelState = 1;
    const std::vector<Listed> expected = {{1920, 1080, 60, 32}, {1280, 720, 60, 32}};
    EXPECT_EQ(SingleDisplayList(), expected);
}

TEST_F(ModeListsTest, MaxSuppIsTheMinimumOnceTheFiltersLeaveNothing) {
    // A monitor limited below its every mode; the limit falls back to
    // 640 x 480 first, then the registry's minimum is tried.
    machine->driverModel.modeLists.limits[kFirstUid] = {600, 400, 60};
    EXPECT_TRUE(SingleDisplayList().empty());
    SetMaxSupp(320, 200);
    EXPECT_EQ(SingleDisplayList(), (std::vector<Listed>{}))
        << "the limits still bind: nothing of at most 600 x 400 is offered";
    // 512 x 384 is the first mode to lie between the two bounds: at least 320 x 200 from the
    // registry and at most 600 x 400 from the monitor. The panel state is untouched here, so the
    // registry values count because the list was empty without them.
    machine->driverModel.FindDisplay(kFirstUid)->modes.push_back(Mode(512, 384, 32, 60));
    EXPECT_EQ(SingleDisplayList(), (std::vector<Listed>{{512, 384, 60, 32}}));
}

TEST_F(ModeListsTest, TheMonitorsLimitsBind) {
    machine->driverModel.modeLists.limits[kFirstUid] = {1280, 1024, 60};
    // An excluded mode names size and refresh rate but no depth, so this one entry removes 800 x
    // 600 at 32 bits and at 16 bits.
    machine->driverModel.modeLists.excluded[kFirstUid] = {{800, 600, 60}};
    const std::vector<Listed> expected = {{1280, 720, 60, 32}, {1024, 768, 60, 32}};
    EXPECT_EQ(SingleDisplayList(), expected) << "1920 wide is beyond the limit, the excluded modes are dropped";

    const ModeLimitRecord record = DisplayModeLimits(Impl(driver.p), kFirstUid);
    EXPECT_EQ(record[kLimitMaxWidth], 1280u);
    EXPECT_EQ(record[kLimitEffectiveWidth], 1280u);
    // The record is kept from its first use: the monitor's new limits are
    // not asked for.
    machine->driverModel.modeLists.limits[kFirstUid] = {1920, 1080, 60};
    EXPECT_EQ(SingleDisplayList(), expected);
}

TEST_F(ModeListsTest, AnUnlistedModeTheSystemSetsLiftsTheLimits) {
    machine->driverModel.modeLists.limits[kFirstUid] = {1280, 1024, 60};
    sim::SimDisplayDevice& device = machine->driverModel.displayDevices[0];
    // The raw modes are those the device has beyond its normal list. 2560 x 1440 exceeds the limit
    // of 1280 x 1024, and once the system accepts it in a test, 1920 x 1080 may be listed again.
    device.rawModes = {Mode(2560, 1440, 32, 60)};
    std::vector<Listed> list = SingleDisplayList();
    EXPECT_EQ(list.front(), (Listed{1920, 1080, 60, 32})) << "the user went past the monitor's limits";

    // The same mode refused by the test: the limits bind again.
    device.refusedModes = {Mode(2560, 1440, 32, 60)};
    // The same driver object gives a different answer now, so the lifting of the limits is decided
    // anew for each list. The kept limits record is not changed by it.
    list = SingleDisplayList();
    EXPECT_EQ(list.front(), (Listed{1280, 720, 60, 32}));
}

TEST_F(ModeListsTest, ARotatedDisplayDropsPortraitSizesTheSystemRefuses) {
    machine->driverModel.SetParameter("Display1_EnableRotation", 1);
    sim::SimDisplayDevice& device = machine->driverModel.displayDevices[0];
    device.current = Mode(768, 1024, 32, 60);
    // Without this bit the orientation set on the next line would not count as given, because
    // Mode() leaves it out of the field mask.
    device.current->fields |= platform::kDmDisplayOrientation;
    device.current->orientation = 3;  // 270 degrees
    // The monitor's 1280 x 720 becomes 720 x 1280 when turned. The refusal is planted with refresh
    // rate 0, yet the entry that must vanish is the 60 Hz one. 1080 x 1920 is not refused and
    // shows that the other turned sizes survive.
    device.refusedModes = {Mode(720, 1280, 32, 0)};
    const std::vector<Listed> list = SingleDisplayList();
    EXPECT_EQ(std::find(list.begin(), list.end(), Listed{720, 1280, 60, 32}), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), Listed{1080, 1920, 60, 32}), list.end());
}

TEST_F(ModeListsTest, LimitsRecordReadAsTheDriverFlagsIt) {
    struct Case {
        const char* name;
        // In the rows below, the fourth value says whether effective maxima exist and the last one
        // selects the alternative pair before it. With 1600 x 1200 at 75 Hz and the alternative
        // 1280 x 1024 selected, the effective record reads 1280 x 1024 and the rate stays 75.
        // Without effective maxima all three fields are 0.
        sim::SimModeLimits limits;
        std::uint16_t width, height, refresh;
    };
    const Case cases[] = {
        {"effective maxima are the plain ones", {1600, 1200, 75, true, 0, 0, false}, 1600, 1200, 75},
        {"effective maxima are the alternative ones", {1600, 1200, 75, true, 1280, 1024, true}, 1280, 1024, 75},
        {"no effective maxima", {1600, 1200, 75, false, 0, 0, false}, 0, 0, 0},
        {"no refresh rate is 60 Hz", {1600, 1200, 0, true, 0, 0, false}, 1600, 1200, 60},
    };
    for (const Case& c : cases) {
        process.translation.Lock()->table.entries[0].displayRecord = {};  // forget the kept record
        machine->driverModel.modeLists.limits[kFirstUid] = c.limits;
        // This call fills the record that the erasing line above emptied. If that line were
        // missing, the second case would read back the first case's limits.
        const ModeLimitRecord record = DisplayModeLimits(Impl(driver.p), kFirstUid);
        EXPECT_EQ(record[kLimitEffectiveWidth], c.width) << c.name;
        EXPECT_EQ(record[kLimitEffectiveHeight], c.height) << c.name;
        EXPECT_EQ(record[kLimitEffectiveRefresh], c.refresh) << c.name;
    }
    // A display the driver does not answer for gets an ordinary monitor's.
    process.translation.Lock()->table.entries[0].displayRecord = {};
    // Escape 7 is the request for a display's limits. Its failure does not reach the caller as an
    // error: the record comes back filled with the defaults checked below.
    machine->kmd.FailEscape(7);
    const ModeLimitRecord fallback = DisplayModeLimits(Impl(driver.p), kFirstUid);
    EXPECT_EQ(fallback[kLimitMaxWidth], 2048u);
    EXPECT_EQ(fallback[kLimitMaxHeight], 1536u);
    EXPECT_EQ(fallback[kLimitMaxRefresh], 120u);
    EXPECT_EQ(fallback[kLimitNativeHeight], 1024u);
}

TEST_F(ModeListsTest, ARotatedDisplayListsPortraitSizes) {
    machine->driverModel.SetParameter("Display1_EnableRotation", 1);
    platform::DisplayMode& current = *machine->driverModel.displayDevices[0].current;
    // The assignment replaces the whole mode, its field mask and orientation included, so the
    // rotation has to be set after it.
    current = Mode(768, 1024, 32, 60);
    current.fields |= platform::kDmDisplayOrientation;
    current.orientation = 1;  // 90 degrees
    const std::vector<Listed> list = SingleDisplayList();
    // An empty list would pass the loop at the end without a single comparison, so the test stops
    // here if nothing was listed.
    ASSERT_FALSE(list.empty());
    EXPECT_NE(std::find(list.begin(), list.end(), Listed{768, 1024, 60, 32}), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), Listed{1024, 768, 60, 32}), list.end());
    for (const auto& [w, h, r, d] : list) EXPECT_LE(w, h);
}

TEST_F(ModeListsTest, ASystemWithoutOrientationsGetsPortraitSizesBesideLandscape) {
    machine->driverModel.SetParameter("Display1_EnableRotation", 1);
    // The current mode has no orientation field here. The five landscape sizes come first and the
    // same five turned follow in the same order, so index 5 is the first size, 1920 x 1080, as
    // 1080 x 1920.
    const std::vector<Listed> list = SingleDisplayList();
    EXPECT_EQ(list.size(), 10u);
    EXPECT_EQ(list[5], (Listed{1080, 1920, 60, 32}));
    // Without the switch no portrait size is offered.
    machine->driverModel.SetParameter("Display1_EnableRotation", 0);
    // The same driver object sees the changed parameter, so the switch is read again for each list
    // and not kept from creation.
    EXPECT_EQ(SingleDisplayList().size(), 5u);
}

TEST_F(ModeListsTest, TheArrangementInForceIsListedFromTheSystem) {
    auto block = std::make_unique<OVO_ARRANGEMENT_MODE_TABLE_DATA>();
    *block = OVO_ARRANGEMENT_MODE_TABLE_DATA{};
    block->operatingMode = OVO_OPMODE_EXTENDED;
    block->masks[0] = 0x1;
    block->masks[1] = 0x2;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ARRANGEMENT_MODE_TABLE, *block), S_OK);
    // The fixture does not clear the log after creating the driver, so this zero covers the
    // creation as well as the Get.
    EXPECT_EQ(machine->kmd.Count(ModeTableWire::kCode), 0u);
    // DISPLAY1's own twelve modes but 640 x 480.
    EXPECT_EQ(block->count, 11u);

    // Another arrangement asks the driver.
    block->operatingMode = OVO_OPMODE_CLONE;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ARRANGEMENT_MODE_TABLE, *block), S_OK);
    // Cloning is not the arrangement in force, so the system's current modes cannot answer for it
    // and one mode table escape goes out.
    EXPECT_EQ(machine->kmd.Count(ModeTableWire::kCode), 1u);
}

// The arrangement in force lists the system's modes; the limit rule has just
// enumerated them, and the list must be what a fresh enumeration gives.
TEST_F(ModeListsTest, TheSystemsListIsEveryModeTheMinimumKeepsInOrder) {
    struct Case {
        const char* name;
        std::vector<platform::DisplayMode> modes, rawModes, refused;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> maxSupp;
        bool limitsApply;
    };
    // More modes than the limit rule keeps (1023 of at least 640 x 480):
    // 300 eight-bit ones the minimum drops, then 900 it keeps.
    std::vector<platform::DisplayMode> many;
    // Every width is different, from 800 to 1999, so a skipped, repeated or reordered mode shows
    // in the comparison. If the list reused the 1023 modes the limit rule keeps, it would see only
    // 723 of the 900 deep ones. The first mode expected is 1100 wide, at i = 300.
    for (std::uint32_t i = 0; i < 1200; ++i) many.push_back(Mode(800 + i, 600, i < 300 ? 8 : 32, 60));
    const platform::DisplayMode wide = Mode(2560, 1440, 32, 60);
    const platform::DisplayMode tall = Mode(1440, 2560, 32, 60);
    // 1024 x 768 appears twice because duplicates must be passed on as they are. 512 x 384 is
    // there for the case with the minimum of 320 x 200, the one case where it is listed.
    const std::vector<platform::DisplayMode> some = {Mode(1920, 1080, 32, 60), Mode(512, 384, 32, 60),
                                                     Mode(1024, 768, 32, 60), Mode(1024, 768, 32, 60)};
    const Case cases[] = {
        {"beyond what the limit rule keeps", many, {}, {}, std::nullopt, true},
        {"a minimum below 640 x 480", some, {}, {}, std::pair{320u, 200u}, true},
        {"an unlisted mode the system sets: listed modes only", some, {wide}, {}, std::nullopt, false},
        {"only the last unlisted raw mode is tried", some, {wide, tall}, {tall}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        sim::SimDisplayDevice& device = machine->driverModel.displayDevices[0];
        device.modes = c.modes;
        device.rawModes = c.rawModes;
        device.refusedModes = c.refused;
        // SetMaxSupp values stay in the registry for the rounds that follow. Setting the panel
        // state back to 0 keeps the 320 x 200 of the second case from acting as the minimum in the
        // third and fourth.
        machine->driverModel.modeLists.panelState = c.maxSupp ? 1 : 0;
        if (c.maxSupp) SetMaxSupp(c.maxSupp->first, c.maxSupp->second);
        const std::uint32_t minWidth = c.maxSupp ? c.maxSupp->first : 800;
        const std::uint32_t minHeight = c.maxSupp ? c.maxSupp->second : 600;
        std::vector<platform::DisplayMode> offered = c.modes;
        // While the limits apply, the raw modes are listed too, after the normal ones. In the last
        // case that includes 1440 x 2560, although the system refuses it: the refusal decides
        // about the limits, not about which modes are listed.
        if (c.limitsApply) offered.insert(offered.end(), c.rawModes.begin(), c.rawModes.end());
        std::vector<Listed> expected;
        for (const platform::DisplayMode& m : offered) {
            // This restates the rule under test in plain form: both dimensions reach the minimum,
            // the depth is at least 16 bits, and the list ends when the block is full.
            if (m.width >= minWidth && m.height >= minHeight && m.bitsPerPel >= 16 && expected.size() < kOvoModeEntries) {
                expected.emplace_back(m.width, m.height, m.frequency, m.bitsPerPel);
            }
        }

        auto block = std::make_unique<OVO_ARRANGEMENT_MODE_TABLE_DATA>();
        *block = OVO_ARRANGEMENT_MODE_TABLE_DATA{};
        block->operatingMode = OVO_OPMODE_EXTENDED;
        block->masks[0] = 0x1;
        block->masks[1] = 0x2;
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ARRANGEMENT_MODE_TABLE, *block), S_OK) << c.name;
        std::vector<Listed> listed;
        for (std::uint32_t i = 0; i < block->count; ++i) {
            const OVO_MODE_ENTRY& e = block->entries[i];
            listed.emplace_back(e.width, e.height, e.refreshRate, e.colorDepth);
        }
        EXPECT_EQ(listed, expected) << c.name;
    }
    EXPECT_EQ(machine->kmd.Count(ModeTableWire::kCode), 0u);
}

TEST_F(ModeListsTest, RefusedRequests) {
    struct Case {
        const char* name;
        std::uint32_t options, operatingMode, mask1, mask2;
        HRESULT hr;
        // ErrorOccured is kept apart from the return value because the two do not move together: a
        // request without a display fails with E_FAIL but leaves the flag at 0, while the other
        // three set it.
        int occurred;
    };
    const Case cases[] = {
        {"no display", 0, OVO_OPMODE_SINGLE, 0, 0, E_FAIL, 0},
        {"unknown operating mode", 0, 0x80, 1, 0, E_FAIL, 1},
        {"a dual list of a single display", 1, OVO_OPMODE_SINGLE, 1, 0, E_FAIL, 1},
        {"a dual list without a source", 2, OVO_OPMODE_DUAL_NO_SOURCE, 1, 2, E_FAIL, 1},
    };
    for (const Case& c : cases) {
        auto block = std::make_unique<OVO_ARRANGEMENT_MODE_TABLE_DATA>();
        *block = OVO_ARRANGEMENT_MODE_TABLE_DATA{};
        block->options = c.options;
        block->operatingMode = c.operatingMode;
        block->masks[0] = c.mask1;
        block->masks[1] = c.mask2;
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_ARRANGEMENT_MODE_TABLE, *block), c.hr) << c.name;
        EXPECT_EQ(block->header.ErrorOccured, c.occurred) << c.name;
    }
    EXPECT_EQ(machine->kmd.Count(ModeTableWire::kCode), 0u);
}

TEST_F(ModeListsTest, ADualListSendsTheOtherDisplaysMode) {
    auto block = std::make_unique<OVO_ARRANGEMENT_MODE_TABLE_DATA>();
    *block = OVO_ARRANGEMENT_MODE_TABLE_DATA{};
    block->options = 1;  // display 2's list
    block->operatingMode = OVO_OPMODE_CLONE;
    block->masks[0] = 0x1;
    block->masks[1] = 0x2;
    // The block gives the refresh rate before the depth and the wire gives them the other way
    // round. Two different numbers, 75 and 32, make a swap visible.
    block->mode = {1280, 1024, 75, 32};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ARRANGEMENT_MODE_TABLE, *block), S_OK);
    const ModeTableWire sent = testing::SentPayload<ModeTableWire>(machine->kmd);
    // The caller's option 1 goes out as 3. The driver is told more than which display's list is
    // wanted.
    EXPECT_EQ(Packed(sent.options), 3u);
    EXPECT_EQ(Packed(sent.driverNumber), 2u);
    EXPECT_EQ(Packed(sent.displays[1].uids[0]), kSecondUid);
    // Width, height, colour depth, refresh rate.
    EXPECT_EQ(Packed(sent.mode.colorDepth), 32u);
    EXPECT_EQ(Packed(sent.mode.refreshRate), 75u);
    // The second display's modes, raised to the larger of the two limits.
    EXPECT_GT(block->count, 0u);
}

// The driver's counts are bounded by what the block and the packet hold.
TEST_F(ModeListsTest, DriverCountsBeyondTheBuffersAreNotFollowed) {
    // Escape 10 claiming far more bytes of records than it was given room for.
    machine->kmd.Inject(ModeTableWire::kCode,
                        sim::Injection{.runHandler = true, .custom = [](sim::KmdContext&, driver::ByteView payload) {
                                           // The simulated driver still gives its own answer, and
                                           // this changes one field of it. The records stay valid
                                           // and only the claimed size is wrong, so the list must
                                           // be bounded by the room in the packet.
                                           payload.u32(offsetof(ModeTableWire, areaBytes)) = 0xFFFFFFFFu;
                                           return true;
                                       }});
    EXPECT_LE(SingleDisplayList().size(), kModeTableRecords);

    // Escape 36 announcing more arrangements than the block holds.
    machine->kmd.Inject(SupportedArrangementsWire::kCode,
                        sim::Injection{.runHandler = true, .custom = [](sim::KmdContext&, driver::ByteView payload) {
                                           payload.u32(offsetof(SupportedArrangementsWire, count)) = 9479;
                                           return true;
                                       }});
    auto arrangements = std::make_unique<OVO_SUPPORTED_ARRANGEMENTS_DATA>();
    // An oversized count of arrangements fails the whole call with a driver error. The mode table
    // above behaves differently: there the list is cut to what fits and the call succeeds.
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_SUPPORTED_ARRANGEMENTS, *arrangements), E_FAIL);
    EXPECT_EQ(arrangements->header.ErrorOccured, 1);
    EXPECT_EQ(arrangements->header.ExtendedError, OVOERROR_DRIVER_FAIL);

    // Escape 34 with counts summing past 1000, or past the area it names.
    for (const auto& counts : {std::pair{600u, 401u}, std::pair{0xFFFFFFFFu, 2u}}) {
        // 600 + 401 is 1001, one past the bound. 0xFFFFFFFF + 2 wraps to 1 in 32 bits, so a sum
        // taken in that width would look harmless; the second pair fails only if the counts are
        // checked without wrapping. The injection is set for one use, so it alters a single
        // request in each round.
        machine->kmd.Inject(TwoDisplayModeListWire::kCode,
                            sim::Injection{.runHandler = true, .times = 1,
                                           .custom = [counts](sim::KmdContext&, driver::ByteView payload) {
                                               payload.u32(36) = counts.first;
                                               payload.u32(40) = counts.second;
                                               return true;
                                           }});
        auto list = std::make_unique<OVO_MODE_LIST_DATA>();
        *list = OVO_MODE_LIST_DATA{};
        list->operatingMode = OVO_OPMODE_EXTENDED;
        list->masks[0] = 0x1;
        list->masks[1] = 0x2;
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_MODE_LIST, *list), E_FAIL) << counts.first;
        EXPECT_EQ(list->header.ErrorOccured, 1);
    }
}

TEST_F(ModeListsTest, SupportedArrangementsAsOperatingModesAndMasks) {
    machine->driverModel.modeLists.arrangements = std::vector<sim::SimSupportedArrangement>{
        {kDriverSingle, {kFirstUid}},
        {kDriverDualNoSource, {kFirstUid, kSecondUid}},
        {kDriverExtended, {kSecondUid, kFirstUid}},
    };
    auto block = std::make_unique<OVO_SUPPORTED_ARRANGEMENTS_DATA>();
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_SUPPORTED_ARRANGEMENTS, *block), S_OK);
    ASSERT_EQ(block->count, 3u);
    const auto row = [&](std::size_t i) {
        const OVO_ARRANGEMENT& a = block->arrangements[i];
        return std::vector<std::uint32_t>{a.operatingMode, a.masks[0], a.masks[1], a.masks[2], a.masks[3]};
    };
    EXPECT_EQ(row(0), (std::vector<std::uint32_t>{OVO_OPMODE_SINGLE, 1, 0, 0, 0}));
    EXPECT_EQ(row(1), (std::vector<std::uint32_t>{OVO_OPMODE_DUAL_NO_SOURCE, 1, 2, 0, 0}));
    EXPECT_EQ(row(2), (std::vector<std::uint32_t>{OVO_OPMODE_EXTENDED, 2, 1, 0, 0}));
    // The count first, then the records with room for them.
    const auto sent = machine->kmd.Logged(SupportedArrangementsWire::kCode);
    ASSERT_EQ(sent.size(), 2u);
    // The fixed part is 54 bytes and a record takes 34. The first request carries no room for
    // records and learns the count, and the second is 54 + 3 * 34 = 156 bytes long.
    EXPECT_EQ(sent[0]->in.size(), 54u);
    EXPECT_EQ(sent[1]->in.size(), 54u + 3 * 34);
}

TEST_F(ModeListsTest, LongArrangementListsAreAnsweredWhole) {
    // Around the length the transport frames without the heap, and well past it.
    for (const std::size_t count : {112u, 113u, 300u}) {
        std::vector<sim::SimSupportedArrangement> list(count, {kDriverSingle, {kFirstUid}});
        // The last record differs from all the others, so finding it at the end of the block
        // proves that the tail of a long answer arrived. At 112 records the request is 3862 bytes,
        // at 113 it is 3896.
        list.back() = {kDriverExtended, {kSecondUid, kFirstUid}};
        machine->driverModel.modeLists.arrangements = list;
        // The validation at the end of a round may query the arrangements too. Clearing the log
        // keeps its requests out of the next round's count of two.
        machine->kmd.log.clear();
        auto block = std::make_unique<OVO_SUPPORTED_ARRANGEMENTS_DATA>();
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_SUPPORTED_ARRANGEMENTS, *block), S_OK) << count;
        ASSERT_EQ(block->count, count);
        const OVO_ARRANGEMENT& last = block->arrangements[count - 1];
        EXPECT_EQ(last.operatingMode, OVO_OPMODE_EXTENDED) << count;
        EXPECT_EQ(last.masks[0], 2u) << count;
        EXPECT_EQ(last.masks[1], 1u) << count;
        const auto sent = machine->kmd.Logged(SupportedArrangementsWire::kCode);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1]->in.size(), 54u + count * 34) << count;

        // Row 9 finds the arrangement at the end of the list.
        OVO_VALIDATE_ARRANGEMENT_DATA validate{};
        // The paths name the displays in the order of the last record, 0x2 before 0x1. No width or
        // height is given, so this looks up the arrangement alone.
        validate.operatingMode = OVO_OPMODE_EXTENDED;
        validate.paths[0].displayBit = 0x2;
        validate.paths[1].displayBit = 0x1;
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_VALIDATE_ARRANGEMENT, validate), S_OK) << count;
        EXPECT_EQ(validate.result, 1u) << count;
    }
}

class ValidateArrangementTest : public ModeListsTest {
protected:
    // The first path is fixed at 1920 x 1080 and 60 Hz, so the outcome in the tests depends on the
    // size and rate of the second path.
    OVO_VALIDATE_ARRANGEMENT_DATA Extended(std::uint16_t secondWidth, std::uint16_t secondHeight) {
        OVO_VALIDATE_ARRANGEMENT_DATA block{};
        block.operatingMode = OVO_OPMODE_EXTENDED;
        block.paths[0].displayBit = 0x1;
        block.paths[0].width = 1920;
        block.paths[0].height = 1080;
        block.paths[0].refreshRate = 60;
        block.paths[1].displayBit = 0x2;
        block.paths[1].width = secondWidth;
        block.paths[1].height = secondHeight;
        block.paths[1].refreshRate = 60;
        return block;
    }
};

TEST_F(ValidateArrangementTest, EachDisplaysModeAgainstItsLimits) {
    // 1024 x 1280 is too high as it stands but fits as 1280 x 1024 when turned. 1152 x 1152 is
    // narrow enough yet higher than 1024, and turning a square changes nothing. A refusal still
    // returns S_OK: the verdict is in result, and the error code says it was the secondary
    // display.
    struct Case {
        const char* name;
        std::uint16_t width, height;
        std::uint32_t result;
        int occurred;
        OVOErrorCode error;
    };
    // The second monitor's limits: 1280 wide, 1024 high, 75 Hz.
    const Case cases[] = {
        {"fits", 1280, 1024, 1, 0, OVOERROR_NO_ERROR},
        {"portrait fits turned", 1024, 1280, 1, 0, OVOERROR_NO_ERROR},
        {"wider than the second display", 1600, 900, 0, 1, OVOERROR_CFG_DEV_NOT_SUPPORT_SECONDARY},
        {"higher than the second display", 1152, 1152, 0, 1, OVOERROR_CFG_DEV_NOT_SUPPORT_SECONDARY},
    };
    for (const Case& c : cases) {
        OVO_VALIDATE_ARRANGEMENT_DATA block = Extended(c.width, c.height);
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_VALIDATE_ARRANGEMENT, block), S_OK) << c.name;
        EXPECT_EQ(block.result, c.result) << c.name;
        EXPECT_EQ(block.header.ErrorOccured, c.occurred) << c.name;
        EXPECT_EQ(block.header.ExtendedError, c.error) << c.name;
    }
}

TEST_F(ValidateArrangementTest, AtTheMaximaTheRefreshRateCounts) {
    OVO_VALIDATE_ARRANGEMENT_DATA block = Extended(1280, 1024);
    // 76 Hz is one above the display's 75 and is refused, because the size is exactly the maximum
    // of 1280 x 1024.
    block.paths[1].refreshRate = 76;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_VALIDATE_ARRANGEMENT, block), S_OK);
    EXPECT_EQ(block.result, 0u);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_CFG_DEV_NOT_SUPPORT_SECONDARY);
    block = Extended(1152, 864);
    block.paths[1].refreshRate = 100;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_VALIDATE_ARRANGEMENT, block), S_OK);
    EXPECT_EQ(block.result, 1u) << "below the maxima the rate is not checked";
}

TEST_F(ValidateArrangementTest, AnUnsupportedArrangementIsNotValid) {
    machine->driverModel.modeLists.arrangements = std::vector<sim::SimSupportedArrangement>{{kDriverSingle, {kFirstUid}}};
    OVO_VALIDATE_ARRANGEMENT_DATA block = Extended(1280, 1024);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_VALIDATE_ARRANGEMENT, block), S_OK);
    EXPECT_EQ(block.result, 0u);
    // An arrangement that is not on the driver's list is an ordinary answer: result 0 with no
    // error flagged. A mode beyond a display's limits gives result 0 as well, but with an error
    // code.
    EXPECT_EQ(block.header.ErrorOccured, 0);

    // Without a mode only the arrangement is looked at.
    block = OVO_VALIDATE_ARRANGEMENT_DATA{};
    block.operatingMode = OVO_OPMODE_SINGLE;
    block.paths[0].displayBit = 0x1;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_VALIDATE_ARRANGEMENT, block), S_OK);
    EXPECT_EQ(block.result, 1u);

    block.operatingMode = 0x80;
    // An unknown operating mode still returns S_OK here and shows in ExtendedError. The mode table
    // Get answers the same value with E_FAIL.
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_VALIDATE_ARRANGEMENT, block), S_OK);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
}

TEST_F(ModeListsTest, TwoDisplayListCountsEachDisplaysEntries) {
    auto list = std::make_unique<OVO_MODE_LIST_DATA>();
    *list = OVO_MODE_LIST_DATA{};
    list->operatingMode = OVO_OPMODE_EXTENDED;
    list->masks[0] = 0x1;
    list->masks[1] = 0x2;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_MODE_LIST, *list), S_OK);
    // These are the same five modes that the single display list gives for the first display.
    EXPECT_EQ(list->counts[0], 5u);
    EXPECT_GT(list->counts[1], 0u);
    EXPECT_EQ(list->entries[0].width, 1920u);
    // Both displays share one entries array without a gap, so the first count is also the index of
    // display 2's first entry, here 5.
    EXPECT_EQ(list->entries[list->counts[0]].width, 1280u) << "display 2's entries follow display 1's";
    const auto sent = machine->kmd.Logged(TwoDisplayModeListWire::kCode);
    // The list takes two requests. The first asks how much room is needed and the second repeats
    // the question with that room attached, which is why the answer to the first is read from its
    // out buffer below.
    ASSERT_EQ(sent.size(), 2u);
    TwoDisplayModeListWire first{};
    std::memcpy(&first, sent[0]->in.data(), sizeof first);
    EXPECT_EQ(Packed(first.flags), 4u + 3u) << "the limits apply on the simulated system";
    TwoDisplayModeListWire answered{};
    std::memcpy(&answered, sent[0]->out.data(), sizeof answered);
    EXPECT_EQ(sent[1]->in.size(), 68u + Packed(answered.areaBytes)) << "room for the area the driver named";
}

TEST_F(ModeListsTest, ConfigurationModeTableListsTheDisplaysPath) {
    auto block = std::make_unique<OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA>();
    *block = OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA{};
    block->display = 0x1;
    block->config.operatingMode = OVO_OPMODE_SINGLE;
    // The display asked for is looked up among the paths of the configuration by this bit. One
    // path with bit 0x1 is filled, so a request for 0x2 later in the test finds none and fails as
    // an invalid parameter.
    block->config.paths[0].displayBit = 0x1;
    block->config.paths[0].width = 1920;
    block->config.paths[0].height = 1080;
    block->config.paths[0].refreshRate = 60;
    block->config.paths[0].colorDepth = 32;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ARRANGEMENT_MODE_TABLE, *block), S_OK);
    EXPECT_EQ(block->header.ErrorOccured, 0);
    EXPECT_GT(block->count, 0u);
    EXPECT_LE(block->count, kOvoModeEntries);

    // A display the configuration does not hold.
    block->display = 0x2;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_ARRANGEMENT_MODE_TABLE, *block), E_FAIL);
    EXPECT_EQ(block->header.ExtendedError, OVOERROR_INVALID_PARAMETER);
}

// ---------------------------------------------------------------------------
// The legacy arrangement set

class LegacySetTest : public ModeListsTest {
protected:
    HRESULT Set(std::uint32_t operatingMode, std::uint32_t mask1, std::uint32_t mask2, OVO_ARRANGEMENT_MODE mode1,
                OVO_ARRANGEMENT_MODE mode2 = {}) {
        block = std::make_unique<OVO_ARRANGEMENT_MODE_TABLE_DATA>();
        *block = OVO_ARRANGEMENT_MODE_TABLE_DATA{};
        block->operatingMode = operatingMode;
        block->masks[0] = mask1;
        block->masks[1] = mask2;
        // A set reads an OVO_ARRANGEMENT_MODE from the place where a Get returns an
        // OVO_MODE_ENTRY. The types differ, so the bytes are copied in; the second mode starts at
        // entry 1, not directly behind the first.
        std::memcpy(&block->entries[0], &mode1, sizeof mode1);
        std::memcpy(&block->entries[1], &mode2, sizeof mode2);
        // The block is a member, not a local, so that a test can still read the header after the
        // call returns.
        return PutBlock(driver.p, OVO_GUID_ARRANGEMENT_MODE_TABLE, *block);
    }
    // A parameter that does not exist gives nullopt, which keeps it apart from one that is stored
    // as 0.
    std::optional<std::uint32_t> Parameter(const std::string& name) {
        const sim::SimParameter* p = machine->driverModel.FindParameter(name);
        return p != nullptr ? std::optional(p->value) : std::nullopt;
    }
    // The device must have a current mode, since the optional is dereferenced unchecked. A display
    // that has left the desktop still has one, with width 0.
    platform::DisplayMode Current(std::size_t device) { return *machine->driverModel.displayDevices[device].current; }

    std::unique_ptr<OVO_ARRANGEMENT_MODE_TABLE_DATA> block;
};

TEST_F(LegacySetTest, RefusedRequestsLeaveTheLastModeAlone) {
    struct Case {
        const char* name;
        std::uint32_t operatingMode, mask1, mask2;
        HRESULT hr;
        OVOErrorCode error;
    };
    // The failures come in two forms, both with ErrorOccured set. The first two return S_OK and
    // name an invalid parameter; the other three return E_FAIL without an extended error. The last
    // row shows that a dual arrangement needs both displays in the first mask: 1 and 2 in separate
    // masks are refused.
    const Case cases[] = {
        {"unknown operating mode", 0x80, 1, 0, S_OK, OVOERROR_INVALID_PARAMETER},
        {"no first display", OVO_OPMODE_SINGLE, 0, 2, S_OK, OVOERROR_INVALID_PARAMETER},
        {"single with two displays", OVO_OPMODE_SINGLE, 3, 0, E_FAIL, OVOERROR_NO_ERROR},
        {"clone of one display", OVO_OPMODE_CLONE, 1, 0, E_FAIL, OVOERROR_NO_ERROR},
        {"dual without a second display in the mask", OVO_OPMODE_DUAL_NO_SOURCE, 1, 2, E_FAIL, OVOERROR_NO_ERROR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Set(c.operatingMode, c.mask1, c.mask2, {1024, 768, 60, 32}), c.hr) << c.name;
        EXPECT_EQ(block->header.ErrorOccured, 1) << c.name;
        EXPECT_EQ(block->header.ExtendedError, c.error) << c.name;
    }
    // One check after the loop is enough: if any of the refused sets had recorded a mode, it would
    // still be here.
    EXPECT_EQ(process.lastLegacyMode.load(), driver::ProcessState::kNoLegacyMode);
}

TEST_F(LegacySetTest, SingleDisplaySetsTheModeAndTheRecords) {
    ASSERT_EQ(Set(OVO_OPMODE_SINGLE, 0x1, 0, {1280, 720, 60, 32}), S_OK);
    EXPECT_EQ(block->header.ErrorOccured, 0);
    EXPECT_EQ(process.lastLegacyMode.load(), kDriverSingle);
    EXPECT_EQ(Parameter("DisplayDeviceMode"), 0u);
    EXPECT_EQ(Parameter("Display1_UID1"), kFirstUid);
    // The record is written as 0 and not removed, so this would fail if the parameter were merely
    // absent.
    EXPECT_EQ(Parameter("Display2_UID1"), 0u) << "category 2 is cleared";
    EXPECT_EQ(Current(0).width, 1280u);
    EXPECT_EQ(Current(0).height, 720u);
}

TEST_F(LegacySetTest, EnteringAndLeavingTheExtendedDesktop) {
    // The three sets below build on each other through the process's last legacy mode and the
    // device positions, so their order matters: enter, stay, leave.
    ASSERT_EQ(Set(OVO_OPMODE_EXTENDED, 0x1, 0x2, {1920, 1080, 60, 32}, {1024, 768, 60, 32}), S_OK);
    EXPECT_EQ(process.lastLegacyMode.load(), kDriverExtended);
    EXPECT_EQ(Parameter("Display1_UID1"), kFirstUid);
    EXPECT_EQ(Parameter("Display2_UID1"), kSecondUid);
    EXPECT_EQ(Current(1).width, 1024u);
    EXPECT_EQ(Current(1).positionX, 1920) << "placed right of the primary";
    EXPECT_EQ(Current(1).positionY, 0);

    // Staying: the secondary keeps its place beside the primary.
    ASSERT_EQ(Set(OVO_OPMODE_EXTENDED, 0x1, 0x2, {1920, 1080, 60, 32}, {1280, 1024, 60, 32}), S_OK);
    EXPECT_EQ(Current(1).positionX, 1920);
    EXPECT_EQ(Current(1).width, 1280u);
    // The parameter follows the arrangement: 3 while extended, 0 after a single display set.
    EXPECT_EQ(Parameter("DisplayDeviceMode"), 3u);

    // Leaving: the secondary leaves the desktop.
    ASSERT_EQ(Set(OVO_OPMODE_SINGLE, 0x1, 0, {1024, 768, 60, 32}), S_OK);
    EXPECT_EQ(process.lastLegacyMode.load(), kDriverSingle);
    // Width 0 is how a device that is off the desktop appears here. The set named only the first
    // display, so detaching the second follows from the extended mode remembered before.
    EXPECT_EQ(Current(1).width, 0u);
    EXPECT_EQ(Current(0).width, 1024u);
}

TEST_F(LegacySetTest, ModesComeFromTheEntriesTheOptionBitsName) {
    struct Case {
        std::uint32_t options;
        // Without options the modes come from entries 0 and 1. With option 1 the secondary takes
        // entry 0 and the primary the mode field, giving 1024 and 1280. With option 2 the primary
        // takes entry 0 and the secondary the mode field, giving 1280 and 1024. Entry 1 is unused
        // in both of these cases.
        std::uint16_t primaryWidth, secondaryWidth;
    };
    // Entry 0 holds 1280 wide, entry 1 1152 and the mode field 1024.
    for (const Case& c : {Case{0, 1280, 1152}, Case{1, 1024, 1280}, Case{2, 1280, 1024}}) {
        block = std::make_unique<OVO_ARRANGEMENT_MODE_TABLE_DATA>();
        *block = OVO_ARRANGEMENT_MODE_TABLE_DATA{};
        block->options = c.options;
        block->operatingMode = OVO_OPMODE_EXTENDED;
        block->masks[0] = 0x1;
        block->masks[1] = 0x2;
        block->mode = {1024, 768, 60, 32};
        const OVO_ARRANGEMENT_MODE first = {1280, 1024, 60, 32};
        const OVO_ARRANGEMENT_MODE second = {1152, 864, 60, 32};
        std::memcpy(&block->entries[0], &first, sizeof first);
        std::memcpy(&block->entries[1], &second, sizeof second);
        ASSERT_EQ(PutBlock(driver.p, OVO_GUID_ARRANGEMENT_MODE_TABLE, *block), S_OK) << c.options;
        EXPECT_EQ(Current(0).width, c.primaryWidth) << c.options;
        EXPECT_EQ(Current(1).width, c.secondaryWidth) << c.options;
    }
}

TEST_F(LegacySetTest, ASetTheSystemRefusesRestoresTheRecords) {
    // One display device only: no desktop pair to extend.
    machine->driverModel.displayDevices.resize(1);
    // Device -1 ties the second monitor to no display device, to match the list that was just cut
    // to one. The driver object is created again afterwards so that it starts from the changed
    // machine.
    machine->driverModel.FindDisplay(kSecondUid)->device = -1;
    driver = NewDriver();
    // A successful extended set leaves the second uid in this record. Comparing with the value
    // from before, a missing parameter included, shows that the failed set leaves no trace.
    const std::optional<std::uint32_t> before = Parameter("Display2_UID1");
    EXPECT_EQ(Set(OVO_OPMODE_EXTENDED, 0x1, 0x2, {1920, 1080, 60, 32}, {1024, 768, 60, 32}), E_FAIL);
    EXPECT_EQ(block->header.ErrorOccured, 1);
    EXPECT_EQ(Parameter("Display2_UID1"), before);
    EXPECT_EQ(process.lastLegacyMode.load(), driver::ProcessState::kNoLegacyMode);
}

TEST_F(LegacySetTest, TheLastLegacyModeIsTheProcesssNotTheObjects) {
    ASSERT_EQ(Set(OVO_OPMODE_EXTENDED, 0x1, 0x2, {1920, 1080, 60, 32}, {1024, 768, 60, 32}), S_OK);
    driver = NewDriver();
    // Another object of the process leaves the extended desktop.
    ASSERT_EQ(Set(OVO_OPMODE_SINGLE, 0x1, 0, {1024, 768, 60, 32}), S_OK);
    // The new object has made no extended set of its own. If the last mode were kept in the
    // object, it would not know that it is leaving the extended desktop, and the second display
    // would keep its width of 1024.
    EXPECT_EQ(Current(1).width, 0u);
}

}  // namespace
}  // namespace kelp::features

namespace kelp::features {
namespace {

// The requests as the tables give them, byte by byte.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::pair<std::size_t, std::vector<std::uint8_t>>> at,
                                std::size_t size) {
    std::vector<std::uint8_t> out(size, 0);
    // Bytes that no run covers stay 0, so comparing a whole packet also proves that its unlisted
    // bytes are zero. A run must end within size, because the copy does not grow the buffer.
    for (const auto& [offset, bytes] : at) std::copy(bytes.begin(), bytes.end(), out.begin() + offset);
    return out;
}

TEST_F(ModeListsTest, RequestsMatchTheirTables) {
    auto block = std::make_unique<OVO_ARRANGEMENT_MODE_TABLE_DATA>();
    *block = OVO_ARRANGEMENT_MODE_TABLE_DATA{};
    block->options = 1;
    block->operatingMode = OVO_OPMODE_CLONE;
    block->masks[0] = 0x1;
    block->masks[1] = 0x2;
    block->mode = {1280, 1024, 75, 32};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ARRANGEMENT_MODE_TABLE, *block), S_OK);
    // The number passed to Logged is the escape code, the same one that opens each packet below:
    // 10 for the mode table, 7 for the limits, 34 for the two display list.
    const auto tables = machine->kmd.Logged(10);
    ASSERT_EQ(tables.size(), 1u);
    // Values are little-endian: 1280 is 0x0500 and becomes 00 05, 75 is 0x4B, and the area of
    // 10000 bytes is 0x2710, sent as 10 27. Uid 0x01000200 appears as 00 02 00 01.
    EXPECT_EQ(tables[0]->in, Bytes({{0, {10, 0, 0, 0}},
                                    {4, {3, 0, 0, 0}},
                                    {8, {2, 0, 0, 0}},
                                    {12, {1, 0, 0, 0, 0x00, 0x01, 0x00, 0x01}},
                                    {24, {1, 0, 0, 0, 0x00, 0x02, 0x00, 0x01}},
                                    {36, {0x00, 0x05, 0x00, 0x04, 0x20, 0x00, 0x4B, 0x00}},
                                    {56, {0x10, 0x27, 0, 0}}},
                                   10080));
    const auto limits = machine->kmd.Logged(7);
    ASSERT_FALSE(limits.empty());
    // The uid is sent twice, at offset 8 and again at offset 29, which is not a multiple of four.
    EXPECT_EQ(limits.front()->in,
              Bytes({{0, {7, 0, 0, 0, 136, 0, 0, 0, 0x00, 0x02, 0x00, 0x01}}, {29, {0x00, 0x02, 0x00, 0x01}}}, 140))
        << "display 2's limits first: its list is the one asked for";

    auto list = std::make_unique<OVO_MODE_LIST_DATA>();
    *list = OVO_MODE_LIST_DATA{};
    list->operatingMode = OVO_OPMODE_EXTENDED;
    list->masks[0] = 0x1;
    list->masks[1] = 0x2;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_MODE_LIST, *list), S_OK);
    const auto lists = machine->kmd.Logged(34);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0]->in, Bytes({{0, {34, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0}},
                                   {12, {1, 0, 0, 0, 0x00, 0x01, 0x00, 0x01}},
                                   {24, {1, 0, 0, 0, 0x00, 0x02, 0x00, 0x01}}},
                                  68));
    // Only the first 8 bytes are compared, because the rest of the packet depends on the area the
    // driver named. The flags go from 7 (4 + 3) in the first request to 11 (8 + 3) in the second:
    // the low bits stay and the bit that marks the step changes.
    EXPECT_EQ(std::vector<std::uint8_t>(lists[1]->in.begin(), lists[1]->in.begin() + 8),
              (std::vector<std::uint8_t>{34, 0, 0, 0, 11, 0, 0, 0}));
}

}  // namespace
}  // namespace kelp::features
