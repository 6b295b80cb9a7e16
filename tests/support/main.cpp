#include <gtest/gtest.h>

#if defined(KELP_REGISTER_TEST_TYPELIB)
#include "kelpdev/com_types.h"
#include "platform/win/windows_platform.h"
#include "service/module/typelib_locale.h"

#include <cstdio>
#include <vector>

namespace {

// On Windows, record information comes from the registered type library:
// register the copy this program carries, with the neutral entry the module
// adds too.
bool RegisterTestTypeLibrary() {
    std::vector<wchar_t> path(MAX_PATH);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return false;
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLibEx(path.data(), REGKIND_NONE, &library))) return false;
    const HRESULT hr = RegisterTypeLib(library, path.data(), nullptr);
    library->Release();
    return SUCCEEDED(hr) &&
           SUCCEEDED(kelp::service::AddNeutralTypeLibEntry(kelp::platform::win::SystemPlatform().registry(),
                                                           "{BB74AF42-DC70-11D2-B561-00A0C92E6848}", "1.0", "409"));
}

}  // namespace
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#if defined(KELP_REGISTER_TEST_TYPELIB)
    if (!RegisterTestTypeLibrary()) {
        std::fprintf(stderr, "cannot register the test program's type library\n");
        return 1;
    }
#endif
    return RUN_ALL_TESTS();
}
