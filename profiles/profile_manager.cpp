#include "profiles/profile_manager.h"

#include "platform/ole.h"
#include "profiles/display_profiles.h"
#include "profiles/media_profiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace kelp::profiles {

using namespace kelp::platform;

namespace {

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

constexpr char16_t FoldCase(char16_t c) noexcept { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Scratch keys sit beside the profiles while a save or rename is under way;
// they are gone again when it returns.
constexpr char16_t kScratchPrefix[] = u"~kelpdev scratch ";

std::u16string ScratchName(std::uint32_t serial) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::u16string name = kScratchPrefix;
    for (int shift = 28; shift >= 0; shift -= 4) name.push_back(static_cast<char16_t>(kDigits[(serial >> shift) & 15]));
    return name;
}

bool Exists(Registry& registry, RegKeyHandle parent, const std::u16string& name) {
    RegKeyHandle key = 0;
    if (registry.OpenKeyW(parent, name.c_str(), kKeyRead, &key) != kErrorSuccess) return false;
    registry.CloseKey(key);
    return true;
}

// Deletes a key the service made (profile keys hold values only); a second
// try for a registry that refused the first, since a scratch key must not
// stay behind.
void DropKey(Registry& registry, RegKeyHandle parent, const std::u16string& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::uint32_t error = registry.DeleteKeyW(parent, name.c_str());
        if (error == kErrorSuccess || error == kErrorFileNotFound) return;
    }
}

class ScopedKey {
public:
    ScopedKey(Registry& registry, RegKeyHandle key) noexcept : registry_(registry), key_(key) {}
    ~ScopedKey() {
        if (key_ != 0) registry_.CloseKey(key_);
    }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    RegKeyHandle get() const noexcept { return key_; }
    void Close() noexcept {
        if (key_ != 0) registry_.CloseKey(key_);
        key_ = 0;
    }

private:
    Registry& registry_;
    RegKeyHandle key_;
};

}  // namespace

NameCheck CheckProfileName(const char16_t (&field)[kOvoProfileNameUnits]) noexcept {
    if (field[0] == 0) return NameCheck::Empty;
    const char16_t* end = std::find(field, field + kOvoProfileNameUnits, u'\0');
    if (end == field + kOvoProfileNameUnits) return NameCheck::Unfit;
    return std::find(field, end, u'\\') == end ? NameCheck::Ok : NameCheck::Unfit;
}

std::u16string_view ProfileName(const char16_t (&field)[kOvoProfileNameUnits]) noexcept {
    const char16_t* end = std::find(field, field + kOvoProfileNameUnits, u'\0');
    return std::u16string_view(field, static_cast<std::size_t>(end - field));
}

void SetProfileName(char16_t (&field)[kOvoProfileNameUnits], std::u16string_view name) noexcept {
    const std::size_t units = std::min(name.size(), kOvoProfileNameUnits - 1);
    std::copy_n(name.data(), units, field);
    field[units] = 0;
}

bool SameKeyName(std::u16string_view a, std::u16string_view b) noexcept {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

// ---------------------------------------------------------------------------

CProfileManager::CProfileManager(const driver::Context& ctx, std::uint32_t type, const char* rootKey)
    : ctx_(ctx), type_(type), rootKey_(rootKey), rootKeyWide_(Widen(rootKey)) {
    // The user's root is there from the first manager on; a registry that
    // refuses it refuses the saves later, which report it.
    RegKeyHandle key = 0;
    if (registry().CreateKey(kHkeyCurrentUser, rootKey_.c_str(), kKeyReadWrite, &key, nullptr) == kErrorSuccess) {
        registry().CloseKey(key);
    }
}

CProfileManager::~CProfileManager() = default;

std::u16string CProfileManager::ProfilePath(std::u16string_view name) const {
    std::u16string path = rootKeyWide_;
    path.push_back(u'\\');
    path.append(name);
    return path;
}

void CProfileManager::ReportError(std::string_view method, HRESULT hr, OVO_PROFILE_DATA& block) {
    const std::string text = ctx_.platform().systemInfo().FormatError(static_cast<std::uint32_t>(hr));
    std::string line(method);
    line.append(" failed with error ").append(text);
    block.header.ErrorOccured = 1;
    block.header.LastSystemErrorVal = ctx_.platform().thread().GetLastError();
    std::u16string message = Widen(method);
    message.push_back(u' ');
    // The system text is ANSI; its bytes beyond ASCII are taken as Latin-1.
    for (const char c : line) message.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    // A request may report twice (its check, then the operation): the last
    // report stands, and the earlier text is not leaked.
    if (block.header.ExtendedErrorBstr != nullptr) SysFreeString(block.header.ExtendedErrorBstr);
    block.header.ExtendedErrorBstr = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(message.data()),
                                                       static_cast<UINT>(message.size()));
}

HRESULT CProfileManager::Check(OVO_PROFILE_DATA& block) {
    block.profileType = type_;
    if (CheckProfileName(block.name) != NameCheck::Ok) {
        MarkFailed(block, OVOERROR_INVALID_PARAMETER);
        Report("CheckError", E_INVALIDARG, block);
        return E_FAIL;
    }
    const std::uint32_t preference = Preference(block);
    switch (block.operation) {
    case OVO_PROFILE_GET:
        if (preference != OVO_PROFILE_SYSTEM && preference != OVO_PROFILE_USER) break;
        hive_ = preference == OVO_PROFILE_SYSTEM ? kHkeyLocalMachine : kHkeyCurrentUser;
        block.header.ErrorOccured = 0;
        return S_OK;
    case OVO_PROFILE_SAVE_NEW:
    case OVO_PROFILE_RENAME:
    case OVO_PROFILE_DELETE:
    case OVO_PROFILE_SAVE_OVER:
        // System profiles are only ever read.
        if (preference != OVO_PROFILE_USER) break;
        hive_ = kHkeyCurrentUser;
        block.header.ErrorOccured = 0;
        return S_OK;
    default:
        MarkFailed(block, OVOERROR_INVALID_PARAMETER);
        Report("CheckError", E_FAIL, block);
        return E_FAIL;
    }
    MarkFailed(block, OVOERROR_INVALID_PARAMETER);
    return E_FAIL;
}

HRESULT CProfileManager::Save(OVO_PROFILE_DATA& block) {
    if (const HRESULT hr = CheckError(block); FAILED(hr)) return hr;
    if (block.operation != OVO_PROFILE_SAVE_NEW && block.operation != OVO_PROFILE_SAVE_OVER) {
        block.header.ErrorOccured = 1;
        Report("SetProfile", E_INVALIDARG, block);
        return E_INVALIDARG;
    }
    // Saving as new and saving over both replace a profile of that name.
    return SaveWhole(block, ProfileName(block.name));
}

HRESULT CProfileManager::Get(OVO_PROFILE_DATA& block) {
    if (FAILED(CheckError(block))) {
        MarkFailed(block, OVOERROR_REGISTRY);
        Report("GetProfile", E_FAIL, block);
        return E_FAIL;
    }
    if (FAILED(ReadProfile(block))) {
        MarkFailed(block, OVOERROR_REGISTRY);
        return E_FAIL;
    }
    block.header.ErrorOccured = 0;
    return S_OK;
}

HRESULT CProfileManager::Delete(OVO_PROFILE_DATA& block) {
    if (const HRESULT hr = CheckError(block); FAILED(hr)) return hr;
    RegKeyHandle root = 0;
    if (registry().OpenKey(hive_, rootKey_.c_str(), kKeyReadWrite, &root) != kErrorSuccess) return S_OK;
    ScopedKey scope(registry(), root);
    const std::u16string name(ProfileName(block.name));
    if (registry().DeleteKeyW(root, name.c_str()) != kErrorSuccess) {
        MarkFailed(block, OVOERROR_INVALID_PARAMETER);
        Report("DeleteProfile", E_FAIL, block);
        return E_FAIL;
    }
    block.header.ErrorOccured = 0;
    return S_OK;
}

HRESULT CProfileManager::Rename(OVO_PROFILE_DATA& block, std::u16string_view newName) {
    if (const HRESULT hr = CheckError(block); FAILED(hr)) return hr;
    auto refuse = [&] {
        MarkFailed(block, OVOERROR_INVALID_PARAMETER);
        Report("RenameProfile", E_FAIL, block);
        return E_FAIL;
    };
    // The new name is checked before anything is touched: an empty one,
    // one with "\" or one that does not fit changes nothing.
    {
        char16_t field[kOvoProfileNameUnits] = {};
        const std::size_t units = std::min(newName.size(), kOvoProfileNameUnits);
        std::copy_n(newName.data(), units, field);
        if (newName.size() >= kOvoProfileNameUnits || CheckProfileName(field) != NameCheck::Ok) return refuse();
    }
    const std::u16string oldName(ProfileName(block.name));
    if (!Exists(registry(), hive_, ProfilePath(oldName))) return refuse();

    if (FAILED(ReadProfile(block))) {
        block.header.ErrorOccured = 1;
        return E_FAIL;
    }
    // The profile is written whole under the new name (replacing a profile
    // already there only once it is complete) before the old one goes, so a
    // failure at any step leaves the old profile, and the one the new name
    // had, as they were.
    SetProfileName(block.name, newName);
    std::u16string replaced;
    const HRESULT written = SaveWhole(block, newName, &replaced);
    SetProfileName(block.name, oldName);
    if (FAILED(written)) {
        block.header.ErrorOccured = 1;
        return E_FAIL;
    }
    const std::u16string renamed(newName);
    // A change of case only: the key has its new name already, and the
    // profile kept aside is the old one.
    if (SameKeyName(oldName, newName)) {
        SettleAside(renamed, replaced, false);
        return S_OK;
    }
    // The profile the new name had is dropped only once the old name is
    // gone; until then the rename can still be taken back whole.
    const bool deleted = SUCCEEDED(DeleteProfile(block)) && !Exists(registry(), hive_, ProfilePath(oldName));
    SettleAside(renamed, replaced, !deleted);
    if (!deleted) {
        block.header.ErrorOccured = 1;
        return E_FAIL;
    }
    return S_OK;
}

void CProfileManager::SettleAside(const std::u16string& name, const std::u16string& aside, bool restore) {
    // A second try, as for every scratch key: none must stay behind.
    RegKeyHandle rootHandle = 0;
    if (registry().OpenKey(hive_, rootKey_.c_str(), kKeyReadWrite, &rootHandle) != kErrorSuccess &&
        registry().OpenKey(hive_, rootKey_.c_str(), kKeyReadWrite, &rootHandle) != kErrorSuccess) {
        return;
    }
    ScopedKey root(registry(), rootHandle);
    if (restore) {
        DropKey(registry(), root.get(), name);
        if (!aside.empty()) MoveKey(root.get(), aside, name);
    } else if (!aside.empty()) {
        DropKey(registry(), root.get(), aside);
    }
}

HRESULT CProfileManager::List(RegKeyHandle hive, std::uint32_t access, SAFEARRAY** out) {
    RegKeyHandle root = 0;
    if (registry().OpenKey(hive, rootKey_.c_str(), access, &root) != kErrorSuccess) return S_OK;
    ScopedKey scope(registry(), root);
    std::uint32_t count = 0;
    registry().QuerySubKeyCount(root, &count);
    std::vector<std::u16string> names;
    for (std::uint32_t index = 0; index < count; ++index) {
        std::u16string name;
        // A name the registry cannot give is skipped, not the rest.
        if (registry().EnumSubKeyW(root, index, &name) == kErrorSuccess) names.push_back(std::move(name));
    }
    if (names.empty()) return S_OK;
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
    if (array == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < names.size(); ++i) {
        BSTR copy = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(names[i].data()),
                                      static_cast<UINT>(names[i].size()));
        LONG index = static_cast<LONG>(i);
        const HRESULT put = copy == nullptr ? E_OUTOFMEMORY : SafeArrayPutElement(array, &index, copy);
        SysFreeString(copy);  // the array holds its own copy
        if (FAILED(put)) {
            SafeArrayDestroy(array);
            return E_OUTOFMEMORY;
        }
    }
    *out = array;
    return S_OK;
}

HRESULT CProfileManager::Enumerate(SAFEARRAY** userNames, SAFEARRAY** systemNames, const GUID& mode) {
    if (!(mode == GUID{}) || userNames == nullptr || systemNames == nullptr) return S_OK;
    SAFEARRAY* user = nullptr;
    SAFEARRAY* system = nullptr;
    if (const HRESULT hr = List(kHkeyCurrentUser, kKeyReadWrite, &user); FAILED(hr)) return hr;
    if (const HRESULT hr = List(kHkeyLocalMachine, kKeyRead, &system); FAILED(hr)) {
        if (user != nullptr) SafeArrayDestroy(user);
        return hr;
    }
    if (user != nullptr) *userNames = user;
    if (system != nullptr) *systemNames = system;
    return S_OK;
}

std::u16string CProfileManager::FreeScratchName(RegKeyHandle parent) {
    // Another request (of this process or another) may be saving too.
    static std::atomic<std::uint32_t> serial{0};
    const auto salt = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this) >> 4);
    std::u16string name;
    do {
        name = ScratchName(salt * 2654435761u + serial.fetch_add(1));
    } while (Exists(registry(), parent, name));
    return name;
}

std::uint32_t CProfileManager::CreateScratchKey(RegKeyHandle parent, std::u16string* name, RegKeyHandle* key) {
    std::uint32_t error = kErrorAlreadyExists;
    for (int attempt = 0; attempt < 8; ++attempt) {
        *name = FreeScratchName(parent);
        bool created = false;
        error = registry().CreateKeyW(parent, name->c_str(), kKeyReadWrite, key, &created);
        if (error != kErrorSuccess) return error;
        if (created) return kErrorSuccess;
        // Taken between the look and the create: never someone else's key.
        registry().CloseKey(*key);
        *key = 0;
        error = kErrorAlreadyExists;
    }
    return error;
}

std::uint32_t CProfileManager::MoveKey(RegKeyHandle parent, const std::u16string& from, const std::u16string& to) {
    if (registry().RenameKeyW(parent, from.c_str(), to.c_str()) == kErrorSuccess) return kErrorSuccess;
    // Without RegRenameKey, or where it failed: copy, then delete the
    // source only once the copy is whole.
    RegKeyHandle copy = 0;
    bool created = false;
    std::uint32_t error = registry().CreateKeyW(parent, to.c_str(), kKeyReadWrite, &copy, &created);
    if (error != kErrorSuccess) return error;
    if (!created) {
        // Someone else's key: not ours to fill or to drop.
        registry().CloseKey(copy);
        return kErrorAlreadyExists;
    }
    error = registry().CopyTreeW(parent, from.c_str(), copy);
    registry().CloseKey(copy);
    if (error == kErrorSuccess) {
        error = registry().DeleteKeyW(parent, from.c_str());
        if (error == kErrorSuccess) return kErrorSuccess;
    }
    // The source stays as it was; the copy, whole or not, goes.
    DropKey(registry(), parent, to);
    return error;
}

HRESULT CProfileManager::SaveWhole(OVO_PROFILE_DATA& block, std::u16string_view nameView, std::u16string* keptAside) {
    const std::u16string name(nameView);
    auto fail = [&] {
        block.header.ErrorOccured = 1;
        return E_INVALIDARG;
    };
    RegKeyHandle rootHandle = 0;
    if (registry().CreateKey(hive_, rootKey_.c_str(), kKeyReadWrite, &rootHandle, nullptr) != kErrorSuccess) {
        return fail();
    }
    ScopedKey root(registry(), rootHandle);

    std::u16string scratch;
    RegKeyHandle scratchHandle = 0;
    if (CreateScratchKey(root.get(), &scratch, &scratchHandle) != kErrorSuccess) return fail();
    ScopedKey scratchKey(registry(), scratchHandle);
    const HRESULT written = WriteValues(block, scratchKey.get());
    scratchKey.Close();
    if (FAILED(written)) {
        DropKey(registry(), root.get(), scratch);
        block.header.ErrorOccured = 1;
        return written;
    }

    // The profile that has the name now steps aside until the new one has
    // taken it.
    std::u16string aside;
    const bool replacing = Exists(registry(), root.get(), name);
    if (replacing) {
        aside = FreeScratchName(root.get());
        if (MoveKey(root.get(), name, aside) != kErrorSuccess) {
            DropKey(registry(), root.get(), scratch);
            return fail();
        }
    }
    if (MoveKey(root.get(), scratch, name) != kErrorSuccess) {
        if (replacing) MoveKey(root.get(), aside, name);
        DropKey(registry(), root.get(), scratch);
        return fail();
    }
    if (keptAside != nullptr) {
        *keptAside = aside;
    } else if (replacing) {
        DropKey(registry(), root.get(), aside);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------

std::unique_ptr<CProfileManager> CreateProfileManager(const driver::Context& ctx, std::uint32_t type) {
    switch (type) {
    case OVO_PROFILE_DISPLAY: return std::make_unique<CDisplayProfileManager>(ctx);
    case OVO_PROFILE_MEDIA: return std::make_unique<CMediaProfileManager>(ctx);
    default: return nullptr;
    }
}

}  // namespace kelp::profiles
