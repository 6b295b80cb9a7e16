#include "settings/settings_3d.h"

#include "driver/parameter_store.h"
#include "platform/registry_key.h"
#include "settings/parameter_categories.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace kelp::settings {
namespace {

constexpr std::size_t kRecordSize = 4 * kOvo3dSlots;
constexpr std::size_t kAnisotropicSlot = 3;
constexpr std::size_t kAilSlot = 5;
// The control panel tells slots 1 to 3 from the others by these words.
constexpr std::uint32_t kCompanions[kAilSlot] = {1, 1, 1, 0, 0};

}  // namespace

driver::Result Get3dSettings(const driver::Context& ctx, OVO_SETTINGS_3D_DATA& block) {
    std::array<std::uint32_t, kOvo3dSlots> record{};
    {
        const platform::RegKey key =
            platform::RegKey::Open(ctx.platform().registry(), platform::kHkeyCurrentUser, k3dKey, platform::kKeyRead);
        if (!key) return driver::Result::Status(E_FAIL);
        // A shorter record leaves the later slots 0 and a longer one gives
        // its first six words; its type is not looked at.
        if (const std::optional<std::vector<std::uint8_t>> stored = key.ReadBytes(k3dRecordValue)) {
            std::memcpy(record.data(), stored->data(), std::min(stored->size(), kRecordSize));
        }
    }
    for (std::size_t slot = 0; slot < kAilSlot; ++slot) {
        block.slots[slot].value = record[slot];
        block.slots[slot].companion = kCompanions[slot];
    }
    std::uint32_t supportAil = 0;
    if (!driver::ReadDriverParameter(ctx, kDriverValueCategory, std::string_view(kSupportAilParameter), &supportAil,
                                     0)) {
        // The block is filled all the same; callers look at the slots first.
        return driver::Result::Status(E_FAIL);
    }
    if (supportAil == 1) {
        block.slots[kAilSlot].value = record[kAilSlot];
        block.slots[kAilSlot].companion = 0;
    }
    return driver::Result::Ok();
}

driver::Result Put3dSettings(const driver::Context& ctx, OVO_SETTINGS_3D_DATA& block) {
    const platform::RegKey key = platform::RegKey::Open(ctx.platform().registry(), platform::kHkeyCurrentUser, k3dKey,
                                                        platform::kKeyRead | platform::kKeyWrite);
    if (!key) return driver::Result::Status(E_FAIL);
    std::uint8_t record[driver::kParameterBlobSize] = {};
    for (std::size_t slot = 0; slot < kOvo3dSlots; ++slot) {
        std::memcpy(record + 4 * slot, &block.slots[slot].value, 4);
    }
    // The control panel offers the last custom level again after the user
    // switched to a preset (slot 4 = 0), so that value is kept then.
    const std::uint32_t anisotropic = block.slots[kAnisotropicSlot].value;

    // The user's record and the driver's copy change together or not at
    // all: a write that fails puts back what this call wrote before it, so
    // the control panel never shows settings the driver was not given.
    const platform::SavedRegValue oldRecord = platform::SavedRegValue::Of(key, k3dRecordValue);
    const platform::SavedRegValue oldCustom = platform::SavedRegValue::Of(key, kCustomAnisotropicValue);
    if (key.WriteBinary(k3dRecordValue, record, kRecordSize) != platform::kErrorSuccess) {
        return driver::Result::Status(E_FAIL);
    }
    const bool customWritten = anisotropic != 0;
    bool written = !customWritten ||
                   key.WriteBinary(kCustomAnisotropicValue, &anisotropic, sizeof anisotropic) == platform::kErrorSuccess;
    if (written) {
        written = static_cast<bool>(
            driver::WriteDriverParameterBlob(ctx, k3dRecordCategory, std::string_view(k3dRecordValue), record, 0));
    }
    if (written) return driver::Result::Ok();
    if (customWritten) (void)oldCustom.Restore(key, kCustomAnisotropicValue);
    (void)oldRecord.Restore(key, k3dRecordValue);
    return driver::Result::Status(E_FAIL);
}

}  // namespace kelp::settings
