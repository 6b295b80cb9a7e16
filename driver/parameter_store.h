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
// Every operation reports through a private error header and never touches
// a caller's block; false means nothing usable came back (for a read: the
// out value is left as it was, which callers with a default rely on).
#pragma once

#include "driver/context.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>
#include <string_view>


namespace kelp::driver {

// The finished name, terminator included, must fit this many UTF-16 units.
inline constexpr std::size_t kParameterNameUnits = 64;
// The exchanged part of a binary value (4 bytes for a category 6 write).
inline constexpr std::size_t kParameterBlobSize = 60;
inline constexpr std::size_t kSingleValueBlobSize = 4;

// Narrow names are ASCII; UTF-16 names come from callers' blocks.
bool WriteDriverParameter(const Context& ctx, std::uint32_t category, std::u16string_view name,
                          std::uint32_t value, std::uint32_t scope);
bool WriteDriverParameter(const Context& ctx, std::uint32_t category, std::string_view name,
                          std::uint32_t value, std::uint32_t scope);
bool ReadDriverParameter(const Context& ctx, std::uint32_t category, std::u16string_view name,
                         std::uint32_t* value, std::uint32_t scope);
bool ReadDriverParameter(const Context& ctx, std::uint32_t category, std::string_view name,
                         std::uint32_t* value, std::uint32_t scope);

// The per-monitor value of categories 1 and 2: "Display1_Monitor" followed by
// the display UID in lower-case hexadecimal. A UID of 0 fails at once.
bool WriteMonitorParameter(const Context& ctx, std::uint32_t category, std::uint32_t uid,
                           std::uint32_t value, std::uint32_t scope);
bool ReadMonitorParameter(const Context& ctx, std::uint32_t category, std::uint32_t uid,
                          std::uint32_t* value, std::uint32_t scope);

// `data` holds kParameterBlobSize bytes (kSingleValueBlobSize for category 6).
bool WriteDriverParameterBlob(const Context& ctx, std::uint32_t category, std::u16string_view name,
                              const std::uint8_t* data, std::uint32_t scope);
bool WriteDriverParameterBlob(const Context& ctx, std::uint32_t category, std::string_view name,
                              const std::uint8_t* data, std::uint32_t scope);
// `data` receives kParameterBlobSize bytes, only when the read succeeded.
bool ReadDriverParameterBlob(const Context& ctx, std::uint32_t category, std::u16string_view name,
                             std::uint8_t* data, std::uint32_t scope);
bool ReadDriverParameterBlob(const Context& ctx, std::uint32_t category, std::string_view name,
                             std::uint8_t* data, std::uint32_t scope);

// Catalog rows 60 (a 32-bit value) and 73 (a binary value).
HRESULT GetDriverParameterBlock(const Context& ctx, unsigned char* block, LONG cb);
HRESULT PutDriverParameterBlock(const Context& ctx, unsigned char* block, LONG cb);
HRESULT GetDriverParameterBlobBlock(const Context& ctx, unsigned char* block, LONG cb);
HRESULT PutDriverParameterBlobBlock(const Context& ctx, unsigned char* block, LONG cb);

}  // namespace kelp::driver
