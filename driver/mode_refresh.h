// Making the operating system read an adapter's mode lists again: after the
// driver's modes changed (a custom mode, a rotation switched on or off, an
// arrangement set), the system keeps its old lists until a display device's
// monitors and raw modes are enumerated.
#pragma once

#include "driver/context.h"

#include <cstddef>
#include <string>

namespace kelp::driver {

// Enumerates the monitors of `deviceName`, then its raw modes, each until the
// system has no more. A name of an empty slot ("Uninitialized") is skipped.
void RefreshModeLists(const Context& ctx, const std::string& deviceName);

// The same for entries `first` to `first + count - 1` of the display device
// list, in order.
void RefreshModeLists(const Context& ctx, std::size_t first, std::size_t count);

}  // namespace kelp::driver
