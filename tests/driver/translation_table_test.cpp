/*
 * Checks how the display UIDs a driver reports in escape 29 become table entries of UID and device
 * mask, and how lookups and UID records use those entries. Many tests queue a hand-built reply or
 * a failure, call BuildDisplayTranslationTable, then compare the table and the lookups with
 * expected values. The queueing has to come first, because the build takes whatever the simulated
 * driver answers next. Driver objects in one process share the table, while the mutex handle
 * belongs to the object, so a second object can show what state the first one left behind.
 */
#include "driver/translation_table.h"

#include "platform/registry_key.h"
#include "tests/support/fixture.h"
#include "wire/byte_view.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace kelp::driver {
namespace {

using testing::ComPtr;

// A display list answer as the driver writes it over the request.
std::vector<std::uint8_t> DisplayListReply(const std::vector<std::uint32_t>& uids,
                                           std::optional<std::uint32_t> count = std::nullopt,
                                           std::uint8_t portrait = 0) {
    // The layout is packed: the portrait byte is at 8, the count at 9 and the first UID at 13.
    // That leaves 149 of the 162 bytes, room for 37 whole UIDs, and a longer list would not fit.
    std::vector<std::uint8_t> bytes(162);
    const ByteView reply(bytes.data(), bytes.size());
    reply.u32(0) = 29;
    reply.u8(8) = portrait;
    // An explicit count replaces the real one, so a test can claim more or fewer displays than the
    // payload lists.
    reply.u32(9) = count.value_or(static_cast<std::uint32_t>(uids.size()));
    for (std::size_t i = 0; i < uids.size(); ++i) reply.u32(13 + 4 * i) = uids[i];
    return bytes;
}

using Entries = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // uid, mask in insertion order

// Keeps the table's own order, so comparing two results checks the order of insertion as well as
// the content.
Entries TableEntries(const config::Context& ctx) {
    Entries entries;
    for (const TranslatedDisplay& d : TranslatedDisplays(ctx)) entries.emplace_back(d.uid, d.mask);
    return entries;
}

class TranslationTableTest : public testing::DriverTest {
protected:
    // Creating the driver also fills the table from the simulated machine's displays, and the
    // tests that take a "before" copy depend on that. A fatal failure here stops gtest from
    // running the test body with a null driver.
    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
    }
    config::Context ctx() { return Impl(driver.p); }
    // Answers the next display list with exactly these bytes.
    void AnswerNext(std::vector<std::uint8_t> bytes) { machine->kmd.AnswerWith(29, std::move(bytes), false, 1); }
    // Opens the key afresh on each call, so it sees what the latest build stored. A missing key
    // gives nullopt, which stays distinct from a recorded 0.
    std::optional<std::uint32_t> PortraitPanel() {
        const auto key = platform::RegKey::Open(machine->registry(), platform::kHkeyCurrentUser,
                                                "Software\\Corvane\\Display\\kelpovo\\PerPath", platform::kKeyRead);
        return key ? key.ReadDword("PortraitPanel") : std::nullopt;
    }

    ComPtr<IOVODriver> driver;
};

TEST(DeviceMaskForPosition, GroupsAndWrapping) {
    struct Case {
        std::uint32_t type, position, mask;
    };
    // Type 0 takes bits 28 to 31. The masks for types 1 to 4 fit bit = 4 * (type - 1) + position,
    // with 4 more from position 4 on, which skips the next type's group. Type 3 at position 5
    // gives 8 + 5 + 4 = 17, while type 4 at position 19 gives 35, which is outside 32 bits, so its
    // mask is 0.
    const Case cases[] = {
        {0, 0, 1u << 28}, {0, 3, 1u << 31}, {0, 4, 0},        // a fifth type 0 display has no bit
        {1, 0, 1u << 0},  {1, 3, 1u << 3},  {1, 4, 1u << 8},  // and wraps onto the type 3 group
        {2, 0, 1u << 4},  {2, 4, 1u << 12}, {3, 0, 1u << 8},  {3, 5, 1u << 17},
        {4, 0, 1u << 12}, {4, 19, 0},       {5, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceMaskForPosition(c.type, c.position), c.mask) << "type " << c.type << " position " << c.position;
    }
}

// The type is the top byte of the UID. Entries are grouped by ascending type and keep the driver's
// order within a type, so a display's position, and with it its bit, counts only displays of the
// same type listed before it.
TEST_F(TranslationTableTest, AssignsBitsByTypeInTypeOrder) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> uids;
        Entries expected;
    };
    const Case cases[] = {
        {"types 3, 1, 3, 4",
         {0x03000001, 0x01000002, 0x03000003, 0x04000004},
         {{0x01000002, 1u << 0}, {0x03000001, 1u << 8}, {0x03000003, 1u << 9}, {0x04000004, 1u << 12}}},
        {"a fifth type 1 display shares bit 8 with the first type 3 display",
         {0x01000001, 0x01000002, 0x01000003, 0x01000004, 0x01000005, 0x03000006},
         {{0x01000001, 1u << 0}, {0x01000002, 1u << 1}, {0x01000003, 1u << 2}, {0x01000004, 1u << 3},
          {0x01000005, 1u << 8}, {0x03000006, 1u << 8}}},
        {"a fifth type 0 display gets no entry",
         {0x00000001, 0x00000002, 0x00000003, 0x00000004, 0x00000005},
         {{0x00000001, 1u << 28}, {0x00000002, 1u << 29}, {0x00000003, 1u << 30}, {0x00000004, 1u << 31}}},
        {"types above 4 and TV outputs", {0x07000001, 0x02000002, 0x00000003}, {{0x00000003, 1u << 28}, {0x02000002, 1u << 4}}},
    };
    for (const Case& c : cases) {
        AnswerNext(DisplayListReply(c.uids));
        // The odd starting value shows that the build really writes the output, even where the
        // result could be mistaken for an untouched zero.
        std::uint32_t combined = 0xDEAD;
        ASSERT_TRUE(BuildDisplayTranslationTable(ctx(), kDisplayListReload, &combined, true)) << c.what;
        EXPECT_EQ(TableEntries(ctx()), c.expected) << c.what;
        std::uint32_t expectedCombined = 0;
        // The masks have to be ORed, not added, because two displays may share a bit. In the
        // second case bit 8 occurs twice and the result is 0x10F.
        for (const auto& [uid, mask] : c.expected) expectedCombined |= mask;
        EXPECT_EQ(combined, expectedCombined) << c.what;
        EXPECT_EQ(GetCombinedDeviceMask(ctx()), expectedCombined) << c.what;
    }
}

TEST_F(TranslationTableTest, SendsTheRequestWord) {
    machine->kmd.log.clear();
    // The last argument decides what goes into the request at offset 4. With true, the flags 3 are
    // sent with bit 2 added, giving 7; with false the word is 0 and the flags are not passed on.
    // Both calls still ask the driver.
    ASSERT_TRUE(BuildDisplayTranslationTable(ctx(), 3, nullptr, true));
    ASSERT_TRUE(BuildDisplayTranslationTable(ctx(), 3, nullptr, false));
    const auto sent = machine->kmd.Logged(29);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(ByteView(const_cast<std::uint8_t*>(sent[0]->in.data()), sent[0]->in.size()).u32(4), 7u);
    EXPECT_EQ(ByteView(const_cast<std::uint8_t*>(sent[1]->in.data()), sent[1]->in.size()).u32(4), 0u);
    EXPECT_EQ(sent[0]->in.size(), 162u);
}

// The count is the driver's word: it must never take the service past the
// UIDs the payload holds, nor past the table's 32 entries.
TEST_F(TranslationTableTest, HostileCountsStayWithinThePayloadAndTheTable) {
    std::vector<std::uint32_t> full;
    // Types 1 to 4 take turns and the low part keeps the UIDs distinct: i = 5 gives 0x02000006.
    // Spreading the types leaves the table's capacity, not a lack of mask bits, as the limit under
    // test.
    for (std::uint32_t i = 0; i < kDisplayListMaxUids; ++i) full.push_back(((i % 4) + 1) << 24 | (i + 1));

    AnswerNext(DisplayListReply(full, 0xFFFFFFFFu));
    ASSERT_TRUE(BuildDisplayTranslationTable(ctx(), 0, nullptr, true));
    EXPECT_EQ(TranslatedDisplays(ctx()).size(), kTranslationCapacity);
    // Adding to a full table reports no value and must not push out an existing entry, hence the
    // second size check.
    EXPECT_FALSE(AddTranslationEntry(ctx(), 0x01FFFFFF, 1).has_value());
    EXPECT_EQ(TranslatedDisplays(ctx()).size(), kTranslationCapacity);

    // A count below the UIDs listed wins: the rest are stale bytes.
    AnswerNext(DisplayListReply({0x01000001, 0x01000002, 0x01000003}, 1));
    ASSERT_TRUE(BuildDisplayTranslationTable(ctx(), 0, nullptr, true));
    EXPECT_EQ(TableEntries(ctx()), (Entries{{0x01000001, 1}}));

    // An empty list is a valid answer: the build succeeds and removes the entries of the build
    // before it, unlike a failed request, which leaves them in place.
    AnswerNext(DisplayListReply({}, 0));
    ASSERT_TRUE(BuildDisplayTranslationTable(ctx(), 0, nullptr, true));
    EXPECT_FALSE(IsTranslationTablePopulated(ctx()));
}

TEST_F(TranslationTableTest, RecordsThePortraitPanelOnlyFromTheDriverEscape) {
    AnswerNext(DisplayListReply({0x04000001}, std::nullopt, 1));
    ASSERT_TRUE(BuildDisplayTranslationTable(ctx(), 0, nullptr, true));
    EXPECT_EQ(PortraitPanel(), 1u);

    // The device's adapter refuses; the adapter interface answers without a
    // portrait panel, and the recorded value stays.
    machine->kmd.log.clear();
    machine->kmd.FailEscape(29, 1);
    // If the fallback's answer were recorded, the value would drop from 1 to 0, so this setting
    // makes a wrong write visible.
    machine->driverModel.portraitPanel = false;
    ASSERT_TRUE(BuildDisplayTranslationTable(ctx(), 0, nullptr, true));
    // One refused request plus the one that succeeded on the second route.
    EXPECT_EQ(machine->kmd.Count(29), 2u);
    EXPECT_EQ(PortraitPanel(), 1u);
    EXPECT_FALSE(TranslatedDisplays(ctx()).empty());

    // A 0 that comes through the driver escape does overwrite the earlier 1, so the value is not
    // merely set once.
    AnswerNext(DisplayListReply({0x04000001}, std::nullopt, 0));
    ASSERT_TRUE(BuildDisplayTranslationTable(ctx(), 0, nullptr, true));
    EXPECT_EQ(PortraitPanel(), 0u);
}

TEST_F(TranslationTableTest, BothTransportsFailingKeepsTheTable) {
    const Entries before = TableEntries(ctx());
    ASSERT_FALSE(before.empty());
    // Two failures are needed, one for each transport; with a single failure the second route
    // would still rebuild the table.
    machine->kmd.FailEscape(29, 2);
    std::uint32_t combined = 0xDEAD;
    EXPECT_FALSE(BuildDisplayTranslationTable(ctx(), 0, &combined, true));
    EXPECT_EQ(combined, 0xDEADu);
    EXPECT_EQ(TableEntries(ctx()), before);
}

// A wait on the translation-table mutex that fails answers "not found" and
// leaves the table as it was.
TEST_F(TranslationTableTest, FailedMutexWaitFindsNothingAndKeepsTheTable) {
    const Entries before = TableEntries(ctx());
    ASSERT_FALSE(before.empty());
    // With its handle closed underneath the object, every wait fails at once.
    ASSERT_TRUE(machine->kernelObjects().CloseHandle(ctx().object().xlateMutex));

    std::uint32_t combined = 0xDEAD;
    EXPECT_FALSE(BuildDisplayTranslationTable(ctx(), 0, &combined, true));
    EXPECT_EQ(combined, 0xDEADu);
    // The table still holds entries here. A failed wait therefore reads as "not populated", and a
    // caller can't tell it from an empty table.
    EXPECT_FALSE(IsTranslationTablePopulated(ctx()));
    EXPECT_EQ(GetCombinedDeviceMask(ctx()), 0u);
    EXPECT_FALSE(UidFromDeviceMask(ctx(), before[0].second));
    EXPECT_FALSE(DeviceMaskFromUid(ctx(), before[0].first));
    // Setting the lower half to 0xFFFF leaves the upper half intact, so this would match if the
    // wait had succeeded.
    EXPECT_FALSE(FindEntryByUidHigh(ctx(), before[0].first | 0xFFFF));
    std::uint32_t uids[4] = {};
    EXPECT_EQ(UidsFromDeviceMask(ctx(), before[0].second, 4, uids), 0u);

    // Another object, with a mutex of its own, finds the table whole.
    ComPtr<IOVODriver> second = NewDriver();
    EXPECT_EQ(TableEntries(Impl(second.p)), before);
}

TEST_F(TranslationTableTest, Lookups) {
    AnswerNext(DisplayListReply({0x01000100, 0x01000200, 0x02000300, 0x03000400}));
    // The four displays get masks 0x1, 0x2, 0x10 and 0x100, in that order; the lookups below rest
    // on these values.
    ASSERT_TRUE(BuildDisplayTranslationTable(ctx(), 0, nullptr, true));

    EXPECT_EQ(UidFromDeviceMask(ctx(), 0x2), 0x01000200u);
    EXPECT_FALSE(UidFromDeviceMask(ctx(), 0x3)) << "a two-bit mask names no single display";
    EXPECT_EQ(DeviceMaskFromUid(ctx(), 0x03000400), 0x100u);
    EXPECT_FALSE(DeviceMaskFromUid(ctx(), 0x03000401));

    // Same connection, renumbered lower half.
    const std::optional<TranslatedDisplay> same = FindEntryByUidHigh(ctx(), 0x0200ABCD);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->uid, 0x02000300u);
    EXPECT_EQ(same->mask, 0x10u);
    // The upper half is 0x0201 here, not 0x0200, so the same type alone is not enough for a match.
    EXPECT_FALSE(FindEntryByUidHigh(ctx(), 0x0201ABCD));

    std::uint32_t uids[4] = {};
    // 0x113 is 0x100 | 0x10 | 0x2 | 0x1, one bit for each of the four displays.
    EXPECT_EQ(UidsFromDeviceMask(ctx(), 0x113, 4, uids), 4u);
    EXPECT_EQ(std::vector<std::uint32_t>(uids, uids + 4),
              (std::vector<std::uint32_t>{0x01000100, 0x01000200, 0x02000300, 0x03000400}));
    EXPECT_EQ(UidsFromDeviceMask(ctx(), 0x113, 2, uids), 2u) << "stops when the array is full";
    EXPECT_EQ(UidsFromDeviceMask(ctx(), 0, 4, uids), 0u);
    EXPECT_EQ(UidsFromDeviceMask(ctx(), 0x8, 4, uids), 0u) << "a bit no display carries";
}

TEST_F(TranslationTableTest, BitsFromTwentyOnAreNeverConverted) {
    std::vector<std::uint32_t> monitors;
    // Twenty type 1 displays reach past bit 19: the one at index 16 lands on 16 + 4 = bit 20.
    for (std::uint32_t i = 0; i < 20; ++i) monitors.push_back(0x01000000 | (i + 1));
    AnswerNext(DisplayListReply(monitors));
    ASSERT_TRUE(BuildDisplayTranslationTable(ctx(), 0, nullptr, true));
    ASSERT_TRUE(UidFromDeviceMask(ctx(), 1u << 20)) << "the 17th monitor carries bit 20";
    std::uint32_t uids[4] = {};
    EXPECT_EQ(UidsFromDeviceMask(ctx(), 1u << 20, 4, uids), 0u);
    // A high bit is skipped without spoiling the rest of the mask: bit 0 is still converted and
    // fills the first slot.
    EXPECT_EQ(UidsFromDeviceMask(ctx(), (1u << 20) | 1u, 4, uids), 1u);
    EXPECT_EQ(uids[0], 0x01000001u);
}

TEST_F(TranslationTableTest, SharedByTheObjectsOfAProcessWithOrWithoutTheNamedMutex) {
    const Entries entries = TableEntries(ctx());
    ASSERT_FALSE(entries.empty());
    machine->kmd.log.clear();
    // The second object finds the table filled and asks the driver nothing.
    machine->simKernel().failNextMutexCreate = true;
    ComPtr<IOVODriver> second = NewDriver();
    ASSERT_EQ(Impl(second.p).object().xlateMutex, 0u);
    EXPECT_EQ(machine->kmd.Count(29), 0u);
    EXPECT_EQ(TableEntries(Impl(second.p)), entries);
    // An object without a mutex still reads and rebuilds the table, whereas one whose wait on an
    // existing handle fails finds nothing.
    EXPECT_EQ(UidFromDeviceMask(Impl(second.p), entries[0].second), entries[0].first);
    EXPECT_TRUE(BuildDisplayTranslationTable(Impl(second.p), 0, nullptr, true));
}

// UID records, against the default machine's displays 0x01000100 (Display1)
// and 0x01000200 (Display2).
TEST_F(TranslationTableTest, UidRecords) {
    auto& model = machine->driverModel;
    struct Case {
        const char* what;
        std::optional<std::uint32_t> uid1, uid2;
        std::vector<std::uint32_t> expected;
        std::uint32_t mask;
    };
    const Case cases[] = {
        {"both known", 0x01000100, 0x01000200, {0x01000100, 0x01000200}, 0x3},
        {"UID2 of type 2 is ignored", 0x01000100, 0x02000200, {0x01000100}, 0x1},
        {"UID1 0 is no display", 0, 0x01000200, {0x01000200}, 0x2},
        {"unknown connection is dropped", 0x01770000, std::nullopt, {}, 0},
        {"nothing stored", std::nullopt, std::nullopt, {}, 0},
    };
    for (const Case& c : cases) {
        // The cases share one context and one record, so a load has to replace the previous case's
        // UIDs. The last two cases would otherwise still show 0x01000200.
        model.parameters.clear();
        if (c.uid1) model.SetParameter("Display1_UID1", *c.uid1);
        if (c.uid2) model.SetParameter("Display1_UID2", *c.uid2);
        LoadDisplayUidRecord(ctx(), 1);
        const DisplayUidRecord record = GetDisplayUidRecord(ctx(), 1);
        // Just the first count entries are compared. A dropped UID1 leaves no gap: in the third
        // case UID2 moves to index 0.
        EXPECT_EQ(std::vector<std::uint32_t>(record.uids.begin(), record.uids.begin() + record.count), c.expected)
            << c.what;
        EXPECT_EQ(record.mask, c.mask) << c.what;
        EXPECT_EQ(DisplayUidCount(ctx(), 1), c.expected.size()) << c.what;
        EXPECT_EQ(FirstDisplayUid(ctx(), 1), c.expected.empty() ? kNoDisplayUid : c.expected[0]) << c.what;
    }
}

TEST_F(TranslationTableTest, RenumberedUidIsMatchedByConnectionAndWrittenBack) {
    auto& model = machine->driverModel;
    // Both default displays have the upper half 0x0100, so 0x0100BEEF could match either; the
    // first in the table, 0x01000100, is taken. Erasing UID1 leaves this as the record's sole
    // candidate.
    model.SetParameter("Display2_UID2", 0x0100BEEF);
    model.parameters.erase({0, "Display2_UID1"});
    machine->kmd.log.clear();
    LoadDisplayUidRecord(ctx(), 2);
    EXPECT_EQ(FirstDisplayUid(ctx(), 2), 0x01000100u);
    ASSERT_NE(model.FindParameter("Display2_UID2"), nullptr);
    // The stored parameter is replaced by the UID found, so the next load can match it exactly.
    EXPECT_EQ(model.FindParameter("Display2_UID2")->value, 0x01000100u);
    EXPECT_EQ(machine->kmd.Count(29), 1u) << "an unknown UID rebuilds the table once";
}

TEST_F(TranslationTableTest, ClearAndCategoriesOutsideTheRecords) {
    LoadDisplayUidRecord(ctx(), 1);
    ASSERT_EQ(DisplayUidCount(ctx(), 1), 1u);
    ClearDisplayUidRecord(ctx(), 1);
    EXPECT_EQ(DisplayUidCount(ctx(), 1), 0u);
    EXPECT_EQ(FirstDisplayUid(ctx(), 1), kNoDisplayUid);
    // Category 5 has no record: loading it stores nothing and its count stays 0.
    LoadDisplayUidRecord(ctx(), 5);
    EXPECT_EQ(DisplayUidCount(ctx(), 5), 0u);
    // No expectation follows; clearing category 0 just has to return without harm.
    ClearDisplayUidRecord(ctx(), 0);
}

}  // namespace
}  // namespace kelp::driver
