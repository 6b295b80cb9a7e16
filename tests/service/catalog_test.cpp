/*
 * Checks the operation catalogue, the table in which FindOperation turns a GUID into a row number
 * and MatchSize turns a block size into a handler index for Get or Put. Both answer -1 when
 * nothing fits. Some tests walk the whole table for rules that hold on every row, such as unique
 * GUIDs and minimum sizes. Others compare chosen rows with values written out here, so an
 * accidental edit to the table shows up as a difference. No driver is created and no handler runs.
 */
#include "service/catalog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace kelp::service {
namespace {

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" the way callers write GUIDs,
// so that the constants are checked against their text form independently of
// how they were typed in.
GUID ParseGuid(const char* text) {
    // The %x conversions write unsigned int, so the fields are read wide and narrowed afterwards.
    unsigned d1 = 0, d2 = 0, d3 = 0;
    unsigned b[8] = {};
    // The fourth group of the text is two single bytes and the last group six, which gives 3 + 8 =
    // 11 fields. Those eight bytes go into Data4 in reading order, while Data1 to Data3 are
    // numbers.
    const int fields = std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1],
                                   &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    // Malformed text fails the test here but does not stop it; the fields not reached stay zero.
    EXPECT_EQ(fields, 11) << text;
    GUID guid{};
    guid.Data1 = d1;
    guid.Data2 = static_cast<std::uint16_t>(d2);
    guid.Data3 = static_cast<std::uint16_t>(d3);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(b[i]);
    return guid;
}

// A duplicated GUID would make one of its two rows unreachable by lookup. The inner loop begins at
// row + 1, so each pair is compared once.
TEST(OperationCatalog, EveryGuidIsFoundAtItsOwnRowAndIsUnique) {
    for (std::size_t row = 0; row < kOperationCount; ++row) {
        SCOPED_TRACE(kOperationCatalog[row].name);
        EXPECT_EQ(FindOperation(kOperationCatalog[row].guid), static_cast<int>(row));
        for (std::size_t other = row + 1; other < kOperationCount; ++other) {
            EXPECT_NE(std::memcmp(&kOperationCatalog[row].guid, &kOperationCatalog[other].guid, sizeof(GUID)), 0)
                << "shared with row " << other;
        }
    }
}

TEST(OperationCatalog, AGuidOneByteAwayIsNotFound) {
    for (const int row : {0, 8, 60, 102, 114}) {
        for (std::size_t pos = 0; pos < sizeof(GUID); ++pos) {
            // Flips the lowest and then the highest bit of each byte, so a lookup that skipped any
            // byte of the GUID would still find the row and fail here. That is 16 x 2 = 32 lookups
            // per row.
            for (const std::uint8_t flip : {0x01, 0x80}) {
                // A copy, so the flip does not touch the table.
                GUID guid = kOperationCatalog[row].guid;
                reinterpret_cast<std::uint8_t*>(&guid)[pos] ^= flip;
                EXPECT_EQ(FindOperation(guid), -1) << "row " << row << " byte " << pos;
            }
        }
    }
    EXPECT_EQ(FindOperation(GUID{}), -1);
}

// The text form of a row's GUID, its sizes and its constant, as callers see them.
struct RowCase {
    int row;
    const char* text;
    const GUID* constant;
    SizeRule get;
    SizeRule put;
};

// ExpectSameRule compares the sizes as well as the kind, so a direction without a handler must
// keep all three fields at their defaults.
constexpr SizeRule kNoHandler{};
// The second size means nothing for a fixed rule, but it is compared too, so the table has to hold
// 0 there.
constexpr SizeRule Fixed(std::uint32_t cb) { return {SizeKind::Fixed, cb, 0}; }

// In a rule with two sizes the order matters: the first selects handler 0 and the second handler
// 1. Row 4 with {Either, 48, 40} gives 0 for 48 bytes and 1 for 40.
const RowCase kRowCases[] = {
    {0, "{455EC29B-0A17-41E0-9DEE-31C3D9643D73}", &OVO_GUID_RELEASE_VERSION, Fixed(32), kNoHandler},
    {4, "{3CD22FB0-E38C-11D2-9588-00A0C956B208}", &OVO_GUID_DRIVER_VERSION, {SizeKind::Either, 48, 40}, kNoHandler},
    {8, "{5E6AFE47-6257-43A3-B6BF-51DFDF96FCD7}", &OVO_GUID_DISPLAY_CONFIG, Fixed(424), Fixed(424)},
    {10, "{196FA5A2-45ED-11D4-B561-00A0C92E6848}", &OVO_GUID_SUPPORTED_ARRANGEMENTS, Fixed(189600), kNoHandler},
    {11, "{EC111B17-95D6-48FF-84E8-DF17BCD9D8A7}", &OVO_GUID_ARRANGEMENT_MODE_TABLE,
     {SizeKind::FixedOrAtLeast, 20072, 20464}, Fixed(20072)},
    {14, "{0BBD4BC1-B805-11D5-B075-000347681B06}", &OVO_GUID_DISPLAY_SCALING, {SizeKind::Either, 40, 144},
     {SizeKind::Either, 40, 144}},
    {26, "{632149ED-A911-4DE9-8ABE-2E5D89A24F50}", &OVO_GUID_DRIVER_SWITCH_ESCAPE_26, kNoHandler, Fixed(32)},
    {60, "{D9D3D3D8-1F85-43F2-B961-2DFAB0C03226}", &OVO_GUID_DRIVER_PARAMETER, Fixed(560), Fixed(560)},
    {61, "{6349DDB3-D436-411D-AE23-1C7E5306B09B}", &OVO_GUID_DRIVER_COMMAND_ESCAPE_53, kNoHandler,
     {SizeKind::Any, 0, 0}},
    {65, "{DF95D261-87D0-425E-B7EC-D68F0D4759A5}", &OVO_GUID_CUSTOM_MODE_LIST, Fixed(28040), Fixed(28040)},
    {75, "{72619B0A-DCC6-4568-819D-9502EA73607D}", &OVO_GUID_MULTI_DISPLAY_MODE_LIST, {SizeKind::Either, 20056, 20072},
     kNoHandler},
    {85, "{CC3B6463-FC76-49B4-A580-E3E239570DA3}", &OVO_GUID_WRITE_OTHER_ADAPTER_CONFIG, kNoHandler, Fixed(424)},
    {87, "{1DE9A2F1-368E-4247-AFBC-8193540C12B3}", &OVO_GUID_PROFILE, Fixed(2624), Fixed(2624)},
    {103, "{A0AAAE6B-0EFA-448A-9DFD-3137EC35B318}", &OVO_GUID_SYSTEM_VERSIONS, kNoHandler, kNoHandler},
    {109, "{486349C0-9AB8-4202-8295-22F5FE5B1BFA}", &OVO_GUID_RESTORE_DEFAULTS, kNoHandler, {SizeKind::Any, 0, 0}},
    {114, "{D756AAB6-9F53-4FC2-B10C-BDD105FFC5D1}", &OVO_GUID_COLOUR_ENHANCEMENT_CAPS, Fixed(40), Fixed(40)},
};

// Compares field by field, so that a failure shows which part of the rule differs.
void ExpectSameRule(const SizeRule& actual, const SizeRule& expected) {
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(actual.first, expected.first);
    EXPECT_EQ(actual.second, expected.second);
}

// Ties together the written text, the named constant and the table row. Agreement between only two
// of them would miss a constant that belongs to another row.
TEST(OperationCatalog, SpotCheckedRowsMatchTheirTextAndSizes) {
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.text);
        const GUID parsed = ParseGuid(c.text);
        EXPECT_EQ(std::memcmp(&parsed, c.constant, sizeof(GUID)), 0);
        EXPECT_EQ(FindOperation(parsed), c.row);
        const OperationRow& row = kOperationCatalog[c.row];
        EXPECT_EQ(std::memcmp(&row.guid, c.constant, sizeof(GUID)), 0);
        ExpectSameRule(row.get, c.get);
        ExpectSameRule(row.put, c.put);
    }
}

TEST(OperationCatalog, ReservedRowsHaveNoHandlerAndNameTheirMethod) {
    // The row constants are paired with method names, so a constant that drifts to a neighbouring
    // row is caught by the text of reservedFor.
    const struct {
        int row;
        const char* method;
    } reserved[] = {
        {kRowGetProfileList, "GetProfileList"},
        {kRowGetCurrentSystemConfig, "GetCurrentSystemConfig"},
        {kRowGetModeEnumArgs, "GetModeEnumArgs"},
        {kRowValidateOrAdviseCfgModeArgs, "ValidateOrAdviseCfgModeArgs"},
        {kRowGetOptimalMode, "GetOptimalMode"},
        {kRowDPTopology, "SetDPTopology"},
        {kRowGetSystemVersionsInfo, "GetSystemVersionsInfo"},
    };
    int reservedCount = 0;
    for (const auto& r : reserved) {
        const OperationRow& row = kOperationCatalog[r.row];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.get.kind, SizeKind::None);
        EXPECT_EQ(row.put.kind, SizeKind::None);
        // Has to stop the test on null, because the next line builds a std::string from the
        // pointer.
        ASSERT_NE(row.reservedFor, nullptr);
        EXPECT_NE(std::string(row.reservedFor).find(r.method), std::string::npos);
        // No size may match, not even those that other rows accept, such as 32 and 424.
        for (const LONG cb : {1, 24, 32, 64, 424}) {
            EXPECT_EQ(MatchSize(row.get, cb), -1);
            EXPECT_EQ(MatchSize(row.put, cb), -1);
        }
    }
    for (const OperationRow& row : kOperationCatalog) {
        if (row.reservedFor != nullptr) ++reservedCount;
        // Every other row answers in at least one direction.
        if (row.reservedFor == nullptr) {
            EXPECT_TRUE(row.get.kind != SizeKind::None || row.put.kind != SizeKind::None) << row.name;
        }
    }
    // The loop above proved the seven listed rows reserved, so a total of seven means the table
    // has no further one.
    EXPECT_EQ(reservedCount, 7);
}

TEST(OperationCatalog, AnySizeRowsAcceptEveryPositiveSize) {
    for (const int row : {61, 109}) {
        const SizeRule& put = kOperationCatalog[row].put;
        // A rule of kind Any has no lower limit but zero: 1 and 23 match although they are shorter
        // than the 24-byte header.
        for (const LONG cb : {1, 23, 24, 32, 100000}) EXPECT_EQ(MatchSize(put, cb), 0) << "row " << row << " cb " << cb;
        EXPECT_EQ(MatchSize(put, 0), -1);
        // The size is signed, and a negative one must not pass as a huge unsigned number.
        EXPECT_EQ(MatchSize(put, -1), -1);
        EXPECT_EQ(MatchSize(kOperationCatalog[row].get, 32), -1);
    }
}

TEST(OperationCatalog, SizeRulesSelectTheirHandler) {
    // Row 11 shows the FixedOrAtLeast rule. For Get, 20072 must match exactly and gives 0, while
    // 20464 and anything above, such as 30000, gives 1. Sizes between the two, 20100 or 20463,
    // give -1. Its Put takes 20072 only.
    const struct {
        int row;
        bool get;
        LONG cb;
        int expected;
    } cases[] = {
        {11, true, 20072, 0},   {11, true, 20464, 1},  {11, true, 30000, 1},  {11, true, 20100, -1},
        {11, true, 20463, -1},  {11, true, 40, -1},    {11, false, 20072, 0}, {11, false, 20464, -1},
        {4, true, 48, 0},       {4, true, 40, 1},      {4, true, 44, -1},     {14, true, 40, 0},
        {14, false, 144, 1},    {14, false, 72, -1},   {75, true, 20056, 0},  {75, true, 20072, 1},
        {0, true, 32, 0},       {0, true, 31, -1},     {0, true, 33, -1},     {0, false, 32, -1},
        {10, true, 189600, 0},  {8, false, 424, 0},    {8, false, 0, -1},
    };
    for (const auto& c : cases) {
        const OperationRow& row = kOperationCatalog[c.row];
        EXPECT_EQ(MatchSize(c.get ? row.get : row.put, c.cb), c.expected)
            << "row " << c.row << (c.get ? " Get" : " Put") << " cb " << c.cb;
    }
}

TEST(OperationCatalog, EveryFixedSizeHoldsTheHeader) {
    // A block smaller than the header could not carry the error report.
    for (const OperationRow& row : kOperationCatalog) {
        for (const SizeRule* rule : {&row.get, &row.put}) {
            // These kinds carry no sizes, so the minimum would wrongly fail them.
            if (rule->kind == SizeKind::None || rule->kind == SizeKind::Any) continue;
            EXPECT_GE(rule->first, 32u) << row.name;
            // A fixed rule leaves the second size at 0; the other remaining kinds use both.
            if (rule->kind != SizeKind::Fixed) {
                EXPECT_GE(rule->second, 32u) << row.name;
            }
        }
    }
}

}  // namespace
}  // namespace kelp::service
