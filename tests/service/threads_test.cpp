// Driver objects created, used and released on several threads at once, as
// COM lets each thread of a caller hold its own: Gets, Puts that apply an
// arrangement, structured methods, on one machine and one process. Nothing
// may crash, and (under ThreadSanitizer) nothing may race.
#include "kelpdev/operations.h"
#include "platform/ole.h"
#include "support/fixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace kelp::service {
namespace {

using testing::ComPtr;

template <typename Block>
HRESULT Get(IOVODriver* driver, const GUID& operation, Block& block) {
    GUID guid = operation;
    return driver->GetDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
}
template <typename Block>
HRESULT Put(IOVODriver* driver, const GUID& operation, Block& block) {
    GUID guid = operation;
    return driver->PutDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
}

class ThreadsTest : public testing::DriverTest {
protected:
    ThreadsTest() : DriverTest("laptop-extended") {}
};

TEST_F(ThreadsTest, ObjectsOfEightThreadsShareTheMachineAndTheProcess) {
#if defined(_WIN32)
    // Wine's oleaut32 frees a type library whose last reference goes while
    // another thread takes it from its cache of loaded libraries (the count
    // falls to 0 before the cache is locked), and every array the service
    // builds and frees holds the library through its record information.
    // Keeping one reference for the run keeps that cache out of the way;
    // Windows' own cache does not need it.
    ITypeLib* library = nullptr;
    ASSERT_EQ(LoadRegTypeLib(LIBID_KELPDEVLib, 1, 0, 0, &library), S_OK);
#endif
    constexpr int kThreads = 8;
    constexpr int kRounds = 150;
    machine->kmd.logging = false;
    machine->simRegistry().SetDword("HKEY_CURRENT_USER\\Software\\Corvane\\Display\\kelpovo\\3D", "unused", 0);
    std::atomic<int> failures{0};
    const auto expect = [&](bool ok) {
        if (!ok) ++failures;
    };
    const auto work = [&](int thread) {
        for (int round = 0; round < kRounds; ++round) {
            ComPtr<IOVODriver> driver;
            if (CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, driver.out()) != S_OK) {
                ++failures;
                continue;
            }
            OVO_DISPLAY_CONFIG config{};
            expect(Get(driver.p, OVO_GUID_DISPLAY_CONFIG, config) == S_OK);
            OVO_ADAPTER_FAMILY_DATA family{};
            expect(Get(driver.p, OVO_GUID_ADAPTER_FAMILY, family) == S_OK && family.header.ErrorOccured == 0);
            OVO_REFRESH_RATES_DATA rates{};
            rates.displayBit = 1;
            (void)Get(driver.p, OVO_GUID_REFRESH_RATES, rates);

            // Every thread sets the arrangement in force again, some of them
            // at another refresh rate first, so that applies overlap.
            if ((thread + round) % 3 == 0) {
                OVO_DISPLAY_CONFIG changed = config;
                changed.paths[0].refreshRate = config.paths[0].refreshRate == 60 ? 75 : 60;
                (void)Put(driver.p, OVO_GUID_DISPLAY_CONFIG, changed);
            }
            (void)Put(driver.p, OVO_GUID_DISPLAY_CONFIG, config);

            OVO_SETTINGS_3D_DATA settings{};
            settings.slots[0].value = static_cast<std::uint32_t>(thread);
            expect(Put(driver.p, OVO_GUID_SETTINGS_3D, settings) == S_OK);

            // The caller owns the arrays the structured methods hand out.
            OVO_GET_CURRCONFIG_ARGS current{};
            expect(driver->GetCurrentSystemConfig(OVO_GUID_CURRENT_SYSTEM_CONFIG, &current) == S_OK);
            expect(driver->FreePathInfo() == S_OK);
            OVO_MODE_ENUM_ARGS modes{};
            modes.systemTopology = current.systemTopology;
            (void)driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &modes);
            (void)driver->FreeModeEnumArgs();
            if (modes.pSafeModeInfo != nullptr) SafeArrayDestroy(modes.pSafeModeInfo);
            if (current.systemTopology.pSafePathInfo != nullptr) SafeArrayDestroy(current.systemTopology.pSafePathInfo);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(process.liveObjects.load(), 0);
    EXPECT_EQ(machine->simModules().LoadCount("gdi32.dll"), 0) << "the last object dropped gdi32";
    EXPECT_EQ(machine->simKernel().OpenHandleCount(), 0);
    EXPECT_EQ(machine->simRegistry().OpenHandleCount(), 0u);
    EXPECT_EQ(machine->simDeviceContexts().openContexts(), 0);
#if defined(_WIN32)
    library->Release();
#endif
}

}  // namespace
}  // namespace kelp::service
