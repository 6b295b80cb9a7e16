// Named profiles: a display configuration or a set of media settings kept
// under a name, one registry key per profile. CProfileManager holds what
// both kinds share (the check every request passes first, listing, saving,
// deleting, renaming and error reporting); CDisplayProfileManager and
// CMediaProfileManager add their kind's store of values.
//
// User profiles live in HKEY_CURRENT_USER and are written here; system
// profiles, in HKEY_LOCAL_MACHINE, are listed and read but never changed.
#pragma once

#include "driver/context.h"
#include "kelpdev/kelpdev.h"
#include "platform/platform.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelp::profiles {

// Below the hive: the kind's root key holds one subkey per profile.
inline constexpr char kDisplayProfilesKey[] = "Software\\Corvane\\Display\\kelpovo\\Profiles\\Display";
inline constexpr char kMediaProfilesKey[] = "Software\\Corvane\\Display\\kelpovo\\Profiles\\Media";

// KEY_READ | KEY_WRITE.
inline constexpr std::uint32_t kKeyReadWrite = platform::kKeyRead | platform::kKeyWrite;

// A profile name is a registry key name: it must fit its field with the
// terminator (at most 254 units) and may not hold "\", which would name a
// key below another.
enum class NameCheck { Ok, Empty, Unfit };
NameCheck CheckProfileName(const char16_t (&field)[kOvoProfileNameUnits]) noexcept;
// The name up to its terminator; the whole field when it has none.
std::u16string_view ProfileName(const char16_t (&field)[kOvoProfileNameUnits]) noexcept;
// Copies at most 254 units and the terminator into a name field.
void SetProfileName(char16_t (&field)[kOvoProfileNameUnits], std::u16string_view name) noexcept;
// Whether two names name one key (the registry folds case).
bool SameKeyName(std::u16string_view a, std::u16string_view b) noexcept;

class CProfileManager {
public:
    CProfileManager(const CProfileManager&) = delete;
    CProfileManager& operator=(const CProfileManager&) = delete;

    // Fills the header's error text: the method name, then the line
    // "<method> failed with error <system text of hr>".
    virtual void ReportError(std::string_view method, HRESULT hr, OVO_PROFILE_DATA& block);
    virtual HRESULT SetProfile(OVO_PROFILE_DATA& block) = 0;
    virtual HRESULT GetProfile(OVO_PROFILE_DATA& block) = 0;
    virtual HRESULT RenameProfile(OVO_PROFILE_DATA& block, std::u16string_view newName) = 0;
    virtual HRESULT DeleteProfile(OVO_PROFILE_DATA& block) = 0;
    // Only GUID_NULL lists. An out pointer whose kind has no names is left
    // as it was; the caller owns what it receives.
    virtual HRESULT EnumerateProfiles(SAFEARRAY** userNames, SAFEARRAY** systemNames, const GUID& mode) = 0;
    virtual ~CProfileManager();
    virtual HRESULT CheckError(OVO_PROFILE_DATA& block) = 0;

    std::uint32_t type() const noexcept { return type_; }

protected:
    CProfileManager(const driver::Context& ctx, std::uint32_t type, const char* rootKey);

    // The kind's own parts.
    virtual std::uint32_t Preference(const OVO_PROFILE_DATA& block) const noexcept = 0;
    // Writes the profile's values into an open (new, empty) key. Stops at
    // the first value that cannot be written: the key is then dropped.
    virtual HRESULT WriteValues(OVO_PROFILE_DATA& block, platform::RegKeyHandle key) = 0;
    // Reads the profile named in the block from the chosen hive.
    virtual HRESULT ReadProfile(OVO_PROFILE_DATA& block) = 0;
    // Reports a failure of `method` where the kind reports them (the media
    // manager does, the display manager never).
    virtual void Report(std::string_view method, HRESULT hr, OVO_PROFILE_DATA& block) = 0;

    // The shared algorithms the kinds' operations run.
    HRESULT Check(OVO_PROFILE_DATA& block);
    HRESULT Save(OVO_PROFILE_DATA& block);
    HRESULT Get(OVO_PROFILE_DATA& block);
    HRESULT Rename(OVO_PROFILE_DATA& block, std::u16string_view newName);
    HRESULT Delete(OVO_PROFILE_DATA& block);
    HRESULT Enumerate(SAFEARRAY** userNames, SAFEARRAY** systemNames, const GUID& mode);

    // Writes the block's profile under `name` so that it is replaced whole
    // or not at all: the values go into a key of their own, which takes the
    // name only once every value is in (an older profile of that name is
    // moved aside first and dropped last). With `keptAside`, the older
    // profile is not dropped but left under the name given there (empty
    // when there was none), for a caller whose next step may still fail.
    HRESULT SaveWhole(OVO_PROFILE_DATA& block, std::u16string_view name, std::u16string* keptAside = nullptr);

    platform::Registry& registry() const noexcept { return ctx_.platform().registry(); }
    platform::RegKeyHandle hive() const noexcept { return hive_; }
    // Root + "\" + name, from the hive.
    std::u16string ProfilePath(std::u16string_view name) const;

private:
    // Moves `from` to `to` below `parent` (RegRenameKey, or a copy and a
    // delete where that call is missing or fails): `from` is either moved
    // whole or left as it was.
    std::uint32_t MoveKey(platform::RegKeyHandle parent, const std::u16string& from, const std::u16string& to);
    // Drops the profile saved under `name` and gives the name back to the
    // profile kept aside under `aside` (if any), or the other way round
    // (`restore` false): drops the one kept aside.
    void SettleAside(const std::u16string& name, const std::u16string& aside, bool restore);
    // A name below `parent` that no key has.
    std::u16string FreeScratchName(platform::RegKeyHandle parent);
    // A new, empty key below `parent` with a name no other key has.
    std::uint32_t CreateScratchKey(platform::RegKeyHandle parent, std::u16string* name, platform::RegKeyHandle* key);
    HRESULT List(platform::RegKeyHandle hive, std::uint32_t access, SAFEARRAY** out);

    driver::Context ctx_;
    std::uint32_t type_;
    std::string rootKey_;
    std::u16string rootKeyWide_;
    platform::RegKeyHandle hive_ = platform::kHkeyCurrentUser;
};

// The manager of a profile type; null for a type that has none.
std::unique_ptr<CProfileManager> CreateProfileManager(const driver::Context& ctx, std::uint32_t type);

// Sets ErrorOccured and ExtendedError.
inline void MarkFailed(OVO_PROFILE_DATA& block, OVOErrorCode code) noexcept {
    block.header.ErrorOccured = 1;
    block.header.ExtendedError = code;
}

}  // namespace kelp::profiles
