#include "profiles/profile_operations.h"

#include "config/rotation_caps.h"
#include "config/topology.h"
#include "config/validate_advise.h"
#include "driver/translation_table.h"
#include "platform/ole.h"
#include "profiles/profile_manager.h"
#include "wire/payload.h"

#include <algorithm>
#include <string>

namespace kelp::profiles {

using driver::Result;

namespace {

// The answer for a profile type that has no manager, given before any
// manager would be made.
Result RefuseType(OVODriver_ERROR& header) {
    header.ErrorOccured = 1;
    header.ExtendedError = OVOERROR_INVALID_PARAMETER;
    return Result::Status(E_INVALIDARG);
}

// The managers fill the header themselves; their HRESULT goes back as it is.
Result Answer(HRESULT hr) { return Result::Status(hr); }

bool Attached(const config::Context& ctx, std::uint32_t displayBit) {
    return driver::UidFromDeviceMask(ctx, displayBit).has_value();
}

// Whether the rotations of the stored displays are ones they may take in
// the stored arrangement, as the rotation capability query answers for it.
bool RotationsAllowed(const config::Context& ctx, const OVO_DISPLAY_CONFIG& config) {
    OVO_DYNAMIC_ROTATION_CAPS caps{};
    caps.bUseGivenSettings = 1;
    caps.dwOpMode = config.operatingMode;
    std::size_t count = 0;
    for (; count < kOvoDisplayConfigPaths && config.paths[count].displayBit != 0; ++count) {
        OVO_ROT_INFO& info = caps.rotInfo[count];
        info.dwDisplayDev = config.paths[count].displayBit;
        info.dwDevRotation = config.rotation[count];
        info.dwHzRes = config.paths[count].width;
        info.dwVtRes = config.paths[count].height;
    }
    if (!config::QueryRotationCaps(ctx, caps)) return false;
    const OVO_ROT_INFO* info = caps.rotInfo;
    auto visible = [&](std::size_t i) { return (info[i].dwDevRotVisibility & info[i].dwDevRotation) != 0; };
    if ((caps.dwOpMode & config::kOpModesSharedSource) == 0) {
        // Displays of their own: each rotation must be one the display
        // shows; no rotation at all always is.
        for (std::size_t i = 0; i < count; ++i) {
            if (info[i].dwDevRotation != OVO_ROTATION_NONE && !visible(i)) return false;
        }
        return true;
    }
    bool allEqual = true;
    for (std::size_t i = 1; i < count; ++i) allEqual = allEqual && info[i].dwDevRotation == info[0].dwDevRotation;
    if (count <= 1 || allEqual) return (info[0].dwDevRotCaps & info[0].dwDevRotation) != 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!visible(i)) return false;
    }
    return true;
}

}  // namespace

Result CheckProfileApplicable(const config::Context& ctx, OVO_PROFILE_DATA& block) {
    const OVO_DISPLAY_CONFIG& config = block.config;
    OVO_TOPOLOGY topology{};
    if (const Result converted = config::TopologyFromDisplayConfig(config, topology); !converted) {
        // Nothing can be judged without the topology; the answer is no.
        block.applicable = 0;
        return Result::Ok();
    }
    config::ObjectTranslator translator(ctx);
    auto payload = driver::NewPayload<config::ValidateAdviseWire>();
    Result result = Result::Ok();
    // An arrangement the configuration records cannot name has no paths
    // to look at; the field then keeps what the caller had in it.
    const std::uint32_t paths = std::min<std::uint32_t>(config::PathCountOf(config.operatingMode), 3);
    if (config::DriverTopologyFromTopology(topology, translator, payload.topology)) {
        for (std::uint32_t i = 0; i < paths; ++i) {
            block.applicable = Attached(ctx, config.paths[i].displayBit) ? 1 : 0;
            if (block.applicable == 0) break;
        }
    } else {
        block.applicable = 0;
    }
    if (paths > 0 && block.applicable == 1) {
        result = config::SendValidateAdvise(ctx, payload, OVO_VALIDATE_CFG);
        for (std::uint32_t i = 0; i < paths; ++i) {
            if (payload.pathResults[i] != config::kValidateAccepted) block.applicable = 0;
        }
    }
    if (paths > 0 && block.applicable == 1) {
        (void)config::DriverTopologyFromTopology(topology, translator, payload.topology);
        result = config::SendValidateAdvise(ctx, payload, OVO_VALIDATE_MODE);
        for (const std::uint32_t verdict : payload.pathResults) {
            if (verdict != config::kValidateAccepted) block.applicable = 0;
        }
    }
    if (paths > 0 && block.applicable == 1) block.applicable = RotationsAllowed(ctx, config) ? 1 : 0;
    SafeArrayDestroy(topology.pSafePathInfo);
    return result;
}

Result GetProfile(const config::Context& ctx, OVO_PROFILE_DATA& block) {
    if (block.operation != OVO_PROFILE_GET) return Result::Status(E_INVALIDARG);
    HRESULT hr = E_INVALIDARG;
    {
        const auto manager = CreateProfileManager(ctx, block.profileType);
        if (manager == nullptr) return RefuseType(block.header);
        hr = manager->GetProfile(block);
    }
    if (FAILED(hr)) return Answer(hr);
    // Media profiles carry a display part too; it is judged all the same.
    return CheckProfileApplicable(ctx, block);
}

Result PutProfile(const config::Context& ctx, OVO_PROFILE_DATA& block) {
    const auto manager = CreateProfileManager(ctx, block.profileType);
    if (manager == nullptr) return RefuseType(block.header);
    switch (block.operation) {
    case OVO_PROFILE_SAVE_NEW:
    case OVO_PROFILE_SAVE_OVER: return Answer(manager->SetProfile(block));
    case OVO_PROFILE_RENAME: {
        // The new name is the caller's field, read no further than it goes.
        const char16_t* begin = block.newName;
        const char16_t* end = std::find(begin, begin + kOvoProfileNameUnits, u'\0');
        // A name that fills the field has no room for its terminator, so
        // it is one unit longer than any name may be: refused.
        return Answer(manager->RenameProfile(block, std::u16string(begin, end)));
    }
    case OVO_PROFILE_DELETE: return Answer(manager->DeleteProfile(block));
    default: return Result::Ok();
    }
}

HRESULT ListProfiles(const driver::Context& ctx, OVO_PROFILE_LIST_DATA& block, SAFEARRAY** userNames,
                     SAFEARRAY** systemNames) {
    const auto manager = CreateProfileManager(ctx, block.profileType);
    if (manager == nullptr) return RefuseType(block.header).hr();
    return manager->EnumerateProfiles(userNames, systemNames, GUID{});
}

}  // namespace kelp::profiles
