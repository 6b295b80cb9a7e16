// Mode lists and arrangements: which arrangements of displays the driver
// supports (row 10), whether an arrangement with its modes can be set (row
// 9), the modes a display offers in an arrangement (rows 11, 37 and 75, each
// asking the driver its own way) and in a whole configuration (row 11's
// large form).
//
// The lists are filtered (mode_list_filter.cpp): a minimum size that
// follows the display's current mode, the monitor's limits (its mode-limit
// record) unless the system can set modes it does not list, and for a
// rotated display the portrait sizes. The mode-limit record (escape 7) is
// fetched once per display and kept in its translation-table entry; the
// panel centring reads it too. The arrangement rows 9 and 10 and the
// operating modes' driver numbers are in arrangements.cpp, the mode-list
// rows in mode_lists.cpp, row 11's Put in mode_lists_set.cpp.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"
#include "wire/mode_list.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kelp::features {

// HKEY_LOCAL_MACHINE: the smallest mode a panel that reports state 1 is
// offered, and the minimum when a filter leaves nothing.
inline constexpr char kServiceDeviceKey[] = "Software\\Corvane\\Display\\kelpovo\\kelpdev";
inline constexpr char kMaxSuppWidthValue[] = "MaxSuppXX";
inline constexpr char kMaxSuppHeightValue[] = "MaxSuppYY";

// Operating mode <-> the driver's number for it. 0 stands for single too.
std::optional<std::uint32_t> DriverNumberOf(std::uint32_t operatingMode) noexcept;
std::optional<std::uint32_t> OperatingModeOfDriverNumber(std::uint32_t number) noexcept;

// A display's mode-limit record: escape 7's answer read as the Part of the
// driver says, or the service's defaults when the escape fails. Kept from
// the first use on.
using ModeLimitRecord = std::array<std::uint16_t, kModeLimitValues>;
ModeLimitRecord DisplayModeLimits(const driver::Context& ctx, std::uint32_t uid);

// The display device list entry a display stands at in the legacy model:
// 1 for a display of category 2's record, 2 for category 3's, else 0.
std::size_t LegacyPosition(const driver::Context& ctx, std::uint32_t uid);

// Catalog rows 9, 10, 11 (Get, both forms), 37 and 75 (both forms).
driver::Result GetValidateArrangement(const config::Context& ctx, OVO_VALIDATE_ARRANGEMENT_DATA& block);
driver::Result GetSupportedArrangements(const config::Context& ctx, OVO_SUPPORTED_ARRANGEMENTS_DATA& block);
driver::Result GetArrangementModeTable(const config::Context& ctx, OVO_ARRANGEMENT_MODE_TABLE_DATA& block);
driver::Result GetConfigurationModeTable(const config::Context& ctx, OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA& block);
driver::Result GetTwoDisplayModeList(const config::Context& ctx, OVO_MODE_LIST_DATA& block);
driver::Result GetMultiDisplayModeList(const config::Context& ctx, OVO_MULTI_DISPLAY_MODE_LIST_DATA& block);
driver::Result GetMultiDisplayModeListLong(const config::Context& ctx, OVO_MULTI_DISPLAY_MODE_LIST_LONG_DATA& block);

// Catalog row 11 Put: sets an arrangement with its modes on the legacy
// display model and remembers its driver number as the last legacy mode.
driver::Result PutArrangementModeTable(const driver::Context& ctx, OVO_ARRANGEMENT_MODE_TABLE_DATA& block);

}  // namespace kelp::features
