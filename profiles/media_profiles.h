// Media profiles: a set of video-quality settings (the media settings block)
// as 45 integer and 85 text values in the profile's key; a get may also take
// the four colour controls from override values put there by others.
#pragma once

#include "profiles/profile_manager.h"

namespace kelp::profiles {

class CMediaProfileManager final : public CProfileManager {
public:
    explicit CMediaProfileManager(const driver::Context& ctx);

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
    std::uint32_t Preference(const OVO_PROFILE_DATA& block) const noexcept override { return block.mediaPreference; }
    HRESULT WriteValues(OVO_PROFILE_DATA& block, platform::RegKeyHandle key) override;
    HRESULT ReadProfile(OVO_PROFILE_DATA& block) override;
    void Report(std::string_view method, HRESULT hr, OVO_PROFILE_DATA& block) override;
};

// How a setting's value is stored as text: "%f" of the value widened to
// double (44.000000), 8-bit characters, no terminator.
std::string MediaFloatText(float value);
// Reads such text as "%f" does; nullopt when it holds no number.
std::optional<float> ParseMediaFloat(std::string_view text);

}  // namespace kelp::profiles
