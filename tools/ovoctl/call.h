// The one door of the commands to the service: a typed Get or Put of a
// catalog row's block and the outcome of the call, which the commands turn
// into their report the same way (exit code 3 and the OVOErrorCode name for a
// refusal, 1 for a call that failed without one).
//
//   OVO_DISPLAY_ROTATION_DATA block{};
//   block.display = display.bit;
//   const Outcome outcome = Get(driver, OVO_GUID_DISPLAY_ROTATION, block);
//   if (!outcome.ok()) return Report::Refused("reading the rotation", outcome);
#pragma once

#include "tools/ovoctl/ovoctl.h"

#include <cstdint>
#include <string>

namespace kelp::ovoctl {

// "OVOERROR_CUSTOMMODE_OUT_OF_BW_LIMIT"; "error 99" for a code outside the list.
std::string ErrorCodeName(std::int32_t code);

// How a run ends: the exit code of ovoctl.
enum class Exit : int {
    Ok = 0,
    Failed = 1,   // anything that is neither a usage error nor a refusal
    Usage = 2,    // bad arguments or input; nothing was changed
    Refused = 3,  // the driver or the service refused (an OVOErrorCode); nothing was changed
};

// A call's outcome: failed when the HRESULT fails or the header reports.
struct Outcome {
    HRESULT hr = S_OK;
    OVODriver_ERROR header{};

    bool ok() const noexcept { return SUCCEEDED(hr) && header.ErrorOccured == 0; }
    // Whether the header names an OVOErrorCode: a refusal rather than a
    // failure.
    bool refused() const noexcept { return header.ErrorOccured != 0 && header.ExtendedError != OVOERROR_NO_ERROR; }
    // The exit code of a run that ends with this outcome.
    Exit exit() const noexcept;
    // "refused: OVOERROR_INVALID_PARAMETER (11), 0x80070057 E_INVALIDARG",
    // "refused: OVOERROR_DRIVER_FAIL (5)" (the HRESULT only when it failed),
    // "failed: 0x80004005 E_FAIL, system error 87".
    std::string Text() const;
    // {"hresult", "hresultName", "header"} and, when the call did not
    // succeed, "error": the OVOErrorCode or HRESULT name.
    nlohmann::json Json() const;
};

// The outcome of a call whose block carries `header`; the header's BSTR slot
// is not the tool's.
inline Outcome OutcomeOfHeader(HRESULT hr, const OVODriver_ERROR& header) {
    Outcome outcome;
    outcome.hr = hr;
    outcome.header = header;
    outcome.header.ExtendedErrorBstr = nullptr;
    return outcome;
}
template <typename Block>
Outcome OutcomeOf(HRESULT hr, const Block& block) {
    return OutcomeOfHeader(hr, block.header);
}

// The raw calls, for blocks of a size of their own (row 4's two forms) or
// records that do not open with the usual header.
HRESULT GetBytes(IOVODriver& driver, const GUID& operation, void* block, std::size_t size);
HRESULT PutBytes(IOVODriver& driver, const GUID& operation, void* block, std::size_t size);

// A Get or Put of a block that opens with the usual header.
template <typename Block>
Outcome Get(IOVODriver& driver, const GUID& operation, Block& block) {
    return OutcomeOf(GetBytes(driver, operation, &block, sizeof block), block);
}
template <typename Block>
Outcome Put(IOVODriver& driver, const GUID& operation, Block& block) {
    return OutcomeOf(PutBytes(driver, operation, &block, sizeof block), block);
}

// The configuration in force (row 8, Get) and how the read went.
struct CurrentConfig {
    Outcome outcome;
    OVO_DISPLAY_CONFIG config{};
    bool ok() const noexcept { return outcome.ok(); }
};
CurrentConfig ReadConfig(IOVODriver& driver);
// The same, throwing std::runtime_error naming the outcome when the read fails.
OVO_DISPLAY_CONFIG ReadCurrentConfig(IOVODriver& driver);

}  // namespace kelp::ovoctl
