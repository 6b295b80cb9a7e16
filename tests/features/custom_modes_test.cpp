/*
 * Checks the driver's custom mode calls against a simulated kernel driver: reading and writing a
 * display's mode list, adding one mode, and asking for a mode's timing. The first two tests call
 * the validity checks directly; the rest go through CustomModesTest, whose helpers pass a block to
 * GetDeviceData or PutDeviceData. A test then looks at the HRESULT and the block's header, at the
 * bytes logged for the escape, and at the modes the simulated machine stores. The HRESULT and the
 * header have to be read together, since an add can return S_OK while its header holds an error.
 */
#include "features/custom_modes.h"

#include "tests/support/fixture.h"
#include "wire/byte_view.h"
#include "wire/custom_mode.h"
#include "wire/topology.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kelp::features {
namespace {

using driver::ByteView;

constexpr std::uint32_t kWide = 0x01000100;  // takes custom modes
constexpr std::uint32_t kWideBit = 0x1;
constexpr std::uint32_t kOther = 0x01000200;
constexpr std::uint32_t kOtherBit = 0x2;

// The arguments follow the order of a spoken mode, while the initializer follows the field order
// of the structure, which starts with the depth. The timing basis and the attribute stay 0, and a
// test that needs them sets them by name.
OVO_CUSTOM_MODE_BASIC Basic(std::uint32_t width, std::uint32_t height, std::uint32_t refresh,
                            std::uint32_t reduction = 0, std::uint32_t depth = 32) {
    return {depth, 0, refresh, width, height, 0, reduction};
}

TEST(CustomModeChecks, BasicModes) {
    struct Case {
        const char* name;
        OVO_CUSTOM_MODE_BASIC mode;
        bool valid;
    };
    // The figure 973 fits a reduction in thousandths: 1024 x 50 / 1000 gives 51 without the
    // fraction, and 1024 - 51 is odd. In the overflow case 65534 x 65548 is 4295622632, which
    // passes 2^32 by 655336. 65534 is the largest even number that fits 16 bits, and 65536 is even
    // too, so its refusal comes from the size and not from parity.
    const Case cases[] = {
        {"1024 x 768 at 60", Basic(1024, 768, 60), true},
        {"odd width", Basic(1023, 768, 60), false},
        {"odd height", Basic(1024, 767, 60), false},
        {"reduction 50 makes the width 973", Basic(1024, 768, 60, 50), false},
        {"reduction 10 keeps both even", Basic(1024, 768, 60, 10), true},
        {"240 Hz", Basic(1024, 768, 240), true},
        {"241 Hz", Basic(1024, 768, 241), false},
        {"24 Hz", Basic(1024, 768, 24), true},
        {"23 Hz", Basic(1024, 768, 23), false},
        {"narrowest", Basic(320, 200, 60), true},
        {"too narrow", Basic(318, 200, 60), false},
        {"too low", Basic(320, 198, 60), false},
        // 65534 x 65548 does not fit 32 bits; the reduced width is even, while
        // a product wrapped to 32 bits would make it odd.
        {"product beyond 32 bits", Basic(65534, 768, 60, 65548), true},
        // The driver's record holds sizes in 16 bits.
        {"widest the record holds", Basic(65534, 768, 60), true},
        {"width beyond the record", Basic(65536, 768, 60), false},
        {"height beyond the record", Basic(1024, 65536, 60), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidBasicMode(c.mode), c.valid) << c.name;
}

TEST(CustomModeChecks, DetailedModes) {
    struct Case {
        const char* name;
        std::uint32_t width, height, refresh;
        bool valid;
    };
    // Detailed modes give the rate in hundredths of a hertz, so 2400 and 24000 are the same 24 Hz
    // and 240 Hz limits that basic modes have, and 2399 and 24001 are the first values outside
    // them.
    const Case cases[] = {
        {"24000", 1920, 1080, 24000, true}, {"24001", 1920, 1080, 24001, false},
        {"2400", 1920, 1080, 2400, true},   {"2399", 1920, 1080, 2399, false},
        {"odd width", 1921, 1080, 6000, false}, {"odd height", 1920, 1081, 6000, false},
        {"too narrow", 318, 1080, 6000, false}, {"too low", 1920, 198, 6000, false},
        {"width beyond the record", 65536, 1080, 6000, false}, {"height beyond the record", 1920, 65536, 6000, false},
    };
    for (const Case& c : cases) {
        // A fresh zeroed mode for each case keeps the other timing values at 0, which the valid
        // cases show to be acceptable, so a refusal is due to the field the case names.
        OVO_CUSTOM_MODE_DETAILED mode{};
        mode.horizontalActive = c.width;
        mode.verticalActive = c.height;
        mode.refreshRate = c.refresh;
        EXPECT_EQ(IsValidDetailedMode(mode), c.valid) << c.name;
    }
    // A timing value the record cannot hold is refused as well.
    OVO_CUSTOM_MODE_DETAILED mode{};
    mode.horizontalActive = 1920;
    mode.verticalActive = 1080;
    mode.refreshRate = 6000;
    // 0x10000 is the first value that needs a seventeenth bit. Size and rate are within their
    // limits here, so this field alone causes the refusal.
    mode.horizontal4 = 0x10000;
    EXPECT_FALSE(IsValidDetailedMode(mode));
}

class CustomModesTest : public testing::DriverTest {
protected:
    // This machine starts with one custom mode already stored on the first monitor, 2560 x 1080 at
    // 50, which is why a successful add leaves two.
    CustomModesTest() : DriverTest("monitor-custom") {}
    void SetUp() override { driver = NewDriver(); }

    // The block is both request and answer: the caller fills in the display first, and the driver
    // writes its results and the error header into the same memory. The GUID is copied because the
    // interface takes a pointer to a non-const one.
    template <typename Block>
    HRESULT Get(const GUID& id, Block& block) {
        GUID guid = id;
        return driver->GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    }
    template <typename Block>
    HRESULT Put(const GUID& id, Block& block) {
        GUID guid = id;
        return driver->PutDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    }

    // The list block is large, so it lives on the heap. EXPECT_EQ lets the test go on after a
    // failed read, so callers check the count before they index entries.
    std::unique_ptr<OVO_CUSTOM_MODE_LIST_DATA> ReadList(std::uint32_t bit = kWideBit) {
        auto list = std::make_unique<OVO_CUSTOM_MODE_LIST_DATA>();
        list->display = bit;
        EXPECT_EQ(Get(OVO_GUID_CUSTOM_MODE_LIST, *list), S_OK);
        return list;
    }

    HRESULT Add(OVO_ADD_CUSTOM_MODE_DATA& block) { return Put(OVO_GUID_ADD_CUSTOM_MODE, block); }

    OVO_ADD_CUSTOM_MODE_DATA AddBasic(const OVO_CUSTOM_MODE_BASIC& mode, std::uint32_t bit = kWideBit) {
        OVO_ADD_CUSTOM_MODE_DATA block{};
        block.display = bit;
        // Kind 1 selects the basic body of the block and kind 2 the detailed one.
        block.kind = 1;
        block.basic = mode;
        return block;
    }

    // Returns a reference into the simulated driver's state, so a test can assign to it before a
    // call and look at it afterwards. Assigning replaces the mode the machine started with.
    std::vector<sim::SimCustomMode>& Stored(std::uint32_t uid = kWide) {
        return machine->driverModel.customModes.displays[uid].modes;
    }

    static ByteView In(const sim::EscapeRecord* record) {
        // ByteView takes a pointer to mutable bytes, hence the cast. The view refers to the logged
        // record's own storage, and the tests only read through it.
        return {const_cast<std::uint8_t*>(record->in.data()), record->in.size()};
    }

    testing::ComPtr<IOVODriver> driver;
};

TEST_F(CustomModesTest, ReadExpandsEachDepthIntoAnEntry) {
    // The fourth value is a mask of depths, the fifth the size reduction and the sixth the
    // attribute. The masks here expand to 3 + 0 + 1 = 4 entries, so the 1600 x 600 mode, which has
    // no depth, does not show up in the list.
    Stored() = {{1720, 720, 60, kCustomDepthAll, 0, 3, false}, {1600, 600, 75, 0, 0, 0, false},
                {2000, 900, 50, kCustomDepth16, 20, 0, false}};
    const auto list = ReadList();
    ASSERT_EQ(list->count, 4u) << "three depths, no depth, one depth";
    const std::uint32_t depths[] = {8, 16, 32};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list->entries[i].colorDepth, depths[i]);
        EXPECT_EQ(list->entries[i].width, 1720u);
        EXPECT_EQ(list->entries[i].height, 720u);
        EXPECT_EQ(list->entries[i].refreshRate, 60u);
        EXPECT_EQ(list->entries[i].attribute, 3u);
    }
    EXPECT_EQ(list->entries[3].colorDepth, 16u);
    EXPECT_EQ(list->entries[3].sizeReduction, 20u);

    // The count request, then one sized for the records, on the wire.
    const auto reads = machine->kmd.Logged(CustomModeListWire::kReadCode);
    // The record count is unknown before the first answer, so reading takes two escapes. The
    // smallest packet is a 20 byte head and one 16 byte record, 36 bytes; the second adds 16 bytes
    // for each of the three records counted, 84 in all.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0]->in.size(), 36u);
    EXPECT_EQ(In(reads[0]).u32(4), 1u) << "selector 0 goes out as 1";
    EXPECT_EQ(In(reads[0]).u32(12), kWide);
    EXPECT_EQ(reads[1]->in.size(), 36u + 3 * 16);
    EXPECT_EQ(In(reads[1]).u32(8), 3u);
}

TEST_F(CustomModesTest, WritingBackAReadGivesOneRecordPerRecord) {
    Stored() = {{1720, 720, 60, kCustomDepthAll, 0, 0, false}, {2000, 900, 50, kCustomDepth32, 0, 0, false}};
    // The read turns the first record into three neighbouring entries that differ in depth alone.
    // Writing has to join them again, or one stored mode would come back as three.
    auto list = ReadList();
    ASSERT_EQ(list->count, 4u);
    ASSERT_EQ(Put(OVO_GUID_CUSTOM_MODE_LIST, *list), S_OK);
    const auto writes = machine->kmd.Logged(CustomModeListWire::kWriteCode);
    ASSERT_EQ(writes.size(), 1u);
    const ByteView packet = In(writes[0]);
    // The size comes from the four entries, 36 + 4 * 16 = 100 bytes, although joining leaves two
    // records. The count at offset 8 is therefore what tells the receiver how many records are
    // meant.
    EXPECT_EQ(packet.size(), 36u + 4 * 16) << "sized by the entry count";
    EXPECT_EQ(packet.u32(8), 2u);
    EXPECT_EQ(packet.u16(20), 1720u);
    EXPECT_EQ(packet.u8(24), 60u);
    EXPECT_EQ(packet.u8(25), kCustomDepthAll);
    // Records start at offset 20 and are 16 bytes long, so the second starts at 36. The rate is 4
    // bytes into a record and the depth mask 5, which gives 24 and 25 for the first and 41 for the
    // second record's mask.
    EXPECT_EQ(packet.u16(36), 2000u);
    EXPECT_EQ(packet.u8(41), kCustomDepth32);
    ASSERT_EQ(Stored().size(), 2u);
}

TEST_F(CustomModesTest, RemovingAModeAndTheLastOne) {
    Stored() = {{1720, 720, 60, kCustomDepth32, 0, 0, false}, {2000, 900, 50, kCustomDepth32, 0, 0, false}};
    auto list = ReadList();
    ASSERT_EQ(list->count, 2u);
    // There is no call to remove a mode: a write replaces the whole stored list. Moving the last
    // entry into the freed slot and lowering the count drops the 1720 mode.
    list->entries[0] = list->entries[1];
    list->count = 1;
    ASSERT_EQ(Put(OVO_GUID_CUSTOM_MODE_LIST, *list), S_OK);
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].width, 2000u);

    // A count of 0 still sends one record: the first slot's, without a depth.
    list->count = 0;
    ASSERT_EQ(Put(OVO_GUID_CUSTOM_MODE_LIST, *list), S_OK);
    const ByteView packet = In(machine->kmd.Logged(CustomModeListWire::kWriteCode).back());
    EXPECT_EQ(packet.size(), 36u);
    EXPECT_EQ(packet.u32(8), 1u);
    // The first slot still holds the 2000 x 900 mode from the edit above, so its size goes out
    // even though the count is 0. The empty depth mask is what makes the simulated driver end up
    // with no modes.
    EXPECT_EQ(packet.u16(20), 2000u);
    EXPECT_EQ(packet.u8(25), 0u);
    EXPECT_TRUE(Stored().empty());
}

TEST_F(CustomModesTest, EqualEntriesApartMakeRecordsOfTheirOwn) {
    auto list = std::make_unique<OVO_CUSTOM_MODE_LIST_DATA>();
    list->display = kWideBit;
    list->count = 3;
    // The first and third entries differ in depth alone, but another mode stands between them.
    // Entries are joined with their neighbours only, so three records go out, and the third one's
    // mask is at 20 + 2 * 16 + 5 = 57.
    list->entries[0] = Basic(1720, 720, 60, 0, 8);
    list->entries[1] = Basic(2000, 900, 50, 0, 32);
    list->entries[2] = Basic(1720, 720, 60, 0, 16);
    ASSERT_EQ(Put(OVO_GUID_CUSTOM_MODE_LIST, *list), S_OK);
    const ByteView packet = In(machine->kmd.Logged(CustomModeListWire::kWriteCode).back());
    EXPECT_EQ(packet.u32(8), 3u);
    EXPECT_EQ(packet.u8(25), kCustomDepth8);
    EXPECT_EQ(packet.u8(57), kCustomDepth16);
}

TEST_F(CustomModesTest, AListLongerThanTheBlockIsRefused) {
    auto list = std::make_unique<OVO_CUSTOM_MODE_LIST_DATA>();
    list->display = kWideBit;
    list->count = 1001;
    EXPECT_EQ(Put(OVO_GUID_CUSTOM_MODE_LIST, *list), E_INVALIDARG);
    EXPECT_EQ(list->header.ErrorOccured, 1);
    EXPECT_EQ(list->header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    // The count is checked before a packet is built, so entries past the end of the block are not
    // read and nothing is sent.
    EXPECT_EQ(machine->kmd.Count(CustomModeListWire::kWriteCode), 0u);
}

TEST_F(CustomModesTest, HostileRecordCounts) {
    // A count no list has: refused before it sizes a request.
    machine->kmd.Inject(CustomModeListWire::kReadCode,
                        sim::Injection{.runHandler = true, .times = 1, .custom = [](sim::KmdContext&, ByteView p) {
                                           // With runHandler the simulated driver gives its normal
                                           // answer and the hook then alters it. Used as it
                                           // stands, this count times 16 bytes would overflow a 32
                                           // bit size; the single logged read shows that no second
                                           // request was made from it.
                                           p.u32(8) = 0xFFFFFFFF;
                                           return true;
                                       }});
    auto list = std::make_unique<OVO_CUSTOM_MODE_LIST_DATA>();
    list->display = kWideBit;
    list->count = 77;
    EXPECT_EQ(Get(OVO_GUID_CUSTOM_MODE_LIST, *list), E_FAIL);
    EXPECT_EQ(list->header.ExtendedError, OVOERROR_DRIVER_FAIL);
    EXPECT_EQ(machine->kmd.Count(CustomModeListWire::kReadCode), 1u);

    // A second answer counting more than it was given room for: only the
    // records the packet holds are read.
    Stored() = {{1720, 720, 60, kCustomDepth32, 0, 0, false}};
    bool second = false;
    machine->kmd.Inject(CustomModeListWire::kReadCode,
                        sim::Injection{.runHandler = true, .custom = [&second](sim::KmdContext&, ByteView p) {
                                           // The first answer stays honest and counts one record,
                                           // so the second request is 36 + 16 = 52 bytes long. An
                                           // answer claiming 500 records then cannot be true of
                                           // the packet, and the count must not be followed past
                                           // its end.
                                           if (second) p.u32(8) = 500;
                                           second = true;
                                           return true;
                                       }});
    list = ReadList();
    EXPECT_EQ(list->count, 1u);
}

TEST_F(CustomModesTest, FailuresOfTheTwoReads) {
    auto list = std::make_unique<OVO_CUSTOM_MODE_LIST_DATA>();
    list->display = kWideBit;
    list->count = 77;
    machine->kmd.FailEscape(CustomModeListWire::kReadCode, 1);
    EXPECT_EQ(Get(OVO_GUID_CUSTOM_MODE_LIST, *list), E_FAIL);
    EXPECT_EQ(list->header.ErrorOccured, 1);

    // The second read failing leaves the count as it was and the header clear.
    bool first = true;
    machine->kmd.Inject(CustomModeListWire::kReadCode,
                        sim::Injection{.runHandler = true, .custom = [&first](sim::KmdContext&, ByteView) {
                                           // The hook returns true for the first read and false
                                           // from then on, so the count arrives and the read of
                                           // the records is refused.
                                           return std::exchange(first, false);
                                       }});
    EXPECT_EQ(Get(OVO_GUID_CUSTOM_MODE_LIST, *list), E_FAIL);
    // The call before this one left ErrorOccured at 1 in the same block, so a 0 here shows that
    // the header is cleared at the start of a call. The 77 set by the test shows that the count is
    // not touched on this path.
    EXPECT_EQ(list->header.ErrorOccured, 0);
    EXPECT_EQ(list->count, 77u);
}

TEST_F(CustomModesTest, UnknownDisplaySendsNothing) {
    auto list = std::make_unique<OVO_CUSTOM_MODE_LIST_DATA>();
    list->display = 0x400;
    EXPECT_EQ(Get(OVO_GUID_CUSTOM_MODE_LIST, *list), E_FAIL);
    EXPECT_EQ(list->header.ErrorOccured, 1);
    OVO_ADD_CUSTOM_MODE_DATA add = AddBasic(Basic(1720, 720, 60), 0x400);
    EXPECT_EQ(Add(add), E_FAIL);
    EXPECT_EQ(add.header.ErrorOccured, 1);
    OVO_CUSTOM_MODE_TIMING_DATA timing{};
    timing.display = 0x400;
    EXPECT_EQ(Get(OVO_GUID_CUSTOM_MODE_TIMING, timing), E_FAIL);
    // The counts are unsigned, so a sum of 0 means that none of the three escapes was sent. The
    // display bit has to be matched to a monitor before a packet can carry its uid.
    EXPECT_EQ(machine->kmd.Count(CustomModeListWire::kReadCode) + machine->kmd.Count(AddCustomModeWire::kCode) +
                  machine->kmd.Count(CustomModeTimingWire::kCode),
              0u);
}

TEST_F(CustomModesTest, AddedBasicModeOnTheWire) {
    OVO_CUSTOM_MODE_BASIC mode = Basic(1720, 720, 60, 0, 64);
    mode.timingBasis = 2;
    // The value is wider than the byte that goes out, so the packet shows 0xA5 and the upper part
    // is lost.
    mode.attribute = 0x1A5;
    OVO_ADD_CUSTOM_MODE_DATA block = AddBasic(mode);
    block.options = 0xFF;
    ASSERT_EQ(Add(block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    const auto adds = machine->kmd.Logged(AddCustomModeWire::kCode);
    ASSERT_EQ(adds.size(), 1u);
    // Little-endian fields: the kind at 4, the uid at 8, the options at 12, and at 16 the place
    // where the driver puts its result. The mode starts at 20 with 0x06B8 = 1720 and 0x02D0 = 720,
    // followed by the rate and the depth mask, then the basis at 28 and the attribute at 32.
    const std::vector<std::uint8_t> expected = {
        57, 0, 0, 0,  1, 0, 0, 0,  0x00, 0x01, 0x00, 0x01,  0x01, 0, 0, 0,  0, 0, 0, 0,
        0xB8, 0x06, 0xD0, 0x02, 60, 0x0E, 0, 0,  3, 0, 0, 0,  0xA5, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0};
    EXPECT_EQ(adds[0]->in, expected) << "depth 64 goes out as 0x0E, basis 2 as 3, option bit 0 only";
    ASSERT_EQ(Stored().size(), 2u);

    // The system lists the new mode at once, in every depth.
    const auto& modes = machine->driverModel.displayDevices[0].modes;
    int listed = 0;
    // The system's list has an entry for each depth, so a mode added with mask 0x0E is counted
    // three times.
    for (const auto& m : modes) listed += m.width == 1720 && m.height == 720 && m.frequency == 60 ? 1 : 0;
    EXPECT_EQ(listed, 3);
}

TEST_F(CustomModesTest, AddedDetailedModeOnTheWire) {
    OVO_ADD_CUSTOM_MODE_DATA block{};
    block.display = kWideBit;
    block.kind = 2;
    // The rate of 5994 means 59.94 Hz. The two polarity values, each 1 here, stand after the
    // horizontal and the vertical timings in the block, but share one byte at offset 21 on the
    // wire: 1 + 2 * 1 = 3.
    block.detailed = {32, 0x81, 1720, 1768, 1800, 1880, 1, 32, 720, 723, 729, 746, 1, 5994};
    ASSERT_EQ(Add(block), S_OK);
    const ByteView packet = In(machine->kmd.Logged(AddCustomModeWire::kCode).at(0));
    EXPECT_EQ(packet.u32(4), 2u);
    EXPECT_EQ(packet.u8(20), kCustomDepth32);
    EXPECT_EQ(packet.u8(21), 3u) << "horizontal plus twice vertical polarity";
    EXPECT_EQ(packet.u8(22), 0x81u);
    EXPECT_EQ(packet.u16(24), 1720u);
    EXPECT_EQ(packet.u16(26), 1768u);
    EXPECT_EQ(packet.u16(32), 32u);
    EXPECT_EQ(packet.u16(34), 720u);
    EXPECT_EQ(packet.u16(40), 746u);
    EXPECT_EQ(packet.u16(42), 5994u);
}

TEST_F(CustomModesTest, InvalidModesNeverReachTheDriver) {
    for (std::uint32_t kind : {1u, 2u}) {
        OVO_ADD_CUSTOM_MODE_DATA block = AddBasic(Basic(1023, 768, 60));
        block.kind = kind;
        // A refused mode is reported in the header alone while the call returns S_OK, so a caller
        // that looks only at the HRESULT would take the mode as added.
        EXPECT_EQ(Add(block), S_OK);
        EXPECT_EQ(block.header.ErrorOccured, 1);
        EXPECT_EQ(block.header.ExtendedError, OVOERROR_CUSTOMMODE_INVALID_PARAMETER);
    }
    EXPECT_EQ(machine->kmd.Count(AddCustomModeWire::kCode), 0u);

    // Any other kind goes out unchecked, as kind 0 without a body.
    OVO_ADD_CUSTOM_MODE_DATA other = AddBasic(Basic(1, 1, 1));
    // The 1 x 1 mode at 1 Hz would fail the basic check, so a logged packet shows that the check
    // was passed by. The 0 at offset 20 shows that the width of 1 was not copied.
    other.kind = 9;
    (void)Add(other);
    const ByteView packet = In(machine->kmd.Logged(AddCustomModeWire::kCode).at(0));
    EXPECT_EQ(packet.u32(4), 0u);
    EXPECT_EQ(packet.u16(20), 0u);
}

TEST_F(CustomModesTest, DriverResultsBecomeExtendedErrors) {
    struct Case {
        std::uint32_t result;
        OVOErrorCode error;
    };
    // Result 8 has no error code of its own: the header still reports an error, with
    // OVOERROR_NO_ERROR as the extended code. ErrorOccured is therefore the field that tells
    // success from failure.
    const Case cases[] = {
        {1, OVOERROR_CUSTOMMODE_INVALID_PARAMETER}, {2, OVOERROR_CUSTOMMODE_EXISTING_BASIC_MODE},
        {3, OVOERROR_CUSTOMMODE_EXISTING_DETAIL_MODE}, {4, OVOERROR_EXISTING_MODE},
        {5, OVOERROR_CUSTOMMODE_INSUFFICIENT_MEMORY}, {6, OVOERROR_CUSTOMMODE_INVALID_LFP_RR},
        {7, OVOERROR_CUSTOMMODE_OUT_OF_BW_LIMIT}, {8, OVOERROR_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // Without runHandler the hook answers in place of the simulated driver. The mode is not
        // stored, so the same mode can be sent for each result without being refused as a
        // duplicate.
        machine->kmd.Inject(AddCustomModeWire::kCode,
                            sim::Injection{.times = 1, .custom = [&c](sim::KmdContext&, ByteView p) {
                                               p.u32(16) = c.result;
                                               return true;
                                           }});
        OVO_ADD_CUSTOM_MODE_DATA block = AddBasic(Basic(1720, 720, 60));
        EXPECT_EQ(Add(block), S_OK);
        EXPECT_EQ(block.header.ErrorOccured, 1);
        EXPECT_EQ(block.header.ExtendedError, c.error);
    }
}

TEST_F(CustomModesTest, TheSimulatedDriverJudgesAdds) {
    struct Case {
        const char* name;
        OVO_CUSTOM_MODE_BASIC mode;
        std::uint32_t bit;
        OVOErrorCode error;
    };
    // These modes pass the driver's own checks on parity, size and rate, so the refusals come from
    // the simulated kernel driver. None of them is stored, which keeps the cases independent of
    // each other.
    const Case cases[] = {
        {"beyond the link's bandwidth", Basic(3840, 2160, 60), kWideBit, OVOERROR_CUSTOMMODE_OUT_OF_BW_LIMIT},
        {"already a custom mode", Basic(2560, 1080, 50), kWideBit, OVOERROR_CUSTOMMODE_EXISTING_BASIC_MODE},
        {"a mode the monitor has", Basic(1920, 1080, 60), kWideBit, OVOERROR_EXISTING_MODE},
        {"a monitor without custom modes", Basic(1720, 720, 60), kOtherBit, OVOERROR_CUSTOMMODE_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        OVO_ADD_CUSTOM_MODE_DATA block = AddBasic(c.mode, c.bit);
        EXPECT_EQ(Add(block), S_OK) << c.name;
        EXPECT_EQ(block.header.ExtendedError, c.error) << c.name;
    }
}

TEST_F(CustomModesTest, OnlyAnActiveDisplayHasItsModesReadAgain) {
    auto& enumerations = machine->simDisplayDevices().monitorEnumerations;
    OVO_ADD_CUSTOM_MODE_DATA active = AddBasic(Basic(1720, 720, 60));
    ASSERT_EQ(Add(active), S_OK);
    EXPECT_GT(enumerations["\\\\.\\DISPLAY1"], 0);

    enumerations.clear();
    // The second monitor takes no custom modes by default. An empty entry makes it accept them, so
    // that the add succeeds and its being inactive is the one thing under test.
    machine->driverModel.customModes.displays[kOther] = {};
    machine->driverModel.topology.paths.pop_back();  // the second monitor leaves the desktop
    // The first add may already have set a configuration, so the check compares with the number of
    // calls up to here and not with 0.
    const std::size_t sets = machine->simDisplayConfig().setCalls.size();
    OVO_ADD_CUSTOM_MODE_DATA inactive = AddBasic(Basic(1100, 600, 60), kOtherBit);
    ASSERT_EQ(Add(inactive), S_OK);
    EXPECT_EQ(inactive.header.ErrorOccured, 0);
    EXPECT_TRUE(enumerations.empty());
    EXPECT_EQ(machine->simDisplayConfig().setCalls.size(), sets) << "no mode re-set";
}

// The mode re-set of an active display sets the arrangement in force again;
// when a read of the current configuration fails on the way (the topology
// or the collage state refused), nothing more is sent to the system.
TEST_F(CustomModesTest, AFailedCurrentConfigurationReadSendsNothingMore) {
    for (const std::uint32_t code : {config::CurrentTopologyWire::kCode, config::CollageEnabledWire::kCode}) {
        for (int refused = 0; refused < 8; ++refused) {
            SCOPED_TRACE(::testing::Message() << "escape " << std::hex << code << std::dec << ", read " << refused);
            // A new machine is needed for each round, because a mode stored by an earlier one
            // would be refused as existing. The driver is released before the machine it runs on
            // is replaced.
            driver.Reset();
            machine = sim::Machine::Named("monitor-custom");
            driver = NewDriver();
            int seen = 0;
            machine->kmd.Inject(code, sim::Injection{.runHandler = true, .custom = [&](sim::KmdContext&, ByteView) {
                                    // Refuses exactly one read: with refused at 2, reads 0 and 1
                                    // pass, read 2 fails and later ones pass again. The hook is
                                    // set after NewDriver, so reads made while the driver is
                                    // created are not counted.
                                    return seen++ != refused;
                                }});
            OVO_ADD_CUSTOM_MODE_DATA block = AddBasic(Basic(1720, 720, 60));
            EXPECT_EQ(Add(block), S_OK) << "the mode is stored";
            EXPECT_EQ(block.header.ErrorOccured, 0);
            EXPECT_TRUE(machine->simDisplayConfig().setCalls.empty());
        }
    }
}

TEST_F(CustomModesTest, TheLegacyEngineGoesThroughTheOtherDepthAndBack) {
    driver.Reset();
    // Version 6.0 build 6002 is Windows Vista with Service Pack 2. The driver is released first
    // and created again afterwards so that it picks the legacy engine for this version.
    machine->simSystem().version = platform::OsVersion{6, 0, 6002, 2};
    driver = NewDriver();
    ASSERT_TRUE(Impl(driver.p).object().legacyDisplay);
    auto& received = machine->simKernelThunks().invalidatedTopologies;
    received.clear();
    OVO_ADD_CUSTOM_MODE_DATA block = AddBasic(Basic(1720, 720, 60));
    ASSERT_EQ(Add(block), S_OK);
    // At least two topologies are needed for the first and the last to be different ones: the
    // first carries depth 16, the last puts 32 back.
    ASSERT_GE(received.size(), 2u);
    const auto depthOfFirstPath = [](const std::vector<std::uint8_t>& bytes) {
        config::DriverTopology topology;
        // The bytes are copied into a real object because a byte buffer need not be aligned for
        // the structure. The unary plus below turns the field into a plain int.
        std::memcpy(&topology, bytes.data(), sizeof topology);
        return +topology.paths[0].mode.colorFormat;
    };
    EXPECT_EQ(depthOfFirstPath(received.front()), 16);
    EXPECT_EQ(depthOfFirstPath(received.back()), 32);
    EXPECT_EQ(machine->driverModel.displayDevices[0].current->bitsPerPel, 32u) << "the display keeps its depth";

    // The same mode again is the driver's to refuse, and nothing is set.
    received.clear();
    ASSERT_EQ(Add(block), S_OK);
    ASSERT_EQ(block.header.ErrorOccured, 1);
    EXPECT_TRUE(received.empty());
}

TEST_F(CustomModesTest, TimingOfABasicMode) {
    OVO_CUSTOM_MODE_TIMING_DATA block{};
    block.display = kWideBit;
    block.colorDepth = 16;
    block.timingFlags = 3;
    block.refreshRate = 60;
    block.width = 1720;
    block.height = 720;
    ASSERT_EQ(Get(OVO_GUID_CUSTOM_MODE_TIMING, block), S_OK);
    const ByteView packet = In(machine->kmd.Logged(CustomModeTimingWire::kCode).at(0));
    EXPECT_EQ(packet.size(), 36u);
    EXPECT_EQ(packet.u32(4), kWide);
    EXPECT_EQ(packet.u8(12), kCustomDepth16);
    EXPECT_EQ(packet.u8(14), 1u) << "bit 0 of the caller's flags only";
    EXPECT_EQ(packet.u16(16), 1720u);
    EXPECT_EQ(packet.u16(26), 720u);
    // The rate changes its unit on the way: 60 is sent in hertz, while the timing that comes back
    // holds 6000, in hundredths. The fields have the same order as in a detailed add but start at
    // offset 12 instead of 20.
    EXPECT_EQ(packet.u16(34), 60u) << "the rate goes out in hertz";

    EXPECT_EQ(block.timing.colorDepth, 16u);
    EXPECT_EQ(block.timing.horizontalActive, 1720u);
    EXPECT_EQ(block.timing.horizontal1, 1768u);
    EXPECT_EQ(block.timing.horizontal4, 32u);
    EXPECT_EQ(block.timing.horizontalPolarity, 0u);
    EXPECT_EQ(block.timing.verticalPolarity, 1u);
    EXPECT_EQ(block.timing.vertical3, 746u);
    EXPECT_EQ(block.timing.refreshRate, 6000u);

    machine->kmd.FailEscape(CustomModeTimingWire::kCode);
    OVO_CUSTOM_MODE_TIMING_DATA failed{};
    failed.display = kWideBit;
    EXPECT_EQ(Get(OVO_GUID_CUSTOM_MODE_TIMING, failed), E_FAIL);
    EXPECT_EQ(failed.header.ErrorOccured, 1);
}

TEST_F(CustomModesTest, ModesSurviveTheSavedState) {
    OVO_ADD_CUSTOM_MODE_DATA block = AddBasic(Basic(1720, 720, 60, 0, 16));
    ASSERT_EQ(Add(block), S_OK);
    const nlohmann::json state = machine->SaveState();
    // Taken after the add, so it includes the new mode. Loading restores both the custom modes and
    // the system's list, and would give a larger number if it listed the custom modes a second
    // time.
    const std::size_t listed = machine->driverModel.displayDevices[0].modes.size();
    sim::Machine again;
    again.LoadState(state);
    ASSERT_EQ(again.driverModel.customModes.displays[kWide].modes.size(), 2u);
    EXPECT_EQ(again.driverModel.displayDevices[0].modes.size(), listed) << "listed once, not again";
}

}  // namespace
}  // namespace kelp::features
