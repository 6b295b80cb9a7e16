// The monitor channel (row 28): DDC/CI framing, the pauses and retries, the
// counts the caller and the driver give, and the simulated monitors.
#include "features/monitor_channel.h"

#include "kelpdev/operations.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/ddc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace kelp::features {
namespace {

using testing::ComPtr;
using testing::GetBlock;
using testing::PutBlock;

constexpr std::uint32_t kNoisyBit = 0x1;   // 0x01000100: answers garbage once before each reply
constexpr std::uint32_t kPlainBit = 0x2;   // 0x01000200
constexpr std::uint8_t kBrightness = 0x10;

OVO_MONITOR_I2C_TRANSACTION_DATA DdcBlock(std::uint32_t bit, std::initializer_list<std::uint8_t> bytes,
                                          std::uint32_t readCount) {
    OVO_MONITOR_I2C_TRANSACTION_DATA block{};
    block.displayBit = bit;
    block.address = kOvoDdcCiAddress;
    block.registerAddress = kOvoDdcCiHostAddress;
    block.writeCount = static_cast<std::uint32_t>(bytes.size());
    block.readCount = readCount;
    std::copy(bytes.begin(), bytes.end(), block.data);
    return block;
}

std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

class MonitorChannelTest : public testing::DriverTest {
protected:
    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        machine->kmd.log.clear();
    }

    // The simulated clock at each send of escape 28, with the monitor's
    // answer replaced by one that opens with `firstByte`.
    void AnswerEveryReadWith(std::uint8_t firstByte, std::uint64_t escapeMilliseconds = 0) {
        machine->kmd.Inject(MonitorTransactionWire::kCode,
                            sim::Injection{.runHandler = true, .custom = [this, firstByte, escapeMilliseconds](
                                                                             sim::KmdContext&, driver::ByteView p) {
                                               sendTimes.push_back(machine->simSystem().clockMilliseconds);
                                               machine->simSystem().clockMilliseconds += escapeMilliseconds;
                                               p.u8(offsetof(MonitorTransactionWire, data)) = firstByte;
                                               return true;
                                           }});
    }

    ComPtr<IOVODriver> driver;
    std::vector<std::uint64_t> sendTimes;
};

TEST_F(MonitorChannelTest, DdcWriteGetsItsChecksumByte) {
    auto block = DdcBlock(kPlainBit, {0x01, 0x10}, 0);
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_MONITOR_I2C_TRANSACTION, block), S_OK);
    const auto sent = machine->kmd.Logged(MonitorTransactionWire::kCode);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<std::uint8_t>& in = sent[0]->in;
    ASSERT_EQ(in.size(), 52u + 3u);
    EXPECT_EQ(U32(in, 0), 28u);
    EXPECT_EQ(U32(in, 4), 0x1D02u);  // an 8-bit register phase, bytes written
    EXPECT_EQ(U32(in, 12), 0x51u);
    EXPECT_EQ(U32(in, 16), 0x6Eu);
    EXPECT_EQ(U32(in, 20), 0x01000200u);
    EXPECT_EQ(U32(in, 24), 1u);  // the first channel
    EXPECT_EQ(U32(in, 28), 0u);
    EXPECT_EQ(U32(in, 32), 3u);
    EXPECT_EQ(in[36], 0x01);
    EXPECT_EQ(in[37], 0x10);
    EXPECT_EQ(in[38], 0x6E ^ 0x51 ^ 0x01 ^ 0x10);
    EXPECT_EQ(machine->simSystem().sleptMilliseconds, kMonitorPauseMilliseconds);
}

TEST_F(MonitorChannelTest, BusyMonitorIsAskedFourTimesFortyMillisecondsApart) {
    AnswerEveryReadWith(0xFF);
    auto block = DdcBlock(kPlainBit, {}, 11);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_MONITOR_I2C_TRANSACTION, block), S_OK);
    EXPECT_EQ(sendTimes, (std::vector<std::uint64_t>{40, 80, 120, 160}));
    // What the monitor said last is the caller's to judge.
    EXPECT_EQ(block.data[0], 0xFF);
}

TEST_F(MonitorChannelTest, RetriesStopOnceTheWaitIsSpent) {
    // A driver that takes 300 ms a transfer: the second answer comes after
    // the budget, and no third is asked for.
    AnswerEveryReadWith(0xFF, 300);
    auto block = DdcBlock(kPlainBit, {}, 11);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_MONITOR_I2C_TRANSACTION, block), S_OK);
    EXPECT_EQ(sendTimes, (std::vector<std::uint64_t>{40, 380}));
}

TEST_F(MonitorChannelTest, OtherAddressesAndGoodRepliesAreSentOnce) {
    AnswerEveryReadWith(kOvoDdcCiAddress);
    auto good = DdcBlock(kPlainBit, {}, 11);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_MONITOR_I2C_TRANSACTION, good), S_OK);
    AnswerEveryReadWith(0xFF);
    auto edid = DdcBlock(kPlainBit, {0x00}, 8);
    edid.address = 0xA0;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_MONITOR_I2C_TRANSACTION, edid), S_OK);
    EXPECT_EQ(sendTimes.size(), 2u);
    // No checksum outside DDC/CI.
    EXPECT_EQ(U32(machine->kmd.Logged(MonitorTransactionWire::kCode).back()->in, 32), 1u);
}

TEST_F(MonitorChannelTest, CountsAreBoundedByTheDataArea) {
    struct Case {
        const char* what;
        std::uint32_t address;
        std::uint32_t writeCount;
        std::uint32_t readCount;
        bool accepted;
    };
    const Case cases[] = {
        {"a full area of I2C bytes", 0xA0, kOvoI2cDataBytes, 0, true},
        {"a full area with the checksum after it", kOvoDdcCiAddress, kOvoI2cDataBytes, 0, false},
        {"room left for the checksum", kOvoDdcCiAddress, kOvoI2cDataBytes - 1, 0, true},
        {"a read beyond the area", 0xA0, 0, kOvoI2cDataBytes + 1, false},
        {"a count from beyond", 0xA0, 0xFFFFFFFF, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine->kmd.log.clear();
        auto block = DdcBlock(kPlainBit, {}, c.readCount);
        block.address = c.address;
        block.writeCount = c.writeCount;
        const HRESULT hr = PutBlock(driver.p, OVO_GUID_MONITOR_I2C_TRANSACTION, block);
        EXPECT_EQ(machine->kmd.Count(MonitorTransactionWire::kCode), c.accepted ? 1u : 0u);
        if (c.accepted) continue;
        EXPECT_EQ(hr, E_INVALIDARG);
        EXPECT_EQ(block.header.ErrorOccured, 1);
        EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    }
}

TEST_F(MonitorChannelTest, ReplyIsBoundedByTheReadCountAsked) {
    // The driver claims far more than was asked for.
    machine->kmd.Inject(MonitorTransactionWire::kCode,
                        sim::Injection{.runHandler = true, .custom = [](sim::KmdContext&, driver::ByteView p) {
                                           p.u32(offsetof(MonitorTransactionWire, readCount)) = 100000;
                                           for (std::size_t i = 36; i < p.size(); ++i) p.u8(i) = 0xAB;
                                           return true;
                                       }});
    auto block = DdcBlock(kPlainBit, {}, 4);
    block.address = 0xA0;
    std::memset(block.data, 0x11, sizeof block.data);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_MONITOR_I2C_TRANSACTION, block), S_OK);
    EXPECT_EQ(block.data[3], 0xAB);
    EXPECT_EQ(block.data[4], 0x11);
    EXPECT_EQ(block.data[kOvoI2cDataBytes - 1], 0x11);
}

TEST_F(MonitorChannelTest, UnknownDisplayFails) {
    auto block = DdcBlock(0x80, {0x01}, 0);
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_MONITOR_I2C_TRANSACTION, block), E_FAIL);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_INCORRECT_DEVICE);
    EXPECT_EQ(machine->kmd.Count(MonitorTransactionWire::kCode), 0u);
}

// The simulated monitors as a DDC/CI host meets them: set a value, then
// ask for it and check the reply's framing.
TEST_F(MonitorChannelTest, SimulatedMonitorsKeepWhatTheyAreSet) {
    for (const std::uint32_t bit : {kPlainBit, kNoisyBit}) {
        SCOPED_TRACE(bit);
        auto set = DdcBlock(bit, {0x84, kDdcSetVcp, kBrightness, 0x00, 40}, 0);
        ASSERT_EQ(PutBlock(driver.p, OVO_GUID_MONITOR_I2C_TRANSACTION, set), S_OK);
        auto request = DdcBlock(bit, {0x82, kDdcGetVcp, kBrightness}, 0);
        ASSERT_EQ(PutBlock(driver.p, OVO_GUID_MONITOR_I2C_TRANSACTION, request), S_OK);
        machine->kmd.log.clear();
        auto read = DdcBlock(bit, {}, kDdcGetVcpReplyBytes);
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_MONITOR_I2C_TRANSACTION, read), S_OK);
        // The noisy monitor's garbage is asked past.
        EXPECT_EQ(machine->kmd.Count(MonitorTransactionWire::kCode), bit == kNoisyBit ? 2u : 1u);
        const std::uint8_t* r = read.data;
        EXPECT_EQ(r[0], 0x6E);
        EXPECT_EQ(r[1], 0x88);
        EXPECT_EQ(r[2], kDdcGetVcpReply);
        EXPECT_EQ(r[3], 0);  // supported
        EXPECT_EQ(r[4], kBrightness);
        EXPECT_EQ(r[6] << 8 | r[7], 100);
        EXPECT_EQ(r[8] << 8 | r[9], 40);
        std::uint8_t sum = 0x50;
        for (std::size_t i = 0; i < 10; ++i) sum ^= r[i];
        EXPECT_EQ(r[10], sum);
    }
}

}  // namespace
}  // namespace kelp::features
