/*
 * Runs the driver object's mode enumeration, validate-or-advise and optimal-mode calls against a
 * simulated machine, and checks the return code, what the call wrote into the caller's records,
 * and the requests the simulated kernel side logged. The fixture fills the mode tables of two
 * displays and then creates the driver, and its helpers build the caller's path arrays and keep
 * them alive until the test ends. Arrays the driver hands out belong to the test, which wraps them
 * for destruction. The driver object also keeps its own list between calls, so a test that
 * enumerates modes more than once has to call FreeModeEnumArgs in between to get an array again.
 * Injected hooks change the kernel side's answers for the failure cases.
 */
#include "config/modes.h"

#include "config/topology.h"
#include "config/validate_advise.h"
#include "kelpdev/operations.h"
#include "platform/ole.h"
#include "platform/record_arrays.h"
#include "support/fixture.h"
#include "wire/topology.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace kelp::testing {
namespace {

using platform::ArrayData;

constexpr std::uint32_t kUid1 = 0x01000100;
constexpr std::uint32_t kUid2 = 0x01000200;
constexpr GUID kWrongGuid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// Sets only the size and refresh rate; any other field of the mode keeps its default.
sim::SimMode Mode(std::uint16_t width, std::uint16_t height, std::uint16_t refresh) {
    sim::SimMode mode;
    mode.width = width;
    mode.height = height;
    mode.refreshRate = refresh;
    return mode;
}

// Destroys a SAFEARRAY at scope end.
struct ScopedArray {
    SAFEARRAY* array = nullptr;
    ScopedArray() = default;
    explicit ScopedArray(SAFEARRAY* a) : array(a) {}
    // Copying is off because two holders of one array would both destroy it.
    ScopedArray(const ScopedArray&) = delete;
    ScopedArray& operator=(const ScopedArray&) = delete;
    ~ScopedArray() {
        // Null is an ordinary value here: tests wrap out parameters that a call may have left
        // empty, such as the error array of an answer with zero paths.
        if (array != nullptr) SafeArrayDestroy(array);
    }
};

// The fixed part of a logged payload, as its wire struct.
template <typename Wire>
Wire WireOf(const std::vector<std::uint8_t>& bytes) {
    // The struct starts zeroed and takes at most its own size, so a shorter payload reads as zeros
    // past its end and a longer one loses its tail. The second case is the usual one for a details
    // request, whose list of modes runs on behind the fixed part.
    Wire wire{};
    std::memcpy(&wire, bytes.data(), std::min(bytes.size(), sizeof wire));
    return wire;
}

// Copies the elements out, so the checks work on a plain vector. The cast is unchecked: T has to
// be the array's real element type. A null array and an empty one both give an empty vector, so a
// test that cares about the difference must compare the pointer itself.
template <typename T>
std::vector<T> Elements(SAFEARRAY* array) {
    std::vector<T> result;
    if (array == nullptr) return result;
    ArrayData data(array);
    if (data.data() == nullptr) return result;
    const auto* first = static_cast<const T*>(data.data());
    result.assign(first, first + array->rgsabound[0].cElements);
    return result;
}

// One path as a test writes it. The defaults let most tests name just a display and a query type;
// Paths fills in the remaining fields with the same values for every path.
struct CallerPath {
    std::uint32_t uid;
    OVO_MODE_INFO_TYPE type;
    std::uint16_t width = 1024;
    std::uint16_t height = 768;
};

// Two displays whose mode lists differ in length, three against two, so that a count or a buffer
// size tells which display was listed. The mode after each list is the one that comes back as
// optimalMode.
class ModesTest : public DriverTest {
protected:
    void SetUp() override {
        // The model is filled before the driver is created, so the driver never sees the machine
        // without these modes.
        auto& modes = machine->driverModel.modes;
        modes.displays[kUid1] = {{Mode(1920, 1080, 60), Mode(1680, 1050, 60), Mode(1280, 1024, 75)},
                                 Mode(1920, 1080, 60)};
        modes.displays[kUid2] = {{Mode(1280, 1024, 75), Mode(1024, 768, 60)}, Mode(1280, 1024, 75)};
        driver = NewDriver();
    }

    // Reaches the object behind the interface, which lets a test look at the lists the driver
    // keeps between calls; the interface itself does not show them.
    config::Context ctx() { return Impl(driver.p); }

    // A caller's path list; the test owns it.
    SAFEARRAY* Paths(const std::vector<CallerPath>& given) {
        platform::RecordInfoRef info;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_EQ(info.Load(GUID_OVO_PATH_INFO, platform::kLocaleNeutral), S_OK);
        SAFEARRAY* array = platform::CreateRecordArray(info.get(), static_cast<ULONG>(given.size()));
        // Ownership is taken straight after creation, so the array outlives the driver call that
        // reads it and is destroyed with the fixture. Tests must not wrap the returned pointer in
        // a ScopedArray of their own.
        owned.push_back(std::make_unique<ScopedArray>(array));
        ArrayData data(array);
        auto* paths = static_cast<OVO_PATH_INFO*>(data.data());
        config::ObjectTranslator translator(ctx());
        for (std::size_t i = 0; i < given.size(); ++i) {
            OVO_PATH_INFO& path = paths[i];
            path = OVO_PATH_INFO{};
            path.dwSourceId = static_cast<ULONG>(i);
            // Callers name a display by its bit, not its uid. A uid the translator has no bit for
            // is passed on unchanged.
            path.dwTargetId = translator.BitOfUid(given[i].uid).value_or(given[i].uid);
            path.eImpOrdinal = static_cast<OVO_IMP_ORDINAL>(i + 1);
            path.eModeInfoType = given[i].type;
            path.modeInfo.wSourceX = given[i].width;
            path.modeInfo.wSourceY = given[i].height;
            path.modeInfo.wRefreshRate = 60;
            path.modeInfo.wColorBPP = 32;
            path.modeInfo.wRotation = 8;
            path.modeInfo.bIsProgressive = OVO_PROGRESSIVE;
        }
        return array;
    }

    // The path count is taken from the list, so count and array agree; a test that wants them to
    // differ overwrites dwNumOfPaths afterwards. The rest stays zero, including pSafeModeInfo,
    // which has to be null for the call to be accepted.
    OVO_MODE_ENUM_ARGS EnumArgs(const std::vector<CallerPath>& given, ULONG opMode = 0x0008) {
        OVO_MODE_ENUM_ARGS args{};
        args.systemTopology.dwNumOfPaths = static_cast<ULONG>(given.size());
        args.systemTopology.dwOpMode = opMode;
        args.systemTopology.pSafePathInfo = Paths(given);
        return args;
    }

    // Failed requests count too: the case below whose first count request fails still expects one.
    std::size_t Escapes(std::uint32_t code) const { return machine->kmd.Count(code); }

    ComPtr<IOVODriver> driver;
    // Held by pointer because a ScopedArray can be neither copied nor moved, which a growing
    // vector would need.
    std::vector<std::unique_ptr<ScopedArray>> owned;
};

// ---------------------------------------------------------------------------
// GetModeEnumArgs

TEST_F(ModesTest, ModeEnumListsTheDetailedPathsModes) {
    // The path that asks for details is second, so the test also shows that the driver looks for
    // it instead of taking path 0.
    OVO_MODE_ENUM_ARGS args = EnumArgs({{kUid2, OVO_MODE_PINNED}, {kUid1, OVO_MODE_LIST_DETAILS_QUERIED}});
    ASSERT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &args), S_OK);
    ScopedArray modes(args.pSafeModeInfo);

    EXPECT_EQ(args.ErrorInfo.ErrorOccured, 0);
    EXPECT_EQ(args.dwNumOfModes, 3u);
    const auto elements = Elements<OVO_MODE_INFO>(args.pSafeModeInfo);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].wSourceX, 1920);
    EXPECT_EQ(elements[1].wSourceY, 1050);
    EXPECT_EQ(elements[2].wRefreshRate, 75);
    EXPECT_EQ(args.optimalMode.wSourceX, 1920);
    EXPECT_EQ(args.optimalMode.wSourceY, 1080);

    // A count request naming only the asked-for path, then the details in a
    // buffer with room for every mode.
    const auto requests = machine->kmd.Logged(config::ModeListWire::kCode);
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(requests[0]->in.size(), sizeof(config::ModeListWire));
    const auto count = WireOf<config::ModeListWire>(requests[0]->in);
    EXPECT_EQ(count.flags, 1u) << "request flag";
    EXPECT_EQ(count.topology.pathCount, 2u);
    EXPECT_EQ(count.topology.paths[0].modeInfoType, config::kPathPinned) << "path 0 stays pinned";
    EXPECT_EQ(count.topology.paths[1].modeInfoType, config::kPathCountModes) << "path 1 asks for its count";
    EXPECT_EQ(count.topology.paths[1].uid, kUid1);
    const auto& details = requests[1]->in;
    // The payload grows by 144 bytes for each mode after the first. Display 1 has three modes, so
    // the size is 800 + 2 * 144 = 1088 bytes.
    EXPECT_EQ(details.size(), 800u + 2 * 144u);
    EXPECT_EQ(WireOf<config::ModeListWire>(details).topology.paths[1].modeInfoType, config::kPathListModes)
        << "path 1 asks for the details";
}

// The driver answers in place: a path count it writes into the request is
// no reason to read past the caller's paths.
TEST_F(ModesTest, ModeEnumKeepsToTheCallersPaths) {
    machine->kmd.Inject(config::ModeListWire::kCode,
                        sim::Injection{.runHandler = true, .custom = [](sim::KmdContext&, driver::ByteView p) {
                                           p.u32(offsetof(config::ModeListWire, topology)) = 3;
                                           return true;
                                       }});
    // Three paths in the array, one of them given.
    OVO_MODE_ENUM_ARGS args = EnumArgs({{kUid1, OVO_MODE_LIST_DETAILS_QUERIED},
                                        {kUid2, OVO_MODE_LIST_DETAILS_QUERIED},
                                        {kUid2, OVO_MODE_LIST_DETAILS_QUERIED}},
                                       0x0001);
    // The array really holds three paths, so following the answered count of 3 would not crash. It
    // would show in the number of requests instead: the two further paths also ask for details,
    // and each would be counted as well, giving more than the two escapes expected.
    args.systemTopology.dwNumOfPaths = 1;
    EXPECT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &args), S_OK);
    ScopedArray modes(args.pSafeModeInfo);
    EXPECT_EQ(Escapes(config::ModeListWire::kCode), 2u) << "one count request and one list, for the one path given";
}

// With two paths asking for details, each is counted in turn and the list is
// the last path's, in a buffer sized for it.
TEST_F(ModesTest, ModeEnumOfTwoDetailedPathsListsTheLast) {
    OVO_MODE_ENUM_ARGS args =
        EnumArgs({{kUid1, OVO_MODE_LIST_DETAILS_QUERIED}, {kUid2, OVO_MODE_LIST_DETAILS_QUERIED}});
    ASSERT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &args), S_OK);
    ScopedArray modes(args.pSafeModeInfo);
    EXPECT_EQ(args.dwNumOfModes, 2u);
    const auto elements = Elements<OVO_MODE_INFO>(args.pSafeModeInfo);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].wSourceX, 1280);
    EXPECT_EQ(elements[1].wSourceX, 1024);
    EXPECT_EQ(args.optimalMode.wRefreshRate, 75);

    const auto requests = machine->kmd.Logged(config::ModeListWire::kCode);
    // Two paths cost three requests: a count for path 0, a count for path 1, and a single list at
    // the end.
    ASSERT_EQ(requests.size(), 3u);
    const auto second = WireOf<config::ModeListWire>(requests[1]->in);
    EXPECT_EQ(second.topology.paths[0].modeInfoType, config::kPathListModes) << "path 0 asks for details again";
    EXPECT_EQ(second.topology.paths[1].modeInfoType, config::kPathCountModes) << "path 1 is counted";
    // Sized for the two modes of display 2 alone, 800 + 144 = 944 bytes; the three modes counted
    // for path 0 add nothing.
    EXPECT_EQ(requests[2]->in.size(), 800u + 1 * 144u);
}

// Each refusal has to happen before anything is sent and must leave the caller's array pointer as
// it was. Only the caller that still holds an array gets ErrorOccured set; the other refusals show
// in the return code alone, with the flag cleared from the 1 it starts with.
TEST_F(ModesTest, ModeEnumRefusesBeforeAnyEscape) {
    struct Case {
        const char* name;
        std::vector<CallerPath> paths;
        bool arrayAlreadySet;
        GUID guid;
        HRESULT expected;
        bool errorOccured;
    };
    const Case cases[] = {
        {"no path asks for details", {{kUid1, OVO_MODE_PINNED}, {kUid2, OVO_MODE_LIST_NUM_ONLY_QUERIED}}, false,
         OVO_GUID_MODE_ENUM, E_FAIL, false},
        {"caller still holds an array", {{kUid1, OVO_MODE_LIST_DETAILS_QUERIED}}, true, OVO_GUID_MODE_ENUM,
         E_FAIL, true},
        {"another method's GUID", {{kUid1, OVO_MODE_LIST_DETAILS_QUERIED}}, false, OVO_GUID_OPTIMAL_MODE,
         E_UNSUPPORTED_OPERATION, false},
        {"unknown GUID", {{kUid1, OVO_MODE_LIST_DETAILS_QUERIED}}, false, kWrongGuid, E_UNSUPPORTED_OPERATION, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OVO_MODE_ENUM_ARGS args = EnumArgs(c.paths);
        // The array has no elements, so the case shows that a non-null pointer alone is enough for
        // the refusal.
        SAFEARRAY* callers = c.arrayAlreadySet ? Paths({}) : nullptr;
        args.pSafeModeInfo = callers;
        args.ErrorInfo.ErrorOccured = 1;  // cleared by the argument check
        EXPECT_EQ(driver->GetModeEnumArgs(c.guid, &args), c.expected);
        EXPECT_EQ(args.ErrorInfo.ErrorOccured, c.errorOccured ? 1 : 0);
        EXPECT_EQ(args.dwNumOfModes, 0u);
        EXPECT_EQ(args.pSafeModeInfo, callers);
        EXPECT_EQ(Escapes(config::ModeListWire::kCode), 0u);
    }
    EXPECT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, nullptr), E_POINTER);
}

// The driver object keeps a mode list from each successful enumeration until FreeModeEnumArgs.
// While one is kept, a further call still succeeds and counts the modes, but hands out no array,
// so a caller has to test the pointer as well as the result.
TEST_F(ModesTest, SecondModeEnumWithoutFreeGivesTheCountOnly) {
    OVO_MODE_ENUM_ARGS first = EnumArgs({{kUid1, OVO_MODE_LIST_DETAILS_QUERIED}});
    ASSERT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &first), S_OK);
    ScopedArray kept(first.pSafeModeInfo);

    OVO_MODE_ENUM_ARGS second = EnumArgs({{kUid2, OVO_MODE_LIST_DETAILS_QUERIED}});
    EXPECT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &second), S_OK);
    EXPECT_EQ(second.dwNumOfModes, 2u);
    EXPECT_EQ(second.pSafeModeInfo, nullptr);

    // The array from the first call is still held by the test and is destroyed at scope end. That
    // works only because the driver frees a list of its own here, not the one it handed out.
    EXPECT_EQ(driver->FreeModeEnumArgs(), S_OK);
    EXPECT_EQ(ctx().config().modeList, nullptr);
    OVO_MODE_ENUM_ARGS third = EnumArgs({{kUid2, OVO_MODE_LIST_DETAILS_QUERIED}});
    EXPECT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &third), S_OK);
    ScopedArray again(third.pSafeModeInfo);
    EXPECT_EQ(Elements<OVO_MODE_INFO>(third.pSafeModeInfo).size(), 2u);
    EXPECT_EQ(driver->FreeModeEnumArgs(), S_OK);
    EXPECT_EQ(driver->FreeModeEnumArgs(), S_OK) << "nothing kept";
}

TEST_F(ModesTest, ModeEnumReportsTheDriversFlag) {
    struct Case {
        std::uint32_t answered;
        ULONG callers;
        ULONG expected;
    };
    // Only the bit of value 2 is taken from the answer. An answer of 3 gives 3 & 2 = 2 and
    // replaces the caller's 7, while 0 and 1 lack the bit and leave the caller's value, 7 or 0, as
    // it was.
    for (const Case& c : {Case{2, 7, 2}, Case{3, 7, 2}, Case{0, 7, 7}, Case{1, 0, 0}}) {
        SCOPED_TRACE(c.answered);
        machine->driverModel.modes.listFlags = c.answered;
        OVO_MODE_ENUM_ARGS args = EnumArgs({{kUid1, OVO_MODE_LIST_DETAILS_QUERIED}});
        args.dwFlags = c.callers;
        ASSERT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &args), S_OK);
        ScopedArray modes(args.pSafeModeInfo);
        EXPECT_EQ(args.dwFlags, c.expected);
        // Empties the kept list, without which the next case would get a count and no array.
        driver->FreeModeEnumArgs();
    }
}

TEST_F(ModesTest, ModeEnumSendsTheCollageLayoutOfTheMode) {
    struct Case {
        ULONG opMode;
        std::uint32_t layout;
    };
    // The operating mode decides the layout, not the caller: 0x0100 and 0x0400 give 1, 0x0200 and
    // 0x0800 give 2, anything outside the collage modes, here 0x0004, gives 0.
    for (const Case& c : {Case{0x0100, 1}, Case{0x0400, 1}, Case{0x0200, 2}, Case{0x0800, 2}, Case{0x0004, 0}}) {
        SCOPED_TRACE(c.opMode);
        machine->kmd.log.clear();
        OVO_MODE_ENUM_ARGS args = EnumArgs({{kUid1, OVO_MODE_LIST_DETAILS_QUERIED}}, c.opMode);
        // The caller's 2 has to give way where the mode says otherwise, for example to 1 for
        // 0x0100. The bezel value of 9 shows whether the rest of the record was kept or cleared.
        args.systemTopology.collageConfig.dwCollageLayout = 2;
        args.systemTopology.collageConfig.bezelValues[0].lBezelX = 9;
        ASSERT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &args), S_OK);
        ScopedArray modes(args.pSafeModeInfo);
        driver->FreeModeEnumArgs();
        EXPECT_EQ(args.systemTopology.collageConfig.dwCollageLayout, c.layout);
        // Outside the collage modes the caller's whole collage record is cleared.
        EXPECT_EQ(args.systemTopology.collageConfig.bezelValues[0].lBezelX, c.layout == 0 ? 0 : 9);
        const auto& request = machine->kmd.Logged(config::ModeListWire::kCode).at(0)->in;
        EXPECT_EQ(WireOf<config::ModeListWire>(request).topology.collageLayout, c.layout);
    }
}

// Whatever goes wrong on the driver's side, the caller sees E_FAIL, the error flag and no array.
// The escape count shows how far the call got: one when the count request already decides it, two
// when the details request fails.
TEST_F(ModesTest, ModeEnumFailuresOfTheDriver) {
    struct Case {
        const char* name;
        std::function<void(sim::Kmd&)> script;
        std::size_t escapes;
    };
    const Case cases[] = {
        {"count request fails", [](sim::Kmd& kmd) { kmd.FailEscape(config::ModeListWire::kCode, 1); }, 1},
        {"no modes", [](sim::Kmd& kmd) {
             kmd.Inject(config::ModeListWire::kCode, {.runHandler = true, .times = 1,
                                                  .custom = [](sim::KmdContext&, driver::ByteView p) {
                                                      p.u32(offsetof(config::ModeListWire, count)) = 0;
                                                      p.u32(offsetof(config::ModeListWire, status)) = 0x77;
                                                      return true;
                                                  }});
         }, 1},
        {"absurd count", [](sim::Kmd& kmd) {
             kmd.Inject(config::ModeListWire::kCode, {.runHandler = true, .times = 1,
                                                  .custom = [](sim::KmdContext&, driver::ByteView p) {
                                                      // At 144 bytes a mode this count would ask for a
                                                      // buffer of about 618 GB, so the call has to stop
                                                      // before it sizes one. The single expected escape
                                                      // proves that no details request followed.
                                                      p.u32(offsetof(config::ModeListWire, count)) = 0xFFFFFFFF;
                                                      p.u32(offsetof(config::ModeListWire, status)) = 0x77;
                                                      return true;
                                                  }});
         }, 1},
        {"details request fails", [](sim::Kmd& kmd) {
             kmd.Inject(config::ModeListWire::kCode, {.runHandler = true, .times = -1,
                                                  .custom = [](sim::KmdContext&, driver::ByteView p) {
                                                      // Tells the two requests apart by length. The count
                                                      // request is exactly the fixed struct and passes;
                                                      // the details request for three modes is longer,
                                                      // gets false and fails.
                                                      return p.size() == sizeof(config::ModeListWire);
                                                  }});
         }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Injections and log carry over from one case to the next unless cleared, and would then
        // upset both the outcome and the escape count.
        machine->kmd.ClearInjections();
        machine->kmd.log.clear();
        c.script(machine->kmd);
        OVO_MODE_ENUM_ARGS args = EnumArgs({{kUid1, OVO_MODE_LIST_DETAILS_QUERIED}});
        EXPECT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &args), E_FAIL);
        EXPECT_EQ(args.ErrorInfo.ErrorOccured, 1);
        EXPECT_EQ(args.pSafeModeInfo, nullptr);
        // A failed call keeps no list, which is also why this loop needs no FreeModeEnumArgs
        // between cases.
        EXPECT_EQ(ctx().config().modeList, nullptr);
        EXPECT_EQ(Escapes(config::ModeListWire::kCode), c.escapes);
        // Only the two hooks that write 0x77 into the status have something to pass on. The failed
        // count request sets no status, and the details case is left out by its two escapes.
        if (c.escapes == 1 && std::string(c.name) != "count request fails") {
            EXPECT_EQ(args.dwError, 0x77u);
        }
    }
}

TEST_F(ModesTest, ModeEnumTakesNoMoreModesThanItsBufferHolds) {
    // The details answer claims far more modes than were announced.
    machine->kmd.Inject(config::ModeListWire::kCode,
                        {.runHandler = true, .custom = [](sim::KmdContext&, driver::ByteView p) {
                             // The count request is left alone, so three modes are announced and
                             // the buffer is made for three. Believing the 100000 in the second
                             // answer would read far past its end.
                             if (p.size() > sizeof(config::ModeListWire)) p.u32(offsetof(config::ModeListWire, count)) = 100000;
                             return true;
                         }});
    OVO_MODE_ENUM_ARGS args = EnumArgs({{kUid1, OVO_MODE_LIST_DETAILS_QUERIED}});
    ASSERT_EQ(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &args), S_OK);
    ScopedArray modes(args.pSafeModeInfo);
    EXPECT_EQ(args.dwNumOfModes, 3u);
    EXPECT_EQ(Elements<OVO_MODE_INFO>(args.pSafeModeInfo).size(), 3u);
}

TEST_F(ModesTest, HostileCallerRecordsAreRefused) {
    // Both structured methods that read a caller's path list: too many paths
    // for the array, more paths than the driver's record holds, an array of
    // another element type.
    platform::RecordInfoRef info;
    // Both odd arrays have more elements than the one path claimed, 4 and 64, so their element
    // type is the only thing left to refuse them for.
    ASSERT_EQ(info.Load(GUID_OVO_MODE_INFO, platform::kLocaleNeutral), S_OK);
    ScopedArray wrongRecords(platform::CreateRecordArray(info.get(), 4));
    ScopedArray numbers(SafeArrayCreateVector(VT_UI4, 0, 64));
    struct Case {
        const char* name;
        ULONG paths;
        SAFEARRAY* array;
    };
    // The second case has an array of four that matches its count, so it fails on the three
    // records the driver's topology can hold and not on the array's length.
    const Case cases[] = {
        {"count beyond the array", 3, Paths({{kUid1, OVO_MODE_LIST_DETAILS_QUERIED}})},
        {"four paths", 4,
         Paths({{kUid1, OVO_MODE_LIST_DETAILS_QUERIED}, {kUid2, OVO_MODE_PINNED}, {kUid2, OVO_MODE_PINNED},
                {kUid2, OVO_MODE_PINNED}})},
        {"records of another type", 1, wrongRecords.array},
        {"numbers", 1, numbers.array},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine->kmd.log.clear();
        OVO_MODE_ENUM_ARGS enumArgs{};
        enumArgs.systemTopology.dwNumOfPaths = c.paths;
        enumArgs.systemTopology.pSafePathInfo = c.array;
        EXPECT_TRUE(FAILED(driver->GetModeEnumArgs(OVO_GUID_MODE_ENUM, &enumArgs)));
        EXPECT_EQ(enumArgs.ErrorInfo.ErrorOccured, 1);

        OVO_VAL_ADV_CFG_MODE_ARGS validate{};
        validate.operation = OVO_VALIDATE_CFG;
        validate.systemTopology.dwNumOfPaths = c.paths;
        validate.systemTopology.pSafePathInfo = c.array;
        OVO_TOPOLOGY out{};
        ULONG result = 0;
        SAFEARRAY* errors = nullptr;
        EXPECT_TRUE(FAILED(driver->ValidateOrAdviseCfgModeArgs(OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE, &validate,
                                                                &out, &result, &errors)));
        EXPECT_EQ(validate.ErrorInfo.ErrorOccured, 1);
        EXPECT_EQ(errors, nullptr);

        OVO_GET_CURRCONFIG_ARGS optimal{};
        optimal.systemTopology.dwNumOfPaths = c.paths;
        optimal.systemTopology.pSafePathInfo = c.array;
        EXPECT_TRUE(FAILED(driver->GetOptimalMode(OVO_GUID_OPTIMAL_MODE, &optimal)));
        EXPECT_EQ(optimal.ErrorInfo.ErrorOccured, 1);
        // The optimal-mode call replaces this pointer when it succeeds; on refusal the caller must
        // get its own array back.
        EXPECT_EQ(optimal.systemTopology.pSafePathInfo, c.array);

        // The whole log is checked, not one code, so none of the three calls may have sent
        // anything at all.
        EXPECT_TRUE(machine->kmd.log.empty());
    }
}

// ---------------------------------------------------------------------------
// ValidateOrAdviseCfgModeArgs

class ValidateTest : public ModesTest {
protected:
    // The operating mode follows the number of paths: 0x0010 for three, 0x0008 for any other
    // number.
    OVO_VAL_ADV_CFG_MODE_ARGS Args(OVO_VAL_ADV_CFG_MODE_OPERATION operation, const std::vector<CallerPath>& given) {
        OVO_VAL_ADV_CFG_MODE_ARGS args{};
        args.operation = operation;
        args.systemTopology.dwNumOfPaths = static_cast<ULONG>(given.size());
        args.systemTopology.dwOpMode = given.size() == 3 ? 0x0010 : 0x0008;
        args.systemTopology.pSafePathInfo = Paths(given);
        return args;
    }
    // Display 2 appears twice, and the third path alone has 800x600, so it can be recognised in
    // the answer.
    std::vector<CallerPath> ThreePaths() const {
        return {{kUid1, OVO_MODE_PINNED}, {kUid2, OVO_MODE_PINNED}, {kUid2, OVO_MODE_PINNED, 800, 600}};
    }
};

TEST_F(ValidateTest, PassesTheDriversVerdictThrough) {
    machine->driverModel.modes.validate[OVO_VALIDATE_CFG] = {.result = 0x00800000, .pathResults = {1, 1, 0}};
    OVO_VAL_ADV_CFG_MODE_ARGS args = Args(OVO_VALIDATE_CFG, ThreePaths());
    // The bytes all differ, so the payload shows which ones are sent. Of 0x12345678 only 0x5678
    // goes out. Of the three validate errors the first goes whole and the second as its low half,
    // 0xB3B4, which makes 4 + 2 = 6 bytes; the third is not sent.
    args.dwError = 0x12345678;
    args.dwValidateError[0] = 0xA1A2A3A4;
    args.dwValidateError[1] = 0xB1B2B3B4;
    args.dwValidateError[2] = 0xC1C2C3C4;
    OVO_TOPOLOGY out{};
    ULONG result = 0;
    SAFEARRAY* errors = nullptr;
    ASSERT_EQ(driver->ValidateOrAdviseCfgModeArgs(OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE, &args, &out, &result,
                                                  &errors),
              S_OK);
    ScopedArray outPaths(out.pSafePathInfo);
    ScopedArray errorArray(errors);

    EXPECT_EQ(result, 0x00800000u);
    EXPECT_EQ(Elements<ULONG>(errors), (std::vector<ULONG>{1, 1, 0}));
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(errors, &vt), S_OK);
    EXPECT_EQ(vt, VT_UI4);
    // An array that is still locked cannot be destroyed, so a leftover lock would make the caller
    // leak it.
    EXPECT_EQ(errors->cLocks, 0u) << "handed out unlocked";
    const auto paths = Elements<OVO_PATH_INFO>(out.pSafePathInfo);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[2].modeInfo.wSourceX, 800);
    EXPECT_EQ(out.dwNumOfPaths, 0u) << "only the path list of the out record is written";
    // The object keeps the full topology, count included, although the caller's out record gets
    // just the path list.
    EXPECT_EQ(ctx().config().optimalModeTopology.dwNumOfPaths, 3u);

    const auto requests = machine->kmd.Logged(config::ValidateAdviseWire::kCode);
    ASSERT_EQ(requests.size(), 1u);
    const auto& in = requests[0]->in;
    // Checked byte by byte against the payload's table.
    ASSERT_EQ(in.size(), 520u);
    driver::ByteView request(const_cast<std::uint8_t*>(in.data()), in.size());
    EXPECT_EQ(request.u32(4), 0x5678u) << "low half of dwError";
    EXPECT_EQ(request.u32(8), 1u);
    EXPECT_EQ(request.u32(12), 0xA1A2A3A4u);
    EXPECT_EQ(request.u32(16), 0x0000B3B4u) << "six bytes of dwValidateError";
    EXPECT_EQ(request.u32(20), 0u);
    EXPECT_EQ(request.u32(24), 3u);

    EXPECT_EQ(driver->FreeOptimalMode(), S_OK);
    EXPECT_EQ(ctx().config().optimalMode, nullptr);
}

TEST_F(ValidateTest, AdviceComesBackInTheOutRecord) {
    // The caller's paths are 1024x768 at 60 Hz, so a width of 1600 or a rate of 50 in the result
    // can only come from the advice.
    machine->driverModel.modes.validate[OVO_ADVISE_MODE] = {
        .result = 1, .pathResults = {1, 1, 1}, .advisedModes = {Mode(1600, 900, 60), Mode(1280, 720, 50)}};
    OVO_VAL_ADV_CFG_MODE_ARGS args = Args(OVO_ADVISE_MODE, {{kUid1, OVO_MODE_PINNED}, {kUid2, OVO_MODE_PINNED}});
    OVO_TOPOLOGY out{};
    ULONG result = 0;
    SAFEARRAY* errors = nullptr;
    ASSERT_EQ(driver->ValidateOrAdviseCfgModeArgs(OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE, &args, &out, &result,
                                                  &errors),
              S_OK);
    ScopedArray outPaths(out.pSafePathInfo);
    ScopedArray errorArray(errors);
    const auto paths = Elements<OVO_PATH_INFO>(out.pSafePathInfo);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].modeInfo.wSourceX, 1600);
    EXPECT_EQ(paths[1].modeInfo.wRefreshRate, 50);
    EXPECT_EQ(Elements<ULONG>(errors).size(), 2u);
    // The caller's own copy: freeing the object's slot leaves it intact.
    EXPECT_NE(out.pSafePathInfo, ctx().config().optimalMode);
}

// A bad operation sets ErrorOccured as well as failing, while a wrong GUID and a missing path list
// show in the return code alone. The table keeps the operation as an int so that it can hold
// values such as 0 and 5, which are refused.
TEST_F(ValidateTest, RefusesBeforeSending) {
    struct Case {
        const char* name;
        int operation;
        bool pathList;
        GUID guid;
        HRESULT expected;
        bool errorOccured;
    };
    const Case cases[] = {
        {"operation 0", 0, true, OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE, E_FAIL, true},
        {"operation 5", 5, true, OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE, E_FAIL, true},
        {"wrong GUID", 1, true, OVO_GUID_MODE_ENUM, E_UNSUPPORTED_OPERATION, false},
        {"no path list", 3, false, OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE, E_FAIL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OVO_VAL_ADV_CFG_MODE_ARGS args = Args(static_cast<OVO_VAL_ADV_CFG_MODE_OPERATION>(c.operation),
                                              {{kUid1, OVO_MODE_PINNED}});
        if (!c.pathList) args.systemTopology.pSafePathInfo = nullptr;
        OVO_TOPOLOGY out{};
        // A marker value: finding it unchanged shows that a refused call does not write its
        // outputs.
        ULONG result = 0xFEED;
        SAFEARRAY* errors = nullptr;
        EXPECT_EQ(driver->ValidateOrAdviseCfgModeArgs(c.guid, &args, &out, &result, &errors), c.expected);
        EXPECT_EQ(args.ErrorInfo.ErrorOccured, c.errorOccured ? 1 : 0);
        EXPECT_EQ(result, 0xFEEDu);
        EXPECT_EQ(errors, nullptr);
        EXPECT_EQ(out.pSafePathInfo, nullptr);
        EXPECT_EQ(Escapes(config::ValidateAdviseWire::kCode), 0u);
    }
    EXPECT_EQ(driver->ValidateOrAdviseCfgModeArgs(OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE, nullptr, nullptr,
                                                  nullptr, nullptr),
              E_POINTER);
}

TEST_F(ValidateTest, AnswersWithoutPathsOrWithTooManyStayInBounds) {
    struct Case {
        std::uint32_t answeredPaths;
        std::size_t expected;
        HRESULT hr;
    };
    // A path count beyond the driver's three records is a broken answer: no
    // paths at all rather than three of unknown worth, and a failure the
    // caller can see.
    for (const Case& c : {Case{0, 0, S_OK}, Case{2, 2, S_OK}, Case{0xFFFFFFFF, 0, E_FAIL}, Case{7, 0, E_FAIL}}) {
        SCOPED_TRACE(c.answeredPaths);
        // The caller gives one path throughout, so the case answering 2 shows that both arrays
        // take their length from the answer and not from the request.
        machine->driverModel.modes.validate[OVO_VALIDATE_MODE] = {.result = 1, .pathCount = c.answeredPaths};
        OVO_VAL_ADV_CFG_MODE_ARGS args = Args(OVO_VALIDATE_MODE, {{kUid1, OVO_MODE_PINNED}});
        OVO_TOPOLOGY out{};
        ULONG result = 0;
        SAFEARRAY* errors = nullptr;
        EXPECT_EQ(driver->ValidateOrAdviseCfgModeArgs(OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE, &args, &out,
                                                      &result, &errors),
                  c.hr);
        EXPECT_EQ(args.ErrorInfo.ErrorOccured, FAILED(c.hr) ? 1 : 0);
        ScopedArray outPaths(out.pSafePathInfo);
        ScopedArray errorArray(errors);
        // Elements gives the same for null and for an empty array, so for zero paths this leaves
        // open which of the two the path list is. The error array is held to null below.
        EXPECT_EQ(Elements<OVO_PATH_INFO>(out.pSafePathInfo).size(), c.expected);
        EXPECT_EQ(Elements<ULONG>(errors).size(), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(errors, nullptr) << "nothing stored for zero paths";
        }
    }
}

TEST_F(ValidateTest, TransportFailureIsTheResult) {
    machine->kmd.FailEscape(config::ValidateAdviseWire::kCode);
    OVO_VAL_ADV_CFG_MODE_ARGS args = Args(OVO_VALIDATE_CFG, {{kUid1, OVO_MODE_PINNED}});
    OVO_TOPOLOGY out{};
    ULONG result = 0;
    SAFEARRAY* errors = nullptr;
    EXPECT_EQ(driver->ValidateOrAdviseCfgModeArgs(OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE, &args, &out, &result,
                                                  &errors),
              E_FAIL);
    // The test does not fix whether arrays come back with a failure, so it wraps both and destroys
    // whatever is there.
    ScopedArray outPaths(out.pSafePathInfo);
    ScopedArray errorArray(errors);
    EXPECT_EQ(args.ErrorInfo.ErrorOccured, 1);
}

// ---------------------------------------------------------------------------
// GetOptimalMode

TEST_F(ModesTest, OptimalModeIsTheFixedModeForPathsAskingForIt) {
    OVO_GET_CURRCONFIG_ARGS args{};
    args.systemTopology.dwNumOfPaths = 2;
    args.systemTopology.dwOpMode = 0x0008;
    // Only the first path asks for its preferred mode. The second is pinned at 1280x1024 and has
    // to come back with its own values.
    SAFEARRAY* callers = Paths({{kUid1, OVO_MODE_INFO_PREF_MODE_QUERIED}, {kUid2, OVO_MODE_PINNED, 1280, 1024}});
    args.systemTopology.pSafePathInfo = callers;
    ASSERT_EQ(driver->GetOptimalMode(OVO_GUID_OPTIMAL_MODE, &args), S_OK);
    // The call swaps the path list in the caller's record for a new one. This has to hold before
    // the next line takes ownership, since the fixture already owns the original and would destroy
    // it a second time.
    ASSERT_NE(args.systemTopology.pSafePathInfo, callers);
    ScopedArray answer(args.systemTopology.pSafePathInfo);

    const auto paths = Elements<OVO_PATH_INFO>(args.systemTopology.pSafePathInfo);
    ASSERT_EQ(paths.size(), 2u);
    const OVO_MODE_INFO& optimal = paths[0].modeInfo;
    // 1600x1200 is in neither display's mode list, so the answer cannot have been picked from the
    // modelled modes.
    EXPECT_EQ(optimal.wSourceX, 1600);
    EXPECT_EQ(optimal.wSourceY, 1200);
    EXPECT_EQ(optimal.wRefreshRate, 75);
    EXPECT_EQ(optimal.wColorBPP, 12);
    EXPECT_EQ(optimal.wRotation, 15);
    EXPECT_EQ(optimal.bIsProgressive, OVO_PROGRESSIVE);
    EXPECT_EQ(optimal.systemCompensation.stCompensationCaps.wCompensation, 12);
    EXPECT_EQ(optimal.systemCompensation.stCurrentCompensation.wCustomX, 14);
    EXPECT_EQ(optimal.stPreferredCompensation.wCustomY, 10);
    EXPECT_EQ(paths[1].modeInfo.wSourceX, 1280);
    EXPECT_EQ(paths[1].modeInfo.wSourceY, 1024);
    EXPECT_EQ(paths[1].modeInfo.wRefreshRate, 60);
    EXPECT_EQ(args.ErrorInfo.ErrorOccured, 0);
    // The service answers this one itself.
    EXPECT_EQ(Escapes(config::OptimalModeWire::kCode), 0u);
    EXPECT_EQ(driver->FreeOptimalMode(), S_OK);
}

TEST_F(ModesTest, OptimalModeArgumentRules) {
    EXPECT_EQ(driver->GetOptimalMode(OVO_GUID_OPTIMAL_MODE, nullptr), E_POINTER);

    OVO_GET_CURRCONFIG_ARGS wrongGuid{};
    wrongGuid.systemTopology.dwNumOfPaths = 1;
    SAFEARRAY* callers = Paths({{kUid1, OVO_MODE_INFO_PREF_MODE_QUERIED}});
    wrongGuid.systemTopology.pSafePathInfo = callers;
    EXPECT_EQ(driver->GetOptimalMode(OVO_GUID_MODE_ENUM, &wrongGuid), E_UNSUPPORTED_OPERATION);
    // Unlike the enumeration and validation calls, this one sets ErrorOccured for a wrong GUID
    // too.
    EXPECT_EQ(wrongGuid.ErrorInfo.ErrorOccured, 1);
    EXPECT_EQ(wrongGuid.systemTopology.pSafePathInfo, callers);
    EXPECT_EQ(ctx().config().optimalMode, nullptr);

    // No paths: reported in the header, and an empty path list comes back.
    OVO_GET_CURRCONFIG_ARGS empty{};
    // Success and the error flag come together here, so a caller that looks at the return code
    // alone would miss that it gave no paths.
    EXPECT_EQ(driver->GetOptimalMode(OVO_GUID_OPTIMAL_MODE, &empty), S_OK);
    ScopedArray answer(empty.systemTopology.pSafePathInfo);
    EXPECT_EQ(empty.ErrorInfo.ErrorOccured, 1);
    EXPECT_TRUE(Elements<OVO_PATH_INFO>(empty.systemTopology.pSafePathInfo).empty());
}

}  // namespace
}  // namespace kelp::testing
