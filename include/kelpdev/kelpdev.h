// kelpdev SDK: the IOVODriver interface of the OVODriver COM class, its error
// header, extended error codes and status codes.
//
// Every record here has the Windows x64 layout on every platform; the
// compile-time checks below pin the sizes and offsets callers depend on.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Extended error classification reported in OVODriver_ERROR::ExtendedError.
enum OVOErrorCode : std::int32_t {
    // The numbers travel in a 4-byte field of the error header, so they are part of the binary
    // contract: existing values must not be renumbered.
    OVOERROR_NO_ERROR = 0,
    OVOERROR_INVALID_DRIVERNAME = 1,
    OVOERROR_INVALID_EDID = 2,
    OVOERROR_UNKNOWN_OPERATING_SYSTEM = 3,
    OVOERROR_INVALID_DDC = 4,
    OVOERROR_DRIVER_FAIL = 5,
    OVOERROR_INCORRECT_DEVICE = 6,
    OVOERROR_DRIVER_NOTSUPPORTED = 7,
    OVOERROR_INVALID_STATE = 8,
    OVOERROR_REGISTRY = 9,
    OVOERROR_UNKNOWN_GENERIC = 10,
    OVOERROR_INVALID_PARAMETER = 11,
    OVOERROR_CFG_DRV_NOT_SUPPORT = 12,
    OVOERROR_CFG_DRV_NOT_SUPPORT_PRIMARY = 13,
    OVOERROR_CFG_DRV_NOT_SUPPORT_SECONDARY = 14,
    OVOERROR_CFG_DEV_NOT_SUPPORT = 15,
    OVOERROR_CFG_DEV_NOT_SUPPORT_PRIMARY = 16,
    OVOERROR_CFG_DEV_NOT_SUPPORT_SECONDARY = 17,
    OVOERROR_CFG_DEV_NOT_SUPPORT_THIRD = 18,
    OVOERROR_CFG_DEV_NOT_SUPPORT_FOURTH = 19,
    OVOERROR_OUT_OF_MEMORY = 20,
    OVOERROR_CUSTOMMODE_INVALID_PARAMETER = 21,
    OVOERROR_EXISTING_MODE = 22,
    OVOERROR_CUSTOMMODE_EXISTING_BASIC_MODE = 23,
    OVOERROR_CUSTOMMODE_EXISTING_DETAIL_MODE = 24,
    OVOERROR_CUSTOMMODE_OUT_OF_BW_LIMIT = 25,
    OVOERROR_CUSTOMMODE_INSUFFICIENT_MEMORY = 26,
    OVOERROR_CUSTOMMODE_INVALID_LFP_RR = 27,
    OVOERROR_AUX_DEFER = 28,
    OVOERROR_AUX_TIMEOUT = 29,
    OVOERROR_AUX_INCOMPLETE_WRITE = 30,
    OVOERROR_S3D_STATUS_ALREADY_ENABLED = 31,
    OVOERROR_S3D_STATUS_ALREADY_DISABLED = 32,
    OVOERROR_S3D_STATUS_INVALID_MODE_FORMAT = 33,
    OVOERROR_S3D_STATUS_INVALID_TARGET = 34,
    OVOERROR_S3D_STATUS_ALREADY_IN_USE_BY_ANOTHER_PROCESS = 35,
    OVOERROR_S3D_STATUS_DEVICE_NOT_PRIMARY = 36,
    OVOERROR_S3D_STATUS_INVALID_GPU_MODE = 37,
    OVOERROR_COM_ERROR_PWR_INVALID_DISPLAY = 38,
    OVOERROR_COM_ERROR_PWR_INVALID_PARAMETER = 39,
    OVOERROR_COM_ERROR_PWR_OPERATION_FAILED = 40,
    // One past the last code, 40. Since the codes run from 0 without gaps, it also equals how many
    // there are, and it has to move up when a code is added.
    OVOERROR_MAX_ERROR = 41,
};

// The header that opens every data block and structured argument record.
struct OVODriver_ERROR {
    // One byte, followed by three bytes of padding so that the next field starts at offset 4.
    std::int8_t ErrorOccured;
    std::uint32_t LastSystemErrorVal;
    OVOErrorCode ExtendedError;
    // The fields before it end at offset 12, so four bytes of padding bring the pointer to 16 and
    // the header to 24 bytes. A block's own data can start right there: a 32-byte block has 8
    // bytes left for it, a 40-byte block 16.
    BSTR ExtendedErrorBstr;  // reserved; the service always leaves it null
};
// The alignment of 8 carries over to any record that embeds this header, so the size of such a
// record is a multiple of 8 unless it is packed.
static_assert(sizeof(OVODriver_ERROR) == 24 && alignof(OVODriver_ERROR) == 8);
static_assert(offsetof(OVODriver_ERROR, ErrorOccured) == 0);
static_assert(offsetof(OVODriver_ERROR, LastSystemErrorVal) == 4);
static_assert(offsetof(OVODriver_ERROR, ExtendedError) == 8);
static_assert(offsetof(OVODriver_ERROR, ExtendedErrorBstr) == 16);

// The interface-specific status: severity 1, FACILITY_ITF (4), code 201.
constexpr HRESULT E_UNSUPPORTED_OPERATION = static_cast<HRESULT>(0x800400C9u);

#include "kelpdev/records.h"

// The data block of each GetDeviceData / PutDeviceData operation, one struct
// per row and size variant, named after the operation's GUID constant
// (OVO_GUID_X -> OVO_X_DATA), one header per family of rows. Each opens with
// the error header; the layouts are the Windows x64 ones, checked field by
// field.
#include "kelpdev/blocks/display_config.h"
#include "kelpdev/blocks/scaling.h"
#include "kelpdev/blocks/proposals.h"
#include "kelpdev/blocks/panel_state.h"
#include "kelpdev/blocks/tv_standard.h"
#include "kelpdev/blocks/validate_advise.h"
#include "kelpdev/blocks/display_capabilities.h"
#include "kelpdev/blocks/driver_parameter.h"
#include "kelpdev/blocks/opengl_settings.h"
#include "kelpdev/blocks/media_settings.h"
#include "kelpdev/blocks/settings_3d.h"
#include "kelpdev/blocks/desktop_position.h"
#include "kelpdev/blocks/identity.h"
#include "kelpdev/blocks/pass_through.h"
#include "kelpdev/blocks/parameter_settings.h"
#include "kelpdev/blocks/display_masks.h"
#include "kelpdev/blocks/custom_modes.h"
#include "kelpdev/blocks/rotation.h"
#include "kelpdev/blocks/mode_lists.h"
#include "kelpdev/blocks/stereo.h"
#include "kelpdev/blocks/tv_output.h"
#include "kelpdev/blocks/power.h"
#include "kelpdev/blocks/profiles.h"

#include "kelpdev/blocks/colour_monitor.h"
#include "kelpdev/operations.h"

// {9CEE304E-DC6C-11D2-B561-00A0C92E6848}
constexpr CLSID CLSID_OVODriver = {0x9CEE304E, 0xDC6C, 0x11D2, {0xB5, 0x61, 0x00, 0xA0, 0xC9, 0x2E, 0x68, 0x48}};
// {BB74AF4F-DC70-11D2-B561-00A0C92E6848}
constexpr IID IID_IOVODriver = {0xBB74AF4F, 0xDC70, 0x11D2, {0xB5, 0x61, 0x00, 0xA0, 0xC9, 0x2E, 0x68, 0x48}};
// {BB74AF42-DC70-11D2-B561-00A0C92E6848}
constexpr GUID LIBID_KELPDEVLib = {0xBB74AF42, 0xDC70, 0x11D2, {0xB5, 0x61, 0x00, 0xA0, 0xC9, 0x2E, 0x68, 0x48}};

// `long` in the type library is the 32-bit LONG of Windows; it is spelled LONG
// here so that the declarations keep that width on every platform.
struct IOVODriver : public IUnknown {
    // Slot 3 of the virtual table, straight after the three IUnknown methods. The order of the
    // declarations below is binary contract: inserting, removing or swapping one shifts the slots
    // that compiled callers use. Here the GUID goes by pointer and cb gives the size of the block
    // at lpData in bytes.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceData(GUID* guid, LONG cb, unsigned char* lpData) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutDeviceData(GUID* guid, LONG cb, unsigned char* lpData) = 0;
    // Unlike GetDeviceData, this takes the GUID by value. The two signatures are not
    // interchangeable, because how a 16-byte struct is passed by value depends on the platform's
    // calling convention.
    virtual HRESULT STDMETHODCALLTYPE UIGetDeviceData(GUID guid, LONG cb, void* pData) = 0;
    virtual HRESULT STDMETHODCALLTYPE UIPutDeviceData(GUID guid, LONG cb, void* pData) = 0;
    // The arrays are passed as pointers to pointers, so the method can set the caller's SAFEARRAY
    // pointers themselves. The GUID reserved for this call is OVO_GUID_PROFILE_LIST.
    virtual HRESULT STDMETHODCALLTYPE GetProfileList(GUID guid, LONG cb, void* pData,
                                                     SAFEARRAY** pUserProfileNames,
                                                     SAFEARRAY** pSystemProfileNames) = 0;
    // Expects OVO_GUID_MODE_ENUM. There is no cb argument as in the block calls, so the record's
    // compiled layout is the only agreement on its size, and both sides must share it.
    virtual HRESULT STDMETHODCALLTYPE GetModeEnumArgs(GUID guid, OVO_MODE_ENUM_ARGS* pModeEnumArgs) = 0;
    // Takes neither a GUID nor a record, so a caller cannot select by argument what the call
    // applies to.
    virtual HRESULT STDMETHODCALLTYPE FreeModeEnumArgs() = 0;
    // Expects OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE. Apart from the HRESULT, results can come back
    // through the topology, the ULONG and the array, each by its own pointer.
    virtual HRESULT STDMETHODCALLTYPE ValidateOrAdviseCfgModeArgs(GUID guid,
                                                                  OVO_VAL_ADV_CFG_MODE_ARGS* pValAdvCfgArgs,
                                                                  OVO_TOPOLOGY* pOutValCfgArgs,
                                                                  ULONG* pError,
                                                                  SAFEARRAY** pdwValidateError) = 0;
    // Expects OVO_GUID_CURRENT_SYSTEM_CONFIG. GetOptimalMode takes the same record type but needs
    // OVO_GUID_OPTIMAL_MODE, and the compiler cannot notice if the two GUIDs are swapped.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentSystemConfig(GUID guid, OVO_GET_CURRCONFIG_ARGS* pValAdvCfgArgs) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreePathInfo() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOptimalMode(GUID guid, OVO_GET_CURRCONFIG_ARGS* pCurrTopology) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreeOptimalMode() = 0;
    // Shares OVO_GUID_DP_TOPOLOGY with GetLeafDeviceNames and SetDPTopology, so the method called,
    // not the GUID, selects the operation.
    virtual HRESULT STDMETHODCALLTYPE GetCompleteDPTopology(GUID guid, OVO_GET_DP_TOPOLOGY* pTopologyList,
                                                            LONG bListDetailsQueried) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLeafDeviceNames(GUID guid, OVO_GET_DP_LEAF_NAME* pData) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDPTopology(GUID guid, OVO_SET_DP_TOPOLOGY* pData) = 0;
    // Slot 18, the last one: 3 inherited methods plus 16 declared here make 19 entries. Expects
    // OVO_GUID_SYSTEM_VERSIONS.
    virtual HRESULT STDMETHODCALLTYPE GetSystemVersionsInfo(GUID guid, OVO_SYSTEM_INFO_VERSIONS* pData) = 0;

protected:
    // Non-virtual and protected for the same reasons as in IUnknown: no extra table entries, and
    // no delete through this interface.
    ~IOVODriver() = default;
};
