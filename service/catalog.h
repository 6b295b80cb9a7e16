// The operation catalog: the 115 operation GUIDs in row order with the block
// sizes each direction accepts.
#pragma once

#include "kelpdev/kelpdev.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelp::service {

enum class SizeKind : std::uint8_t {
    None,            // no handler in this direction
    Fixed,           // exactly `first`
    Either,          // `first` or `second`, each with its own handler
    FixedOrAtLeast,  // `first`, or any other size of at least `second` (second handler)
    Any,             // any size of at least one byte
};

struct SizeRule {
    SizeKind kind = SizeKind::None;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

// Which of a row's handlers a block size selects: 0 the first, 1 the second,
// -1 when the size is not accepted (or the direction has no handler).
int MatchSize(const SizeRule& rule, LONG cb) noexcept;

struct OperationRow {
    GUID guid;
    const char* name;        // the name of the GUID constant in kelpdev/operations.h
    SizeRule get;
    SizeRule put;
    const char* reservedFor; // interface method the row is reserved for, or nullptr
    const char* role;        // a few words on what the operation does
};

inline constexpr std::size_t kOperationCount = 115;
extern const std::array<OperationRow, kOperationCount> kOperationCatalog;

// Row of the first catalog GUID equal to the 16 bytes at `guid`, or -1.
int FindOperation(const GUID& guid) noexcept;

// Rows reserved for the structured interface methods.
inline constexpr int kRowGetProfileList = 88;
inline constexpr int kRowGetCurrentSystemConfig = 95;
inline constexpr int kRowGetModeEnumArgs = 96;
inline constexpr int kRowValidateOrAdviseCfgModeArgs = 97;
inline constexpr int kRowGetOptimalMode = 98;
inline constexpr int kRowDPTopology = 102;
inline constexpr int kRowGetSystemVersionsInfo = 103;

}  // namespace kelp::service
