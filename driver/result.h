// The one way a failure travels inside the service: an HRESULT for the
// caller, and what the block's error header should say.
//
// A handler returns a Result; the dispatch writes the header from it as the
// row's report policy says (service/handlers.h). Helpers return Results too
// and pass failures up unchanged:
//
//     if (const Result r = SendEscape(ctx, payload); !r) return r;
#pragma once

#include "kelpdev/kelpdev.h"

#include <cstdint>

namespace kelp::driver {

class [[nodiscard]] Result {
public:
    // Success: S_OK, nothing to report.
    constexpr Result() noexcept = default;
    static constexpr Result Ok() noexcept { return {}; }

    // A failure the header reports (ErrorOccured 1) with this HRESULT and
    // classification. `hr` may be S_OK: many operations answer S_OK and say
    // in the header that they failed.
    static constexpr Result Failure(HRESULT hr, OVOErrorCode code = OVOERROR_NO_ERROR,
                                    std::uint32_t lastError = 0) noexcept {
        return Result(hr, true, code, lastError);
    }
    // A refusal with S_OK and the classification in the header.
    static constexpr Result Refusal(OVOErrorCode code) noexcept { return Failure(S_OK, code); }
    // A driver escape or system call failed: E_FAIL with the thread's last
    // error, and the generic driver failure when the system gave no reason.
    static constexpr Result SystemFailure(std::uint32_t lastError) noexcept {
        return Result(E_FAIL, true, lastError == 0 ? OVOERROR_DRIVER_FAIL : OVOERROR_NO_ERROR, lastError);
    }
    // A failing HRESULT that leaves the header as it is.
    static constexpr Result Status(HRESULT hr) noexcept { return Result(hr, false, OVOERROR_NO_ERROR, 0); }

    // True when nothing failed: no header report and a succeeding HRESULT.
    constexpr explicit operator bool() const noexcept { return !reported_ && hr_ >= 0; }
    constexpr bool ok() const noexcept { return static_cast<bool>(*this); }

    constexpr HRESULT hr() const noexcept { return hr_; }
    // Whether the header reports a failure (ErrorOccured 1).
    constexpr bool reported() const noexcept { return reported_; }
    constexpr OVOErrorCode error() const noexcept { return error_; }
    constexpr std::uint32_t lastError() const noexcept { return lastError_; }

    // The same failure with another HRESULT or classification.
    constexpr Result WithHresult(HRESULT hr) const noexcept { return Result(hr, reported_, error_, lastError_); }
    constexpr Result WithError(OVOErrorCode code) const noexcept { return Result(hr_, reported_, code, lastError_); }
    // The same failure, written to the header also by a row that otherwise
    // answers its failures by HRESULT alone: for the one failure of such a
    // row that its callers read from the header (a failed escape's report).
    constexpr Result ReportedByAnyRow() const noexcept {
        Result r = *this;
        r.anyRow_ = reported_;
        return r;
    }
    constexpr bool reportedByAnyRow() const noexcept { return anyRow_; }

    // Writes the header of a reported failure; a success or a bare status
    // leaves it as it is (the argument check cleared it).
    void ReportTo(OVODriver_ERROR& header) const noexcept {
        if (!reported_) return;
        header.ErrorOccured = 1;
        header.LastSystemErrorVal = lastError_;
        header.ExtendedError = error_;
    }

private:
    constexpr Result(HRESULT hr, bool reported, OVOErrorCode code, std::uint32_t lastError) noexcept
        : hr_(hr), reported_(reported), error_(code), lastError_(lastError) {}

    HRESULT hr_ = S_OK;
    bool reported_ = false;
    OVOErrorCode error_ = OVOERROR_NO_ERROR;
    std::uint32_t lastError_ = 0;
    bool anyRow_ = false;
};

}  // namespace kelp::driver
