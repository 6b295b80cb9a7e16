// The legacy apply: the engine for systems whose legacy display flag is set,
// where SetDisplayConfig is not to be relied on. The driver is given a new
// video present network (D3DKMTInvalidateActiveVidPn with the driver
// topology record as private data), the engine waits until the driver
// reports the new configuration, places the displays of an extended desktop
// with ChangeDisplaySettingsEx and tells the package's persistence program.
#pragma once

#include "config/context.h"
#include "config/topology.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"
#include "wire/topology.h"

#include <cstdint>

namespace kelp::config {

// The driver parameters the decision reads (Display1 category).
inline constexpr char kCloneRotationWorkaroundParameter[] = "EnableIDDC_WA";
inline constexpr char kIndependentRotationParameter[] = "IndependentRotation";
// "IndependentRotation": clone displays turn independently.
inline constexpr std::uint32_t kIndependentRotation = 3;

// How long the engine waits for the driver: polls of the current
// configuration after a change, and the pause of the colour-depth toggle.
inline constexpr int kVidPnPolls = 3;
inline constexpr std::uint32_t kVidPnPollMilliseconds = 100;
inline constexpr std::uint32_t kColourTogglePauseMilliseconds = 150;

// Portrait paths (width below height) reach the driver turned to landscape;
// the block shows them so on return except in the extended modes, which get
// their own values back.
driver::Result ApplyDisplayConfigLegacy(const Context& ctx, OVO_DISPLAY_CONFIG& block);

// The video-present-network change: hands `topology` to the driver and
// waits, up to three reads of the current configuration 100 ms apart, for
// `target`'s operating mode (`waitForModes` false) or also its modes on
// paths 0 and 1. The status of D3DKMTInvalidateActiveVidPn, or of the adapter
// open when no adapter could be opened.
platform::NtStatus ChangeVideoPresentNetwork(const Context& ctx, const DriverTopology& topology,
                                             const OVO_DISPLAY_CONFIG& target, bool waitForModes);

}  // namespace kelp::config
