// ovoctl: the command-line client of the OVODriver service.
//
// Each command group lives in its own cmd_*.cpp file and registers itself
// with OVOCTL_COMMANDS; main.cpp owns the session and the common options.
#pragma once

#include "kelpdev/kelpdev.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelp::platform {
class Platform;
}

namespace kelp::ovoctl {

// One record of the service's trace (an escape or a display-configuration
// call), as text lines and as JSON.
struct TraceEntry {
    std::string text;
    nlohmann::json json;
};

// A connection to the service: on Windows the registered COM class, elsewhere
// a driver object on the embedded simulated machine whose state persists
// between runs.
class Session {
public:
    virtual ~Session() = default;
    virtual IOVODriver& driver() = 0;
    // The simulated machine, when there is one (nullptr on Windows).
    virtual void* simulatedMachine() { return nullptr; }
    // The system the service runs on, for what the tool asks the system
    // itself (its display devices): the simulated machine, or Windows.
    virtual platform::Platform* platform() { return nullptr; }
    // Writes the machine's state back so the next run sees it; after a
    // command that only looks (`readOnly`) nothing is written.
    virtual void Save(bool /*readOnly*/) {}
    // Whether this session can show the service's trace (--trace): the
    // embedded machine can; the registered DLL writes its own to the
    // debugger output.
    virtual bool CanTrace() const { return false; }
    // The calls traced since the session opened (or the last call), the
    // driver object's construction not among them.
    virtual std::vector<TraceEntry> TakeTrace() { return {}; }
    // Applies a configuration (row 8 Put) on a copy of the machine, which is
    // thrown away, and tells what the operating system said of it; nothing
    // when this session cannot try (the registered service).
    struct Trial {
        HRESULT hr = S_OK;
        OVODriver_ERROR header{};
        std::string systemRefusal;  // why SetDisplayConfig refused, when it did
    };
    virtual std::optional<Trial> TryApply(const OVO_DISPLAY_CONFIG& /*config*/) { return std::nullopt; }
    // When only part of what the tool shows is simulated (the registered
    // service with the simulator library answering the driver's side), which
    // part is which, in one sentence; empty otherwise.
    virtual std::string SimulatedSide() { return {}; }
};

struct Options {
    bool json = false;
    bool trace = false;   // print the command's escapes and display-configuration calls after its output
    std::string machine;  // name of a shipped machine or a machine file
    bool reset = false;   // start again from the machine file
    bool noWait = false;  // fail at once when another ovoctl holds the saved state
    int waitSeconds = 30; // how long to wait for it otherwise
};

// Thrown for bad arguments; main prints the message and exits with 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Report;  // report.h

struct Context {
    Options options;
    std::function<Session&()> session;  // opened on first use
    // Where a command hands its answer (main prints it once the session is
    // saved).
    std::function<void(Report&&)> answer;
};

using CommandSetup = void (*)(CLI::App& app, Context& context);
// A source file's commands: its setup and the names of the commands it adds.
// A run sets up only the file whose names hold its command (and the files
// that give none), since building every command's options costs each run
// more than most commands do; --help and a command no file names set up all.
struct CommandFile {
    CommandSetup setup;
    std::vector<std::string_view> names;
};
// Runs `command` (a callable returning a Report) when `cmd` is chosen and
// hands its report to main.
template <typename Command>
void Bind(CLI::App* cmd, Context& context, Command command) {
    cmd->callback([&context, command] { context.answer(command()); });
}
std::vector<CommandFile>& CommandSetups();

struct CommandRegistrar {
    CommandRegistrar(CommandSetup setup, std::initializer_list<std::string_view> names) {
        CommandSetups().push_back({setup, names});
    }
};

#define OVOCTL_CONCAT2(a, b) a##b
#define OVOCTL_CONCAT(a, b) OVOCTL_CONCAT2(a, b)
// OVOCTL_COMMANDS(Setup, "rotate", "rotation"): the names of every command
// Setup adds at the top level.
#define OVOCTL_COMMANDS(fn, ...) \
    static const ::kelp::ovoctl::CommandRegistrar OVOCTL_CONCAT(ovoctl_registrar_, __LINE__)(fn, {__VA_ARGS__})

std::unique_ptr<Session> OpenSession(const Options& options);

// Formatting shared by the commands.
std::string HresultName(HRESULT hr);
std::string HresultText(HRESULT hr);  // "0x800400C9 E_UNSUPPORTED_OPERATION"
std::string GuidText(const GUID& guid);
std::string Hex(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> ParseHex(const std::string& text);  // throws UsageError
std::string Lower(std::string text);  // ASCII lower case
nlohmann::json HeaderJson(const OVODriver_ERROR& header);
// The named settings, one per line, for help texts.
std::string NamedSettingsHelp();
// A catalog row given as a number 0..114 or by its GUID constant name.
int ParseRow(const std::string& text);  // throws UsageError

// The number of displays an operating mode (OVO_OPERATING_MODE) arranges; 0
// for the modes that imply none.
std::uint32_t DisplaysOf(std::uint32_t operatingMode);
// Bits per pixel of a driver colour-format code, which mode records carry in
// wColorBPP; 0 for an unknown code.
unsigned BitsPerPixelOfFormat(std::uint32_t colorFormat);

}  // namespace kelp::ovoctl
