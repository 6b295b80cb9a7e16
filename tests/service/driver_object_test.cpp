/*
 * Creates driver objects through CreateDriverObject on a simulated machine and checks what
 * construction, sharing and release leave behind in that machine. The fixture supplies the
 * machine, the process state and NewDriver(); the tests arrange registry, modules, version or
 * failures on the machine, create an object and read its internals through Impl(). Objects of one
 * process share the gdi32 entry points, the translation mutex and the liveObjects count, so counts
 * of loads, handles and objects are the main evidence. A setting that construction reads has to be
 * in place before the object is created.
 */
#include "support/fixture.h"

#include <map>
#include <string>

namespace kelp::service {
namespace {

using testing::ComPtr;

// The probe test places this address under the name "DoEsc". Its expectations depend on the entry
// being present, and none of them looks at the returned 1.
int FakeDoEsc(std::uint32_t, void*) { return 1; }
int FakeSetConfig(void*) { return 0; }

constexpr char kSimulatorPath[] = "C:\\Corvane\\Simulator\\kelpSim.dll";
constexpr char kSimulatorKeyPath[] = "HKEY_CURRENT_USER\\Software\\Corvane\\Simulator";

class DriverObjectTest : public testing::DriverTest {};

// Three inputs and two expected results. A load and an enabled simulator are separate outcomes:
// the library lacking SetCurrConfigSim gives expectEnabled false but expectLoads 1, because the
// object keeps the library loaded until it is destroyed even though the probe failed.
struct SimulatorCase {
    const char* name;
    std::uint32_t enabled;  // 0 = no value at all
    bool libraryPresent;
    // Read only when libraryPresent is true, since the entries go in with the library.
    bool exportsSetConfig;
    bool expectEnabled;
    int expectLoads;  // live loads while the object exists
};

TEST_F(DriverObjectTest, SimulatorProbe) {
    const SimulatorCase cases[] = {
        {"enabled with both entries", 1, true, true, true, 1},
        {"enabled without a library", 1, false, false, false, 0},
        {"library without SetCurrConfigSim", 1, true, false, false, 1},
        {"Enabled 2", 2, true, true, false, 0},
        {"no value", 0, true, true, false, 0},
    };
    for (const SimulatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so that a registry value or library placed by an earlier
        // row cannot satisfy a later one.
        machine = sim::Machine::Named("default");
        // Zero writes nothing at all, so the "no value" row tests a missing value and not a stored
        // 0.
        if (c.enabled != 0) machine->simRegistry().SetDword(kSimulatorKeyPath, "Enabled", c.enabled);
        if (c.libraryPresent) {
            std::map<std::string, void*> entries{{"DoEsc", reinterpret_cast<void*>(&FakeDoEsc)}};
            if (c.exportsSetConfig) entries["SetCurrConfigSim"] = reinterpret_cast<void*>(&FakeSetConfig);
            machine->simModules().PlaceLibrary(kSimulatorPath, entries);
        }
        {
            // Declared before the driver so that it is destroyed after it. The braces end both
            // lifetimes before the load count is checked for the release.
            ProcessState fresh;
            ComPtr<IOVODriver> driver;
            ASSERT_EQ(CreateDriverObject(*machine, fresh, nullptr, IID_IOVODriver, driver.out()), S_OK);
            EXPECT_EQ(Impl(driver.p).object().simulator.enabled(), c.expectEnabled);
            EXPECT_EQ(machine->simModules().LoadCount(kSimulatorPath), c.expectLoads);
            // Without a library the load is tried twice, and only ever by the full path.
            for (const std::string& path : machine->simModules().loadAttempts) EXPECT_EQ(path, kSimulatorPath);
            if (c.enabled == 1 && !c.libraryPresent) {
                EXPECT_EQ(machine->simModules().loadAttempts.size(), 2u);
            }
        }
        EXPECT_EQ(machine->simModules().LoadCount(kSimulatorPath), 0) << "freed at destruction";
    }
}

// Version 6.0 sets the flag, and so does a failing version call: the last row would report 6.1,
// which gives false in the second row, yet expects true once the call fails.
TEST_F(DriverObjectTest, LegacyDisplayFlagOnlyForVista) {
    const struct {
        std::uint32_t major, minor;
        bool fails;
        bool legacy;
    } cases[] = {{6, 0, false, true},  {6, 1, false, false}, {6, 2, false, false}, {6, 3, false, false},
                 {10, 0, false, false}, {11, 0, false, false}, {6, 1, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.major << "." << c.minor << (c.fails ? " (call fails)" : ""));
        machine->simSystem().version = {c.major, c.minor, 0, 2};
        machine->simSystem().versionFails = c.fails;
        auto driver = NewDriver();
        EXPECT_EQ(Impl(driver.p).object().legacyDisplay, c.legacy);
    }
}

// Follows one named mutex through two objects. The second creation must find the mutex by name and
// add a handle (1 to 2) without granting access again, and the last release must leave no handle
// open.
TEST_F(DriverObjectTest, TranslationMutexIsSharedAndWidenedOnce) {
    auto first = NewDriver();
    const auto* mutex = machine->simKernel().Find(kXlateMutexName);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(mutex->everyoneGrants, 1);
    auto second = NewDriver();
    EXPECT_EQ(machine->simKernel().Find(kXlateMutexName), mutex) << "the second object opens the existing mutex";
    EXPECT_EQ(mutex->everyoneGrants, 1) << "and leaves its access list alone";
    EXPECT_EQ(mutex->handles, 2);

    // Acquire and release, then acquire again: still the same mutex.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(driver::AcquireXlateMutex(Impl(first.p)));
        EXPECT_EQ(mutex->recursion, 1);
        driver::ReleaseXlateMutex(Impl(first.p));
        EXPECT_EQ(mutex->recursion, 0);
    }
    first.Reset();
    second.Reset();
    EXPECT_EQ(machine->simKernel().OpenHandleCount(), 0);
}

TEST_F(DriverObjectTest, WorksWithoutTheMutex) {
    machine->simKernel().failNextMutexCreate = true;
    auto driver = NewDriver();
    EXPECT_EQ(Impl(driver.p).object().xlateMutex, 0u);
    // Acquire reports success with a zero handle, so callers carry on without the lock, and the
    // matching release must accept that handle too.
    EXPECT_TRUE(driver::AcquireXlateMutex(Impl(driver.p)));
    driver::ReleaseXlateMutex(Impl(driver.p));
}

TEST_F(DriverObjectTest, AccessListFailureIsIgnored) {
    machine->simKernel().grantError = 5;
    auto driver = NewDriver();
    // A failed grant costs only the wider access; the object still keeps its mutex handle.
    EXPECT_NE(Impl(driver.p).object().xlateMutex, 0u);
}

TEST_F(DriverObjectTest, ConstructionStateAndMessage) {
    auto driver = NewDriver();
    const config::Context impl = Impl(driver.p);
    EXPECT_EQ(impl.object().aspectChangeMessage, machine->messages().RegisterWindowMessage("OVO_ASPECTCHANGE"));
    // RegisterWindowMessage returns numbers from 0xC000 to 0xFFFF, and the same string gives the
    // same number, which is why registering it again above yields the expected value.
    EXPECT_GE(impl.object().aspectChangeMessage, 0xC000u);
    EXPECT_EQ(impl.object().switchableGraphics, 0u);
    EXPECT_EQ(impl.config().modeList, nullptr);
    EXPECT_EQ(impl.config().pathList, nullptr);
}

TEST_F(DriverObjectTest, KernelEntryPointsAreSharedByTheProcess) {
    int dummy = 0;
    // The simulated gdi32 exports a single thunk, so one lookup succeeds and the others can show
    // what a missing name leaves. The address of dummy only has to be recognisable; this test does
    // not call it.
    machine->simModules().PlaceSystemLibrary("gdi32.dll", {{"D3DKMTEscape", &dummy}});
    auto first = NewDriver();
    EXPECT_EQ(process.kernel.Lock()->entries[driver::KernelThunk::Escape], &dummy);
    EXPECT_EQ(process.kernel.Lock()->entries[driver::KernelThunk::OpenAdapterFromHdc], nullptr) << "a missing thunk stays null";
    auto second = NewDriver();
    EXPECT_EQ(machine->simModules().LoadCount("gdi32.dll"), 1) << "resolved once per process";
    first.Reset();
    // Destroying one object leaves the other's entry points in place.
    EXPECT_EQ(process.kernel.Lock()->entries[driver::KernelThunk::Escape], &dummy);
    EXPECT_EQ(process.liveObjects.load(), 1);
    second.Reset();
    EXPECT_EQ(machine->simModules().LoadCount("gdi32.dll"), 0);
    EXPECT_EQ(process.liveObjects.load(), 0);
}

// A Get that needs the escape thunks: S_OK with no report only when the
// object still has its entry points.
bool EscapesWork(IOVODriver* driver) {
    OVO_ADAPTER_FAMILY_DATA block{};
    GUID guid = OVO_GUID_ADAPTER_FAMILY;
    const HRESULT hr = driver->GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
    // Both halves are needed, because a row may answer S_OK and report its failure in the header
    // alone.
    return hr == S_OK && block.header.ErrorOccured == 0;
}

// Objects created and released while another object is in the middle of
// taking or giving back its use of the kernel entry points.
TEST_F(DriverObjectTest, KernelEntryPointsSurviveInterleavedCreation) {
    ComPtr<IOVODriver> inner;
    auto createInner = [&] {
        // A failed ASSERT inside a lambda leaves only the lambda, so the test checks inner again
        // after the hook has run.
        ASSERT_EQ(CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, inner.out()), S_OK);
    };
    {
        SCOPED_TRACE("created while the last other object drops gdi32");
        auto outer = NewDriver();
        // The hook runs inside the free that outer.Reset() causes. The new object therefore
        // arrives while the old entry points are being dropped and must end up with a load of its
        // own: count 1, then 0 after its release.
        machine->simModules().duringNextFree = createInner;
        outer.Reset();
        ASSERT_TRUE(inner);
        EXPECT_EQ(machine->simModules().LoadCount("gdi32.dll"), 1);
        EXPECT_TRUE(EscapesWork(inner.p)) << "the new object keeps its entry points";
        inner.Reset();
        EXPECT_EQ(machine->simModules().LoadCount("gdi32.dll"), 0);
    }
    {
        SCOPED_TRACE("created while the first object loads gdi32");
        // Here the inner creation runs in the middle of the outer one's load, so both may find the
        // entry points not yet resolved.
        machine->simModules().duringNextSystemLoad = createInner;
        auto outer = NewDriver();
        ASSERT_TRUE(inner);
        EXPECT_EQ(machine->simModules().LoadCount("gdi32.dll"), 1) << "one reference kept for both";
        EXPECT_TRUE(EscapesWork(outer.p));
        EXPECT_TRUE(EscapesWork(inner.p));
        inner.Reset();
        EXPECT_TRUE(EscapesWork(outer.p));
        outer.Reset();
        EXPECT_EQ(machine->simModules().LoadCount("gdi32.dll"), 0) << "and none after both are gone";
    }
}

TEST_F(DriverObjectTest, QueryInterfaceAnswersOnlyIUnknownAndIOVODriver) {
    auto driver = NewDriver();
    constexpr IID kIUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    constexpr IID kIDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(driver->QueryInterface(kIUnknown, unknown.out()), S_OK);
    ComPtr<IOVODriver> again;
    EXPECT_EQ(unknown->QueryInterface(IID_IOVODriver, again.out()), S_OK);
    EXPECT_EQ(again.p, driver.p);
    // Starts as a non-null pointer, so the null check below proves that the refusal cleared it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(driver->QueryInterface(kIDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

// An outer object that counts the references routed to it.
struct Outer final : IUnknown {
    IUnknown* inner = nullptr;
    // Starts at 1 for the test's own hold. The object lives on the stack, so Release only counts
    // and does not delete at zero.
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return inner->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST_F(DriverObjectTest, AggregationDelegatesToTheOuterObject) {
    constexpr IID kIUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    Outer outer;
    void* dummy = nullptr;
    // Under COM's aggregation rule an aggregated object may be created only through IUnknown, so
    // asking for IOVODriver with an outer object is refused.
    EXPECT_EQ(CreateDriverObject(*machine, process, &outer, IID_IOVODriver, &dummy), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(CreateDriverObject(*machine, process, &outer, kIUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    IOVODriver* driver = nullptr;
    ASSERT_EQ(outer.inner->QueryInterface(IID_IOVODriver, reinterpret_cast<void**>(&driver)), S_OK);
    EXPECT_EQ(outer.refs, 2u) << "the interface's AddRef went to the outer object";
    driver->Release();
    EXPECT_EQ(outer.refs, 1u);
    EXPECT_EQ(process.liveObjects.load(), 1);
    // The pointer from creation counts on the inner object itself, not on the outer one, so this
    // release destroys it and brings liveObjects to 0.
    outer.inner->Release();
    EXPECT_EQ(process.liveObjects.load(), 0);
}

}  // namespace
}  // namespace kelp::service
