// The neutral-locale entry DllRegisterServer adds beside the type library's
// own registration.
#include "service/module/typelib_locale.h"
#include "sim/machine.h"

#include <gtest/gtest.h>

namespace kelp::service {
namespace {

// The library's version key. Below it come the locale, then the platform, whose default value is
// the file path.
constexpr char kLib[] = "HKCR\\TypeLib\\{BB74AF42-DC70-11D2-B561-00A0C92E6848}\\1.0";

std::string StringAt(sim::Machine& machine, const std::string& key) {
    const sim::RegValue* value = machine.simRegistry().Find(key, "");
    if (value == nullptr) return "<missing>";
    std::string text(value->data.begin(), value->data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

TEST(TypeLibLocaleTest, NeutralEntryNamesTheRegisteredFiles) {
    sim::Machine machine;
    auto& registry = machine.simRegistry();
    // The two platforms name different files, so a mix-up between them would show. The neutral
    // win64 entry already exists and must be overwritten, while win32 has to be created.
    registry.SetString(std::string(kLib) + "\\409\\win64", "", "C:\\kelp\\kelpdev.dll");
    registry.SetString(std::string(kLib) + "\\409\\win32", "", "C:\\kelp32\\kelpdev.dll");
    registry.SetString(std::string(kLib) + "\\0\\win64", "", "C:\\stale\\kelpdev.dll");
    ASSERT_EQ(AddNeutralTypeLibEntry(machine.registry(), "{BB74AF42-DC70-11D2-B561-00A0C92E6848}", "1.0", "409"),
              S_OK);
    EXPECT_EQ(StringAt(machine, std::string(kLib) + "\\0\\win64"), "C:\\kelp\\kelpdev.dll");
    EXPECT_EQ(StringAt(machine, std::string(kLib) + "\\0\\win32"), "C:\\kelp32\\kelpdev.dll");
    EXPECT_EQ(registry.OpenHandleCount(), 0u);
}

TEST(TypeLibLocaleTest, NothingRegisteredUnderTheLocaleIsAFailure) {
    // Two ways to have nothing to copy: no entry for the library at all, or a locale key whose
    // only platform is neither win32 nor win64.
    const char* const registered[] = {nullptr, "\\409\\win16"};
    for (const char* key : registered) {
        sim::Machine machine;
        if (key != nullptr) machine.simRegistry().SetString(std::string(kLib) + key, "", "C:\\old.dll");
        EXPECT_TRUE(FAILED(
            AddNeutralTypeLibEntry(machine.registry(), "{BB74AF42-DC70-11D2-B561-00A0C92E6848}", "1.0", "409")))
            << (key != nullptr ? key : "nothing");
        // A failed call must not leave an empty neutral key behind.
        EXPECT_FALSE(machine.simRegistry().KeyExists(std::string(kLib) + "\\0"));
    }
}

}  // namespace
}  // namespace kelp::service
