// The simulated machine's registry: three hives in memory, case-insensitive
// names, loadable from and savable to a machine file.
//
// It keeps what Windows keeps: a key name of at most 255 UTF-16 units per
// component, a value's type and bytes exactly as written (a REG_SZ without a
// terminator stays without one), handles that follow a renamed key and fail
// with kErrorKeyDeleted once their key is gone. Text written through the
// narrow calls is kept as the narrow bytes it was given, and read back the
// same way; Windows would hold it as UTF-16 and convert it on every call.
#pragma once

#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelp::sim {

// ASCII case-insensitive order; names beyond ASCII compare by their bytes.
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

// The calls that change the registry, as the fault injection counts them.
enum class RegMutation : std::uint32_t {
    SetValue = 1u << 0,     // SetValue, SetValueW
    CreateKey = 1u << 1,    // CreateKey, CreateKeyW (also when the key exists)
    DeleteValue = 1u << 2,  // DeleteValue
    DeleteKey = 1u << 3,    // DeleteTree, DeleteKeyW
    RenameKey = 1u << 4,    // RenameKeyW
    CopyTree = 1u << 5,     // CopyTreeW
};
inline constexpr std::uint32_t kAllRegMutations = 0x3F;

// Makes one registry mutation (or every one from it on) fail. Positions
// count from the moment the fault is armed: `at` 1 is the next counted
// mutation. A test walks every position of an operation by running it once
// to count its mutations (mutations() before and after), then once per
// position with the fault armed there.
struct RegistryFault {
    std::uint64_t at = 0;  // 0 = no fault
    std::uint32_t error = platform::kErrorAccessDenied;
    std::uint32_t kinds = kAllRegMutations;  // an OR of RegMutation: which calls count
    bool sticky = false;                     // fail every counted mutation from `at` on
};

class SimRegistry final : public platform::Registry {
public:
    explicit SimRegistry(std::function<void()> onCall = {});
    SimRegistry(SimRegistry&&) noexcept = default;
    SimRegistry& operator=(SimRegistry&&) noexcept = default;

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

    std::uint32_t OpenKeyW(platform::RegKeyHandle parent, const char16_t* subKey, std::uint32_t access,
                           platform::RegKeyHandle* key) override;
    std::uint32_t CreateKeyW(platform::RegKeyHandle parent, const char16_t* subKey, std::uint32_t access,
                             platform::RegKeyHandle* key, bool* created) override;
    std::uint32_t QueryValueW(platform::RegKeyHandle key, const char16_t* name, std::uint32_t* type, void* data,
                              std::uint32_t* size) override;
    std::uint32_t SetValueW(platform::RegKeyHandle key, const char16_t* name, std::uint32_t type, const void* data,
                            std::uint32_t size) override;
    std::uint32_t DeleteKeyW(platform::RegKeyHandle key, const char16_t* subKey) override;
    std::uint32_t EnumSubKeyW(platform::RegKeyHandle key, std::uint32_t index, std::u16string* name) override;
    std::uint32_t QuerySubKeyCount(platform::RegKeyHandle key, std::uint32_t* count) override;
    std::uint32_t RenameKeyW(platform::RegKeyHandle key, const char16_t* subKey, const char16_t* newName) override;
    std::uint32_t CopyTreeW(platform::RegKeyHandle source, const char16_t* subKey,
                            platform::RegKeyHandle destination) override;

    // Direct access for machine set-up and tests: "HKEY_CURRENT_USER\Software\..."
    // (HKCU, HKLM and HKCR are accepted as short forms), UTF-8 names. Missing
    // keys are created.
    void SetDword(std::string_view path, const std::string& name, std::uint32_t value);
    void SetString(std::string_view path, const std::string& name, const std::string& value);
    void SetRaw(std::string_view path, const std::string& name, std::uint32_t type, std::vector<std::uint8_t> data);
    // nullptr when the key or value is missing.
    const RegValue* Find(std::string_view path, std::string_view name) const;
    // nullptr when the key is missing.
    const RegNode* FindKey(std::string_view path) const;
    bool KeyExists(std::string_view path) const;
    void RemoveKey(std::string_view path);
    void RemoveValue(std::string_view path, std::string_view name);

    std::size_t OpenHandleCount() const noexcept;

    // Makes RegSetValue fail with this error (0 = succeed): for every value,
    // or only for the names in `failWritesOf` when it is not empty.
    std::uint32_t failWritesWith = 0;
    std::set<std::string, CaseLess> failWritesOf;

    // Fault injection by position (see RegistryFault). Arming resets the
    // position count; a fault stays armed until disarmed or re-armed.
    void ArmFault(const RegistryFault& fault) noexcept;
    void DisarmFault() noexcept { ArmFault(RegistryFault{}); }
    // Every mutation call since construction, of every kind, failed or not.
    std::uint64_t mutations() const noexcept { return mutations_; }
    // How many calls the armed fault has failed.
    std::uint64_t faultsFired() const noexcept { return faultsFired_; }

    // Takes `other`'s contents as they are: keys and values, open handles (each
    // on the copy of its key), the write failures and the fault with its
    // counts. The call hook stays this registry's own. What a restored
    // snapshot uses: a copy of the tree, not a trip through its saved form.
    void CopyContentsFrom(const SimRegistry& other);

    // {"HKEY_...\\path": {"Name": 1, "Other": "text", "Bin": {"type": 3, "hex": "0a0b"}}, ...}
    void Load(const nlohmann::json& hives);
    nlohmann::json Save() const;

private:
    struct OpenKeySlot {
        bool used = false;
        platform::RegKeyHandle root = 0;
        // The key itself: map nodes keep their address while the tree
        // changes around them, and a rename moves the node as it is. Null
        // once the key has been deleted.
        RegNode* node = nullptr;
    };

    RegNode* Root(platform::RegKeyHandle root) const noexcept;
    // The key of a handle (predefined or open) and its hive; kErrorSuccess,
    // kErrorInvalidHandle or kErrorKeyDeleted.
    std::uint32_t NodeOf(platform::RegKeyHandle handle, RegNode** node, platform::RegKeyHandle* root = nullptr) const;
    std::uint32_t Open(platform::RegKeyHandle parent, std::string_view subKey, platform::RegKeyHandle* key);
    std::uint32_t Create(platform::RegKeyHandle parent, std::string_view subKey, platform::RegKeyHandle* key,
                         bool* created);
    std::uint32_t Query(platform::RegKeyHandle key, std::string_view name, std::uint32_t* type, void* data,
                        std::uint32_t* size);
    std::uint32_t Set(platform::RegKeyHandle key, std::string_view name, std::uint32_t type, const void* data,
                      std::uint32_t size);
    // The key below `node` whose path is `parentPath`, and the last component
    // of `path` in `leaf`.
    std::uint32_t ParentOf(RegNode* node, std::string_view path, RegNode** parent, std::string_view* leaf) const;
    // Handles to `node` or to keys below it fail from now on.
    void Forget(const RegNode& node);
    platform::RegKeyHandle NewHandle(platform::RegKeyHandle root, RegNode* node);
    // Counts a mutation; its error when the armed fault strikes it.
    std::uint32_t Mutation(RegMutation kind) noexcept;
    void Touch() const;

    std::function<void()> onCall_;
    // Hives on the heap, so handles to them survive the registry's moves.
    std::array<std::unique_ptr<RegNode>, 3> hives_;
    std::vector<OpenKeySlot> slots_;
    RegistryFault fault_;
    std::uint64_t counted_ = 0;
    std::uint64_t mutations_ = 0;
    std::uint64_t faultsFired_ = 0;
};

// Splits "HKEY_LOCAL_MACHINE\Software\X" into the predefined key and "Software\X".
bool SplitRegistryPath(std::string_view full, platform::RegKeyHandle* root, std::string_view* rest);

// UTF-16 to UTF-8 and back, for the wide calls (unpaired surrogates become
// U+FFFD).
std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);

}  // namespace kelp::sim
