// COVODriver: the one class behind IOVODriver. It keeps COM, the object lock
// and the dispatch; the state its handlers work on belongs to the areas
// (driver::ObjectState, config::ObjectState) and reaches them through a
// context.
#pragma once

#include "config/context.h"
#include "driver/context.h"
#include "driver/process_state.h"
#include "kelpdev/kelpdev.h"
#include "platform/lock.h"
#include "platform/platform.h"
#include "service/entry.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace kelp::service {

using driver::ProcessState;

// The simulator library is only ever loaded from this full path.
inline constexpr char kSimulatorDirectory[] = "C:\\Corvane";
inline constexpr char kSimulatorLibrary[] = "\\Simulator\\kelpSim.dll";
inline constexpr char kSimulatorKey[] = "Software\\Corvane\\Simulator";
inline constexpr char kXlateMutexName[] = "CorvaneOvoXlateMutex";
inline constexpr char kAspectChangeMessage[] = "OVO_ASPECTCHANGE";

class COVODriver final : public IOVODriver {
public:
    // Use CreateDriverObject; construction runs in Initialize so that a
    // failure can be returned as an HRESULT.
    COVODriver(platform::Platform& platform, ProcessState& process, IUnknown* outer);
    ~COVODriver();
    COVODriver(const COVODriver&) = delete;
    COVODriver& operator=(const COVODriver&) = delete;

    HRESULT Initialize();

    // The non-delegating IUnknown (what an aggregating outer object holds).
    IUnknown* inner() noexcept { return &inner_; }

    // IUnknown (delegates to the outer object when aggregated)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IOVODriver
    HRESULT STDMETHODCALLTYPE GetDeviceData(GUID* guid, LONG cb, unsigned char* lpData) override;
    HRESULT STDMETHODCALLTYPE PutDeviceData(GUID* guid, LONG cb, unsigned char* lpData) override;
    HRESULT STDMETHODCALLTYPE UIGetDeviceData(GUID guid, LONG cb, void* pData) override;
    HRESULT STDMETHODCALLTYPE UIPutDeviceData(GUID guid, LONG cb, void* pData) override;
    HRESULT STDMETHODCALLTYPE GetProfileList(GUID guid, LONG cb, void* pData, SAFEARRAY** pUserProfileNames,
                                             SAFEARRAY** pSystemProfileNames) override;
    HRESULT STDMETHODCALLTYPE GetModeEnumArgs(GUID guid, OVO_MODE_ENUM_ARGS* pModeEnumArgs) override;
    HRESULT STDMETHODCALLTYPE FreeModeEnumArgs() override;
    HRESULT STDMETHODCALLTYPE ValidateOrAdviseCfgModeArgs(GUID guid, OVO_VAL_ADV_CFG_MODE_ARGS* pValAdvCfgArgs,
                                                          OVO_TOPOLOGY* pOutValCfgArgs, ULONG* pError,
                                                          SAFEARRAY** pdwValidateError) override;
    HRESULT STDMETHODCALLTYPE GetCurrentSystemConfig(GUID guid, OVO_GET_CURRCONFIG_ARGS* pValAdvCfgArgs) override;
    HRESULT STDMETHODCALLTYPE FreePathInfo() override;
    HRESULT STDMETHODCALLTYPE GetOptimalMode(GUID guid, OVO_GET_CURRCONFIG_ARGS* pCurrTopology) override;
    HRESULT STDMETHODCALLTYPE FreeOptimalMode() override;
    HRESULT STDMETHODCALLTYPE GetCompleteDPTopology(GUID guid, OVO_GET_DP_TOPOLOGY* pTopologyList,
                                                    LONG bListDetailsQueried) override;
    HRESULT STDMETHODCALLTYPE GetLeafDeviceNames(GUID guid, OVO_GET_DP_LEAF_NAME* pData) override;
    HRESULT STDMETHODCALLTYPE SetDPTopology(GUID guid, OVO_SET_DP_TOPOLOGY* pData) override;
    HRESULT STDMETHODCALLTYPE GetSystemVersionsInfo(GUID guid, OVO_SYSTEM_INFO_VERSIONS* pData) override;

    // The context the object's handlers and structured methods run with.
    config::Context context() noexcept { return config::Context(driver::Context(platform_, process_, driverState_), configState_); }

    platform::Platform& platform() noexcept { return platform_; }
    ProcessState& process() noexcept { return process_; }

private:
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(COVODriver& owner) : owner_(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;

    private:
        COVODriver& owner_;
    };

    void ProbeSimulator();
    void CreateXlateMutex();
    void ResolveKernelEntryPoints();
    // The lock of a structured Get: only under the legacy display flag.
    platform::ObjectLock* LegacyLock() noexcept { return driverState_.legacyDisplay ? &lock_ : nullptr; }

    platform::Platform& platform_;
    ProcessState& process_;
    InnerUnknown inner_;
    IUnknown* outer_;
    std::atomic<ULONG> refCount_{0};
    bool counted_ = false;
    bool kernelUse_ = false;

    platform::ObjectLock lock_;
    platform::ModuleHandle simulatorModule_ = 0;
    driver::ObjectState driverState_;
    config::ObjectState configState_;
};

}  // namespace kelp::service
