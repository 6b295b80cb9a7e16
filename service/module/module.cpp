// kelpdev.dll: the in-process COM server of the OVODriver class. The class
// factory, the module's lock count, registration from the embedded script
// and type library, and WinlogonUnlockEvent.
#include "kelpdev/kelpdev.h"
#include "platform/win/windows_platform.h"
#include "service/driver_object.h"
#include "service/module/registry_script.h"
#include "service/module/typelib_locale.h"
#include "service/module/unlock_event.h"

#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace {

using kelp::driver::ProcessState;

// The DLL's own handle, stored by DllMain. The path and resource lookups need it, because a null
// handle would make them look in the host program's executable.
HMODULE g_module = nullptr;
// Server locks (IClassFactory::LockServer) and references to the class
// factory: a caller holding the factory keeps code of this module in use.
std::atomic<long> g_locks{0};

// The process-wide state every driver object of this module shares.
ProcessState& Process() {
    // Built on the first call and then kept, so CreateInstance and DllCanUnloadNow work with the
    // same liveObjects counter.
    static ProcessState state;
    return state;
}

// No exception leaves the module: a caller sees an HRESULT.
template <typename Body>
HRESULT Guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

constexpr int kRegistrationScriptId = 101;
constexpr char kLibidText[] = "{BB74AF42-DC70-11D2-B561-00A0C92E6848}";

// Its one instance is g_factory, so Release only lowers a counter and deletes nothing.
class ClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object; its references are module locks.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++g_locks + 1); }
    // The + 1 stands for the static instance itself: with no locks held, the first AddRef returns
    // 2 and the matching Release returns 1. LockServer moves the same counter, so these results
    // include server locks.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--g_locks + 1); }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        return Guarded([&] {
            return kelp::service::CreateDriverObject(kelp::platform::win::SystemPlatform(), Process(), outer, riid,
                                                     ppv);
        });
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            ++g_locks;
        } else {
            --g_locks;
        }
        return S_OK;
    }
};

ClassFactory g_factory;

// Call this straight after the failing call, before another API call replaces the thread's last
// error. A zero error becomes E_FAIL, because HRESULT_FROM_WIN32(0) is S_OK and the failure would
// pass as success; error 2 becomes 0x80070002.
HRESULT LastErrorResult() {
    const DWORD error = GetLastError();
    return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// Gives the DLL's path in two forms: the ANSI one replaces %MODULE% in the script, the wide one
// goes to the type library calls.
HRESULT ModulePath(std::string* narrow, std::wstring* wide) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(g_module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return LastErrorResult();
        // A truncated path returns a length equal to the buffer size, so only a smaller length
        // means a complete path. Otherwise the buffer doubles, from 260 to 520 characters and so
        // on.
        if (length < buffer.size()) {
            wide->assign(buffer.data(), length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // An input length of -1 makes the byte count include the terminator, which is where the assign
    // below stops.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide->c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return LastErrorResult();
    std::vector<char> text(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_ACP, 0, wide->c_str(), -1, text.data(), bytes, nullptr, nullptr);
    narrow->assign(text.data());
    return S_OK;
}

HRESULT LoadRegistrationScript(kelp::service::RegistryScript* script) {
    HRSRC resource = FindResourceA(g_module, MAKEINTRESOURCEA(kRegistrationScriptId), "REGISTRY");
    if (resource == nullptr) return LastErrorResult();
    HGLOBAL loaded = LoadResource(g_module, resource);
    const DWORD size = SizeofResource(g_module, resource);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr || size == 0) return LastErrorResult();
    // The resource's size bounds the text, so no terminator is needed. The parser copies what it
    // keeps into strings, and the script does not depend on the resource's memory.
    auto parsed = kelp::service::ParseRegistryScript(std::string_view(static_cast<const char*>(data), size));
    if (!parsed) return E_UNEXPECTED;
    *script = std::move(*parsed);
    return S_OK;
}

// The order matters: AddNeutralTypeLibEntry copies the entry that RegisterTypeLib writes, so it
// has to come last.
HRESULT RegisterServer() {
    std::string path;
    std::wstring widePath;
    HRESULT hr = ModulePath(&path, &widePath);
    kelp::service::RegistryScript script;
    if (SUCCEEDED(hr)) hr = LoadRegistrationScript(&script);
    if (SUCCEEDED(hr)) {
        hr = kelp::service::RegisterScript(kelp::platform::win::SystemPlatform().registry(), script,
                                           {{"MODULE", path}});
    }
    if (FAILED(hr)) return hr;

    // The type library is the module's TYPELIB resource 1.
    ITypeLib* library = nullptr;
    // REGKIND_NONE loads the library without registering it; the registration is the separate call
    // below.
    hr = LoadTypeLibEx(widePath.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    // RegisterTypeLib takes a non-const path, hence the writable copy with its own terminator.
    std::vector<wchar_t> pathText(widePath.begin(), widePath.end());
    pathText.push_back(L'\0');
    hr = RegisterTypeLib(library, pathText.data(), nullptr);
    library->Release();
    if (FAILED(hr)) return hr;
    // The registry names locale 1033 in hexadecimal: 4 × 256 + 9 is 0x409.
    return kelp::service::AddNeutralTypeLibEntry(kelp::platform::win::SystemPlatform().registry(), kLibidText, "1.0",
                                                 "409");
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllCanUnloadNow() {
    return Process().liveObjects.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_OVODriver)) return CLASS_E_CLASSNOTAVAILABLE;
    // A successful query adds a module lock, so DllCanUnloadNow answers S_FALSE until the caller
    // releases the factory.
    return g_factory.QueryInterface(riid, ppv);
}

STDAPI DllRegisterServer() { return Guarded(RegisterServer); }

STDAPI DllUnregisterServer() {
    Guarded([] {
        kelp::service::RegistryScript script;
        if (SUCCEEDED(LoadRegistrationScript(&script))) {
            kelp::service::UnregisterScript(kelp::platform::win::SystemPlatform().registry(), script);
        }
        return S_OK;
    });
    return S_OK;
}

void WINAPI WinlogonUnlockEvent() {
    Guarded([] {
        kelp::service::SignalUnlockEvent(kelp::platform::win::SystemPlatform());
        return S_OK;
    });
}

}  // extern "C"
