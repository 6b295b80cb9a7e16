#include "features/power.h"

#include "config/apply_steps.h"
#include "driver/escape.h"
#include "driver/identity.h"
#include "driver/registry_keys.h"
#include "driver/translation_table.h"
#include "platform/registry_key.h"
#include "wire/power.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace kelp::features {

using driver::Result;

namespace {

// ---------------------------------------------------------------------------
// Row 25

// The block's feature bits and the driver's, in the block's order.
struct FeatureBit {
    std::uint32_t block;
    std::uint16_t driver;
};
constexpr FeatureBit kFeatureBits[] = {
    {OVO_POWER_FEATURE_1, 0x0008}, {OVO_POWER_FEATURE_2, 0x0010}, {OVO_POWER_FEATURE_3, 0x0004},
    {OVO_POWER_FEATURE_4, 0x0002}, {OVO_POWER_FEATURE_5, 0x0001}, {OVO_POWER_FEATURE_6, 0x0080},
    {OVO_POWER_FEATURE_7, 0x0020}, {OVO_POWER_FEATURE_8, 0x0040}, {OVO_POWER_FEATURE_9, 0x0400},
    {OVO_POWER_FEATURE_10, 0x0800},
};

std::uint32_t BlockBitsOf(std::uint16_t driverBits) {
    std::uint32_t bits = 0;
    for (const FeatureBit& bit : kFeatureBits) {
        if ((driverBits & bit.driver) != 0) bits |= bit.block;
    }
    return bits;
}

std::uint16_t DriverBitsOf(std::uint32_t blockBits) {
    std::uint16_t bits = 0;
    for (const FeatureBit& bit : kFeatureBits) {
        if ((blockBits & bit.block) != 0) bits = static_cast<std::uint16_t>(bits | bit.driver);
    }
    return bits;
}

// Feature set 3's levels 1 to 4 are the driver's codes 1, 2, 4 and 5.
constexpr std::uint8_t kLevelCodes[] = {1, 2, 4, 5};
constexpr std::uint32_t kLevelWithFeatures = 4;

std::optional<std::uint8_t> LevelCodeOf(std::uint32_t level) {
    if (level < 1 || level > std::size(kLevelCodes)) return std::nullopt;
    return kLevelCodes[level - 1];
}

std::uint32_t LevelOfCode(std::uint8_t code) {
    for (std::uint32_t i = 0; i < std::size(kLevelCodes); ++i) {
        if (kLevelCodes[i] == code) return i + 1;
    }
    return 0;
}

// The request's source, feature set and level, checked; nothing is sent for
// anything else. A Get may ask feature set 3 for its current level (0).
std::optional<PowerSettingsWire> RequestOf(const OVO_POWER_SAVING_SETTINGS_DATA& block, std::uint32_t operation) {
    auto packet = driver::NewPayload<PowerSettingsWire>();
    packet.operation = operation;
    const bool mains = block.source == OVO_POWER_MAINS;
    if (!mains && block.source != OVO_POWER_BATTERY) return std::nullopt;
    packet.source = mains ? kPowerPacketMains : kPowerPacketBattery;
    switch (block.featureSet) {
    case OVO_POWER_FEATURES:
        packet.levelCode = mains ? 2 : 1;
        break;
    case OVO_POWER_FEATURES_LEVEL:
        if (block.level == 0 && operation == kPowerRead) break;
        if (const auto code = LevelCodeOf(block.level)) {
            packet.levelCode = *code;
            break;
        }
        return std::nullopt;
    case OVO_POWER_LEVEL_BYTE:
    case OVO_POWER_LIMITED:
        break;
    default:
        return std::nullopt;
    }
    packet.featureSet = block.featureSet;
    return packet;
}

std::uint16_t U16At(const PowerSettingsWire& packet, std::size_t offset) {
    std::uint16_t value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&packet) + offset, sizeof value);
    return value;
}

std::uint32_t U32At(const PowerSettingsWire& packet, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&packet) + offset, sizeof value);
    return value;
}

void SetU32At(PowerSettingsWire& packet, std::size_t offset, std::uint32_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&packet) + offset, &value, sizeof value);
}

// Escape 76 and the driver's own verdict. The transport's failure stays in
// S_OK's header, as does a request the driver did not carry out.
Result SendPowerSettings(const config::Context& ctx, PowerSettingsWire& packet) {
    if (const Result sent = driver::SendEscape(ctx, packet); !sent) return sent.WithHresult(S_OK);
    if (packet.status != kPowerStatusDone) return Result::Refusal(OVOERROR_DRIVER_FAIL);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Rows 84, 85

constexpr std::uint32_t kAdapterTypeNone = 0;
constexpr std::uint32_t kAdapterTypeSwitchable = 1;
constexpr std::uint32_t kAdapterTypeSwitchableOther = 2;
constexpr std::uint32_t kAdapterTypeOther = 3;

struct SwitchableState {
    std::uint32_t adapterType = kAdapterTypeNone;  // 0 to 3
    std::uint32_t adapterKind = driver::kAdapterOwn;
    bool switching = false;
};

// Read afresh each time: a graphics switch begins and ends outside the
// service.
SwitchableState ReadSwitchableState(const config::Context& ctx) {
    SwitchableState state;
    const platform::RegKey key = platform::RegKey::Open(ctx.platform().registry(), platform::kHkeyLocalMachine,
                                                        driver::kServiceKey, platform::kKeyRead);
    const std::uint32_t type = key ? key.ReadDword(driver::kAdapterTypeValue).value_or(0) : 0;
    state.adapterType = type <= kAdapterTypeSwitchableOther ? type : kAdapterTypeOther;
    state.switching = key && key.ReadDword(kGpuSwitchInProgressValue).value_or(0) == 1;
    // Without a second adapter the desktop is the own adapter's, whatever
    // the inventory saw.
    state.adapterKind = state.adapterType == kAdapterTypeNone ? driver::kAdapterOwn : ctx.object().adapterKind;
    return state;
}

void FillFromPacket(const config::Context& ctx, const OtherAdapterConfigWire& packet, OVO_DISPLAY_CONFIG& block) {
    block.operatingMode = packet.operatingMode;
    for (std::size_t i = 0; i < kOtherAdapterPaths; ++i) {
        const OtherAdapterPathWire& from = packet.paths[i];
        OVO_DISPLAY_CONFIG_PATH& path = block.paths[i];
        path.displayBit = from.uid == 0 ? 0 : driver::DeviceMaskFromUid(ctx, from.uid).value_or(0);
        path.width = from.width;
        path.height = from.height;
        path.colorDepth = from.colorDepth;
        path.refreshRate = from.refreshRate;
        path.interlaced = (from.flags & 1u) != 0 ? 1 : 0;
        path.top = packet.positions[i].top;
        path.left = packet.positions[i].left;
        path.right = config::EdgeAfter(path.left, from.width);
        path.bottom = config::EdgeAfter(path.top, from.height);
        path.tvCurrentFormat = packet.tv[i].format;
        path.tvHdFormat = packet.tv[i].hdFormat;
        block.rotation[i] = from.rotation;
        block.scaling[i] = from.scaling;
    }
}

void FillPacket(const config::Context& ctx, const OVO_DISPLAY_CONFIG& block, OtherAdapterConfigWire& packet) {
    packet.operatingMode = block.operatingMode;
    std::uint32_t paths = 0;
    for (std::size_t i = 0; i < kOtherAdapterPaths; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& path = block.paths[i];
        OtherAdapterPathWire& to = packet.paths[i];
        if (path.displayBit != 0) ++paths;
        to.uid = path.displayBit == 0 ? 0 : driver::UidFromDeviceMask(ctx, path.displayBit).value_or(0);
        to.rotation = block.rotation[i];
        to.scaling = block.scaling[i];
        to.width = path.width;
        to.height = path.height;
        to.colorDepth = path.colorDepth;
        to.refreshRate = path.refreshRate;
        to.flags = path.interlaced == 1 ? 1u : 0u;
        packet.positions[i].top = path.top;
        packet.positions[i].left = path.left;
        packet.tv[i].format = path.tvCurrentFormat;
        packet.tv[i].hdFormat = path.tvHdFormat;
    }
    const std::vector<driver::TranslatedDisplay> known = driver::TranslatedDisplays(ctx);
    const std::size_t count = std::min(known.size(), kOtherAdapterUids);
    for (std::size_t i = 0; i < count; ++i) packet.knownUids[i] = known[i].uid;
    packet.knownUidCount = static_cast<std::uint32_t>(count);
    packet.pathCount = paths;
}

Result ReadOtherAdapterConfig(const config::Context& ctx, OVO_DISPLAY_CONFIG& block) {
    auto packet = driver::NewPayload<OtherAdapterConfigReadWire>();
    // The driver's reason stays in a header of the service's own: the row
    // answers by its HRESULT alone.
    if (!driver::SendEscape(ctx, packet)) return Result::Status(E_FAIL);
    FillFromPacket(ctx, packet, block);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 90

Result CheckPowerOptionFamily(const config::Context& ctx) {
    OVO_ADAPTER_FAMILY_DATA family{};
    if (!driver::GetAdapterFamily(ctx, family) || family.familyCode >= kFirstFamilyWithoutPowerOption) {
        return Result::Status(E_FAIL);
    }
    return Result::Ok();
}

}  // namespace

// ---------------------------------------------------------------------------
// Row 25

Result GetPowerSavingSettings(const config::Context& ctx, OVO_POWER_SAVING_SETTINGS_DATA& block) {
    std::optional<PowerSettingsWire> request = RequestOf(block, kPowerRead);
    if (!request) return Result::Refusal(OVOERROR_INVALID_PARAMETER);
    PowerSettingsWire& packet = *request;
    if (const Result r = SendPowerSettings(ctx, packet); !r) return r;

    if (block.featureSet == OVO_POWER_FEATURES_LEVEL && block.level == 0) block.level = LevelOfCode(packet.levelCode);
    block.supportedFeatures = 0;
    block.enabledFeatures = 0;
    block.value1 = block.value2 = block.value3 = block.value4 = 0;
    switch (block.featureSet) {
    case OVO_POWER_FEATURES:
    case OVO_POWER_FEATURES_LEVEL: {
        const std::uint32_t supported = BlockBitsOf(packet.supportedBits);
        block.supportedFeatures = supported;
        block.enabledFeatures = BlockBitsOf(packet.enabledBits);
        if ((supported & OVO_POWER_FEATURE_4) != 0) {
            block.value1 = packet.value1;
            block.value2 = packet.value2;
        }
        if ((supported & OVO_POWER_FEATURE_2) != 0) {
            block.value3 = packet.value3;
            block.value4 = packet.value4;
        }
        if ((supported & OVO_POWER_FEATURE_7) != 0) {
            block.value5 = packet.value5;
            block.value7 = packet.value7;
            // The count is the driver's; its packet holds 11 values and the
            // block 20.
            const std::uint32_t count = std::min<std::uint32_t>(packet.listCount, kPowerPacketListValues);
            block.listCount = count;
            for (std::uint32_t i = 0; i < count; ++i) block.list[i] = packet.list[i];
        }
        if (block.featureSet == OVO_POWER_FEATURES || (supported & OVO_POWER_FEATURE_7) != 0) {
            block.value6 = packet.value6;
        }
        break;
    }
    case OVO_POWER_LEVEL_BYTE:
        block.set4Level = packet.levelCode;
        block.set4Setting = packet.set4Setting;
        break;
    case OVO_POWER_LIMITED:
        block.set5Level = packet.levelCode;
        block.set5Setting3 = U32At(packet, kPowerSet5Setting3);
        block.set5Limit1 = U16At(packet, kPowerSet5Limit1);
        block.set5Limit2 = U16At(packet, kPowerSet5Limit2);
        block.set5Further = U16At(packet, kPowerSet5Further);
        block.set5Setting1 = U32At(packet, kPowerSet5Setting1);
        block.set5Setting2 = U32At(packet, kPowerSet5Setting2);
        break;
    default:
        break;
    }
    return Result::Ok();
}

Result PutPowerSavingSettings(const config::Context& ctx, OVO_POWER_SAVING_SETTINGS_DATA& block) {
    std::optional<PowerSettingsWire> request = RequestOf(block, kPowerWrite);
    if (!request) return Result::Refusal(OVOERROR_INVALID_PARAMETER);
    PowerSettingsWire& packet = *request;
    const bool features = block.featureSet == OVO_POWER_FEATURES ||
                          (block.featureSet == OVO_POWER_FEATURES_LEVEL && block.level == kLevelWithFeatures);
    if (features) {
        packet.enabledBits = DriverBitsOf(block.enabledFeatures);
        if ((block.enabledFeatures & OVO_POWER_FEATURE_4) != 0) packet.value1 = static_cast<std::uint16_t>(block.value1);
        if ((block.enabledFeatures & OVO_POWER_FEATURE_2) != 0) packet.value3 = static_cast<std::uint16_t>(block.value3);
        if ((block.enabledFeatures & OVO_POWER_FEATURE_7) != 0) packet.value7 = block.value7;
    } else if (block.featureSet == OVO_POWER_LEVEL_BYTE) {
        packet.set4Setting = static_cast<std::uint8_t>(block.set4Setting);
    } else if (block.featureSet == OVO_POWER_LIMITED) {
        if (block.set5Setting1 > block.set5Limit1 || block.set5Setting2 > block.set5Limit2) {
            return Result::Refusal(OVOERROR_INVALID_PARAMETER);
        }
        SetU32At(packet, kPowerSet5Setting3, block.set5Setting3);
        SetU32At(packet, kPowerSet5Setting1, block.set5Setting1);
        SetU32At(packet, kPowerSet5Setting2, block.set5Setting2);
    }
    if (const Result r = SendPowerSettings(ctx, packet); !r) return r;

    platform::Messages& messages = ctx.platform().messages();
    if (const std::uint32_t message = messages.RegisterWindowMessage(kPowerSettingsChangeMessage); message != 0) {
        (void)messages.PostWindowMessage(platform::kHwndBroadcast, message, 0, 0);
    }
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Rows 84, 85

Result GetOtherAdapterConfig(const config::Context& ctx, OVO_OTHER_ADAPTER_CONFIG_DATA& block) {
    const SwitchableState state = ReadSwitchableState(ctx);
    if (state.switching || state.adapterType != kAdapterTypeSwitchable || state.adapterKind != driver::kAdapterSecondVendor) {
        return Result::Status(E_FAIL);
    }
    return ReadOtherAdapterConfig(ctx, block);
}

Result PutOtherAdapterConfig(const config::Context& ctx, OVO_OTHER_ADAPTER_CONFIG_DATA& block) {
    const SwitchableState state = ReadSwitchableState(ctx);
    if (state.switching || state.adapterKind != driver::kAdapterOwn) return Result::Status(E_FAIL);
    return ReadOtherAdapterConfig(ctx, block);
}

Result PutWriteOtherAdapterConfig(const config::Context& ctx, OVO_OTHER_ADAPTER_CONFIG_DATA& block) {
    const SwitchableState state = ReadSwitchableState(ctx);
    if (state.switching || state.adapterType != kAdapterTypeSwitchable || state.adapterKind != driver::kAdapterOwn) {
        return Result::Status(E_FAIL);
    }
    auto packet = driver::NewPayload<OtherAdapterConfigWriteWire>();
    FillPacket(ctx, block, packet);
    if (!driver::SendEscape(ctx, packet)) return Result::Status(E_FAIL);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 90

Result GetDriverPowerOption(const config::Context& ctx, OVO_DRIVER_POWER_OPTION_DATA& block) {
    if (const Result r = CheckPowerOptionFamily(ctx); !r) return r;
    auto packet = driver::NewPayload<PowerOptionWire>();
    packet.operation = kPowerOptionRead;
    if (const Result sent = driver::SendEscape(ctx, packet); !sent) return sent;
    block.optionValue = packet.optionValue;
    block.optionSetting = packet.optionSetting;
    block.modeFlag = packet.modeFlag;
    return Result::Ok();
}

Result PutDriverPowerOption(const config::Context& ctx, OVO_DRIVER_POWER_OPTION_DATA& block) {
    if (const Result r = CheckPowerOptionFamily(ctx); !r) return r;
    auto packet = driver::NewPayload<PowerOptionWire>();
    if (block.writeSelector == 1) {
        packet.operation = kPowerOptionWriteSetting;
        packet.optionSetting = block.optionSetting;
    } else if (block.modeFlag == 1) {
        packet.operation = kPowerOptionWriteModeSetting;
        packet.optionSetting = block.optionSetting;
    } else {
        packet.operation = kPowerOptionWrite;
    }
    packet.optionValue = block.optionValue;
    return driver::SendEscape(ctx, packet);
}

}  // namespace kelp::features
