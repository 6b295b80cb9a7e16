// The validate-and-advise escape (0x55): the driver judges a proposed
// topology (validate) or proposes one it accepts (advise), for the whole
// configuration or for the paths' modes. Used by the structured
// ValidateOrAdviseCfgModeArgs method, by operation index 41, by the apply
// engine and by the profile checks.
#pragma once

#include "config/context.h"
#include "config/topology.h"
#include "driver/payload.h"
#include "kelpdev/kelpdev.h"

#include <cstddef>
#include <cstdint>


namespace kelp::config {

inline constexpr std::uint32_t kEscapeValidateAdvise = 0x55;
inline constexpr std::size_t kValidateAdvisePayloadSize = 520;

// The answer's result word and per-path results.
inline constexpr std::uint32_t kValidateAccepted = 1;
// The change has to go through a single-display step first.
inline constexpr std::uint32_t kValidateNeedsSingleDisplayStep = 0x00800000;
// One path (marked with the same bit in its per-path result) has to be
// switched first.
inline constexpr std::uint32_t kValidateSwitchPathFirst = 0x00040000;

// The 520-byte payload:
//   0 code 0x55 | 4 result word | 8 operation (OVO_VAL_ADV_CFG_MODE_OPERATION)
//   12 three per-path results | 24 driver topology record (496 bytes)
// The request carries the proposal; the answer overwrites it in place.
class ValidateAdvisePayload : public driver::EscapePayload<kValidateAdvisePayloadSize> {
public:
    static constexpr std::size_t kResultWordOffset = 4;
    static constexpr std::size_t kOperationOffset = 8;
    static constexpr std::size_t kPathResultsOffset = 12;
    static constexpr std::size_t kTopologyOffset = 24;

    ValidateAdvisePayload() noexcept : EscapePayload(kEscapeValidateAdvise) {}

    driver::LeField<std::uint32_t> resultWord() noexcept { return u32(kResultWordOffset); }
    driver::LeField<std::uint32_t> operation() noexcept { return u32(kOperationOffset); }
    // Path 0, 1 or 2.
    driver::LeField<std::uint32_t> pathResult(std::size_t path) noexcept {
        return u32(kPathResultsOffset + 4 * path);
    }

    DriverTopology topology() noexcept;
    void setTopology(const DriverTopology& topology) noexcept;
};
static_assert(ValidateAdvisePayload::kTopologyOffset + sizeof(DriverTopology) == kValidateAdvisePayloadSize);

// Sends `payload` with `operation` to the driver: writes the escape code and
// the operation and returns the transport's HRESULT; `header` receives the
// transport's report. The answer is in `payload`. An answer whose topology
// claims more paths than its three records is reported as a driver failure
// (ErrorOccured 1, OVOERROR_DRIVER_FAIL) with E_FAIL; callers bound the path
// count they read in any case.
HRESULT SendValidateAdvise(const Context& ctx, ValidateAdvisePayload& payload,
                           OVO_VAL_ADV_CFG_MODE_OPERATION operation, OVODriver_ERROR* header);

}  // namespace kelp::config
