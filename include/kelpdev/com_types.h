// Basic COM and OLE Automation types used by the public interface.
//
// On Windows they come from the system headers. Elsewhere this header declares
// the same names with the Windows x64 layouts (32-bit LONG, 16-bit OLECHAR,
// 8-byte pointers), so that records and interface declarations compile to the
// same bytes on both.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <oaidl.h>
#include <oleauto.h>

#else

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using USHORT = std::uint16_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using VARTYPE = std::uint16_t;
using LCID = std::uint32_t;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// The members fall at offsets 0, 4, 6 and 8 and add up to 4 + 2 + 2 + 8 = 16 bytes with no
// padding, which is what allows two values to be compared as raw bytes.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) noexcept {
    return __builtin_memcmp(&a, &b, sizeof(GUID)) == 0;
}

#define STDMETHODCALLTYPE
// Only the sign bit decides, so S_FALSE (1) counts as success just as S_OK does. Code that must
// tell the two apart has to compare the value itself.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Callers reach these methods by position in the virtual table, so their order is binary contract:
// QueryInterface is slot 0, AddRef 1, Release 2, and derived interfaces continue at slot 3.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    // Protected, so that deleting through an interface pointer does not compile and lifetime stays
    // with Release. It must not become virtual, since that would add entries to the virtual table
    // and break the slot order.
    ~IUnknown() = default;
};

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// The fields before pvData end at 2 + 2 + 4 + 4 = 12, and the compiler pads to 16 to align the
// pointer.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    // Declared with one element but used as a trailing array of cDims bounds. sizeof therefore
    // covers one dimension only; two dimensions take 24 + 2 * 8 = 40 bytes.
    SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_RECORD = 36,
};

// Single bits that combine in fFeatures; the 16-bit underlying type matches that field.
enum : USHORT {
    FADF_AUTO = 0x0001,
    FADF_STATIC = 0x0002,
    FADF_EMBEDDED = 0x0004,
    FADF_FIXEDSIZE = 0x0010,
    FADF_RECORD = 0x0020,
    FADF_HAVEIID = 0x0040,
    FADF_HAVEVARTYPE = 0x0080,
    FADF_BSTR = 0x0100,
    FADF_UNKNOWN = 0x0200,
    FADF_DISPATCH = 0x0400,
    FADF_VARIANT = 0x0800,
};

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The cast keeps the bit pattern but turns the unsigned literal into a negative number, which is
// what makes FAILED true for it.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = static_cast<HRESULT>(0x8002801Du);

#endif

static_assert(sizeof(GUID) == 16);
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(HRESULT) == 4);
// This is why OLECHAR is char16_t and not wchar_t, which is 4 bytes wide on Linux.
static_assert(sizeof(OLECHAR) == 2);
static_assert(sizeof(BSTR) == 8, "the service is built for 64-bit targets only");
// The descriptor proper is 24 bytes; the first bound completes it to 32.
static_assert(sizeof(SAFEARRAY) == 32 && offsetof(SAFEARRAY, pvData) == 16 && offsetof(SAFEARRAY, rgsabound) == 24);
