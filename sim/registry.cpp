/*
 * Keeps a registry in memory as one tree of keys and values per hive and serves it two ways:
 * through handles, as the service calls it, and through full text paths, as tests and saved
 * descriptions do. An open handle holds a hive and a path rather than a node, so nearly every
 * handle call looks the key up again, and a handle whose key was deleted stops working. Handle
 * calls run the callback given at construction before anything else. Load and Save turn the trees
 * into JSON and back, keeping value types and bytes.
 */
#include "sim/registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kelp::sim {

using namespace kelp::platform;

namespace {

// A handle is this number plus its slot index, so slot 0 is 0x1000 and slot 2 is 0x1002.
constexpr RegKeyHandle kFirstHandle = 0x1000;

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can be.
char Lower(char c) noexcept { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Removes leading and trailing separators.
std::string_view Trim(std::string_view path) noexcept {
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    // A path made only of separators ends up empty, which callers take as the starting key itself.
    return path;
}

// Only `sub` is trimmed, since `base` is a path an earlier Join produced. Join("A", "\B\") gives
// "A\B", and an empty part adds no separator.
std::string Join(std::string_view base, std::string_view sub) {
    sub = Trim(sub);
    if (base.empty()) return std::string(sub);
    if (sub.empty()) return std::string(base);
    std::string out;
    out.reserve(base.size() + 1 + sub.size());
    out.append(base).append(1, '\\').append(sub);
    return out;
}

// Calls `f` with each component of a '\' separated path; stops when it returns false.
template <typename F>
bool ForEachComponent(std::string_view path, F&& f) {
    path = Trim(path);
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        const std::string_view part = path.substr(0, cut);
        // Doubled separators leave empty parts, which are skipped, so "A\\B" visits A and then B.
        if (!part.empty() && !f(part)) return false;
        // The last component has no separator after it. Without this break, npos + 1 would wrap to
        // 0, nothing would be removed and the loop would never end.
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return true;
}

}  // namespace

// Orders names by their lowercase letters, with the shorter first when one is a prefix of the
// other. "Kelp" and "KELP" are therefore equal, and "Kelp" sorts before "kelp2".
bool CaseLess::operator()(std::string_view a, std::string_view b) const noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = Lower(a[i]);
        const char y = Lower(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// "HKLM\Software\X" yields the local machine root and "Software\X"; a bare "HKLM" yields an empty
// rest. `rest` points into `full`, so the caller must keep that text alive. On failure neither
// output is written.
bool SplitRegistryPath(std::string_view full, RegKeyHandle* root, std::string_view* rest) {
    static constexpr struct {
        std::string_view name;
        RegKeyHandle key;
    } kHives[] = {
        {"HKEY_CLASSES_ROOT", kHkeyClassesRoot}, {"HKCR", kHkeyClassesRoot},
        {"HKEY_CURRENT_USER", kHkeyCurrentUser}, {"HKCU", kHkeyCurrentUser},
        {"HKEY_LOCAL_MACHINE", kHkeyLocalMachine}, {"HKLM", kHkeyLocalMachine},
    };
    const std::size_t cut = full.find('\\');
    const std::string_view head = full.substr(0, cut);
    for (const auto& hive : kHives) {
        // Two names are equal when neither sorts before the other. The whole first component has
        // to match, so "HKLMX" is refused.
        if (head.size() == hive.name.size() && !CaseLess{}(head, hive.name) && !CaseLess{}(hive.name, head)) {
            *root = hive.key;
            *rest = cut == std::string_view::npos ? std::string_view{} : Trim(full.substr(cut + 1));
            return true;
        }
    }
    return false;
}

SimRegistry::SimRegistry(std::function<void()> onCall) : onCall_(std::move(onCall)) {}

void SimRegistry::Touch() const {
    // Calling an empty std::function throws, so a registry built without a callback skips it.
    if (onCall_) onCall_();
}

RegNode* SimRegistry::Root(RegKeyHandle root) {
    return const_cast<RegNode*>(static_cast<const SimRegistry*>(this)->Root(root));
}

// Null means the handle is not a predefined root. Resolve and CloseKey rely on this to tell roots
// from opened keys.
const RegNode* SimRegistry::Root(RegKeyHandle root) const {
    switch (root) {
        case kHkeyClassesRoot: return &classesRoot_;
        case kHkeyCurrentUser: return &currentUser_;
        case kHkeyLocalMachine: return &localMachine_;
        default: return nullptr;
    }
}

// Turns a handle into a hive and a path below it, the path being empty for a predefined root. It
// does not check that the key still exists; that takes a Walk.
bool SimRegistry::Resolve(RegKeyHandle handle, RegKeyHandle* root, std::string* path) const {
    if (Root(handle) != nullptr) {
        *root = handle;
        path->clear();
        return true;
    }
    // The lower bound is tested first so the subtraction gives a usable index. With three slots,
    // only 0x1000 to 0x1002 pass.
    if (handle < kFirstHandle || handle - kFirstHandle >= slots_.size()) return false;
    const OpenKeySlot& slot = slots_[handle - kFirstHandle];
    if (!slot.used) return false;
    *root = slot.root;
    *path = slot.path;
    return true;
}

// Follows `path` from the root and returns the last node, or the root itself for an empty path.
// Without `create` the first missing component ends the walk with null. With it, missing parents
// are added too: if only A exists, "A\B\C" adds B and C and sets `created`.
RegNode* SimRegistry::Walk(RegKeyHandle root, std::string_view path, bool create, bool* created) {
    RegNode* node = Root(root);
    if (created != nullptr) *created = false;
    if (node == nullptr) return nullptr;
    const bool complete = ForEachComponent(path, [&](std::string_view part) {
        auto it = node->subkeys.find(part);
        if (it == node->subkeys.end()) {
            if (!create) return false;
            // A name is inserted only when no spelling of it is found, so a key keeps the letter
            // case it was first created with.
            it = node->subkeys.emplace(std::string(part), RegNode{}).first;
            if (created != nullptr) *created = true;
        } else if (created != nullptr) {
            *created = false;
        }
        node = &it->second;
        return true;
    });
    return complete ? node : nullptr;
}

const RegNode* SimRegistry::Walk(RegKeyHandle root, std::string_view path) const {
    // With `create` false the walk changes nothing, so casting const away leaves the tree as it
    // was.
    return const_cast<SimRegistry*>(this)->Walk(root, path, false);
}

// Null covers both a bad or closed handle and a key deleted since it was opened. Callers report
// both as an invalid handle.
RegNode* SimRegistry::NodeOf(RegKeyHandle handle) {
    RegKeyHandle root = 0;
    std::string path;
    if (!Resolve(handle, &root, &path)) return nullptr;
    return Walk(root, path, false);
}

RegKeyHandle SimRegistry::NewHandle(RegKeyHandle root, std::string path) {
    // The first free slot is reused, so handle numbers return after a close: with slots 0 and 2 in
    // use, the next handle is 0x1001.
    auto it = std::find_if(slots_.begin(), slots_.end(), [](const OpenKeySlot& s) { return !s.used; });
    if (it == slots_.end()) it = slots_.insert(slots_.end(), OpenKeySlot{});
    it->used = true;
    it->root = root;
    it->path = std::move(path);
    return kFirstHandle + static_cast<RegKeyHandle>(it - slots_.begin());
}

// The access argument is ignored, so rights are not simulated. `key` is zeroed before any later
// failure.
std::uint32_t SimRegistry::OpenKey(RegKeyHandle parent, const char* subKey, std::uint32_t, RegKeyHandle* key) {
    Touch();
    if (key == nullptr) return kErrorInvalidParameter;
    *key = 0;
    RegKeyHandle root = 0;
    std::string base;
    if (!Resolve(parent, &root, &base)) return kErrorInvalidHandle;
    // A null or empty subkey opens the parent again under a second handle, which has to be closed
    // separately.
    std::string path = Join(base, subKey != nullptr ? subKey : "");
    if (Walk(root, path) == nullptr) return kErrorFileNotFound;
    *key = NewHandle(root, std::move(path));
    return kErrorSuccess;
}

std::uint32_t SimRegistry::CreateKey(RegKeyHandle parent, const char* subKey, std::uint32_t, RegKeyHandle* key,
                                     bool* created) {
    Touch();
    if (key == nullptr) return kErrorInvalidParameter;
    *key = 0;
    RegKeyHandle root = 0;
    std::string base;
    if (!Resolve(parent, &root, &base)) return kErrorInvalidHandle;
    std::string path = Join(base, subKey != nullptr ? subKey : "");
    bool isNew = false;
    if (Walk(root, path, true, &isNew) == nullptr) return kErrorInvalidParameter;
    // Written only on success; a failed call leaves the caller's `created` as it was.
    if (created != nullptr) *created = isNew;
    *key = NewHandle(root, std::move(path));
    return kErrorSuccess;
}

std::uint32_t SimRegistry::CloseKey(RegKeyHandle key) {
    Touch();
    // Predefined roots own no slot, so closing one succeeds and it stays usable.
    if (Root(key) != nullptr) return kErrorSuccess;
    if (key < kFirstHandle || key - kFirstHandle >= slots_.size() || !slots_[key - kFirstHandle].used) {
        return kErrorInvalidHandle;
    }
    // The slot is only marked free, not erased, because erasing it would shift the numbers of the
    // handles after it.
    slots_[key - kFirstHandle].used = false;
    return kErrorSuccess;
}

std::uint32_t SimRegistry::QueryValue(RegKeyHandle key, const char* name, std::uint32_t* type, void* data,
                                      std::uint32_t* size) {
    Touch();
    RegNode* node = NodeOf(key);
    if (node == nullptr) return kErrorInvalidHandle;
    // A null name means the unnamed default value, stored under the empty string.
    const auto it = node->values.find(std::string_view(name != nullptr ? name : ""));
    if (it == node->values.end()) return kErrorFileNotFound;
    const RegValue& value = it->second;
    if (type != nullptr) *type = value.type;
    const auto needed = static_cast<std::uint32_t>(value.data.size());
    // Null data asks only for the type and size.
    if (data == nullptr) {
        if (size != nullptr) *size = needed;
        return kErrorSuccess;
    }
    if (size == nullptr) return kErrorInvalidParameter;
    // Nothing is copied into a short buffer: for a 6-byte value and a size of 4, `size` becomes 6
    // and the caller can retry. The type has already been written by then.
    if (*size < needed) {
        *size = needed;
        return kErrorMoreData;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (needed != 0) std::memcpy(data, value.data.data(), needed);
    *size = needed;
    return kErrorSuccess;
}

std::uint32_t SimRegistry::SetValue(RegKeyHandle key, const char* name, std::uint32_t type, const void* data,
                                    std::uint32_t size) {
    Touch();
    RegNode* node = NodeOf(key);
    if (node == nullptr) return kErrorInvalidHandle;
    if (data == nullptr && size != 0) return kErrorInvalidParameter;
    const std::string_view valueName(name != nullptr ? name : "");
    // An empty `failWritesOf` makes every write fail, otherwise only the listed names do. This has
    // to come before the map is indexed below, or a failed write would leave an empty value
    // behind.
    if (failWritesWith != 0 && (failWritesOf.empty() || failWritesOf.contains(valueName))) return failWritesWith;
    RegValue& value = node->values[std::string(name != nullptr ? name : "")];
    value.type = type;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Replaces the old bytes completely; null data with size 0 stores an empty value.
    value.data.assign(bytes, bytes + size);
    return kErrorSuccess;
}

// The write failure settings are not consulted here, so a value can be deleted while writes are
// set to fail.
std::uint32_t SimRegistry::DeleteValue(RegKeyHandle key, const char* name) {
    Touch();
    RegNode* node = NodeOf(key);
    if (node == nullptr) return kErrorInvalidHandle;
    const auto it = node->values.find(std::string_view(name != nullptr ? name : ""));
    if (it == node->values.end()) return kErrorFileNotFound;
    node->values.erase(it);
    return kErrorSuccess;
}

std::uint32_t SimRegistry::DeleteTree(RegKeyHandle key, const char* subKey) {
    Touch();
    RegKeyHandle root = 0;
    std::string base;
    if (!Resolve(key, &root, &base)) return kErrorInvalidHandle;
    const std::string path = Join(base, subKey != nullptr ? subKey : "");
    // Splits off the last component because a node can only be erased from its parent's map:
    // "Software\Kelp\Display" gives the parent "Software\Kelp" and the leaf "Display".
    const std::size_t cut = path.rfind('\\');
    RegNode* parent = cut == std::string::npos ? Root(root) : Walk(root, std::string_view(path).substr(0, cut), false);
    const std::string_view leaf = cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);
    if (parent == nullptr) return kErrorFileNotFound;
    if (leaf.empty()) {
        // RegDeleteTree with no subkey empties the key itself.
        parent->subkeys.clear();
        parent->values.clear();
        return kErrorSuccess;
    }
    const auto it = parent->subkeys.find(leaf);
    if (it == parent->subkeys.end()) return kErrorFileNotFound;
    // Erasing the node drops everything below it. Handles open on those keys keep their slots and
    // still count as open, but NodeOf no longer finds their key.
    parent->subkeys.erase(it);
    return kErrorSuccess;
}

std::uint32_t SimRegistry::EnumSubKey(RegKeyHandle key, std::uint32_t index, std::string* name) {
    Touch();
    RegNode* node = NodeOf(key);
    if (node == nullptr) return kErrorInvalidHandle;
    // The index counts through the subkeys as they stand at this call, so adding or removing one
    // between calls shifts the ones after it.
    if (index >= node->subkeys.size()) return kErrorNoMoreItems;
    auto it = node->subkeys.begin();
    std::advance(it, index);
    if (name != nullptr) *name = it->first;
    return kErrorSuccess;
}

// Gives only the name, by position as in EnumSubKey; type and data come from QueryValue.
std::uint32_t SimRegistry::EnumValue(RegKeyHandle key, std::uint32_t index, std::string* name) {
    Touch();
    RegNode* node = NodeOf(key);
    if (node == nullptr) return kErrorInvalidHandle;
    if (index >= node->values.size()) return kErrorNoMoreItems;
    auto it = node->values.begin();
    std::advance(it, index);
    if (name != nullptr) *name = it->first;
    return kErrorSuccess;
}

// Writes straight into the tree, creating missing keys, without running the callback or honouring
// the write failure settings. A path with an unknown hive is ignored silently.
void SimRegistry::SetRaw(std::string_view path, const std::string& name, std::uint32_t type,
                         std::vector<std::uint8_t> data) {
    RegKeyHandle root = 0;
    std::string_view rest;
    if (!SplitRegistryPath(path, &root, &rest)) return;
    RegNode* node = Walk(root, rest, true);
    if (node == nullptr) return;
    node->values[name] = RegValue{type, std::move(data)};
}

void SimRegistry::SetDword(std::string_view path, const std::string& name, std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    SetRaw(path, name, kRegDword, std::move(bytes));
}

void SimRegistry::SetString(std::string_view path, const std::string& name, const std::string& value) {
    std::vector<std::uint8_t> bytes(value.begin(), value.end());
    // The terminator is part of the stored data, so "ab" takes 3 bytes and QueryValue reports that
    // size.
    bytes.push_back(0);
    SetRaw(path, name, kRegSz, std::move(bytes));
}

// The pointer leads into the tree itself and is valid only until the value or its key is removed.
const RegValue* SimRegistry::Find(std::string_view path, std::string_view name) const {
    RegKeyHandle root = 0;
    std::string_view rest;
    if (!SplitRegistryPath(path, &root, &rest)) return nullptr;
    const RegNode* node = Walk(root, rest);
    if (node == nullptr) return nullptr;
    const auto it = node->values.find(name);
    return it == node->values.end() ? nullptr : &it->second;
}

bool SimRegistry::KeyExists(std::string_view path) const {
    RegKeyHandle root = 0;
    std::string_view rest;
    return SplitRegistryPath(path, &root, &rest) && Walk(root, rest) != nullptr;
}

void SimRegistry::RemoveKey(std::string_view path) {
    RegKeyHandle root = 0;
    std::string_view rest;
    if (!SplitRegistryPath(path, &root, &rest)) return;
    // DeleteTree needs a null-terminated string, which a view does not promise. A bare hive name
    // gives an empty path here and empties the whole hive.
    std::string owned(rest);
    DeleteTree(root, owned.c_str());
}

std::size_t SimRegistry::OpenHandleCount() const noexcept {
    return static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [](const OpenKeySlot& s) { return s.used; }));
}

namespace {

std::string ToHex(const std::vector<std::uint8_t>& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : data) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// Reads pairs of digits and stops at the first bad pair, keeping the bytes before it. An odd last
// digit is dropped: "0a1" gives the single byte 0x0a.
std::vector<std::uint8_t> FromHex(const std::string& text) {
    std::vector<std::uint8_t> out;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = Lower(c);
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) break;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

void SaveNode(const RegNode& node, const std::string& path, nlohmann::json& out) {
    // A key that has subkeys but no values gets no entry, because loading its children's paths
    // creates it again. An empty leaf key must be written, or it would be lost.
    if (!node.values.empty() || node.subkeys.empty()) {
        nlohmann::json& values = out[path];
        values = nlohmann::json::object();
        for (const auto& [name, value] : node.values) {
            // Only well-formed values get the short number or string form. A DWORD of another
            // size, or a string without its terminator, goes out as type and hex so its exact
            // bytes survive.
            if (value.type == kRegDword && value.data.size() == 4) {
                std::uint32_t v = 0;
                std::memcpy(&v, value.data.data(), 4);
                values[name] = v;
            } else if (value.type == kRegSz && !value.data.empty() && value.data.back() == 0) {
                values[name] = std::string(value.data.begin(), value.data.end() - 1);
            } else {
                values[name] = {{"type", value.type}, {"hex", ToHex(value.data)}};
            }
        }
    }
    for (const auto& [name, child] : node.subkeys) SaveNode(child, path + "\\" + name, out);
}

}  // namespace

// Merges into the current trees: values of the same name are replaced and others stay. Entries
// with an unknown hive are skipped.
void SimRegistry::Load(const nlohmann::json& hives) {
    if (!hives.is_object()) return;
    for (const auto& [path, values] : hives.items()) {
        RegKeyHandle root = 0;
        std::string_view rest;
        if (!SplitRegistryPath(path, &root, &rest)) continue;
        RegNode* node = Walk(root, rest, true);
        if (node == nullptr || !values.is_object()) continue;
        for (const auto& [name, value] : values.items()) {
            if (value.is_number_unsigned() || value.is_number_integer()) {
                // Going through a signed 64-bit number lets both -1 and 4294967295 become
                // 0xFFFFFFFF.
                const auto v = static_cast<std::uint32_t>(value.get<std::int64_t>());
                std::vector<std::uint8_t> bytes(4);
                std::memcpy(bytes.data(), &v, 4);
                node->values[name] = RegValue{kRegDword, std::move(bytes)};
            } else if (value.is_string()) {
                const auto text = value.get<std::string>();
                std::vector<std::uint8_t> bytes(text.begin(), text.end());
                bytes.push_back(0);
                node->values[name] = RegValue{kRegSz, std::move(bytes)};
            } else if (value.is_object()) {
                // A missing type means binary and a missing hex means no bytes. Other JSON kinds,
                // such as null or arrays, match no branch and are skipped.
                node->values[name] = RegValue{value.value("type", kRegBinary), FromHex(value.value("hex", std::string()))};
            }
        }
    }
}

nlohmann::json SimRegistry::Save() const {
    nlohmann::json out = nlohmann::json::object();
    // Saved paths use the long hive names only, while Load also accepts the short ones.
    static constexpr struct {
        const char* name;
        RegKeyHandle key;
    } kHives[] = {{"HKEY_CLASSES_ROOT", kHkeyClassesRoot},
                  {"HKEY_CURRENT_USER", kHkeyCurrentUser},
                  {"HKEY_LOCAL_MACHINE", kHkeyLocalMachine}};
    for (const auto& hive : kHives) {
        for (const auto& [name, child] : Root(hive.key)->subkeys) {
            SaveNode(child, std::string(hive.name) + "\\" + name, out);
        }
    }
    return out;
}

}  // namespace kelp::sim
