// Display profiles: an arrangement of up to four displays (operating mode,
// modes, TV settings, position, rotation, scaling) and six colour records,
// 114 values in the profile's key.
#pragma once

#include "profiles/profile_manager.h"

namespace kelp::profiles {

class CDisplayProfileManager final : public CProfileManager {
public:
    explicit CDisplayProfileManager(const driver::Context& ctx);

    HRESULT SetProfile(OVO_PROFILE_DATA& block) override { return Save(block); }
    HRESULT GetProfile(OVO_PROFILE_DATA& block) override { return Get(block); }
    HRESULT RenameProfile(OVO_PROFILE_DATA& block, std::u16string_view newName) override {
        return Rename(block, newName);
    }
    HRESULT DeleteProfile(OVO_PROFILE_DATA& block) override { return Delete(block); }
    HRESULT EnumerateProfiles(SAFEARRAY** userNames, SAFEARRAY** systemNames, const GUID& mode) override {
        return Enumerate(userNames, systemNames, mode);
    }
    HRESULT CheckError(OVO_PROFILE_DATA& block) override { return Check(block); }

private:
    std::uint32_t Preference(const OVO_PROFILE_DATA& block) const noexcept override { return block.displayPreference; }
    HRESULT WriteValues(OVO_PROFILE_DATA& block, platform::RegKeyHandle key) override;
    HRESULT ReadProfile(OVO_PROFILE_DATA& block) override;
    // The display manager reports nothing beyond the header's fields.
    void Report(std::string_view, HRESULT, OVO_PROFILE_DATA&) override {}
};

}  // namespace kelp::profiles
