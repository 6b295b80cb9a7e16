// The record GUIDs, and the agreement between the C++ records and the IDL the
// type library is compiled from. Layouts are pinned by the header's own
// compile-time checks; what those cannot see is a GUID typed wrong, or a field
// whose name, order, signedness or enum value differs between the two sources.
#include "kelpdev/kelpdev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads a GUID with or without its opening brace, since the constants' texts have braces and the
// IDL may not. Text that breaks off before the eleventh number gives nullopt.
std::optional<GUID> ParseGuid(const std::string& text) {
    unsigned int d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    char close = 0;
    const char* s = text.c_str();
    if (*s == '{') ++s;
    // The widths split runs of digits: %2x%2x reads B561 as B5 and 61. The count is 11 when the
    // text ends after the last byte and 12 when a closing brace follows, so 11 is the least that
    // fills the whole GUID.
    int n = std::sscanf(s, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                        &b[4], &b[5], &b[6], &b[7], &close);
    if (n < 11) return std::nullopt;
    GUID g{};
    g.Data1 = d1;
    g.Data2 = static_cast<std::uint16_t>(d2);
    g.Data3 = static_cast<std::uint16_t>(d3);
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<std::uint8_t>(b[i]);
    return g;
}

// One record with a GUID: the name it has in the IDL, the header's constant and the expected text.
struct RecordGuid {
    const char* record;
    const GUID* constant;
    const char* text;
};

// Several of these differ in one digit only. OVO_GET_DP_TOPOLOGY and OVO_DP_TOPOLOGY part at C7
// and C6, OVO_GET_DP_LEAF_NAME has D4D478 where its neighbours have D4D476. The number of rows
// matters too: it must equal the number of IDL records that carry a uuid.
const RecordGuid kRecordGuids[] = {
    {"OVO_TOPOLOGY", &GUID_OVO_TOPOLOGY, "{607EB72E-0934-4BBE-8DF0-35BE31AD260B}"},
    {"OVO_PATH_INFO", &GUID_OVO_PATH_INFO, "{8C97C773-8478-42B6-85BD-1E3F44BA0B8F}"},
    {"OVO_MODE_INFO", &GUID_OVO_MODE_INFO, "{9454855B-97C3-4125-B813-EA48B387AD29}"},
    {"OVO_COMPENSTATION", &GUID_OVO_COMPENSTATION, "{DE762098-D709-41F7-9887-FD03A07DF7D4}"},
    {"OVO_COMPENSATION_ARGS", &GUID_OVO_COMPENSATION_ARGS, "{E613DA31-99A6-4A7F-9805-4BD634BDD954}"},
    {"OVO_TV_FORMATS", &GUID_OVO_TV_FORMATS, "{9A958ABA-B629-40E0-9C46-5297CC50FC04}"},
    {"OVO_GET_DP_TOPOLOGY", &GUID_OVO_GET_DP_TOPOLOGY, "{C74265C7-DFD6-4B2C-B33C-D4D476A3D5F9}"},
    {"OVO_DP_TOPOLOGY", &GUID_OVO_DP_TOPOLOGY, "{C74265C6-DFD6-4B2C-B33C-D4D476A3D5F9}"},
    {"OVO_DP_TOPOLOGY_BRANCH", &GUID_OVO_DP_TOPOLOGY_BRANCH, "{869F8B8C-160B-453B-B8CB-FB39A56551C1}"},
    {"DP_RELATIVEADDRESS", &GUID_DP_RELATIVEADDRESS, "{869F8B8D-160B-453B-B8CB-FB39A56551C1}"},
    {"OVO_DP_TOPOLOGY_LEAF", &GUID_OVO_DP_TOPOLOGY_LEAF, "{FFD48C07-D3BF-462D-9F70-23074655DA2C}"},
    {"OVO_GET_DP_LEAF_NAME", &GUID_OVO_GET_DP_LEAF_NAME, "{C74265C7-DFD6-4B2C-B33C-D4D478A3D5F9}"},
    {"OVO_SET_DP_TOPOLOGY", &GUID_OVO_SET_DP_TOPOLOGY, "{C74265C8-DFD6-4B2C-B33C-D4D476A3D5F9}"},
};

// GUIDs are compared in this one upper-case form, so the case of the source text does not matter
// and a failure prints both values readably. The text takes 38 characters and a terminator, which
// fits the buffer.
std::string GuidText(const GUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

TEST(RecordGuidTest, ConstantsMatchTheirPublishedText) {
    for (const auto& row : kRecordGuids) {
        auto parsed = ParseGuid(row.text);
        ASSERT_TRUE(parsed) << row.text;
        EXPECT_EQ(GuidText(*row.constant), GuidText(*parsed)) << row.record;
    }
}

// --- IDL and header agreement ---------------------------------------------

std::filesystem::path SourceRoot() {
    // Three steps up: the file name, service, tests.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

// Returns the file without its line comments, so a semicolon or a word in a comment is not taken
// for part of a field. The line ends stay. Block comments are not removed.
std::optional<std::string> ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return std::regex_replace(ss.str(), std::regex("//[^\n]*"), "");
}

// Brings a type to one spelling: runs of white space become one blank, blanks around a star go,
// and the ends are trimmed. "SAFEARRAY  * " becomes "SAFEARRAY*", the form IdlSpelling looks up.
std::string Squeeze(const std::string& s) {
    std::string out = std::regex_replace(s, std::regex("\\s+"), " ");
    out = std::regex_replace(out, std::regex(" ?\\* ?"), "*");
    auto b = out.find_first_not_of(' ');
    auto e = out.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

// "type name[N]" per field, with the type in IDL spelling.
using Fields = std::vector<std::string>;

// Maps the header's type names to the IDL's, so both sides can be compared as text. Names not in
// the table pass unchanged, which suits nested records and types already in IDL spelling. A new
// alias in the header needs a row here, or its fields will differ.
std::string IdlSpelling(const std::string& type) {
    static const std::map<std::string, std::string> kCpp = {
        {"ULONG", "unsigned long"},    {"std::uint32_t", "unsigned long"}, {"LONG", "long"},
        {"USHORT", "unsigned short"},  {"BYTE", "unsigned char"},          {"INT", "int"},
        {"std::int8_t", "char"},       {"SAFEARRAY*", "SAFEARRAY"},
    };
    if (auto it = kCpp.find(type); it != kCpp.end()) return it->second;
    if (type.rfind("SAFEARRAY(", 0) == 0) return "SAFEARRAY";  // the element type lives in the IDL only
    return type;
}

// Splits a struct body into fields and keeps their order, so two swapped fields count as a
// difference.
Fields ParseFields(const std::string& body) {
    Fields fields;
    // The first group is the type, the second the last word before the brackets or the semicolon,
    // the third an optional array size. "ULONG Spare[ 4 ];" gives ULONG, Spare and [ 4 ], and ends
    // as "unsigned long Spare[4]".
    static const std::regex kField("([^;]*?)\\s*\\b(\\w+)\\s*(\\[\\s*\\d+\\s*\\])?\\s*;");
    for (std::sregex_iterator it(body.begin(), body.end(), kField), end; it != end; ++it) {
        std::string dims = (*it)[3].str();
        dims.erase(std::remove(dims.begin(), dims.end(), ' '), dims.end());
        fields.push_back(IdlSpelling(Squeeze((*it)[1].str())) + " " + (*it)[2].str() + dims);
    }
    return fields;
}

using Enumerators = std::map<std::string, long>;

// Collects enumerators written with an explicit decimal value. One without an equals sign is not
// collected.
Enumerators ParseEnumerators(const std::string& body) {
    Enumerators values;
    static const std::regex kValue("(\\w+)\\s*=\\s*(-?\\d+)");
    for (std::sregex_iterator it(body.begin(), body.end(), kValue), end; it != end; ++it)
        values[(*it)[1].str()] = std::stol((*it)[2].str());
    return values;
}

// What both sources declare, keyed by name. The read flag stays false unless all three files could
// be opened, and the fixture checks it before any test body runs.
struct Sources {
    bool read = false;
    std::map<std::string, Fields> idlStructs, cppStructs;
    std::map<std::string, Enumerators> idlEnums, cppEnums;
    std::map<std::string, std::string> idlUuids;
    std::vector<std::string> idlTypedefMismatches;
};

Sources ParseSources() {
    Sources src;
    auto idl = ReadText(SourceRoot() / "service" / "kelpdev.idl");
    auto records = ReadText(SourceRoot() / "include" / "kelpdev" / "records.h");
    auto kelpdev = ReadText(SourceRoot() / "include" / "kelpdev" / "kelpdev.h");
    if (!idl || !records || !kelpdev) return src;
    src.read = true;

    // Of the public header only the error header belongs to the library;
    // everything else it declares is interface, not record.
    static const std::regex kErrorParts("(struct\\s+OVODriver_ERROR\\s*\\{[^}]*\\}\\s*;)|"
                                        "(enum\\s+OVOErrorCode\\s*:[^{]*\\{[^}]*\\}\\s*;)");
    // The C++ side is the whole of records.h plus the error parts picked out above, joined so that
    // the patterns below run over one text.
    std::string header = *records;
    for (std::sregex_iterator it(kelpdev->begin(), kelpdev->end(), kErrorParts), end; it != end; ++it)
        header += "\n" + it->str();

    // Groups: the optional uuid attribute, the uuid itself, the tag, the body and the typedef
    // name. The body ends at the first closing brace, so a struct with a nested block would not
    // match.
    static const std::regex kIdlStruct(
        "typedef\\s*(\\[\\s*uuid\\(([^)]*)\\)\\s*\\])?\\s*struct\\s+(\\w+)\\s*\\{([^}]*)\\}\\s*(\\w+)\\s*;");
    for (std::sregex_iterator it(idl->begin(), idl->end(), kIdlStruct), end; it != end; ++it) {
        // The library names a record after its typedef; the header after its tag.
        if ((*it)[3].str() != (*it)[5].str()) src.idlTypedefMismatches.push_back((*it)[3].str());
        src.idlStructs[(*it)[3].str()] = ParseFields((*it)[4].str());
        // Records without a uuid get no entry. An empty one would be counted as a record that has
        // a GUID.
        if ((*it)[1].matched) src.idlUuids[(*it)[3].str()] = (*it)[2].str();
    }
    static const std::regex kIdlEnum("typedef\\s+enum\\s+(\\w+)\\s*\\{([^}]*)\\}\\s*\\w+\\s*;");
    for (std::sregex_iterator it(idl->begin(), idl->end(), kIdlEnum), end; it != end; ++it)
        src.idlEnums[(*it)[1].str()] = ParseEnumerators((*it)[2].str());
    // Library, interface and coclass uuids go into the same map as those of the records. Other
    // attributes may stand between the uuid and the closing bracket.
    static const std::regex kIdlObject("uuid\\(([^)]*)\\)[^\\]]*\\]\\s*(library|interface|coclass)\\s+(\\w+)");
    for (std::sregex_iterator it(idl->begin(), idl->end(), kIdlObject), end; it != end; ++it)
        src.idlUuids[(*it)[3].str()] = (*it)[1].str();

    static const std::regex kCppStruct("struct\\s+(\\w+)\\s*\\{([^}]*)\\}\\s*;");
    for (std::sregex_iterator it(header.begin(), header.end(), kCppStruct), end; it != end; ++it)
        src.cppStructs[(*it)[1].str()] = ParseFields((*it)[2].str());
    // Only enums with std::int32_t beneath them are collected. One declared with another type
    // would be absent here and so differ from the IDL.
    static const std::regex kCppEnum("enum\\s+(\\w+)\\s*:\\s*std::int32_t\\s*\\{([^}]*)\\}\\s*;");
    for (std::sregex_iterator it(header.begin(), header.end(), kCppEnum), end; it != end; ++it)
        src.cppEnums[(*it)[1].str()] = ParseEnumerators((*it)[2].str());
    return src;
}

class IdlAgreementTest : public ::testing::Test {
protected:
    // Both branches keep the test body from running on empty maps. Source paths come from the
    // build, so on Windows an unreachable tree only skips the tests, while elsewhere it fails
    // them.
    void SetUp() override {
        if (!src.read) {
#if defined(_WIN32)
            GTEST_SKIP() << "source tree not reachable from this test binary";
#else
            FAIL() << "cannot read the IDL or the headers below " << SourceRoot();
#endif
        }
    }

    // Parsed on first use and shared by the tests of this fixture, which only read it.
    static const Sources& Parsed() {
        static const Sources parsed = ParseSources();
        return parsed;
    }

    const Sources& src = Parsed();
};

TEST_F(IdlAgreementTest, RecordsHaveTheSameFieldsInBothSources) {
    // Guards against a pattern that matches nothing, which would leave the loop below with nothing
    // to check.
    ASSERT_FALSE(src.idlStructs.empty());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(src.idlTypedefMismatches.empty()) << src.idlTypedefMismatches.front();
    // The loop finds records that only the IDL has. Equal sizes also rule out records that only
    // the header has.
    EXPECT_EQ(src.idlStructs.size(), src.cppStructs.size());
    for (const auto& [name, fields] : src.idlStructs) {
        auto it = src.cppStructs.find(name);
        ASSERT_NE(it, src.cppStructs.end()) << name << " is in the IDL only";
        EXPECT_EQ(it->second, fields) << name;
    }
}

TEST_F(IdlAgreementTest, EnumsHaveTheSameValuesInBothSources) {
    ASSERT_FALSE(src.idlEnums.empty());
    // Compares enum names, enumerator names and values at once.
    EXPECT_EQ(src.idlEnums, src.cppEnums);
}

TEST_F(IdlAgreementTest, UuidsMatchTheHeaderConstants) {
    std::size_t recordsWithUuid = 0;
    // Adds one for each uuid that belongs to a struct. The library, the interface and the class
    // are in the map too but count as zero.
    for (const auto& [name, uuid] : src.idlUuids) recordsWithUuid += src.idlStructs.count(name);
    EXPECT_EQ(recordsWithUuid, std::size(kRecordGuids)) << "a record gained or lost its GUID on one side";

    struct Named {
        const char* name;
        const GUID* constant;
    };
    std::vector<Named> expected = {
        {"KELPDEVLib", &LIBID_KELPDEVLib}, {"IOVODriver", &IID_IOVODriver}, {"OVODriver", &CLSID_OVODriver}};
    // The records are checked against the IDL here and against the table's text in RecordGuidTest,
    // so an error in any one of the three places shows.
    for (const auto& row : kRecordGuids) expected.push_back({row.record, row.constant});
    for (const auto& row : expected) {
        auto it = src.idlUuids.find(row.name);
        ASSERT_NE(it, src.idlUuids.end()) << row.name << " has no uuid in the IDL";
        auto parsed = ParseGuid(it->second);
        ASSERT_TRUE(parsed) << it->second;
        EXPECT_EQ(GuidText(*row.constant), GuidText(*parsed)) << row.name;
    }
}

}  // namespace
