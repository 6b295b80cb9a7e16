#include "service/driver_object.h"

#include "service/introspection.h"

#include "driver/display_inventory.h"
#include "driver/simulator_gate.h"
#include "driver/translation_table.h"
#include "platform/ole.h"

#include <memory>
#include <new>
#include <string>

namespace kelp::service {

using namespace kelp::platform;

namespace {

// Packs the low 16 bits of a Win32 code into a failure HRESULT, so 5 becomes 0x80070005. Zero
// turns into E_FAIL, since the caller has already failed and must not return a code that reads as
// success.
HRESULT HresultFromWin32(std::uint32_t error) {
    return error == 0 ? E_FAIL : static_cast<HRESULT>((error & 0x0000FFFFu) | 0x80070000u);
}

}  // namespace

COVODriver::COVODriver(Platform& platform, ProcessState& process, IUnknown* outer)
    : platform_(platform), process_(process), inner_(*this), outer_(outer != nullptr ? outer : &inner_) {}

// Fails only when the lock cannot be set up; no later step changes the result.
HRESULT COVODriver::Initialize() {
    if (!lock_.Initialize()) return HresultFromWin32(platform_.thread().GetLastError());
    process_.liveObjects.fetch_add(1);
    // Tells the destructor that this object was counted, so that one whose lock failed does not
    // lower the total.
    counted_ = true;

    ProbeSimulator();
    driverState_.currentDeviceName = "Uninitialized";
    CreateXlateMutex();

    // Stays true if the version cannot be read. Otherwise 6.0 gives true, while 6.1 and 10.0 give
    // false.
    driverState_.legacyDisplay = true;
    OsVersion version;
    if (platform_.systemInfo().GetVersion(&version)) {
        // Vista (6.0) lacks parts of the display-configuration interface. A
        // host manifested for Windows 10 is told 10.0 and must not be taken
        // for it.
        driverState_.legacyDisplay = version.minor == 0 && version.major < 10;
    }

    ResolveKernelEntryPoints();
    driver::SyncDisplaySettings(context());
    driverState_.aspectChangeMessage = platform_.messages().RegisterWindowMessage(kAspectChangeMessage);

    driverState_.switchableGraphics = 0;
    configState_.modeList = nullptr;
    configState_.pathList = nullptr;
    return S_OK;
}

void COVODriver::ProbeSimulator() {
    // Only the full path is ever tried: a bare file name would let the loader
    // search the application and working directories for a stand-in driver.
    const std::string path = std::string(kSimulatorDirectory) + kSimulatorLibrary;
    if (!driver::SimulatorAllowed(driver::ReadSimulatorGate(platform_, kSimulatorKey, path))) return;
    ModuleHandle module = platform_.modules().LoadByPath(path.c_str());
    if (module == 0) module = platform_.modules().LoadByPath(path.c_str());
    if (module == 0) return;

    auto* doEsc = reinterpret_cast<driver::DoEscFn>(platform_.modules().Resolve(module, "DoEsc"));
    auto* setConfig =
        reinterpret_cast<driver::SetCurrConfigSimFn>(platform_.modules().Resolve(module, "SetCurrConfigSim"));
    // Stored before the exports are checked, so that the destructor also unloads a library that
    // lacks one of them.
    simulatorModule_ = module;
    if (doEsc == nullptr || setConfig == nullptr) return;
    driverState_.simulator = driver::SimulatorHook{doEsc, setConfig};
}

void COVODriver::CreateXlateMutex() {
    const KernelHandle mutex = platform_.kernelObjects().CreateMutex(kXlateMutexName, false);
    driverState_.xlateMutex = mutex;
    if (mutex == 0) return;
    // The last error has to be read straight after the creation, as another call could replace it.
    // A mutex that already existed keeps the access it has.
    if (platform_.thread().GetLastError() == kErrorAlreadyExists) return;
    // The first object of the logon session opens the mutex to every account,
    // so that the package's services and the user's programs share one table.
    const std::uint32_t error = platform_.kernelObjects().GrantEveryoneSynchronize(mutex);
    if (error != kErrorSuccess) (void)platform_.systemInfo().FormatError(error);
}

void COVODriver::ResolveKernelEntryPoints() {
    driverState_.kernelEntries = driver::AcquireKernelEntryPoints(platform_.modules(), process_);
    kernelUse_ = true;
}

COVODriver::~COVODriver() {
    if (simulatorModule_ != 0) {
        platform_.modules().Free(simulatorModule_);
        simulatorModule_ = 0;
        driverState_.simulator = driver::SimulatorHook{};
    }
    config::ObjectState& kept = configState_;
    if (kept.pathList != nullptr) {
        SafeArrayDestroy(kept.pathList);
        kept.pathList = nullptr;
    }
    if (kept.modeList != nullptr) {
        SafeArrayDestroy(kept.modeList);
        kept.modeList = nullptr;
    }
    if (kept.optimalMode != nullptr) {
        SafeArrayDestroy(kept.optimalMode);
        kept.optimalMode = nullptr;
    }
    if (driverState_.xlateMutex != 0) platform_.kernelObjects().CloseHandle(driverState_.xlateMutex);
    if (kernelUse_) {
        // The last object drops the process's gdi32 reference; the entry
        // points are resolved again by the next object.
        driverState_.kernelEntries = driver::KernelEntryPoints{};
        driver::ReleaseKernelEntryPoints(platform_.modules(), process_);
    }
    if (counted_) process_.liveObjects.fetch_sub(1);
    if (kept.validateErrors != nullptr && SUCCEEDED(SafeArrayUnlock(kept.validateErrors))) {
        SafeArrayDestroy(kept.validateErrors);
        kept.validateErrors = nullptr;
    }
}

// ---------------------------------------------------------------------------
// IUnknown

HRESULT COVODriver::InnerUnknown::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    static constexpr IID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    // The inner object answers IUnknown with itself, which gives an outer object a pointer whose
    // calls are not routed back to it.
    if (riid == kIUnknown) {
        *ppv = static_cast<IUnknown*>(this);
    } else if (riid == IID_IOVODriver) {
        *ppv = static_cast<IOVODriver*>(&owner_);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Counted through the pointer handed out: for IOVODriver this reaches outer_, for IUnknown the
    // object's own count.
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
}

ULONG COVODriver::InnerUnknown::AddRef() { return ++owner_.refCount_; }

ULONG COVODriver::InnerUnknown::Release() {
    const ULONG count = --owner_.refCount_;
    // The inner object is a member of its owner and goes with it, so the count returned below is a
    // local copy.
    if (count == 0) delete &owner_;
    return count;
}

HRESULT COVODriver::QueryInterface(REFIID riid, void** ppv) { return outer_->QueryInterface(riid, ppv); }
ULONG COVODriver::AddRef() { return outer_->AddRef(); }
ULONG COVODriver::Release() { return outer_->Release(); }

std::shared_ptr<driver::ProcessState> NewProcessState() { return std::make_shared<driver::ProcessState>(); }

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
    // Keeps the object alive through setup. If Initialize or QueryInterface fails, the Release
    // below drops the last reference and destroys it.
    inner->AddRef();
    HRESULT hr = object->Initialize();
    if (SUCCEEDED(hr)) hr = inner->QueryInterface(riid, result);
    inner->Release();
    return hr;
}

bool InspectDriverObject(IOVODriver* driver, ObjectInspection* inspection) {
    if (driver == nullptr || inspection == nullptr) return false;
    // Only this module's objects answer IID_IOVODriver through
    // CreateDriverObject in this process; the tools that call this created
    // the object themselves.
    auto& object = *static_cast<COVODriver*>(driver);
    const config::Context ctx = object.context();
    driver::RefreshDisplayInventory(ctx);
    inspection->adapterKind = ctx.object().adapterKind;
    inspection->switchableGraphics = ctx.object().switchableGraphics;
    inspection->currentDevice = ctx.object().currentDeviceName;
    inspection->displayDeviceMode = driver::DisplayDeviceMode(ctx);
    inspection->displayDevices = driver::DisplayDeviceList(ctx);
    static_assert(std::tuple_size_v<decltype(inspection->displayDevices)> == driver::kDisplayDeviceSlots);
    // The caller may pass a record it has used before, whose old entries would otherwise stay
    // ahead of the new ones.
    inspection->displays.clear();
    for (const driver::TranslatedDisplay& d : driver::TranslatedDisplays(ctx)) {
        inspection->displays.push_back({d.uid, d.mask, d.type});
    }
    return true;
}

}  // namespace kelp::service
