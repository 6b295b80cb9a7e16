// The data-block dispatch and the structured methods' common checks.
#include "config/current_config.h"
#include "config/modes.h"
#include "driver/display_inventory.h"
#include "dptopology/dp_topology.h"
#include "profiles/profile_operations.h"
#include "service/catalog.h"
#include "service/driver_object.h"
#include "driver/error_header.h"
#include "service/handlers.h"
#include "sysinfo/system_versions.h"

#include <algorithm>
#include <cstring>

namespace kelp::service {

using platform::LockScope;

namespace {

// Null data and empty blocks are refused before anything is written.
HRESULT CheckArguments(const void* data, LONG cb) {
    if (data == nullptr) return E_POINTER;
    if (cb < 1) return E_INVALIDARG;
    return S_OK;
}

HRESULT Dispatch(COVODriver& object, const GUID& guid, LONG cb, unsigned char* block, Direction direction) {
    const int row = FindOperation(guid);
    if (row < 0) return E_UNSUPPORTED_OPERATION;
    const OperationRow& operation = kOperationCatalog[row];
    const RowHandlers& handlers = HandlersForRow(row);
    const auto& slots = direction == Direction::Get ? handlers.get : handlers.put;
    const SizeRule& sizes = direction == Direction::Get ? operation.get : operation.put;
    if (!slots[0] && !slots[1]) return E_UNSUPPORTED_OPERATION;
    const int variant = MatchSize(sizes, cb);
    if (variant < 0) return E_INVALIDARG;
    const RowHandler& handler = slots[variant];
    if (!handler) return E_UNSUPPORTED_OPERATION;
    const HandlerContexts contexts{object.context()};
    const driver::Result result = handler.thunk(contexts, block);
    // The header is written through a copy: the block need not be aligned
    // for it, and a row that takes any size may have a block shorter than it.
    OVODriver_ERROR header{};
    const std::size_t headerBytes = std::min<std::size_t>(static_cast<std::size_t>(cb), sizeof header);
    std::memcpy(&header, block, headerBytes);
    const HRESULT hr = ApplyReportPolicy(result, handler.policy, header);
    std::memcpy(block, &header, headerBytes);
    return hr;
}

// The structured methods share the argument check: a null record is refused,
// otherwise its header is cleared; the GUID must be the row reserved for the
// method.
HRESULT CheckStructured(void* record, const GUID& guid, int reservedRow) {
    if (record == nullptr) return E_POINTER;
    driver::ClearHeader(record, sizeof(OVODriver_ERROR));
    if (FindOperation(guid) != reservedRow) return E_INVALIDARG;
    return S_OK;
}

// A structured method's result: its record's header reports a failure, and
// the caller gets the HRESULT.
HRESULT Reported(const driver::Result& result, OVODriver_ERROR& header) {
    result.ReportTo(header);
    return result.hr();
}

}  // namespace

HRESULT COVODriver::GetDeviceData(GUID* guid, LONG cb, unsigned char* lpData) {
    if (const HRESULT hr = CheckArguments(lpData, cb); FAILED(hr)) return hr;
    driver::ClearHeader(lpData, cb);
    if (guid == nullptr) return E_POINTER;
    LockScope scope(LegacyLock());
    // Every Get refreshes the inventory first, whatever it asks for: callers
    // poll Gets and expect them to see a display that was just attached.
    driver::RefreshDisplayInventory(context());
    return Dispatch(*this, *guid, cb, lpData, Direction::Get);
}

HRESULT COVODriver::PutDeviceData(GUID* guid, LONG cb, unsigned char* lpData) {
    if (const HRESULT hr = CheckArguments(lpData, cb); FAILED(hr)) return hr;
    driver::ClearHeader(lpData, cb);
    if (guid == nullptr) return E_POINTER;
    LockScope scope(&lock_);
    return Dispatch(*this, *guid, cb, lpData, Direction::Put);
}

HRESULT COVODriver::UIGetDeviceData(GUID guid, LONG cb, void* pData) {
    GUID local = guid;
    return GetDeviceData(&local, cb, static_cast<unsigned char*>(pData));
}

HRESULT COVODriver::UIPutDeviceData(GUID guid, LONG cb, void* pData) {
    GUID local = guid;
    return PutDeviceData(&local, cb, static_cast<unsigned char*>(pData));
}

HRESULT COVODriver::GetProfileList(GUID guid, LONG cb, void* pData, SAFEARRAY** pUserProfileNames,
                                   SAFEARRAY** pSystemProfileNames) {
    // A refused block is not written to at all: with cb of 0 or less the
    // caller gave no room for a header.
    if (const HRESULT hr = CheckArguments(pData, cb); FAILED(hr)) return hr;
    driver::ClearHeader(pData, cb);
    LockScope scope(LegacyLock());
    if (FindOperation(guid) != kRowGetProfileList) return E_UNSUPPORTED_OPERATION;
    if (cb != sizeof(OVO_PROFILE_LIST_DATA)) return E_INVALIDARG;
    // Worked on in an aligned copy: the caller's block need not be.
    OVO_PROFILE_LIST_DATA block;
    std::memcpy(&block, pData, sizeof block);
    const HRESULT hr = profiles::ListProfiles(context(), block, pUserProfileNames, pSystemProfileNames);
    std::memcpy(pData, &block, sizeof block);
    return hr;
}

HRESULT COVODriver::GetModeEnumArgs(GUID guid, OVO_MODE_ENUM_ARGS* pModeEnumArgs) {
    LockScope scope(LegacyLock());
    if (pModeEnumArgs == nullptr) return E_POINTER;
    driver::ClearHeader(pModeEnumArgs, sizeof *pModeEnumArgs);
    return Reported(config::GetModeEnumArgs(context(), guid, *pModeEnumArgs), pModeEnumArgs->ErrorInfo);
}

// Never takes the lock.
HRESULT COVODriver::FreeModeEnumArgs() { return config::FreeModeEnumArgs(context()).hr(); }

HRESULT COVODriver::ValidateOrAdviseCfgModeArgs(GUID guid, OVO_VAL_ADV_CFG_MODE_ARGS* pValAdvCfgArgs,
                                                OVO_TOPOLOGY* pOutValCfgArgs, ULONG* pError,
                                                SAFEARRAY** pdwValidateError) {
    LockScope scope(LegacyLock());
    if (pValAdvCfgArgs == nullptr) return E_POINTER;
    driver::ClearHeader(pValAdvCfgArgs, sizeof *pValAdvCfgArgs);
    return Reported(config::ValidateOrAdviseCfgModeArgs(context(), guid, *pValAdvCfgArgs, pOutValCfgArgs, pError,
                                                        pdwValidateError),
                    pValAdvCfgArgs->ErrorInfo);
}

HRESULT COVODriver::GetCurrentSystemConfig(GUID guid, OVO_GET_CURRCONFIG_ARGS* pValAdvCfgArgs) {
    LockScope scope(LegacyLock());
    if (const HRESULT hr = CheckStructured(pValAdvCfgArgs, guid, kRowGetCurrentSystemConfig); FAILED(hr)) {
        // Callers of this method are told that any other operation is not
        // one it performs.
        return hr == E_INVALIDARG ? E_UNSUPPORTED_OPERATION : hr;
    }
    return Reported(config::GetCurrentSystemConfig(context(), *pValAdvCfgArgs), pValAdvCfgArgs->ErrorInfo);
}

HRESULT COVODriver::FreePathInfo() { return config::FreePathInfo(context()).hr(); }

HRESULT COVODriver::GetOptimalMode(GUID guid, OVO_GET_CURRCONFIG_ARGS* pCurrTopology) {
    LockScope scope(LegacyLock());
    // No argument check clears this record's header: callers read it as
    // they left it where nothing failed.
    if (pCurrTopology == nullptr) return E_POINTER;
    return Reported(config::GetOptimalMode(context(), guid, *pCurrTopology), pCurrTopology->ErrorInfo);
}

// Never takes the lock.
HRESULT COVODriver::FreeOptimalMode() { return config::FreeOptimalMode(context()).hr(); }

HRESULT COVODriver::GetCompleteDPTopology(GUID guid, OVO_GET_DP_TOPOLOGY* pTopologyList, LONG bListDetailsQueried) {
    LockScope scope(LegacyLock());
    if (const HRESULT hr = CheckStructured(pTopologyList, guid, kRowDPTopology); FAILED(hr)) {
        // As GetCurrentSystemConfig: another GUID names an operation this
        // method does not perform.
        return hr == E_INVALIDARG ? E_UNSUPPORTED_OPERATION : hr;
    }
    return Reported(dptopology::GetCompleteDPTopology(context(), *pTopologyList, bListDetailsQueried != 0),
                    pTopologyList->ErrorInfo);
}

HRESULT COVODriver::GetLeafDeviceNames(GUID guid, OVO_GET_DP_LEAF_NAME* pData) {
    LockScope scope(LegacyLock());
    if (const HRESULT hr = CheckStructured(pData, guid, kRowDPTopology); FAILED(hr)) return hr;
    return Reported(dptopology::GetLeafDeviceNames(context(), *pData), pData->ErrorInfo);
}

HRESULT COVODriver::SetDPTopology(GUID guid, OVO_SET_DP_TOPOLOGY* pData) {
    LockScope scope(LegacyLock());
    if (const HRESULT hr = CheckStructured(pData, guid, kRowDPTopology); FAILED(hr)) return hr;
    return Reported(dptopology::SetDPTopology(context(), *pData), pData->ErrorInfo);
}

HRESULT COVODriver::GetSystemVersionsInfo(GUID guid, OVO_SYSTEM_INFO_VERSIONS* pData) {
    // Never takes the lock.
    if (const HRESULT hr = CheckStructured(pData, guid, kRowGetSystemVersionsInfo); FAILED(hr)) return hr;
    sysinfo::FillSystemVersions(platform_, *pData);
    return S_OK;
}

}  // namespace kelp::service
