// Naming a display on the command line: by its display-device bit, its
// display UID or its index in the driver's display list.
//
//   ovoctl modes 0            the first display the driver lists
//   ovoctl modes bit=0x100    the display with display-device bit 0x100
//   ovoctl modes uid=0x01000200
//   ovoctl modes 0x01000200   a bare hexadecimal value: a UID when one
//                             matches, else a display-device bit; so is a
//                             number with a leading zero (01000200)
#pragma once

#include "tools/ovoctl/call.h"
#include "tools/ovoctl/ovoctl.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelp::ovoctl {

struct DisplayRef {
    std::size_t index = 0;
    std::uint32_t uid = 0;
    std::uint32_t bit = 0;
    std::uint32_t type = 0;  // the UID's display type, 0 to 4
};

// The driver's displays in the order of their display-device bits, from rows 5
// and 51; throws std::runtime_error when the service cannot list them.
std::vector<DisplayRef> ListDisplays(Session& session);

// Resolves `text` among `displays`; throws UsageError naming the displays
// there are when nothing matches.
DisplayRef ParseDisplayArg(const std::string& text, const std::vector<DisplayRef>& displays);

// The help text of a command's DISPLAY argument.
inline constexpr const char* kDisplayArgHelp =
    "a display: its index in status (0), bit=HEX, uid=HEX, or a bare hexadecimal UID or bit (0x01000200, 01000200)";

// "0x00000100"
std::string Hex32(std::uint32_t value);

// {"index", "bit", "uid"}: a display as the commands' JSON names it.
nlohmann::json DisplayJson(const DisplayRef& display);

// The modes the driver offers `display` in the current arrangement (or on its
// own when it is not part of it) and its optimal mode (GetModeEnumArgs).
// False when the driver lists none.
bool OfferedModes(IOVODriver& driver, const DisplayRef& display, std::vector<OVO_MODE_INFO>* modes,
                  OVO_MODE_INFO* optimal);

}  // namespace kelp::ovoctl
