// Mode enumeration, validation and advice, and the optimal mode: the bodies
// of the structured IOVODriver methods GetModeEnumArgs / FreeModeEnumArgs,
// ValidateOrAdviseCfgModeArgs, and GetOptimalMode / FreeOptimalMode. The
// driver object's methods take the lock and call these.
#pragma once

#include "config/context.h"
#include "kelpdev/kelpdev.h"

#include <cstddef>
#include <cstdint>


namespace kelp::config {

inline constexpr std::uint32_t kEscapeModeList = 0x54;
// Payload: code, status, topology (496), flags, optimal mode (144), count,
// then the modes; 800 bytes hold the first mode.
inline constexpr std::size_t kModeListPayloadSize = 800;
inline constexpr std::size_t kModeListStatusOffset = 4;
inline constexpr std::size_t kModeListTopologyOffset = 8;
inline constexpr std::size_t kModeListFlagsOffset = 504;
inline constexpr std::size_t kModeListOptimalOffset = 508;
inline constexpr std::size_t kModeListCountOffset = 652;
inline constexpr std::size_t kModeListModesOffset = 656;
inline constexpr std::size_t kDriverModeSize = 144;
// Flags word: the request sets bit 0; the answer's bit 1 is reported to the
// caller as dwFlags 2.
inline constexpr std::uint32_t kModeListRequestFlag = 0x1;
inline constexpr std::uint32_t kModeListAnswerFlag = 0x2;
inline constexpr ULONG kModeEnumFlagReported = 2;
// The largest mode list the service asks the driver for. A driver lists a
// few hundred modes per display; a larger count is a broken answer and must
// not size an allocation.
inline constexpr std::uint32_t kMaxModeListEntries = 0x4000;

inline constexpr std::uint32_t kEscapeOptimalMode = 0x5A;
inline constexpr std::size_t kOptimalModePayloadSize = 504;

HRESULT GetModeEnumArgs(const Context& ctx, const GUID& guid, OVO_MODE_ENUM_ARGS* args);
HRESULT FreeModeEnumArgs(const Context& ctx);
HRESULT ValidateOrAdviseCfgModeArgs(const Context& ctx, const GUID& guid, OVO_VAL_ADV_CFG_MODE_ARGS* args,
                                    OVO_TOPOLOGY* outTopology, ULONG* error, SAFEARRAY** validateErrors);
HRESULT GetOptimalMode(const Context& ctx, const GUID& guid, OVO_GET_CURRCONFIG_ARGS* args);
HRESULT FreeOptimalMode(const Context& ctx);

}  // namespace kelp::config
