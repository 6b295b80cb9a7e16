// BSTR, SAFEARRAY and record information. The public-behaviour tests hold for
// oleaut32 as well; the ones at the end check the Linux layer's internals and
// the type-library records it answers for.
#include "platform/ole.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

#if defined(_WIN32)
using TypeInfoOut = ITypeInfo**;
using VariantArg = VARIANT*;
#else
using TypeInfoOut = void**;
using VariantArg = void*;
#endif

// Owns one BSTR for the length of a test.
class Bstr {
public:
    // Takes over the string without copying it. Null is allowed, since SysFreeString() ignores it.
    explicit Bstr(BSTR value) : value_(value) {}
    ~Bstr() { SysFreeString(value_); }
    // A copy would hold the same pointer and free the string a second time.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return value_; }
    // For functions that hand back a new BSTR. What they write replaces the pointer without
    // freeing the old string, so the tests use this on a Bstr that still holds null.
    BSTR* out() { return &value_; }

private:
    BSTR value_;
};

// Reads the 32-bit length stored right before the text. It counts bytes and leaves out the
// terminator: "kelp" in 16-bit characters gives 8. The pointer must not be null.
std::uint32_t PrefixOf(BSTR bstr) {
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(bstr) - sizeof prefix, sizeof prefix);
    return prefix;
}

// Looks for one 16-bit zero at a byte offset. It goes byte by byte because the offset may be odd:
// after the three bytes of "abc" it checks bytes 3 and 4.
bool TerminatedAfter(BSTR bstr, std::size_t bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bstr);
    return data[bytes] == 0 && data[bytes + 1] == 0;
}

// A caller-defined record type: counts references so that arrays built on it
// show whether they keep and give back exactly one.
class TestRecordInfo : public IRecordInfo {
public:
    static constexpr ULONG kSize = 12;
    static constexpr GUID kGuid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

    // Starts at 1 for the test that owns the object, so a balanced run ends at 1 again.
    ULONG refs = 1;

    // A granted interface adds a reference that the caller has to release; a refusal clears the
    // caller's pointer and leaves the count alone.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IRecordInfo) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Reaching 0 frees nothing, as the object is a fixture member or a local variable.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE RecordInit(void* p) override {
        std::memset(p, 0, kSize);
        return S_OK;
    }
    // The record is three plain integers, so there is nothing to free in it, and the byte copy
    // below is a full copy.
    HRESULT STDMETHODCALLTYPE RecordClear(void*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RecordCopy(void* from, void* to) override {
        std::memcpy(to, from, kSize);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetGuid(GUID* guid) override {
        *guid = kGuid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetName(BSTR* name) override {
        *name = SysAllocString(OLESTR("TEST_RECORD"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSize(ULONG* size) override {
        *size = kSize;
        return S_OK;
    }
    // From here on the methods are placeholders: the arrays built on this type are created,
    // filled, copied and destroyed without field access or RecordCreate().
    HRESULT STDMETHODCALLTYPE GetTypeInfo(TypeInfoOut) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetField(void*, LPCOLESTR, VariantArg) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFieldNoCopy(void*, LPCOLESTR, VariantArg, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutField(ULONG, void*, LPCOLESTR, VariantArg) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutFieldNoCopy(ULONG, void*, LPCOLESTR, VariantArg) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFieldNames(ULONG*, BSTR*) override { return E_NOTIMPL; }
    // Says no to any type, itself included. Matching is tested on the layer's own objects in
    // RecordInfo.ObjectBehaviour.
    BOOL STDMETHODCALLTYPE IsMatchingType(IRecordInfo*) override { return 0; }
    void* STDMETHODCALLTYPE RecordCreate() override { return nullptr; }
    HRESULT STDMETHODCALLTYPE RecordCreateCopy(void*, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RecordDestroy(void*) override { return E_NOTIMPL; }

    virtual ~TestRecordInfo() = default;
};

// The view that the tests use to reach the elements of a record array directly.
struct TestRecord {
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t c;
};
// Arrays step through their data by kSize and the tests by sizeof(TestRecord). If the two
// differed, element 1 would be looked for at the wrong place.
static_assert(sizeof(TestRecord) == TestRecordInfo::kSize);

// ---- BSTR ----------------------------------------------------------------

TEST(Bstr, LengthPrefixDataAndTerminator) {
    // Has no terminator of its own, so it must be passed along with its length of 3.
    const OLECHAR embedded[] = {'a', 0, 'b'};
    struct Case {
        const char* name;
        BSTR value;
        UINT chars;
    } cases[] = {
        {"empty", SysAllocString(OLESTR("")), 0},
        {"plain", SysAllocString(OLESTR("kelp")), 4},
        {"prefix of a longer text", SysAllocStringLen(OLESTR("kelpdev"), 4), 4},
        {"embedded NUL", SysAllocStringLen(embedded, 3), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ownership passes here: the table holds bare pointers, and each string is freed at the
        // end of its round.
        Bstr s(c.value);
        // Holds for the empty text too: it becomes an allocated string of length 0, not a null
        // pointer.
        ASSERT_NE(s.get(), nullptr);
        // The length in characters, then twice in bytes: from the function and straight from the
        // prefix. For "kelp" that is 4, 8 and 8.
        EXPECT_EQ(SysStringLen(s.get()), c.chars);
        EXPECT_EQ(SysStringByteLen(s.get()), c.chars * sizeof(OLECHAR));
        EXPECT_EQ(PrefixOf(s.get()), c.chars * sizeof(OLECHAR));
        EXPECT_TRUE(TerminatedAfter(s.get(), c.chars * sizeof(OLECHAR)));
    }
    // The loop compares lengths alone. This compares the content, including the character after
    // the embedded NUL.
    Bstr embeddedCopy(SysAllocStringLen(embedded, 3));
    EXPECT_EQ(std::memcmp(embeddedCopy.get(), embedded, sizeof embedded), 0);
}

TEST(Bstr, ByteLengthKeepsOddCounts) {
    Bstr s(SysAllocStringByteLen("abc", 3));
    ASSERT_NE(s.get(), nullptr);
    EXPECT_EQ(SysStringByteLen(s.get()), 3u);
    // Whole characters are counted, so three bytes give 3 / 2 = 1, while the byte length keeps the
    // 3.
    EXPECT_EQ(SysStringLen(s.get()), 1u);
    EXPECT_EQ(std::memcmp(s.get(), "abc", 3), 0);
    EXPECT_TRUE(TerminatedAfter(s.get(), 3));
}

TEST(Bstr, NullIsAnEmptyString) {
    // No text gives a null BSTR, unlike the empty text above, which is allocated.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    // There is no result to check: the test passes if the call returns.
    SysFreeString(nullptr);
}

// ---- SAFEARRAY -----------------------------------------------------------

TEST(SafeArray, VectorDescribesItsElements) {
    struct Case {
        VARTYPE vt;
        UINT size;
        USHORT features;
    } cases[] = {
        {VT_UI1, 1, FADF_HAVEVARTYPE},
        {VT_I4, 4, FADF_HAVEVARTYPE},
        {VT_UI4, 4, FADF_HAVEVARTYPE},
        {VT_BSTR, sizeof(BSTR), FADF_HAVEVARTYPE | FADF_BSTR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vt);
        // Five elements from -2 on, so the upper bound is -2 + 5 - 1 = 2. A negative lower bound
        // shows that bounds are treated as signed.
        SAFEARRAY* psa = SafeArrayCreateVector(c.vt, -2, 5);
        ASSERT_NE(psa, nullptr);
        EXPECT_EQ(SafeArrayGetDim(psa), 1u);
        EXPECT_EQ(SafeArrayGetElemsize(psa), c.size);
        // Only the listed flags are required; an array may carry others as well.
        EXPECT_EQ(psa->fFeatures & c.features, c.features);
        EXPECT_EQ(psa->cLocks, 0u);
        // Starts from a type that no case uses, so a call that succeeds without writing it is
        // noticed.
        VARTYPE vt = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
        EXPECT_EQ(vt, c.vt);
        LONG lower = 0;
        LONG upper = 0;
        // Dimensions are numbered from 1.
        EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lower), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(psa, 1, &upper), S_OK);
        EXPECT_EQ(lower, -2);
        EXPECT_EQ(upper, 2);
        const auto* bytes = static_cast<const unsigned char*>(psa->pvData);
        // Runs over the bytes of all five elements. For VT_BSTR, zeroed elements are null strings.
        for (UINT i = 0; i < 5 * c.size; ++i) {
            ASSERT_EQ(bytes[i], 0) << "data must start zeroed";
        }
        EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    }
}

// A vector without elements is still a valid array. Its upper bound is 0 + 0 - 1 = -1, so even
// index 0 lies outside.
TEST(SafeArray, EmptyVectorHasUpperBoundBelowLower) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI4, 0, 0);
    ASSERT_NE(psa, nullptr);
    LONG upper = 0;
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &upper), S_OK);
    EXPECT_EQ(upper, -1);
    LONG index = 0;
    ULONG value = 1;
    EXPECT_EQ(SafeArrayPutElement(psa, &index, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, ElementsAreBoundsChecked) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI4, 1, 3);
    ASSERT_NE(psa, nullptr);
    for (LONG index = 1; index <= 3; ++index) {
        // The stored value tells its index, so 102 can only be the element at index 2.
        ULONG value = 100u + static_cast<ULONG>(index);
        EXPECT_EQ(SafeArrayPutElement(psa, &index, &value), S_OK);
    }
    // The raw data starts at the lower bound: index 1 is the first element in memory and index 3
    // the third.
    EXPECT_EQ(static_cast<ULONG*>(psa->pvData)[0], 101u);
    EXPECT_EQ(static_cast<ULONG*>(psa->pvData)[2], 103u);
    LONG index = 2;
    ULONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, &index, &value), S_OK);
    EXPECT_EQ(value, 102u);

    // One below the lower bound, one above the upper bound, and a negative index that would become
    // huge if taken as unsigned.
    for (LONG bad : {0, 4, -1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(SafeArrayPutElement(psa, &bad, &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetElement(psa, &bad, &value), DISP_E_BADINDEX);
    }
    LONG bound = 0;
    // Just outside on both sides: a vector has dimension 1 and no other.
    EXPECT_EQ(SafeArrayGetLBound(psa, 0, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(psa->cLocks, 0u) << "element access must give its lock back";
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, TwoDimensionsKeepTheirOwnBounds) {
    // Dimension 1: 0..1, dimension 2: 10..12.
    SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 10}};
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 2u);
    // The descriptor lists the bounds rightmost dimension first.
    EXPECT_EQ(psa->rgsabound[0].lLbound, 10);
    EXPECT_EQ(psa->rgsabound[1].lLbound, 0);
    LONG bound = 0;
    // The bound functions count dimensions from the left, the reverse of the descriptor's order.
    // Dimension 1 ends at 0 + 2 - 1 = 1 and dimension 2 at 10 + 3 - 1 = 12.
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &bound), S_OK);
    EXPECT_EQ(bound, 10);
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &bound), S_OK);
    EXPECT_EQ(bound, 12);

    for (LONG i = 0; i <= 1; ++i) {
        for (LONG j = 10; j <= 12; ++j) {
            // The index array starts with the leftmost dimension, so `i` runs over 0..1 and `j`
            // over 10..12.
            LONG indices[] = {i, j};
            // Gives six different values, 10 to 12 and 110 to 112, so two index pairs that land on
            // the same element can't go unnoticed.
            INT value = static_cast<INT>(i * 100 + j);
            ASSERT_EQ(SafeArrayPutElement(psa, indices, &value), S_OK);
        }
    }
    // Reads after the last write, so an element overwritten by a later one is caught.
    for (LONG i = 0; i <= 1; ++i) {
        for (LONG j = 10; j <= 12; ++j) {
            LONG indices[] = {i, j};
            INT value = 0;
            ASSERT_EQ(SafeArrayGetElement(psa, indices, &value), S_OK);
            EXPECT_EQ(value, i * 100 + j);
        }
    }
    // Valid for one dimension, out of range for the other.
    LONG swapped[] = {10, 0};
    INT value = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, swapped, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

// Locks are counted. Destroying is refused while one is left and leaves the array whole, so each
// lock taken has to be given back first.
TEST(SafeArray, LockedArrayCannotBeDestroyed) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI4, 0, 4);
    ASSERT_NE(psa, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    // The caller gets the array's own storage, not a copy of it.
    EXPECT_EQ(data, psa->pvData);
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    // SafeArrayAccessData() took the first lock and SafeArrayLock() the second.
    EXPECT_EQ(psa->cLocks, 2u);

    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    static_cast<ULONG*>(data)[3] = 7;  // still alive and writable

    EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
    // One of the two locks is gone, and the one left is enough to refuse.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(psa->cLocks, 0u);
    // With the count at 0 there is no lock to give back; this is an error and must not wrap the
    // counter around.
    EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, BstrArrayOwnsDeepCopies) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 3);
    ASSERT_NE(psa, nullptr);
    {
        Bstr first(SysAllocString(OLESTR("Display")));
        const OLECHAR embedded[] = {'x', 0, 'y'};
        Bstr second(SysAllocStringLen(embedded, 3));
        LONG index = 0;
        ASSERT_EQ(SafeArrayPutElement(psa, &index, first.get()), S_OK);
        index = 1;
        ASSERT_EQ(SafeArrayPutElement(psa, &index, second.get()), S_OK);
        // Element 2 stays a null BSTR. The caller's strings die here: the
        // array must hold its own.
        EXPECT_NE(static_cast<BSTR*>(psa->pvData)[0], first.get());
    }
    // Element 0 gets a second string. The array owned the first copy, so replacing it is the
    // array's business, and "Media" is what the copy must show later.
    LONG index = 0;
    Bstr replaced(SysAllocString(OLESTR("Media")));
    ASSERT_EQ(SafeArrayPutElement(psa, &index, replaced.get()), S_OK);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(SafeArrayDestroy(psa), S_OK);  // the copy must not share strings

    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    EXPECT_TRUE(copy->fFeatures & FADF_BSTR);
    const BSTR* strings = static_cast<const BSTR*>(copy->pvData);
    // The cast is needed where OLECHAR is wchar_t, as on Windows; reading up to the terminator is
    // enough for this text.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(strings[0])), u"Media");
    // The text has a NUL in the middle, so a length of 3 shows that strings are copied by their
    // stored length.
    EXPECT_EQ(SysStringLen(strings[1]), 3u);
    // A null element stays null in the copy and does not turn into an empty string.
    EXPECT_EQ(strings[2], nullptr);

    index = 1;
    // Holds null because out() would drop a string already owned.
    Bstr fetched(nullptr);
    ASSERT_EQ(SafeArrayGetElement(copy, &index, fetched.out()), S_OK);
    // The element comes out as a new string that the caller owns. Sharing the array's pointer
    // would free it twice, once with the array and once here.
    EXPECT_NE(fetched.get(), strings[1]);
    EXPECT_EQ(SysStringByteLen(fetched.get()), 6u);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

class RecordArray : public ::testing::Test {
protected:
    // gtest runs this after a failed test as well. The one reference left is the fixture's own.
    void TearDown() override { EXPECT_EQ(info.refs, 1u) << "every array reference must be released"; }

    TestRecordInfo info;
};

// Follows the reference count: 1 before, 2 with the array, 3 while the caller holds the record
// information, 2 after its release, 3 with the copy, 2 once the first array is gone. Destroying
// the copy brings it back to the 1 that TearDown() expects.
TEST_F(RecordArray, KeepsOneReferenceAndCopiesIndependently) {
    SAFEARRAY* psa = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, &info);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(info.refs, 2u);
    EXPECT_TRUE(psa->fFeatures & FADF_RECORD);
    EXPECT_EQ(SafeArrayGetElemsize(psa), TestRecordInfo::kSize);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_RECORD);

    IRecordInfo* fromArray = nullptr;
    ASSERT_EQ(SafeArrayGetRecordInfo(psa, &fromArray), S_OK);
    EXPECT_EQ(fromArray, &info);
    // The pointer is handed out with a reference of its own, which the Release() below gives back.
    EXPECT_EQ(info.refs, 3u);
    fromArray->Release();

    // Goes into element 1 only, so element 0 keeps its zeroes, which are checked in the copy.
    TestRecord record{1, 2, 3};
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(psa, &index, &record), S_OK);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(info.refs, 3u);
    EXPECT_NE(copy->pvData, psa->pvData);
    // Changed in the original after copying: the copy must still read 2, or the two share their
    // data.
    static_cast<TestRecord*>(psa->pvData)[1].b = 99;

    TestRecord fetched{};
    ASSERT_EQ(SafeArrayGetElement(copy, &index, &fetched), S_OK);
    EXPECT_EQ(fetched.a, 1u);
    EXPECT_EQ(fetched.b, 2u);
    EXPECT_EQ(fetched.c, 3u);
    EXPECT_EQ(static_cast<TestRecord*>(copy->pvData)[0].a, 0u);

    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(info.refs, 2u);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

// For a record the element type alone gives no size, so neither way of creating the array works
// without the record information.
TEST_F(RecordArray, NeedsItsRecordInformation) {
    SAFEARRAYBOUND bound{2, 0};
    EXPECT_EQ(SafeArrayCreate(VT_RECORD, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreateVectorEx(VT_RECORD, 0, 2, nullptr), nullptr);

    SAFEARRAY* plain = SafeArrayCreateVector(VT_UI4, 0, 1);
    ASSERT_NE(plain, nullptr);
    // Points at a real object to begin with, so the call has a valid place to write to. The count
    // checked in TearDown() shows that no reference was taken.
    IRecordInfo* none = &info;
    EXPECT_EQ(SafeArrayGetRecordInfo(plain, &none), E_INVALIDARG);
    EXPECT_EQ(SafeArrayDestroy(plain), S_OK);
}

TEST(SafeArray, NullArgumentsAreRejected) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI4, 0, 1);
    ASSERT_NE(psa, nullptr);
    LONG index = 0;
    LONG bound = 0;
    VARTYPE vt = VT_EMPTY;
    // The calls run while the table is being filled; the loop afterwards compares their results.
    struct Case {
        const char* name;
        HRESULT hr;
    } cases[] = {
        {"Lock(null)", SafeArrayLock(nullptr)},
        {"Unlock(null)", SafeArrayUnlock(nullptr)},
        {"AccessData(null, data)", [] { void* data = nullptr; return SafeArrayAccessData(nullptr, &data); }()},
        {"AccessData(psa, null)", SafeArrayAccessData(psa, nullptr)},
        {"Copy(psa, null)", SafeArrayCopy(psa, nullptr)},
        {"GetLBound(null)", SafeArrayGetLBound(nullptr, 1, &bound)},
        {"GetUBound(psa, 1, null)", SafeArrayGetUBound(psa, 1, nullptr)},
        {"GetVartype(psa, null)", SafeArrayGetVartype(psa, nullptr)},
        {"GetVartype(null)", SafeArrayGetVartype(nullptr, &vt)},
        {"PutElement(psa, null indices)", SafeArrayPutElement(psa, nullptr, &bound)},
        {"PutElement(psa, index, null)", SafeArrayPutElement(psa, &index, nullptr)},
        {"GetElement(psa, index, null)", SafeArrayGetElement(psa, &index, nullptr)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.hr, E_INVALIDARG) << c.name;
    }
    // Asking for the data with nowhere to put the pointer must not leave a lock behind, or the
    // array could not be destroyed at the end.
    EXPECT_EQ(psa->cLocks, 0u);
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    // Null is nothing to destroy and counts as success, unlike the calls in the table.
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    // Starts out as a real pointer to show that copying a null array writes null. `psa` still
    // holds the array, so nothing is lost.
    SAFEARRAY* copy = psa;
    EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

}  // namespace

#if !defined(_WIN32)

namespace {

// KELPDEVLib {BB74AF42-DC70-11D2-B561-00A0C92E6848}
constexpr GUID kLibId = {0xBB74AF42, 0xDC70, 0x11D2, {0xB5, 0x61, 0x00, 0xA0, 0xC9, 0x2E, 0x68, 0x48}};
constexpr GUID kTopologyGuid = {0x607EB72E, 0x0934, 0x4BBE, {0x8D, 0xF0, 0x35, 0xBE, 0x31, 0xAD, 0x26, 0x0B}};
// The language does not decide whether a record is found: the tests further down pass 0 and get
// the same one.
constexpr LCID kEnglishUs = 1033;

// One expected record: its name, the GUID it is looked up by and its size in bytes.
struct RecordCase {
    const char16_t* name;
    GUID guid;
    ULONG size;
};

// Written out again here, from the type library's own listing, so that a
// slip in the layer's table shows up.
const RecordCase kRecords[] = {
    {u"OVO_TOPOLOGY", kTopologyGuid, 64},
    {u"OVO_PATH_INFO", {0x8C97C773, 0x8478, 0x42B6, {0x85, 0xBD, 0x1E, 0x3F, 0x44, 0xBA, 0x0B, 0x8F}}, 88},
    {u"OVO_MODE_INFO", {0x9454855B, 0x97C3, 0x4125, {0xB8, 0x13, 0xEA, 0x48, 0xB3, 0x87, 0xAD, 0x29}}, 56},
    {u"OVO_COMPENSTATION", {0xDE762098, 0xD709, 0x41F7, {0x98, 0x87, 0xFD, 0x03, 0xA0, 0x7D, 0xF7, 0xD4}}, 12},
    {u"OVO_COMPENSATION_ARGS", {0xE613DA31, 0x99A6, 0x4A7F, {0x98, 0x05, 0x4B, 0xD6, 0x34, 0xBD, 0xD9, 0x54}}, 6},
    {u"OVO_TV_FORMATS", {0x9A958ABA, 0xB629, 0x40E0, {0x9C, 0x46, 0x52, 0x97, 0xCC, 0x50, 0xFC, 0x04}}, 8},
    {u"OVO_GET_DP_TOPOLOGY", {0xC74265C7, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x76, 0xA3, 0xD5, 0xF9}}, 168},
    {u"OVO_DP_TOPOLOGY", {0xC74265C6, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x76, 0xA3, 0xD5, 0xF9}}, 32},
    {u"OVO_DP_TOPOLOGY_BRANCH", {0x869F8B8C, 0x160B, 0x453B, {0xB8, 0xCB, 0xFB, 0x39, 0xA5, 0x65, 0x51, 0xC1}}, 20},
    {u"DP_RELATIVEADDRESS", {0x869F8B8D, 0x160B, 0x453B, {0xB8, 0xCB, 0xFB, 0x39, 0xA5, 0x65, 0x51, 0xC1}}, 9},
    {u"OVO_DP_TOPOLOGY_LEAF", {0xFFD48C07, 0xD3BF, 0x462D, {0x9F, 0x70, 0x23, 0x07, 0x46, 0x55, 0xDA, 0x2C}}, 48},
    {u"OVO_GET_DP_LEAF_NAME", {0xC74265C7, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x78, 0xA3, 0xD5, 0xF9}}, 80},
    {u"OVO_SET_DP_TOPOLOGY", {0xC74265C8, 0xDFD6, 0x4B2C, {0xB3, 0x3C, 0xD4, 0xD4, 0x76, 0xA3, 0xD5, 0xF9}}, 40},
};

// Keeps the low byte of each character, which is enough for the plain ASCII names in the table.
// The text must end in a NUL.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) {
        out += static_cast<char>(*text);
    }
    return out;
}

class TypeLibRecord : public ::testing::TestWithParam<RecordCase> {};

// Looks a record up by GUID and compares its answers with the table, then lets a record array work
// with the same object.
TEST_P(TypeLibRecord, AnswersItsGuidNameAndSize) {
    const RecordCase& record = GetParam();
    IRecordInfo* info = nullptr;
    ASSERT_EQ(GetRecordInfoFromGuids(kLibId, 1, 0, kEnglishUs, record.guid, &info), S_OK);
    ASSERT_NE(info, nullptr);

    ULONG size = 0;
    EXPECT_EQ(info->GetSize(&size), S_OK);
    EXPECT_EQ(size, record.size);
    GUID guid{};
    EXPECT_EQ(info->GetGuid(&guid), S_OK);
    EXPECT_TRUE(guid == record.guid);
    Bstr name(nullptr);
    // The name comes back as a new string, which `name` frees.
    EXPECT_EQ(info->GetName(name.out()), S_OK);
    EXPECT_EQ(std::u16string(name.get()), record.name);

    // A record array sized by it: round trip of one record, and the array
    // gives its reference back.
    SAFEARRAY* psa = SafeArrayCreateVectorEx(VT_RECORD, 0, 2, info);
    ASSERT_NE(psa, nullptr);
    // Sizes are taken as they are, without rounding up: a record of 9 bytes makes elements of 9
    // bytes, so the second one starts at an odd address.
    EXPECT_EQ(SafeArrayGetElemsize(psa), record.size);
    // Serves as a buffer of exactly one record. The one read into starts as zeroes, so equal
    // content proves that the bytes went through the array.
    std::string bytes(record.size, '\x5A');
    LONG index = 1;
    EXPECT_EQ(SafeArrayPutElement(psa, &index, bytes.data()), S_OK);
    std::string back(record.size, '\0');
    EXPECT_EQ(SafeArrayGetElement(psa, &index, back.data()), S_OK);
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);

    // Zero means that no reference is left in the array; `info` must not be used after this.
    EXPECT_EQ(info->Release(), 0u);
}

// Makes one test for each row, named after its record. gtest wants these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(KelpdevLib, TypeLibRecord, ::testing::ValuesIn(kRecords),
                         [](const auto& info) { return Narrow(info.param.name); });

TEST(RecordInfo, RejectsOtherLibrariesVersionsAndRecords) {
    // Differs from the right library in one digit of the first field, AF43 in place of AF42.
    constexpr GUID kOtherLib = {0xBB74AF43, 0xDC70, 0x11D2, {0xB5, 0x61, 0x00, 0xA0, 0xC9, 0x2E, 0x68, 0x48}};
    struct Case {
        const char* name;
        // GUIDs are held by reference; they name constants that outlive the table.
        const GUID& lib;
        ULONG major;
        ULONG minor;
        const GUID& record;
        HRESULT expected;
    } cases[] = {
        {"other library", kOtherLib, 1, 0, kTopologyGuid, TYPE_E_LIBNOTREGISTERED},
        {"major version 2", kLibId, 2, 0, kTopologyGuid, TYPE_E_LIBNOTREGISTERED},
        {"newer minor version", kLibId, 1, 1, kTopologyGuid, TYPE_E_LIBNOTREGISTERED},
        {"library GUID as record", kLibId, 1, 0, kLibId, TYPE_E_ELEMENTNOTFOUND},
    };
    for (const Case& c : cases) {
        // Gives the out pointer a value to lose: after a refusal it must be null and not the
        // object it pointed to before.
        TestRecordInfo stale;
        IRecordInfo* info = &stale;
        EXPECT_EQ(GetRecordInfoFromGuids(c.lib, c.major, c.minor, kEnglishUs, c.record, &info), c.expected)
            << c.name;
        EXPECT_EQ(info, nullptr) << c.name;
    }
    // Without a place for the result, even a known record is an invalid argument.
    EXPECT_EQ(GetRecordInfoFromGuids(kLibId, 1, 0, kEnglishUs, kTopologyGuid, nullptr), E_INVALIDARG);
}

// Follows one object through its life: matching, interfaces with their reference counts, and the
// handling of record memory. The counts rely on the order of the calls.
TEST(RecordInfo, ObjectBehaviour) {
    IRecordInfo* topology = nullptr;
    IRecordInfo* again = nullptr;
    IRecordInfo* leaf = nullptr;
    ASSERT_EQ(GetRecordInfoFromGuids(kLibId, 1, 0, 0, kTopologyGuid, &topology), S_OK);
    ASSERT_EQ(GetRecordInfoFromGuids(kLibId, 1, 0, 0, kTopologyGuid, &again), S_OK);
    // Row 10 is OVO_DP_TOPOLOGY_LEAF, a type other than `topology`. Reordering the table changes
    // what this picks.
    ASSERT_EQ(GetRecordInfoFromGuids(kLibId, 1, 0, 0, kRecords[10].guid, &leaf), S_OK);
    // Types are compared, not pointers: the two lookups gave separate objects, each of which drops
    // to 0 on its own release at the end.
    EXPECT_TRUE(topology->IsMatchingType(again));
    EXPECT_FALSE(topology->IsMatchingType(leaf));
    EXPECT_FALSE(topology->IsMatchingType(nullptr));

    constexpr IID kIIDUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    constexpr IID kIIDDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    void* unknown = nullptr;
    void* recordInfo = nullptr;
    // Points at itself simply to be non-null, so the null checked below must have been written by
    // the refusal.
    void* dispatch = &dispatch;
    EXPECT_EQ(topology->QueryInterface(kIIDUnknown, &unknown), S_OK);
    EXPECT_EQ(topology->QueryInterface(IID_IRecordInfo, &recordInfo), S_OK);
    EXPECT_EQ(topology->QueryInterface(kIIDDispatch, &dispatch), E_NOINTERFACE);
    EXPECT_EQ(dispatch, nullptr);
    EXPECT_EQ(unknown, topology);
    EXPECT_EQ(recordInfo, topology);
    // Two granted interfaces raised the count from 1 to 3, and the refused one added nothing. Both
    // pointers equal `topology`, so they can be released through it.
    EXPECT_EQ(topology->Release(), 2u);
    EXPECT_EQ(topology->Release(), 1u);

    // Records: zeroed on creation and init, copied byte for byte.
    auto* record = static_cast<unsigned char*>(topology->RecordCreate());
    ASSERT_NE(record, nullptr);
    // 64 is the size of OVO_TOPOLOGY in the table.
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(record[i], 0);
    }
    unsigned char source[64];
    for (int i = 0; i < 64; ++i) {
        // Values 1 to 64: none is zero and no two are equal, so a byte left out or moved is seen.
        source[i] = static_cast<unsigned char>(i + 1);
    }
    EXPECT_EQ(topology->RecordCopy(source, record), S_OK);
    EXPECT_EQ(std::memcmp(record, source, 64), 0);
    EXPECT_EQ(topology->RecordClear(record), S_OK);
    EXPECT_EQ(std::memcmp(record, source, 64), 0) << "flat records have nothing to clear";
    // The record still holds the copied bytes at this point, so the zeroes below come from this
    // call.
    EXPECT_EQ(topology->RecordInit(record), S_OK);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(record[63], 0);
    // Memory from RecordCreate() goes back through the same object, so this comes before its last
    // release.
    EXPECT_EQ(topology->RecordDestroy(record), S_OK);
    EXPECT_EQ(topology->GetFieldNames(nullptr, nullptr), E_NOTIMPL);

    EXPECT_EQ(topology->Release(), 0u);
    EXPECT_EQ(again->Release(), 0u);
    EXPECT_EQ(leaf->Release(), 0u);
}

// The layer keeps extra data in front of the descriptor, where the SAFEARRAY fields don't show it:
// a type for ordinary arrays, a pointer for record arrays.
TEST(SafeArrayLayout, HiddenBytesHoldVartypeOrRecordInfo) {
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 1);
    ASSERT_NE(strings, nullptr);
    std::uint32_t vt = 0;
    // Reads four bytes although a VARTYPE has two, so the other two must be zero as well.
    std::memcpy(&vt, reinterpret_cast<char*>(strings) - 4, sizeof vt);
    EXPECT_EQ(vt, VT_BSTR);
    EXPECT_EQ(SafeArrayDestroy(strings), S_OK);

    IRecordInfo* info = nullptr;
    ASSERT_EQ(GetRecordInfoFromGuids(kLibId, 1, 0, 0, kTopologyGuid, &info), S_OK);
    SAFEARRAY* records = SafeArrayCreateVectorEx(VT_RECORD, 0, 1, info);
    ASSERT_NE(records, nullptr);
    IRecordInfo* stored = nullptr;
    // The record information fills the eight bytes before the descriptor, the width of a 64-bit
    // pointer.
    std::memcpy(&stored, reinterpret_cast<char*>(records) - 8, sizeof stored);
    EXPECT_EQ(stored, info);
    // An exact comparison: FADF_HAVEVARTYPE must be absent, since the hidden bytes hold a pointer
    // here and would be misread as a type.
    EXPECT_EQ(records->fFeatures, FADF_RECORD);
    EXPECT_EQ(SafeArrayDestroy(records), S_OK);
    // Destroying the array gave back its reference, so the caller's was the last one.
    EXPECT_EQ(info->Release(), 0u);
}

TEST(BstrLayout, LengthWithoutDataIsZeroed) {
    // A length without a source text: the string is allocated at full length, with zeroes for its
    // characters. The checks below look at the first and the last.
    Bstr s(SysAllocStringLen(nullptr, 3));
    ASSERT_NE(s.get(), nullptr);
    EXPECT_EQ(SysStringLen(s.get()), 3u);
    EXPECT_EQ(s.get()[0], 0);
    EXPECT_EQ(s.get()[2], 0);
}

}  // namespace

#endif
