#include "tools/ovoctl/ovoctl.h"
#include "tools/ovoctl/report.h"
#if defined(OVOCTL_SERVE_ELSEWHERE)
#include "tools/ovoctl/serve_launcher.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <set>
#include <string>

namespace kelp::ovoctl {

std::vector<CommandFile>& CommandSetups() {
    static std::vector<CommandFile> setups;
    return setups;
}

namespace {

// The command's escapes and display-configuration calls, after its output.
nlohmann::json TraceJson(Session* session) {
    nlohmann::json trace = nlohmann::json::array();
    if (session != nullptr) {
        for (TraceEntry& entry : session->TakeTrace()) trace.push_back(std::move(entry.json));
    }
    return trace;
}

std::string TraceText(Session* session) {
    if (session != nullptr && !session->CanTrace()) {
        return "trace: kelpdev.dll writes it to the debugger output when the REG_DWORD "
               "HKLM\\Software\\Corvane\\Display\\kelpovo\\kelpsrvc \"Trace\" is 1 as it loads\n";
    }
    std::vector<TraceEntry> entries;
    if (session != nullptr) entries = session->TakeTrace();
    std::string text = "trace: " + std::to_string(entries.size()) + (entries.size() == 1 ? " call" : " calls") + "\n";
    for (const TraceEntry& entry : entries) {
        std::size_t begin = 0;
        while (begin <= entry.text.size()) {
            std::size_t end = entry.text.find('\n', begin);
            if (end == std::string::npos) end = entry.text.size();
            text += "  " + entry.text.substr(begin, end - begin) + "\n";
            begin = end + 1;
        }
    }
    return text;
}

// The JSON form of a run: the command's value, with the trace joined to it.
nlohmann::json WithTrace(nlohmann::json output, Session* session) {
    nlohmann::json trace = TraceJson(session);
    if (output.is_object()) {
        output["trace"] = std::move(trace);
    } else if (!output.is_null()) {
        output = nlohmann::json{{"output", std::move(output)}, {"trace", std::move(trace)}};
    } else {
        output = nlohmann::json{{"trace", std::move(trace)}};
    }
    if (session != nullptr && !session->CanTrace()) output["traceUnavailable"] = true;
    return output;
}

// The trace of a run that ended before its command answered.
void PrintTrace(const Options& options, Session* session) {
    if (options.json) {
        std::cout << WithTrace(nlohmann::json(), session).dump(2) << "\n";
        return;
    }
    std::cout << TraceText(session);
}

// A command's report, printed as text or JSON; notes and the error go to
// standard error.
void Print(const Options& options, Report& report, Session* session) {
    for (const std::string& note : report.notes) std::cerr << "ovoctl: " << note << "\n";
    if (options.json) {
        if (!report.error.empty() && report.json.is_object() && !report.json.contains("error")) {
            report.json["error"] = report.error;
        }
        const nlohmann::json output = options.trace ? WithTrace(std::move(report.json), session) : std::move(report.json);
        std::cout << output.dump(2) << "\n";
    } else {
        std::cout << report.text;
        if (options.trace) std::cout << TraceText(session);
    }
    std::cout.flush();
    if (!report.error.empty() && !options.json) std::cerr << "ovoctl: " << report.error << "\n";
}

// Whatever went to standard output reached it: a full disk or a closed pipe
// is a failed run, not a silent one.
bool OutputWritten() {
    std::cout.flush();
    const bool ok = static_cast<bool>(std::cout) && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (!ok) std::cerr << "ovoctl: cannot write the output: " << std::strerror(errno != 0 ? errno : EIO) << "\n";
    return ok;
}

// Whether the command that ran only looks at the machine: its saved state
// is then read once and not written. The command is named by its path
// ("custom-mode list").
bool OnlyLooks(const CLI::App& app) {
    static const std::set<std::string> kLooking = {
        "arrangements", "catalog", "config save", "custom-mode list", "displays", "dp",        "edid",
        "info",         "layout",  "masks",       "modes",            "param get", "registry", "rotations",
        "scaling",      "status",  "validate"};
    std::string path;
    for (const CLI::App* command = &app;;) {
        const std::vector<CLI::App*> chosen = command->get_subcommands();
        if (chosen.empty()) break;
        command = chosen.front();
        path += (path.empty() ? "" : " ") + command->get_name();
    }
    // "settings media" shows; "settings media set" changes.
    if (path.rfind("settings ", 0) == 0 && path.find(' ', 9) == std::string::npos) return true;
    return kLooking.contains(path);
}

// The first word of the line that is not an option: the command.
std::optional<std::string> CommandWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") return std::nullopt;
        // The options of ovoctl itself that take a value.
        if (arg == "--machine" || arg == "--wait") {
            ++i;
            continue;
        }
        if (arg.rfind('-', 0) == 0) continue;
        return arg;
    }
    return std::nullopt;
}

// An unknown command is named back, where CLI11 would say only that a
// command is required.
std::optional<std::string> UnknownCommand(CLI::App& app, const std::optional<std::string>& word) {
    if (!word) return std::nullopt;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        if (command->check_name(*word)) return std::nullopt;
    }
    return word;
}

bool Names(const CommandFile& file, const std::string& word) {
    return std::find(file.names.begin(), file.names.end(), word) != file.names.end();
}

// The commands of the file that names `word`, with the files that name
// none; every command when no file names it (--help, an unknown word). When
// every one is set up, each file is held to its names, so that a name left
// out or mistyped shows in the first --help rather than as a command that
// sometimes goes missing.
void SetUpCommands(CLI::App& app, Context& context, const std::optional<std::string>& word) {
    const std::vector<CommandFile>& files = CommandSetups();
    const bool named = word && std::any_of(files.begin(), files.end(), [&](const CommandFile& f) { return Names(f, *word); });
    for (const CommandFile& file : files) {
        if (named && !file.names.empty() && !Names(file, *word)) continue;
        const std::size_t before = app.get_subcommands([](CLI::App*) { return true; }).size();
        file.setup(app, context);
        if (named || file.names.empty()) continue;
        const std::vector<CLI::App*> added = app.get_subcommands([](CLI::App*) { return true; });
        std::vector<std::string_view> got;
        for (std::size_t i = before; i < added.size(); ++i) got.push_back(added[i]->get_name());
        if (!std::is_permutation(got.begin(), got.end(), file.names.begin(), file.names.end())) {
            std::string text;
            for (const std::string_view name : got) text += std::string(text.empty() ? "" : ", ") + std::string(name);
            throw std::logic_error("ovoctl's command table is out of date: a file adds " + text +
                                   " but names others in OVOCTL_COMMANDS");
        }
    }
}

}  // namespace

}  // namespace kelp::ovoctl

int main(int argc, char** argv) {
    using namespace kelp::ovoctl;
    const std::optional<std::string> word = CommandWord(argc, argv);
#if defined(OVOCTL_SERVE_ELSEWHERE)
    if (word == "serve") return RunServeProgram(argc, argv);
#endif
    Context context;
    CLI::App app{"ovoctl: look at and change the displays through the OVODriver service"};
    app.require_subcommand(1);
    app.footer(
        "DISPLAY names a display: its index in status (0), bit=HEX, uid=HEX, or a bare hexadecimal UID or bit "
        "(0x01000200, 01000200).\n"
        "Exit codes: 0 success; 2 a usage or input error (nothing changed); 3 a refusal by the driver or the "
        "service, named by its OVOErrorCode (nothing changed); 1 anything else.\n"
#if !defined(_WIN32)
        "--machine is remembered: later runs use the same machine until another --machine; --reset starts it "
        "again from its machine file.\n"
#endif
        "ovoctl COMMAND --help shows a command's arguments; the README has examples of each.");
    // The global flags also work after the command ("ovoctl status --json"),
    // where people tend to put them.
    app.fallthrough();
    app.set_version_flag("--version", std::string("ovoctl ") + OVOCTL_VERSION + " (kelpdev)");
    app.add_flag("--json", context.options.json, "print JSON for scripts");
    app.add_flag("--trace", context.options.trace,
                 "after the output, print the escapes and display-configuration calls the command made");
#if !defined(_WIN32)
    app.add_option("--machine", context.options.machine,
                   "simulated machine: a shipped machine name or a machine file; remembered for later runs "
                   "(default: the last one used)");
    app.add_flag("--reset", context.options.reset,
                 "start the machine in use (or the one of --machine) again from its machine file, dropping the "
                 "saved state");
    app.add_flag("--no-wait", context.options.noWait,
                 "fail at once when another ovoctl is working on the saved state, instead of waiting for it");
    app.add_option("--wait", context.options.waitSeconds,
                   "how long to wait for another ovoctl working on the saved state (default 30)")
        ->option_text("SECONDS")
        ->check(CLI::Range(0, 3600));
#endif

    std::unique_ptr<Session> session;
    context.session = [&]() -> Session& {
        if (!session) session = OpenSession(context.options);
        return *session;
    };
    std::optional<Report> report;
    context.answer = [&report](Report&& answer) { report = std::move(answer); };
    try {
        SetUpCommands(app, context, word);
        if (const std::optional<std::string> unknown = UnknownCommand(app, word)) {
            throw UsageError(Quoted(*unknown) + " is not an ovoctl command (ovoctl --help lists them)");
        }
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help is a success; every other argument error is a usage error,
        // with the same exit status as the commands' own checks.
        return app.exit(e) == 0 ? 0 : 2;
    } catch (const UsageError& e) {
        std::cerr << "ovoctl: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "ovoctl: " << e.what() << "\n";
        // What the service did before it failed is what the trace is for.
        if (context.options.trace) PrintTrace(context.options, session.get());
        return 1;
    }
    // The state is saved before a report is printed: what the report shows
    // is what the next run starts from.
    if (session) {
        try {
            session->Save(OnlyLooks(app));
        } catch (const std::exception& e) {
            std::cerr << "ovoctl: cannot save the machine state: " << e.what()
                      << (report ? "; this run's change is not kept" : "") << "\n";
            return 1;
        }
    }
    // A command group named without its command answers nothing.
    if (!report) report.emplace();
    Print(context.options, *report, session.get());
    if (!OutputWritten()) return 1;
    return static_cast<int>(report->exit);
}
