#include "tools/ovoctl/serve/browser.h"

#include <iostream>

#if defined(_WIN32)

#include <windows.h>
#include <shellapi.h>

#include <cstdint>

namespace kelp::ovoctl {

// The shell opens a URL with whatever the person chose for http; the URL is
// the server's own, built from its port and token, and never an argument of
// a command line.
void OpenBrowser(const std::string& url) {
    std::wstring wide(url.begin(), url.end());  // ASCII: address, port, hexadecimal token
    // The shell may hand the URL to a COM server (a browser's DDE bridge).
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE started = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) CoUninitialize();
    // ShellExecute answers a value above 32 on success.
    if (reinterpret_cast<std::intptr_t>(started) <= 32) {
        std::cerr << "ovoctl: no browser to start here (ShellExecute answered "
                  << reinterpret_cast<std::intptr_t>(started) << "); open the address above yourself\n";
    }
}

}  // namespace kelp::ovoctl

#else

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

namespace kelp::ovoctl {

// xdg-open, without a shell between.
void OpenBrowser(const std::string& url) {
    std::vector<char*> argv = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) {
        std::cerr << "ovoctl: no browser to start here (xdg-open); open the address above yourself\n";
        return;
    }
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace kelp::ovoctl

#endif
