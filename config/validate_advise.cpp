#include "config/validate_advise.h"

#include "driver/escape.h"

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

HRESULT SendValidateAdvise(service::COVODriver& driver, ValidateAdvisePayload& payload,
                           OVO_VAL_ADV_CFG_MODE_OPERATION operation, OVODriver_ERROR* header) {
    payload.u32(0) = kEscapeValidateAdvise;
    payload.operation() = static_cast<std::uint32_t>(operation);
    return driver::SendEscape(driver, payload, header);
}

}  // namespace kelp::config
