#include "config/validate_advise.h"

#include "config/topology.h"
#include "driver/escape.h"

namespace kelp::config {

driver::Result SendValidateAdvise(const Context& ctx, ValidateAdviseWire& payload,
                                  OVO_VAL_ADV_CFG_MODE_OPERATION operation) {
    payload.code = ValidateAdviseWire::kCode;
    payload.operation = static_cast<std::uint32_t>(operation);
    if (const driver::Result sent = driver::SendEscape(ctx, payload); !sent) return sent;
    // The answer's topology is read back by every caller; a path count its
    // three records cannot hold is a broken answer, not an empty one.
    if (payload.topology.pathCount > kMaxDriverPaths) return driver::Result::Failure(E_FAIL, OVOERROR_DRIVER_FAIL);
    return driver::Result::Ok();
}

bool PathsAccepted(const ValidateAdviseWire& payload) {
    const std::uint32_t count = BoundedPathCount(payload.topology);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (payload.pathResults[i] != kValidateAccepted) return false;
    }
    return true;
}

}  // namespace kelp::config
