/*
 * Runs the display pairing block through Get and Put against a simulated machine, then checks the
 * returned block and the escape packets the simulated driver logged. The block names displays by
 * mask bit (0x1, 0x2) while the wire names them by uid (0x01000100, 0x01000200), so the tests
 * check the translation in both directions. The fixture plants capability flags and pairs before
 * it creates the driver object, and a test changes them afterwards to reach a failure.
 */
#include "features/display_pairing.h"

#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/pass_through.h"

#include <gtest/gtest.h>

namespace kelp::features {
namespace {

using testing::ComPtr;
using testing::FilledBlock;
using testing::GetBlock;
using testing::PutBlock;

// The default machine: two monitors side by side, both able to pair.
class TwoMonitorsExtended : public testing::DriverTest {
protected:
    void SetUp() override {
        for (sim::SimDisplay& display : machine->driverModel.displays) display.capability.flags = 0x20;  // bit 5
        machine->driverModel.passThrough.pairs = {{0x01000100, 7}, {0x01000200, 9}};
        driver = NewDriver();
        ASSERT_TRUE(driver);
        // Creating the object may already have sent escapes. With the log emptied here, the counts
        // and payloads a test reads belong to its own calls.
        machine->kmd.log.clear();
    }
    ComPtr<IOVODriver> driver;
};

TEST_F(TwoMonitorsExtended, GetListsTheCandidatesAndTheDriversPairs) {
    auto block = FilledBlock<OVO_DISPLAY_PAIRING_DATA>(0);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_PAIRING, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(block.candidateCount, 2u);
    EXPECT_EQ(block.candidates[0], 0x1u);
    EXPECT_EQ(block.candidates[1], 0x2u);
    EXPECT_EQ(block.pairable, 1u);
    ASSERT_EQ(block.pairCount, 2u);
    EXPECT_EQ(block.pairs[0].displayMask, 0x1u);
    EXPECT_EQ(block.pairs[0].value, 7u);
    EXPECT_EQ(block.pairs[1].displayMask, 0x2u);
    EXPECT_EQ(block.pairs[1].value, 9u);
}

TEST_F(TwoMonitorsExtended, OneCandidateIsNotAPairAndAsksNothing) {
    machine->driverModel.displays[1].capability.flags = 0;
    // The 0xEE fill gives the zero checks below their force: in a zeroed block they would pass
    // even if Get left the fields unwritten.
    auto block = FilledBlock<OVO_DISPLAY_PAIRING_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_PAIRING, block), S_OK);
    EXPECT_EQ(block.pairable, 0u);
    EXPECT_EQ(block.pairCount, 0u);
    EXPECT_EQ(block.candidateCount, 1u);
    EXPECT_EQ(machine->kmd.Count(driver::DisplayPairingWire::kCode), 0u);
}

TEST_F(TwoMonitorsExtended, DriverAnswersThatAreNoPairsFail) {
    struct Case {
        std::uint32_t count;
        HRESULT hr;
    } cases[] = {{1, E_FAIL}, {5, E_FAIL}, {0xFFFFFFFF, E_FAIL}};
    for (const Case& c : cases) {
        machine->kmd.Inject(driver::DisplayPairingWire::kCode, sim::Injection{.custom = [c](sim::KmdContext&, driver::ByteView p) {
                                // Byte 40 of the reply carries the pair count. The loop puts 1, 5
                                // and 0xFFFFFFFF there, and in each round the block's first pair
                                // must stay empty.
                                p.u32(40) = c.count;
                                return true;
                            }});
        auto block = FilledBlock<OVO_DISPLAY_PAIRING_DATA>(0);
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_PAIRING, block), c.hr) << c.count;
        EXPECT_EQ(block.header.ErrorOccured, 1);
        EXPECT_EQ(block.pairs[0].displayMask, 0u);
    }
    // A pair naming a display that is no candidate is reported, the others kept.
    machine->kmd.ClearInjections();
    // 0x0A000000 matches neither display, so slot 1 keeps mask 0. The call still returns S_OK, and
    // ErrorOccured is the caller's sign that a pair was left out.
    machine->driverModel.passThrough.pairs = {{0x01000100, 7}, {0x0A000000, 9}};
    auto block = FilledBlock<OVO_DISPLAY_PAIRING_DATA>(0);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_PAIRING, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.pairs[0].displayMask, 0x1u);
    EXPECT_EQ(block.pairs[1].displayMask, 0u);
}

TEST_F(TwoMonitorsExtended, PutSendsUidsAndRefusesCountsTheBlockCannotHold) {
    OVO_DISPLAY_PAIRING_DATA block{};
    block.pairCount = 2;
    block.pairable = 1;
    // The second display comes first on purpose: mask 0x2 must become uid 0x01000200 in slot 0,
    // which shows that the caller's order is kept.
    block.pairs[0] = {0x2, 3};
    block.pairs[1] = {0x1, 4};
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_PAIRING, block), S_OK);
    const auto sent = testing::SentPayload<driver::DisplayPairingWire>(machine->kmd);
    EXPECT_EQ(sent.operation, 2u);
    EXPECT_EQ(sent.count, 2u);
    EXPECT_EQ(sent.pairable, 1u);
    EXPECT_EQ(sent.pairs[0].uid, 0x01000200u);
    EXPECT_EQ(sent.pairs[0].value, 3u);
    EXPECT_EQ(sent.pairs[1].uid, 0x01000100u);
    EXPECT_EQ(machine->driverModel.passThrough.pairs.size(), 2u);

    for (const std::uint32_t count : {0u, 5u}) {
        block.pairCount = count;
        // The successful Put above left a packet in the log. Clearing it lets a count of 0 prove
        // that the refusal comes before the driver is asked.
        machine->kmd.log.clear();
        EXPECT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_PAIRING, block), E_FAIL);
        EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
        EXPECT_EQ(machine->kmd.Count(driver::DisplayPairingWire::kCode), 0u);
    }
}

}  // namespace
}  // namespace kelp::features
