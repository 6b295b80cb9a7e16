// A client of the registered module: creation by ProgID, the data-block
// conventions seen through real COM, aggregation, the unload answer, the
// translation-table mutex and WinlogonUnlockEvent.
#include "service/catalog.h"
#include "service/handlers.h"
#include "tests/wine/wine_support.h"

#include <cstring>
#include <vector>

namespace kelp::wine_tests {
namespace {

using ModuleEntry = HRESULT(STDAPICALLTYPE*)();
using UnlockEntry = void(WINAPI*)();

template <typename Fn>
Fn Export(const char* name) {
    HMODULE module = GetModuleHandleA("kelpdev.dll");
    return module != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

class ClientTest : public ComTest {};

TEST_F(ClientTest, BothProgIdsNameTheClass) {
    for (const wchar_t* progId : {L"kelpdev.OVODriver", L"kelpdev.OVODriver.1"}) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << Narrow(progId);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_OVODriver)) << Narrow(progId);
    }
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    Ref<IUnknown> unknown;
    EXPECT_EQ(driver->QueryInterface(IID_IUnknown, unknown.outVoid()), S_OK);
    Ref<IUnknown> none;
    EXPECT_EQ(driver->QueryInterface(IID_IDispatch, none.outVoid()), E_NOINTERFACE);
}

// Calls GetDeviceData on a block of 0xCD bytes and checks that the header,
// and nothing past it, was cleared.
void ExpectClearedHeader(IOVODriver* driver, GUID* guid, LONG cb, HRESULT expected) {
    std::vector<unsigned char> block(static_cast<std::size_t>(cb), 0xCD);
    EXPECT_EQ(driver->GetDeviceData(guid, cb, block.data()), expected);
    for (std::size_t i = 0; i < sizeof(OVODriver_ERROR); ++i) EXPECT_EQ(block[i], 0) << "byte " << i;
    EXPECT_EQ(block[sizeof(OVODriver_ERROR)], 0xCD);
}

TEST_F(ClientTest, UnknownGuidAnswersUnsupportedWithAClearedHeader) {
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    GUID unknown = service::kOperationCatalog[0].guid;
    unknown.Data4[7] ^= 0x5A;
    ExpectClearedHeader(driver.get(), &unknown, 64, E_UNSUPPORTED_OPERATION);
    EXPECT_EQ(driver->GetDeviceData(&unknown, 64, nullptr), E_POINTER);
}

TEST_F(ClientTest, WrongSizeAnswersInvalidArgWithAClearedHeader) {
    // A row with a fixed-size Get handler; this program's copy of the
    // handler table is the module's.
    int row = -1;
    for (std::size_t i = 0; i < service::kOperationCount && row < 0; ++i) {
        if (service::kOperationCatalog[i].get.kind == service::SizeKind::Fixed &&
            service::HandlersForRow(static_cast<int>(i)).get[0]) {
            row = static_cast<int>(i);
        }
    }
    if (row < 0) GTEST_SKIP() << "no catalog row has a fixed-size Get handler yet";
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    const service::OperationRow& known = service::kOperationCatalog[static_cast<std::size_t>(row)];
    GUID guid = known.guid;
    ExpectClearedHeader(driver.get(), &guid, static_cast<LONG>(known.get.first) - 1, E_INVALIDARG);
}

TEST_F(ClientTest, ModuleCannotUnloadWhileAnObjectLives) {
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    const auto canUnload = Export<ModuleEntry>("DllCanUnloadNow");
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    Ref<IOVODriver> second;
    ASSERT_EQ(CreateDriver(second.out()), S_OK);
    driver.Reset();
    EXPECT_EQ(canUnload(), S_FALSE);
    second.Reset();
    EXPECT_EQ(canUnload(), S_OK);

    // A held class factory or a server lock keeps the module too.
    Ref<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_OVODriver, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.outVoid()),
              S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnload(), S_FALSE);
    ASSERT_EQ(CoGetClassObject(CLSID_OVODriver, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.outVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(ClientTest, EveryCreateInstanceMakesANewObject) {
    Ref<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_OVODriver, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.outVoid()),
              S_OK);
    Ref<IOVODriver> a, b;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOVODriver, a.outVoid()), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOVODriver, b.outVoid()), S_OK);
    EXPECT_NE(a.get(), b.get());
    Ref<IUnknown> wrong;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, wrong.outVoid()), E_NOINTERFACE);
    EXPECT_EQ(wrong.get(), nullptr);
}

// An outer object that counts what its inner object delegates to it.
class Outer final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        ++queries;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner != nullptr ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    IUnknown* inner = nullptr;
    ULONG refs = 1;
    int queries = 0;
};

TEST_F(ClientTest, AggregatedObjectDelegatesItsIdentity) {
    Outer outer;
    CLSID clsid = CLSID_OVODriver;
    Ref<IOVODriver> refused;
    EXPECT_EQ(CoCreateInstance(clsid, &outer, CLSCTX_INPROC_SERVER, IID_IOVODriver, refused.outVoid()),
              CLASS_E_NOAGGREGATION);

    ASSERT_EQ(CoCreateInstance(clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    IOVODriver* driver = nullptr;
    ASSERT_EQ(outer.inner->QueryInterface(IID_IOVODriver, reinterpret_cast<void**>(&driver)), S_OK);
    // The interface's own IUnknown is the outer object's.
    const ULONG before = outer.refs;
    driver->AddRef();
    EXPECT_EQ(outer.refs, before + 1);
    driver->Release();
    IUnknown* identity = nullptr;
    ASSERT_EQ(driver->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    driver->Release();  // the reference the inner QueryInterface gave the outer object
    EXPECT_EQ(outer.inner->Release(), 0u);
}

TEST_F(ClientTest, TranslationMutexIsOpenToEveryAccount) {
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    HANDLE mutex = OpenMutexA(READ_CONTROL | SYNCHRONIZE, FALSE, "CorvaneOvoXlateMutex");
    ASSERT_NE(mutex, nullptr);
    const WellKnownSid everyone = WellKnownSid::Everyone();
    const GrantedRights rights = RightsOf(mutex, everyone.get());
    // Without an access list every account may use it already.
    if (!rights.nullDacl) {
        EXPECT_EQ(rights.mask & (SYNCHRONIZE | MUTEX_MODIFY_STATE), static_cast<DWORD>(SYNCHRONIZE | MUTEX_MODIFY_STATE));
    }
    // A second object of the session opens the same mutex with full access.
    Ref<IOVODriver> second;
    ASSERT_EQ(CreateDriver(second.out()), S_OK);
    HANDLE full = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "CorvaneOvoXlateMutex");
    EXPECT_NE(full, nullptr);
    if (full != nullptr) CloseHandle(full);
    CloseHandle(mutex);
}

TEST_F(ClientTest, UnlockSignalsTheSessionEvent) {
    Ref<IOVODriver> driver;  // loads the module
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    const auto unlock = Export<UnlockEntry>("WinlogonUnlockEvent");
    ASSERT_NE(unlock, nullptr);
    unlock();  // no event yet: nothing happens

    // Wine reports version 6.1: the name has no "Global\" prefix.
    HANDLE session = CreateEventA(nullptr, TRUE, FALSE, "kelpSyncOSAndDriverEvent");
    ASSERT_NE(session, nullptr);
    unlock();
    EXPECT_EQ(WaitForSingleObject(session, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(session);
}

}  // namespace
}  // namespace kelp::wine_tests
