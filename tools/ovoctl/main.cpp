#include "tools/ovoctl/ovoctl.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace kelp::ovoctl {

std::vector<CommandSetup>& CommandSetups() {
    static std::vector<CommandSetup> setups;
    return setups;
}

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
        return 1;
    }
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
