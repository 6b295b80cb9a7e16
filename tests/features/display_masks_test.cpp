/*
 * Checks the display calls that read and change what the driver keeps about its monitors: the
 * display masks, a display's category, its stored mode, its refresh rates and the resynchronising
 * of stored values. The tests share a fixture with a fresh driver on the default two-monitor
 * machine. They prepare the simulated driver's named parameters or its answers, send a block with
 * GetBlock or PutBlock, and then compare the block, the parameters and the log of escapes. Unless
 * a test sets an answer of its own, the simulated driver replies from the machine's state.
 */
#include "features/display_masks.h"

#include "driver/escape.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/display_masks.h"
#include "wire/translation_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelp::features {
namespace {

using testing::ComPtr;
using testing::FilledBlock;
using testing::GetBlock;
using testing::PutBlock;

constexpr std::uint32_t kFirstBit = 0x1;
constexpr std::uint32_t kSecondBit = 0x2;
constexpr std::uint32_t kSecondUid = 0x01000200;

// The default machine: two monitors, categories 1 and 2 recorded.
class TwoMonitors : public testing::DriverTest {
protected:
    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        // Creating the driver sends escapes of its own. Emptying the log afterwards lets a test
        // count from 0 and take the first logged packet as its own.
        machine->kmd.log.clear();
    }
    std::optional<std::uint32_t> Parameter(const std::string& name) {
        const sim::SimParameter* p = machine->driverModel.FindParameter(name);
        // An absent parameter gives nullopt, which keeps it apart from one that is stored with the
        // value 0.
        if (p == nullptr) return std::nullopt;
        return p->value;
    }
    // Answers the refresh-rate query for one size with these rates.
    void AnswerRates(std::uint16_t width, std::vector<std::uint8_t> rates, std::uint16_t inForce = 0,
                     std::optional<std::uint32_t> count = std::nullopt) {
        // Answers are kept by width, so one call per size builds up the set, and a second call for
        // the same width replaces the first. The hook looks them up when the query arrives and
        // refuses a width that has none.
        answers[width] = {rates, inForce, count};
        machine->kmd.Inject(ModeRefreshRatesWire::kCode, sim::Injection{.custom = [this](sim::KmdContext&, driver::ByteView p) {
            const auto it = answers.find(p.u16(8));
            if (it == answers.end()) return false;
            const Answer& a = it->second;
            for (std::size_t i = 0; i < a.rates.size(); ++i) p.u8(33 + i) = a.rates[i];
            // The count is written apart from the rates, so a test can make the driver claim more
            // rates than it has filled in. Left out, it is the true number.
            p.u32(29) = a.count.value_or(static_cast<std::uint32_t>(a.rates.size()));
            p.u16(14) = a.inForce;
            return true;
        }});
    }

    struct Answer {
        std::vector<std::uint8_t> rates;
        std::uint16_t inForce;
        std::optional<std::uint32_t> count;
    };
    std::map<std::uint16_t, Answer> answers;
    ComPtr<IOVODriver> driver;
};

// ---------------------------------------------------------------------------
// Row 5

TEST_F(TwoMonitors, Row5Request3AlwaysAsksTheDriverRequest0DoesNot) {
    auto block = FilledBlock<OVO_DISPLAY_DEVICE_MASKS_DATA>(0);
    block.request = 0;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_DEVICE_MASKS, block), S_OK);
    EXPECT_EQ(block.allDisplays, 0x3u);
    EXPECT_EQ(block.firstDisplays, kFirstBit);
    // The second display's record is loaded by those who need it, not by
    // every Get.
    EXPECT_EQ(block.secondDisplays, 0u);
    // Asking for the second display's category makes the driver load that display's record, and
    // from then on the masks include it.
    OVO_DISPLAY_CATEGORY_DATA category{};
    category.displayBit = kSecondBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_CATEGORY, category), S_OK);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_DEVICE_MASKS, block), S_OK);
    EXPECT_EQ(block.secondDisplays, kSecondBit);
    const std::size_t afterRefresh = machine->kmd.Count(driver::DisplayListWire::kCode);

    block.request = 3;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_DEVICE_MASKS, block), S_OK);
    // The count before request 3 is the baseline, so exactly one new list escape is expected for
    // it and one more for request 2 below.
    EXPECT_EQ(machine->kmd.Count(driver::DisplayListWire::kCode), afterRefresh + 1);
    EXPECT_EQ(block.allDisplays, 0x3u);
    block.request = 2;  // bit 1 asks again, with the request word of a reload
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_DEVICE_MASKS, block), S_OK);
    const auto lists = machine->kmd.Logged(driver::DisplayListWire::kCode);
    ASSERT_EQ(lists.size(), afterRefresh + 2);
    std::vector<std::uint8_t> first = lists[afterRefresh]->in, second = lists.back()->in;
    EXPECT_EQ(driver::ByteView(first.data(), first.size()).u32(4), 0u) << "request 3: no request word";
    EXPECT_EQ(driver::ByteView(second.data(), second.size()).u32(4), 3u | 6u);
}

TEST_F(TwoMonitors, Row5FailedRebuildIsADriverFailureWithSOk) {
    machine->kmd.FailEscape(driver::DisplayListWire::kCode);
    auto block = FilledBlock<OVO_DISPLAY_DEVICE_MASKS_DATA>(0xEE);
    block.request = 3;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_DEVICE_MASKS, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_DRIVER_FAIL);
    // The block was filled with 0xEE bytes beforehand, so this value shows that the masks are left
    // as they were when the rebuild fails. The caller has to check the header before using them.
    EXPECT_EQ(block.firstDisplays, 0xEEEEEEEEu);
}

// ---------------------------------------------------------------------------
// Row 6

TEST_F(TwoMonitors, Row6CategoriesFollowTheRecordsAndTheMode) {
    // With mode 0 the recorded categories 1 and 2 are reported as they are; with mode 2 both
    // displays report 1. The same driver serves the four cases, so the parameter has to be read
    // again for each call and not kept from the first.
    struct Case {
        std::uint32_t mode, bit, category;
    } cases[] = {{0, kFirstBit, 1}, {0, kSecondBit, 2}, {2, kSecondBit, 1}, {2, kFirstBit, 1}};
    for (const Case& c : cases) {
        machine->driverModel.SetParameter("DisplayDeviceMode", c.mode);
        OVO_DISPLAY_CATEGORY_DATA block{};
        block.displayBit = c.bit;
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_CATEGORY, block), S_OK);
        EXPECT_EQ(block.found, 1u);
        EXPECT_EQ(block.category, c.category) << c.mode << " " << c.bit;
    }
    OVO_DISPLAY_CATEGORY_DATA unknown{};
    unknown.displayBit = 0x40;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_CATEGORY, unknown), S_OK);
    EXPECT_EQ(unknown.header.ErrorOccured, 1);
    EXPECT_EQ(unknown.found, 0u);
}

// ---------------------------------------------------------------------------
// Row 7

TEST_F(TwoMonitors, Row7ReadsSizeAndFlags) {
    // The size holds the height in the upper half and the width in the lower: 0x0400 = 1024 and
    // 0x0500 = 1280. In the flags the low byte is the rate, 0x4B = 75, and the next one the depth,
    // 0x20 = 32.
    machine->driverModel.SetParameter("Display1_DisplaySize", 0x04000500);
    machine->driverModel.SetParameter("Display1_DisplayFlags", 0xABCD204B);
    auto block = FilledBlock<OVO_DISPLAY_STORED_MODE_DATA>(0);
    block.displayBit = kFirstBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_STORED_MODE, block), S_OK);
    EXPECT_EQ(block.width, 1280u);
    EXPECT_EQ(block.height, 1024u);
    EXPECT_EQ(block.colorDepth, 0x20u);
    EXPECT_EQ(block.refreshRate, 0x4B);
    EXPECT_EQ(block.valid, 1);
}

TEST_F(TwoMonitors, Row7PutKeepsTheDriversBitsAndForcedCategoryIsPerMonitor) {
    // The upper half belongs to the driver and has to survive the write. The new lower half is
    // depth 0x20, cut from 0x120, and rate 75 = 0x4B, which gives 0x1234204B. The name ends in the
    // monitor's uid in hex, while the size goes to a parameter of the display.
    machine->driverModel.SetParameter("Display2_Monitor1000200", 0x12340000);
    OVO_DISPLAY_STORED_MODE_DATA block{};
    block.displayBit = kSecondBit;
    block.width = 1280;
    block.height = 1024;
    block.colorDepth = 0x120;  // low byte used
    block.refreshRate = 75;
    block.categoryOverride = 2;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_STORED_MODE, block), S_OK);
    EXPECT_EQ(Parameter("Display2_Monitor1000200"), 0x1234204Bu);
    EXPECT_EQ(Parameter("Display2_DisplaySize"), 0x04000500u);
}

// ---------------------------------------------------------------------------
// Row 13

TEST_F(TwoMonitors, Row13RatesComeHighestFirstFromTheLongerList) {
    // Two sizes are asked for, and the longer list wins: three rates for 800 against two for 640.
    // They come back sorted downwards, and the slot after the last rate keeps its fill of 0xEEEE.
    AnswerRates(640, {60, 72});
    AnswerRates(800, {60, 85, 75});
    auto block = FilledBlock<OVO_REFRESH_RATES_DATA>(0xEE);
    block.displayBit = kFirstBit;
    block.currentOnly = 0;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_REFRESH_RATES, block), S_OK);
    EXPECT_EQ(block.count, 3);
    EXPECT_EQ(block.rates[0], 85);
    EXPECT_EQ(block.rates[1], 75);
    EXPECT_EQ(block.rates[2], 60);
    EXPECT_EQ(block.rates[3], 0xEEEE);
    const auto sent = testing::SentPayload<ModeRefreshRatesWire>(machine->kmd, 0);
    EXPECT_EQ(sent.uid, 0x01000100u);
    EXPECT_EQ(sent.width, 640);
    EXPECT_EQ(sent.height, 480);
    EXPECT_EQ(sent.colorDepth, 16);
}

TEST_F(TwoMonitors, Row13RateInForceOnly) {
    AnswerRates(640, {60}, 0);
    AnswerRates(800, {60, 75}, 0);
    auto block = FilledBlock<OVO_REFRESH_RATES_DATA>(0);
    block.displayBit = kFirstBit;
    block.currentOnly = 1;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_REFRESH_RATES, block), S_OK);
    EXPECT_EQ(block.count, 1);
    EXPECT_EQ(block.rates[0], 60) << "a rate in force of 0 reads as 60";
}

TEST_F(TwoMonitors, Row13DriverCountsAreBounded) {
    std::vector<std::uint8_t> many(32);
    // The driver offers 40 to 71. The block takes twenty, and they are cut off before sorting: 40
    // to 59 remain, so the highest rate reported is 59 and not 71.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint8_t>(40 + i);
    AnswerRates(640, many);
    AnswerRates(800, {60});
    // The bytes behind the block act as a guard: if more rates were written than the block holds,
    // the 0xCC there would be overwritten.
    struct Wide {
        OVO_REFRESH_RATES_DATA block;
        std::uint8_t after[32];
    } wide{};
    std::memset(wide.after, 0xCC, sizeof wide.after);
    wide.block.displayBit = kFirstBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_REFRESH_RATES, wide.block), S_OK);
    EXPECT_EQ(wide.block.count, 20);
    EXPECT_EQ(wide.block.rates[0], 59) << "the first twenty, highest first";
    EXPECT_EQ(wide.after[0], 0xCC);

    AnswerRates(640, many, 0, 0x10000);  // more than the answer can hold
    // A count beyond the answer's room fails the call instead of being cut to twenty, and the
    // header stays clear, so the HRESULT is the one sign of this failure.
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_REFRESH_RATES, wide.block), E_FAIL);
    EXPECT_EQ(wide.block.header.ErrorOccured, 0);
}

// A refused escape is reported in the header as the transport reports it;
// an unknown display bit stays a bare E_FAIL.
TEST_F(TwoMonitors, Row13FailuresAndTheirReports) {
    auto block = FilledBlock<OVO_REFRESH_RATES_DATA>(0);
    block.displayBit = kFirstBit;
    machine->kmd.FailEscape(ModeRefreshRatesWire::kCode);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_REFRESH_RATES, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.header.LastSystemErrorVal, 0u);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_DRIVER_FAIL);

    // The block is used again with the error of the refused escape still in its header, so the 0
    // below shows that the call clears it.
    block.displayBit = 0x40;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_REFRESH_RATES, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 0);
}

TEST_F(TwoMonitors, Row13PutStoresTheRateAndResetsTheMode) {
    // 0x203C is depth 32 and rate 60. Storing 75 changes the low byte to 0x4B and leaves the depth
    // alone.
    machine->driverModel.SetParameter("Display1_DisplayFlags", 0x0000203C);
    OVO_REFRESH_RATES_DATA block{};
    block.displayBit = kFirstBit;
    block.rates[0] = 75;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_REFRESH_RATES, block), S_OK);
    EXPECT_EQ(Parameter("Display1_DisplayFlags"), 0x0000204Bu);
    const auto& changes = machine->simDisplayDevices().changes;
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().device, "\\\\.\\DISPLAY1");
    // A change without a mode tells Windows to take the stored settings, so the rate has to be
    // stored before the reset is asked for.
    EXPECT_FALSE(changes.back().mode.has_value());
    EXPECT_EQ(changes.back().flags, platform::kCdsReset);

    block.displayBit = 0x40;
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_REFRESH_RATES, block), E_FAIL);
    // Unlike the read, a write to an unknown display also fills in the extended error.
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_DRIVER_NOTSUPPORTED);
}

// ---------------------------------------------------------------------------
// Row 36

TEST_F(TwoMonitors, Row36ResynchronisesTheStoredValues) {
    // With the parameter erased, the value found afterwards must have been written by this call.
    // It is the 1920 x 1080 size in force, with the height in the upper half.
    machine->driverModel.parameters.erase({0, "Display1_DisplaySize"});
    OVO_SYNC_DISPLAY_SETTINGS_DATA block{};
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_SYNC_DISPLAY_SETTINGS, block), S_OK);
    EXPECT_EQ(block.result, 1u);
    EXPECT_EQ(Parameter("Display1_DisplaySize"), (1080u << 16) | 1920u);
}

// The simulated driver lists what the display's device offers.
TEST_F(TwoMonitors, SimulatedRatesAreTheDevicesModes) {
    OVO_REFRESH_RATES_DATA block{};
    block.displayBit = kSecondBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_REFRESH_RATES, block), S_OK);
    ASSERT_EQ(block.count, 2);
    EXPECT_EQ(block.rates[0], 75);
    EXPECT_EQ(block.rates[1], 60);
}

}  // namespace
}  // namespace kelp::features
