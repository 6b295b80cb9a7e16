#include "tools/ovoctl/call.h"

#include "kelpdev/operations.h"

#include <iterator>
#include <stdexcept>

namespace kelp::ovoctl {

namespace {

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
static_assert(std::size(kErrorNames) == OVOERROR_MAX_ERROR + 1);

}  // namespace

std::string ErrorCodeName(std::int32_t code) {
    if (code >= 0 && code <= OVOERROR_MAX_ERROR) return kErrorNames[code];
    return "error " + std::to_string(code);
}

Exit Outcome::exit() const noexcept {
    if (ok()) return Exit::Ok;
    return refused() ? Exit::Refused : Exit::Failed;
}

std::string Outcome::Text() const {
    const std::string system =
        header.LastSystemErrorVal != 0 ? ", system error " + std::to_string(header.LastSystemErrorVal) : "";
    if (refused()) {
        return "refused: " + ErrorCodeName(header.ExtendedError) + " (" + std::to_string(header.ExtendedError) + ")" +
               system + (FAILED(hr) ? ", " + HresultText(hr) : "");
    }
    // Some rows report ErrorOccured without naming a code; "no error" beside
    // a failure would read as a contradiction.
    if (FAILED(hr)) return "failed: " + HresultText(hr) + system;
    if (header.ErrorOccured != 0) return "failed: the service reports an error without naming it" + system;
    return "succeeded: " + HresultText(hr);
}

nlohmann::json Outcome::Json() const {
    nlohmann::json out = {{"hresult", static_cast<std::uint32_t>(hr)},
                          {"hresultName", HresultName(hr)},
                          {"header", HeaderJson(header)}};
    if (!ok()) {
        const std::string name = HresultName(hr);
        out["error"] = refused()      ? ErrorCodeName(header.ExtendedError)
                       : !SUCCEEDED(hr) ? (name.empty() ? HresultText(hr) : name)
                                        : std::string("an error without a code");
    }
    return out;
}

HRESULT GetBytes(IOVODriver& driver, const GUID& operation, void* block, std::size_t size) {
    GUID guid = operation;
    return driver.GetDeviceData(&guid, static_cast<LONG>(size), static_cast<unsigned char*>(block));
}

HRESULT PutBytes(IOVODriver& driver, const GUID& operation, void* block, std::size_t size) {
    GUID guid = operation;
    return driver.PutDeviceData(&guid, static_cast<LONG>(size), static_cast<unsigned char*>(block));
}

CurrentConfig ReadConfig(IOVODriver& driver) {
    CurrentConfig current;
    current.outcome = Get(driver, OVO_GUID_DISPLAY_CONFIG, current.config);
    return current;
}

OVO_DISPLAY_CONFIG ReadCurrentConfig(IOVODriver& driver) {
    const CurrentConfig current = ReadConfig(driver);
    if (FAILED(current.outcome.hr)) {
        throw std::runtime_error("cannot read the current configuration (" + HresultText(current.outcome.hr) + ")");
    }
    return current.config;
}

}  // namespace kelp::ovoctl
