// Reading the configuration that is active now: ReadCurrentConfig (the Get of
// operation index 8, and the first step of every change of the arrangement),
// the structured GetCurrentSystemConfig / FreePathInfo pair, and the pieces
// they share with the apply engines (the driver topology read, the collage
// reads, the primary target lookup).
#pragma once

#include "config/context.h"
#include "config/topology.h"
#include "kelpdev/kelpdev.h"

#include <cstddef>
#include <cstdint>
#include <optional>


namespace kelp::config {

// Collage configuration read (0x68, 67 bytes packed) and collage state (0x69,
// 13 bytes).
inline constexpr std::uint32_t kEscapeCollageConfig = 0x68;
inline constexpr std::size_t kCollageConfigPayloadSize = 67;
inline constexpr std::uint32_t kEscapeCollageEnabled = 0x69;
inline constexpr std::size_t kCollageEnabledPayloadSize = 13;

// The registry value and driver parameter the switchable-graphics check
// reads before trusting the operating system's primary.
inline constexpr char kSwitchableHideParameter[] = "SGHide3DandMediaTabs";

// Escape 0x59: the driver's current topology. `status` receives the driver's
// status word. The transport's HRESULT; a driver status other than 0 is
// reported in the header (ErrorOccured 1, LastSystemErrorVal = the status,
// ExtendedError OVOERROR_DRIVER_FAIL) and gives E_FAIL, so that no caller
// takes an unanswered read for an empty configuration.
HRESULT ReadDriverTopology(const Context& ctx, DriverTopology* topology, std::uint32_t* status,
                           OVODriver_ERROR* header);

// Fills a zeroed OVO_DISPLAY_CONFIG with the active configuration. A null
// block gives E_POINTER. A topology that fits no operating-mode rule ends
// the read with S_OK and operating mode 0.
HRESULT ReadCurrentConfig(const Context& ctx, OVO_DISPLAY_CONFIG* block);

// The body of IOVODriver::GetCurrentSystemConfig after the argument check.
HRESULT GetCurrentSystemConfig(const Context& ctx, OVO_GET_CURRCONFIG_ARGS* args);
// The body of IOVODriver::FreePathInfo.
HRESULT FreePathInfo(const Context& ctx);

// Escape 0x68 for a collage of `displays` displays (2 or 3) with the given
// layout. On success fills the bezel values of the seams (maximum = the sum
// of the two displays' sizes) and dwEnableBezelCorrection; nothing is
// stored when the header reports an error.
HRESULT ReadCollageConfig(const Context& ctx, std::uint32_t layout, const std::uint32_t* uids,
                          std::size_t displays, OVO_COLLAGE_CONFIG* collage, OVODriver_ERROR* header);

// Escape 0x69: whether collage mode is enabled (the driver's answer byte; 0
// when the header reports an error). The transport's HRESULT.
HRESULT ReadCollageEnabled(const Context& ctx, ULONG* enabled, OVODriver_ERROR* header);

// The position (0..count-1) of the UID whose desktop the operating system
// has placed at (0,0), from its current configuration database; nothing
// when the query fails, no source sits at the origin or no UID matches.
std::optional<std::size_t> PrimaryTargetPosition(const Context& ctx, const std::uint32_t* uids,
                                                 std::size_t count);

// Whether a switchable-graphics system lets the service trust the operating
// system's primary: "AdapterType" 0 and the driver parameter
// "SGHide3DandMediaTabs" 1.
bool SwitchableGraphicsAllowsPrimaryLookup(const Context& ctx);

// Catalog handlers.
HRESULT GetDisplayConfig(const Context& ctx, unsigned char* block, LONG cb);         // row 8 Get
HRESULT GetDesktopPosition(const Context& ctx, unsigned char* block, LONG cb);       // row 110 Get

}  // namespace kelp::config
