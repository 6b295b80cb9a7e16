// The scaling query (row 14, 144 bytes) and the scaling completion built on it.
#include "config/scaling_query.h"

#include "config/completion.h"
#include "config/topology.h"
#include "kelpdev/operations.h"
#include "tests/support/fixture.h"
#include "wire/byte_view.h"
#include "wire/topology.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace kelp::config {
namespace {

using driver::ByteView;
using testing::ComPtr;

// Sends scaling blocks to a driver on a named machine and looks at the packet that results. Tests
// choose their machine themselves, so no driver exists until Open or the test body makes one.
class ScalingQueryTest : public testing::DriverTest {
protected:
    void Open(const char* name) {
        driver.Reset();  // the object lives on the machine it was made on
        machine = sim::Machine::Named(name);
        driver = NewDriver();
        ASSERT_TRUE(driver);
        // Escapes sent while the object was being made are dropped, so later counts and packets
        // belong to the test's own queries.
        machine->kmd.log.clear();
    }

    HRESULT Query(OVO_DISPLAY_SCALING_DATA& block) {
        GUID guid = OVO_GUID_DISPLAY_SCALING;
        return driver->GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    }

    // The topology the driver was sent with the last escape 86.
    ByteView SentTopology() {
        const auto sent = machine->kmd.Logged(ScalingQueryWire::kCode);
        // With nothing sent the view is empty, not a leftover from an earlier call.
        if (sent.empty()) return {};
        // The bytes are copied into the fixture so that the returned view outlives this function.
        // The next call overwrites them, so a view must not be kept across two calls.
        lastSent_ = sent.back()->in;
        // The topology follows an 8-byte header and is 496 bytes long: 16 bytes of its own header
        // and three paths of 160.
        return ByteView(lastSent_.data(), lastSent_.size()).sub(8, 496);
    }

    ComPtr<IOVODriver> driver;

private:
    std::vector<std::uint8_t> lastSent_;
};

// The selected display sits in slot 2, so its custom size comes back in element 2 of the arrays
// and its requested mode goes out in path 2, while path 0 is left alone.
TEST_F(ScalingQueryTest, ThirdDisplaySelectedQueriesPathTwo) {
    Open("three-displays");
    OVO_DISPLAY_SCALING_DATA block{};
    block.operatingMode = config::kOpModeExtended3;
    block.displaySelected[1] = 1;  // display 3
    block.queryDisplayBit = 0x100;
    block.width = 1280;
    block.height = 1024;
    block.refreshRate = 75;
    block.colour = 4;
    block.interlaced = 1;
    ASSERT_EQ(Query(block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(block.scaling, config::kScalingCustom);
    EXPECT_EQ(block.capabilities, 9u);
    EXPECT_EQ(block.preferred, config::kScalingCentred);
    EXPECT_EQ(block.customX[2], 1200u);
    EXPECT_EQ(block.customY[2], 960u);
    // The custom width and height where callers without the SDK header
    // read them.
    std::uint32_t width = 0, height = 0;
    std::memcpy(&width, reinterpret_cast<const unsigned char*>(&block) + 112, 4);
    std::memcpy(&height, reinterpret_cast<const unsigned char*>(&block) + 132, 4);
    EXPECT_EQ(width, 1200u);
    EXPECT_EQ(height, 960u);

    const ByteView sent = SentTopology();
    // Path 2 starts at 16 + 320 = 336 and ends at 496, exactly the end of the topology.
    const ByteView path = sent.sub(16 + 2 * 160, 160);
    EXPECT_EQ(path.u32(4), 0x03000300u);
    EXPECT_EQ(path.u32(8), 3u);
    EXPECT_EQ(path.u32(12), 4u);  // scaling queried
    EXPECT_EQ(path.u16(16), 1280);
    EXPECT_EQ(path.u16(20), 4);
    EXPECT_EQ(path.u16(22), 75);
    EXPECT_EQ(path.u32(24), 2u);  // interlaced
    // The other paths go as the driver reported them.
    EXPECT_EQ(sent.sub(16, 160).u32(12), 1u);
}

// A TV bit and a zero bit are refused before any escape is sent. The call itself still returns
// S_OK; the refusal shows only in the block's header.
TEST_F(ScalingQueryTest, RefusesTvAndMissingDisplays) {
    Open("tv");
    for (const std::uint32_t bit : {0x10u, 0x0u}) {
        SCOPED_TRACE(bit);
        OVO_DISPLAY_SCALING_DATA block{};
        block.queryDisplayBit = bit;
        EXPECT_EQ(Query(block), S_OK);
        EXPECT_EQ(block.header.ErrorOccured, 1);
        EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(machine->kmd.Count(ScalingQueryWire::kCode), 0u);
}

TEST_F(ScalingQueryTest, ArrangementReachesTheDriver) {
    // Open is not used because it would make the driver at once, and the portrait flag has to be
    // set on the machine before that.
    machine = sim::Machine::Named("laptop-clone");
    // The driver reports a portrait panel; the translation table records it.
    machine->driverModel.portraitPanel = true;
    driver = NewDriver();
    ASSERT_TRUE(driver);
    struct Case {
        std::uint32_t mode;
        std::uint32_t reserved;
        std::uint32_t layout;
    };
    // With the portrait panel, clone mode sets the word at offset 12 to 1, while the collage and
    // extended modes leave it 0. The word at offset 8 carries the collage layout, so only the
    // second collage layout gives 2.
    for (const Case c : {Case{config::kOpModeClone, 1, 0}, Case{config::kOpModeCollage2Layout2, 0, 2},
                         Case{config::kOpModeExtended, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        OVO_DISPLAY_SCALING_DATA block{};
        block.operatingMode = c.mode;
        block.queryDisplayBit = 0x1000;
        ASSERT_EQ(Query(block), S_OK);
        EXPECT_EQ(SentTopology().u32(12), c.reserved);
        EXPECT_EQ(SentTopology().u32(8), c.layout);
    }
}

// The query depends on two escapes, the current topology and the scaling query. Failure of either
// gives E_FAIL as well as the header flag, unlike a refused display bit.
TEST_F(ScalingQueryTest, FailedEscapesAreReported) {
    Open("laptop");
    for (const std::uint32_t code : {config::CurrentTopologyWire::kCode, ScalingQueryWire::kCode}) {
        SCOPED_TRACE(code);
        // Removing the earlier injection leaves one failing escape per pass, so the second pass
        // really reaches the scaling query.
        machine->kmd.ClearInjections();
        machine->kmd.FailEscape(code);
        OVO_DISPLAY_SCALING_DATA block{};
        block.queryDisplayBit = 0x1000;
        EXPECT_EQ(Query(block), E_FAIL);
        EXPECT_EQ(block.header.ErrorOccured, 1);
    }
}

// Scaling 0 in a requested configuration: the current scaling where the
// display supports it, else the driver's order of preference.
TEST_F(ScalingQueryTest, CompletionPrefersCurrentThenFallbackOrder) {
    struct Case {
        std::uint16_t caps;
        std::uint32_t expected;
    };
    // 0x0F and 0x0D differ only in bit 2, the current full-screen scaling. Without it the order is
    // 0x40 identity, 4 aspect ratio, 1 centred, 8 custom. So 0x45 gives identity although 4 and 1
    // are set too, and 0x09 gives centred, not custom. 0x10 matches none of these and yields 0.
    const Case cases[] = {
        {0x0F, config::kScalingFullScreen},  // supports the current scaling
        {0x45, config::kScalingDriverIdentity},
        {0x0D, config::kScalingAspectRatio},
        {0x09, config::kScalingCentred},
        {0x08, config::kScalingCustom},
        {0x10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        // A fresh machine per case keeps the capability mask of the previous case out of this one.
        Open("laptop-extended");
        machine->driverModel.topology.paths[1].scaling.caps = c.caps;
        const config::Context object = Impl(driver.p);
        config::OVO_DISPLAY_CONFIG block{};
        block.operatingMode = config::kOpModeExtended;
        block.paths[0].displayBit = 0x1000;
        block.paths[1].displayBit = 0x1;
        // Path 0 is given a scaling and path 1 is left at 0, so one call shows both that a given
        // value is kept and that a missing one is filled in.
        block.scaling[0] = config::kScalingCentred;
        ASSERT_TRUE(config::CompleteScaling(object, block));
        EXPECT_EQ(block.scaling[0], config::kScalingCentred);  // given, kept
        EXPECT_EQ(block.scaling[1], c.expected);
        EXPECT_EQ(block.scaling[2], 0u);  // no display
    }
}

}  // namespace
}  // namespace kelp::config
