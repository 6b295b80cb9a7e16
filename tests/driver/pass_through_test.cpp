// The pass-through operations through GetDeviceData and PutDeviceData: for
// every row the exact payload the driver receives, where its answer lands in
// the block, and what a failing driver makes of the call. The expectations
// are the rows' own offsets, written out independently of the service's
// table and wire structs.
#include "driver/pass_through.h"

#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/byte_view.h"
#include "wire/pass_through.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kelp::driver {
namespace {

using testing::ComPtr;

// The default machine's first display.
constexpr std::uint32_t kBit = 0x1;
// The UID belonging to kBit. Blocks name a display by its mask bit and payloads by its UID, so
// many tests put kBit in and expect kUid to be sent.
constexpr std::uint32_t kUid = 0x01000100;

// A number at a byte offset of a block or payload. Table rows leave the width out for the usual
// four bytes and give 1 or 2 for narrower fields.
struct Field {
    std::size_t offset;
    std::uint32_t value;
    std::uint8_t width = 4;
};

// Cuts the value to the field's width. A width other than 1, 2 or 4 writes nothing, so a mistyped
// row would silently lose that field.
void Write(std::vector<std::uint8_t>& bytes, const Field& f) {
    const ByteView view(bytes.data(), bytes.size());
    if (f.width == 1) view.u8(f.offset) = static_cast<std::uint8_t>(f.value);
    if (f.width == 2) view.u16(f.offset) = static_cast<std::uint16_t>(f.value);
    if (f.width == 4) view.u32(f.offset) = f.value;
}

// Works on a copy because the view is made from a writable pointer and the caller's bytes are
// const. Widths other than 1 and 2 read four bytes.
std::uint32_t Read(const std::vector<std::uint8_t>& bytes, const Field& f) {
    std::vector<std::uint8_t> copy = bytes;
    const ByteView view(copy.data(), copy.size());
    if (f.width == 1) return view.u8(f.offset);
    if (f.width == 2) return view.u16(f.offset);
    return view.u32(f.offset);
}

// The binary form of a property set's GUID, as the driver sees it at p8.
void WriteGuid(std::vector<std::uint8_t>& bytes, const std::uint8_t (&guid)[16]) {
    // Covers bytes 8 to 23, so the payload must be at least 24 bytes long. The two rows with a set
    // have payloads of 836.
    std::memcpy(bytes.data() + 8, guid, 16);
}

// Rows 38 and 57 share code 13 and the payload size, and the set at bytes 8 to 23 is what tells a
// query from a command.
constexpr std::uint8_t kQuerySet[16] = {0x4E, 0x1D, 0x16, 0x6B, 0xC9, 0x25, 0x00, 0x4A,
                                        0xAC, 0x27, 0x18, 0x6A, 0x65, 0x0D, 0x3C, 0xC9};
constexpr std::uint8_t kCommandSet[16] = {0x08, 0x0F, 0x17, 0xCA, 0x2C, 0x00, 0x2B, 0x41,
                                          0xBF, 0x81, 0x5F, 0xA4, 0x90, 0xDD, 0xC7, 0xBA};

enum class Dir { Get, Put };

// One operation in one direction, described as bytes on both sides of the service. The two table
// tests share these rows: one uses sent, answer and out, the other failHr, failOccurred and
// outOnFailure. Offsets in the block count from its start, and the operation's own fields begin at
// 24, after the error header.
struct Case {
    const char* name;
    const GUID* operation;
    Dir dir;
    std::uint32_t blockSize;
    std::uint32_t code;
    std::uint32_t payloadSize;
    std::vector<Field> in;      // the caller's block
    std::vector<Field> sent;    // the payload beyond its code (everything else zero)
    std::vector<Field> answer;  // the driver's answer, over the payload
    std::vector<Field> out;     // the block afterwards
    // The result and the header's flag are separate, and rows differ in which of them reports a
    // refusal. Row 61 returns E_FAIL with the flag clear, while row 93 returns S_OK with the flag
    // set.
    HRESULT failHr = E_FAIL;    // with a refusing driver
    int failOccurred = 1;
    // Null when the payload has no property set, in which case bytes 8 to 23 are checked like the
    // other fields.
    const std::uint8_t (*set)[16] = nullptr;
    // Fields a refused escape still writes (zeros).
    std::vector<Field> outOnFailure{};
};

// clang-format off
const std::vector<Case>& Cases() {
    // Values within a row mostly differ, so that crossed fields show up. In row 19 the order
    // changes on the way: the block's fields at 32 and 40 travel at payload offsets 36 and 24, and
    // the answer comes back the same way. In row 31 the kind and the first or second value pick
    // one number at payload offset 8: kind 2 with 0 at block offset 24 gives 5, and kind 3 with 1
    // there gives 8.
    static const std::vector<Case> cases = {
        {"26 put: bit 0 of the byte", &OVO_GUID_DRIVER_SWITCH_ESCAPE_26, Dir::Put, 32, 26, 8,
         {{24, 0xFE03}}, {{4, 1}}, {}, {}},
        {"31 put: kind 2, second value", &OVO_GUID_DRIVER_ESCAPE_14, Dir::Put, 40, 14, 12,
         {{24, 0}, {28, 2}, {32, 0xABCD}}, {{4, 0xABCD}, {8, 5}}, {}, {}},
        {"31 put: kind 3, first value", &OVO_GUID_DRIVER_ESCAPE_14, Dir::Put, 40, 14, 12,
         {{24, 1}, {28, 3}, {32, 7}}, {{4, 7}, {8, 8}}, {}, {}},
        {"19 get: operation 4, group 3", &OVO_GUID_DRIVER_ESCAPE_30, Dir::Get, 56, 30, 48,
         {{44, 3}, {48, 4}}, {{4, 2}, {8, 40}, {12, 8}},
         {{16, 0xA1}, {20, 0xA2}, {24, 0xA5}, {28, 0xA4}, {36, 0xA3}},
         {{24, 0xA1}, {28, 0xA2}, {32, 0xA3}, {36, 0xA4}, {40, 0xA5}}},
        {"19 put: operation 2, group 9", &OVO_GUID_DRIVER_ESCAPE_30, Dir::Put, 56, 30, 48,
         {{24, 1}, {28, 2}, {32, 3}, {36, 4}, {40, 5}, {44, 9}, {48, 2}},
         {{4, 4}, {8, 40}, {12, 31}, {16, 1}, {20, 2}, {36, 3}, {28, 4}, {24, 5}}, {}, {}},
        {"38 get: adapter query", &OVO_GUID_ADAPTER_QUERY_ESCAPE_13, Dir::Get, 104, 13, 836,
         {}, {{4, 0xFFFF0000}, {24, 1}},
         {{28, 0x101}, {52, 0x107}, {56, 0x201}, {60, 0x202}, {64, 0x301}, {88, 0x307}, {92, 0x401}, {96, 0x402}},
         {{24, 0x101}, {48, 0x107}, {56, 0x201}, {60, 0x202}, {64, 0x301}, {88, 0x307}, {96, 0x401}, {100, 0x402}},
         E_FAIL, 1, &kQuerySet},
        {"43 get", &OVO_GUID_DRIVER_ESCAPE_40, Dir::Get, 32, 40, 8, {}, {}, {{4, 0x1234}}, {{24, 0x1234}}},
        {"48 put: text as UTF-16 and the value", &OVO_GUID_DRIVER_STRING_ESCAPE_44, Dir::Put, 288, 44, 136,
         {{24, 'H', 1}, {25, 'i', 1}, {26, 0xE9, 1}, {280, 77}},
         {{4, 'H', 2}, {6, 'i', 2}, {8, 0xE9, 2}, {132, 77}}, {}, {}},
        {"57 put: adapter command", &OVO_GUID_ADAPTER_COMMAND_ESCAPE_13, Dir::Put, 88, 13, 836,
         {{24, 0xC1}, {36, 0xC4}, {40, 0x40}, {44, 0x44}, {48, 0x48}, {52, 0x52}, {56, 0x56}, {68, 0x68}},
         {{4, 0xFFFF0000}, {24, 0xC1}, {36, 0xC4}, {40, 2}, {44, 0x40}, {48, 0x44}, {52, 0x48}, {56, 0x52},
          {60, 0x56}, {72, 0x68}},
         {{64, 0xE1}, {68, 0xE2}, {76, 0xE3}}, {{60, 0xE1}, {64, 0xE2}, {72, 0xE3}}, E_FAIL, 1, &kCommandSet},
        {"59 get", &OVO_GUID_DRIVER_ESCAPE_48, Dir::Get, 32, 48, 8, {}, {}, {{4, 0x5959}}, {{24, 0x5959}}},
        {"61 put: the code alone", &OVO_GUID_DRIVER_COMMAND_ESCAPE_53, Dir::Put, 32, 53, 4,
         {{24, 0xFFFFFFFF}}, {}, {}, {{24, 0xFFFFFFFF}}, E_FAIL, 0},
        {"62 get", &OVO_GUID_DRIVER_ESCAPE_52, Dir::Get, 32, 52, 12, {}, {}, {{4, 0x11}, {8, 0x22}},
         {{24, 0x11}, {28, 0x22}}},
        {"64 get: four bytes", &OVO_GUID_DRIVER_ESCAPE_54, Dir::Get, 32, 54, 8, {}, {}, {{4, 0x04030201}},
         {{24, 0x04030201}}},
        {"69 get: the driver's byte widened", &OVO_GUID_DISPLAY_ESCAPE_64, Dir::Get, 32, 64, 9,
         {{24, kBit}, {28, 0xFFFFFFFF}}, {{4, kUid}}, {{8, 0xFE, 1}}, {{28, 0xFE}}},
        {"70 get: copied even when refused", &OVO_GUID_DRIVER_ESCAPE_65, Dir::Get, 48, 65, 28,
         {{36, 0xEEEE}, {40, 0xEEEE}}, {{4, 1}}, {{20, 0x36}, {24, 0x40}}, {{36, 0x36}, {40, 0x40}},
         E_FAIL, 1, nullptr, {{36, 0}, {40, 0}}},
        {"70 put", &OVO_GUID_DRIVER_ESCAPE_65, Dir::Put, 48, 65, 28, {{24, 1}, {28, 2}, {32, 3}},
         {{4, 0}, {8, 1}, {12, 2}, {16, 3}}, {}, {}},
        {"71 get", &OVO_GUID_DRIVER_ESCAPE_66, Dir::Get, 296, 66, 272, {{28, 0xA}, {32, 0xB}},
         {{8, 0xA}, {12, 0xB}}, {{4, 0x5}, {8, 0xAA}, {12, 0xBB}, {16, 0x10}, {268, 0x268}},
         {{24, 0x5}, {28, 0xAA}, {32, 0xBB}, {36, 0x10}, {288, 0x268}}},
        {"74 get", &OVO_GUID_DRIVER_ESCAPE_69, Dir::Get, 40, 69, 16, {}, {}, {{4, 3}, {8, 1}, {12, 2}},
         {{24, 1}, {28, 2}, {32, 3}}},
        {"77 get: mode 1", &OVO_GUID_COLOUR_MATRICES, Dir::Get, 232, 73, 276, {{24, kBit}, {76, 1}},
         {{4, 1}, {8, kUid}, {12, 1}}, {{16, 0x61, 1}, {17, 0x62, 1}, {28, 0x281}, {56, 1}, {168, 0x168}},
         {{64, 0x61}, {72, 0x62}, {88, 0x281}, {116, 1}, {228, 0x168}}},
        {"77 get: not applied", &OVO_GUID_COLOUR_MATRICES, Dir::Get, 232, 73, 276, {{24, kBit}, {68, 0}},
         {{4, 1}, {8, kUid}}, {{56, 2}}, {{68, 1}}},
        {"77 put: one matrix", &OVO_GUID_COLOUR_MATRICES, Dir::Put, 232, 73, 276,
         {{24, kBit}, {28, 0x28}, {60, 0x60}, {76, 0}},
         {{4, 2}, {8, kUid}, {20, 0x28}, {52, 0x60}, {56, 2}}, {}, {}},
        {"77 put: mode 1", &OVO_GUID_COLOUR_MATRICES, Dir::Put, 232, 73, 276,
         {{24, kBit}, {76, 1}, {80, 0x80}, {84, 0x84}, {88, 0x88}, {228, 0x228}},
         {{4, 2}, {8, kUid}, {12, 1}, {20, 0x80}, {24, 0x84}, {28, 0x88}, {168, 0x228}}, {}, {}},
        {"79 get", &OVO_GUID_DISPLAY_ESCAPE_70, Dir::Get, 40, 70, 105, {{24, kBit}},
         {{4, 1}, {8, kUid}}, {{12, 0x12}, {16, 0x16}}, {{28, 0x12}, {32, 0x16}}},
        {"79 put", &OVO_GUID_DISPLAY_ESCAPE_70, Dir::Put, 40, 70, 105, {{24, kBit}, {28, 9}, {32, 0x32}},
         {{4, 2}, {8, kUid}, {16, 0x32}}, {}, {}},
        {"80 put: kind 2 carries the record", &OVO_GUID_DISPLAY_ESCAPE_72, Dir::Put, 72, 72, 56,
         {{24, kBit}, {28, 0x28}, {32, 2}, {36, 0x36}, {40, 0x40}, {44, 0x44}, {68, 0x68}},
         {{4, 2}, {8, kUid}, {12, 0x28}, {16, 2}, {20, 0x36}, {24, 0x40}, {28, 0x44}, {52, 0x68}}, {}, {}},
        {"80 put: other kinds do not", &OVO_GUID_DISPLAY_ESCAPE_72, Dir::Put, 72, 72, 56,
         {{24, kBit}, {28, 0x28}, {32, 1}, {36, 0x36}}, {{4, 2}, {8, kUid}, {12, 0x28}, {16, 1}}, {}, {}},
        {"93 put: 1 is on", &OVO_GUID_DRIVER_SWITCH_ESCAPE_93, Dir::Put, 32, 93, 12, {{24, 1}}, {{4, 1}}, {}, {},
         S_OK, 1},
        {"93 put: anything else is off", &OVO_GUID_DRIVER_SWITCH_ESCAPE_93, Dir::Put, 32, 93, 12, {{24, 2}},
         {{4, 0}}, {}, {}, S_OK, 1},
        {"100 put: the low byte", &OVO_GUID_DRIVER_ESCAPE_95, Dir::Put, 32, 95, 13, {{24, 0x1234}},
         {{4, 0x34, 1}}, {}, {}},
        {"108 get: values present", &OVO_GUID_MONITOR_COLOUR_VALUES, Dir::Get, 40, 73, 276, {{24, kBit}},
         {{4, 1}, {8, kUid}, {12, 3}}, {{252, 0, 2}, {266, 5, 2}, {268, 0x268}, {272, 0x272}},
         {{28, 0x272}, {32, 0x268}}},
        {"108 get: busy", &OVO_GUID_MONITOR_COLOUR_VALUES, Dir::Get, 40, 73, 276, {{24, kBit}, {28, 9}, {32, 9}},
         {{4, 1}, {8, kUid}, {12, 3}}, {{240, 1}, {252, 1, 2}, {268, 0x268}, {272, 0x272}}, {{28, 0}, {32, 9}}},
        {"108 put", &OVO_GUID_MONITOR_COLOUR_VALUES, Dir::Put, 40, 73, 276, {{24, kBit}, {32, 0x32}},
         {{4, 2}, {8, kUid}, {12, 3}, {20, 0x32}, {24, 3}}, {}, {}},
        {"113 get", &OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106, Dir::Get, 48, 106, 30, {{24, kBit}},
         {{8, kUid}, {12, 0}}, {{16, 0x12, 1}, {17, 0x34, 1}}, {{28, 0x12, 1}, {29, 0x34, 1}}},
        {"113 put", &OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106, Dir::Put, 48, 106, 30,
         {{24, kBit}, {28, 0xAA, 1}, {29, 0x56, 1}, {32, 0x32}, {36, 0x36}, {40, 0x40}},
         {{8, kUid}, {12, 1}, {17, 0x56, 1}, {18, 0x32}, {22, 0x36}, {26, 0x40}}, {}, {}},
    };
    return cases;
}
// clang-format on

class PassThroughTest : public testing::DriverTest {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can use the driver
    // without checking it. Clearing the log afterwards drops the escapes sent while it was
    // created.
    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        machine->kmd.log.clear();
    }

    // The size handed to the service is the vector's own, so a block has to be built with the
    // exact size of its operation. The GUID is copied because the interface takes a pointer to a
    // writable one.
    HRESULT Call(const GUID& operation, Dir dir, std::vector<std::uint8_t>& block) {
        GUID guid = operation;
        const auto cb = static_cast<LONG>(block.size());
        return dir == Dir::Get ? driver->GetDeviceData(&guid, cb, block.data())
                               : driver->PutDeviceData(&guid, cb, block.data());
    }

    ComPtr<IOVODriver> driver;
};

// Starts from zeros, so fields that a row does not list reach the service as 0.
std::vector<std::uint8_t> BlockOf(const Case& c) {
    std::vector<std::uint8_t> block(c.blockSize, 0);
    for (const Field& f : c.in) Write(block, f);
    return block;
}

// Runs each row through a full exchange: build the block, let the injected driver answer, then
// compare the sent payload byte for byte and the listed block fields with the answer.
TEST_F(PassThroughTest, EveryRowSendsItsPayloadAndMapsTheReply) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        machine->kmd.log.clear();
        // Several rows share a code, such as 13 and 73, and an answer left from an earlier row
        // could otherwise be given to a later one.
        machine->kmd.ClearInjections();
        std::vector<Field> answer = c.answer;
        // The row's fields are laid over the request, so bytes the answer does not list come back
        // as they were sent. The detour through a vector is there because Write works on vectors.
        // The answer is captured by value and does not depend on the loop's variables.
        machine->kmd.Inject(c.code, sim::Injection{.custom = [answer](sim::KmdContext&, ByteView p) {
                                std::vector<std::uint8_t> bytes(p.data(), p.data() + p.size());
                                for (const Field& f : answer) Write(bytes, f);
                                std::memcpy(p.data(), bytes.data(), bytes.size());
                                return true;
                            }});
        std::vector<std::uint8_t> block = BlockOf(c);
        const HRESULT hr = Call(*c.operation, c.dir, block);
        EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        EXPECT_EQ(block[0], 0) << "ErrorOccured";

        // Counts just the escapes with the row's own code, because the service may send others
        // along the way, such as a capability query with code 7.
        const auto sent = machine->kmd.Logged(c.code);
        ASSERT_EQ(sent.size(), 1u);
        // Starting from zeros makes the comparison strict: a wrong size, or a byte the row does
        // not list, fails it. Row 100 passes 0x1234, and the payload must hold 0x34 at byte 4 with
        // the bytes after it zero.
        std::vector<std::uint8_t> expected(c.payloadSize, 0);
        Write(expected, {0, c.code});
        if (c.set != nullptr) WriteGuid(expected, *c.set);
        for (const Field& f : c.sent) Write(expected, f);
        EXPECT_EQ(sent[0]->in, expected);

        // Checks only the listed fields. In row 69 the block starts with 0xFFFFFFFF at 28 and the
        // driver answers the single byte 0xFE. The result must be 0xFE as a full four-byte number,
        // so the old upper bytes have to be overwritten too.
        for (const Field& f : c.out) EXPECT_EQ(Read(block, f), f.value) << "block offset " << f.offset;
    }
}

// The same rows with their escape refused. The block must come back as it was passed, apart from
// the error header and the fields that outOnFailure names.
TEST_F(PassThroughTest, EveryRowReportsARefusingDriver) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        machine->kmd.ClearInjections();
        machine->kmd.FailEscape(c.code);
        std::vector<std::uint8_t> block = BlockOf(c);
        const std::vector<std::uint8_t> passed = block;
        const HRESULT hr = Call(*c.operation, c.dir, block);
        EXPECT_EQ(hr, c.failHr);
        EXPECT_EQ(block[0], c.failOccurred) << "ErrorOccured";
        // Nothing of the answer reaches the block.
        std::vector<std::uint8_t> expected = passed;
        // Row 70's Get is the case for this: it copies its two fields even after a refusal, so the
        // 0xEEEE passed in both turns into 0.
        for (const Field& f : c.outOnFailure) Write(expected, f);
        // The comparison starts at byte 24 because the header before it is meant to change.
        EXPECT_TRUE(std::equal(block.begin() + 24, block.end(), expected.begin() + 24));
    }
}

// An empty mask gives S_OK for all of these rows, so a caller learns of a refusal only from the
// header. Rows 80, 89 and 113 let a Get pass without an error but refuse a Put, while rows 77, 79,
// 101 and 108 refuse both.
TEST_F(PassThroughTest, MaskZeroIsRefusedOrIgnoredWithoutAnEscape) {
    struct MaskCase {
        const GUID* operation;
        Dir dir;
        std::uint32_t size;
        std::uint32_t code;
        bool refused;
    } cases[] = {
        {&OVO_GUID_COLOUR_MATRICES, Dir::Get, 232, 73, true},
        {&OVO_GUID_COLOUR_MATRICES, Dir::Put, 232, 73, true},
        {&OVO_GUID_DISPLAY_ESCAPE_70, Dir::Get, 40, 70, true},
        {&OVO_GUID_DISPLAY_ESCAPE_70, Dir::Put, 40, 70, true},
        {&OVO_GUID_DISPLAY_ESCAPE_72, Dir::Get, 72, 72, false},
        {&OVO_GUID_DISPLAY_ESCAPE_72, Dir::Put, 72, 72, true},
        {&OVO_GUID_DP_AUX_CHANNEL, Dir::Get, 56, 79, false},
        {&OVO_GUID_DP_AUX_CHANNEL, Dir::Put, 56, 79, true},
        {&OVO_GUID_DISPLAY_POWER_FEATURE, Dir::Get, 40, 100, true},
        {&OVO_GUID_DISPLAY_POWER_FEATURE, Dir::Put, 40, 100, true},
        {&OVO_GUID_MONITOR_COLOUR_VALUES, Dir::Get, 40, 73, true},
        {&OVO_GUID_MONITOR_COLOUR_VALUES, Dir::Put, 40, 73, true},
        {&OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106, Dir::Get, 48, 106, false},
        {&OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106, Dir::Put, 48, 106, true},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.size) + (c.dir == Dir::Get ? " get" : " put"));
        // With 0x5A everywhere, the header starts out with a flag that is set. The rows that
        // merely ignore the call must therefore clear it for the check to find 0.
        std::vector<std::uint8_t> block(c.size, 0x5A);
        ByteView(block.data(), block.size()).u32(24) = 0;
        machine->kmd.log.clear();
        EXPECT_EQ(Call(*c.operation, c.dir, block), S_OK);
        EXPECT_EQ(machine->kmd.Count(c.code), 0u);
        EXPECT_EQ(machine->kmd.Count(7), 0u) << "no capability query either";
        OVODriver_ERROR header;
        // Copies the header out because the block is a plain byte vector, which is not read
        // through a struct pointer here.
        std::memcpy(&header, block.data(), sizeof header);
        EXPECT_EQ(header.ErrorOccured, c.refused ? 1 : 0);
        EXPECT_EQ(header.ExtendedError, c.refused ? OVOERROR_INVALID_PARAMETER : OVOERROR_NO_ERROR);
    }
}

}  // namespace
}  // namespace kelp::driver

namespace kelp::driver {
namespace {

using testing::FilledBlock;
using testing::GetBlock;
using testing::PutBlock;
using testing::SentPayload;

// Makes a byte pattern that differs between the two 128-byte blocks: byte 8 is 59 and byte 136 is
// 187. The first eight bytes are then replaced by the EDID header, which a read of the base block
// requires, so the size must be at least 8.
std::vector<std::uint8_t> SomeEdid(std::size_t size) {
    std::vector<std::uint8_t> edid(size);
    for (std::size_t i = 0; i < size; ++i) edid[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(edid.data(), header, sizeof header);
    return edid;
}

// ---------------------------------------------------------------------------
// Row 17

TEST_F(PassThroughTest, Row17ReadsOneBlockAt0xA0) {
    machine->driverModel.displays[0].edid = SomeEdid(256);
    auto block = FilledBlock<OVO_MONITOR_DATA_BLOCK_DATA>(0xEE);
    block.displayMask = kBit;
    // Block 1 is bytes 128 to 255 of the EDID. It does not start with the EDID header and is still
    // accepted, since that check concerns the base block.
    block.blockNumber = 1;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_MONITOR_DATA_BLOCK, block), S_OK);
    // The reported length is not the number of bytes copied: one block of 128 gives 256 here, and
    // the retry that reads 256 gives 512.
    EXPECT_EQ(block.length, 256);
    EXPECT_EQ(0, std::memcmp(block.data, machine->driverModel.displays[0].edid.data() + 128, 128));
    EXPECT_EQ(block.data[128], 0xEE) << "only one block read";
    const auto sent = SentPayload<MonitorDataWire>(machine->kmd);
    EXPECT_EQ(testing::Packed(sent.uid), kUid);
    EXPECT_EQ(testing::Packed(sent.operation), 1);
    EXPECT_EQ(testing::Packed(sent.length), 128u);
    EXPECT_EQ(testing::Packed(sent.address), 0xA0u);
    EXPECT_EQ(testing::Packed(sent.blockNumber), 1u);
}

TEST_F(PassThroughTest, Row17RetriesWithTwoBlocksAt0xA2) {
    machine->driverModel.displays[0].edid = SomeEdid(256);
    // Makes the model refuse the first read for this display, so that the answer has to come from
    // the second one.
    machine->driverModel.passThrough.edidRetryOnly = {kUid};
    auto block = FilledBlock<OVO_MONITOR_DATA_BLOCK_DATA>(0);
    block.displayMask = kBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_MONITOR_DATA_BLOCK, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(block.length, 512);
    EXPECT_EQ(0, std::memcmp(block.data, machine->driverModel.displays[0].edid.data(), 256));
    // The refused read is logged as well. Index 1 below therefore picks the retry, which asks for
    // 256 bytes at the other address.
    ASSERT_EQ(machine->kmd.Count(MonitorDataWire::kCode), 2u);
    const auto retry = SentPayload<MonitorDataWire>(machine->kmd, 1);
    EXPECT_EQ(testing::Packed(retry.length), 256u);
    EXPECT_EQ(testing::Packed(retry.address), 0xA2u);

    // Both reads refused: the header says so.
    machine->kmd.FailEscape(MonitorDataWire::kCode);
    block = FilledBlock<OVO_MONITOR_DATA_BLOCK_DATA>(0);
    block.displayMask = kBit;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_MONITOR_DATA_BLOCK, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);
}

TEST_F(PassThroughTest, Row17BaseBlockMustOpenWithTheEdidHeader) {
    std::vector<std::uint8_t> edid = SomeEdid(128);
    // Breaks the last of the eight header bytes. The driver's answer itself succeeds, so the
    // E_FAIL comes from the check of the content.
    edid[7] = 0x01;
    machine->driverModel.displays[0].edid = edid;
    auto block = FilledBlock<OVO_MONITOR_DATA_BLOCK_DATA>(0);
    block.displayMask = kBit;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_MONITOR_DATA_BLOCK, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);

    // A mask the table does not know is not sent at all.
    block.displayMask = 0x40;
    machine->kmd.log.clear();
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_MONITOR_DATA_BLOCK, block), E_FAIL);
    EXPECT_EQ(machine->kmd.Count(MonitorDataWire::kCode), 0u);
}

// ---------------------------------------------------------------------------
// Rows 19 and 31: selectors outside their tables

TEST_F(PassThroughTest, UnknownSelectorsSendNothing) {
    // The two rows refuse a bad selector in different ways. Row 19 returns E_INVALIDARG, also for
    // an operation that belongs to the other direction, while row 31 returns S_OK and puts the
    // error in the header.
    auto escape30 = FilledBlock<OVO_DRIVER_ESCAPE_30_DATA>(0);
    escape30.operation = 1;  // a Put operation on Get
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_ESCAPE_30, escape30), E_INVALIDARG);
    escape30.operation = 3;
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_DRIVER_ESCAPE_30, escape30), E_INVALIDARG);

    auto escape14 = FilledBlock<OVO_DRIVER_ESCAPE_14_DATA>(0);
    escape14.kind = 4;
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_DRIVER_ESCAPE_14, escape14), S_OK);
    EXPECT_EQ(escape14.header.ErrorOccured, 1);
    EXPECT_EQ(escape14.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    EXPECT_EQ(machine->kmd.Count(DriverEscape30Wire::kCode) + machine->kmd.Count(DriverEscape14Wire::kCode), 0u);
}

// ---------------------------------------------------------------------------
// Row 40

TEST_F(PassThroughTest, Row40Statuses) {
    // The first two values are what the driver answers, the others what the caller must see.
    // Status 1 counts as success only with a fitting mode: 2 is accepted and 3 is not. Statuses 4
    // and 5 both become 4, status 3 becomes 2, and status 2 fails the call. An 0xEE pattern marks
    // a field that must stay as passed.
    struct Case {
        std::uint32_t status, mode;
        HRESULT hr;
        std::uint32_t blockMode, blockStatus;
    } cases[] = {{1, 2, S_OK, 2, 1}, {1, 3, E_FAIL, 0xEE, 0xEEEEEEEE}, {4, 1, S_OK, 0xEE, 4},
                 {5, 1, S_OK, 0xEE, 4},  {3, 1, S_OK, 0xEE, 2},          {2, 1, E_FAIL, 0xEE, 0xEEEEEEEE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        machine->kmd.Inject(DriverEscape63Wire::kCode, sim::Injection{.custom = [c](sim::KmdContext&, ByteView p) {
                                p.u32(12) = c.mode;
                                p.u32(88) = c.status;
                                return true;
                            }});
        auto block = FilledBlock<OVO_DRIVER_ESCAPE_63_DATA>(0xEE);
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_ESCAPE_63, block), c.hr);
        EXPECT_EQ(block.header.ErrorOccured, FAILED(c.hr) ? 1 : 0);
        // Compares the low byte only, so that an untouched field of 0xEEEEEEEE matches the 0xEE in
        // the table.
        EXPECT_EQ(block.mode & 0xFF, c.blockMode);
        EXPECT_EQ(block.status, c.blockStatus);
    }
    // Removes the last answer, which would otherwise also be given to the Put that follows.
    machine->kmd.ClearInjections();
    auto put = FilledBlock<OVO_DRIVER_ESCAPE_63_DATA>(0);
    put.mode = 7;
    put.value = 9;
    machine->kmd.log.clear();
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_DRIVER_ESCAPE_63, put), S_OK);
    const auto sent = SentPayload<DriverEscape63Wire>(machine->kmd);
    EXPECT_EQ(testing::Packed(sent.operation), 2u);
    EXPECT_EQ(testing::Packed(sent.subject), 2u);
    // The mode 7 set in the block is not passed on, while the value 9 is.
    EXPECT_EQ(testing::Packed(sent.mode), 0u);
    EXPECT_EQ(testing::Packed(sent.value), 9u);
}

// ---------------------------------------------------------------------------
// Row 51

TEST_F(PassThroughTest, Row51TranslatesWhicheverIsGiven) {
    OVO_DISPLAY_UID_LOOKUP_DATA block{};
    block.displayMask = 0x2;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_UID_LOOKUP, block), S_FALSE);
    EXPECT_EQ(block.uid, 0x01000200u);

    block = {};
    block.uid = 0x01000100;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_UID_LOOKUP, block), S_FALSE);
    EXPECT_EQ(block.displayMask, 0x1u);

    block = {};
    block.uid = 0x0A000000;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_UID_LOOKUP, block), S_OK);
    EXPECT_EQ(block.displayMask, 0u);

    block.displayMask = 1;
    block.uid = 0x01000100;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_UID_LOOKUP, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 0);
}

// ---------------------------------------------------------------------------
// Row 55

TEST(InfoFrame, ChecksumMakesTheFrameSumToZero) {
    // With its four leading bytes a length of 27 fills the 31-byte frame exactly. The 200 claims
    // more than the frame holds, and the checksum must then stop at its end.
    for (const std::uint8_t length : {0, 5, 27, 200}) {
        std::uint8_t frame[31];
        for (std::size_t i = 0; i < sizeof frame; ++i) frame[i] = static_cast<std::uint8_t>(0x31 * i + 9);
        frame[0] = 0x81;
        frame[2] = length;
        // Byte 3 still holds 156 from the fill pattern when the checksum is computed. The sum can
        // only come out as zero if the function leaves that byte out.
        frame[3] = InfoFrameChecksum(frame);
        std::uint8_t sum = 0;
        // Adds the same bytes the checksum covers, four plus the length but no more than 31. The
        // eight-bit sum wraps, so zero means a multiple of 256.
        for (std::size_t i = 0; i < std::min<std::size_t>(4u + length, sizeof frame); ++i) sum += frame[i];
        EXPECT_EQ(sum, 0) << int(length);
    }
}

TEST_F(PassThroughTest, Row55PutSendsTypeAndChecksum) {
    auto block = FilledBlock<OVO_VENDOR_INFOFRAME_DATA>(0);
    block.displayMask = kBit;
    block.frame[0] = 0x22;  // replaced by the vendor type
    block.frame[1] = 1;
    // The length of 6 makes the frame ten bytes long with its four leading ones, which is why the
    // fill below ends at byte 9 and the sum is taken over ten bytes.
    block.frame[2] = 6;
    block.frame[3] = 0x99;  // replaced by the checksum
    for (std::size_t i = 4; i < 10; ++i) block.frame[i] = static_cast<std::uint8_t>(i * 17);
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_VENDOR_INFOFRAME, block), S_OK);
    const auto sent = SentPayload<VendorInfoFrameWire>(machine->kmd);
    EXPECT_EQ(testing::Packed(sent.uid), kUid);
    EXPECT_EQ(testing::Packed(sent.operation), 1u);
    EXPECT_EQ(testing::Packed(sent.frameHeader[0]), 0x81);
    EXPECT_EQ(testing::Packed(sent.frameHeader[1]), 0x1F);
    EXPECT_EQ(testing::Packed(sent.frame[0]), 0x81);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 10; ++i) sum += sent.frame[i];
    EXPECT_EQ(sum, 0);

    // The driver keeps it; a Get reads it back.
    auto read = FilledBlock<OVO_VENDOR_INFOFRAME_DATA>(0);
    read.displayMask = kBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_VENDOR_INFOFRAME, read), S_OK);
    EXPECT_EQ(0, std::memcmp(read.frame, sent.frame, sizeof read.frame));
    EXPECT_EQ(testing::Packed(read.frameHeader[0]), 0x81);
}

TEST_F(PassThroughTest, Row55WithoutADisplayFails) {
    // With a mask of zero this row returns E_FAIL, unlike the rows of the mask test, which return
    // S_OK and report through the header alone.
    auto block = FilledBlock<OVO_VENDOR_INFOFRAME_DATA>(0);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_VENDOR_INFOFRAME, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_VENDOR_INFOFRAME, block), E_FAIL);
    // A failing Get leaves the marker it set before asking.
    machine->kmd.FailEscape(kPropertySetCode);
    block.displayMask = kBit;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_VENDOR_INFOFRAME, block), E_FAIL);
    // The block was zero before, so 129, which is 0x81, was written ahead of the refused escape
    // and is not taken back.
    EXPECT_EQ(block.frameHeader[0], 129);
}

// ---------------------------------------------------------------------------
// Row 76

TEST_F(PassThroughTest, Row76CopiesTheSelectedFeatures) {
    auto block = FilledBlock<OVO_DISPLAY_FEATURE_SET_DATA>(0);
    block.displayMask = kBit;
    // Chooses which features are copied, one bit for each. The selector travels to the driver
    // unchanged, and the Get further down gets it back and fills in those features alone.
    block.selector = (1u << 23) | (1u << 12) | (1u << 4);
    block.feature23 = 0x123;
    block.feature12 = 0x00030044;
    std::memcpy(block.feature4, "ABCDEFGH", 8);
    block.feature0 = 0xF0;  // not selected: not sent
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_FEATURE_SET, block), S_OK);
    const auto sent = SentPayload<DisplayFeatureSetWire>(machine->kmd);
    EXPECT_EQ(testing::Packed(sent.operation), 1u);
    EXPECT_EQ(testing::Packed(sent.selector), block.selector);
    // 130 and 90 do not come from the caller, whose block was filled with zeros.
    EXPECT_EQ(testing::Packed(sent.value1), 130u);
    EXPECT_EQ(testing::Packed(sent.value2), 90u);
    // The payload has one byte for this feature, so 0x123 is cut to 0x23, and the Get returns 0x23
    // as well.
    EXPECT_EQ(testing::Packed(sent.feature23), 0x23);
    EXPECT_EQ(testing::Packed(sent.feature12), 0x00030044u);
    EXPECT_EQ(0, std::memcmp(sent.feature4, "ABCDEFGH", 8));
    EXPECT_EQ(testing::Packed(sent.feature0), 0u);

    auto read = FilledBlock<OVO_DISPLAY_FEATURE_SET_DATA>(0xEE);
    read.displayMask = kBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_FEATURE_SET, read), S_OK);
    EXPECT_EQ(testing::Packed(read.selector), block.selector);
    EXPECT_EQ(testing::Packed(read.value1), 130u);
    EXPECT_EQ(testing::Packed(read.feature23), 0x23u);
    EXPECT_EQ(testing::Packed(read.feature12), 0x44u) << "the low half, as its high half is 3";
    EXPECT_EQ(0, std::memcmp(read.feature4, "ABCDEFGH", 8));
    EXPECT_EQ(testing::Packed(read.feature0), 0xEEEEEEEEu) << "not selected: as passed";

    machine->kmd.FailEscape(kPropertySetCode);
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_FEATURE_SET, block), E_FAIL);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_DRIVER_FAIL);
    // An empty mask is reported in a different way from a refused escape: S_OK with the flag set,
    // instead of E_FAIL.
    block.displayMask = 0;
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_FEATURE_SET, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 1);
}

// ---------------------------------------------------------------------------
// Row 89

TEST_F(PassThroughTest, Row89StatusesBecomeErrorCodes) {
    // The call returns S_OK whatever the driver's status, so the outcome has to be read from the
    // header. Status 8 has a code of its own only for a Put, where the length also tells how much
    // was written. Other failed rows keep the 0xAA the caller passed, and a flag without an error
    // code is a possible result.
    struct Case {
        std::uint32_t status;
        bool put;
        int occurred;
        OVOErrorCode code;
        std::uint32_t length;
    } cases[] = {{0, false, 0, OVOERROR_NO_ERROR, 3},    {6, false, 1, OVOERROR_AUX_DEFER, 0xAA},
                 {7, false, 1, OVOERROR_AUX_TIMEOUT, 0xAA}, {8, false, 1, OVOERROR_NO_ERROR, 0xAA},
                 {8, true, 1, OVOERROR_AUX_INCOMPLETE_WRITE, 3}, {9, true, 1, OVOERROR_NO_ERROR, 0xAA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.put ? " put" : " get"));
        machine->kmd.Inject(AuxChannelWire::kCode, sim::Injection{.custom = [c](sim::KmdContext&, ByteView p) {
                                // In this payload the status is at 4, the length at 16 and the
                                // data from 20 on.
                                p.u32(4) = c.status;
                                p.u32(16) = 3;
                                p.u8(20) = 0x12;
                                return true;
                            }});
        auto block = FilledBlock<OVO_DP_AUX_CHANNEL_DATA>(0);
        block.displayMask = kBit;
        block.length = 0xAA;
        const HRESULT hr = c.put ? PutBlock(driver.p, OVO_GUID_DP_AUX_CHANNEL, block)
                                 : GetBlock(driver.p, OVO_GUID_DP_AUX_CHANNEL, block);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(block.header.ErrorOccured, c.occurred);
        EXPECT_EQ(block.header.ExtendedError, c.code);
        EXPECT_EQ(block.length, c.length);
    }
}

TEST_F(PassThroughTest, Row89LengthsBeyondTheBlockAreCut) {
    // A driver claiming more than the block's 16 bytes, and a caller asking
    // to write more than it holds.
    machine->kmd.Inject(AuxChannelWire::kCode, sim::Injection{.custom = [](sim::KmdContext&, ByteView p) {
                            p.u32(4) = 0;
                            // The claimed length is handed to the caller as it came, though only
                            // 16 bytes are copied. Code that reads the block must limit its index
                            // by the size of data and not by length.
                            p.u32(16) = 0xFFFF;
                            for (std::size_t i = 20; i < 152; ++i) p.u8(i) = 0x77;
                            return true;
                        }});
    struct Wide {
        OVO_DP_AUX_CHANNEL_DATA block;
        // Bytes right behind the block, preset to 0xCC, which a copy longer than the block's data
        // would overwrite.
        std::uint8_t after[16];
    } wide{};
    std::memset(wide.after, 0xCC, sizeof wide.after);
    wide.block.displayMask = kBit;
    wide.block.length = 16;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DP_AUX_CHANNEL, wide.block), S_OK);
    EXPECT_EQ(wide.block.length, 0xFFFFu);
    EXPECT_EQ(wide.block.data[15], 0x77);
    EXPECT_EQ(wide.after[0], 0xCC);

    machine->kmd.ClearInjections();
    wide.block.length = 1000;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DP_AUX_CHANNEL, wide.block), S_OK);
    const auto sent = machine->kmd.Logged(AuxChannelWire::kCode).back()->in;
    // The caller asked for 1000 bytes, but the block holds 16. Those travel at 20 to 35, and the
    // rest of the payload's data must stay zero.
    for (std::size_t i = 20 + 16; i < 152; ++i) ASSERT_EQ(sent[i], 0) << i;
}

TEST_F(PassThroughTest, Row89ReadsTheSimulatedRegisters) {
    // Registers 0 to 3 of this display, so the four-byte read from address 0 gets all of them,
    // while address 9 below has none and is answered as a defer.
    machine->driverModel.passThrough.dpcd[kUid] = {0x12, 0x14, 0x84, 0x01};
    auto block = FilledBlock<OVO_DP_AUX_CHANNEL_DATA>(0);
    block.displayMask = kBit;
    block.address = 0;
    block.length = 4;
    block.control = 9;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DP_AUX_CHANNEL, block), S_OK);
    EXPECT_EQ(block.length, 4u);
    EXPECT_EQ(block.data[0], 0x12);
    EXPECT_EQ(block.data[2], 0x84);
    block.address = 9;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DP_AUX_CHANNEL, block), S_OK);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_AUX_DEFER);
}

// ---------------------------------------------------------------------------
// Row 101

TEST_F(PassThroughTest, Row101StatusesAndValues) {
    // Status 1 is success, and only a driver value of 1 is passed on as 1: a 5 becomes 0. Statuses
    // 2, 4 and 8 have their own error codes and still return S_OK, but an unknown one such as 3
    // fails the call as a driver failure. After an error the value reads 0xFFFFFFFF, which the
    // service must have written, because the block started as zeros.
    struct Case {
        std::uint8_t status, value;
        HRESULT hr;
        int occurred;
        OVOErrorCode code;
        std::uint32_t blockValue;
    } cases[] = {{1, 1, S_OK, 0, OVOERROR_NO_ERROR, 1},
                 {1, 5, S_OK, 0, OVOERROR_NO_ERROR, 0},
                 {2, 1, S_OK, 1, OVOERROR_COM_ERROR_PWR_INVALID_DISPLAY, 0xFFFFFFFF},
                 {4, 1, S_OK, 1, OVOERROR_COM_ERROR_PWR_INVALID_PARAMETER, 0xFFFFFFFF},
                 {8, 1, S_OK, 1, OVOERROR_COM_ERROR_PWR_OPERATION_FAILED, 0xFFFFFFFF},
                 {3, 1, E_FAIL, 1, OVOERROR_DRIVER_FAIL, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        machine->kmd.Inject(DisplayPowerWire::kCode, sim::Injection{.custom = [c](sim::KmdContext&, ByteView p) {
                                // The value is one byte at 12 and the status is the byte after it.
                                p.u8(12) = c.value;
                                p.u8(13) = c.status;
                                return true;
                            }});
        auto block = FilledBlock<OVO_DISPLAY_POWER_FEATURE_DATA>(0);
        block.displayMask = kBit;
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_POWER_FEATURE, block), c.hr);
        EXPECT_EQ(block.header.ErrorOccured, c.occurred);
        EXPECT_EQ(block.header.ExtendedError, c.code);
        EXPECT_EQ(block.value, c.blockValue);
    }
    machine->kmd.FailEscape(DisplayPowerWire::kCode);
    auto block = FilledBlock<OVO_DISPLAY_POWER_FEATURE_DATA>(0);
    block.displayMask = kBit;
    block.value = 0x101;
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_DISPLAY_POWER_FEATURE, block), E_FAIL);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_DRIVER_FAIL);
    // A refused escape is logged too, so its payload can be checked. The block's 0x101 is sent as
    // 0x01.
    EXPECT_EQ(machine->kmd.log.back().in[12], 0x01) << "the low byte is sent";
}

// ---------------------------------------------------------------------------
// Row 107

TEST_F(PassThroughTest, Row107AddsNeighbourSizesToTheBezels) {
    // Holds bezels for two pairs, although two displays have just one pair between them. The
    // second entry, 6 and 3, must not reach the block.
    machine->driverModel.topology.bezels = {{{4, 2}, {6, 3}}};
    machine->driverModel.topology.bezelCorrection = true;
    OVO_COLLAGE_BEZEL_DATA block{};
    block.paths[0].displayBit = 0x1;
    block.paths[1].displayBit = 0x2;
    block.collage.dwCollageLayout = 1;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_COLLAGE_BEZEL, block), S_OK);
    const auto sent = SentPayload<CollageBezelWire>(machine->kmd);
    EXPECT_EQ(testing::Packed(sent.uids[0]), 0x01000100u);
    EXPECT_EQ(testing::Packed(sent.uids[1]), 0x01000200u);
    // The index of the last display and not the number of displays: two paths give 1.
    EXPECT_EQ(testing::Packed(sent.lastIndex), 1u);
    EXPECT_EQ(testing::Packed(sent.layout), 1u);
    EXPECT_EQ(block.collage.dwEnableBezelCorrection, 1u);
    // 1920 x 1080 beside 1280 x 1024.
    EXPECT_EQ(block.collage.bezelValues[0].lBezelX, 4);
    EXPECT_EQ(block.collage.bezelValues[0].lBezelY, 2);
    // The largest bezel is the sum of both neighbours' sizes, 3200 across and 2104 down.
    EXPECT_EQ(block.collage.bezelValues[0].lMaxBezelX, 1920 + 1280);
    EXPECT_EQ(block.collage.bezelValues[0].lMaxBezelY, 1080 + 1024);
    EXPECT_EQ(block.collage.bezelValues[1].lBezelX, 0) << "one pair only";
}

// The two mistakes get different codes: a path whose bit belongs to no known display is an
// incorrect device, while a block without paths is an invalid parameter. Neither reaches the
// driver.
TEST_F(PassThroughTest, Row107RefusesUnknownAndMissingDisplays) {
    OVO_COLLAGE_BEZEL_DATA block{};
    block.paths[0].displayBit = 0x1;
    block.paths[1].displayBit = 0x100;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_COLLAGE_BEZEL, block), E_FAIL);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_INCORRECT_DEVICE);

    block = {};
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_COLLAGE_BEZEL, block), E_FAIL);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    EXPECT_EQ(machine->kmd.Count(CollageBezelWire::kCode), 0u);
}

// ---------------------------------------------------------------------------
// Row 80

TEST_F(PassThroughTest, Row80AsksOnlyDisplaysWithTheCapability) {
    // Without the capability flag the Get still succeeds, but it sends nothing and leaves the
    // block as passed. A caller cannot tell this from a real answer by the result alone.
    machine->driverModel.displays[0].capability.flags = 0;
    auto block = FilledBlock<OVO_DISPLAY_ESCAPE_72_DATA>(0xEE);
    block.displayMask = kBit;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_ESCAPE_72, block), S_OK);
    EXPECT_EQ(machine->kmd.Count(DisplayEscape72Wire::kCode), 0u);
    EXPECT_EQ(block.value1, 0xEEEEEEEEu);

    machine->driverModel.displays[0].capability.flags = 0x02;  // flag bit 1
    // The model's key joins the escape code and the display's UID. The twelve bytes are three
    // little-endian numbers, 5, 2 and 7, which arrive as value1, kind and value2.
    machine->driverModel.passThrough.values["72:0x01000100"] = {5, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_ESCAPE_72, block), S_OK);
    EXPECT_EQ(block.value1, 5u);
    EXPECT_EQ(block.kind, 2u);
    EXPECT_EQ(block.value2, 7u);
}

}  // namespace
}  // namespace kelp::driver
