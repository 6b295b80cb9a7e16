// OLE Automation functions used by the service: BSTR, SAFEARRAY and record
// information.
//
// On Windows these are oleaut32's own. Elsewhere platform/ole/ provides the
// same names and signatures with the same observable behaviour (BSTR length
// prefix, SAFEARRAY descriptor with its hidden type data, lock counting), so
// the service code that builds and frees these values is the same on both.
#pragma once

#include "kelpdev/com_types.h"

#if !defined(_WIN32)

// Wide literals are char16_t here and wchar_t on Windows; OLESTR keeps
// literals passed to the Sys* functions portable.
#ifndef OLESTR
#define OLESTR(str) u##str
#endif

// ---- BSTR ----------------------------------------------------------------

BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
BSTR SysAllocStringByteLen(const char* psz, UINT len);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);
UINT SysStringByteLen(BSTR bstr);

// ---- Record information --------------------------------------------------

// {0000002F-0000-0000-C000-000000000046}
inline constexpr IID IID_IRecordInfo = {0x0000002F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Type information and VARIANT are not modelled; the methods that take them
// keep their vtable slots with untyped pointers.
struct IRecordInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RecordInit(void* pvNew) = 0;
    virtual HRESULT STDMETHODCALLTYPE RecordClear(void* pvExisting) = 0;
    virtual HRESULT STDMETHODCALLTYPE RecordCopy(void* pvExisting, void* pvNew) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGuid(GUID* pguid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* pbstrName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSize(ULONG* pcbSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(void** ppTypeInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetField(void* pvData, LPCOLESTR szFieldName, void* pvarField) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFieldNoCopy(void* pvData, LPCOLESTR szFieldName, void* pvarField,
                                                     void** ppvDataCArray) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutField(ULONG wFlags, void* pvData, LPCOLESTR szFieldName,
                                               void* pvarField) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutFieldNoCopy(ULONG wFlags, void* pvData, LPCOLESTR szFieldName,
                                                     void* pvarField) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFieldNames(ULONG* pcNames, BSTR* rgBstrNames) = 0;
    virtual BOOL STDMETHODCALLTYPE IsMatchingType(IRecordInfo* pRecordInfo) = 0;
    virtual void* STDMETHODCALLTYPE RecordCreate() = 0;
    virtual HRESULT STDMETHODCALLTYPE RecordCreateCopy(void* pvSource, void** ppvDest) = 0;
    virtual HRESULT STDMETHODCALLTYPE RecordDestroy(void* pvRecord) = 0;

protected:
    ~IRecordInfo() = default;
};

// Answers for the records of the KELPDEVLib type library, which on Windows
// come from its registration.
HRESULT GetRecordInfoFromGuids(REFGUID rGuidTypeLib, ULONG uVerMajor, ULONG uVerMinor, LCID lcid,
                               REFGUID rGuidTypeInfo, IRecordInfo** ppRecInfo);

// ---- SAFEARRAY -----------------------------------------------------------
//
// Element types: VT_UI1, VT_I4, VT_UI4, VT_BSTR and VT_RECORD (through the
// Ex forms, with the IRecordInfo* as pvExtra). Bounds are passed leftmost
// dimension first, as on Windows.

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound, void* pvExtra);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, void* pvExtra);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** prinfo);
// rgIndices[k] indexes dimension k + 1. A BSTR element is passed as the BSTR
// itself (copied in); a record as a pointer to it.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// pv receives a copy the caller owns (a new BSTR, a copied record).
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);

#endif
