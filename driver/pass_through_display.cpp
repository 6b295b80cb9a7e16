// The pass-through rows of one display written out by hand: the EDID block,
// the UID lookup, the vendor InfoFrame, the feature set, escape 72, the
// DisplayPort auxiliary channel, the power feature and the collage bezels,
// whose replies carry statuses, retries or checks. The plain rows are the
// table in pass_through.cpp.
#include "driver/pass_through.h"

#include "driver/capabilities.h"
#include "driver/escape.h"
#include "driver/pass_through_rows.h"
#include "wire/byte_view.h"
#include "wire/pass_through.h"
#include "driver/translation_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelp::driver {

using pass_through::InvalidParameter;
using pass_through::NewPropertySet;
using pass_through::UidOr0;

// ---------------------------------------------------------------------------
// Row 17

Result GetMonitorDataBlock(const Context& ctx, OVO_MONITOR_DATA_BLOCK_DATA& block) {
    const auto uid = UidFromDeviceMask(ctx, block.displayMask);
    if (!uid) return Result::Status(E_FAIL);
    auto payload = NewPayload<MonitorDataWire>();
    payload.uid = *uid;
    payload.operation = MonitorDataWire::kRead;
    payload.length = MonitorDataWire::kBlockLength;
    payload.address = MonitorDataWire::kAddress;
    payload.blockNumber = block.blockNumber;
    // The lengths reported are the ones callers have always been given for
    // the two reads (twice the bytes).
    Result result = SendEscape(ctx, payload);
    if (result) {
        block.length = 256;
        std::memcpy(block.data, payload.data, MonitorDataWire::kBlockLength);
    } else {
        // Some monitors answer only a two-block read at the second address.
        payload.length = MonitorDataWire::kRetryLength;
        payload.address = MonitorDataWire::kRetryAddress;
        result = SendEscape(ctx, payload);
        if (!result) return result;
        block.length = 512;
        std::memcpy(block.data, payload.data, MonitorDataWire::kRetryLength);
    }
    static constexpr std::uint8_t kEdidHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (block.blockNumber == 0 && std::memcmp(block.data, kEdidHeader, sizeof kEdidHeader) != 0) {
        return Result::Failure(E_FAIL);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Row 51

Result GetDisplayUidLookup(const Context& ctx, OVO_DISPLAY_UID_LOOKUP_DATA& block) {
    // Callers take both S_OK and S_FALSE as success; S_FALSE has always meant
    // that the table knew the display, and some callers test for it.
    if (block.uid == 0) {
        const auto uid = UidFromDeviceMask(ctx, block.displayMask);
        block.uid = uid.value_or(0);
        return Result::Status(uid ? S_FALSE : S_OK);
    }
    if (block.displayMask == 0) {
        const auto mask = DeviceMaskFromUid(ctx, block.uid);
        block.displayMask = mask.value_or(0);
        return Result::Status(mask ? S_FALSE : S_OK);
    }
    return Result::Status(E_FAIL);
}

// ---------------------------------------------------------------------------
// Row 55

std::uint8_t InfoFrameChecksum(const std::uint8_t* frame) noexcept {
    constexpr std::size_t kFrameBytes = 31;
    constexpr std::size_t kFrameHeader = 4;  // type, version, length, checksum
    // A length beyond the frame's 27 payload bytes sums only what the frame
    // holds: the bytes after it are zero in the payload anyway.
    const std::size_t count = std::min<std::size_t>(kFrameHeader + frame[2], kFrameBytes);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 3) sum = static_cast<std::uint8_t>(sum + frame[i]);
    }
    return static_cast<std::uint8_t>(0x100 - sum);
}

Result GetVendorInfoFrame(const Context& ctx, OVO_VENDOR_INFOFRAME_DATA& block) {
    if (block.displayMask == 0) return Result::Failure(E_FAIL);
    auto payload = NewPropertySet<VendorInfoFrameWire>(kVendorInfoFrameSet, UidOr0(ctx, block.displayMask));
    payload.operation = kPropertyGet;
    ByteView(payload.frameHeader, 2).u16(0) = VendorInfoFrameWire::kFrameKind;
    block.frameHeader[0] = VendorInfoFrameWire::kVendorType;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    std::memcpy(block.frameHeader, payload.frameHeader, sizeof block.frameHeader);
    std::memcpy(block.frame, payload.frame, sizeof block.frame);
    return Result::Ok();
}

Result PutVendorInfoFrame(const Context& ctx, OVO_VENDOR_INFOFRAME_DATA& block) {
    if (block.displayMask == 0) return Result::Failure(E_FAIL);
    auto payload = NewPropertySet<VendorInfoFrameWire>(kVendorInfoFrameSet, UidOr0(ctx, block.displayMask));
    payload.operation = kPropertySet;
    ByteView(payload.frameHeader, 2).u16(0) = VendorInfoFrameWire::kFrameKind;
    std::memcpy(payload.frame, block.frame, sizeof payload.frame);
    payload.frame[0] = VendorInfoFrameWire::kVendorType;
    payload.frame[3] = 0;
    payload.frame[3] = InfoFrameChecksum(payload.frame);
    return SendEscape(ctx, payload);
}

// ---------------------------------------------------------------------------
// Row 76

namespace {

constexpr std::uint32_t kFeatureBit0 = 1u << 0;
constexpr std::uint32_t kFeatureBit4 = 1u << 4;
constexpr std::uint32_t kFeatureBit12 = 1u << 12;
constexpr std::uint32_t kFeatureBit18 = 1u << 18;
constexpr std::uint32_t kFeatureBit23 = 1u << 23;
// The high half of the bit-12 word that marks its low half as valid.
constexpr std::uint32_t kFeature12Valid = 3;

DisplayFeatureSetWire NewFeatureSet(const Context& ctx, const OVO_DISPLAY_FEATURE_SET_DATA& block) {
    auto payload = NewPropertySet<DisplayFeatureSetWire>(kDisplayFeatureSet, UidOr0(ctx, block.displayMask));
    payload.value1 = DisplayFeatureSetWire::kValue1;
    payload.value2 = DisplayFeatureSetWire::kValue2;
    return payload;
}

}  // namespace

Result GetDisplayFeatureSet(const Context& ctx, OVO_DISPLAY_FEATURE_SET_DATA& block) {
    if (block.displayMask == 0) return Result::Failure(E_FAIL);
    auto payload = NewFeatureSet(ctx, block);
    payload.operation = kPropertyGet;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    const std::uint32_t selector = payload.selector;
    block.selector = selector;
    block.value1 = payload.value1;
    block.value2 = payload.value2;
    if ((selector & kFeatureBit23) != 0) block.feature23 = payload.feature23;
    if ((selector & kFeatureBit18) != 0) block.feature18 = payload.feature18;
    if ((selector & kFeatureBit0) != 0) block.feature0 = payload.feature0;
    if ((selector & kFeatureBit12) != 0) {
        const std::uint32_t word = payload.feature12;
        block.feature12 = (word >> 16) == kFeature12Valid ? (word & 0xFFFF) : 0;
    }
    if ((selector & kFeatureBit4) != 0) std::memcpy(block.feature4, payload.feature4, sizeof block.feature4);
    return Result::Ok();
}

Result PutDisplayFeatureSet(const Context& ctx, OVO_DISPLAY_FEATURE_SET_DATA& block) {
    if (block.displayMask == 0) return Result::Failure(S_OK);
    auto payload = NewFeatureSet(ctx, block);
    payload.operation = kPropertySet;
    const std::uint32_t selector = block.selector;
    payload.selector = selector;
    if ((selector & kFeatureBit23) != 0) payload.feature23 = static_cast<std::uint8_t>(block.feature23);
    if ((selector & kFeatureBit18) != 0) payload.feature18 = block.feature18;
    if ((selector & kFeatureBit0) != 0) payload.feature0 = block.feature0;
    if ((selector & kFeatureBit12) != 0) payload.feature12 = block.feature12;
    if ((selector & kFeatureBit4) != 0) std::memcpy(payload.feature4, block.feature4, sizeof payload.feature4);
    if (const Result r = SendEscape(ctx, payload); !r) return r.WithError(OVOERROR_DRIVER_FAIL);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 80

Result GetDisplayEscape72(const Context& ctx, OVO_DISPLAY_ESCAPE_72_DATA& block) {
    if (block.displayMask == 0) return Result::Ok();
    // Only a display whose capability flag bit 1 is set keeps the record.
    OVO_DISPLAY_CAPABILITIES_DATA capability{};
    capability.displayMask = block.displayMask;
    // Only the flag of a failed query reaches the caller.
    if (const Result r = QueryDisplayCapabilities(ctx, capability); !r) return Result::Failure(r.hr());
    if (capability.capabilityBit1 == 0) return Result::Ok();

    auto payload = NewPayload<DisplayEscape72Wire>();
    payload.operation = DisplayEscape72Wire::kGet;
    payload.uid = UidOr0(ctx, block.displayMask);
    block.value1 = 0;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    block.value1 = payload.value1;
    block.kind = payload.kind;
    if (payload.kind == DisplayEscape72Wire::kKindWithValues) {
        block.value2 = payload.value2;
        block.value3 = payload.value3;
        std::memcpy(block.record, payload.record, sizeof block.record);
    }
    return Result::Ok();
}

Result PutDisplayEscape72(const Context& ctx, OVO_DISPLAY_ESCAPE_72_DATA& block) {
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewPayload<DisplayEscape72Wire>();
    payload.operation = DisplayEscape72Wire::kPut;
    payload.uid = UidOr0(ctx, block.displayMask);
    payload.value1 = block.value1;
    payload.kind = block.kind;
    if (block.kind == DisplayEscape72Wire::kKindWithValues) {
        payload.value2 = block.value2;
        payload.value3 = block.value3;
        std::memcpy(payload.record, block.record, sizeof payload.record);
    }
    return SendEscape(ctx, payload);
}

// ---------------------------------------------------------------------------
// Row 89

namespace {

// The driver's status of an auxiliary-channel transfer; `length` receives
// the length it reports where the caller is told it.
Result AuxStatus(std::uint32_t status, bool write) {
    switch (status) {
    case AuxChannelWire::kSuccess: return Result::Ok();
    case AuxChannelWire::kDefer: return Result::Refusal(OVOERROR_AUX_DEFER);
    case AuxChannelWire::kTimeout: return Result::Refusal(OVOERROR_AUX_TIMEOUT);
    case AuxChannelWire::kIncompleteWrite:
        if (write) return Result::Refusal(OVOERROR_AUX_INCOMPLETE_WRITE);
        return Result::Failure(S_OK);
    default: return Result::Failure(S_OK);
    }
}

AuxChannelWire NewAuxTransfer(const Context& ctx, const OVO_DP_AUX_CHANNEL_DATA& block) {
    auto payload = NewPayload<AuxChannelWire>();
    payload.uid = UidOr0(ctx, block.displayMask);
    payload.address = block.address;
    payload.length = block.length;
    payload.control = block.control;
    return payload;
}

}  // namespace

Result GetAuxChannel(const Context& ctx, OVO_DP_AUX_CHANNEL_DATA& block) {
    if (block.displayMask == 0) return Result::Ok();
    auto payload = NewAuxTransfer(ctx, block);
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    if (payload.status == AuxChannelWire::kSuccess) {
        block.length = payload.length;
        // The driver's length is its own; the block holds 16 bytes.
        std::memcpy(block.data, payload.data, std::min<std::size_t>(payload.length, kOvoAuxDataBytes));
    }
    return AuxStatus(payload.status, false);
}

Result PutAuxChannel(const Context& ctx, OVO_DP_AUX_CHANNEL_DATA& block) {
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewAuxTransfer(ctx, block);
    std::memcpy(payload.data, block.data, std::min<std::size_t>(block.length, kOvoAuxDataBytes));
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    if (payload.status == AuxChannelWire::kSuccess || payload.status == AuxChannelWire::kIncompleteWrite) {
        block.length = payload.length;
    }
    return AuxStatus(payload.status, true);
}

// ---------------------------------------------------------------------------
// Row 101

namespace {

Result DisplayPowerOutcome(const Context& ctx, const Result& sent, std::uint8_t status) {
    const std::uint32_t lastError = ctx.platform().thread().GetLastError();
    if (!sent) return Result::Failure(E_FAIL, OVOERROR_DRIVER_FAIL, lastError);
    switch (status) {
    case DisplayPowerWire::kDone: return Result::Ok();
    case DisplayPowerWire::kInvalidDisplay: return Result::Failure(S_OK, OVOERROR_COM_ERROR_PWR_INVALID_DISPLAY, lastError);
    case DisplayPowerWire::kInvalidParameter:
        return Result::Failure(S_OK, OVOERROR_COM_ERROR_PWR_INVALID_PARAMETER, lastError);
    case DisplayPowerWire::kOperationFailed:
        return Result::Failure(S_OK, OVOERROR_COM_ERROR_PWR_OPERATION_FAILED, lastError);
    default: return Result::Failure(E_FAIL, OVOERROR_DRIVER_FAIL, lastError);
    }
}

}  // namespace

Result GetDisplayPowerFeature(const Context& ctx, OVO_DISPLAY_POWER_FEATURE_DATA& block) {
    // Without a display there is nothing to ask the driver about.
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewPayload<DisplayPowerWire>();
    payload.operation = DisplayPowerWire::kGet;
    payload.uid = UidOr0(ctx, block.displayMask);
    const Result sent = SendEscape(ctx, payload);
    const Result result = DisplayPowerOutcome(ctx, sent, payload.status);
    block.value = result.reported() ? 0xFFFFFFFFu : (payload.value == 1 ? 1u : 0u);
    return result;
}

Result PutDisplayPowerFeature(const Context& ctx, OVO_DISPLAY_POWER_FEATURE_DATA& block) {
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewPayload<DisplayPowerWire>();
    payload.operation = DisplayPowerWire::kPut;
    payload.uid = UidOr0(ctx, block.displayMask);
    payload.value = static_cast<std::uint8_t>(block.value);
    const Result sent = SendEscape(ctx, payload);
    return DisplayPowerOutcome(ctx, sent, payload.status);
}

// ---------------------------------------------------------------------------
// Row 107

Result GetCollageBezel(const Context& ctx, OVO_COLLAGE_BEZEL_DATA& block) {
    auto payload = NewPayload<CollageBezelWire>();
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < 3 && block.paths[i].displayBit != 0; ++i) {
        const auto uid = UidFromDeviceMask(ctx, block.paths[i].displayBit);
        if (!uid) return Result::Failure(E_FAIL, OVOERROR_INCORRECT_DEVICE);
        payload.uids[i] = *uid;
        ++count;
    }
    // A collage of no display has no bezels; the driver is not asked to
    // count to "minus one".
    if (count == 0) return Result::Failure(E_FAIL, OVOERROR_INVALID_PARAMETER);
    payload.lastIndex = count - 1;
    payload.layout = block.collage.dwCollageLayout;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    block.collage.dwEnableBezelCorrection = payload.bezelEnabled;
    // Between each pair of neighbours: the driver's bezel and the two
    // displays' sizes added, the most the bezel may take.
    for (std::uint32_t i = 0; i + 1 < count; ++i) {
        OVO_BEZEL_VALUES& bezel = block.collage.bezelValues[i];
        bezel.lBezelX = static_cast<LONG>(payload.bezels[i].x);
        bezel.lBezelY = static_cast<LONG>(payload.bezels[i].y);
        bezel.lMaxBezelX = static_cast<LONG>(payload.sizes[i].width + payload.sizes[i + 1].width);
        bezel.lMaxBezelY = static_cast<LONG>(payload.sizes[i].height + payload.sizes[i + 1].height);
    }
    return Result::Ok();
}

}  // namespace kelp::driver
