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

}  // namespace kelp::service
