#include "driver/capabilities.h"

#include "tests/support/fixture.h"
#include "wire/byte_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kelp::driver {
namespace {

using testing::ComPtr;

constexpr std::uint32_t kDriverCapabilities = DriverCapabilitiesWire::kCode;
constexpr std::uint32_t kDisplayCapabilities = DisplayCapabilitiesWire::kCode;

class CapabilitiesTest : public testing::DriverTest {
protected:
    void SetUp() override {
        machine->driverModel.capabilityRecord.fill(0);
        // Bytes 26 and 87 get distinct nonzero values so that the record test can tell real
        // content from a zeroed array.
        machine->driverModel.capabilityRecord[26] = 0x01;
        machine->driverModel.capabilityRecord[87] = 0x5A;
        driver = NewDriver();
        ASSERT_TRUE(driver);
        // Escapes sent while the driver object was created would otherwise be counted in the
        // tests' Count and Logged checks.
        machine->kmd.log.clear();
    }
    config::Context ctx() { return Impl(driver.p); }

    HRESULT GetRow44(void* block, LONG size = sizeof(OVO_DISPLAY_CAPABILITIES_DATA)) {
        GUID guid = OVO_GUID_DISPLAY_CAPABILITIES;
        return driver->GetDeviceData(&guid, size, static_cast<unsigned char*>(block));
    }
    // The fill byte marks memory the query leaves alone. The mask is an input that selects the
    // display, so it is set after the memset, which would overwrite it.
    static OVO_DISPLAY_CAPABILITIES_DATA Filled(std::uint8_t byte, std::uint32_t mask) {
        OVO_DISPLAY_CAPABILITIES_DATA block;
        std::memset(&block, byte, sizeof block);
        block.displayMask = mask;
        return block;
    }

    ComPtr<IOVODriver> driver;
};

TEST_F(CapabilitiesTest, RecordIsRetriedAfterFailureAndKeptAfterSuccess) {
    // Only the first escape fails. The second call therefore sends another one, and the count of 2
    // below includes the failed attempt.
    machine->kmd.FailEscape(kDriverCapabilities, 1);
    EXPECT_FALSE(GetDriverCapabilityRecord(ctx()).has_value());
    const auto record = GetDriverCapabilityRecord(ctx());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ((*record)[0], 17);
    EXPECT_EQ((*record)[kCapabilityRotationByte], 0x01);
    EXPECT_EQ(kCapabilityRotationByte, 26u);
    EXPECT_EQ((*record)[87], 0x5A);
    EXPECT_EQ(machine->kmd.Count(kDriverCapabilities), 2u);

    // The driver changing its mind later is not seen: the record is fetched once.
    machine->driverModel.capabilityRecord[26] = 0;
    EXPECT_EQ(GetDriverCapabilityRecord(ctx()), record);
    EXPECT_EQ(machine->kmd.Count(kDriverCapabilities), 2u);

    // Shared by every object of the process.
    ComPtr<IOVODriver> second = NewDriver();
    EXPECT_EQ(GetDriverCapabilityRecord(Impl(second.p)), record);
    EXPECT_EQ(machine->kmd.Count(kDriverCapabilities), 2u);
}

TEST_F(CapabilitiesTest, Row44FillsTheBlockFromTheReply) {
    std::vector<std::uint8_t> reply(sizeof(DisplayCapabilitiesWire));
    const ByteView r(reply.data(), reply.size());
    r.u32(0) = kDisplayCapabilities;
    r.u32(12) = 0x00FFFF02;  // only the low byte is the display-information byte
    // In the reply the height precedes the width, at unaligned offsets: 1080 at 39 must end up in
    // modeHeight and 1920 at 41 in modeWidth.
    r.u16(39) = 1080;
    r.u16(41) = 1920;
    r.u16(43) = 60;
    r.u8(59) = 0b0101'0010;  // bits 1, 4, 6
    machine->kmd.AnswerWith(kDisplayCapabilities, reply, true, 1);

    OVO_DISPLAY_CAPABILITIES_DATA block = Filled(0xEE, 0x2);  // the default machine's second monitor
    ASSERT_EQ(GetRow44(&block), S_OK);

    const auto sent = machine->kmd.Logged(kDisplayCapabilities);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> in = sent[0]->in;
    const ByteView p(in.data(), in.size());
    EXPECT_EQ(in.size(), 140u);
    // The word at offset 4 is four less than the bytes sent: 140 - 4 = 136. The display's UID has
    // to appear twice, at 8 and at the unaligned offset 29.
    EXPECT_EQ(p.u32(4), 136u);
    EXPECT_EQ(p.u32(8), 0x01000200u);
    EXPECT_EQ(p.u32(29), 0x01000200u);

    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(block.capabilityBit1, 1u);
    EXPECT_EQ(block.capabilityBit0, 0u);
    EXPECT_EQ(block.displayInfo, 0x02u);
    EXPECT_EQ(block.capabilityBit4, 1u);
    EXPECT_EQ(block.capabilityBit5, 0u);
    EXPECT_EQ(block.capabilityBit6, 1u);
    EXPECT_EQ(block.modeWidth, 1920);
    EXPECT_EQ(block.modeHeight, 1080);
    EXPECT_EQ(block.modeRefreshRate, 60);
    // The colour depth does not come from the reply: an answer of 0xFF bytes, in a later test,
    // gives 32 as well.
    EXPECT_EQ(block.modeColorDepth, 32);
    for (const std::uint8_t b : block.reserved) EXPECT_EQ(b, 0xEE) << "reserved bytes are not written";
}

TEST_F(CapabilitiesTest, Row44FailureLeavesTheBlockBeyondTheHeader) {
    machine->kmd.FailEscape(kDisplayCapabilities);
    OVO_DISPLAY_CAPABILITIES_DATA block = Filled(0xEE, 0x1);
    EXPECT_EQ(GetRow44(&block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_DRIVER_FAIL);
    EXPECT_EQ(block.displayMask, 1u);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
    // The header and the mask are checked by name above. From capabilityBit1 to the end, the 0xEE
    // fill must survive, so a failed query may not leave partial results.
    for (std::size_t i = offsetof(OVO_DISPLAY_CAPABILITIES_DATA, capabilityBit1); i < sizeof block; ++i) {
        EXPECT_EQ(bytes[i], 0xEE) << "byte " << i;
    }
}

TEST_F(CapabilitiesTest, UnknownMaskSendsUidZero) {
    OVO_DISPLAY_CAPABILITIES_DATA block = Filled(0, 0x3);  // two displays: no single UID
    (void)GetRow44(&block);
    const auto sent = machine->kmd.Logged(kDisplayCapabilities);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> in = sent[0]->in;
    EXPECT_EQ(ByteView(in.data(), in.size()).u32(8), 0u);
}

// A driver that answers every byte with 0xFF: each flag field still holds
// one bit, and nothing is written past the fields of the block.
TEST_F(CapabilitiesTest, HostileAnswerStaysWithinTheBlocksFields) {
    machine->kmd.Inject(kDisplayCapabilities, sim::Injection{.custom = [](sim::KmdContext&, ByteView p) {
                            // The first four bytes, which hold the escape code, are left as sent.
                            for (std::size_t i = 4; i < p.size(); ++i) p.u8(i) = 0xFF;
                            return true;
                        }});
    struct {
        OVO_DISPLAY_CAPABILITIES_DATA block;
        // These bytes lie behind the block, so a write past its end changes their 0xEE fill.
        std::uint8_t after[16];
    } buffer;
    std::memset(&buffer, 0xEE, sizeof buffer);
    buffer.block.displayMask = 0x1;
    ASSERT_TRUE(QueryDisplayCapabilities(ctx(), buffer.block));
    const OVO_DISPLAY_CAPABILITIES_DATA& b = buffer.block;
    for (const std::uint32_t flag : {b.capabilityBit1, b.capabilityBit0, b.capabilityBit4, b.capabilityBit5,
                                     b.capabilityBit6}) {
        EXPECT_EQ(flag, 1u);
    }
    // The 32-bit word behind this field is now 0xFFFFFFFF, and just its low byte may come through.
    EXPECT_EQ(b.displayInfo, 0xFFu);
    EXPECT_EQ(b.modeColorDepth, 32);
    for (const std::uint8_t byte : b.reserved) ASSERT_EQ(byte, 0xEE);
    for (const std::uint8_t byte : buffer.after) ASSERT_EQ(byte, 0xEE);
}

TEST_F(CapabilitiesTest, Row44RejectsOtherSizes) {
    // The buffer really is four bytes longer, so the size passed matches the memory behind it and
    // the size check alone decides the result.
    std::vector<std::uint8_t> block(sizeof(OVO_DISPLAY_CAPABILITIES_DATA) + 4);
    EXPECT_EQ(GetRow44(block.data(), static_cast<LONG>(block.size())), E_INVALIDARG);
}

}  // namespace
}  // namespace kelp::driver
