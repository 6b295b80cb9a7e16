// The module's registration script, run on the simulated registry: what
// DllRegisterServer and DllUnregisterServer leave behind, and the parser's
// answer to malformed scripts.
#include "service/module/registry_script.h"
#include "sim/machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kelp::service {
namespace {

// The class key the registration script creates, spelled with the same GUID as kClsid. The two
// literals must change together, because the tests look keys up by one and compare stored CLSID
// values with the other.
constexpr char kClassKey[] = "HKCR\\CLSID\\{9CEE304E-DC6C-11D2-B561-00A0C92E6848}";
constexpr char kClsid[] = "{9CEE304E-DC6C-11D2-B561-00A0C92E6848}";

std::string ShippedScript() {
    // Four steps up from this file: the first drops the file name, the next three drop module,
    // service and tests, which leaves the source root. Moving this file to another depth breaks
    // the path. A script that cannot be opened gives empty text, which parses as an empty script,
    // so the fault then shows as missing keys and not as a parse error.
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() /
                      "service" / "module" / "kelpdev.rgs";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RegistryScriptTest : public ::testing::Test {
protected:
    // Reads a string value, the key's default one when no name is given. Absent values and values
    // of another type come back as marker texts, so a failed comparison shows which of the two
    // happened.
    std::string Value(const std::string& key, const std::string& name = "") {
        const sim::RegValue* value = machine_.simRegistry().Find(key, name);
        if (value == nullptr) return "<missing>";
        if (value->type != platform::kRegSz) return "<not a string>";
        // Trailing terminators are stripped, so the comparison does not depend on how many the
        // writer stored.
        std::string text(value->data.begin(), value->data.end());
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
    bool Exists(const std::string& key) { return machine_.simRegistry().KeyExists(key); }

    // A failed parse is reported with EXPECT, since a fatal assertion cannot be used in a function
    // that returns a value. The test then goes on with an empty script.
    RegistryScript Shipped() {
        std::string error;
        auto script = ParseRegistryScript(ShippedScript(), &error);
        EXPECT_TRUE(script) << error;
        return script.value_or(RegistryScript{});
    }

    // Each test gets its own fixture object, so no registry content carries over from one test to
    // the next.
    sim::Machine machine_;
};

TEST_F(RegistryScriptTest, RegistrationWritesTheClassAndBothProgIds) {
    ASSERT_EQ(RegisterScript(machine_.registry(), Shipped(), {{"MODULE", "C:\\Program Files\\Corvane\\kelpdev.dll"}}),
              S_OK);
    struct Expected {
        const char* key;
        const char* name;
        const char* value;
    };
    // An empty name stands for the key's default value. The InprocServer32 row expects the module
    // path exactly as passed in, with its space and without added quotes.
    const Expected expected[] = {
        {"HKCR\\kelpdev.OVODriver.1", "", "OVODriver Class"},
        {"HKCR\\kelpdev.OVODriver.1\\CLSID", "", kClsid},
        {"HKCR\\kelpdev.OVODriver", "", "OVODriver Class"},
        {"HKCR\\kelpdev.OVODriver\\CLSID", "", kClsid},
        {"HKCR\\kelpdev.OVODriver\\CurVer", "", "kelpdev.OVODriver.1"},
        {kClassKey, "", "OVODriver Class"},
        {"HKCR\\CLSID\\{9CEE304E-DC6C-11D2-B561-00A0C92E6848}\\ProgID", "", "kelpdev.OVODriver.1"},
        {"HKCR\\CLSID\\{9CEE304E-DC6C-11D2-B561-00A0C92E6848}\\VersionIndependentProgID", "", "kelpdev.OVODriver"},
        {"HKCR\\CLSID\\{9CEE304E-DC6C-11D2-B561-00A0C92E6848}\\InprocServer32", "",
         "C:\\Program Files\\Corvane\\kelpdev.dll"},
        {"HKCR\\CLSID\\{9CEE304E-DC6C-11D2-B561-00A0C92E6848}\\InprocServer32", "ThreadingModel", "Apartment"},
    };
    for (const Expected& e : expected) EXPECT_EQ(Value(e.key, e.name), e.value) << e.key << " [" << e.name << "]";
    // Registration has to close each key it opened.
    EXPECT_EQ(machine_.simRegistry().OpenHandleCount(), 0u);
}

TEST_F(RegistryScriptTest, RegistrationReplacesAnExistingClassKeyWhole) {
    auto& registry = machine_.simRegistry();
    // Leftovers of an earlier registration: a subkey and a named value that the script does not
    // write. Both must be gone afterwards, so overwriting only the script's own values would fail
    // here. The other class is a neighbour that must survive.
    registry.SetString(std::string(kClassKey) + "\\LocalServer32", "", "C:\\old\\kelpdev.exe");
    registry.SetString(kClassKey, "AppID", "{stale}");
    registry.SetString("HKCR\\CLSID\\{00000000-1111-2222-3333-444444444444}", "", "another class");
    ASSERT_EQ(RegisterScript(registry, Shipped(), {{"MODULE", "C:\\kelpdev.dll"}}), S_OK);
    EXPECT_FALSE(Exists(std::string(kClassKey) + "\\LocalServer32"));
    EXPECT_EQ(registry.Find(kClassKey, "AppID"), nullptr);
    EXPECT_EQ(Value(std::string(kClassKey) + "\\InprocServer32"), "C:\\kelpdev.dll");
    EXPECT_EQ(Value("HKCR\\CLSID\\{00000000-1111-2222-3333-444444444444}"), "another class");
}

TEST_F(RegistryScriptTest, UnregistrationRemovesWhatItOwnsAndKeepsClsid) {
    auto& registry = machine_.simRegistry();
    registry.SetString("HKCR\\CLSID\\{00000000-1111-2222-3333-444444444444}", "", "another class");
    const RegistryScript script = Shipped();
    ASSERT_EQ(RegisterScript(registry, script, {{"MODULE", "C:\\kelpdev.dll"}}), S_OK);
    // Unregistering takes no replacements, though the same script needed MODULE to register.
    EXPECT_EQ(UnregisterScript(registry, script), S_OK);
    EXPECT_FALSE(Exists("HKCR\\kelpdev.OVODriver.1"));
    EXPECT_FALSE(Exists("HKCR\\kelpdev.OVODriver"));
    EXPECT_FALSE(Exists(kClassKey));
    // CLSID is the parent that all classes share. Deleting it with the script's own class key
    // would take the neighbouring class along.
    EXPECT_TRUE(Exists("HKCR\\CLSID"));
    EXPECT_TRUE(Exists("HKCR\\CLSID\\{00000000-1111-2222-3333-444444444444}"));
    // Unregistering what is not there is not an error.
    EXPECT_EQ(UnregisterScript(registry, script), S_OK);
    EXPECT_EQ(registry.OpenHandleCount(), 0u);
}

TEST_F(RegistryScriptTest, ReplacementsAreTakenLiterallyAndUnknownOnesRefused) {
    // The key name is quoted because it holds a space. Inside quotes, '' stands for one quote and
    // %% for one percent sign, while %MODULE% is a replacement.
    const auto script = ParseRegistryScript(
        "HKCU { Software { 'kelp test' = s 'it''s 100%% %MODULE%' { val Count = d '42' } } }");
    ASSERT_TRUE(script);
    // A path with a quote or a percent sign is written as it is.
    ASSERT_EQ(RegisterScript(machine_.registry(), *script, {{"MODULE", "C:\\a'b%c\\k.dll"}}), S_OK);
    // The escapes of the script text are resolved, but the quote and the percent sign inside the
    // replacement are not read as escapes again.
    EXPECT_EQ(Value("HKCU\\Software\\kelp test"), "it's 100% C:\\a'b%c\\k.dll");
    const sim::RegValue* count = machine_.simRegistry().Find("HKCU\\Software\\kelp test", "Count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->type, platform::kRegDword);
    // A DWORD is stored as four bytes, lowest first.
    EXPECT_EQ(count->data, (std::vector<std::uint8_t>{42, 0, 0, 0}));

    // The same parsed script fails once MODULE has no replacement, so unknown names are found when
    // the script is run and not when it is parsed.
    EXPECT_EQ(RegisterScript(machine_.registry(), *script, {}), E_INVALIDARG);
}

TEST_F(RegistryScriptTest, MalformedScriptsAreRefused) {
    const char* const cases[] = {
        "HKCR {",                          // block not closed
        "HKCR { a { b }",                  // inner block closes, outer not
        "HKXX { a }",                      // unknown root
        "HKCR { a = q 'text' }",           // unknown value type
        "HKCR { a = d '12x' }",            // not a number
        "HKCR { a = s }",                  // value missing
        "HKCR { 'open }",                  // quote not closed
        "HKCR { val x = s 'y' }",          // named value outside a key
        "HKCR { { } }",                    // block without a key
        "HKCR a",                          // root without a block
    };
    for (const char* text : cases) {
        std::string error;
        // Refusal alone is not enough: the parser must also leave a message for the caller.
        EXPECT_FALSE(ParseRegistryScript(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Empty text is a valid script with nothing in it.
    EXPECT_TRUE(ParseRegistryScript(""));
}

}  // namespace
}  // namespace kelp::service
