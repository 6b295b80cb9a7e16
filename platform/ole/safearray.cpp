// SAFEARRAY with the Windows x64 memory layout.
//
// The descriptor is preceded by 16 hidden bytes, as oleaut32 allocates it:
// an IID at -16 (unused here: interface arrays are not supported), the
// IRecordInfo* of a FADF_RECORD array at -8, and the VARTYPE of a
// FADF_HAVEVARTYPE array as a 32-bit value at -4. The two last overlap; the
// feature flags say which one is present. Callers only ever see the
// descriptor, so code that walks it (cDims, cbElements, rgsabound, pvData)
// works the same on both platforms.
//
// rgsabound is kept in reverse order of the bounds passed at creation, as on
// Windows: rgsabound[0] is the rightmost dimension, and dimension n of
// SafeArrayGetLBound/GetUBound is rgsabound[cDims - n].
#include "platform/ole.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kHiddenBytes = 16;
constexpr std::ptrdiff_t kRecordInfoOffset = -8;
constexpr std::ptrdiff_t kVartypeOffset = -4;
// oleaut32 refuses to lock an array more often than this.
constexpr ULONG kMaxLocks = 0xFFFF;
// Features that describe the storage of the original, not of a copy.
constexpr USHORT kStorageFeatures = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;

std::byte* HiddenBase(SAFEARRAY* psa) {
    return reinterpret_cast<std::byte*>(psa);
}

IRecordInfo* StoredRecordInfo(SAFEARRAY* psa) {
    IRecordInfo* info = nullptr;
    std::memcpy(&info, HiddenBase(psa) + kRecordInfoOffset, sizeof info);
    return info;
}

void StoreRecordInfo(SAFEARRAY* psa, IRecordInfo* info) {
    std::memcpy(HiddenBase(psa) + kRecordInfoOffset, &info, sizeof info);
}

VARTYPE StoredVartype(SAFEARRAY* psa) {
    std::uint32_t vt = 0;
    std::memcpy(&vt, HiddenBase(psa) + kVartypeOffset, sizeof vt);
    return static_cast<VARTYPE>(vt);
}

void StoreVartype(SAFEARRAY* psa, VARTYPE vt) {
    const std::uint32_t value = vt;
    std::memcpy(HiddenBase(psa) + kVartypeOffset, &value, sizeof value);
}

ULONG PlainElementSize(VARTYPE vt) {
    switch (vt) {
    case VT_UI1:
        return 1;
    case VT_I4:
    case VT_UI4:
        return 4;
    case VT_BSTR:
        return sizeof(BSTR);
    default:
        return 0;
    }
}

// A zeroed descriptor with its hidden bytes; bounds and data are the
// caller's to fill.
SAFEARRAY* AllocateDescriptor(UINT cDims) {
    const std::size_t bytes = kHiddenBytes + sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<std::byte*>(std::calloc(1, bytes));
    if (block == nullptr) {
        return nullptr;
    }
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kHiddenBytes);
    psa->cDims = static_cast<USHORT>(cDims);
    return psa;
}

void FreeDescriptor(SAFEARRAY* psa) {
    std::free(HiddenBase(psa) - kHiddenBytes);
}

// False when the element count times the element size does not fit memory.
bool DataBytes(const SAFEARRAY* psa, std::size_t* bytes) {
    std::size_t total = psa->cbElements;
    for (USHORT i = 0; i < psa->cDims; ++i) {
        if (__builtin_mul_overflow(total, std::size_t{psa->rgsabound[i].cElements}, &total)) {
            return false;
        }
    }
    *bytes = total;
    return true;
}

std::size_t ElementCount(const SAFEARRAY* psa) {
    std::size_t bytes = 0;
    DataBytes(psa, &bytes);  // cannot overflow for an array that was allocated
    return psa->cbElements == 0 ? 0 : bytes / psa->cbElements;
}

// calloc(0) may answer null; an empty array still gets a data pointer.
void* AllocateData(std::size_t bytes) {
    return std::calloc(1, bytes == 0 ? 1 : bytes);
}

// Releases what the elements own; the data block itself stays.
void ClearElements(SAFEARRAY* psa) {
    const std::size_t count = ElementCount(psa);
    if (psa->fFeatures & FADF_BSTR) {
        auto* strings = static_cast<BSTR*>(psa->pvData);
        for (std::size_t i = 0; i < count; ++i) {
            SysFreeString(strings[i]);
            strings[i] = nullptr;
        }
    } else if (psa->fFeatures & FADF_RECORD) {
        IRecordInfo* info = StoredRecordInfo(psa);
        auto* cell = static_cast<std::byte*>(psa->pvData);
        for (std::size_t i = 0; info != nullptr && i < count; ++i, cell += psa->cbElements) {
            info->RecordClear(cell);
        }
    }
}

void DestroyUnlocked(SAFEARRAY* psa) {
    if (psa->pvData != nullptr) {
        ClearElements(psa);
        std::free(psa->pvData);
    }
    if ((psa->fFeatures & FADF_RECORD) && StoredRecordInfo(psa) != nullptr) {
        StoredRecordInfo(psa)->Release();
    }
    FreeDescriptor(psa);
}

// A null BSTR stays null; anything else keeps its byte length (embedded NULs
// and odd byte counts included).
HRESULT CopyBstr(BSTR source, BSTR* copy) {
    *copy = nullptr;
    if (source == nullptr) {
        return S_OK;
    }
    *copy = SysAllocStringByteLen(reinterpret_cast<const char*>(source), SysStringByteLen(source));
    return *copy == nullptr ? E_OUTOFMEMORY : S_OK;
}

SAFEARRAY* Create(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound, IRecordInfo* recordInfo) {
    if (rgsabound == nullptr || cDims == 0 || cDims > 0xFFFF) {
        return nullptr;
    }
    ULONG elementSize = 0;
    if (vt == VT_RECORD) {
        if (recordInfo == nullptr || FAILED(recordInfo->GetSize(&elementSize))) {
            return nullptr;
        }
    } else {
        elementSize = PlainElementSize(vt);
    }
    if (elementSize == 0) {
        return nullptr;
    }

    SAFEARRAY* psa = AllocateDescriptor(cDims);
    if (psa == nullptr) {
        return nullptr;
    }
    psa->cbElements = elementSize;
    for (UINT i = 0; i < cDims; ++i) {
        psa->rgsabound[i] = rgsabound[cDims - 1 - i];
    }
    std::size_t bytes = 0;
    if (!DataBytes(psa, &bytes) || (psa->pvData = AllocateData(bytes)) == nullptr) {
        FreeDescriptor(psa);
        return nullptr;
    }

    if (vt == VT_RECORD) {
        psa->fFeatures = FADF_RECORD;
        recordInfo->AddRef();
        StoreRecordInfo(psa, recordInfo);
    } else {
        psa->fFeatures = FADF_HAVEVARTYPE;
        if (vt == VT_BSTR) {
            psa->fFeatures |= FADF_BSTR;
        }
        StoreVartype(psa, vt);
    }
    return psa;
}

// Byte offset of the element at rgIndices, or DISP_E_BADINDEX when one index
// is out of its bounds. rgIndices[0] indexes dimension 1 (the leftmost bound
// at creation, kept last in rgsabound), and dimension 1 varies fastest in
// memory: the column-major order Automation clients expect.
HRESULT CellOffset(const SAFEARRAY* psa, const LONG* rgIndices, std::size_t* offset) {
    std::size_t cell = 0;
    std::size_t stride = 1;
    for (USHORT k = 0; k < psa->cDims; ++k) {
        const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - k];
        const std::int64_t index = std::int64_t{rgIndices[k]} - bound.lLbound;
        if (index < 0 || index >= std::int64_t{bound.cElements}) {
            return DISP_E_BADINDEX;
        }
        cell += static_cast<std::size_t>(index) * stride;
        stride *= bound.cElements;
    }
    *offset = cell * psa->cbElements;
    return S_OK;
}

// Holds a lock on the array for the duration of one element access.
class ScopedLock {
public:
    explicit ScopedLock(SAFEARRAY* psa) : psa_(psa), hr_(SafeArrayLock(psa)) {}
    ~ScopedLock() {
        if (SUCCEEDED(hr_)) {
            SafeArrayUnlock(psa_);
        }
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    HRESULT hr() const { return hr_; }

private:
    SAFEARRAY* psa_;
    HRESULT hr_;
};

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    // Records need their record information: SafeArrayCreateEx.
    return vt == VT_RECORD ? nullptr : Create(vt, cDims, rgsabound, nullptr);
}

SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound, void* pvExtra) {
    return Create(vt, cDims, rgsabound, vt == VT_RECORD ? static_cast<IRecordInfo*>(pvExtra) : nullptr);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    return SafeArrayCreateVectorEx(vt, lLbound, cElements, nullptr);
}

SAFEARRAY* SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, void* pvExtra) {
    SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreateEx(vt, 1, &bound, pvExtra);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (psa == nullptr) {
        return S_OK;
    }
    if (std::atomic_ref<ULONG>(psa->cLocks).load() != 0) {
        return DISP_E_ARRAYISLOCKED;
    }
    DestroyUnlocked(psa);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (psa == nullptr) {
        return E_INVALIDARG;
    }
    std::atomic_ref<ULONG> locks(psa->cLocks);
    ULONG current = locks.load();
    do {
        if (current >= kMaxLocks) {
            return E_UNEXPECTED;
        }
    } while (!locks.compare_exchange_weak(current, current + 1));
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (psa == nullptr) {
        return E_INVALIDARG;
    }
    std::atomic_ref<ULONG> locks(psa->cLocks);
    ULONG current = locks.load();
    do {
        if (current == 0) {
            return E_UNEXPECTED;
        }
    } while (!locks.compare_exchange_weak(current, current - 1));
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (psa == nullptr || ppvData == nullptr) {
        return E_INVALIDARG;
    }
    const HRESULT hr = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (ppsaOut == nullptr) {
        return E_INVALIDARG;
    }
    *ppsaOut = nullptr;
    if (psa == nullptr) {
        return S_OK;
    }
    SAFEARRAY* copy = AllocateDescriptor(psa->cDims);
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(HiddenBase(copy) - kHiddenBytes, HiddenBase(psa) - kHiddenBytes, kHiddenBytes);
    copy->fFeatures = static_cast<USHORT>(psa->fFeatures & ~kStorageFeatures);
    copy->cbElements = psa->cbElements;
    std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
    IRecordInfo* info = (copy->fFeatures & FADF_RECORD) ? StoredRecordInfo(copy) : nullptr;
    if (info != nullptr) {
        info->AddRef();
    }

    std::size_t bytes = 0;
    DataBytes(psa, &bytes);
    copy->pvData = AllocateData(bytes);
    if (copy->pvData == nullptr) {
        DestroyUnlocked(copy);
        return E_OUTOFMEMORY;
    }

    HRESULT hr = S_OK;
    const std::size_t count = ElementCount(psa);
    if (copy->fFeatures & FADF_BSTR) {
        const auto* from = static_cast<const BSTR*>(psa->pvData);
        auto* to = static_cast<BSTR*>(copy->pvData);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
            hr = CopyBstr(from[i], &to[i]);
        }
    } else if (info != nullptr) {
        auto* from = static_cast<std::byte*>(psa->pvData);
        auto* to = static_cast<std::byte*>(copy->pvData);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
            hr = info->RecordCopy(from + i * copy->cbElements, to + i * copy->cbElements);
        }
    } else if (bytes != 0) {
        std::memcpy(copy->pvData, psa->pvData, bytes);
    }
    if (FAILED(hr)) {
        DestroyUnlocked(copy);
        return hr;
    }
    *ppsaOut = copy;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (psa == nullptr || plLbound == nullptr) {
        return E_INVALIDARG;
    }
    if (nDim == 0 || nDim > psa->cDims) {
        return DISP_E_BADINDEX;
    }
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (psa == nullptr || plUbound == nullptr) {
        return E_INVALIDARG;
    }
    if (nDim == 0 || nDim > psa->cDims) {
        return DISP_E_BADINDEX;
    }
    const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - nDim];
    // An empty dimension answers lLbound - 1.
    *plUbound = static_cast<LONG>(std::int64_t{bound.lLbound} + bound.cElements - 1);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cDims;
}

UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cbElements;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (psa == nullptr || pvt == nullptr) {
        return E_INVALIDARG;
    }
    if (psa->fFeatures & FADF_RECORD) {
        *pvt = VT_RECORD;
    } else if (psa->fFeatures & FADF_HAVEVARTYPE) {
        *pvt = StoredVartype(psa);
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** prinfo) {
    if (psa == nullptr || prinfo == nullptr) {
        return E_INVALIDARG;
    }
    *prinfo = nullptr;
    if (!(psa->fFeatures & FADF_RECORD)) {
        return E_INVALIDARG;
    }
    *prinfo = StoredRecordInfo(psa);
    if (*prinfo != nullptr) {
        (*prinfo)->AddRef();
    }
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    const bool strings = psa != nullptr && (psa->fFeatures & FADF_BSTR);
    // A null BSTR is a valid (empty) string; any other element needs data.
    if (psa == nullptr || rgIndices == nullptr || (pv == nullptr && !strings)) {
        return E_INVALIDARG;
    }
    std::size_t offset = 0;
    if (const HRESULT hr = CellOffset(psa, rgIndices, &offset); FAILED(hr)) {
        return hr;
    }
    ScopedLock lock(psa);
    if (FAILED(lock.hr())) {
        return lock.hr();
    }
    std::byte* cell = static_cast<std::byte*>(psa->pvData) + offset;
    if (strings) {
        BSTR copy = nullptr;
        if (const HRESULT hr = CopyBstr(static_cast<BSTR>(pv), &copy); FAILED(hr)) {
            return hr;
        }
        BSTR old = nullptr;
        std::memcpy(&old, cell, sizeof old);
        SysFreeString(old);
        std::memcpy(cell, &copy, sizeof copy);
        return S_OK;
    }
    if (psa->fFeatures & FADF_RECORD) {
        IRecordInfo* info = StoredRecordInfo(psa);
        return info == nullptr ? E_INVALIDARG : info->RecordCopy(pv, cell);
    }
    std::memcpy(cell, pv, psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (psa == nullptr || rgIndices == nullptr || pv == nullptr) {
        return E_INVALIDARG;
    }
    std::size_t offset = 0;
    if (const HRESULT hr = CellOffset(psa, rgIndices, &offset); FAILED(hr)) {
        return hr;
    }
    ScopedLock lock(psa);
    if (FAILED(lock.hr())) {
        return lock.hr();
    }
    std::byte* cell = static_cast<std::byte*>(psa->pvData) + offset;
    if (psa->fFeatures & FADF_BSTR) {
        BSTR source = nullptr;
        std::memcpy(&source, cell, sizeof source);
        return CopyBstr(source, static_cast<BSTR*>(pv));
    }
    if (psa->fFeatures & FADF_RECORD) {
        IRecordInfo* info = StoredRecordInfo(psa);
        return info == nullptr ? E_INVALIDARG : info->RecordCopy(cell, pv);
    }
    std::memcpy(pv, cell, psa->cbElements);
    return S_OK;
}
