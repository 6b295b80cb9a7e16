#include "tools/ovoctl/ovoctl.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>

namespace kelp::ovoctl {

std::vector<CommandSetup>& CommandSetups() {
    static std::vector<CommandSetup> setups;
    return setups;
}

namespace {

// The command's escapes and display-configuration calls, after its output:
// as text lines, or as the "trace" member of its JSON.
void PrintTrace(const Options& options, Session* session) {
    std::vector<TraceEntry> entries;
    if (session != nullptr) entries = session->TakeTrace();
    if (options.json) {
        nlohmann::json trace = nlohmann::json::array();
        for (TraceEntry& entry : entries) trace.push_back(std::move(entry.json));
        std::optional<nlohmann::json> output = TakeHeldJson();
        if (output && output->is_object()) {
            (*output)["trace"] = std::move(trace);
        } else if (output) {
            output = nlohmann::json{{"output", std::move(*output)}, {"trace", std::move(trace)}};
        } else {
            output = nlohmann::json{{"trace", std::move(trace)}};
        }
        if (session != nullptr && !session->CanTrace()) (*output)["traceUnavailable"] = true;
        PrintJson(*output);
        return;
    }
    if (session != nullptr && !session->CanTrace()) {
        std::cout << "trace: kelpdev.dll writes it to the debugger output when the REG_DWORD "
                     "HKLM\\Software\\Corvane\\Display\\kelpovo\\kelpsrvc \"Trace\" is 1 as it loads\n";
        return;
    }
    std::cout << "trace: " << entries.size() << (entries.size() == 1 ? " call" : " calls") << "\n";
    for (const TraceEntry& entry : entries) {
        std::size_t begin = 0;
        while (begin <= entry.text.size()) {
            std::size_t end = entry.text.find('\n', begin);
            if (end == std::string::npos) end = entry.text.size();
            std::cout << "  " << entry.text.substr(begin, end - begin) << "\n";
            begin = end + 1;
        }
    }
}

}  // namespace

}  // namespace kelp::ovoctl

int main(int argc, char** argv) {
    using namespace kelp::ovoctl;
    Context context;
    CLI::App app{"ovoctl: look at and change the displays through the OVODriver service"};
    app.require_subcommand(1);
    // The global flags also work after the command ("ovoctl status --json"),
    // where people tend to put them.
    app.fallthrough();
    app.add_flag("--json", context.options.json, "print JSON for scripts");
    app.add_flag("--trace", context.options.trace,
                 "after the output, print the escapes and display-configuration calls the command made");
#if !defined(_WIN32)
    app.add_option("--machine", context.options.machine,
                   "simulated machine: a shipped machine name or a machine file (default: the last one used)");
    app.add_flag("--reset", context.options.reset, "start again from the machine file, dropping the saved state");
#endif

    std::unique_ptr<Session> session;
    context.session = [&]() -> Session& {
        if (!session) session = OpenSession(context.options);
        return *session;
    };
    for (const CommandSetup setup : CommandSetups()) setup(app, context);
    // The commands run once the whole line is parsed, so a --trace after the
    // command is known before the command prints.
    app.parse_complete_callback([&context] {
        if (context.options.trace) HoldJsonOutput();
    });

    try {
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
    if (context.options.trace) PrintTrace(context.options, session.get());
    if (session) {
        try {
            session->Save();
        } catch (const std::exception& e) {
            std::cerr << "ovoctl: cannot save the machine state: " << e.what() << "\n";
            return 1;
        }
    }
    return context.exitCode;
}
