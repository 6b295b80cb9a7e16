#include "driver/pass_through.h"

#include "driver/capabilities.h"
#include "driver/escape.h"
#include "driver/translation_table.h"
#include "wire/byte_view.h"
#include "wire/pass_through.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kelp::driver {

namespace {

// ---------------------------------------------------------------------------
// Helpers every row uses

// The display's UID, or 0 when the table does not know the mask; the driver
// answers a UID of 0 itself.
std::uint32_t UidOr0(const Context& ctx, std::uint32_t mask) { return UidFromDeviceMask(ctx, mask).value_or(0); }

Result InvalidParameter() { return Result::Refusal(OVOERROR_INVALID_PARAMETER); }

void PutGuid(std::uint8_t* at, const GUID& guid) {
    const ByteView out(at, 16);
    out.u32(0) = guid.Data1;
    out.u16(4) = guid.Data2;
    out.u16(6) = guid.Data3;
    std::memcpy(at + 8, guid.Data4, 8);
}

template <typename Wire>
Wire NewPropertySet(const GUID& set, std::uint32_t uid) {
    auto payload = NewPayload<Wire>();
    payload.uid = uid;
    PutGuid(payload.set, set);
    return payload;
}

template <typename Wire>
std::uint8_t* BytesOf(Wire& wire) {
    return reinterpret_cast<std::uint8_t*>(&wire);
}

// ---------------------------------------------------------------------------
// The table rows: fields moved between block and payload, nothing else.

enum class Convert : std::uint8_t {
    Copy,   // `bytes` bytes as they are
    Widen,  // `bytes` bytes of the payload into a 32-bit block field
    Bit0,   // bit 0 of the block's byte into a 32-bit payload field
    IsOne,  // 1 when the block's 32-bit field is 1, else 0
};

struct Move {
    std::uint16_t block = 0;
    std::uint16_t payload = 0;
    std::uint16_t bytes = 0;  // 0: an unused slot
    Convert convert = Convert::Copy;
};
using Moves = std::array<Move, 6>;

struct Constant {
    std::uint16_t payload = 0;
    std::uint32_t value = 0;
    bool used = false;
};
using Constants = std::array<Constant, 3>;

constexpr Constant Word(std::uint16_t payload, std::uint32_t value) { return Constant{payload, value, true}; }

// What a display-device mask of 0 does.
enum class MaskZero : std::uint8_t {
    Sent,     // goes to the driver as UID 0
    Refused,  // nothing sent; invalid parameter, S_OK
    Ignored,  // nothing sent; S_OK with the block as passed
};

struct PassThroughRow {
    std::uint32_t code;
    std::uint16_t size;
    bool byInterface = false;
    // Escape 13: the property set at payload offset 8.
    const GUID* propertySet = nullptr;
    // The display: the block offset of its mask, the payload offset of its UID.
    std::int16_t maskAt = -1;
    std::int16_t uidAt = -1;
    MaskZero maskZero = MaskZero::Sent;
    Constants constants{};
    Moves request{};
    Moves reply{};
    // The reply is copied even when the escape failed (and then holds the
    // payload's zeros), which the row's callers expect.
    bool replyOnFailure = false;
};

constexpr std::size_t kLargestPayload = 836;

void Apply(const Move& move, ByteView from, ByteView to, std::size_t fromOffset, std::size_t toOffset) {
    switch (move.convert) {
    case Convert::Copy:
        if (const ByteView source = from.sub(fromOffset, move.bytes); !source.empty()) {
            to.copyFrom(toOffset, source.data(), move.bytes);
        }
        break;
    case Convert::Widen:
        to.u32(toOffset) = move.bytes == 1 ? from.u8(fromOffset) : from.u32(fromOffset);
        break;
    case Convert::Bit0:
        to.u32(toOffset) = from.u8(fromOffset) & 1u;
        break;
    case Convert::IsOne:
        to.u32(toOffset) = from.u32(fromOffset) == 1 ? 1u : 0u;
        break;
    }
}

Result Run(const Context& ctx, const PassThroughRow& row, ByteView block) {
    std::uint32_t uid = 0;
    if (row.maskAt >= 0) {
        const std::uint32_t mask = block.u32(static_cast<std::size_t>(row.maskAt));
        if (mask == 0 && row.maskZero == MaskZero::Refused) return InvalidParameter();
        if (mask == 0 && row.maskZero == MaskZero::Ignored) return Result::Ok();
        uid = UidOr0(ctx, mask);
    }
    EscapePayload<kLargestPayload> storage(row.code);
    const ByteView payload = storage.view().sub(0, row.size);
    if (row.propertySet != nullptr) PutGuid(payload.data() + 8, *row.propertySet);
    if (row.uidAt >= 0) payload.u32(static_cast<std::size_t>(row.uidAt)) = uid;
    for (const Constant& constant : row.constants) {
        if (constant.used) payload.u32(constant.payload) = constant.value;
    }
    for (const Move& move : row.request) {
        if (move.bytes != 0) Apply(move, block, payload, move.block, move.payload);
    }
    const Result result = row.byInterface ? SendInterfaceEscape(ctx, row.code, row.size, payload.data())
                                          : SendDriverEscape(ctx, row.code, row.size, payload.data());
    if (result || row.replyOnFailure) {
        for (const Move& move : row.reply) {
            if (move.bytes != 0) Apply(move, payload, block, move.payload, move.block);
        }
    }
    return result;
}

template <typename Block>
Result Run(const Context& ctx, const PassThroughRow& row, Block& block) {
    return Run(ctx, row, ByteView(&block, sizeof block));
}

// One row per operation and direction; offsets are the block's ("b") and the
// payload's ("p") as the moves read: {block, payload, bytes}.
constexpr PassThroughRow kSwitch26Put{.code = 26, .size = 8, .request = {{{24, 4, 1, Convert::Bit0}}}};
constexpr PassThroughRow kAdapterQuery13Get{
    .code = kPropertySetCode,
    .size = 836,
    .propertySet = &kAdapterQuerySet,
    .constants = {{Word(4, kAdapterWide), Word(24, 1)}},
    .reply = {{{24, 28, 28}, {56, 56, 8}, {64, 64, 28}, {96, 92, 8}}},
};
constexpr PassThroughRow kEscape40Get{.code = 40, .size = 8, .reply = {{{24, 4, 4}}}};
constexpr PassThroughRow kAdapterCommand13Put{
    .code = kPropertySetCode,
    .size = 836,
    .propertySet = &kAdapterCommandSet,
    .constants = {{Word(4, kAdapterWide), Word(40, AdapterCommandWire::kCommandWord)}},
    .request = {{{24, 24, 16}, {40, 44, 4}, {44, 48, 4}, {48, 52, 8}, {56, 60, 4}, {68, 72, 4}}},
    .reply = {{{60, 64, 8}, {72, 76, 4}}},
};
constexpr PassThroughRow kEscape48Get{.code = 48, .size = 8, .reply = {{{24, 4, 4}}}};
constexpr PassThroughRow kCommand53Put{.code = 53, .size = 4};
constexpr PassThroughRow kEscape52Get{.code = 52, .size = 12, .reply = {{{24, 4, 4}, {28, 8, 4}}}};
constexpr PassThroughRow kEscape54Get{.code = 54, .size = 8, .reply = {{{24, 4, 4}}}};
constexpr PassThroughRow kDisplay64Get{
    .code = 64, .size = 9, .maskAt = 24, .uidAt = 4, .reply = {{{28, 8, 1, Convert::Widen}}}};
constexpr PassThroughRow kEscape65Get{
    .code = 65,
    .size = 28,
    .constants = {{Word(4, DriverEscape65Wire::kGet)}},
    .reply = {{{36, 20, 4}, {40, 24, 4}}},
    .replyOnFailure = true,
};
constexpr PassThroughRow kEscape65Put{
    .code = 65,
    .size = 28,
    .constants = {{Word(4, DriverEscape65Wire::kPut)}},
    .request = {{{24, 8, 4}, {28, 12, 4}, {32, 16, 4}}},
};
constexpr PassThroughRow kEscape66Get{
    .code = 66,
    .size = 272,
    .request = {{{28, 8, 4}, {32, 12, 4}}},
    .reply = {{{24, 4, 4}, {28, 8, 4}, {32, 12, 4}, {36, 16, 256}}},
};
constexpr PassThroughRow kEscape69Get{.code = 69, .size = 16, .reply = {{{24, 8, 4}, {28, 12, 4}, {32, 4, 4}}}};
constexpr PassThroughRow kDisplay70Get{
    .code = 70,
    .size = 105,
    .maskAt = 24,
    .uidAt = 8,
    .maskZero = MaskZero::Refused,
    .constants = {{Word(4, DisplayEscape70Wire::kGet)}},
    .reply = {{{28, 12, 4}, {32, 16, 4}}},
};
constexpr PassThroughRow kDisplay70Put{
    .code = 70,
    .size = 105,
    .maskAt = 24,
    .uidAt = 8,
    .maskZero = MaskZero::Refused,
    .constants = {{Word(4, DisplayEscape70Wire::kPut)}},
    .request = {{{32, 16, 4}}},
};
constexpr PassThroughRow kSwitch93Put{.code = 93, .size = 12, .request = {{{24, 4, 4, Convert::IsOne}}}};
constexpr PassThroughRow kEscape95Put{.code = 95, .size = 13, .request = {{{24, 4, 1}}}};
constexpr PassThroughRow kInterface106Get{
    .code = 106,
    .size = 30,
    .byInterface = true,
    .maskAt = 24,
    .uidAt = 8,
    .maskZero = MaskZero::Ignored,
    .constants = {{Word(12, DisplayInterface106Wire::kGet)}},
    .reply = {{{28, 16, 1}, {29, 17, 1}}},
};
constexpr PassThroughRow kInterface106Put{
    .code = 106,
    .size = 30,
    .byInterface = true,
    .maskAt = 24,
    .uidAt = 8,
    .maskZero = MaskZero::Refused,
    .constants = {{Word(12, DisplayInterface106Wire::kPut)}},
    .request = {{{29, 17, 1}, {32, 18, 4}, {36, 22, 4}, {40, 26, 4}}},
};

// The table's sizes are the wire structs' the simulated driver answers.
static_assert(sizeof(DriverSwitch26Wire) == 8 && sizeof(AdapterQueryWire) == 836 && sizeof(DriverEscape40Wire) == 8 &&
              sizeof(DriverEscape48Wire) == 8 && sizeof(DriverCommand53Wire) == 4 && sizeof(DriverEscape52Wire) == 12 &&
              sizeof(DriverEscape54Wire) == 8 && sizeof(DisplayEscape64Wire) == 9 && sizeof(DriverEscape65Wire) == 28 &&
              sizeof(DriverEscape66Wire) == 272 && sizeof(DriverEscape69Wire) == 16 &&
              sizeof(DisplayEscape70Wire) == 105 && sizeof(DriverSwitch93Wire) == 12 &&
              sizeof(DriverEscape95Wire) == 13 && sizeof(DisplayInterface106Wire) == 30);

// ---------------------------------------------------------------------------
// Row 19

// The driver's group word for block 44's selector.
std::uint32_t Escape30Group(std::uint32_t selector) {
    switch (selector) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 8;
    case 4: return 4;
    case 5: return 16;
    default: return 31;  // 0 and anything else: every group
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Table rows

Result PutDriverSwitch26(const Context& ctx, OVO_DRIVER_SWITCH_ESCAPE_26_DATA& block) { return Run(ctx, kSwitch26Put, block); }
Result GetAdapterQuery13(const Context& ctx, OVO_ADAPTER_QUERY_ESCAPE_13_DATA& block) { return Run(ctx, kAdapterQuery13Get, block); }
Result GetDriverEscape40(const Context& ctx, OVO_DRIVER_ESCAPE_40_DATA& block) { return Run(ctx, kEscape40Get, block); }
Result PutAdapterCommand13(const Context& ctx, OVO_ADAPTER_COMMAND_ESCAPE_13_DATA& block) { return Run(ctx, kAdapterCommand13Put, block); }
Result GetDriverEscape48(const Context& ctx, OVO_DRIVER_ESCAPE_48_DATA& block) { return Run(ctx, kEscape48Get, block); }
Result PutDriverCommand53(const Context& ctx) { return Run(ctx, kCommand53Put, ByteView()); }
Result GetDriverEscape52(const Context& ctx, OVO_DRIVER_ESCAPE_52_DATA& block) { return Run(ctx, kEscape52Get, block); }
Result GetDriverEscape54(const Context& ctx, OVO_DRIVER_ESCAPE_54_DATA& block) { return Run(ctx, kEscape54Get, block); }
Result GetDisplayEscape64(const Context& ctx, OVO_DISPLAY_ESCAPE_64_DATA& block) { return Run(ctx, kDisplay64Get, block); }
Result GetDriverEscape65(const Context& ctx, OVO_DRIVER_ESCAPE_65_DATA& block) { return Run(ctx, kEscape65Get, block); }
Result PutDriverEscape65(const Context& ctx, OVO_DRIVER_ESCAPE_65_DATA& block) { return Run(ctx, kEscape65Put, block); }
Result GetDriverEscape66(const Context& ctx, OVO_DRIVER_ESCAPE_66_DATA& block) { return Run(ctx, kEscape66Get, block); }
Result GetDriverEscape69(const Context& ctx, OVO_DRIVER_ESCAPE_69_DATA& block) { return Run(ctx, kEscape69Get, block); }
Result GetDisplayEscape70(const Context& ctx, OVO_DISPLAY_ESCAPE_70_DATA& block) { return Run(ctx, kDisplay70Get, block); }
Result PutDisplayEscape70(const Context& ctx, OVO_DISPLAY_ESCAPE_70_DATA& block) { return Run(ctx, kDisplay70Put, block); }
Result PutDriverSwitch93(const Context& ctx, OVO_DRIVER_SWITCH_ESCAPE_93_DATA& block) { return Run(ctx, kSwitch93Put, block); }
Result PutDriverEscape95(const Context& ctx, OVO_DRIVER_ESCAPE_95_DATA& block) { return Run(ctx, kEscape95Put, block); }
Result GetDisplayInterface106(const Context& ctx, OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA& block) { return Run(ctx, kInterface106Get, block); }
Result PutDisplayInterface106(const Context& ctx, OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA& block) { return Run(ctx, kInterface106Put, block); }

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
// Row 19

Result GetDriverEscape30(const Context& ctx, OVO_DRIVER_ESCAPE_30_DATA& block) {
    auto payload = NewPayload<DriverEscape30Wire>();
    switch (block.operation) {
    case 3: payload.operation = 1; break;
    case 4: payload.operation = 2; break;
    case 5: payload.operation = 5; break;
    default: return Result::Status(E_INVALIDARG);
    }
    payload.size = DriverEscape30Wire::kSize;
    payload.group = Escape30Group(block.group);
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    block.values[0] = payload.value16;
    block.values[1] = payload.value20;
    block.values[2] = payload.value36;
    block.values[3] = payload.value28;
    block.values[4] = payload.value24;
    return Result::Ok();
}

Result PutDriverEscape30(const Context& ctx, OVO_DRIVER_ESCAPE_30_DATA& block) {
    auto payload = NewPayload<DriverEscape30Wire>();
    switch (block.operation) {
    case 1: payload.operation = 3; break;
    case 2: payload.operation = 4; break;
    default: return Result::Status(E_INVALIDARG);
    }
    payload.size = DriverEscape30Wire::kSize;
    payload.group = Escape30Group(block.group);
    payload.value16 = block.values[0];
    payload.value20 = block.values[1];
    payload.value36 = block.values[2];
    payload.value28 = block.values[3];
    payload.value24 = block.values[4];
    return SendEscape(ctx, payload);
}

// ---------------------------------------------------------------------------
// Row 31

Result PutDriverEscape14(const Context& ctx, OVO_DRIVER_ESCAPE_14_DATA& block) {
    // Each kind has a pair of driver values; `first` picks between them.
    static constexpr std::uint32_t kKinds[4][2] = {{0, 1}, {2, 3}, {4, 5}, {8, 9}};
    if (block.kind > 3) return InvalidParameter();
    auto payload = NewPayload<DriverEscape14Wire>();
    payload.value = block.value;
    payload.kind = kKinds[block.kind][block.first == 1 ? 0 : 1];
    return SendEscape(ctx, payload);
}

// ---------------------------------------------------------------------------
// Row 40

namespace {

// The status word after a successful escape 63 with a status other than 2.
std::uint32_t Escape63Status(std::uint32_t status) {
    if (status == 1) return 1;
    if (status == 4 || status == 5) return 4;
    return 2;
}

}  // namespace

Result GetDriverEscape63(const Context& ctx, OVO_DRIVER_ESCAPE_63_DATA& block) {
    auto payload = NewPayload<DriverEscape63Wire>();
    payload.operation = 1;
    payload.subject = DriverEscape63Wire::kSubject;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    if (payload.status == DriverEscape63Wire::kStatusRefused) return Result::Failure(E_FAIL);
    if (payload.status == 1) {
        if (payload.mode != 1 && payload.mode != 2) return Result::Failure(E_FAIL);
        block.mode = payload.mode;
        block.value = payload.value;
    }
    block.status = Escape63Status(payload.status);
    return Result::Ok();
}

Result PutDriverEscape63(const Context& ctx, OVO_DRIVER_ESCAPE_63_DATA& block) {
    auto payload = NewPayload<DriverEscape63Wire>();
    payload.operation = 2;
    payload.subject = DriverEscape63Wire::kSubject;
    payload.mode = block.mode == 1 || block.mode == 2 ? block.mode : 0;
    payload.value = block.value;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    if (payload.status == DriverEscape63Wire::kStatusRefused) return Result::Failure(E_FAIL);
    block.status = Escape63Status(payload.status);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 48

Result PutDriverText44(const Context& ctx, OVO_DRIVER_STRING_ESCAPE_44_DATA& block) {
    auto payload = NewPayload<DriverTextWire>();
    // The caller's text need not be terminated inside its field; it ends at
    // the field's end then. The driver's field holds 64 units. Narrow
    // characters are taken as Latin-1, which the ANSI code pages of the
    // package's languages agree with for every character a driver name uses.
    std::size_t units = 0;
    while (units < kDriverTextUnits && units < sizeof block.text && block.text[units] != '\0') {
        const auto c = static_cast<unsigned char>(block.text[units]);
        payload.text[2 * units] = c;
        payload.text[2 * units + 1] = 0;
        ++units;
    }
    payload.value = block.value;
    return SendEscape(ctx, payload);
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
// Row 77

Result GetColourMatrices(const Context& ctx, OVO_COLOUR_MATRICES_DATA& block) {
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewPayload<ColourMatricesWire>();
    payload.operation = ColourMatricesWire::kGet;
    payload.uid = UidOr0(ctx, block.displayMask);
    if (block.mode == 1) payload.mode = 1;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    static_assert(sizeof block.matrices == sizeof payload.matrices);
    std::memcpy(block.matrices, payload.matrices, sizeof block.matrices);
    block.value1 = payload.value1;
    block.value2 = payload.value2;
    if (ByteView(&payload, sizeof payload).u32(kColourMatricesAppliedOffset) != ColourMatricesWire::kApplied) {
        block.notApplied = 1;
    }
    return Result::Ok();
}

Result PutColourMatrices(const Context& ctx, OVO_COLOUR_MATRICES_DATA& block) {
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewPayload<ColourMatricesWire>();
    payload.operation = ColourMatricesWire::kPut;
    payload.uid = UidOr0(ctx, block.displayMask);
    const ByteView bytes(&payload, sizeof payload);
    bytes.u32(kColourMatricesAppliedOffset) = 2;
    if (block.mode != 1) {
        // One matrix, from where the mode values would otherwise be.
        bytes.copyFrom(offsetof(ColourMatricesWire, modeValue1), block.matrix, sizeof block.matrix);
    } else {
        payload.modeValue1 = block.modeValue1;
        payload.modeValue2 = block.modeValue2;
        payload.mode = 1;
        std::memcpy(payload.matrices, block.matrices, sizeof payload.matrices);
    }
    return SendEscape(ctx, payload);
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

// ---------------------------------------------------------------------------
// Row 108

Result GetMonitorColourValues(const Context& ctx, OVO_MONITOR_COLOUR_VALUES_DATA& block) {
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewPayload<MonitorColourWire>();
    payload.operation = MonitorColourWire::kGet;
    payload.uid = UidOr0(ctx, block.displayMask);
    payload.selector = MonitorColourWire::kSelector;
    if (const Result r = SendEscape(ctx, payload); !r) return r;
    bool present = false;
    for (const std::uint16_t word : payload.present) present = present || word != 0;
    if (present && payload.busy == 0) {
        block.value1 = payload.value1;
        block.value2 = payload.value2;
    } else {
        block.value1 = 0;
    }
    return Result::Ok();
}

Result PutMonitorColourValues(const Context& ctx, OVO_MONITOR_COLOUR_VALUES_DATA& block) {
    if (block.displayMask == 0) return InvalidParameter();
    auto payload = NewPayload<MonitorColourWire>();
    payload.operation = MonitorColourWire::kPut;
    payload.uid = UidOr0(ctx, block.displayMask);
    payload.selector = MonitorColourWire::kSelector;
    payload.putSelector = MonitorColourWire::kSelector;
    payload.busy = 0;
    payload.setting = block.value2;
    return SendEscape(ctx, payload);
}

}  // namespace kelp::driver
