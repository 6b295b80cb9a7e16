// A driver object on a fresh machine, with the registry and driver
// parameter helpers the settings tests share.
#pragma once

#include "kelpdev/operations.h"
#include "platform/registry_key.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kelp::settings::testing {

// Derived fixtures that override SetUp must call this one first, because it creates the driver
// that Get and Put go through.
class SettingsTest : public kelp::testing::DriverTest {
protected:
    explicit SettingsTest(const char* machineName = "default") : DriverTest(machineName) {}
    void SetUp() override { driver = NewDriver(); }

    template <typename Block>
    HRESULT Get(const GUID& operation, Block& block) {
        // The driver call takes a pointer to a non-const GUID, so it gets a local copy of the
        // constant.
        GUID guid = operation;
        return driver->GetDeviceData(&guid, sizeof(Block), reinterpret_cast<unsigned char*>(&block));
    }
    // The block is not const: the driver reports errors in its header, which tests read after the
    // call.
    template <typename Block>
    HRESULT Put(const GUID& operation, Block& block) {
        GUID guid = operation;
        return driver->PutDeviceData(&guid, sizeof(Block), reinterpret_cast<unsigned char*>(&block));
    }

    sim::SimRegistry& registry() { return machine->simRegistry(); }

    // "HKCU\..." or "HKLM\..." and a key path below the root.
    static std::string Hkcu(const char* key) { return std::string("HKEY_CURRENT_USER\\") + key; }
    static std::string Hklm(const char* key) { return std::string("HKEY_LOCAL_MACHINE\\") + key; }

    void CreateKey(const std::string& path) {
        platform::RegKeyHandle root = 0;
        std::string_view rest;
        ASSERT_TRUE(sim::SplitRegistryPath(path, &root, &rest));
        // A string_view promises no terminating null, and Create is given a C string.
        const std::string sub(rest);
        ASSERT_TRUE(platform::RegKey::Create(registry(), root, sub.c_str(), platform::kKeyAllAccess));
    }

    std::optional<std::uint32_t> Dword(const std::string& path, const char* name) {
        const sim::RegValue* value = registry().Find(path, name);
        // Absent, of another type or of another size all give nullopt, so a stored 0 can be told
        // from a missing value.
        if (value == nullptr || value->type != platform::kRegDword || value->data.size() != 4) return std::nullopt;
        std::uint32_t v = 0;
        std::memcpy(&v, value->data.data(), 4);
        return v;
    }
    std::optional<float> FloatBits(const std::string& path, const char* name) {
        const std::optional<std::uint32_t> bits = Dword(path, name);
        if (!bits) return std::nullopt;
        float f = 0;
        // Copies the bits instead of converting the number: 0x3F800000 gives 1.0f.
        std::memcpy(&f, &*bits, 4);
        return f;
    }
    void SetFloatBits(const std::string& path, const char* name, float value) {
        std::uint32_t bits = 0;
        // The reverse of FloatBits: 1.0f is stored as the DWORD 0x3F800000.
        std::memcpy(&bits, &value, 4);
        registry().SetDword(path, name, bits);
    }

    // The driver's copy of a value written with category `category`.
    const sim::SimParameter* Parameter(const char* name, std::uint32_t scope) {
        return machine->driverModel.FindParameter(name, scope);
    }

    kelp::testing::ComPtr<IOVODriver> driver;
};

}  // namespace kelp::settings::testing
