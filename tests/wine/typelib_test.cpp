// The registered KELPDEVLib type library against the C++ declarations, and
// record SAFEARRAYs through the system's record information.
#include "tests/wine/record_layouts.h"
#include "tests/wine/wine_support.h"

#include <map>
#include <set>

namespace kelp::wine_tests {
namespace {

// Each test gets its own freshly loaded library, so the tests share no state and can run in any
// order.
class TypeLibraryTest : public ComTest {
protected:
    // The base call comes first because it enters the apartment. A fatal failure here keeps the
    // test body from running, so the tests can use the library without checking it again.
    void SetUp() override {
        ComTest::SetUp();
        // The lookup goes through the registry for version 1.0 under the neutral locale, so a
        // module that was never registered fails here and not in the tests.
        ASSERT_EQ(LoadRegTypeLib(LIBID_KELPDEVLib, 1, 0, 0, library_.out()), S_OK);
    }
    Ref<ITypeLib> library_;
};

// MEMBERID_NIL asks for the name of the type itself instead of one of its members. The string
// belongs to the caller, so it is freed once copied; a failed call gives an empty name.
std::string TypeName(ITypeInfo* info) {
    BSTR name = nullptr;
    if (FAILED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr))) return {};
    std::string text = Narrow(name);
    SysFreeString(name);
    return text;
}

// There is room for one name only. For a function the first name is its own and the parameters
// would follow, so the same helper serves fields and methods.
std::string MemberName(ITypeInfo* info, MEMBERID id) {
    BSTR name = nullptr;
    UINT count = 0;
    if (FAILED(info->GetNames(id, &name, 1, &count)) || count == 0) return {};
    std::string text = Narrow(name);
    SysFreeString(name);
    return text;
}

// The comparison runs in both directions: library records are looked up among the declarations,
// then the declarations among the records seen.
TEST_F(TypeLibraryTest, EveryRecordHasTheLayoutOfItsDeclaration) {
    std::map<std::string, const RecordLayout*> declared;
    for (const RecordLayout& layout : RecordLayouts()) declared[layout.name] = &layout;

    std::set<std::string> seen;
    const UINT count = library_->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        Ref<ITypeInfo> info;
        ASSERT_EQ(library_->GetTypeInfo(i, info.out()), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        const TYPEKIND kind = attr->typekind;
        const std::string name = TypeName(info.get());
        if (kind == TKIND_RECORD) {
            // The name is noted before the lookup, so a record with a wrong layout is reported for
            // its layout and not also as missing.
            seen.insert(name);
            const auto found = declared.find(name);
            if (found == declared.end()) {
                // A non-fatal failure lets the loop go on to the release of the attributes and to
                // the remaining types.
                ADD_FAILURE() << name << " is in the type library but not in the headers";
            } else {
                const RecordLayout& layout = *found->second;
                EXPECT_EQ(attr->cbSizeInstance, layout.size) << name;
                EXPECT_EQ(attr->cbAlignment, layout.alignment) << name;
                EXPECT_EQ(attr->cVars, layout.fields.size()) << name;
                // A differing field count was only recorded above, so the loop stops at the
                // shorter list. With five fields in the library and four declared, indices 0 to 3
                // are compared.
                for (WORD v = 0; v < attr->cVars && v < layout.fields.size(); ++v) {
                    VARDESC* var = nullptr;
                    ASSERT_EQ(info->GetVarDesc(v, &var), S_OK);
                    EXPECT_EQ(MemberName(info.get(), var->memid), layout.fields[v].name) << name << " field " << v;
                    // For a record field oInst is its byte offset within the record, the same
                    // measure as the declared offset.
                    EXPECT_EQ(static_cast<std::size_t>(var->oInst), layout.fields[v].offset)
                        << name << "." << layout.fields[v].name;
                    info->ReleaseVarDesc(var);
                }
            }
        }
        info->ReleaseTypeAttr(attr);
    }
    for (const auto& [name, layout] : declared) EXPECT_TRUE(seen.count(name)) << name << " is missing from the library";
}

TEST_F(TypeLibraryTest, LibraryClassAndInterfaceCarryTheirIdentities) {
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(library_->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_KELPDEVLib));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    // 1033 is the locale id of US English.
    EXPECT_EQ(attr->lcid, 1033u);
    library_->ReleaseTLibAttr(attr);

    Ref<ITypeInfo> coclass;
    ASSERT_EQ(library_->GetTypeInfoOfGuid(CLSID_OVODriver, coclass.out()), S_OK);
    EXPECT_EQ(TypeName(coclass.get()), "OVODriver");

    Ref<ITypeInfo> iface;
    ASSERT_EQ(library_->GetTypeInfoOfGuid(IID_IOVODriver, iface.out()), S_OK);
    TYPEATTR* ifaceAttr = nullptr;
    ASSERT_EQ(iface->GetTypeAttr(&ifaceAttr), S_OK);
    EXPECT_EQ(ifaceAttr->cFuncs, 16);
    iface->ReleaseTypeAttr(ifaceAttr);
    FUNCDESC* first = nullptr;
    ASSERT_EQ(iface->GetFuncDesc(0, &first), S_OK);
    // Index 0 is the first method described, so its id and name together reveal a method placed
    // ahead of it.
    EXPECT_EQ(first->memid, 0x60010000);
    EXPECT_EQ(MemberName(iface.get(), first->memid), "GetDeviceData");
    iface->ReleaseFuncDesc(first);
}

// One expected answer: the name and the byte size that the record information for the GUID must
// report.
struct RecordSize {
    const char* name;
    GUID guid;
    ULONG size;
};

// The record GUIDs callers pass to GetRecordInfoFromGuids, with the sizes
// published for them.
const RecordSize kRecordSizes[] = {
    {"OVO_TOPOLOGY", GUID_OVO_TOPOLOGY, 64},
    {"OVO_PATH_INFO", GUID_OVO_PATH_INFO, 88},
    {"OVO_MODE_INFO", GUID_OVO_MODE_INFO, 56},
    {"OVO_COMPENSTATION", GUID_OVO_COMPENSTATION, 12},
    {"OVO_COMPENSATION_ARGS", GUID_OVO_COMPENSATION_ARGS, 6},
    {"OVO_TV_FORMATS", GUID_OVO_TV_FORMATS, 8},
    {"OVO_GET_DP_TOPOLOGY", GUID_OVO_GET_DP_TOPOLOGY, 168},
    {"OVO_DP_TOPOLOGY", GUID_OVO_DP_TOPOLOGY, 32},
    {"OVO_DP_TOPOLOGY_BRANCH", GUID_OVO_DP_TOPOLOGY_BRANCH, 20},
    {"DP_RELATIVEADDRESS", GUID_DP_RELATIVEADDRESS, 9},
    {"OVO_DP_TOPOLOGY_LEAF", GUID_OVO_DP_TOPOLOGY_LEAF, 48},
    {"OVO_GET_DP_LEAF_NAME", GUID_OVO_GET_DP_LEAF_NAME, 80},
    {"OVO_SET_DP_TOPOLOGY", GUID_OVO_SET_DP_TOPOLOGY, 40},
};

TEST_F(TypeLibraryTest, RecordInformationAnswersUnderBothLocales) {
    // The library is marked 1033, yet a caller asking with the neutral locale 0 must find it too.
    // Thirteen rows under two locales make 26 lookups.
    for (const LCID locale : {LCID{0}, LCID{1033}}) {
        for (const RecordSize& row : kRecordSizes) {
            Ref<IRecordInfo> info;
            // Fatal, because the calls below go through the pointer it fills.
            ASSERT_EQ(GetRecordInfoFromGuids(LIBID_KELPDEVLib, 1, 0, locale, row.guid, info.out()), S_OK)
                << row.name << " under locale " << locale;
            ULONG size = 0;
            EXPECT_EQ(info->GetSize(&size), S_OK);
            EXPECT_EQ(size, row.size) << row.name;
            BSTR name = nullptr;
            ASSERT_EQ(info->GetName(&name), S_OK);
            EXPECT_EQ(Narrow(name), row.name);
            SysFreeString(name);
        }
    }
}

TEST_F(TypeLibraryTest, PathInfoRecordsTravelInASafeArray) {
    Ref<IRecordInfo> info;
    ASSERT_EQ(GetRecordInfoFromGuids(LIBID_KELPDEVLib, 1, 0, 0, GUID_OVO_PATH_INFO, info.out()), S_OK);
    SAFEARRAY* array = SafeArrayCreateVectorEx(VT_RECORD, 0, 3, info.get());
    ASSERT_NE(array, nullptr);
    // The element size comes from the type library. If it differed from the compiled structure,
    // the indexing of paths below would write to the wrong offsets.
    EXPECT_EQ(SafeArrayGetElemsize(array), sizeof(OVO_PATH_INFO));
    EXPECT_TRUE(array->fFeatures & FADF_RECORD);
    VARTYPE type = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(array, &type), S_OK);
    EXPECT_EQ(type, VT_RECORD);

    OVO_PATH_INFO* paths = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&paths)), S_OK);
    for (ULONG i = 0; i < 3; ++i) {
        paths[i].dwSourceId = i;
        paths[i].dwTargetId = 0x100 + i;
        paths[i].eImpOrdinal = static_cast<OVO_IMP_ORDINAL>(i + 1);
    }
    // Access locks the array, and a locked array cannot be destroyed, so the lock is given back
    // before the array is used further.
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);

    // A caller reads the elements back through the array's own record
    // information.
    Ref<IRecordInfo> fromArray;
    ASSERT_EQ(SafeArrayGetRecordInfo(array, fromArray.out()), S_OK);
    EXPECT_TRUE(fromArray->IsMatchingType(info.get()));
    LONG upper = -1;
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    // The lower bound is 0, so three elements end at 0 + 3 - 1 = 2.
    EXPECT_EQ(upper, 2);
    OVO_PATH_INFO element{};
    LONG index = 2;
    // Index 2 was written with source 2 and target 0x100 + 2 = 0x102, which the copy must show.
    ASSERT_EQ(SafeArrayGetElement(array, &index, &element), S_OK);
    EXPECT_EQ(element.dwSourceId, 2u);
    EXPECT_EQ(element.dwTargetId, 0x102u);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

}  // namespace
}  // namespace kelp::wine_tests
