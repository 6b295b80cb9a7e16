#include "driver/parameter_store.h"

#include "kelpdev/operations.h"
#include "support/fixture.h"
#include "wire/byte_view.h"

#include <array>
#include <type_traits>
#include <string>
#include <vector>

namespace kelp::driver {
namespace {

using sim::EscapeRecord;

// Fixture with one driver object and helpers that decode a logged payload. The offsets are written
// out as numbers, so a change of the payload layout has to be followed here by hand.
class ParameterStoreTest : public testing::DriverTest {
protected:
    // The device name is set by hand because a store call fails while it is still "Uninitialized".
    // The log is cleared last, so that escapes sent while the driver was created are not taken for
    // those of the test.
    void SetUp() override {
        driver_ = NewDriver();
        ctx().object().currentDeviceName = "\\\\.\\DISPLAY1";
        ctx().object().adapterKind = 1;
        machine->kmd.log.clear();
    }
    // Makes a new context on each call, but it refers to the same driver state: a device name set
    // through one ctx() is seen by the next.
    config::Context ctx() { return Impl(driver_.p); }
    sim::DriverModel& model() { return machine->driverModel; }

    // The name field of a logged parameter escape, as ASCII.
    static std::string SentName(const EscapeRecord& record) {
        ByteView in(const_cast<std::uint8_t*>(record.in.data()), record.in.size());
        std::string name;
        // The name starts at byte 6 with two bytes a character. The limit of 64 stops at byte 133,
        // just before the value at 134, even when no zero ends the name.
        for (std::size_t i = 0; i < 64 && in.u16(6 + 2 * i) != 0; ++i) name.push_back(static_cast<char>(in.u16(6 + 2 * i)));
        return name;
    }
    static std::uint32_t In32(const EscapeRecord& record, std::size_t offset) {
        return ByteView(const_cast<std::uint8_t*>(record.in.data()), record.in.size()).u32(offset);
    }
    static std::uint16_t In16(const EscapeRecord& record, std::size_t offset) {
        return ByteView(const_cast<std::uint8_t*>(record.in.data()), record.in.size()).u16(offset);
    }
    // True when every byte of the payload outside [from, to) ranges is zero.
    static bool ZeroOutside(const EscapeRecord& record, std::vector<std::pair<std::size_t, std::size_t>> used) {
        for (std::size_t i = 0; i < record.in.size(); ++i) {
            bool inUse = false;
            // The ranges are half open: {134, 138} covers bytes 134 to 137.
            for (const auto& [from, to] : used) inUse = inUse || (i >= from && i < to);
            if (!inUse && record.in[i] != 0) return false;
        }
        return true;
    }

    testing::ComPtr<IOVODriver> driver_;
};

TEST_F(ParameterStoreTest, WriteFormsTheNameAndScopeOfEachCategory) {
    struct Case {
        std::uint32_t category;
        const char* name;
        std::uint32_t scope;
        const char* sent;
        std::uint32_t sentScope;
    };
    // Categories 1 to 4 put a prefix before the name, while 5 to 7 send it as given. The scope
    // given for category 2 arrives unchanged, but category 6 sends 1 even though 9 was passed, and
    // category 7 sends 2 for a passed 0.
    const Case cases[] = {
        {1, "DisplayFlags", 0, "Display1_DisplayFlags", 0},
        {2, "DisplaySize", 3, "Display2_DisplaySize", 3},
        {3, "TVStandard", 0, "TVDisplay_TVStandard", 0},
        {4, "Swap", 0, "OpenGL_Swap", 0},
        {5, "DisplayDeviceMode", 0, "DisplayDeviceMode", 0},
        {6, "HotkeyState", 9, "HotkeyState", 1},
        {7, "Persist", 0, "Persist", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        machine->kmd.log.clear();
        ASSERT_TRUE(WriteDriverParameter(ctx(), c.category, c.name, 0xC0FFEE, c.scope));
        ASSERT_EQ(machine->kmd.log.size(), 1u);
        const EscapeRecord& record = machine->kmd.log[0];
        EXPECT_EQ(record.code, 19u);
        // 6 bytes of header, 128 of name, then four bytes each for the value at 134, the status at
        // 138 and the scope at 142 make 146.
        ASSERT_EQ(record.in.size(), 146u);
        EXPECT_EQ(In16(record, 4), 16);
        EXPECT_EQ(SentName(record), c.sent);
        EXPECT_EQ(In32(record, 134), 0xC0FFEEu);
        EXPECT_EQ(In32(record, 142), c.sentScope);
        // The status at 138 is left out of the ranges, so a request must carry zero there. The
        // name's range ends with its last letter: "OpenGL_Swap" has 11 characters and covers bytes
        // 6 to 27, and the rest of the name field must be zero.
        EXPECT_TRUE(ZeroOutside(record, {{0, 6}, {6, 6 + 2 * std::string(c.sent).size()}, {134, 138}, {142, 146}}));
        ASSERT_NE(model().FindParameter(c.sent, c.sentScope), nullptr);
        EXPECT_EQ(model().FindParameter(c.sent, c.sentScope)->value, 0xC0FFEEu);
    }
}

// Each refusal must come before the transport is used: the out value keeps its 5 and the log stays
// empty to the end.
TEST_F(ParameterStoreTest, RefusedRequestsSendNothing) {
    std::uint32_t value = 5;
    std::array<std::uint8_t, 60> data{};
    const std::string fits(63 - 9, 'n');   // "Display1_" + 54 characters = 63
    // With the nine characters of "Display1_" this makes 64, which would fill the name field and
    // leave no room for the ending zero.
    const std::string tooLong(64 - 9, 'n');
    // The longest name that fits is accepted first, which shows that the limit lies between 63 and
    // 64. Its escape is then cleared from the log, or the final check would fail.
    EXPECT_TRUE(WriteDriverParameter(ctx(), 1, fits, 1, 0));
    machine->kmd.log.clear();

    // Categories 6 and 7 can be written, as the test above does, but reading them is refused for
    // values and blobs alike.
    EXPECT_FALSE(ReadDriverParameter(ctx(), 6, "X", &value, 0));
    EXPECT_FALSE(ReadDriverParameter(ctx(), 7, "X", &value, 0));
    EXPECT_FALSE(ReadDriverParameterBlob(ctx(), 6, "X", data.data(), 0));
    EXPECT_FALSE(ReadDriverParameterBlob(ctx(), 7, "X", data.data(), 0));
    for (const std::uint32_t category : {0u, 8u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(WriteDriverParameter(ctx(), category, "X", 1, 0));
        EXPECT_FALSE(ReadDriverParameter(ctx(), category, "X", &value, 0));
        EXPECT_FALSE(WriteDriverParameterBlob(ctx(), category, "X", data.data(), 0));
    }
    EXPECT_FALSE(WriteDriverParameter(ctx(), 1, tooLong, 1, 0));
    EXPECT_FALSE(ReadDriverParameter(ctx(), 5, std::string(64, 'n'), &value, 0));
    EXPECT_FALSE(WriteDriverParameterBlob(ctx(), 3, tooLong, data.data(), 0));
    // Monitor parameters have tighter rules than named ones: a UID of 0 is refused, and so is
    // category 3, which is valid for a named parameter.
    EXPECT_FALSE(ReadMonitorParameter(ctx(), 1, 0, &value, 0));
    EXPECT_FALSE(WriteMonitorParameter(ctx(), 2, 0, 1, 0));
    EXPECT_FALSE(ReadMonitorParameter(ctx(), 3, 0x1A4, &value, 0));
    EXPECT_EQ(value, 5u);
    EXPECT_TRUE(machine->kmd.log.empty());
}

TEST_F(ParameterStoreTest, ReadAcceptsOnlyAValidStatus) {
    // Stored without naming a scope, which a read with scope 0 finds and a read with scope 3 does
    // not.
    model().SetParameter("Display2_DisplayFlags", 0x2041);
    std::uint32_t value = 7;
    ASSERT_TRUE(ReadDriverParameter(ctx(), 2, u"DisplayFlags", &value, 0));
    EXPECT_EQ(value, 0x2041u);
    EXPECT_EQ(In16(machine->kmd.log.back(), 4), 1);

    // Missing, stored under another scope, refused by the driver, or answered
    // with status 1: the out value stays as it was.
    value = 7;
    EXPECT_FALSE(ReadDriverParameter(ctx(), 5, "NoSuchValue", &value, 0));
    EXPECT_FALSE(ReadDriverParameter(ctx(), 2, "DisplayFlags", &value, 3));
    machine->kmd.FailEscape(19, 1);
    EXPECT_FALSE(ReadDriverParameter(ctx(), 2, "DisplayFlags", &value, 0));
    // The parameter exists and the escape itself succeeds, so the 1 placed in the status field is
    // the one reason for this read to fail.
    machine->kmd.Inject(19, sim::Injection{.runHandler = true, .times = 1, .custom = [](sim::KmdContext&, ByteView p) {
                                              p.u32(138) = 1;
                                              return true;
                                          }});
    EXPECT_FALSE(ReadDriverParameter(ctx(), 2, "DisplayFlags", &value, 0));
    EXPECT_EQ(value, 7u);
}

// A write succeeds once the escape got through, even if the driver answers with status 3. The last
// write fails with no failure injected, because of the device name alone.
TEST_F(ParameterStoreTest, WriteIgnoresTheDriversStatusButNotTheTransport) {
    machine->kmd.Inject(19, sim::Injection{.runHandler = true, .times = 1, .custom = [](sim::KmdContext&, ByteView p) {
                                              p.u32(138) = 3;
                                              return true;
                                          }});
    EXPECT_TRUE(WriteDriverParameter(ctx(), 5, "A", 1, 0));
    machine->kmd.FailEscape(19, 1);
    EXPECT_FALSE(WriteDriverParameter(ctx(), 5, "A", 1, 0));
    ctx().object().currentDeviceName = "Uninitialized";
    EXPECT_FALSE(WriteDriverParameter(ctx(), 5, "A", 1, 0));
}

TEST_F(ParameterStoreTest, MonitorParametersNameTheUidInHex) {
    struct Case {
        std::uint32_t category;
        std::uint32_t uid;
        const char* sent;
    };
    // The UID is written in lower case hex without leading zeros or a 0x, so 0x01000200 becomes
    // "1000200".
    const Case cases[] = {
        {1, 0x1A4, "Display1_Monitor1a4"},
        {2, 0x01000200, "Display2_Monitor1000200"},
        {1, 0xFFFFFFFF, "Display1_Monitorffffffff"},
        {2, 0x1, "Display2_Monitor1"},
    };
    for (const Case& c : cases) {
        machine->kmd.log.clear();
        ASSERT_TRUE(WriteMonitorParameter(ctx(), c.category, c.uid, 0x203C, 0));
        EXPECT_EQ(SentName(machine->kmd.log.back()), c.sent);
        std::uint32_t value = 0;
        // Reading back works only if the read forms the same name as the write, since the model
        // finds a parameter by its name and scope.
        ASSERT_TRUE(ReadMonitorParameter(ctx(), c.category, c.uid, &value, 0));
        EXPECT_EQ(value, 0x203Cu);
    }
}

TEST_F(ParameterStoreTest, BlobsExchangeSixtyBytesOrOneSingleValue) {
    std::array<std::uint8_t, 60> data{};
    // The bytes run from 1 to 60, all different and none zero, so a shifted or shortened copy
    // cannot pass unnoticed.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);

    ASSERT_TRUE(WriteDriverParameterBlob(ctx(), 7, "Gamma", data.data(), 0));
    const EscapeRecord& full = machine->kmd.log.back();
    EXPECT_EQ(full.code, 20u);
    // The data area takes 2048 bytes from 134 to 2181. The length at 2182, four more bytes at 2186
    // and the scope at 2190 bring the total to 2194.
    ASSERT_EQ(full.in.size(), 2194u);
    EXPECT_EQ(In16(full, 4), 16);
    EXPECT_EQ(In32(full, 2182), 60u);
    EXPECT_EQ(In32(full, 2190), 2u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), full.in.begin() + 134));
    EXPECT_TRUE(ZeroOutside(full, {{0, 4}, {4, 5}, {6, 16}, {134, 194}, {2182, 2183}, {2190, 2191}}));

    // For category 6 the same call sends only the first four bytes, with 256 instead of 16 as the
    // operation and a length of 4. Bytes 1, 2, 3, 4 read back as the little-endian value
    // 0x04030201.
    ASSERT_TRUE(WriteDriverParameterBlob(ctx(), 6, "Hotkey", data.data(), 0));
    const EscapeRecord& single = machine->kmd.log.back();
    EXPECT_EQ(In16(single, 4), 256);
    EXPECT_EQ(In32(single, 2182), 4u);
    EXPECT_EQ(In32(single, 2190), 1u);
    EXPECT_EQ(In32(single, 134), 0x04030201u);
    EXPECT_TRUE(ZeroOutside(single, {{0, 6 + 2 * 6}, {134, 138}, {2182, 2183}, {2190, 2191}}));

    std::array<std::uint8_t, 60> read{};
    read.fill(0xEE);
    // Category 7 stored "Gamma" without a prefix under scope 2. Category 5 adds no prefix either
    // and passes on the caller's scope, so with scope 2 it reaches the same entry.
    ASSERT_TRUE(ReadDriverParameterBlob(ctx(), 5, "Gamma", read.data(), 2));
    EXPECT_EQ(read, data);
    const EscapeRecord& request = machine->kmd.log.back();
    EXPECT_EQ(In16(request, 4), 1);
    EXPECT_EQ(In32(request, 2190), 2u);
    // A read sends no data and no length.
    EXPECT_TRUE(ZeroOutside(request, {{0, 4}, {4, 5}, {6, 16}, {2190, 2191}}));

    read.fill(0xEE);
    // Category 1 asks for "Display1_Gamma", which was not stored, and the failed read must leave
    // the caller's buffer alone.
    EXPECT_FALSE(ReadDriverParameterBlob(ctx(), 1, "Gamma", read.data(), 0));
    EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

// Rows 60 and 73 through the service's interface.
class ParameterBlockTest : public ParameterStoreTest {
protected:
    template <typename Block>
    static Block NewBlock(std::uint32_t category, const std::u16string& name) {
        Block block{};
        block.category = category;
        // A name as long as the field fills it and leaves no ending zero. One of the failure cases
        // needs exactly that block.
        for (std::size_t i = 0; i < name.size() && i < std::size(block.name); ++i) block.name[i] = name[i];
        return block;
    }
    template <typename Block>
    static GUID GuidOf() {
        // Any type other than the value block gets the blob GUID, so a third block type would need
        // its own branch here.
        return std::is_same_v<Block, OVO_DRIVER_PARAMETER_DATA> ? OVO_GUID_DRIVER_PARAMETER
                                                               : OVO_GUID_DRIVER_PARAMETER_BLOB;
    }
    template <typename Block>
    HRESULT Get(Block& block, LONG size = sizeof(Block)) {
        GUID guid = GuidOf<Block>();
        return driver_->GetDeviceData(&guid, size, reinterpret_cast<unsigned char*>(&block));
    }
    template <typename Block>
    HRESULT Put(Block& block) {
        GUID guid = GuidOf<Block>();
        return driver_->PutDeviceData(&guid, sizeof(Block), reinterpret_cast<unsigned char*>(&block));
    }
};

TEST_F(ParameterBlockTest, Row60GetsAndPutsAValue) {
    auto block = NewBlock<OVO_DRIVER_PARAMETER_DATA>(3, u"TVStandard");
    block.value = 0x8;
    ASSERT_EQ(Put(block), S_OK);
    EXPECT_EQ(model().FindParameter("TVDisplay_TVStandard")->value, 8u);

    block.value = 0;
    ASSERT_EQ(Get(block), S_OK);
    EXPECT_EQ(block.value, 8u);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    // A size that is not the block's own is refused with E_INVALIDARG, not with the E_FAIL of a
    // failed request.
    EXPECT_EQ(Get(block, 559), E_INVALIDARG);
}

TEST_F(ParameterBlockTest, Row60FailuresMarkTheBlock) {
    struct Case {
        const char* what;
        std::uint32_t category;
        std::u16string name;
        bool escapeSent;
    };
    const Case cases[] = {
        {"70-character name", 5, std::u16string(70, u'x'), false},
        {"name filling its field without a terminator", 5, std::u16string(260, u'x'), false},
        {"unknown category", 9, u"DisplayFlags", false},
        {"read of a write-only category", 6, u"HotkeyState", false},
        {"missing parameter", 1, u"NotThere", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto block = NewBlock<OVO_DRIVER_PARAMETER_DATA>(c.category, c.name);
        block.value = 0x5A5A;
        machine->kmd.log.clear();
        EXPECT_EQ(Get(block), E_FAIL);
        EXPECT_EQ(block.header.ErrorOccured, 1);
        // The store's own classification stays inside.
        EXPECT_EQ(block.header.ExtendedError, OVOERROR_NO_ERROR);
        EXPECT_EQ(block.header.LastSystemErrorVal, 0u);
        EXPECT_EQ(block.value, 0x5A5Au);
        // The refresh before the Get sends parameter reads of its own.
        bool sent = false;
        for (const EscapeRecord* record : machine->kmd.Logged(19)) {
            // Looking for "xx" also catches a long name that was cut to fit before being sent, not
            // just one sent whole.
            sent = sent || SentName(*record) == "Display1_NotThere" || SentName(*record).find("xx") != std::string::npos;
        }
        EXPECT_EQ(sent, c.escapeSent);
    }
}

// The transport's own report (its last error, the driver failure) never
// reaches the caller of rows 60 and 73: they answer only that it failed.
TEST_F(ParameterBlockTest, FailedEscapeAnswersOnlyThatItFailed) {
    auto value = NewBlock<OVO_DRIVER_PARAMETER_DATA>(5, u"DisplayDeviceMode");
    auto blob = NewBlock<OVO_DRIVER_PARAMETER_BLOB_DATA>(5, u"Gamma");
    machine->kmd.FailEscape(19);
    machine->kmd.FailEscape(20);
    for (OVODriver_ERROR* header : {&value.header, &blob.header}) {
        // The header's address tells which of the two blocks this round is about, so one set of
        // checks serves both types.
        const HRESULT hr = header == &value.header ? Put(value) : Put(blob);
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(header->ErrorOccured, 1);
        EXPECT_EQ(header->ExtendedError, OVOERROR_NO_ERROR);
        EXPECT_EQ(header->LastSystemErrorVal, 0u);
    }
}

TEST_F(ParameterBlockTest, Row73PutOfASingleValueAndGetOfSixtyBytes) {
    auto block = NewBlock<OVO_DRIVER_PARAMETER_BLOB_DATA>(6, u"HotkeyMask");
    for (std::size_t i = 0; i < std::size(block.data); ++i) block.data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ASSERT_EQ(Put(block), S_OK);
    const EscapeRecord& sent = machine->kmd.log.back();
    EXPECT_EQ(In16(sent, 4), 256);
    EXPECT_EQ(In32(sent, 2182), 4u);
    EXPECT_EQ(In32(sent, 2190), 1u);
    EXPECT_EQ(model().FindParameter("HotkeyMask", 1)->blob.size(), 4u);

    std::vector<std::uint8_t> stored(60);
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<std::uint8_t>(0x80 + i);
    model().SetParameterBlob("Display1_Colour", stored);
    auto get = NewBlock<OVO_DRIVER_PARAMETER_BLOB_DATA>(1, u"Colour");
    // A marker in the first byte after the 60 exchanged ones, to show a copy that runs one byte
    // too far.
    get.data[60] = 0x77;
    ASSERT_TRUE(GetDriverParameterBlob(ctx(), get));
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), get.data));
    EXPECT_EQ(get.data[60], 0x77);  // only the exchanged 60 bytes are written
}

// The driver's length field is its own claim: a binary read hands the caller
// the 60 exchanged bytes and never more, whatever length and data come back.
TEST_F(ParameterBlockTest, Row73GetTakesSixtyBytesWhateverLengthTheDriverAnswers) {
    // No data at all, one byte more than is exchanged, the whole data area, and the largest value
    // the field can hold.
    for (const std::uint32_t length : {0u, 61u, 2048u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        machine->kmd.Inject(20, sim::Injection{.times = 1, .custom = [length](sim::KmdContext&, ByteView p) {
                                                   // Fills the whole data area, so a copy guided by the
                                                   // driver's length would leave 0xA5 in the block
                                                   // beyond byte 59, where NewBlock left zeros.
                                                   for (std::size_t i = 134; i < 2182; ++i) p.u8(i) = 0xA5;
                                                   p.u32(2182) = length;
                                                   p.u32(2186) = 0;
                                                   return true;
                                               }});
        auto block = NewBlock<OVO_DRIVER_PARAMETER_BLOB_DATA>(5, u"Anything");
        ASSERT_TRUE(GetDriverParameterBlob(ctx(), block));
        for (std::size_t i = 0; i < 60; ++i) ASSERT_EQ(block.data[i], 0xA5) << i;
        for (std::size_t i = 60; i < std::size(block.data); ++i) ASSERT_EQ(block.data[i], 0) << i;
    }
}

}  // namespace
}  // namespace kelp::driver
