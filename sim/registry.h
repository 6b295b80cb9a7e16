// The simulated machine's registry: three hives in memory, case-insensitive
// names, loadable from and savable to a machine file.
#pragma once

#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelp::sim {

struct CaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

struct RegValue {
    std::uint32_t type = platform::kRegNone;
    std::vector<std::uint8_t> data;
};

struct RegNode {
    std::map<std::string, RegNode, CaseLess> subkeys;
    std::map<std::string, RegValue, CaseLess> values;
};

class SimRegistry final : public platform::Registry {
public:
    explicit SimRegistry(std::function<void()> onCall = {});

    std::uint32_t OpenKey(platform::RegKeyHandle parent, const char* subKey, std::uint32_t access,
                          platform::RegKeyHandle* key) override;
    std::uint32_t CreateKey(platform::RegKeyHandle parent, const char* subKey, std::uint32_t access,
                            platform::RegKeyHandle* key, bool* created) override;
    std::uint32_t CloseKey(platform::RegKeyHandle key) override;
    std::uint32_t QueryValue(platform::RegKeyHandle key, const char* name, std::uint32_t* type, void* data,
                             std::uint32_t* size) override;
    std::uint32_t SetValue(platform::RegKeyHandle key, const char* name, std::uint32_t type, const void* data,
                           std::uint32_t size) override;
    std::uint32_t DeleteValue(platform::RegKeyHandle key, const char* name) override;
    std::uint32_t DeleteTree(platform::RegKeyHandle key, const char* subKey) override;
    std::uint32_t EnumSubKey(platform::RegKeyHandle key, std::uint32_t index, std::string* name) override;
    std::uint32_t EnumValue(platform::RegKeyHandle key, std::uint32_t index, std::string* name) override;

    // Direct access for machine set-up and tests: "HKEY_CURRENT_USER\Software\..."
    // (HKCU, HKLM and HKCR are accepted as short forms). Missing keys are created.
    void SetDword(std::string_view path, const std::string& name, std::uint32_t value);
    void SetString(std::string_view path, const std::string& name, const std::string& value);
    void SetRaw(std::string_view path, const std::string& name, std::uint32_t type, std::vector<std::uint8_t> data);
    // nullptr when the key or value is missing.
    const RegValue* Find(std::string_view path, std::string_view name) const;
    bool KeyExists(std::string_view path) const;
    void RemoveKey(std::string_view path);

    std::size_t OpenHandleCount() const noexcept;

    // Makes RegSetValue fail with this error (0 = succeed): for every value,
    // or only for the names in `failWritesOf` when it is not empty.
    std::uint32_t failWritesWith = 0;
    std::set<std::string, CaseLess> failWritesOf;

    // {"HKEY_...\\path": {"Name": 1, "Other": "text", "Bin": {"type": 3, "hex": "0a0b"}}, ...}
    void Load(const nlohmann::json& hives);
    nlohmann::json Save() const;

private:
    struct OpenKeySlot {
        bool used = false;
        platform::RegKeyHandle root = 0;
        std::string path;  // below the root, '\' separated, no leading separator
    };

    RegNode* Root(platform::RegKeyHandle root);
    const RegNode* Root(platform::RegKeyHandle root) const;
    // Resolves a handle (predefined or open) to its hive and path.
    bool Resolve(platform::RegKeyHandle handle, platform::RegKeyHandle* root, std::string* path) const;
    RegNode* Walk(platform::RegKeyHandle root, std::string_view path, bool create, bool* created = nullptr);
    const RegNode* Walk(platform::RegKeyHandle root, std::string_view path) const;
    RegNode* NodeOf(platform::RegKeyHandle handle);
    platform::RegKeyHandle NewHandle(platform::RegKeyHandle root, std::string path);
    void Touch() const;

    std::function<void()> onCall_;
    RegNode classesRoot_;
    RegNode currentUser_;
    RegNode localMachine_;
    std::vector<OpenKeySlot> slots_;
};

// Splits "HKEY_LOCAL_MACHINE\Software\X" into the predefined key and "Software\X".
bool SplitRegistryPath(std::string_view full, platform::RegKeyHandle* root, std::string_view* rest);

}  // namespace kelp::sim
