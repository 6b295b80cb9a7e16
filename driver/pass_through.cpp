#include "driver/pass_through.h"

#include "driver/escape.h"
#include "driver/pass_through_rows.h"
#include "wire/byte_view.h"
#include "wire/pass_through.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelp::driver {

namespace {

using pass_through::InvalidParameter;
using pass_through::PutGuid;
using pass_through::UidOr0;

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

}  // namespace kelp::driver
