/*
 * Builds, checks and copies SAFEARRAYs of type-library records. Record information tells OLE the
 * element layout, and a scoped access keeps an array locked while its bytes are used. A copy takes
 * the record information from the source, checks its shape, creates the target, then holds access
 * to both arrays while the bytes move.
 */
#include "platform/record_arrays.h"

#include <cstring>

namespace kelp::platform {

HRESULT RecordInfoRef::Load(const GUID& record, LCID locale) noexcept {
    // Drops an earlier reference first, since the call below overwrites info_ and the old
    // reference would leak.
    Reset();
    const HRESULT hr = GetRecordInfoFromGuids(LIBID_KELPDEVLib, 1, 0, locale, record, &info_);
    if (FAILED(hr)) info_ = nullptr;
    if (SUCCEEDED(hr) && info_ == nullptr) return E_FAIL;
    return hr;
}

void RecordInfoRef::Reset() noexcept {
    if (info_ != nullptr) info_->Release();
    info_ = nullptr;
}

ArrayData::ArrayData(SAFEARRAY* array) noexcept : array_(array) {
    status_ = array == nullptr ? E_INVALIDARG : SafeArrayAccessData(array, &data_);
    if (FAILED(status_)) data_ = nullptr;
}

ArrayData::~ArrayData() { Release(); }

HRESULT ArrayData::Release() noexcept {
    if (data_ == nullptr) return S_OK;
    // A null data_ marks the access as ended, so a later call or the destructor cannot unlock the
    // array twice.
    data_ = nullptr;
    return SafeArrayUnaccessData(array_);
}

bool RecordArrayElements(SAFEARRAY* array, std::size_t elementSize, ULONG* elements) noexcept {
    if (array == nullptr || elements == nullptr) return false;
    if (SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != elementSize) return false;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_RECORD) return false;
    *elements = array->rgsabound[0].cElements;
    return true;
}

SAFEARRAY* CreateRecordArray(IRecordInfo* info, ULONG count) noexcept {
    if (info == nullptr) return nullptr;
    SAFEARRAYBOUND bound{count, 0};
    return SafeArrayCreateEx(VT_RECORD, 1, &bound, info);
}

HRESULT CopyRecordArray(SAFEARRAY* source, SAFEARRAY** copy) noexcept {
    if (copy == nullptr) return E_POINTER;
    *copy = nullptr;
    if (source == nullptr) return E_INVALIDARG;
    IRecordInfo* info = nullptr;
    if (const HRESULT hr = SafeArrayGetRecordInfo(source, &info); FAILED(hr)) return hr;
    if (info == nullptr) return E_INVALIDARG;
    const ULONG size = SafeArrayGetElemsize(source);
    ULONG count = 0;
    // The size was read from the source itself, so in effect this tests the dimension count and
    // the record type.
    const bool shaped = RecordArrayElements(source, size, &count);
    SAFEARRAY* result = shaped ? CreateRecordArray(info, count) : nullptr;
    info->Release();
    if (result == nullptr) return shaped ? E_OUTOFMEMORY : E_INVALIDARG;
    ArrayData from(source);
    ArrayData to(result);
    if (from.data() == nullptr || to.data() == nullptr) {
        const HRESULT hr = FAILED(from.status()) ? from.status() : to.status();
        // An array under access is locked and SafeArrayDestroy would refuse it, so the access has
        // to end first.
        to.Release();
        SafeArrayDestroy(result);
        return FAILED(hr) ? hr : E_FAIL;
    }
    if (count != 0) std::memcpy(to.data(), from.data(), static_cast<std::size_t>(count) * size);
    to.Release();
    *copy = result;
    return S_OK;
}

}  // namespace kelp::platform
