// The handler table: which function answers each catalog row and direction,
// with the block type it takes and how its row reports a failure.
//
// A handler has one of two forms:
//
//     driver::Result Handler(const Ctx& ctx, Block& block);   // most rows
//     driver::Result Handler(const Ctx& ctx);                 // rows that take no block
//
// where Ctx is the narrowest context it needs (driver::Context,
// config::Context, ...) and Block the row's struct from kelpdev/blocks/.
// The table binds it with Row<guid, direction, handler>(policy): the block's
// size selects which of the row's accepted sizes the handler answers, and a
// GUID the catalog does not list, or a size it does not accept for that row
// and direction, does not compile.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"
#include "service/catalog.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace kelp::service {

enum class Direction { Get, Put };

// How a row tells its caller that its handler failed.
enum class ReportPolicy : std::uint8_t {
    // The header reports the failure and the call answers the handler's
    // HRESULT (which may itself be S_OK, for refusals the row answers so).
    HeaderAndHresult,
    // The header reports the failure; the call answers S_OK.
    HeaderWithSOk,
    // The call answers the failing HRESULT; the header stays clear.
    HresultOnly,
};

// Every context a handler may ask for; the dispatch hands each handler the
// one it declares. An area with per-object state of its own adds its
// context here.
struct HandlerContexts {
    config::Context config;

    const config::Context& For(const config::Context*) const noexcept { return config; }
    const driver::Context& For(const driver::Context*) const noexcept { return config; }
};

using Thunk = driver::Result (*)(const HandlerContexts& contexts, unsigned char* block);

struct HandlerEntry {
    const GUID* guid;
    Direction direction;
    // sizeof the handler's block type (0 for a handler that takes none).
    std::uint32_t blockSize;
    ReportPolicy policy;
    Thunk thunk;
};

struct RowHandler {
    Thunk thunk = nullptr;
    ReportPolicy policy = ReportPolicy::HeaderAndHresult;
    std::uint32_t blockSize = 0;

    explicit operator bool() const noexcept { return thunk != nullptr; }
};

struct RowHandlers {
    std::array<RowHandler, 2> get{};
    std::array<RowHandler, 2> put{};
};

// The handlers of a catalog row (all empty for rows not built or reserved).
const RowHandlers& HandlersForRow(int row) noexcept;

// Every entry of the table, for the tests that check it against the catalog.
const HandlerEntry* HandlerEntries(std::size_t* count) noexcept;

// Applies a row's policy to its handler's result: writes the header and
// gives the HRESULT the caller sees.
HRESULT ApplyReportPolicy(const driver::Result& result, ReportPolicy policy, OVODriver_ERROR& header) noexcept;

// Replaces a row's handlers for the lifetime of the object, so that tests can
// drive the dispatch rules on any row.
class ScopedHandlerOverride {
public:
    ScopedHandlerOverride(int row, const RowHandlers& handlers);
    ~ScopedHandlerOverride();
    ScopedHandlerOverride(const ScopedHandlerOverride&) = delete;
    ScopedHandlerOverride& operator=(const ScopedHandlerOverride&) = delete;

private:
    int row_;
    RowHandlers saved_;
};

// ---------------------------------------------------------------------------
// Binding a handler function to a row.

namespace detail {

template <auto Fn>
struct HandlerTraits;

template <typename Ctx, typename Block, driver::Result (*Fn)(const Ctx&, Block&)>
struct HandlerTraits<Fn> {
    static_assert(std::is_trivially_copyable_v<Block> && std::is_standard_layout_v<Block>,
                  "a block is a plain record");
    static constexpr std::uint32_t kBlockSize = sizeof(Block);

    static driver::Result Invoke(const HandlerContexts& contexts, unsigned char* bytes) {
        const Ctx& ctx = contexts.For(static_cast<const Ctx*>(nullptr));
        // Callers' blocks need not be aligned for the record: such a block
        // is worked on in an aligned copy and copied back.
        if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(Block) == 0) {
            return Fn(ctx, *reinterpret_cast<Block*>(bytes));
        }
        const auto copy = std::make_unique<Block>();
        std::memcpy(copy.get(), bytes, sizeof(Block));
        const driver::Result result = Fn(ctx, *copy);
        std::memcpy(bytes, copy.get(), sizeof(Block));
        return result;
    }
};

template <typename Ctx, driver::Result (*Fn)(const Ctx&)>
struct HandlerTraits<Fn> {
    static constexpr std::uint32_t kBlockSize = 0;

    static driver::Result Invoke(const HandlerContexts& contexts, unsigned char*) {
        return Fn(contexts.For(static_cast<const Ctx*>(nullptr)));
    }
};

}  // namespace detail

// Which of its row's size variants an entry answers: 0 or 1, or -1 when the
// catalog has no such row or does not take such a block in that direction. A
// handler without a block answers a row that takes any size.
constexpr int CatalogVariant(const GUID& guid, Direction direction, std::uint32_t blockSize) noexcept {
    const int row = FindOperation(guid);
    if (row < 0) return -1;
    const OperationRow& operation = kOperationCatalog[static_cast<std::size_t>(row)];
    const SizeRule& sizes = direction == Direction::Get ? operation.get : operation.put;
    if (blockSize == 0) return sizes.kind == SizeKind::Any ? 0 : -1;
    return MatchSize(sizes, static_cast<LONG>(blockSize));
}

template <const GUID& Guid, Direction Dir, auto Fn>
constexpr HandlerEntry Row(ReportPolicy policy) noexcept {
    using Traits = detail::HandlerTraits<Fn>;
    static_assert(FindOperation(Guid) >= 0, "the row's GUID is in the operation catalog");
    static_assert(CatalogVariant(Guid, Dir, Traits::kBlockSize) >= 0,
                  "the catalog accepts the handler's block size for this row and direction");
    return HandlerEntry{&Guid, Dir, Traits::kBlockSize, policy, &Traits::Invoke};
}

}  // namespace kelp::service
