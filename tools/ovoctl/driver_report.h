// How the commands that change a display tell what the driver answered:
// a refusal in words (the OVOErrorCode name), exit code 3, and the same in
// their JSON.
#pragma once

#include "tools/ovoctl/ovoctl.h"

#include <optional>
#include <string>

namespace kelp::ovoctl {

// The exit code of a call the driver (or the service for it) refused.
inline constexpr int kExitRefused = 3;

// "OVOERROR_CUSTOMMODE_OUT_OF_BW_LIMIT"; "error 99" for a code outside the list.
std::string ErrorCodeName(std::int32_t code);

// A call's outcome: failed when the HRESULT fails or the header reports.
struct Outcome {
    HRESULT hr = S_OK;
    OVODriver_ERROR header{};

    bool ok() const noexcept { return SUCCEEDED(hr) && header.ErrorOccured == 0; }
    // "refused: OVOERROR_INVALID_PARAMETER (11), 0x80070057 E_INVALIDARG"
    std::string Text() const;
    nlohmann::json Json() const;
};

// The outcome of a block's call; the block's BSTR slot is not the tool's.
template <typename Block>
Outcome OutcomeOf(HRESULT hr, const Block& block) {
    Outcome outcome;
    outcome.hr = hr;
    outcome.header = block.header;
    outcome.header.ExtendedErrorBstr = nullptr;
    return outcome;
}

// For a refused call: prints "ovoctl: WHAT: refused: ..." on stderr (the
// JSON carries it in its "error" member instead) and sets exit code 3.
// Returns whether the call succeeded.
bool Accept(Context& context, const std::string& what, const Outcome& outcome);

// "1920x1080", "1920x1080@60" or "1920x1080@59.94"; throws UsageError.
struct ModeText {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<double> refresh;
};
ModeText ParseModeText(const std::string& text, const char* what);

}  // namespace kelp::ovoctl
