/*
 * Drives the simulated registry through handle-based calls and then looks at the outcome by path,
 * with KeyExists and Find, which need no open handle. The tests cover name limits, saving and
 * reloading, renames and deletes under open handles, tree copies, copying a whole registry, and
 * injected faults. Faults are armed after the seeding, since a position is counted from the moment
 * of arming and over mutations of the chosen kinds.
 */
#include "sim/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelp::sim {
namespace {

using namespace kelp::platform;

// Relative to HKEY_CURRENT_USER, as the handle calls take it; the path calls put HKCU in front to
// name the same key.
constexpr char16_t kBase[] = u"Software\\kelp test";

class SimRegistryTest : public ::testing::Test {
protected:
    // Creates missing parent keys along the path as well, which the rename test relies on for Old.
    // The handle starts at 0, the mark of no key that callers test for before closing. Without an
    // error pointer the status is lost.
    RegKeyHandle CreateW(const std::u16string& path, std::uint32_t* error = nullptr) {
        RegKeyHandle key = 0;
        const std::uint32_t status = registry.CreateKeyW(kHkeyCurrentUser, path.c_str(), kKeyAllAccess, &key, nullptr);
        if (error != nullptr) *error = status;
        return key;
    }
    std::uint32_t SetDwordW(RegKeyHandle key, const char16_t* name, std::uint32_t value) {
        return registry.SetValueW(key, name, kRegDword, &value, 4);
    }

    SimRegistry registry;
};

// The limit is per name, not per path: the base adds 19 units, so the first case succeeds with a
// path of 274.
TEST_F(SimRegistryTest, KeyNamesHoldAtMost255Units) {
    const std::u16string base = std::u16string(kBase) + u"\\";
    // Counted in UTF-16 units: a name of 255 units of which one is outside
    // ASCII (three bytes in the registry's own storage) still fits.
    const struct {
        std::u16string name;
        std::uint32_t create;
    } kCases[] = {
        {std::u16string(255, u'a'), kErrorSuccess},
        {std::u16string(254, u'a') + u"\u00e9", kErrorSuccess},
        {std::u16string(256, u'a'), kErrorInvalidParameter},
        {std::u16string(256, u'a') + u"\\child", kErrorInvalidParameter},
    };
    for (const auto& c : kCases) {
        std::uint32_t error = 0;
        const RegKeyHandle key = CreateW(base + c.name, &error);
        EXPECT_EQ(error, c.create) << c.name.size();
        if (key != 0) registry.CloseKey(key);
        RegKeyHandle opened = 0;
        EXPECT_EQ(registry.OpenKeyW(kHkeyCurrentUser, (base + c.name).c_str(), kKeyRead, &opened),
                  c.create == kErrorSuccess ? kErrorSuccess : kErrorInvalidParameter);
        if (opened != 0) registry.CloseKey(opened);
    }
    // Nothing of a refused path was created.
    EXPECT_FALSE(registry.KeyExists("HKCU\\Software\\kelp test\\" + std::string(256, 'a')));
    // The first case created the source key, so only the new name of 256 units can be the cause of
    // the refusal.
    EXPECT_EQ(registry.RenameKeyW(kHkeyCurrentUser, (base + std::u16string(255, u'a')).c_str(),
                                  std::u16string(256, u'b').c_str()),
              kErrorInvalidParameter);
}

TEST_F(SimRegistryTest, ValuesKeepTheirTypeAndBytesThroughTheMachineFile) {
    const RegKeyHandle key = CreateW(kBase);
    // Text without a terminator, text of an odd length, an empty value, a
    // DWORD of the wrong size and a type the registry does not name.
    const struct {
        const char16_t* name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    } kValues[] = {
        {u"Float", kRegSz, {'4', '4', '.', '0', '0', '0', '0', '0', '0'}},
        {u"Even", kRegSz, {'1', '.', '5', '0'}},
        {u"Empty", kRegSz, {}},
        {u"Short", kRegDword, {1, 2}},
        {u"Odd type", 0x1234, {9}},
        {u"Text", kRegSz, {'a', 0}},
    };
    for (const auto& v : kValues) {
        // The size is passed on its own, so text without a terminator stays as given, and a size
        // of 0 stores an empty value that still exists.
        ASSERT_EQ(registry.SetValueW(key, v.name, v.type, v.data.data(), static_cast<std::uint32_t>(v.data.size())),
                  kErrorSuccess);
    }
    registry.CloseKey(key);
    SimRegistry reloaded;
    reloaded.Load(registry.Save());
    for (const auto& v : kValues) {
        const RegValue* value = reloaded.Find("HKCU\\Software\\kelp test", Utf8FromUtf16(v.name));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->type, v.type);
        EXPECT_EQ(value->data, v.data);
    }
}

TEST_F(SimRegistryTest, HandlesFollowARenamedKeyAndFailOnceItIsDeleted) {
    const RegKeyHandle parent = CreateW(kBase);
    const RegKeyHandle child = CreateW(std::u16string(kBase) + u"\\Old\\Inner");
    ASSERT_EQ(SetDwordW(child, u"Value", 7), kErrorSuccess);

    EXPECT_EQ(registry.RenameKeyW(parent, u"Old", u"New"), kErrorSuccess);
    EXPECT_TRUE(registry.KeyExists("HKCU\\Software\\kelp test\\New\\Inner"));
    EXPECT_FALSE(registry.KeyExists("HKCU\\Software\\kelp test\\Old"));
    // The handle opened before the rename still reaches the key.
    EXPECT_EQ(SetDwordW(child, u"After", 8), kErrorSuccess);
    EXPECT_NE(registry.Find("HKCU\\Software\\kelp test\\New\\Inner", "After"), nullptr);

    // A taken name is refused; RegDeleteKey keeps a key with subkeys.
    CreateW(std::u16string(kBase) + u"\\Taken");
    // Names compare without regard to case: taken collides with Taken.
    EXPECT_EQ(registry.RenameKeyW(parent, u"New", u"taken"), kErrorAccessDenied);
    EXPECT_EQ(registry.DeleteKeyW(parent, u"New"), kErrorAccessDenied);

    EXPECT_EQ(registry.DeleteTree(parent, "New"), kErrorSuccess);
    EXPECT_EQ(SetDwordW(child, u"Gone", 1), kErrorKeyDeleted);
    // A handle to a deleted key is still open and has to be closed; only its use fails.
    EXPECT_EQ(registry.CloseKey(child), kErrorSuccess);
    registry.CloseKey(parent);
}

TEST_F(SimRegistryTest, CopyTreeMergesIntoTheDestination) {
    const RegKeyHandle from = CreateW(std::u16string(kBase) + u"\\From\\Sub");
    SetDwordW(from, u"A", 1);
    const RegKeyHandle into = CreateW(std::u16string(kBase) + u"\\Into");
    SetDwordW(into, u"Kept", 2);
    const RegKeyHandle base = CreateW(kBase);
    // The contents of From are copied, not the key From itself, so Sub lands directly beneath
    // Into. Values already there stay, and the source is not moved.
    EXPECT_EQ(registry.CopyTreeW(base, u"From", into), kErrorSuccess);
    EXPECT_NE(registry.Find("HKCU\\Software\\kelp test\\Into\\Sub", "A"), nullptr);
    EXPECT_NE(registry.Find("HKCU\\Software\\kelp test\\Into", "Kept"), nullptr);
    EXPECT_NE(registry.Find("HKCU\\Software\\kelp test\\From\\Sub", "A"), nullptr);
    for (const RegKeyHandle key : {from, into, base}) registry.CloseKey(key);
}

// A copy of the contents is a registry of its own: a handle open in the
// original reaches the copy's key there, and neither sees the other's writes.
TEST_F(SimRegistryTest, ACopyOfTheContentsHasItsOwnKeysAndHandles) {
    const RegKeyHandle key = CreateW(std::u16string(kBase) + u"\\Open");
    ASSERT_EQ(SetDwordW(key, u"Value", 1), kErrorSuccess);
    // The two mutations above came before arming and don't count; position 2 means the second
    // mutation from here on.
    registry.ArmFault({.at = 2});
    int calls = 0;
    SimRegistry copy([&calls] { ++calls; });
    copy.CopyContentsFrom(registry);
    EXPECT_EQ(copy.OpenHandleCount(), 1u);
    EXPECT_EQ(copy.mutations(), registry.mutations());

    // This is the first counted mutation in the copy, so it passes. The four bytes are a
    // little-endian DWORD of 2.
    EXPECT_EQ(copy.SetValueW(key, u"Value", kRegDword, "\x02\0\0\0", 4), kErrorSuccess);
    EXPECT_EQ(copy.Find("HKCU\\Software\\kelp test\\Open", "Value")->data[0], 2);
    EXPECT_EQ(registry.Find("HKCU\\Software\\kelp test\\Open", "Value")->data[0], 1);
    EXPECT_GT(calls, 0) << "the copy calls its own hook";
    // The fault came along at its place: the second counted mutation fails.
    EXPECT_EQ(copy.SetValueW(key, u"Other", kRegDword, "\0\0\0\0", 4), kErrorAccessDenied);

    // The fault was not sticky, so this third mutation succeeds. A null name empties the key the
    // handle itself refers to.
    EXPECT_EQ(copy.DeleteTree(key, nullptr), kErrorSuccess);
    EXPECT_EQ(copy.Find("HKCU\\Software\\kelp test\\Open", "Value"), nullptr);
    EXPECT_NE(registry.Find("HKCU\\Software\\kelp test\\Open", "Value"), nullptr);
    EXPECT_EQ(copy.CloseKey(key), kErrorSuccess);
    EXPECT_EQ(copy.OpenHandleCount(), 0u);
    EXPECT_EQ(registry.OpenHandleCount(), 1u);
    registry.CloseKey(key);
}

// A walk over every mutation of a small operation: each position fails once,
// and only that call.
TEST_F(SimRegistryTest, FaultStrikesTheChosenMutationOnly) {
    auto setUp = [](SimRegistry& r) {
        r.SetDword("HKCU\\Software\\kelp test", "Pre", 1);
        r.SetDword("HKCU\\Software\\kelp test\\Sub", "X", 1);
        r.SetDword("HKCU\\Software\\kelp test\\Other", "X", 1);
    };
    // Makes five mutations that don't depend on each other, with one result for each, so a failure
    // in one leaves the other four results as in the clean run.
    auto operation = [&](std::vector<std::uint32_t>& results) {
        RegKeyHandle key = 0;
        ASSERT_EQ(registry.OpenKeyW(kHkeyCurrentUser, kBase, kKeyAllAccess, &key), kErrorSuccess);
        RegKeyHandle child = 0;
        results.push_back(registry.CreateKeyW(key, u"Child", kKeyAllAccess, &child, nullptr));
        results.push_back(SetDwordW(key, u"One", 1));
        results.push_back(registry.DeleteValue(key, "Pre"));
        // Reads are not mutations and never fail.
        std::uint32_t size = 0;
        EXPECT_EQ(registry.QueryValueW(key, u"One", nullptr, nullptr, &size) == kErrorSuccess,
                  results[1] == kErrorSuccess);
        results.push_back(registry.RenameKeyW(key, u"Sub", u"Sub2"));
        results.push_back(registry.DeleteTree(key, "Other"));
        if (child != 0) registry.CloseKey(child);
        registry.CloseKey(key);
    };
    setUp(registry);
    const std::uint64_t before = registry.mutations();
    std::vector<std::uint32_t> clean;
    operation(clean);
    const std::uint64_t count = registry.mutations() - before;
    // Five mutations for five results: opening, querying and closing count for nothing, and fault
    // position N belongs to results[N - 1].
    ASSERT_EQ(count, 5u);
    for (std::uint64_t at = 1; at <= count; ++at) {
        // The run before has already renamed and deleted seeded keys, so each position starts from
        // a new registry.
        registry = SimRegistry();
        setUp(registry);
        // Armed after setUp, whose writes would otherwise use up positions. The error differs from
        // the default access denied, so an injected failure can't be taken for another.
        registry.ArmFault({.at = at, .error = kErrorNotEnoughMemory});
        std::vector<std::uint32_t> results;
        operation(results);
        ASSERT_EQ(results.size(), clean.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            // For at = 3 only results[2], the DeleteValue, is out of memory.
            EXPECT_EQ(results[i], i + 1 == at ? kErrorNotEnoughMemory : clean[i]) << "position " << at << ", call " << i + 1;
        }
        EXPECT_EQ(registry.faultsFired(), 1u);
    }
}

TEST_F(SimRegistryTest, StickyFaultsAndKindsSelectWhatFails) {
    const RegKeyHandle key = CreateW(kBase);
    // Only SetValue calls advance the count: A is the first, the key creation is passed over, B is
    // the second and fails, and sticky makes C fail too.
    registry.ArmFault({.at = 2, .kinds = static_cast<std::uint32_t>(RegMutation::SetValue), .sticky = true});
    EXPECT_EQ(SetDwordW(key, u"A", 1), kErrorSuccess);
    EXPECT_NE(CreateW(std::u16string(kBase) + u"\\Child"), 0u);  // not counted
    EXPECT_EQ(SetDwordW(key, u"B", 1), kErrorAccessDenied);
    EXPECT_EQ(SetDwordW(key, u"C", 1), kErrorAccessDenied);
    registry.DisarmFault();
    EXPECT_EQ(SetDwordW(key, u"D", 1), kErrorSuccess);
    EXPECT_EQ(registry.Find("HKCU\\Software\\kelp test", "B"), nullptr);
    registry.CloseKey(key);
}

}  // namespace
}  // namespace kelp::sim
