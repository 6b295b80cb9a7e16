#include "config/validate_advise.h"

#include "driver/escape.h"
#include "config/context.h"
#include "driver/error_header.h"

#include <cstring>

namespace kelp::config {

DriverTopology ValidateAdvisePayload::topology() noexcept {
    DriverTopology result;
    std::memcpy(&result, data() + kTopologyOffset, sizeof result);
    return result;
}

void ValidateAdvisePayload::setTopology(const DriverTopology& topology) noexcept {
    std::memcpy(data() + kTopologyOffset, &topology, sizeof topology);
}

HRESULT SendValidateAdvise(const Context& ctx, ValidateAdvisePayload& payload,
                           OVO_VAL_ADV_CFG_MODE_OPERATION operation, OVODriver_ERROR* header) {
    payload.u32(0) = kEscapeValidateAdvise;
    payload.operation() = static_cast<std::uint32_t>(operation);
    const HRESULT hr = driver::SendEscape(ctx, payload, header);
    if (FAILED(hr)) return hr;
    // The answer's topology is read back by every caller; a path count its
    // three records cannot hold is a broken answer, not an empty one.
    if (payload.u32(ValidateAdvisePayload::kTopologyOffset) > kMaxDriverPaths) {
        if (header != nullptr) driver::ReportFailure(header, OVOERROR_DRIVER_FAIL);
        return E_FAIL;
    }
    return hr;
}

}  // namespace kelp::config
