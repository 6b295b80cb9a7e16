/*
 * Sends hand-built escape packets to a simulated driver and checks which are accepted, how the
 * answer is written back into the caller's buffer and what the log keeps. The helpers build a
 * valid packet, and the tests then spoil or prefix it. Injected answers stand in for the driver's
 * own, and a second entry point takes a bare payload without a packet header. The last test leaves
 * packets aside and checks that a changed machine survives a save and load.
 */
#include "sim/kmd.h"

#include "driver/escape.h"
#include "sim/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kelp::sim {
namespace {

using platform::kStatusSuccess;

// Has no answer in the simulator apart from what a test injects, so a success for this code proves
// that the injection ran.
constexpr std::uint32_t kCode = 0x7002;

// Overwrites four bytes that must already exist; the vector is not grown.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    driver::ByteView(bytes.data(), bytes.size()).u32(offset) = value;
}

// A well-formed packet around `payload`, with `prefix` in front.
std::vector<std::uint8_t> Packet(const std::vector<std::uint8_t>& payload, const std::vector<std::uint8_t>& prefix = {}) {
    const std::size_t prefixSize = prefix.size();
    std::vector<std::uint8_t> packet(prefix);
    // The new bytes are zero, which also fills the reserved word at header offset 12. The rest of
    // the 16-byte header is size at 0, checksum at 4 and kind 1 at 8, all counted from the end of
    // the prefix. A 12-byte payload without prefix gives a 28-byte packet.
    packet.resize(prefixSize + 16 + payload.size());
    PutU32(packet, prefixSize, static_cast<std::uint32_t>(payload.size()));
    PutU32(packet, prefixSize + 4, driver::EscapeChecksum(payload.data(), static_cast<std::uint32_t>(payload.size())));
    PutU32(packet, prefixSize + 8, 1);
    std::memcpy(packet.data() + prefixSize + 16, payload.data(), payload.size());
    return packet;
}

class KmdTest : public ::testing::Test {
protected:
    KmdTest() {
        // The handler writes into the payload it is given and returns true to report it as
        // answered. Only the word at offset 4 changes, so tests can tell the answer from bytes
        // that must stay as sent.
        machine.kmd.Inject(kCode, Injection{.custom = [](KmdContext&, driver::ByteView payload) {
                               payload.u32(4) = 0xA11CE;
                               return true;
                           }});
    }
    std::vector<std::uint8_t> Payload() const {
        // Three words: the code, a zero where the injected answer lands, and a marker that must
        // come back untouched.
        std::vector<std::uint8_t> payload(12, 0);
        PutU32(payload, 0, kCode);
        PutU32(payload, 8, 0x01020304);
        return payload;
    }
    Machine machine;
};

// The driver sums whole words only: a checksum over the trailing bytes too
// is refused.
TEST_F(KmdTest, ChecksumLeavesTrailingBytesOut) {
    std::vector<std::uint8_t> payload = Payload();
    // Makes the payload 13 bytes, three whole words and one left over. The sum stays 0x7002 + 0 +
    // 0x01020304 = 0x01027306, without the 0x7F.
    payload.push_back(0x7F);
    std::vector<std::uint8_t> packet = Packet(payload);
    ASSERT_EQ(driver::ByteView(packet.data(), packet.size()).u32(4), kCode + 0x01020304u);
    EXPECT_EQ(machine.kmd.ReceivePacket(0, packet.data(), static_cast<std::uint32_t>(packet.size())), kStatusSuccess);
    PutU32(packet, 4, kCode + 0x01020304u + 0x7F);
    EXPECT_NE(machine.kmd.ReceivePacket(0, packet.data(), static_cast<std::uint32_t>(packet.size())), kStatusSuccess);
}

TEST_F(KmdTest, RefusesMalformedPackets) {
    struct Case {
        const char* what;
        std::size_t offset;  // header field to spoil (prefix-less packet)
        std::uint32_t value;
    };
    // The payload is 12 bytes, so sizes 13 and 11 miss by one on either side: the stated size must
    // match exactly. Each case spoils one header field.
    const Case cases[] = {
        {"size larger than the packet", 0, 13},
        {"size smaller than the packet", 0, 11},
        {"wrong checksum", 4, 0},
        {"header kind", 8, 2},
        {"reserved word", 12, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> packet = Packet(Payload());
        PutU32(packet, c.offset, c.value);
        EXPECT_NE(machine.kmd.ReceivePacket(0, packet.data(), static_cast<std::uint32_t>(packet.size())),
                  kStatusSuccess)
            << c.what;
    }
    // Shorter than the 16-byte header, so there is no complete header to read.
    std::vector<std::uint8_t> tooShort(10, 0);
    EXPECT_NE(machine.kmd.ReceivePacket(0, tooShort.data(), 10), kStatusSuccess);
    // The header is well formed, but three payload bytes cannot hold the four-byte code.
    std::vector<std::uint8_t> noCode = Packet({1, 2, 3});
    EXPECT_NE(machine.kmd.ReceivePacket(0, noCode.data(), static_cast<std::uint32_t>(noCode.size())), kStatusSuccess);
    // Refused packets leave no record, so the log holds only packets that got past these checks.
    EXPECT_TRUE(machine.kmd.log.empty());
}

TEST_F(KmdTest, RecognisesRoutingPrefixesAndAnswersInPlace) {
    struct Case {
        std::vector<std::uint8_t> prefix;
        Framing framing;
    };
    const Case cases[] = {
        {{}, Framing::Plain},
        {{driver::kRoutingTag.begin(), driver::kRoutingTag.end()}, Framing::Tagged},
        {{driver::kRoutingGuid.begin(), driver::kRoutingGuid.end()}, Framing::GuidPrefixed},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> packet = Packet(Payload(), c.prefix);
        ASSERT_EQ(machine.kmd.ReceivePacket(0, packet.data(), static_cast<std::uint32_t>(packet.size())),
                  kStatusSuccess);
        const EscapeRecord& record = machine.kmd.log.back();
        EXPECT_EQ(record.framing, c.framing);
        EXPECT_EQ(record.code, kCode);
        // The record keeps the payload as it arrived: its word at offset 4 is still zero, although
        // the packet itself already carries the answer.
        EXPECT_EQ(record.in, Payload());
        // The answer starts after both prefix and header, so the prefix stays in place in the
        // returned buffer.
        driver::ByteView answer(packet.data() + c.prefix.size() + 16, 12);
        EXPECT_EQ(static_cast<std::uint32_t>(answer.u32(4)), 0xA11CEu);
        EXPECT_EQ(static_cast<std::uint32_t>(answer.u32(8)), 0x01020304u);
    }
}

TEST_F(KmdTest, InjectionsApplyAsOftenAsAsked) {
    // Takes the place of the handler the fixture injected, which does not come back after the
    // single failure.
    machine.kmd.FailEscape(kCode, 1);
    std::vector<std::uint8_t> first = Packet(Payload());
    // Copied before the first send, because the driver may write into the buffer it receives.
    std::vector<std::uint8_t> second = first;
    EXPECT_NE(machine.kmd.ReceivePacket(0, first.data(), static_cast<std::uint32_t>(first.size())), kStatusSuccess);
    // Once used up, the code has no answer of its own: refused as unknown.
    EXPECT_NE(machine.kmd.ReceivePacket(0, second.data(), static_cast<std::uint32_t>(second.size())), kStatusSuccess);

    // Chosen bytes over the handler's answer of a known code.
    std::vector<std::uint8_t> payload(146, 0);
    PutU32(payload, 0, 19);
    // The first four bytes repeat code 19 in little-endian order, and 0xAB is the fifth, so it
    // appears at payload offset 4, which is packet offset 16 + 4.
    machine.kmd.AnswerWith(19, {19, 0, 0, 0, 0xAB});
    std::vector<std::uint8_t> packet = Packet(payload);
    ASSERT_EQ(machine.kmd.ReceivePacket(0, packet.data(), static_cast<std::uint32_t>(packet.size())), kStatusSuccess);
    EXPECT_EQ(packet[16 + 4], 0xAB);
    // Counts per code: the two sends of the other code above are not included.
    EXPECT_EQ(machine.kmd.Count(19), 1u);
    EXPECT_FALSE(machine.kmd.Logged(19)[0]->out.empty());
}

// The library call passes the code beside a bare payload and returns 0 when answered and 1 when
// not. The fixture's code is refused here despite its injection, since nothing tells the library
// how long its payload is.
TEST_F(KmdTest, LibraryAnswersOnlyCodesOfKnownSize) {
    std::vector<std::uint8_t> payload(146, 0);
    PutU32(payload, 0, 19);
    EXPECT_EQ(machine.kmd.ReceiveFromLibrary(19, payload.data()), 0);
    EXPECT_EQ(machine.kmd.log.back().framing, Framing::SimulatorLibrary);
    EXPECT_EQ(machine.kmd.ReceiveFromLibrary(kCode, payload.data()), 1);
    EXPECT_EQ(machine.kmd.ReceiveFromLibrary(19, nullptr), 1);
}

TEST(MachineStateTest, SavedStateRestoresTheDriverModel) {
    auto machine = Machine::Named("default");
    ASSERT_FALSE(machine->driverModel.adapters.empty());
    // The edits below index device 1 and display 0, so the machine must have them.
    ASSERT_GE(machine->driverModel.displayDevices.size(), 2u);
    machine->driverModel.SetParameter("Display1_Changed", 0x1234);
    machine->driverModel.SetParameterBlob("Blob", {1, 2, 3}, 2);
    machine->driverModel.displayDevices[1].current->width = 800;
    machine->driverModel.displays[0].tv = SimTvRecord{.standard = 4};
    machine->driverModel.countryCode.reset();
    const nlohmann::json state = machine->SaveState();

    // Starts from a populated machine, not an empty one, so loading has to replace existing values
    // and carry over the cleared country code.
    auto restored = Machine::Named("default");
    restored->LoadState(state);
    const DriverModel& model = restored->driverModel;
    // Looked up in lower case on purpose: parameter names match without regard to case.
    ASSERT_NE(model.FindParameter("display1_changed"), nullptr);
    EXPECT_EQ(model.FindParameter("Display1_Changed")->value, 0x1234u);
    // The 2 must be the same number that was given when the blob was set.
    ASSERT_NE(model.FindParameter("Blob", 2), nullptr);
    EXPECT_EQ(model.FindParameter("Blob", 2)->blob, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(model.displayDevices[1].current->width, 800u);
    ASSERT_TRUE(model.displays[0].tv.has_value());
    EXPECT_EQ(model.displays[0].tv->standard, 4u);
    EXPECT_FALSE(model.countryCode.has_value());
    EXPECT_EQ(restored->SaveState(), state);
}

}  // namespace
}  // namespace kelp::sim
