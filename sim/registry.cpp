/*
 * Keeps a Windows-style registry in memory as three trees of keys, one for each supported hive,
 * and answers handle-based calls against them. The narrow and wide entry points run the call hook,
 * turn names into UTF-8 and pass them to shared workers; these resolve the handle to a node and
 * then walk the path from there. Open handles are slots that point straight at nodes, so code that
 * removes a key must first detach the slots that point into it. Changes made through handles pass
 * a counter that can make a chosen one fail before anything is touched. Access by full path, JSON
 * loading and saving, and copying from another registry bypass both the hook and that counter.
 */
#include "sim/registry.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace kelp::sim {

using namespace kelp::platform;

namespace {

// Slot i is handed out as 0x1000 + i, so the third slot is handle 0x1002. NodeOf and CloseKey
// subtract this base to get back to the slot.
constexpr RegKeyHandle kFirstHandle = 0x1000;
// The longest key name the registry holds, in UTF-16 units.
constexpr std::size_t kMaxKeyNameUnits = 255;
// What the registry answers a key name longer than that.
constexpr std::uint32_t kErrorKeyNameTooLong = kErrorInvalidParameter;

// Without the C locale: names are compared on every registry call, and the
// registry's own folding of ASCII letters does not depend on it.
constexpr char Lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Removes leading and trailing separators.
std::string_view Trim(std::string_view path) noexcept {
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return path;
}

// UTF-16 units of a UTF-8 name.
std::size_t Utf16Units(std::string_view utf8) noexcept {
    std::size_t units = 0;
    // Continuation bytes add nothing, so C3 A9 counts 1, while the four-byte F0 9F 98 80 counts 2
    // because its lead byte passes both tests. The length limit is therefore measured in UTF-16
    // units although names are stored as UTF-8.
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;   // a character starts here
        if ((byte & 0xF8) == 0xF0) ++units;   // beyond the BMP: a surrogate pair
    }
    return units;
}

// Calls `f` with each component of a '\' separated path; stops at the first
// error it returns.
template <typename F>
std::uint32_t ForEachComponent(std::string_view path, F&& f) {
    // A path that is empty or made only of separators has no components left here, so `f` is not
    // called and the result is success. Callers rely on this to let an empty path mean the key
    // itself.
    path = Trim(path);
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        const std::string_view part = path.substr(0, cut);
        // Doubled separators inside the path give empty parts, which are skipped: a\\b visits a
        // and then b.
        if (!part.empty()) {
            if (const std::uint32_t error = f(part); error != kErrorSuccess) return error;
        }
        // This must come before the line below: npos + 1 wraps to 0, which would remove nothing
        // and repeat the last component for ever.
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return kErrorSuccess;
}

// The key at `path` below `node`, created (with its parents) when `create`.
RegNode* Walk(RegNode* node, std::string_view path, bool create, bool* created, std::uint32_t* error) {
    // Cleared up front so that an empty path, which visits no component, reports that nothing was
    // created.
    if (created != nullptr) *created = false;
    if (node == nullptr) {
        if (error != nullptr) *error = kErrorInvalidHandle;
        return nullptr;
    }
    // The lambda moves `node` down one level per component. After an error `node` stands somewhere
    // along the path, which is why the result depends on `status`. Keys created before the failing
    // component stay in the tree.
    const std::uint32_t status = ForEachComponent(path, [&](std::string_view part) -> std::uint32_t {
        if (Utf16Units(part) > kMaxKeyNameUnits) return kErrorKeyNameTooLong;
        auto it = node->subkeys.find(part);
        if (it == node->subkeys.end()) {
            if (!create) return kErrorFileNotFound;
            // Open slots hold plain pointers to nodes, so the container of subkeys must leave its
            // existing elements in place when one is added.
            it = node->subkeys.emplace(std::string(part), RegNode{}).first;
            // The last component decides the flag. For a\b\c with only a present it goes false,
            // true, true; with the whole path present it ends false.
            if (created != nullptr) *created = true;
        } else if (created != nullptr) {
            *created = false;
        }
        node = &it->second;
        return kErrorSuccess;
    });
    if (error != nullptr) *error = status;
    return status == kErrorSuccess ? node : nullptr;
}

// Merges `from` into `into`: values replaced, subkeys merged.
void MergeTree(const RegNode& from, RegNode& into) {
    // Values and subkeys that exist only in `into` are kept. The loops read `from` while `into`
    // grows, so the two must not share nodes; CopyTreeW passes a separate copy for this reason.
    for (const auto& [name, value] : from.values) into.values[name] = value;
    for (const auto& [name, child] : from.subkeys) MergeTree(child, into.subkeys[name]);
}

// Gathers the addresses of a key and its descendants, so that Forget can check the slots in one
// pass instead of walking the tree once per slot.
void CollectTree(const RegNode& node, std::unordered_set<const RegNode*>& out) {
    out.insert(&node);
    for (const auto& [name, child] : node.subkeys) CollectTree(child, out);
}

// A null pointer becomes an empty string, which later stands for the key itself in a path and for
// the unnamed value in a value name.
std::string NarrowOf(const char16_t* text) {
    return text != nullptr ? Utf8FromUtf16(std::u16string_view(text)) : std::string();
}

}  // namespace

// Joins surrogate pairs into one code point before encoding it in one to four bytes. A surrogate
// without its partner does not fail the conversion; it becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // For D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
            // `i` keeps the low half from being read again as a lone surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            // The shift binds tighter than the OR, so 0xE9 gives 0xC0 | 3 = C3, followed by 0x80 |
            // 0x29 = A9.
            out.push_back(static_cast<char>(0xC0 | code >> 6));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | code >> 12));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | code >> 18));
            out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

// Reads the lead byte for the sequence length, then gathers six bits from each continuation byte.
// Malformed input yields replacement characters, not an error, so the caller gets no sign of it
// other than U+FFFD in the text.
std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that cannot start a sequence: a stray continuation byte or one
        // from F8 upwards.
        std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off by the end of the text is rejected here, before the loop below could
        // read past the end.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            code = code << 6 | (next & 0x3F);
        }
        if (!valid) {
            // Only one byte is skipped, so the byte after it gets its own chance to be a lead. C3
            // 41 becomes U+FFFD followed by A, and the A is not swallowed.
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        i += length;
        if (code >= 0x10000) {
            // Reverses the pair arithmetic: 0x1F600 - 0x10000 = 0xF600, whose top part 0x3D gives
            // D83D and whose low ten bits 0x200 give DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// Orders names with ASCII letters folded and other bytes compared as they are. Two names are equal
// when neither is less than the other, so Foo and FOO name the same entry, while accented letters
// that differ in case stay distinct.
bool CaseLess::operator()(std::string_view a, std::string_view b) const noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const char x = Lower(a[i]);
        const char y = Lower(b[i]);
        // Compared as unsigned so that the bytes of non-ASCII characters sort after ASCII whether
        // or not plain char is signed.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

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
        // The ordering is applied both ways round to test for equality without regard to case. The
        // size check comes first because it rules out most candidates cheaply.
        if (head.size() == hive.name.size() && !CaseLess{}(head, hive.name) && !CaseLess{}(hive.name, head)) {
            *root = hive.key;
            *rest = cut == std::string_view::npos ? std::string_view{} : Trim(full.substr(cut + 1));
            return true;
        }
    }
    return false;
}

SimRegistry::SimRegistry(std::function<void()> onCall) : onCall_(std::move(onCall)) {
    for (auto& hive : hives_) hive = std::make_unique<RegNode>();
}

// Handle-based calls run the hook on entry, before their arguments are checked, so calls that go
// on to fail trigger it too.
void SimRegistry::Touch() const {
    if (onCall_) onCall_();
}

// Restarts the count, so `at` is measured from this moment. The running total in mutations_ is not
// reset.
void SimRegistry::ArmFault(const RegistryFault& fault) noexcept {
    fault_ = fault;
    counted_ = 0;
    faultsFired_ = 0;
}

// Counts a change and decides whether it has to fail. With `at` = 3, the first two calls of the
// chosen kinds succeed and the third fails; the fourth succeeds again unless the fault is sticky.
// Callers ask before checking their arguments, so a call that would fail on a bad handle still
// uses up a count.
std::uint32_t SimRegistry::Mutation(RegMutation kind) noexcept {
    ++mutations_;
    // An `at` of 0 means no fault is armed. `kinds` is a bit mask, and calls outside it add to the
    // total but not to the count towards the fault.
    if (fault_.at == 0 || (fault_.kinds & static_cast<std::uint32_t>(kind)) == 0) return kErrorSuccess;
    ++counted_;
    if (counted_ == fault_.at || (fault_.sticky && counted_ > fault_.at)) {
        ++faultsFired_;
        return fault_.error;
    }
    return kErrorSuccess;
}

// Returns null for a handle that is not one of the three hives. NodeOf and CloseKey use that as
// their test for a predefined handle.
RegNode* SimRegistry::Root(RegKeyHandle root) const noexcept {
    switch (root) {
        case kHkeyClassesRoot: return hives_[0].get();
        case kHkeyCurrentUser: return hives_[1].get();
        case kHkeyLocalMachine: return hives_[2].get();
        default: return nullptr;
    }
}

// Resolves a handle to its node and, when asked, to the hive it was opened under. Callers must not
// keep the node past a change that could delete it, since only slots are told about deletions.
std::uint32_t SimRegistry::NodeOf(RegKeyHandle handle, RegNode** node, RegKeyHandle* root) const {
    *node = nullptr;
    if (RegNode* hive = Root(handle); hive != nullptr) {
        *node = hive;
        if (root != nullptr) *root = handle;
        return kErrorSuccess;
    }
    // The lower bound is tested first because the handle is unsigned and the subtraction would
    // wrap for smaller numbers.
    if (handle < kFirstHandle || handle - kFirstHandle >= slots_.size()) return kErrorInvalidHandle;
    const OpenKeySlot& slot = slots_[handle - kFirstHandle];
    if (!slot.used) return kErrorInvalidHandle;
    // The slot is still in use but its key has been deleted. This is kept apart from a closed or
    // unknown handle, which gives an invalid handle error.
    if (slot.node == nullptr) return kErrorKeyDeleted;
    *node = slot.node;
    if (root != nullptr) *root = slot.root;
    return kErrorSuccess;
}

// Takes the lowest free slot, so handle numbers come back into use. After opening 0x1000 to 0x1002
// and closing 0x1001, the next open returns 0x1001 again.
RegKeyHandle SimRegistry::NewHandle(RegKeyHandle root, RegNode* node) {
    auto it = std::find_if(slots_.begin(), slots_.end(), [](const OpenKeySlot& s) { return !s.used; });
    // The iterator from insert is used because growing the vector invalidates the old one.
    if (it == slots_.end()) it = slots_.insert(slots_.end(), OpenKeySlot{});
    it->used = true;
    it->root = root;
    it->node = node;
    return kFirstHandle + static_cast<RegKeyHandle>(it - slots_.begin());
}

// Detaches the handles open on a key or below it, leaving them in use but without a node. It must
// run before the key is erased: afterwards the tree can no longer be walked and the slots would
// point at freed memory.
void SimRegistry::Forget(const RegNode& node) {
    std::unordered_set<const RegNode*> gone;
    CollectTree(node, gone);
    for (OpenKeySlot& slot : slots_) {
        if (slot.used && gone.contains(slot.node)) slot.node = nullptr;
    }
}

// Splits a path into the node that holds its last component and that component's name: a\b\c gives
// the node of a\b and the leaf c. The leaf is not looked up, so it may not exist. An empty path
// gives the node itself and an empty leaf. `leaf` is a view into `path`, whose text must stay
// alive while it is used.
std::uint32_t SimRegistry::ParentOf(RegNode* node, std::string_view path, RegNode** parent,
                                    std::string_view* leaf) const {
    path = Trim(path);
    const std::size_t cut = path.rfind('\\');
    *leaf = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (cut == std::string_view::npos) {
        *parent = node;
        return kErrorSuccess;
    }
    std::uint32_t error = kErrorSuccess;
    *parent = Walk(node, path.substr(0, cut), false, nullptr, &error);
    return error;
}

// ---------------------------------------------------------------------------
// Keys

std::uint32_t SimRegistry::Open(RegKeyHandle parent, std::string_view subKey, RegKeyHandle* key) {
    if (key == nullptr) return kErrorInvalidParameter;
    *key = 0;
    RegNode* base = nullptr;
    RegKeyHandle root = 0;
    if (const std::uint32_t error = NodeOf(parent, &base, &root); error != kErrorSuccess) return error;
    std::uint32_t error = kErrorSuccess;
    // An empty path returns `base` itself, so opening with no subkey gives a second, independent
    // handle to the same key.
    RegNode* node = Walk(base, subKey, false, nullptr, &error);
    if (node == nullptr) return error;
    *key = NewHandle(root, node);
    return kErrorSuccess;
}

std::uint32_t SimRegistry::Create(RegKeyHandle parent, std::string_view subKey, RegKeyHandle* key, bool* created) {
    // An injected failure returns before `*key` is cleared, so the caller's handle variable keeps
    // its old content in that case.
    if (const std::uint32_t error = Mutation(RegMutation::CreateKey); error != kErrorSuccess) return error;
    if (key == nullptr) return kErrorInvalidParameter;
    *key = 0;
    RegNode* base = nullptr;
    RegKeyHandle root = 0;
    if (const std::uint32_t error = NodeOf(parent, &base, &root); error != kErrorSuccess) return error;
    // A name too long anywhere in the path creates nothing.
    std::uint32_t error = ForEachComponent(subKey, [](std::string_view part) {
        return Utf16Units(part) > kMaxKeyNameUnits ? kErrorKeyNameTooLong : kErrorSuccess;
    });
    if (error != kErrorSuccess) return error;
    bool isNew = false;
    // Walk creates keys as it goes down and does not undo them, which is why the whole path had
    // its lengths checked first.
    RegNode* node = Walk(base, subKey, true, &isNew, &error);
    if (node == nullptr) return error;
    if (created != nullptr) *created = isNew;
    *key = NewHandle(root, node);
    return kErrorSuccess;
}

// The unnamed access argument is ignored, so a handle opened for reading can also be used to
// write. A null subkey opens the parent again.
std::uint32_t SimRegistry::OpenKey(RegKeyHandle parent, const char* subKey, std::uint32_t, RegKeyHandle* key) {
    Touch();
    return Open(parent, subKey != nullptr ? std::string_view(subKey) : std::string_view(), key);
}

std::uint32_t SimRegistry::OpenKeyW(RegKeyHandle parent, const char16_t* subKey, std::uint32_t, RegKeyHandle* key) {
    Touch();
    // The converted name is a temporary that lives until Open returns, which is long enough
    // because Open stores no view of it.
    return Open(parent, NarrowOf(subKey), key);
}

std::uint32_t SimRegistry::CreateKey(RegKeyHandle parent, const char* subKey, std::uint32_t, RegKeyHandle* key,
                                     bool* created) {
    Touch();
    return Create(parent, subKey != nullptr ? std::string_view(subKey) : std::string_view(), key, created);
}

std::uint32_t SimRegistry::CreateKeyW(RegKeyHandle parent, const char16_t* subKey, std::uint32_t, RegKeyHandle* key,
                                      bool* created) {
    Touch();
    return Create(parent, NarrowOf(subKey), key, created);
}

std::uint32_t SimRegistry::CloseKey(RegKeyHandle key) {
    Touch();
    // Hive handles occupy no slot, so closing one succeeds and changes nothing; it can be used
    // again afterwards.
    if (Root(key) != nullptr) return kErrorSuccess;
    // Only `used` is tested, not the node, so a handle whose key was deleted can and must still be
    // closed to free its slot.
    if (key < kFirstHandle || key - kFirstHandle >= slots_.size() || !slots_[key - kFirstHandle].used) {
        return kErrorInvalidHandle;
    }
    slots_[key - kFirstHandle] = OpenKeySlot{};
    return kErrorSuccess;
}

// Removes the named key with everything below it, unlike DeleteKeyW, which refuses a key that
// still has subkeys. The whole tree counts as one mutation.
std::uint32_t SimRegistry::DeleteTree(RegKeyHandle key, const char* subKey) {
    Touch();
    if (const std::uint32_t error = Mutation(RegMutation::DeleteKey); error != kErrorSuccess) return error;
    RegNode* base = nullptr;
    if (const std::uint32_t error = NodeOf(key, &base); error != kErrorSuccess) return error;
    RegNode* parent = nullptr;
    std::string_view leaf;
    if (const std::uint32_t error = ParentOf(base, subKey != nullptr ? subKey : "", &parent, &leaf);
        error != kErrorSuccess) {
        return error;
    }
    if (leaf.empty()) {
        // RegDeleteTree with no subkey empties the key itself.
        for (const auto& [name, child] : parent->subkeys) Forget(child);
        // The key's own node survives, so handles to it keep working and simply find it empty;
        // only handles to its former descendants report a deleted key.
        parent->subkeys.clear();
        parent->values.clear();
        return kErrorSuccess;
    }
    const auto it = parent->subkeys.find(leaf);
    if (it == parent->subkeys.end()) return kErrorFileNotFound;
    Forget(it->second);
    parent->subkeys.erase(it);
    return kErrorSuccess;
}

std::uint32_t SimRegistry::DeleteKeyW(RegKeyHandle key, const char16_t* subKey) {
    Touch();
    if (const std::uint32_t error = Mutation(RegMutation::DeleteKey); error != kErrorSuccess) return error;
    RegNode* base = nullptr;
    if (const std::uint32_t error = NodeOf(key, &base); error != kErrorSuccess) return error;
    // Kept in a local variable because `leaf` will point into its text until the end of the call.
    const std::string path = NarrowOf(subKey);
    RegNode* parent = nullptr;
    std::string_view leaf;
    if (const std::uint32_t error = ParentOf(base, path, &parent, &leaf); error != kErrorSuccess) return error;
    if (leaf.empty()) return kErrorInvalidParameter;
    if (Utf16Units(leaf) > kMaxKeyNameUnits) return kErrorKeyNameTooLong;
    const auto it = parent->subkeys.find(leaf);
    if (it == parent->subkeys.end()) return kErrorFileNotFound;
    // Only subkeys block the deletion; the key's values go with it.
    if (!it->second.subkeys.empty()) return kErrorAccessDenied;
    Forget(it->second);
    parent->subkeys.erase(it);
    return kErrorSuccess;
}

// Renames a key in place below its parent. `subKey` may be a path, but the new name must be a
// single component, so this cannot move a key to another parent.
std::uint32_t SimRegistry::RenameKeyW(RegKeyHandle key, const char16_t* subKey, const char16_t* newName) {
    Touch();
    if (const std::uint32_t error = Mutation(RegMutation::RenameKey); error != kErrorSuccess) return error;
    RegNode* base = nullptr;
    if (const std::uint32_t error = NodeOf(key, &base); error != kErrorSuccess) return error;
    const std::string path = NarrowOf(subKey);
    const std::string name = NarrowOf(newName);
    if (name.empty() || name.find('\\') != std::string::npos) return kErrorInvalidParameter;
    if (Utf16Units(name) > kMaxKeyNameUnits) return kErrorKeyNameTooLong;
    RegNode* parent = nullptr;
    std::string_view leaf;
    if (const std::uint32_t error = ParentOf(base, path, &parent, &leaf); error != kErrorSuccess) return error;
    // Renaming a key through its own handle needs its parent, which a handle
    // does not know here; the service always names the key below its parent.
    if (leaf.empty()) return kErrorInvalidParameter;
    const auto it = parent->subkeys.find(leaf);
    if (it == parent->subkeys.end()) return kErrorFileNotFound;
    const auto taken = parent->subkeys.find(name);
    // Finding the key itself under the new name is no conflict, which lets through a rename to an
    // equal name, such as one that differs only in case.
    if (taken != parent->subkeys.end() && taken != it) return kErrorAccessDenied;
    // The node moves as it is, so open handles to it and below stay valid.
    auto moved = parent->subkeys.extract(it);
    // The name is changed while the node is outside the map, since its position there depends on
    // it.
    moved.key() = name;
    parent->subkeys.insert(std::move(moved));
    return kErrorSuccess;
}

// Merges the contents of the source into the destination key. The source's own name is not added
// there, and what the destination already holds is kept unless a value of the same name replaces
// it.
std::uint32_t SimRegistry::CopyTreeW(RegKeyHandle source, const char16_t* subKey, RegKeyHandle destination) {
    Touch();
    if (const std::uint32_t error = Mutation(RegMutation::CopyTree); error != kErrorSuccess) return error;
    RegNode* from = nullptr;
    if (const std::uint32_t error = NodeOf(source, &from); error != kErrorSuccess) return error;
    RegNode* into = nullptr;
    if (const std::uint32_t error = NodeOf(destination, &into); error != kErrorSuccess) return error;
    std::uint32_t error = kErrorSuccess;
    from = Walk(from, NarrowOf(subKey), false, nullptr, &error);
    if (from == nullptr) return error;
    // Through a copy: the destination may lie below the source.
    const RegNode copy = *from;
    // When A is copied into its own subkey A\B, the copy still shows B as it was, so only one
    // level A\B\B is added. Reading the live tree would keep meeting the keys just added and never
    // end.
    MergeTree(copy, *into);
    return kErrorSuccess;
}

std::uint32_t SimRegistry::EnumSubKey(RegKeyHandle key, std::uint32_t index, std::string* name) {
    Touch();
    RegNode* node = nullptr;
    if (const std::uint32_t error = NodeOf(key, &node); error != kErrorSuccess) return error;
    if (index >= node->subkeys.size()) return kErrorNoMoreItems;
    auto it = node->subkeys.begin();
    // The position is counted from the start on each call. Deleting a subkey moves the later ones
    // down by one, so a loop that deletes and then raises the index skips a name.
    std::advance(it, index);
    if (name != nullptr) *name = it->first;
    return kErrorSuccess;
}

std::uint32_t SimRegistry::EnumSubKeyW(RegKeyHandle key, std::uint32_t index, std::u16string* name) {
    std::string narrow;
    // EnumSubKey already runs the call hook, so there is no Touch here; adding one would run it
    // twice for one call.
    const std::uint32_t error = EnumSubKey(key, index, &narrow);
    if (error == kErrorSuccess && name != nullptr) *name = Utf16FromUtf8(narrow);
    return error;
}

std::uint32_t SimRegistry::QuerySubKeyCount(RegKeyHandle key, std::uint32_t* count) {
    Touch();
    RegNode* node = nullptr;
    if (const std::uint32_t error = NodeOf(key, &node); error != kErrorSuccess) return error;
    if (count != nullptr) *count = static_cast<std::uint32_t>(node->subkeys.size());
    return kErrorSuccess;
}

// ---------------------------------------------------------------------------
// Values

std::uint32_t SimRegistry::Query(RegKeyHandle key, std::string_view name, std::uint32_t* type, void* data,
                                 std::uint32_t* size) {
    RegNode* node = nullptr;
    if (const std::uint32_t error = NodeOf(key, &node); error != kErrorSuccess) return error;
    const auto it = node->values.find(name);
    if (it == node->values.end()) return kErrorFileNotFound;
    const RegValue& value = it->second;
    // The type is reported before the buffer is looked at, so the caller gets it even when the
    // call ends with a size query or too small a buffer.
    if (type != nullptr) *type = value.type;
    const auto needed = static_cast<std::uint32_t>(value.data.size());
    // No buffer means the caller only asks for the size, or just whether the value exists when
    // `size` is null too.
    if (data == nullptr) {
        if (size != nullptr) *size = needed;
        return kErrorSuccess;
    }
    if (size == nullptr) return kErrorInvalidParameter;
    // For a 10-byte value and a 4-byte buffer nothing is copied; `*size` becomes 10 and the caller
    // can retry with enough room.
    if (*size < needed) {
        *size = needed;
        return kErrorMoreData;
    }
    // An empty value may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (needed != 0) std::memcpy(data, value.data.data(), needed);
    *size = needed;
    return kErrorSuccess;
}

std::uint32_t SimRegistry::QueryValue(RegKeyHandle key, const char* name, std::uint32_t* type, void* data,
                                      std::uint32_t* size) {
    Touch();
    return Query(key, name != nullptr ? std::string_view(name) : std::string_view(), type, data, size);
}

std::uint32_t SimRegistry::QueryValueW(RegKeyHandle key, const char16_t* name, std::uint32_t* type, void* data,
                                       std::uint32_t* size) {
    Touch();
    // Only the name is converted. The value's bytes are returned exactly as stored, as they are in
    // the narrow form.
    return Query(key, NarrowOf(name), type, data, size);
}

std::uint32_t SimRegistry::Set(RegKeyHandle key, std::string_view name, std::uint32_t type, const void* data,
                               std::uint32_t size) {
    if (const std::uint32_t error = Mutation(RegMutation::SetValue); error != kErrorSuccess) return error;
    RegNode* node = nullptr;
    if (const std::uint32_t error = NodeOf(key, &node); error != kErrorSuccess) return error;
    if (data == nullptr && size != 0) return kErrorInvalidParameter;
    // A second way to make writes fail, chosen by value name and not by count; an empty set means
    // it applies to every name. It does not add to faultsFired_, and it acts before the value is
    // created or changed.
    if (failWritesWith != 0 && (failWritesOf.empty() || failWritesOf.contains(name))) return failWritesWith;
    auto it = node->values.find(name);
    if (it == node->values.end()) it = node->values.emplace(std::string(name), RegValue{}).first;
    RegValue& value = it->second;
    value.type = type;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // A null pointer reaches this line only with size 0, which leaves the value present but empty.
    value.data.assign(bytes, bytes + size);
    return kErrorSuccess;
}

std::uint32_t SimRegistry::SetValue(RegKeyHandle key, const char* name, std::uint32_t type, const void* data,
                                    std::uint32_t size) {
    Touch();
    return Set(key, name != nullptr ? std::string_view(name) : std::string_view(), type, data, size);
}

std::uint32_t SimRegistry::SetValueW(RegKeyHandle key, const char16_t* name, std::uint32_t type, const void* data,
                                     std::uint32_t size) {
    Touch();
    return Set(key, NarrowOf(name), type, data, size);
}

std::uint32_t SimRegistry::DeleteValue(RegKeyHandle key, const char* name) {
    Touch();
    if (const std::uint32_t error = Mutation(RegMutation::DeleteValue); error != kErrorSuccess) return error;
    RegNode* node = nullptr;
    if (const std::uint32_t error = NodeOf(key, &node); error != kErrorSuccess) return error;
    // A null name means the unnamed value, the same entry that an empty name finds.
    const auto it = node->values.find(std::string_view(name != nullptr ? name : ""));
    if (it == node->values.end()) return kErrorFileNotFound;
    node->values.erase(it);
    return kErrorSuccess;
}

std::uint32_t SimRegistry::EnumValue(RegKeyHandle key, std::uint32_t index, std::string* name) {
    Touch();
    RegNode* node = nullptr;
    if (const std::uint32_t error = NodeOf(key, &node); error != kErrorSuccess) return error;
    if (index >= node->values.size()) return kErrorNoMoreItems;
    auto it = node->values.begin();
    std::advance(it, index);
    if (name != nullptr) *name = it->first;
    return kErrorSuccess;
}

// ---------------------------------------------------------------------------
// Direct access

void SimRegistry::SetRaw(std::string_view path, const std::string& name, std::uint32_t type,
                         std::vector<std::uint8_t> data) {
    RegKeyHandle root = 0;
    std::string_view rest;
    if (!SplitRegistryPath(path, &root, &rest)) return;
    // Missing keys along the path are created. An unknown hive or too long a key name makes the
    // call do nothing to the value, without telling the caller.
    RegNode* node = Walk(Root(root), rest, true, nullptr, nullptr);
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
    // The terminator is part of the stored data, so abc takes 4 bytes. SaveNode looks for it when
    // deciding whether to write the value as plain text.
    bytes.push_back(0);
    SetRaw(path, name, kRegSz, std::move(bytes));
}

// Returns a pointer into the live tree, or null for an unknown hive or a missing key. It is valid
// only until the key is removed or the contents are replaced.
const RegNode* SimRegistry::FindKey(std::string_view path) const {
    RegKeyHandle root = 0;
    std::string_view rest;
    if (!SplitRegistryPath(path, &root, &rest)) return nullptr;
    return Walk(Root(root), rest, false, nullptr, nullptr);
}

const RegValue* SimRegistry::Find(std::string_view path, std::string_view name) const {
    const RegNode* node = FindKey(path);
    if (node == nullptr) return nullptr;
    const auto it = node->values.find(name);
    return it == node->values.end() ? nullptr : &it->second;
}

bool SimRegistry::KeyExists(std::string_view path) const { return FindKey(path) != nullptr; }

void SimRegistry::RemoveKey(std::string_view path) {
    RegKeyHandle root = 0;
    std::string_view rest;
    // A path that names just a hive is refused, since the hive roots must exist for as long as the
    // registry does.
    if (!SplitRegistryPath(path, &root, &rest) || Trim(rest).empty()) return;
    RegNode* parent = nullptr;
    std::string_view leaf;
    if (ParentOf(Root(root), rest, &parent, &leaf) != kErrorSuccess) return;
    const auto it = parent->subkeys.find(leaf);
    if (it == parent->subkeys.end()) return;
    Forget(it->second);
    parent->subkeys.erase(it);
}

void SimRegistry::RemoveValue(std::string_view path, std::string_view name) {
    // The node itself is not const; FindKey only returns it that way, so writing through the cast
    // is allowed.
    if (RegNode* node = const_cast<RegNode*>(FindKey(path)); node != nullptr) {
        if (const auto it = node->values.find(name); it != node->values.end()) node->values.erase(it);
    }
}

namespace {

// Pairs each key of `from` with the same key of `to`, a copy of it.
void PairNodes(const RegNode& from, RegNode& to, std::map<const RegNode*, RegNode*>& pairs) {
    pairs.emplace(&from, &to);
    // A copied map lists its entries in the same order as the original, so both can be walked in
    // step without lookups. This holds only while neither tree has changed since the copy.
    auto copy = to.subkeys.begin();
    for (const auto& [name, child] : from.subkeys) {
        PairNodes(child, copy->second, pairs);
        ++copy;
    }
}

}  // namespace

void SimRegistry::CopyContentsFrom(const SimRegistry& other) {
    if (this == &other) return;
    // Assigns into the existing root nodes instead of replacing them, so their addresses stay the
    // same and only the contents change.
    for (std::size_t i = 0; i < hives_.size(); ++i) *hives_[i] = *other.hives_[i];
    // The slots are copied position by position, so handle numbers issued by the other registry
    // stay valid here. Their node pointers still lead into the other tree until the block below
    // replaces them.
    slots_ = other.slots_;
    const bool open = std::any_of(slots_.begin(), slots_.end(),
                                  [](const OpenKeySlot& slot) { return slot.used && slot.node != nullptr; });
    // Pairing visits every key of both trees, so it is skipped when no slot points at a node.
    if (open) {
        // An open handle names a key of the other tree: give it the copy.
        std::map<const RegNode*, RegNode*> pairs;
        for (std::size_t i = 0; i < hives_.size(); ++i) PairNodes(*other.hives_[i], *hives_[i], pairs);
        for (OpenKeySlot& slot : slots_) {
            // A free slot or one whose key was deleted has no node to translate and keeps its
            // state.
            if (slot.node == nullptr) continue;
            const auto it = pairs.find(slot.node);
            slot.node = it != pairs.end() ? it->second : nullptr;
        }
    }
    // The fault settings and their counters come along, so an armed fault continues from the same
    // count. The call hook is not copied; this registry keeps its own.
    failWritesWith = other.failWritesWith;
    failWritesOf = other.failWritesOf;
    fault_ = other.fault_;
    counted_ = other.counted_;
    mutations_ = other.mutations_;
    faultsFired_ = other.faultsFired_;
}

std::size_t SimRegistry::OpenHandleCount() const noexcept {
    // Handles to deleted keys are included, because their slots stay in use until they are closed.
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

std::vector<std::uint8_t> FromHex(const std::string& text) {
    std::vector<std::uint8_t> out;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Reads whole pairs and stops at the first one that is not hexadecimal, keeping the bytes
    // before it. For 0aFf3 the result is 0A FF, and the odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) break;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

void SaveNode(const RegNode& node, const std::string& path, nlohmann::json& out) {
    // A key that has subkeys but no values gets no entry, because loading a deeper path creates it
    // again. A key with neither is written as an empty object, as nothing else would record it.
    if (!node.values.empty() || node.subkeys.empty()) {
        nlohmann::json& values = out[path];
        values = nlohmann::json::object();
        for (const auto& [name, value] : node.values) {
            // The short forms are used only when they lose nothing. A DWORD value whose data is
            // not 4 bytes long, or a string without a terminator, falls through to the type and
            // hex form.
            if (value.type == kRegDword && value.data.size() == 4) {
                std::uint32_t v = 0;
                std::memcpy(&v, value.data.data(), 4);
                values[name] = v;
            } else if (value.type == kRegSz && !value.data.empty() && value.data.back() == 0) {
                // Leaves out the terminator, which Load adds back when it reads a plain string.
                values[name] = std::string(value.data.begin(), value.data.end() - 1);
            } else {
                values[name] = {{"type", value.type}, {"hex", ToHex(value.data)}};
            }
        }
    }
    for (const auto& [name, child] : node.subkeys) SaveNode(child, path + "\\" + name, out);
}

}  // namespace

// Adds to the present contents without clearing them: values of the same name are replaced and
// others stay. Entries that are not understood, such as an unknown hive or a value of another JSON
// kind, are skipped.
void SimRegistry::Load(const nlohmann::json& hives) {
    if (!hives.is_object()) return;
    for (const auto& [path, values] : hives.items()) {
        RegKeyHandle root = 0;
        std::string_view rest;
        if (!SplitRegistryPath(path, &root, &rest)) continue;
        // The key is created before its values are examined, so an empty object is enough to make
        // a key exist.
        RegNode* node = Walk(Root(root), rest, true, nullptr, nullptr);
        if (node == nullptr || !values.is_object()) continue;
        for (const auto& [name, value] : values.items()) {
            if (value.is_number_unsigned() || value.is_number_integer()) {
                // Going through a signed 64-bit number accepts both spellings of the same bits: -1
                // and 4294967295 are each stored as 0xFFFFFFFF.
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
                // Without a type the value counts as binary, and without hex digits it is stored
                // empty.
                node->values[name] = RegValue{value.value("type", kRegBinary), FromHex(value.value("hex", std::string()))};
            }
        }
    }
}

// Writes a flat object of full key paths, the same form Load reads, instead of nested objects. The
// hives are written under their long names, which SplitRegistryPath recognises when the state is
// loaded again.
nlohmann::json SimRegistry::Save() const {
    nlohmann::json out = nlohmann::json::object();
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
