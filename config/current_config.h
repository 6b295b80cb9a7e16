// Reading the configuration that is active now: ReadCurrentConfig (the Get of
// operation index 8, and the first step of every change of the arrangement),
// the structured GetCurrentSystemConfig / FreePathInfo pair, and the pieces
// they share with the apply engines (the driver topology read, the collage
// reads, the primary target lookup).
#pragma once

#include "config/context.h"
#include "config/topology.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"
#include "wire/topology.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>


namespace kelp::config {

// The registry value and driver parameter the switchable-graphics check
// reads before trusting the operating system's primary.
inline constexpr char kSwitchableHideParameter[] = "SGHide3DandMediaTabs";

// Escape 0x59: the driver's current topology, into `answer`. A failed
// escape is the transport's failure; a driver status other than 0
// (OVOERROR_DRIVER_FAIL, the status as last error) and a path count beyond
// the record's three paths (OVOERROR_DRIVER_FAIL) are E_FAIL, so that no
// caller takes an unanswered read for an empty configuration.
driver::Result ReadDriverTopology(const Context& ctx, CurrentTopologyWire& answer);

// Fills a zeroed OVO_DISPLAY_CONFIG with the active configuration; its
// header is left to the caller, who reports the result. A topology that fits
// no operating-mode rule ends the read successfully with operating mode 0.
driver::Result ReadCurrentConfig(const Context& ctx, OVO_DISPLAY_CONFIG& block);

// The body of IOVODriver::GetCurrentSystemConfig after the argument check;
// the method reports the result in the record's header.
driver::Result GetCurrentSystemConfig(const Context& ctx, OVO_GET_CURRCONFIG_ARGS& args);
// The body of IOVODriver::FreePathInfo: the result of destroying the kept array.
driver::Result FreePathInfo(const Context& ctx);

// Escape 0x68 for a collage of the displays `uids` (2 or 3, path order)
// with the given layout. On success fills the bezel values of the seams
// (maximum = the sum of the two displays' sizes) and dwEnableBezelCorrection;
// nothing is stored when the escape fails.
driver::Result ReadCollageConfig(const Context& ctx, std::uint32_t layout, std::span<const std::uint32_t> uids,
                                 OVO_COLLAGE_CONFIG& collage);

// Escape 0x69: whether collage mode is enabled (the driver's answer byte).
// `enabled` is left alone when the escape fails.
driver::Result ReadCollageEnabled(const Context& ctx, ULONG& enabled);

// The position in `uids` of the UID whose desktop the operating system has
// placed at (0,0), from its current configuration database; nothing when
// the query fails, no source sits at the origin or no UID matches.
std::optional<std::size_t> PrimaryTargetPosition(const Context& ctx, std::span<const std::uint32_t> uids);

// Whether a switchable-graphics system lets the service trust the operating
// system's primary: "AdapterType" 0 and the driver parameter
// "SGHide3DandMediaTabs" 1.
bool SwitchableGraphicsAllowsPrimaryLookup(const Context& ctx);

// Catalog handlers.
driver::Result GetDisplayConfig(const Context& ctx, OVO_DISPLAY_CONFIG& block);            // row 8 Get
driver::Result GetDesktopPosition(const Context& ctx, OVO_DESKTOP_POSITION_DATA& block);   // row 110 Get

}  // namespace kelp::config
