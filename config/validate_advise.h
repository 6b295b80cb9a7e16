// The validate-and-advise escape (0x55): the driver judges a proposed
// topology (validate) or proposes one it accepts (advise), for the whole
// configuration or for the paths' modes. Used by the structured
// ValidateOrAdviseCfgModeArgs method, by operation index 41, by the apply
// engine and by the profile checks.
#pragma once

#include "config/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"
#include "wire/topology.h"

namespace kelp::config {

// Sends `payload` (its topology, and for the structured method its result
// word and path results, set by the caller) with `operation`: the escape
// code and the operation are written here. The answer is in `payload`. An
// answer whose topology claims more paths than its three records is a driver
// failure (OVOERROR_DRIVER_FAIL, E_FAIL); callers bound the path count they
// read in any case.
driver::Result SendValidateAdvise(const Context& ctx, ValidateAdviseWire& payload,
                                  OVO_VAL_ADV_CFG_MODE_OPERATION operation);

// Whether the driver accepted every path of its answer.
bool PathsAccepted(const ValidateAdviseWire& payload);

}  // namespace kelp::config
