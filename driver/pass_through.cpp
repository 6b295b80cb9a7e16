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
    Copy,    // `bytes` bytes as they are
    Narrow,  // the low `bytes` bytes of the block's 32-bit field (a copy)
    Widen,   // `bytes` bytes of the payload into a 32-bit block field
    Bit0,    // bit 0 of the block's byte into a 32-bit payload field
    IsOne,   // 1 when the block's 32-bit field is 1, else 0
};

// One field transfer, used in both directions: a request move reads at `block` and writes at
// `payload`, a reply move does the reverse. {28, 8, 1, Convert::Widen} in a reply takes the byte
// at payload offset 8 and stores it as a 32-bit word at block offset 28. Bit0 and IsOne are meant
// for requests, Widen for replies.
struct Move {
    std::uint16_t block = 0;
    std::uint16_t payload = 0;
    std::uint16_t bytes = 0;  // 0: an unused slot
    Convert convert = Convert::Copy;
};
using Moves = std::array<Move, 6>;

// A 32-bit word written into the payload whatever the block holds. `used` marks a filled slot,
// because a value of 0 can be a real constant and so cannot stand for an empty one.
struct Constant {
    std::uint16_t payload = 0;
    std::uint32_t value = 0;
    bool used = false;
};
using Constants = std::array<Constant, 3>;

// Sets `used`, which a Constant written out by hand could easily leave false; Run would then skip
// it without notice.
constexpr Constant Word(std::uint16_t payload, std::uint32_t value) { return Constant{payload, value, true}; }

// What a display-device mask of 0 does.
enum class MaskZero : std::uint8_t {
    Sent,     // goes to the driver as UID 0
    Refused,  // nothing sent; invalid parameter, S_OK
    Ignored,  // nothing sent; S_OK with the block as passed
};

// Describes one operation in one direction. The rows use designated initializers, which must
// follow the order of these members. Offsets count from the start of the block, header included,
// and from the start of the payload, whose first word is the escape code.
struct PassThroughRow {
    std::uint32_t code;
    std::uint16_t size;
    // Chooses SendInterfaceEscape in place of SendDriverEscape.
    bool byInterface = false;
    // Escape 13: the property set at payload offset 8.
    const GUID* propertySet = nullptr;
    // The display: the block offset of its mask, the payload offset of its UID.
    std::int16_t maskAt = -1;
    // Signed so that -1 can mean that no UID is written. A row that names a mask needs this offset
    // too, or the UID looked up goes nowhere.
    std::int16_t uidAt = -1;
    MaskZero maskZero = MaskZero::Sent;
    Constants constants{};
    Moves request{};
    Moves reply{};
    // The reply is copied even when the escape failed (and then holds the
    // payload's zeros), which the row's callers expect.
    bool replyOnFailure = false;
};

// Run's buffer has this size for every row, so it must be at least the largest `size` in the
// table. The two escape 13 rows reach it exactly; a larger row needs a larger value here.
constexpr std::size_t kLargestPayload = 836;

void Apply(const Move& move, ByteView from, ByteView to, std::size_t fromOffset, std::size_t toOffset) {
    switch (move.convert) {
    case Convert::Copy:
    case Convert::Narrow:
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

// Executes one row. The mask is settled before a payload exists, constants go in before request
// moves, and reply moves run last, so a row that is refused or ignored leaves the block exactly as
// passed.
Result Run(const Context& ctx, const PassThroughRow& row, ByteView block) {
    std::uint32_t uid = 0;
    if (row.maskAt >= 0) {
        const std::uint32_t mask = block.u32(static_cast<std::size_t>(row.maskAt));
        if (mask == 0 && row.maskZero == MaskZero::Refused) return InvalidParameter();
        if (mask == 0 && row.maskZero == MaskZero::Ignored) return Result::Ok();
        // The row's zero rule looks at the mask alone. A nonzero mask that the table does not know
        // passes both tests above and goes to the driver as UID 0, even in rows marked Refused or
        // Ignored.
        uid = UidOr0(ctx, mask);
    }
    // The buffer is the same size for all rows, but the view is cut to the row's own size, so the
    // moves work within the bytes that are really sent.
    EscapePayload<kLargestPayload> storage(row.code);
    const ByteView payload = storage.view().sub(0, row.size);
    // The set takes payload bytes 8 to 23, so a row with a property set must keep its constants
    // and moves out of that range.
    if (row.propertySet != nullptr) PutGuid(payload.data() + 8, *row.propertySet);
    if (row.uidAt >= 0) payload.u32(static_cast<std::size_t>(row.uidAt)) = uid;
    // Constants are written first; a request move aimed at the same offset would replace them.
    for (const Constant& constant : row.constants) {
        if (constant.used) payload.u32(constant.payload) = constant.value;
    }
    for (const Move& move : row.request) {
        if (move.bytes != 0) Apply(move, block, payload, move.block, move.payload);
    }
    const Result result = row.byInterface ? SendInterfaceEscape(ctx, row.code, row.size, payload.data())
                                          : SendDriverEscape(ctx, row.code, row.size, payload.data());
    // Without replyOnFailure a failed escape leaves the block untouched. The failure itself is
    // returned in either case.
    if (result || row.replyOnFailure) {
        for (const Move& move : row.reply) {
            if (move.bytes != 0) Apply(move, payload, block, move.payload, move.block);
        }
    }
    return result;
}

// Runs a row built on the sides S with the block its moves were taken from.
template <typename S>
Result Run(const Context& ctx, const PassThroughRow& row, typename S::Block& block) {
    return Run(ctx, row, ByteView(&block, sizeof block));
}

// ---------------------------------------------------------------------------
// Building rows from the structs. A row names its two sides (the caller's
// block and the escape payload); every offset and size of the row is then
// taken from their fields, so a field that moves moves the row with it, and
// one whose size no longer fits the move breaks the build.

template <typename BlockStruct, typename WireStruct>
struct Sides {
    using Block = BlockStruct;
    using Wire = WireStruct;
};

template <typename Wire>
constexpr std::uint16_t PayloadSize() {
    static_assert(sizeof(Wire) <= kLargestPayload, "the row's payload fits the storage Run sends it from");
    return static_cast<std::uint16_t>(sizeof(Wire));
}

// The offset of a 32-bit field: a display mask, a UID, a constant word.
template <std::size_t Bytes>
constexpr std::uint16_t Word32At(std::size_t offset) {
    static_assert(Bytes == 4, "the row reads or writes a 32-bit word here");
    return static_cast<std::uint16_t>(offset);
}

template <Convert Kind, std::size_t BlockBytes, std::size_t PayloadBytes>
constexpr Move MoveOf(std::size_t block, std::size_t payload) {
    std::size_t bytes = 0;
    if constexpr (Kind == Convert::Copy) {
        static_assert(BlockBytes == PayloadBytes, "a copied field has one size in the block and in the payload");
        bytes = BlockBytes;
    } else if constexpr (Kind == Convert::Narrow) {
        static_assert(BlockBytes == 4 && PayloadBytes < BlockBytes,
                      "a 32-bit block field narrowed to a smaller payload field");
        bytes = PayloadBytes;
    } else if constexpr (Kind == Convert::Widen) {
        static_assert(BlockBytes == 4 && (PayloadBytes == 1 || PayloadBytes == 4),
                      "a payload byte or word widened to a 32-bit block field");
        bytes = PayloadBytes;
    } else if constexpr (Kind == Convert::Bit0) {
        static_assert(BlockBytes >= 1 && PayloadBytes == 4, "bit 0 of the block's field into a 32-bit payload field");
        bytes = 1;
    } else {
        static_assert(BlockBytes == 4 && PayloadBytes == 4, "a 32-bit block field tested into a 32-bit payload field");
        bytes = 4;
    }
    return Move{static_cast<std::uint16_t>(block), static_cast<std::uint16_t>(payload),
                static_cast<std::uint16_t>(bytes), Kind};
}

// KELP_MOVE(Sides, Kind, block field, payload field): one move of a row.
#define KELP_MOVE(S, kind, blockField, payloadField)                                                                 \
    MoveOf<Convert::kind, sizeof(S::Block::blockField), sizeof(S::Wire::payloadField)>(offsetof(S::Block, blockField), \
                                                                                       offsetof(S::Wire, payloadField))
#define KELP_BLOCK_WORD(S, field) Word32At<sizeof(S::Block::field)>(offsetof(S::Block, field))
#define KELP_PAYLOAD_WORD(S, field) Word32At<sizeof(S::Wire::field)>(offsetof(S::Wire, field))


// One row per operation and direction.
using Switch26 = Sides<OVO_DRIVER_SWITCH_ESCAPE_26_DATA, DriverSwitch26Wire>;
constexpr PassThroughRow kSwitch26Put{
    .code = Switch26::Wire::kCode,
    .size = PayloadSize<Switch26::Wire>(),
    .request = {{KELP_MOVE(Switch26, Bit0, value, value)}},
};
using AdapterQuery13 = Sides<OVO_ADAPTER_QUERY_ESCAPE_13_DATA, AdapterQueryWire>;
constexpr PassThroughRow kAdapterQuery13Get{
    .code = AdapterQuery13::Wire::kCode,
    .size = PayloadSize<AdapterQuery13::Wire>(),
    .propertySet = &kAdapterQuerySet,
    .constants = {{Word(KELP_PAYLOAD_WORD(AdapterQuery13, uid), kAdapterWide),
                   Word(KELP_PAYLOAD_WORD(AdapterQuery13, operation), 1)}},
    .reply = {{KELP_MOVE(AdapterQuery13, Copy, values1, values1), KELP_MOVE(AdapterQuery13, Copy, value2, value2),
               KELP_MOVE(AdapterQuery13, Copy, values3, values3), KELP_MOVE(AdapterQuery13, Copy, value4, value4)}},
};
using Escape40 = Sides<OVO_DRIVER_ESCAPE_40_DATA, DriverEscape40Wire>;
constexpr PassThroughRow kEscape40Get{
    .code = Escape40::Wire::kCode,
    .size = PayloadSize<Escape40::Wire>(),
    .reply = {{KELP_MOVE(Escape40, Copy, value, value)}},
};
using AdapterCommand13 = Sides<OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, AdapterCommandWire>;
constexpr PassThroughRow kAdapterCommand13Put{
    .code = AdapterCommand13::Wire::kCode,
    .size = PayloadSize<AdapterCommand13::Wire>(),
    .propertySet = &kAdapterCommandSet,
    .constants = {{Word(KELP_PAYLOAD_WORD(AdapterCommand13, uid), kAdapterWide),
                   Word(KELP_PAYLOAD_WORD(AdapterCommand13, commandWord), AdapterCommandWire::kCommandWord)}},
    .request = {{KELP_MOVE(AdapterCommand13, Copy, command, command), KELP_MOVE(AdapterCommand13, Copy, value1, value1),
                 KELP_MOVE(AdapterCommand13, Copy, value2, value2), KELP_MOVE(AdapterCommand13, Copy, value3, value3),
                 KELP_MOVE(AdapterCommand13, Copy, value4, value4), KELP_MOVE(AdapterCommand13, Copy, value5, value5)}},
    .reply = {{KELP_MOVE(AdapterCommand13, Copy, reply1, reply1), KELP_MOVE(AdapterCommand13, Copy, reply2, reply2)}},
};
using Escape48 = Sides<OVO_DRIVER_ESCAPE_48_DATA, DriverEscape48Wire>;
constexpr PassThroughRow kEscape48Get{
    .code = Escape48::Wire::kCode,
    .size = PayloadSize<Escape48::Wire>(),
    .reply = {{KELP_MOVE(Escape48, Copy, value, value)}},
};
// The command has no block.
constexpr PassThroughRow kCommand53Put{.code = DriverCommand53Wire::kCode, .size = PayloadSize<DriverCommand53Wire>()};
using Escape52 = Sides<OVO_DRIVER_ESCAPE_52_DATA, DriverEscape52Wire>;
constexpr PassThroughRow kEscape52Get{
    .code = Escape52::Wire::kCode,
    .size = PayloadSize<Escape52::Wire>(),
    .reply = {{KELP_MOVE(Escape52, Copy, value1, value1), KELP_MOVE(Escape52, Copy, value2, value2)}},
};
using Escape54 = Sides<OVO_DRIVER_ESCAPE_54_DATA, DriverEscape54Wire>;
constexpr PassThroughRow kEscape54Get{
    .code = Escape54::Wire::kCode,
    .size = PayloadSize<Escape54::Wire>(),
    .reply = {{KELP_MOVE(Escape54, Copy, bytes, bytes)}},
};
using Display64 = Sides<OVO_DISPLAY_ESCAPE_64_DATA, DisplayEscape64Wire>;
constexpr PassThroughRow kDisplay64Get{
    .code = Display64::Wire::kCode,
    .size = PayloadSize<Display64::Wire>(),
    .maskAt = KELP_BLOCK_WORD(Display64, displayMask),
    .uidAt = KELP_PAYLOAD_WORD(Display64, uid),
    .reply = {{KELP_MOVE(Display64, Widen, value, value)}},
};
using Escape65 = Sides<OVO_DRIVER_ESCAPE_65_DATA, DriverEscape65Wire>;
constexpr PassThroughRow kEscape65Get{
    .code = Escape65::Wire::kCode,
    .size = PayloadSize<Escape65::Wire>(),
    .constants = {{Word(KELP_PAYLOAD_WORD(Escape65, operation), DriverEscape65Wire::kGet)}},
    .reply = {{KELP_MOVE(Escape65, Copy, value1, value1), KELP_MOVE(Escape65, Copy, value2, value2)}},
    .replyOnFailure = true,
};
constexpr PassThroughRow kEscape65Put{
    .code = Escape65::Wire::kCode,
    .size = PayloadSize<Escape65::Wire>(),
    .constants = {{Word(KELP_PAYLOAD_WORD(Escape65, operation), DriverEscape65Wire::kPut)}},
    .request = {{KELP_MOVE(Escape65, Copy, setting1, setting1), KELP_MOVE(Escape65, Copy, setting2, setting2),
                 KELP_MOVE(Escape65, Copy, setting3, setting3)}},
};
using Escape66 = Sides<OVO_DRIVER_ESCAPE_66_DATA, DriverEscape66Wire>;
constexpr PassThroughRow kEscape66Get{
    .code = Escape66::Wire::kCode,
    .size = PayloadSize<Escape66::Wire>(),
    .request = {{KELP_MOVE(Escape66, Copy, value1, value1), KELP_MOVE(Escape66, Copy, value2, value2)}},
    .reply = {{KELP_MOVE(Escape66, Copy, status, status), KELP_MOVE(Escape66, Copy, value1, value1),
               KELP_MOVE(Escape66, Copy, value2, value2), KELP_MOVE(Escape66, Copy, record, record)}},
};
using Escape69 = Sides<OVO_DRIVER_ESCAPE_69_DATA, DriverEscape69Wire>;
constexpr PassThroughRow kEscape69Get{
    .code = Escape69::Wire::kCode,
    .size = PayloadSize<Escape69::Wire>(),
    .reply = {{KELP_MOVE(Escape69, Copy, value1, value1), KELP_MOVE(Escape69, Copy, value2, value2),
               KELP_MOVE(Escape69, Copy, value3, value3)}},
};
using Display70 = Sides<OVO_DISPLAY_ESCAPE_70_DATA, DisplayEscape70Wire>;
constexpr PassThroughRow kDisplay70Get{
    .code = Display70::Wire::kCode,
    .size = PayloadSize<Display70::Wire>(),
    .maskAt = KELP_BLOCK_WORD(Display70, displayMask),
    .uidAt = KELP_PAYLOAD_WORD(Display70, uid),
    .maskZero = MaskZero::Refused,
    .constants = {{Word(KELP_PAYLOAD_WORD(Display70, operation), DisplayEscape70Wire::kGet)}},
    .reply = {{KELP_MOVE(Display70, Copy, value1, value1), KELP_MOVE(Display70, Copy, value2, value2)}},
};
constexpr PassThroughRow kDisplay70Put{
    .code = Display70::Wire::kCode,
    .size = PayloadSize<Display70::Wire>(),
    .maskAt = KELP_BLOCK_WORD(Display70, displayMask),
    .uidAt = KELP_PAYLOAD_WORD(Display70, uid),
    .maskZero = MaskZero::Refused,
    .constants = {{Word(KELP_PAYLOAD_WORD(Display70, operation), DisplayEscape70Wire::kPut)}},
    .request = {{KELP_MOVE(Display70, Copy, value2, value2)}},
};
using Switch93 = Sides<OVO_DRIVER_SWITCH_ESCAPE_93_DATA, DriverSwitch93Wire>;
constexpr PassThroughRow kSwitch93Put{
    .code = Switch93::Wire::kCode,
    .size = PayloadSize<Switch93::Wire>(),
    .request = {{KELP_MOVE(Switch93, IsOne, value, value)}},
};
using Escape95 = Sides<OVO_DRIVER_ESCAPE_95_DATA, DriverEscape95Wire>;
constexpr PassThroughRow kEscape95Put{
    .code = Escape95::Wire::kCode,
    .size = PayloadSize<Escape95::Wire>(),
    .request = {{KELP_MOVE(Escape95, Narrow, value, value)}},
};
using Interface106 = Sides<OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, DisplayInterface106Wire>;
constexpr PassThroughRow kInterface106Get{
    .code = Interface106::Wire::kCode,
    .size = PayloadSize<Interface106::Wire>(),
    .byInterface = true,
    .maskAt = KELP_BLOCK_WORD(Interface106, displayMask),
    .uidAt = KELP_PAYLOAD_WORD(Interface106, uid),
    .maskZero = MaskZero::Ignored,
    .constants = {{Word(KELP_PAYLOAD_WORD(Interface106, operation), DisplayInterface106Wire::kGet)}},
    .reply = {{KELP_MOVE(Interface106, Copy, value1, value1), KELP_MOVE(Interface106, Copy, value2, value2)}},
};
constexpr PassThroughRow kInterface106Put{
    .code = Interface106::Wire::kCode,
    .size = PayloadSize<Interface106::Wire>(),
    .byInterface = true,
    .maskAt = KELP_BLOCK_WORD(Interface106, displayMask),
    .uidAt = KELP_PAYLOAD_WORD(Interface106, uid),
    .maskZero = MaskZero::Refused,
    .constants = {{Word(KELP_PAYLOAD_WORD(Interface106, operation), DisplayInterface106Wire::kPut)}},
    .request = {{KELP_MOVE(Interface106, Copy, value2, value2), KELP_MOVE(Interface106, Copy, setting1, setting1),
                 KELP_MOVE(Interface106, Copy, setting2, setting2), KELP_MOVE(Interface106, Copy, setting3, setting3)}},
};

#undef KELP_MOVE
#undef KELP_BLOCK_WORD
#undef KELP_PAYLOAD_WORD

}  // namespace

// ---------------------------------------------------------------------------
// Table rows

Result PutDriverSwitch26(const Context& ctx, OVO_DRIVER_SWITCH_ESCAPE_26_DATA& block) { return Run<Switch26>(ctx, kSwitch26Put, block); }
Result GetAdapterQuery13(const Context& ctx, OVO_ADAPTER_QUERY_ESCAPE_13_DATA& block) { return Run<AdapterQuery13>(ctx, kAdapterQuery13Get, block); }
Result GetDriverEscape40(const Context& ctx, OVO_DRIVER_ESCAPE_40_DATA& block) { return Run<Escape40>(ctx, kEscape40Get, block); }
Result PutAdapterCommand13(const Context& ctx, OVO_ADAPTER_COMMAND_ESCAPE_13_DATA& block) { return Run<AdapterCommand13>(ctx, kAdapterCommand13Put, block); }
Result GetDriverEscape48(const Context& ctx, OVO_DRIVER_ESCAPE_48_DATA& block) { return Run<Escape48>(ctx, kEscape48Get, block); }
Result PutDriverCommand53(const Context& ctx) { return Run(ctx, kCommand53Put, ByteView()); }
Result GetDriverEscape52(const Context& ctx, OVO_DRIVER_ESCAPE_52_DATA& block) { return Run<Escape52>(ctx, kEscape52Get, block); }
Result GetDriverEscape54(const Context& ctx, OVO_DRIVER_ESCAPE_54_DATA& block) { return Run<Escape54>(ctx, kEscape54Get, block); }
Result GetDisplayEscape64(const Context& ctx, OVO_DISPLAY_ESCAPE_64_DATA& block) { return Run<Display64>(ctx, kDisplay64Get, block); }
Result GetDriverEscape65(const Context& ctx, OVO_DRIVER_ESCAPE_65_DATA& block) { return Run<Escape65>(ctx, kEscape65Get, block); }
Result PutDriverEscape65(const Context& ctx, OVO_DRIVER_ESCAPE_65_DATA& block) { return Run<Escape65>(ctx, kEscape65Put, block); }
Result GetDriverEscape66(const Context& ctx, OVO_DRIVER_ESCAPE_66_DATA& block) { return Run<Escape66>(ctx, kEscape66Get, block); }
Result GetDriverEscape69(const Context& ctx, OVO_DRIVER_ESCAPE_69_DATA& block) { return Run<Escape69>(ctx, kEscape69Get, block); }
Result GetDisplayEscape70(const Context& ctx, OVO_DISPLAY_ESCAPE_70_DATA& block) { return Run<Display70>(ctx, kDisplay70Get, block); }
Result PutDisplayEscape70(const Context& ctx, OVO_DISPLAY_ESCAPE_70_DATA& block) { return Run<Display70>(ctx, kDisplay70Put, block); }
Result PutDriverSwitch93(const Context& ctx, OVO_DRIVER_SWITCH_ESCAPE_93_DATA& block) { return Run<Switch93>(ctx, kSwitch93Put, block); }
Result PutDriverEscape95(const Context& ctx, OVO_DRIVER_ESCAPE_95_DATA& block) { return Run<Escape95>(ctx, kEscape95Put, block); }
Result GetDisplayInterface106(const Context& ctx, OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA& block) { return Run<Interface106>(ctx, kInterface106Get, block); }
Result PutDisplayInterface106(const Context& ctx, OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA& block) { return Run<Interface106>(ctx, kInterface106Put, block); }

}  // namespace kelp::driver
