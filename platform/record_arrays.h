// SAFEARRAYs of type-library records: building them from the library's
// record information, reaching their data with an owner, and checking that
// an array a caller hands in is what it claims to be.
#pragma once

#include "kelpdev/kelpdev.h"
#include "platform/ole.h"

#include <cstddef>

namespace kelp::platform {

// Locales the record information is asked for: callers register the type
// library neutral, and some installations under 1033 only.
inline constexpr LCID kLocaleNeutral = 0;
inline constexpr LCID kLocaleEnglishUs = 1033;

// Owns one IRecordInfo reference.
class RecordInfoRef {
public:
    RecordInfoRef() = default;
    ~RecordInfoRef() { Reset(); }
    RecordInfoRef(const RecordInfoRef&) = delete;
    RecordInfoRef& operator=(const RecordInfoRef&) = delete;

    // GetRecordInfoFromGuids for a KELPDEVLib record, version 1.0.
    HRESULT Load(const GUID& record, LCID locale) noexcept;
    IRecordInfo* get() const noexcept { return info_; }
    void Reset() noexcept;

private:
    IRecordInfo* info_ = nullptr;
};

// SafeArrayAccessData for a scope; `data()` is null when access failed.
class ArrayData {
public:
    explicit ArrayData(SAFEARRAY* array) noexcept;
    ~ArrayData();
    ArrayData(const ArrayData&) = delete;
    ArrayData& operator=(const ArrayData&) = delete;

    HRESULT status() const noexcept { return status_; }
    void* data() const noexcept { return data_; }
    // Ends the access early; the result of SafeArrayUnaccessData.
    HRESULT Release() noexcept;

private:
    SAFEARRAY* array_;
    void* data_ = nullptr;
    HRESULT status_;
};

// The number of elements of `array` when it is a one-dimensional array of
// records of `elementSize` bytes; nothing (returned false) otherwise. A
// caller's array is outside input: this is what makes indexing it safe.
bool RecordArrayElements(SAFEARRAY* array, std::size_t elementSize, ULONG* elements) noexcept;

// A new one-dimensional SAFEARRAY of `count` records described by `info`,
// lower bound 0; null when it cannot be created.
SAFEARRAY* CreateRecordArray(IRecordInfo* info, ULONG count) noexcept;

// A second array of the same records with the same bytes. The records the
// service keeps in arrays are flat, so copying bytes is exact (a record-info
// copy would lose enum and nested fields on some OLE implementations).
HRESULT CopyRecordArray(SAFEARRAY* source, SAFEARRAY** copy) noexcept;

}  // namespace kelp::platform
