// The handler table: which function answers each catalog row and direction.
#pragma once

#include "kelpdev/kelpdev.h"

#include <array>

namespace kelp::service {

class COVODriver;

// A handler fills the caller's block and, on failure, its header.
using Handler = HRESULT (*)(COVODriver& driver, unsigned char* block, LONG cb);

enum class Direction { Get, Put };

struct HandlerEntry {
    int row;
    Direction direction;
    // Which of the row's accepted sizes the handler answers (0 or 1; see
    // SizeRule in service/catalog.h).
    int variant;
    Handler handler;
};

struct RowHandlers {
    std::array<Handler, 2> get{};
    std::array<Handler, 2> put{};
};

// The handlers of a catalog row (all null for rows not built or reserved).
const RowHandlers& HandlersForRow(int row) noexcept;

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

}  // namespace kelp::service
