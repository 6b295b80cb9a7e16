// Settings the driver's parameter store (and the service's registry key)
// keeps: catalog rows 0, 15, 16, 30, 42, 47, 52, 53, 54, 58, 63, 104, 106,
// 111 and 114 (82, the adapter type, is with the identity rows). The plain
// ones are rows of a table of named parameters in parameter_settings.cpp,
// read and written by one pair of functions.
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

namespace kelp::driver {

// The registry value that switches persistence off by default (bit 0).
inline constexpr char kDefaultPersistenceValue[] = "CorvaneDefaultPers";
// What persistence defaults to when nothing switches it off.
inline constexpr std::uint32_t kDefaultPersistenceDisplays = 0x3FF;
inline constexpr std::uint32_t kDefaultPersistenceValue50 = 50;
// The colour lookup depth of a driver that does not name its own.
inline constexpr std::uint32_t kDefaultCustomLutDepth = 17;

Result GetReleaseVersion(const Context& ctx, OVO_RELEASE_VERSION_DATA& block);
Result GetAcpiHotkeyDisplayChanged(const Context& ctx, OVO_ACPI_HOTKEY_DISPLAY_CHANGED_DATA& block);
Result PutAcpiHotkeyDisplayChanged(const Context& ctx, OVO_ACPI_HOTKEY_DISPLAY_CHANGED_DATA& block);
Result GetNextDisplays(const Context& ctx, OVO_NEXT_DISPLAYS_DATA& block);
Result PutNextDisplays(const Context& ctx, OVO_NEXT_DISPLAYS_DATA& block);
Result GetDefaultPersistence(const Context& ctx, OVO_DEFAULT_PERSISTENCE_DATA& block);
Result GetSwitchToSingleDisplay(const Context& ctx, OVO_SWITCH_TO_SINGLE_DISPLAY_DATA& block);
Result PutSwitchToSingleDisplay(const Context& ctx, OVO_SWITCH_TO_SINGLE_DISPLAY_DATA& block);
Result GetDisplayColourData(const Context& ctx, OVO_DISPLAY_COLOUR_DATA_DATA& block);
Result PutDisplayColourData(const Context& ctx, OVO_DISPLAY_COLOUR_DATA_DATA& block);
Result GetBootEvent(const Context& ctx, OVO_BOOT_EVENT_DATA& block);
Result PutBootEvent(const Context& ctx, OVO_BOOT_EVENT_DATA& block);
Result GetPersistenceDisableBySdk(const Context& ctx, OVO_PERSISTENCE_DISABLE_BY_SDK_DATA& block);
Result PutPersistenceDisableBySdk(const Context& ctx, OVO_PERSISTENCE_DISABLE_BY_SDK_DATA& block);
Result GetTmmActive(const Context& ctx, OVO_TMM_ACTIVE_DATA& block);
Result GetFeatureTestControl(const Context& ctx, OVO_FEATURE_TEST_CONTROL_DATA& block);
Result PutFeatureTestControl(const Context& ctx, OVO_FEATURE_TEST_CONTROL_DATA& block);
Result GetFakeDisplays(const Context& ctx, OVO_FAKE_DISPLAYS_DATA& block);
Result GetAudioWithoutVideo(const Context& ctx, OVO_AUDIO_WITHOUT_VIDEO_DATA& block);
Result PutAudioWithoutVideo(const Context& ctx, OVO_AUDIO_WITHOUT_VIDEO_DATA& block);
Result GetConnectedStandby(const Context& ctx, OVO_CONNECTED_STANDBY_DATA& block);
Result GetColourEnhancement(const Context& ctx, OVO_COLOUR_ENHANCEMENT_DATA& block);
Result PutColourEnhancement(const Context& ctx, OVO_COLOUR_ENHANCEMENT_DATA& block);
Result GetColourEnhancementCaps(const Context& ctx, OVO_COLOUR_ENHANCEMENT_CAPS_DATA& block);
Result PutColourEnhancementCaps(const Context& ctx, OVO_COLOUR_ENHANCEMENT_CAPS_DATA& block);

}  // namespace kelp::driver
