// `ovoctl serve` runs ovoctl-serve, the program beside this one: the page's
// HTTP library (and the TLS and compression libraries it brings) is loaded
// by that program alone, so that every other command starts without it.
//
// The program is found in the folder of this binary, never on PATH: a
// person who runs an ovoctl runs the serve that came with it.
#include "tools/ovoctl/call.h"
#include "tools/ovoctl/serve_launcher.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#include <vector>
#endif

namespace kelp::ovoctl {
namespace {

#if defined(_WIN32)
constexpr wchar_t kServeProgram[] = L"ovoctl-serve.exe";

// The command line after its first word (the program), as the C runtime
// splits it: the arguments pass on unchanged, quoting and all.
const wchar_t* ArgumentsOf(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
    }
    return line;
}
#else
constexpr char kServeProgram[] = "ovoctl-serve";
#endif

void Setup(CLI::App& app, Context&) {
    // Listed in --help like the other commands; the line is handed to
    // ovoctl-serve before it is parsed here, so its help is serve's own.
    app.add_subcommand("serve", "a control-panel page over the service, on this computer (127.0.0.1); run by "
                                "ovoctl-serve, the program beside ovoctl")
        ->allow_extras();
}

}  // namespace

int RunServeProgram(int argc, char** argv) {
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (got == 0) {
            std::cerr << "ovoctl: cannot find the folder of ovoctl.exe to run ovoctl-serve.exe (error "
                      << GetLastError() << ")\n";
            return static_cast<int>(Exit::Failed);
        }
        if (got < path.size()) {
            path.resize(got);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    path = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + kServeProgram;
    std::wstring line = L"\"" + path + L"\"" + ArgumentsOf(GetCommandLineW());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The server ends with this process: in a job that is closed (and its
    // processes ended) when the last handle to it, this process's, goes.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process)) {
        std::cerr << "ovoctl: cannot run ovoctl-serve.exe beside ovoctl.exe (error " << GetLastError()
                  << "); serve runs from that program\n";
        if (job != nullptr) CloseHandle(job);
        return static_cast<int>(Exit::Failed);
    }
    if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    // Ctrl+C reaches the server too, which reverts a change still waiting
    // and ends; this process waits for that instead of ending first.
    SetConsoleCtrlHandler(nullptr, TRUE);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = static_cast<DWORD>(Exit::Failed);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (job != nullptr) CloseHandle(job);
    return static_cast<int>(code);
#else
    std::string self(PATH_MAX, '\0');
    const ssize_t got = ::readlink("/proc/self/exe", self.data(), self.size());
    if (got <= 0 || static_cast<std::size_t>(got) >= self.size()) {
        std::cerr << "ovoctl: cannot find the folder of ovoctl to run ovoctl-serve: " << std::strerror(errno) << "\n";
        return static_cast<int>(Exit::Failed);
    }
    self.resize(static_cast<std::size_t>(got));
    const std::string program = self.substr(0, self.rfind('/') + 1) + kServeProgram;
    // The line as given, its first word too: help and messages then name
    // the ovoctl the person ran.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
    std::cerr << "ovoctl: cannot run " << program << ": " << std::strerror(errno)
              << "; serve runs from the program ovoctl-serve beside ovoctl\n";
    return static_cast<int>(Exit::Failed);
#endif
}

OVOCTL_COMMANDS(Setup, "serve");

}  // namespace kelp::ovoctl
