// Record information for the records of the KELPDEVLib type library.
//
// On Windows GetRecordInfoFromGuids reads them from the registered type
// library; here the library is this table. Every record the service puts in
// a SAFEARRAY is flat (integers, enums, fixed arrays, nested flat records),
// so init, copy and clear are plain byte operations.
#include "platform/ole.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// {00000000-0000-0000-C000-000000000046}
constexpr IID kIIDUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// KELPDEVLib {BB74AF42-DC70-11D2-B561-00A0C92E6848}, version 1.0.
constexpr GUID kLibId = {0xBB74AF42, 0xDC70, 0x11D2, {0xB5, 0x61, 0x00, 0xA0, 0xC9, 0x2E, 0x68, 0x48}};
constexpr ULONG kLibMajor = 1;
// The requested minor version is unsigned and compared with this 0, so only minor 0 passes: a
// request for 1.1 fails because 1 > 0, and one for 2.0 fails on the major version.
constexpr ULONG kLibMinor = 0;

// One row of the table. The size is in bytes and drives every init, copy and allocation, and
// SAFEARRAY creation takes it as the element size: three OVO_TOPOLOGY records of 64 bytes fill
// 192. It must therefore match the record's real layout.
struct RecordType {
    GUID guid;
    const OLECHAR* name;
    ULONG size;
};

// The records that carry a GUID in the type library; the others cannot be
// looked up by GUID on Windows either.
constexpr RecordType kRecordTypes[] = {
    {{0x607EB72E, 0x0934, 0x4BBE, {0x8D, 0xF0, 0x35, 0xBE, 0x31, 0xAD, 0x26, 0x0B}}, u"OVO_TOPOLOGY", 64},
    {{0x8C97C773, 0x8478, 0x42B6, {0x85, 0xBD, 0x1E, 0x3F, 0x44, 0xBA, 0x0B, 0x8F}}, u"OVO_PATH_INFO", 88},
    {{0x9454855B, 0x97C3, 0x4125, {0xB8, 0x13, 0xEA, 0x48, 0xB3, 0x87, 0xAD, 0x29}}, u"OVO_MODE_INFO", 56},
    // The misspelling is the type library's own name.
    {{0xDE762098, 0xD709, 0x41F7, {0x98, 0x87, 0xFD, 0x03, 0xA0, 0x7D, 0xF7, 0xD4}}, u"OVO_COMPENSTATION", 12},
    {{0xE613DA31, 0x99A6, 0x4A7F, {0x98, 0x05, 0x4B, 0xD6, 0x34, 0xBD, 0xD9, 0x54}}, u"OVO_COMPENSATION_ARGS", 6},
    {{0x9A958ABA, 0xB629, 0x40E0, {0x9C, 0x46, 0x52, 0x97, 0xCC, 0x50, 0xFC, 0x04}}, u"OVO_TV_FORMATS", 8},
    {{0xC74265C7, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x76, 0xA3, 0xD5, 0xF9}}, u"OVO_GET_DP_TOPOLOGY", 168},
    {{0xC74265C6, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x76, 0xA3, 0xD5, 0xF9}}, u"OVO_DP_TOPOLOGY", 32},
    {{0x869F8B8C, 0x160B, 0x453B, {0xB8, 0xCB, 0xFB, 0x39, 0xA5, 0x65, 0x51, 0xC1}}, u"OVO_DP_TOPOLOGY_BRANCH", 20},
    {{0x869F8B8D, 0x160B, 0x453B, {0xB8, 0xCB, 0xFB, 0x39, 0xA5, 0x65, 0x51, 0xC1}}, u"DP_RELATIVEADDRESS", 9},
    {{0xFFD48C07, 0xD3BF, 0x462D, {0x9F, 0x70, 0x23, 0x07, 0x46, 0x55, 0xDA, 0x2C}}, u"OVO_DP_TOPOLOGY_LEAF", 48},
    // One byte (78, not 76) away from OVO_GET_DP_TOPOLOGY: two distinct
    // records, not a typing slip.
    {{0xC74265C7, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x78, 0xA3, 0xD5, 0xF9}}, u"OVO_GET_DP_LEAF_NAME", 80},
    {{0xC74265C8, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x76, 0xA3, 0xD5, 0xF9}}, u"OVO_SET_DP_TOPOLOGY", 40},
};

// COM object describing one table row. Each successful lookup creates a separate instance, which
// lives until its last Release; the private destructor keeps outside code from deleting it or
// placing it on the stack.
class CRecordInfo final : public IRecordInfo {
public:
    explicit CRecordInfo(const RecordType& type) : type_(type) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (riid == kIIDUnknown || riid == IID_IRecordInfo) {
            *ppv = static_cast<IRecordInfo*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override {
        // Taking a reference needs no ordering with other memory, since the caller already holds
        // one that keeps the object alive.
        return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    ULONG STDMETHODCALLTYPE Release() override {
        // Release-acquire ordering makes what other threads did with the object before dropping
        // their references visible to the thread that deletes it. The count is kept in a local
        // because no member may be read after the delete.
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE RecordInit(void* pvNew) override {
        if (pvNew == nullptr) {
            return E_INVALIDARG;
        }
        // All bytes of the record become zero, so the target may be raw memory.
        std::memset(pvNew, 0, type_.size);
        return S_OK;
    }

    // Flat records own nothing.
    HRESULT STDMETHODCALLTYPE RecordClear(void* pvExisting) override {
        // Nothing is freed or zeroed: the record keeps its bytes after a clear.
        return pvExisting == nullptr ? E_INVALIDARG : S_OK;
    }

    HRESULT STDMETHODCALLTYPE RecordCopy(void* pvExisting, void* pvNew) override {
        if (pvExisting == nullptr || pvNew == nullptr) {
            return E_INVALIDARG;
        }
        // memmove allows source and target to overlap or be the same record. The target's old
        // content needs no clearing first because it owns nothing.
        std::memmove(pvNew, pvExisting, type_.size);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetGuid(GUID* pguid) override {
        if (pguid == nullptr) {
            return E_INVALIDARG;
        }
        *pguid = type_.guid;
        return S_OK;
    }

    // The caller receives a new BSTR and must free it with SysFreeString.
    HRESULT STDMETHODCALLTYPE GetName(BSTR* pbstrName) override {
        if (pbstrName == nullptr) {
            return E_INVALIDARG;
        }
        *pbstrName = SysAllocString(type_.name);
        return *pbstrName == nullptr ? E_OUTOFMEMORY : S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetSize(ULONG* pcbSize) override {
        if (pcbSize == nullptr) {
            return E_INVALIDARG;
        }
        *pcbSize = type_.size;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfo(void** ppTypeInfo) override {
        if (ppTypeInfo != nullptr) {
            *ppTypeInfo = nullptr;
        }
        return E_NOTIMPL;
    }

    // Access to fields by name is not supported. These methods fail without writing to their
    // output arguments, so callers must check the result before reading them.
    HRESULT STDMETHODCALLTYPE GetField(void*, LPCOLESTR, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFieldNoCopy(void*, LPCOLESTR, void*, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutField(ULONG, void*, LPCOLESTR, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutFieldNoCopy(ULONG, void*, LPCOLESTR, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFieldNames(ULONG*, BSTR*) override { return E_NOTIMPL; }

    // Compares GUIDs rather than object addresses, so two instances from separate lookups of the
    // same record match. A null argument or a failing GetGuid gives false.
    BOOL STDMETHODCALLTYPE IsMatchingType(IRecordInfo* pRecordInfo) override {
        GUID other{};
        return pRecordInfo != nullptr && SUCCEEDED(pRecordInfo->GetGuid(&other)) && other == type_.guid;
    }

    void* STDMETHODCALLTYPE RecordCreate() override {
        // The zeroed block is already in the state RecordInit would leave. Null means out of
        // memory, and the block must go back through RecordDestroy, which frees it with the
        // matching allocator.
        return std::calloc(1, type_.size);
    }

    HRESULT STDMETHODCALLTYPE RecordCreateCopy(void* pvSource, void** ppvDest) override {
        if (pvSource == nullptr || ppvDest == nullptr) {
            return E_INVALIDARG;
        }
        *ppvDest = RecordCreate();
        if (*ppvDest == nullptr) {
            return E_OUTOFMEMORY;
        }
        // Both pointers are known to be non-null here, so the copy cannot fail and leave a block
        // to free. When the allocation fails, the caller's pointer has already been set to null.
        return RecordCopy(pvSource, *ppvDest);
    }

    HRESULT STDMETHODCALLTYPE RecordDestroy(void* pvRecord) override {
        // Accepts null, and otherwise only a block from RecordCreate or RecordCreateCopy. A record
        // inside a SAFEARRAY is part of a larger block and must not be passed here.
        std::free(pvRecord);
        return S_OK;
    }

private:
    ~CRecordInfo() = default;

    // Refers to a row of the constant table, which outlives every instance, so no copy is needed.
    const RecordType& type_;
    // Starts at 1 for the creator, which is why the lookup hands the object out without calling
    // AddRef.
    std::atomic<ULONG> refs_{1};
};

}  // namespace

// Finds the record by library, version and GUID, and gives the caller an object to Release. The
// output is nulled before the checks, so it is null on every failure that follows; the locale
// plays no part.
HRESULT GetRecordInfoFromGuids(REFGUID rGuidTypeLib, ULONG uVerMajor, ULONG uVerMinor, LCID /*lcid*/,
                               REFGUID rGuidTypeInfo, IRecordInfo** ppRecInfo) {
    if (ppRecInfo == nullptr) {
        return E_INVALIDARG;
    }
    *ppRecInfo = nullptr;
    // A registered 1.0 library satisfies requests for 1.0 only: the major
    // version must match and the registered minor must not be older.
    if (!(rGuidTypeLib == kLibId) || uVerMajor != kLibMajor || uVerMinor > kLibMinor) {
        return TYPE_E_LIBNOTREGISTERED;
    }
    for (const RecordType& type : kRecordTypes) {
        if (type.guid == rGuidTypeInfo) {
            // The non-throwing form turns an allocation failure into E_OUTOFMEMORY instead of
            // letting an exception cross the COM-style interface.
            auto* info = new (std::nothrow) CRecordInfo(type);
            if (info == nullptr) {
                return E_OUTOFMEMORY;
            }
            *ppRecInfo = info;
            return S_OK;
        }
    }
    // The library and version matched, but no row has this GUID.
    return TYPE_E_ELEMENTNOTFOUND;
}
