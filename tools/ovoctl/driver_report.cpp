/*
 * Turns the outcome of a driver call into words, JSON and an exit code, and reads mode texts. A
 * command wraps the HRESULT and block header in an Outcome and passes it to Accept, which records
 * a refusal and prints it unless JSON output is on. In that case the command itself has to emit
 * the Json form. ParseModeText is independent of this and reports bad input by throwing.
 */
#include "tools/ovoctl/driver_report.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace kelp::ovoctl {

namespace {

// The position in the table is the error code, so entries must keep the order of the codes.
constexpr const char* kErrorNames[] = {
    "OVOERROR_NO_ERROR",
    "OVOERROR_INVALID_DRIVERNAME",
    "OVOERROR_INVALID_EDID",
    "OVOERROR_UNKNOWN_OPERATING_SYSTEM",
    "OVOERROR_INVALID_DDC",
    "OVOERROR_DRIVER_FAIL",
    "OVOERROR_INCORRECT_DEVICE",
    "OVOERROR_DRIVER_NOTSUPPORTED",
    "OVOERROR_INVALID_STATE",
    "OVOERROR_REGISTRY",
    "OVOERROR_UNKNOWN_GENERIC",
    "OVOERROR_INVALID_PARAMETER",
    "OVOERROR_CFG_DRV_NOT_SUPPORT",
    "OVOERROR_CFG_DRV_NOT_SUPPORT_PRIMARY",
    "OVOERROR_CFG_DRV_NOT_SUPPORT_SECONDARY",
    "OVOERROR_CFG_DEV_NOT_SUPPORT",
    "OVOERROR_CFG_DEV_NOT_SUPPORT_PRIMARY",
    "OVOERROR_CFG_DEV_NOT_SUPPORT_SECONDARY",
    "OVOERROR_CFG_DEV_NOT_SUPPORT_THIRD",
    "OVOERROR_CFG_DEV_NOT_SUPPORT_FOURTH",
    "OVOERROR_OUT_OF_MEMORY",
    "OVOERROR_CUSTOMMODE_INVALID_PARAMETER",
    "OVOERROR_EXISTING_MODE",
    "OVOERROR_CUSTOMMODE_EXISTING_BASIC_MODE",
    "OVOERROR_CUSTOMMODE_EXISTING_DETAIL_MODE",
    "OVOERROR_CUSTOMMODE_OUT_OF_BW_LIMIT",
    "OVOERROR_CUSTOMMODE_INSUFFICIENT_MEMORY",
    "OVOERROR_CUSTOMMODE_INVALID_LFP_RR",
    "OVOERROR_AUX_DEFER",
    "OVOERROR_AUX_TIMEOUT",
    "OVOERROR_AUX_INCOMPLETE_WRITE",
    "OVOERROR_S3D_STATUS_ALREADY_ENABLED",
    "OVOERROR_S3D_STATUS_ALREADY_DISABLED",
    "OVOERROR_S3D_STATUS_INVALID_MODE_FORMAT",
    "OVOERROR_S3D_STATUS_INVALID_TARGET",
    "OVOERROR_S3D_STATUS_ALREADY_IN_USE_BY_ANOTHER_PROCESS",
    "OVOERROR_S3D_STATUS_DEVICE_NOT_PRIMARY",
    "OVOERROR_S3D_STATUS_INVALID_GPU_MODE",
    "OVOERROR_COM_ERROR_PWR_INVALID_DISPLAY",
    "OVOERROR_COM_ERROR_PWR_INVALID_PARAMETER",
    "OVOERROR_COM_ERROR_PWR_OPERATION_FAILED",
    "OVOERROR_MAX_ERROR",
};
// Catches a missing or extra name, but not two names swapped.
static_assert(std::size(kErrorNames) == OVOERROR_MAX_ERROR + 1);

}  // namespace

std::string ErrorCodeName(std::int32_t code) {
    // The code is signed and comes from the driver, so both ends are checked before it is used as
    // an index; -1 becomes "error -1".
    if (code >= 0 && code <= OVOERROR_MAX_ERROR) return kErrorNames[code];
    return "error " + std::to_string(code);
}

std::string Outcome::Text() const {
    std::string text = "refused: ";
    // The header's part appears only if it reports an error; the HRESULT follows in either case.
    if (header.ErrorOccured != 0) {
        text += ErrorCodeName(header.ExtendedError) + " (" + std::to_string(header.ExtendedError) + ")";
        if (header.LastSystemErrorVal != 0) text += ", system error " + std::to_string(header.LastSystemErrorVal);
        text += ", ";
    }
    return text + HresultText(hr);
}

nlohmann::json Outcome::Json() const {
    nlohmann::json out = {{"hresult", static_cast<std::uint32_t>(hr)},
                          {"hresultName", HresultName(hr)},
                          {"header", HeaderJson(header)}};
    // The member is absent on success. The header's code is preferred because a call can fail
    // there while its HRESULT succeeds.
    if (!ok()) out["error"] = header.ErrorOccured != 0 ? ErrorCodeName(header.ExtendedError) : HresultName(hr);
    return out;
}

bool Accept(Context& context, const std::string& what, const Outcome& outcome) {
    if (outcome.ok()) return true;
    // Set only on refusal, so a later success does not erase an earlier failure.
    context.exitCode = kExitRefused;
    if (!context.options.json) std::cerr << "ovoctl: " << what << ": " << outcome.Text() << "\n";
    return false;
}

ModeText ParseModeText(const std::string& text, const char* what) {
    ModeText mode;
    const auto fail = [&]() -> ModeText {
        throw UsageError(std::string(what) + ": '" + text + "' is not WIDTHxHEIGHT[@HZ]");
    };
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0) return fail();
    const std::size_t at = text.find('@', x);
    const std::string width = text.substr(0, x);
    const std::string height = text.substr(x + 1, at == std::string::npos ? std::string::npos : at - x - 1);
    const auto number = [&](const std::string& digits) -> std::uint32_t {
        // Five digits at most keep stoul within range.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
            fail();
        }
        return static_cast<std::uint32_t>(std::stoul(digits));
    };
    mode.width = number(width);
    mode.height = number(height);
    if (at != std::string::npos) {
        const std::string rate = text.substr(at + 1);
        // strtod would also take "inf", "nan" and exponents, so only digits and dots get through
        // to it.
        if (rate.empty() || rate.find_first_not_of("0123456789.") != std::string::npos || rate.size() > 8) fail();
        char* end = nullptr;
        const double value = std::strtod(rate.c_str(), &end);
        // A rate such as "1.2.3" passes the character test, but strtod stops at the second dot and
        // leaves a rest, which is refused here, as is a rate of zero.
        if (end == nullptr || *end != '\0' || value <= 0) fail();
        mode.refresh = value;
    }
    return mode;
}

}  // namespace kelp::ovoctl
