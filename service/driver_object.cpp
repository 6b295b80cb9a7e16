#include "service/driver_object.h"

#include "driver/display_inventory.h"
#include "platform/ole.h"
#include "platform/registry_key.h"

#include <new>
#include <string>

namespace kelp::service {

using namespace kelp::platform;

namespace {

HRESULT HresultFromWin32(std::uint32_t error) {
    return error == 0 ? E_FAIL : static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

}  // namespace

COVODriver::COVODriver(Platform& platform, ProcessState& process, IUnknown* outer)
    : platform_(platform), process_(process), inner_(*this), outer_(outer != nullptr ? outer : &inner_) {}

HRESULT COVODriver::Initialize() {
    if (!lock_.Initialize()) return HresultFromWin32(platform_.thread().GetLastError());
    process_.liveObjects.fetch_add(1);
    counted_ = true;

    ProbeSimulator();
    currentDeviceName_ = "Uninitialized";
    CreateXlateMutex();

    legacyDisplay_ = 1;
    OsVersion version;
    if (platform_.systemInfo().GetVersion(&version)) {
        // Vista (6.0) lacks parts of the display-configuration interface. A
        // host manifested for Windows 10 is told 10.0 and must not be taken
        // for it.
        legacyDisplay_ = version.minor == 0 && version.major < 10 ? 1 : 0;
    }

    ResolveKernelEntryPoints();
    driver::SyncDisplaySettings(*this);
    aspectChangeMessage_ = platform_.messages().RegisterWindowMessage(kAspectChangeMessage);

    switchableGraphics = 0;
    modeList = nullptr;
    pathList = nullptr;
    return S_OK;
}

void COVODriver::ProbeSimulator() {
    const RegKey key = RegKey::Open(platform_.registry(), kHkeyCurrentUser, kSimulatorKey, kKeyRead);
    if (!key || key.ReadDword("Enabled").value_or(0) != 1) return;

    // Only the full path is ever tried: a bare file name would let the loader
    // search the application and working directories for a stand-in driver.
    const std::string path = std::string(kSimulatorDirectory) + kSimulatorLibrary;
    ModuleHandle module = platform_.modules().LoadByPath(path.c_str());
    if (module == 0) module = platform_.modules().LoadByPath(path.c_str());
    if (module == 0) return;

    auto* doEsc = reinterpret_cast<DoEscFn>(platform_.modules().Resolve(module, "DoEsc"));
    auto* setConfig = reinterpret_cast<SetCurrConfigSimFn>(platform_.modules().Resolve(module, "SetCurrConfigSim"));
    simulatorModule_ = module;
    if (doEsc == nullptr || setConfig == nullptr) return;
    doEsc_ = doEsc;
    setCurrConfigSim_ = setConfig;
    simulatorEnabled_ = true;
}

void COVODriver::CreateXlateMutex() {
    xlateMutex_ = platform_.kernelObjects().CreateMutex(kXlateMutexName, false);
    if (xlateMutex_ == 0) return;
    if (platform_.thread().GetLastError() == kErrorAlreadyExists) return;
    // The first object of the logon session opens the mutex to every account,
    // so that the package's services and the user's programs share one table.
    const std::uint32_t error = platform_.kernelObjects().GrantEveryoneSynchronize(xlateMutex_);
    if (error != kErrorSuccess) (void)platform_.systemInfo().FormatError(error);
}

void COVODriver::ResolveKernelEntryPoints() {
    KernelEntryPoints& kmt = process_.kernelEntries;
    if (kmt.gdi32 != 0) return;
    kmt.gdi32 = platform_.modules().LoadSystemLibrary("gdi32.dll");
    if (kmt.gdi32 == 0) return;
    for (std::size_t i = 0; i < kKernelThunkNames.size(); ++i) {
        kmt.entries[i] = platform_.modules().Resolve(kmt.gdi32, kKernelThunkNames[i]);
    }
}

COVODriver::~COVODriver() {
    if (simulatorModule_ != 0) {
        platform_.modules().Free(simulatorModule_);
        simulatorModule_ = 0;
        simulatorEnabled_ = false;
    }
    if (pathList != nullptr) {
        SafeArrayDestroy(pathList);
        pathList = nullptr;
    }
    if (modeList != nullptr) {
        SafeArrayDestroy(modeList);
        modeList = nullptr;
    }
    if (optimalMode != nullptr) {
        SafeArrayDestroy(optimalMode);
        optimalMode = nullptr;
    }
    if (xlateMutex_ != 0) platform_.kernelObjects().CloseHandle(xlateMutex_);
    if (counted_ && process_.liveObjects.fetch_sub(1) == 1) {
        // The last object drops the process's gdi32 reference; the entry
        // points are resolved again by the next object.
        KernelEntryPoints& kmt = process_.kernelEntries;
        if (kmt.gdi32 != 0) platform_.modules().Free(kmt.gdi32);
        kmt = KernelEntryPoints{};
    }
    if (validateErrors != nullptr && SUCCEEDED(SafeArrayUnlock(validateErrors))) {
        SafeArrayDestroy(validateErrors);
        validateErrors = nullptr;
    }
}

bool COVODriver::AcquireXlateMutex() {
    if (xlateMutex_ == 0) return true;
    return platform_.kernelObjects().WaitFor(xlateMutex_, 10000) == kWaitObject0;
}

bool COVODriver::ReleaseXlateMutex() {
    if (xlateMutex_ != 0) platform_.kernelObjects().ReleaseMutex(xlateMutex_);
    return true;
}

// ---------------------------------------------------------------------------
// IUnknown

HRESULT COVODriver::InnerUnknown::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    static constexpr IID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    if (riid == kIUnknown) {
        *ppv = static_cast<IUnknown*>(this);
    } else if (riid == IID_IOVODriver) {
        *ppv = static_cast<IOVODriver*>(&owner_);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
}

ULONG COVODriver::InnerUnknown::AddRef() { return ++owner_.refCount_; }

ULONG COVODriver::InnerUnknown::Release() {
    const ULONG count = --owner_.refCount_;
    if (count == 0) delete &owner_;
    return count;
}

HRESULT COVODriver::QueryInterface(REFIID riid, void** ppv) { return outer_->QueryInterface(riid, ppv); }
ULONG COVODriver::AddRef() { return outer_->AddRef(); }
ULONG COVODriver::Release() { return outer_->Release(); }

HRESULT CreateDriverObject(Platform& platform, ProcessState& process, IUnknown* outer, REFIID riid,
                           void** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    static constexpr IID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    // An aggregating outer object may only ask for the inner IUnknown.
    if (outer != nullptr && !(riid == kIUnknown)) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) COVODriver(platform, process, outer);
    if (object == nullptr) return E_OUTOFMEMORY;
    IUnknown* inner = object->inner();
    inner->AddRef();
    HRESULT hr = object->Initialize();
    if (SUCCEEDED(hr)) hr = inner->QueryInterface(riid, result);
    inner->Release();
    return hr;
}

}  // namespace kelp::service
