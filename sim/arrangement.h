// Changing the simulated machine's display arrangement. The operating
// system's SetDisplayConfig (sim/display_config.cpp), the driver's
// video-present-network change (D3DKMTInvalidateActiveVidPn) and the
// simulator library's SetCurrConfigSim all end here: each first checks the
// new arrangement against the machine, as the system or the driver would, and
// changes nothing when it does not fit. An applied arrangement updates the
// driver's topology (escape 0x59) and the display devices' settings together,
// so that every later read, from either side, shows it.
#pragma once

#include "platform/display_config.h"
#include "sim/driver_model.h"
#include "wire/byte_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelp::sim {

// The LUID the simulated system gives adapter `index`, and back (-1 for a
// LUID of no adapter).
platform::AdapterLuid SimAdapterLuid(int index);
int AdapterOfLuid(const DriverModel& model, const platform::AdapterLuid& luid);

// The display device that shows desktop `source` of `adapter` (the adapter's
// source-th display device, as "\\.\DISPLAY1" shows source 0), or -1.
int DeviceOfSource(const DriverModel& model, int adapter, std::uint32_t source);

// One display of an arrangement.
struct SimActivePath {
    std::uint32_t uid = 0;
    int adapter = 0;
    std::uint32_t source = 0;
    // The desktop: its size (as the display device reports it, so turned
    // for a display at 90 or 270 degrees), colour depth and position.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPel = 32;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The display's signal and picture: the mode it shows (its own size,
    // which a display turned by 90 or 270 degrees shows its desktop turned
    // in, and which a scaled desktop need not fill).
    std::uint32_t nativeWidth = 0;
    std::uint32_t nativeHeight = 0;
    std::uint32_t refreshRate = 60;
    bool interlaced = false;
    std::uint16_t rotation = 8;  // 1, 2, 4, or 8 for none
    // The driver's scaling value; none keeps the display's.
    std::optional<std::uint16_t> scaling;

    bool turned() const noexcept { return rotation == 1 || rotation == 4; }
};

struct SimArrangement {
    std::vector<SimActivePath> paths;
    std::uint32_t collageLayout = 0;
};

// How strictly an arrangement is checked: the operating system insists on
// the colour depth of a listed mode, the driver takes any it can convert.
enum class ColourCheck { Listed, Any };

// Why the machine cannot show the arrangement; nothing when it can. Checked:
// at least one and at most three paths; each display known, connected and
// on one path; each source on a display device of its adapter; paths sharing
// a source sharing its desktop; desktops of different sources not
// overlapping and one of them at (0,0); each display's mode among those it
// lists (a collage source spans its displays and is not looked up).
std::optional<std::string> CheckArrangement(const DriverModel& model, const SimArrangement& arrangement,
                                            ColourCheck colour);

// Makes a checked arrangement current: the driver's topology (paths in the
// arrangement's order, scalings carried over from the displays' last ones),
// the display devices' current settings, which devices are attached and
// which is primary (the one at the origin), and which device each display is
// on. Displays left out keep their scaling for their return.
void ApplyArrangement(DriverModel& model, const SimArrangement& arrangement);

// The arrangement a driver topology record (496 bytes) asks for, as the
// driver sets it: each mode record's size is the display's own (the desktop
// of a display at 90 or 270 degrees is turned), and the driver places the
// desktops side by side in path order at y = 0. Nothing, with the reason,
// for a record the driver cannot read (no path, more than three, a path
// without a source).
std::optional<SimArrangement> ArrangementFromTopologyRecord(const DriverModel& model, driver::ByteView record,
                                                            std::string* why);

// The driver taking a new topology (the video-present-network change, the
// simulator library's apply): the record's arrangement, checked as the
// driver checks it, then made current. False, with the reason, when the
// driver refuses it; nothing changes then.
bool ApplyTopologyRecord(DriverModel& model, driver::ByteView record, std::string* why);

// The colour depth of a driver colour-format code (32 for anything but 2 and 4).
std::uint32_t BitsOfColorFormat(std::uint32_t colorFormat);

}  // namespace kelp::sim
