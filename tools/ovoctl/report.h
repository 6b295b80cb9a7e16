// What a command answers: one value that main prints as text or as JSON and
// turns into the exit code. The command functions take their parsed
// arguments and return a Report, so anything that links the commands (the
// command line, a test, a local control page) gets the same answer.
//
//   Report RunRotation(Context& context, const RotationArgs& args) {
//       Report report;
//       ...
//       const Outcome put = Put(driver, OVO_GUID_ROTATION_SWITCH, block);
//       report.json = put.Json();
//       if (!put.ok()) return report.Refuse("switching rotation on", put);
//       report.json["enabled"] = true;
//       report.Line("Rotation on");
//       return report;
//   }
//
// The text form is `text` on standard output, then `error` (if any) as
// "ovoctl: ERROR" on standard error; the JSON form is `json`, with "error"
// set to `error` when the command left that member out. `notes` go to
// standard error in both forms.
#pragma once

#include "tools/ovoctl/call.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// mingw's gcc checks printf formats against the Microsoft runtime unless told
// that the C99 formats (%zu, %lld) are meant; clang knows only "printf".
#if defined(__GNUC__) && !defined(__clang__)
#define OVOCTL_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define OVOCTL_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

namespace kelp::ovoctl {

struct Report {
    nlohmann::json json = nlohmann::json::object();
    std::string text;
    Exit exit = Exit::Ok;
    std::string error;
    std::vector<std::string> notes;

    // Appends printf-formatted text to `text`.
    Report& Printf(const char* format, ...) OVOCTL_PRINTF_FORMAT(2, 3);
    // Appends `line` and a line break to `text`.
    Report& Line(const std::string& line);

    // The run ends with `exit` and `message`.
    Report& Fail(Exit code, std::string message);
    // A call the service or the driver did not carry out: "WHAT: refused:
    // ..." and the outcome's exit code; the JSON's "error" is the
    // OVOErrorCode or HRESULT name unless the command set it.
    Report& Refuse(const std::string& what, const Outcome& outcome);
};

// A message for one argument: the value quoted, cut to a readable length (a
// person who pasted a whole file does not need it back).
std::string Quoted(const std::string& value);

}  // namespace kelp::ovoctl
