// The driver's parameter store: named per-display values the kernel-mode
// driver keeps across sessions, read and written by name through escapes 19
// (32-bit values) and 20 (small binary values).
//
// The category chooses how the name reaches the driver:
//
//   1 "Display1_" + name    2 "Display2_" + name    3 "TVDisplay_" + name
//   4 "OpenGL_" + name      5 name as given
//   6 name as given, scope 1, write only (binary: a 4-byte value)
//   7 name as given, scope 2, write only
//
// No operation touches a caller's block. A failed one sent nothing (category,
// name or UID refused: OVOERROR_INVALID_PARAMETER), failed in the transport
// (the escape's own result), or found no valid value (the driver's status,
// OVOERROR_DRIVER_FAIL). A failed read leaves the out value as it was, which
// callers with a default rely on.
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"
#include "wire/parameter.h"

#include <cstdint>
#include <string_view>


namespace kelp::driver {

// Parameter categories.
inline constexpr std::uint32_t kCategoryDisplay1 = 1;
inline constexpr std::uint32_t kCategoryDisplay2 = 2;
inline constexpr std::uint32_t kCategoryTvDisplay = 3;
inline constexpr std::uint32_t kCategoryOpenGl = 4;
inline constexpr std::uint32_t kCategoryGlobal = 5;
inline constexpr std::uint32_t kCategoryWriteScope1 = 6;
inline constexpr std::uint32_t kCategoryWriteScope2 = 7;

// The finished name, terminator included, must fit kParameterNameUnits
// UTF-16 units (wire/parameter.h).
// The exchanged part of a binary value (4 bytes for a category 6 write).
inline constexpr std::size_t kParameterBlobSize = 60;
inline constexpr std::size_t kSingleValueBlobSize = 4;

// Narrow names are ASCII; UTF-16 names come from callers' blocks.
Result WriteDriverParameter(const Context& ctx, std::uint32_t category, std::u16string_view name,
                          std::uint32_t value, std::uint32_t scope);
Result WriteDriverParameter(const Context& ctx, std::uint32_t category, std::string_view name,
                          std::uint32_t value, std::uint32_t scope);
Result ReadDriverParameter(const Context& ctx, std::uint32_t category, std::u16string_view name,
                         std::uint32_t* value, std::uint32_t scope);
Result ReadDriverParameter(const Context& ctx, std::uint32_t category, std::string_view name,
                         std::uint32_t* value, std::uint32_t scope);

// The per-monitor value of categories 1 and 2: "Display1_Monitor" followed by
// the display UID in lower-case hexadecimal. A UID of 0 fails at once.
Result WriteMonitorParameter(const Context& ctx, std::uint32_t category, std::uint32_t uid,
                           std::uint32_t value, std::uint32_t scope);
Result ReadMonitorParameter(const Context& ctx, std::uint32_t category, std::uint32_t uid,
                          std::uint32_t* value, std::uint32_t scope);

// `data` holds kParameterBlobSize bytes (kSingleValueBlobSize for category 6).
Result WriteDriverParameterBlob(const Context& ctx, std::uint32_t category, std::u16string_view name,
                              const std::uint8_t* data, std::uint32_t scope);
Result WriteDriverParameterBlob(const Context& ctx, std::uint32_t category, std::string_view name,
                              const std::uint8_t* data, std::uint32_t scope);
// `data` receives kParameterBlobSize bytes, only when the read succeeded.
Result ReadDriverParameterBlob(const Context& ctx, std::uint32_t category, std::u16string_view name,
                             std::uint8_t* data, std::uint32_t scope);
Result ReadDriverParameterBlob(const Context& ctx, std::uint32_t category, std::string_view name,
                             std::uint8_t* data, std::uint32_t scope);

// Catalog rows 60 (a 32-bit value) and 73 (a binary value, scope 0). Any
// failure answers E_FAIL with ErrorOccured 1 and nothing else in the header.
Result GetDriverParameter(const Context& ctx, OVO_DRIVER_PARAMETER_DATA& block);
Result PutDriverParameter(const Context& ctx, OVO_DRIVER_PARAMETER_DATA& block);
Result GetDriverParameterBlob(const Context& ctx, OVO_DRIVER_PARAMETER_BLOB_DATA& block);
Result PutDriverParameterBlob(const Context& ctx, OVO_DRIVER_PARAMETER_BLOB_DATA& block);

}  // namespace kelp::driver
