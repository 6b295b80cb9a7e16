#include "driver/capabilities.h"

#include "driver/payload.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kelp::driver {
namespace {

using testing::ComPtr;

class CapabilitiesTest : public testing::DriverTest {
protected:
    void SetUp() override {
        machine->driverModel.capabilityRecord.fill(0);
        machine->driverModel.capabilityRecord[26] = 0x01;
        machine->driverModel.capabilityRecord[87] = 0x5A;
        driver = NewDriver();
        ASSERT_TRUE(driver);
        machine->kmd.log.clear();
    }
    config::Context ctx() { return Impl(driver.p); }

    HRESULT GetRow44(std::vector<std::uint8_t>& block) {
        GUID guid = OVO_GUID_DISPLAY_CAPABILITIES;
        return driver->GetDeviceData(&guid, static_cast<LONG>(block.size()), block.data());
    }

    ComPtr<IOVODriver> driver;
};

TEST_F(CapabilitiesTest, RecordIsRetriedAfterFailureAndKeptAfterSuccess) {
    machine->kmd.FailEscape(kEscapeDriverCapabilities, 1);
    EXPECT_FALSE(GetDriverCapabilityRecord(ctx()).has_value());
    const auto record = GetDriverCapabilityRecord(ctx());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ((*record)[0], kEscapeDriverCapabilities);
    EXPECT_EQ((*record)[kCapabilityRotationByte], 0x01);
    EXPECT_EQ((*record)[87], 0x5A);
    EXPECT_EQ(machine->kmd.Count(kEscapeDriverCapabilities), 2u);

    // The driver changing its mind later is not seen: the record is fetched once.
    machine->driverModel.capabilityRecord[26] = 0;
    EXPECT_EQ(GetDriverCapabilityRecord(ctx()), record);
    EXPECT_EQ(machine->kmd.Count(kEscapeDriverCapabilities), 2u);

    // Shared by every object of the process.
    ComPtr<IOVODriver> second = NewDriver();
    EXPECT_EQ(GetDriverCapabilityRecord(Impl(second.p)), record);
    EXPECT_EQ(machine->kmd.Count(kEscapeDriverCapabilities), 2u);
}

TEST_F(CapabilitiesTest, Row44FillsTheBlockFromTheReply) {
    std::vector<std::uint8_t> reply(kDisplayCapabilityPayloadSize);
    const ByteView r(reply.data(), reply.size());
    r.u32(0) = kEscapeDisplayCapabilities;
    r.u32(12) = 0x00FFFF02;  // only the low byte is the display-information byte
    r.u16(39) = 1920;
    r.u16(41) = 1080;
    r.u16(43) = 60;
    r.u8(59) = 0b0101'0010;  // bits 1, 4, 6
    machine->kmd.AnswerWith(kEscapeDisplayCapabilities, reply, true, 1);

    std::vector<std::uint8_t> block(kDisplayCapabilityBlockSize, 0xEE);
    const ByteView b(block.data(), block.size());
    b.u32(24) = 0x2;  // the default machine's second monitor
    ASSERT_EQ(GetRow44(block), S_OK);

    const auto sent = machine->kmd.Logged(kEscapeDisplayCapabilities);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> in = sent[0]->in;
    const ByteView p(in.data(), in.size());
    EXPECT_EQ(in.size(), kDisplayCapabilityPayloadSize);
    EXPECT_EQ(p.u32(4), 136u);
    EXPECT_EQ(p.u32(8), 0x01000200u);
    EXPECT_EQ(p.u32(29), 0x01000200u);

    EXPECT_EQ(block[0], 0) << "ErrorOccured";
    struct Field {
        std::size_t offset;
        std::uint32_t value;
    };
    const Field u32s[] = {{28, 1}, {32, 0}, {36, 0x02}, {40, 1}, {44, 0}, {48, 1}};
    for (const Field& f : u32s) EXPECT_EQ(b.u32(f.offset), f.value) << "offset " << f.offset;
    EXPECT_EQ(b.u16(52), 1080);
    EXPECT_EQ(b.u16(54), 1920);
    EXPECT_EQ(b.u16(56), 60);
    EXPECT_EQ(b.u16(58), 32);
    for (std::size_t i = 60; i < 72; ++i) EXPECT_EQ(block[i], 0xEE) << "reserved byte " << i;
}

TEST_F(CapabilitiesTest, Row44FailureLeavesTheBlockBeyondTheHeader) {
    machine->kmd.FailEscape(kEscapeDisplayCapabilities);
    std::vector<std::uint8_t> block(kDisplayCapabilityBlockSize, 0xEE);
    ByteView(block.data(), block.size()).u32(24) = 0x1;
    EXPECT_EQ(GetRow44(block), E_FAIL);
    OVODriver_ERROR header;
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_EQ(header.ErrorOccured, 1);
    EXPECT_EQ(header.ExtendedError, OVOERROR_DRIVER_FAIL);
    EXPECT_EQ(ByteView(block.data(), block.size()).u32(24), 1u);
    for (std::size_t i = 28; i < block.size(); ++i) EXPECT_EQ(block[i], 0xEE) << "byte " << i;
}

TEST_F(CapabilitiesTest, UnknownMaskSendsUidZero) {
    std::vector<std::uint8_t> block(kDisplayCapabilityBlockSize);
    ByteView(block.data(), block.size()).u32(24) = 0x3;  // two displays: no single UID
    GetRow44(block);
    const auto sent = machine->kmd.Logged(kEscapeDisplayCapabilities);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> in = sent[0]->in;
    EXPECT_EQ(ByteView(in.data(), in.size()).u32(8), 0u);
}

// A driver that answers every byte with 0xFF: each flag field still holds
// one bit, and nothing is written past the fields of the block.
TEST_F(CapabilitiesTest, HostileAnswerStaysWithinTheBlocksFields) {
    machine->kmd.Inject(kEscapeDisplayCapabilities, sim::Injection{.custom = [](sim::KmdContext&, ByteView p) {
                            for (std::size_t i = 4; i < p.size(); ++i) p.u8(i) = 0xFF;
                            return true;
                        }});
    std::vector<std::uint8_t> buffer(kDisplayCapabilityBlockSize + 16, 0xEE);
    const ByteView b(buffer.data(), buffer.size());
    b.u32(24) = 0x1;
    ASSERT_EQ(QueryDisplayCapabilities(ctx(), buffer.data()), S_OK);
    for (const std::size_t offset : {28u, 32u, 40u, 44u, 48u}) EXPECT_EQ(b.u32(offset), 1u) << "offset " << offset;
    EXPECT_EQ(b.u32(36), 0xFFu);
    EXPECT_EQ(b.u16(58), 32);
    for (std::size_t i = 60; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
}

TEST_F(CapabilitiesTest, Row44RejectsOtherSizes) {
    std::vector<std::uint8_t> block(kDisplayCapabilityBlockSize + 4);
    EXPECT_EQ(GetRow44(block), E_INVALIDARG);
}

}  // namespace
}  // namespace kelp::driver
