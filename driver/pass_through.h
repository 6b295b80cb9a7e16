// The pass-through operations: catalog rows that carry block fields into
// one escape payload and the reply back. The plain ones are rows of a table
// in pass_through.cpp (escape code, payload size, constants, the display's
// UID, the fields each way); the rest, whose replies carry statuses or
// retries, are written out by area: the driver's in pass_through_driver.cpp,
// a display's in pass_through_display.cpp, its colour's in
// pass_through_colour.cpp.
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::driver {

// The property sets of the GUID-addressed escape 13.
// {6B161D4E-25C9-4A00-AC27-186A650D3CC9}
inline constexpr GUID kAdapterQuerySet = {0x6B161D4E, 0x25C9, 0x4A00, {0xAC, 0x27, 0x18, 0x6A, 0x65, 0x0D, 0x3C, 0xC9}};
// {6FD3BE0E-80F9-4206-86B7-3714FA439634}
inline constexpr GUID kVendorInfoFrameSet = {0x6FD3BE0E, 0x80F9, 0x4206, {0x86, 0xB7, 0x37, 0x14, 0xFA, 0x43, 0x96, 0x34}};
// {CA170F08-002C-412B-BF81-5FA490DDC7BA}
inline constexpr GUID kAdapterCommandSet = {0xCA170F08, 0x002C, 0x412B, {0xBF, 0x81, 0x5F, 0xA4, 0x90, 0xDD, 0xC7, 0xBA}};
// {DFCB113B-E54F-49A2-B5E3-78D0C6B4F4CB}
inline constexpr GUID kDisplayFeatureSet = {0xDFCB113B, 0xE54F, 0x49A2, {0xB5, 0xE3, 0x78, 0xD0, 0xC6, 0xB4, 0xF4, 0xCB}};

// The InfoFrame checksum: the byte that makes the type, version, length,
// checksum and `length` payload bytes of `frame` (31 bytes) sum to 0.
std::uint8_t InfoFrameChecksum(const std::uint8_t* frame) noexcept;

// Table rows.
Result PutDriverSwitch26(const Context& ctx, OVO_DRIVER_SWITCH_ESCAPE_26_DATA& block);
Result GetAdapterQuery13(const Context& ctx, OVO_ADAPTER_QUERY_ESCAPE_13_DATA& block);
Result GetDriverEscape40(const Context& ctx, OVO_DRIVER_ESCAPE_40_DATA& block);
Result PutAdapterCommand13(const Context& ctx, OVO_ADAPTER_COMMAND_ESCAPE_13_DATA& block);
Result GetDriverEscape48(const Context& ctx, OVO_DRIVER_ESCAPE_48_DATA& block);
Result PutDriverCommand53(const Context& ctx);
Result GetDriverEscape52(const Context& ctx, OVO_DRIVER_ESCAPE_52_DATA& block);
Result GetDriverEscape54(const Context& ctx, OVO_DRIVER_ESCAPE_54_DATA& block);
Result GetDisplayEscape64(const Context& ctx, OVO_DISPLAY_ESCAPE_64_DATA& block);
Result GetDriverEscape65(const Context& ctx, OVO_DRIVER_ESCAPE_65_DATA& block);
Result PutDriverEscape65(const Context& ctx, OVO_DRIVER_ESCAPE_65_DATA& block);
Result GetDriverEscape66(const Context& ctx, OVO_DRIVER_ESCAPE_66_DATA& block);
Result GetDriverEscape69(const Context& ctx, OVO_DRIVER_ESCAPE_69_DATA& block);
Result GetDisplayEscape70(const Context& ctx, OVO_DISPLAY_ESCAPE_70_DATA& block);
Result PutDisplayEscape70(const Context& ctx, OVO_DISPLAY_ESCAPE_70_DATA& block);
Result PutDriverSwitch93(const Context& ctx, OVO_DRIVER_SWITCH_ESCAPE_93_DATA& block);
Result PutDriverEscape95(const Context& ctx, OVO_DRIVER_ESCAPE_95_DATA& block);
Result GetDisplayInterface106(const Context& ctx, OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA& block);
Result PutDisplayInterface106(const Context& ctx, OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA& block);

// Rows of their own.
Result GetMonitorDataBlock(const Context& ctx, OVO_MONITOR_DATA_BLOCK_DATA& block);
Result GetDriverEscape30(const Context& ctx, OVO_DRIVER_ESCAPE_30_DATA& block);
Result PutDriverEscape30(const Context& ctx, OVO_DRIVER_ESCAPE_30_DATA& block);
Result PutDriverEscape14(const Context& ctx, OVO_DRIVER_ESCAPE_14_DATA& block);
Result GetDriverEscape63(const Context& ctx, OVO_DRIVER_ESCAPE_63_DATA& block);
Result PutDriverEscape63(const Context& ctx, OVO_DRIVER_ESCAPE_63_DATA& block);
Result PutDriverText44(const Context& ctx, OVO_DRIVER_STRING_ESCAPE_44_DATA& block);
Result GetDisplayUidLookup(const Context& ctx, OVO_DISPLAY_UID_LOOKUP_DATA& block);
Result GetVendorInfoFrame(const Context& ctx, OVO_VENDOR_INFOFRAME_DATA& block);
Result PutVendorInfoFrame(const Context& ctx, OVO_VENDOR_INFOFRAME_DATA& block);
Result GetDisplayFeatureSet(const Context& ctx, OVO_DISPLAY_FEATURE_SET_DATA& block);
Result PutDisplayFeatureSet(const Context& ctx, OVO_DISPLAY_FEATURE_SET_DATA& block);
Result GetColourMatrices(const Context& ctx, OVO_COLOUR_MATRICES_DATA& block);
Result PutColourMatrices(const Context& ctx, OVO_COLOUR_MATRICES_DATA& block);
Result GetDisplayEscape72(const Context& ctx, OVO_DISPLAY_ESCAPE_72_DATA& block);
Result PutDisplayEscape72(const Context& ctx, OVO_DISPLAY_ESCAPE_72_DATA& block);
Result GetAuxChannel(const Context& ctx, OVO_DP_AUX_CHANNEL_DATA& block);
Result PutAuxChannel(const Context& ctx, OVO_DP_AUX_CHANNEL_DATA& block);
Result GetDisplayPowerFeature(const Context& ctx, OVO_DISPLAY_POWER_FEATURE_DATA& block);
Result PutDisplayPowerFeature(const Context& ctx, OVO_DISPLAY_POWER_FEATURE_DATA& block);
Result GetCollageBezel(const Context& ctx, OVO_COLLAGE_BEZEL_DATA& block);
Result GetMonitorColourValues(const Context& ctx, OVO_MONITOR_COLOUR_VALUES_DATA& block);
Result PutMonitorColourValues(const Context& ctx, OVO_MONITOR_COLOUR_VALUES_DATA& block);

}  // namespace kelp::driver
