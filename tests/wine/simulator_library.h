// The simulator library under Wine: a driver object loads
// C:\Corvane\Simulator\kelpSim.dll only when HKCU "Software\Corvane\Simulator"
// "Enabled" is 1, and in an elevated process (Wine's are) only when the folder
// is administrators' alone or the same value under HKLM is 1 as well.
#pragma once

#include "tests/wine/wine_support.h"

#include <cstring>
#include <string>

namespace kelp::wine_tests {

// Puts a copy of the library where the driver object looks for it and turns on the machine-wide
// switch, then removes the file and both registry keys afterwards. The user's switch is left to
// the test, which has to set it before creating the object.
inline constexpr char kLibraryPath[] = "C:\\Corvane\\Simulator\\kelpSim.dll";

// Keeps the path up to its last backslash: "C:\t\a.exe" gives "C:\t\" + file. Without a backslash,
// npos + 1 wraps to 0 and file is returned alone.
inline std::string BesideThisProgram(const char* file) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path, length);
    return text.substr(0, text.find_last_of('\\') + 1) + file;
}

class SimulatorTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        // One level is made per call, so the parent comes first. A folder that already exists
        // makes the call fail, which does no harm here.
        CreateDirectoryA("C:\\Corvane", nullptr);
        CreateDirectoryA("C:\\Corvane\\Simulator", nullptr);
        // FALSE lets the copy replace one left by an earlier run.
        ASSERT_TRUE(CopyFileA(BesideThisProgram("kelpSim.dll").c_str(), kLibraryPath, FALSE));
        SetMachineEnabled(1);
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Corvane\\Simulator");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Simulator");
        // A loaded library cannot be deleted, so a test's driver objects must be gone by now.
        DeleteFileA(kLibraryPath);
        ComTest::TearDown();
    }
    static void SetEnabled(DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Corvane\\Simulator", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    static void SetMachineEnabled(DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Simulator", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    static void SetMachineFile(const char* path) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Corvane\\Simulator", 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "MachineFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                       static_cast<DWORD>(std::strlen(path) + 1));
        RegCloseKey(key);
    }
    static bool SimulatorLoaded() { return GetModuleHandleA(kLibraryPath) != nullptr; }
};

}  // namespace kelp::wine_tests
