/*
 * Builds a command's answer through calls that return the report, so they can be chained or
 * returned directly. Printf and Line append to the text, while Fail and Refuse set the exit code
 * and error and leave the text alone.
 */
#include "tools/ovoctl/report.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace kelp::ovoctl {

// Measures first, then writes in place. Arguments must not point into `text`, which the resize may
// move.
Report& Report::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up `args`, so the writing pass needs its own copy.
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (size > 0) {
        const std::size_t at = text.size();
        // One extra byte holds vsnprintf's terminating NUL and is trimmed off afterwards.
        text.resize(at + static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data() + at, static_cast<std::size_t>(size) + 1, format, again);
        text.resize(at + static_cast<std::size_t>(size));
    }
    va_end(again);
    return *this;
}

Report& Report::Line(const std::string& line) {
    text += line;
    text += '\n';
    return *this;
}

Report& Report::Fail(Exit code, std::string message) {
    exit = code;
    error = std::move(message);
    return *this;
}

Report& Report::Refuse(const std::string& what, const Outcome& outcome) {
    if (json.is_object() && !json.contains("error")) {
        const nlohmann::json result = outcome.Json();
        if (result.contains("error")) json["error"] = result["error"];
    }
    // An outcome that counts as ok still ends the run as Failed, so a refusal does not exit with
    // success.
    return Fail(outcome.ok() ? Exit::Failed : outcome.exit(), what + ": " + outcome.Text());
}

std::string Quoted(const std::string& value) {
    constexpr std::size_t kShown = 60;
    if (value.size() <= kShown) return "'" + value + "'";
    // Cut at a character boundary, not inside a UTF-8 sequence.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return "'" + value.substr(0, cut) + "...' (" + std::to_string(value.size()) + " bytes)";
}

}  // namespace kelp::ovoctl
