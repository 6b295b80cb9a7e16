// A display's colour: gamma ramps (row 18), colour capabilities (row 45),
// colour-gamut matrices (row 99) and the colour option (row 112).
#include "features/colour.h"

#include "kelpdev/operations.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/colour.h"
#include "wire/scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kelp::features {
namespace {

using testing::ComPtr;
using testing::GetBlock;
using testing::PutBlock;
using testing::SentPayload;

// These are the masks the table gives the default machine's two type 1 displays, at positions 0
// and 1.
constexpr std::uint32_t kFirstBit = 0x1;   // 0x01000100
constexpr std::uint32_t kSecondBit = 0x2;  // 0x01000200

class ColourTest : public testing::DriverTest {
protected:
    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        // Creating the driver sends escapes of its own. Clearing the log afterwards makes the
        // counts below cover the test's own calls alone.
        machine->kmd.log.clear();
    }

    std::size_t Sent(std::uint32_t code) const { return machine->kmd.Count(code); }

    ComPtr<IOVODriver> driver;
};

TEST_F(ColourTest, GammaRampWrittenIsReadBack) {
    OVO_GAMMA_RAMP_DATA put{};
    put.displayBit = kSecondBit;
    for (std::size_t c = 0; c < 3; ++c) {
        // Adding the channel number makes the three ramps differ, so swapped channels would be
        // noticed. Entry 255 of channel 2 is 255 * 200 + 2 = 51002, which still fits 16 bits.
        for (std::size_t i = 0; i < kOvoGammaRampEntries; ++i) put.ramp[c][i] = static_cast<std::uint16_t>(i * 200 + c);
    }
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_GAMMA_RAMP, put), S_OK);
    EXPECT_EQ(put.header.ErrorOccured, 0);
    const auto written = SentPayload<GammaRampWriteWire>(machine->kmd);
    // The block names the display by mask bit, but the wire carries its UID: bit 0x2 has become
    // 0x01000200.
    EXPECT_EQ(testing::Packed(written.uid), 0x01000200u);

    OVO_GAMMA_RAMP_DATA get{};
    get.displayBit = kSecondBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_GAMMA_RAMP, get), S_OK);
    EXPECT_EQ(std::memcmp(get.ramp, put.ramp, sizeof get.ramp), 0);
    // The other display keeps the identity ramp.
    get.displayBit = kFirstBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_GAMMA_RAMP, get), S_OK);
    // Entry i of the identity ramp is i * 256, so the last one is 65280 and not 65535.
    EXPECT_EQ(get.ramp[2][255], 255 * 256);
}

TEST_F(ColourTest, GammaForAnUnknownDisplayIsRefusedUnsent) {
    for (const bool put : {false, true}) {
        OVO_GAMMA_RAMP_DATA block{};
        // Bit 6 belongs to neither of the machine's displays.
        block.displayBit = 0x40;
        const HRESULT hr = put ? PutBlock(driver.p, OVO_GUID_GAMMA_RAMP, block)
                               : GetBlock(driver.p, OVO_GUID_GAMMA_RAMP, block);
        // A refused request still returns S_OK; the caller learns of it from the header alone.
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(block.header.ErrorOccured, 1);
        EXPECT_EQ(block.header.ExtendedError, OVOERROR_INCORRECT_DEVICE);
    }
    EXPECT_EQ(Sent(GammaRampReadWire::kCode) + Sent(GammaRampWriteWire::kCode), 0u);
}

// The lookup failure is not passed on: the ramp read still goes out, with pipe 0, and the block
// reports no error.
TEST_F(ColourTest, FailedPipeLookupMeansPipeZero) {
    machine->kmd.FailEscape(PipeListsWire::kCode);
    OVO_GAMMA_RAMP_DATA block{};
    block.displayBit = kSecondBit;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_GAMMA_RAMP, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(SentPayload<GammaRampReadWire>(machine->kmd).pipe, 0);
}

TEST_F(ColourTest, FailedRampReadIsNotSupported) {
    machine->kmd.FailEscape(GammaRampReadWire::kCode);
    OVO_GAMMA_RAMP_DATA block{};
    block.displayBit = kFirstBit;
    // Unlike an unknown display, a failure in the driver itself shows in the return value as well
    // as in the header.
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_GAMMA_RAMP, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_DRIVER_NOTSUPPORTED);
}

TEST_F(ColourTest, CapabilitiesOfAllDisplaysAreOredAndAFailureTold) {
    OVO_COLOUR_CAPABILITIES_DATA block{};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_COLOUR_CAPABILITIES, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    // [1, 0, 7] | [1, 2, 3]
    EXPECT_EQ(block.capabilities[0], 1u);
    // Each element is combined on its own: 1 | 1 = 1, 0 | 2 = 2 and 7 | 3 = 7.
    EXPECT_EQ(block.capabilities[1], 2u);
    EXPECT_EQ(block.capabilities[2], 7u);

    machine->kmd.Inject(ColourCapabilityWire::kCode,
                        sim::Injection{.runHandler = true, .custom = [](sim::KmdContext&, driver::ByteView p) {
                                           // Returning false fails the escape for the display
                                           // whose UID, at offset 4, is 0x01000100; the other
                                           // display still answers.
                                           return p.u32(4) != 0x01000100;
                                       }});
    block = {};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_COLOUR_CAPABILITIES, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    // What remains is the second display's 3. A 7 would mean that the failed display's answer had
    // been counted, and a 0 that one failure had discarded the rest.
    EXPECT_EQ(block.capabilities[2], 3u);
}

TEST_F(ColourTest, GamutPutRefusesLevelsOutsideOneToFive) {
    // The two values just outside the range, so both bounds are tested at their edge.
    for (const std::uint32_t level : {0u, 6u}) {
        OVO_COLOUR_GAMUT_DATA block{};
        block.displayBit = kFirstBit;
        block.on = 1;
        block.level = level;
        EXPECT_EQ(PutBlock(driver.p, OVO_GUID_COLOUR_GAMUT, block), S_OK);
        EXPECT_EQ(block.header.ErrorOccured, 1);
        EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    }
    // The level is checked before the driver is asked anything, so not even the read goes out.
    EXPECT_EQ(Sent(ColourGamutWire::kCode), 0u);
}

TEST_F(ColourTest, GamutWithoutChromaticitiesIsRefusedBeforeAnyWrite) {
    // A monitor without an EDID: every chromaticity 0, the white point's y too.
    machine->driverModel.FindDisplay(0x01000100)->edid.clear();
    OVO_COLOUR_GAMUT_DATA block{};
    block.displayBit = kFirstBit;
    block.on = 1;
    block.level = 3;
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_COLOUR_GAMUT, block), S_OK);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    // Reading the current state is allowed before the refusal, so the log may hold gamut escapes;
    // byte 4 has to mark each of them as a read.
    for (const sim::EscapeRecord* sent : machine->kmd.Logged(ColourGamutWire::kCode)) {
        EXPECT_EQ(sent->in[4], kGamutRead);
    }
    // The same chromaticities would give no matrix in any order.
    EXPECT_FALSE(GamutCorrection({0, 0, 0, 0, 0, 0, 0.3127, 0.329}));
    // The arguments are x, y pairs for red, green, blue and white. Here the primaries are fine but
    // the white point's y is 0, and y is a divisor when chromaticities are turned into XYZ.
    EXPECT_FALSE(GamutCorrection({0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0}));
    // Red and green coincide, so the primaries span no triangle and their matrix has no inverse.
    EXPECT_FALSE(GamutCorrection({0.3, 0.3, 0.3, 0.3, 0.15, 0.06, 0.3127, 0.329}));
}

TEST(GamutCorrection, OfTheTargetPrimariesIsTheIdentity) {
    const auto m = GamutCorrection({0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.312, 0.329});
    ASSERT_TRUE(m);
    // In a 3 by 3 matrix stored as nine values, i % 4 == 0 picks indices 0, 4 and 8, the diagonal.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR((*m)[i], i % 4 == 0 ? 1.0 : 0.0, 1e-9) << i;
    // A wider red primary needs less red and some green and blue put back.
    const auto wide = GamutCorrection({0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.329});
    ASSERT_TRUE(wide);
    EXPECT_LT((*wide)[0], 1.0);
    EXPECT_GT((*wide)[0], 0.5);
}

TEST_F(ColourTest, GamutPutSendsMatricesThenTheLevelTable) {
    OVO_COLOUR_GAMUT_DATA block{};
    block.displayBit = kFirstBit;
    block.on = 1;
    block.level = 3;
    block.colourValue = 5;
    block.furtherValue = 9;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_COLOUR_GAMUT, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    const auto sent = machine->kmd.Logged(ColourGamutWire::kCode);
    // The read, the matrices (the driver had them off), the level table.
    ASSERT_EQ(sent.size(), 3u);
    ColourGamutWire matrices{};
    ColourGamutWire levels{};
    // The log keeps plain bytes, so the payload is copied into a wire struct before its fields are
    // read.
    std::memcpy(&matrices, sent[1]->in.data(), sizeof matrices);
    std::memcpy(&levels, sent[2]->in.data(), sizeof levels);
    EXPECT_EQ(testing::Packed(matrices.part), kGamutPartMatrices);
    EXPECT_EQ(testing::Packed(matrices.on), 1u);
    EXPECT_EQ(testing::Packed(matrices.colourValue), 5u);
    EXPECT_EQ(testing::Packed(matrices.furtherValue), 9u);
    for (const float v : matrices.slots[0].m) EXPECT_TRUE(std::isfinite(v));
    // Both slots carry the same matrix in this write.
    EXPECT_EQ(std::memcmp(&matrices.slots[0], &matrices.slots[1], sizeof matrices.slots[0]), 0);
    EXPECT_EQ(testing::Packed(levels.part), kGamutPartLevels);
    // Level 3 gives 0 up to index 5, then rises by 6.4 per step and stays at 32 from index 10,
    // since 5 * 6.4 = 32. The memcmp demands these exact floats, so a table computed with
    // different rounding would fail.
    const float expected[17] = {0, 0, 0, 0, 0, 0, 6.4f, 12.8f, 19.2f, 25.6f, 32, 32, 32, 32, 32, 32, 32};
    EXPECT_EQ(std::memcmp(levels.levels, expected, sizeof expected), 0);

    // Now on: a second Put with the driver's matrices on sends the table alone.
    machine->kmd.log.clear();
    block.level = 5;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_COLOUR_GAMUT, block), S_OK);
    // The read and the level table; the read is what tells the Put that the matrices are already
    // on.
    ASSERT_EQ(machine->kmd.Count(ColourGamutWire::kCode), 2u);
    ColourGamutWire top{};
    std::memcpy(&top, machine->kmd.Logged(ColourGamutWire::kCode)[1]->in.data(), sizeof top);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // At level 5 the second slot of the table write holds the identity matrix.
    EXPECT_EQ(std::memcmp(top.slots[1].m, identity, sizeof identity), 0);

    // The Get reads the colour value back.
    OVO_COLOUR_GAMUT_DATA get{};
    get.displayBit = kFirstBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_COLOUR_GAMUT, get), S_OK);
    EXPECT_EQ(get.colourValue, 5u);
}

TEST_F(ColourTest, ColourOptionIsKeptAndAReapplySetsTheConfiguration) {
    OVO_COLOUR_OPTION_DATA put{};
    put.value = 1;
    put.reapply = 1;
    // Configuration calls may already have been made by now, so the check is for growth and not
    // for a fixed number.
    const std::size_t before = machine->simDisplayConfig().setCalls.size();
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_COLOUR_OPTION, put), S_OK);
    EXPECT_GT(machine->simDisplayConfig().setCalls.size(), before);
    OVO_COLOUR_OPTION_DATA get{};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_COLOUR_OPTION, get), S_OK);
    EXPECT_EQ(get.value, 1u);

    machine->kmd.FailEscape(0x69);
    // The 7 shows that a failed read overwrites the caller's value with 0 instead of leaving it
    // alone. The call itself still returns S_OK, and the error is in the header.
    get.value = 7;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_COLOUR_OPTION, get), S_OK);
    EXPECT_EQ(get.value, 0u);
    EXPECT_EQ(get.header.ErrorOccured, 1);
}

}  // namespace
}  // namespace kelp::features
