// The mode methods through real COM and the system's OLE Automation: record
// SAFEARRAYs built from the registered type library travel both ways. Wine
// has no display driver, so only GetOptimalMode (answered by the service
// itself) succeeds; the others show how a failed escape is reported.
#include "kelpdev/operations.h"
#include "tests/wine/wine_support.h"

namespace kelp::wine_tests {
namespace {

class StructuredModesTest : public ComTest {
protected:
    // A caller's path list of `count` paths asking for `type`.
    static SAFEARRAY* Paths(ULONG count, OVO_MODE_INFO_TYPE type) {
        Ref<IRecordInfo> info;
        if (FAILED(GetRecordInfoFromGuids(LIBID_KELPDEVLib, 1, 0, 0, GUID_OVO_PATH_INFO, info.out()))) return nullptr;
        SAFEARRAY* array = SafeArrayCreateVectorEx(VT_RECORD, 0, count, info.get());
        OVO_PATH_INFO* paths = nullptr;
        if (array == nullptr || FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&paths)))) return array;
        for (ULONG i = 0; i < count; ++i) {
            paths[i] = OVO_PATH_INFO{};
            paths[i].dwTargetId = 0x100u << i;
            paths[i].eImpOrdinal = static_cast<OVO_IMP_ORDINAL>(i + 1);
            paths[i].eModeInfoType = type;
            paths[i].modeInfo.wSourceX = 1024;
            paths[i].modeInfo.wSourceY = 768;
        }
        SafeArrayUnaccessData(array);
        return array;
    }

    static ULONG Elements(SAFEARRAY* array) {
        LONG upper = -1;
        return array != nullptr && SUCCEEDED(SafeArrayGetUBound(array, 1, &upper)) ? static_cast<ULONG>(upper + 1) : 0;
    }
};

TEST_F(StructuredModesTest, OptimalModeComesBackInANewPathList) {
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    SAFEARRAY* callers = Paths(2, OVO_MODE_INFO_PREF_MODE_QUERIED);
    ASSERT_NE(callers, nullptr);
    OVO_GET_CURRCONFIG_ARGS args{};
    args.systemTopology.dwNumOfPaths = 2;
    args.systemTopology.dwOpMode = 0x0008;
    args.systemTopology.pSafePathInfo = callers;
    ASSERT_EQ(driver->GetOptimalMode(OVO_GUID_OPTIMAL_MODE, &args), S_OK);
    SAFEARRAY* answer = args.systemTopology.pSafePathInfo;
    ASSERT_NE(answer, nullptr);
    EXPECT_NE(answer, callers);
    ASSERT_EQ(Elements(answer), 2u);
    // Read through the data, not SafeArrayGetElement: Wine's record copy
    // drops nested records.
    OVO_PATH_INFO* paths = nullptr;
    ASSERT_EQ(SafeArrayAccessData(answer, reinterpret_cast<void**>(&paths)), S_OK);
    const OVO_PATH_INFO path = paths[1];
    ASSERT_EQ(SafeArrayUnaccessData(answer), S_OK);
    EXPECT_EQ(path.modeInfo.wSourceX, 1600);
    EXPECT_EQ(path.modeInfo.wSourceY, 1200);
    EXPECT_EQ(path.modeInfo.wRefreshRate, 75);
    EXPECT_EQ(SafeArrayDestroy(answer), S_OK);
    EXPECT_EQ(SafeArrayDestroy(callers), S_OK);
    EXPECT_EQ(driver->FreeOptimalMode(), S_OK);
}

TEST_F(StructuredModesTest, FailedEscapesAreReportedInTheRecord) {
    Ref<IOVODriver> driver;
    ASSERT_EQ(CreateDriver(driver.out()), S_OK);
    SAFEARRAY* callers = Paths(1, OVO_MODE_LIST_DETAILS_QUERIED);
    ASSERT_NE(callers, nullptr);

    OVO_MODE_ENUM_ARGS modes{};
    modes.systemTopology.dwNumOfPaths = 1;
    modes.systemTopology.dwOpMode = 0x0001;
    modes.systemTopology.pSafePathInfo = callers;
    EXPECT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &modes), E_FAIL);
    EXPECT_EQ(modes.ErrorInfo.ErrorOccured, 1);
    EXPECT_EQ(modes.pSafeModeInfo, nullptr);
    EXPECT_EQ(driver->FreeModeEnumArgs(), S_OK);

    // The transport's failure is the result; the proposal still comes back
    // as the object's path list, one per-path result per path.
    OVO_VAL_ADV_CFG_MODE_ARGS validate{};
    validate.operation = OVO_VALIDATE_CFG;
    validate.systemTopology.dwNumOfPaths = 1;
    validate.systemTopology.pSafePathInfo = callers;
    OVO_TOPOLOGY out{};
    ULONG result = 0xFEED;
    SAFEARRAY* errors = nullptr;
    EXPECT_EQ(driver->ValidateOrAdviseCfgModeArgs(OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE, &validate, &out, &result,
                                                  &errors),
              E_FAIL);
    EXPECT_EQ(validate.ErrorInfo.ErrorOccured, 1);
    EXPECT_EQ(Elements(out.pSafePathInfo), 1u);
    EXPECT_EQ(Elements(errors), 1u);
    VARTYPE type = VT_EMPTY;
    if (errors != nullptr) {
        EXPECT_EQ(SafeArrayGetVartype(errors, &type), S_OK);
        EXPECT_EQ(type, VT_UI4);
        EXPECT_EQ(SafeArrayDestroy(errors), S_OK);
    }
    if (out.pSafePathInfo != nullptr) {
        EXPECT_EQ(SafeArrayDestroy(out.pSafePathInfo), S_OK);
    }
    EXPECT_EQ(driver->FreeOptimalMode(), S_OK);
    EXPECT_EQ(SafeArrayDestroy(callers), S_OK);
}

}  // namespace
}  // namespace kelp::wine_tests
