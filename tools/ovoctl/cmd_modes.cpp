// modes DISPLAY: the modes the driver lists for one display in the current
// arrangement, with its optimal mode (GetModeEnumArgs); the list marks the
// optimal mode and the display's current one.
#include "platform/record_arrays.h"
#include "kelpdev/operations.h"
#include "platform/ole.h"
#include "tools/ovoctl/cmd_modes.h"
#include "tools/ovoctl/cmd_modes_lists.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/ovoctl.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {

// Destroys a SAFEARRAY the service handed out.
struct OwnedArray {
    // Null means nothing is owned, so the destructor skips the destroy call. That covers a service
    // that handed out no array.
    SAFEARRAY* array = nullptr;
    OwnedArray() = default;
    // Copying is barred because two owners of one pointer would each destroy the same array.
    OwnedArray(const OwnedArray&) = delete;
    OwnedArray& operator=(const OwnedArray&) = delete;
    ~OwnedArray() {
        if (array != nullptr) SafeArrayDestroy(array);
    }
};

// A value other than OVO_INTERLACED reads as progressive; there is no third answer.
const char* ScanText(int order) { return order == OVO_INTERLACED ? "interlaced" : "progressive"; }

// The same mode: resolution, refresh rate, colour format and scan order.
bool SameMode(const OVO_MODE_INFO& a, const OVO_MODE_INFO& b) {
    // Rotation and scaling are left out of the comparison, so records that differ only in those
    // count as one mode, and several rows of a list can carry the same mark.
    return a.wSourceX == b.wSourceX && a.wSourceY == b.wSourceY && a.wRefreshRate == b.wRefreshRate &&
           a.wColorBPP == b.wColorBPP && a.bIsProgressive == b.bIsProgressive;
}

// The mode records carry the driver's colour-format code; people read bits
// per pixel.
unsigned BitsOf(const OVO_MODE_INFO& mode) { return BitsPerPixelOfFormat(mode.wColorBPP); }

nlohmann::json ModeJson(const OVO_MODE_INFO& mode) {
    return {{"width", mode.wSourceX},
            {"height", mode.wSourceY},
            {"refresh", mode.wRefreshRate},
            {"colorFormat", mode.wColorBPP},
            {"bits", BitsOf(mode)},
            {"rotation", mode.wRotation},
            {"scan", ScanText(mode.bIsProgressive)},
            {"scalingCaps", mode.systemCompensation.stCompensationCaps.wCompensation},
            {"scaling", mode.systemCompensation.stCurrentCompensation.wCompensation},
            {"preferredScaling", mode.stPreferredCompensation.wCompensation}};
}

// The scan column is padded only when a note follows, so rows without one end without trailing
// blanks. The width of 11 is the length of "progressive", which keeps the notes aligned.
void PrintMode(Report& report, const char* label, const OVO_MODE_INFO& mode, const std::string& note = {}) {
    report.Printf("%-8s %5u %6u %7u %4u %8u  ", label, mode.wSourceX, mode.wSourceY, mode.wRefreshRate, BitsOf(mode),
                  mode.wRotation);
    if (note.empty()) {
        report.Printf("%s\n", ScanText(mode.bIsProgressive));
    } else {
        report.Printf("%-11s %s\n", ScanText(mode.bIsProgressive), note.c_str());
    }
}

// The current arrangement with `display` asking for its mode list; a
// display outside it is asked about on its own.
bool BuildTopology(IOVODriver& driver, const DisplayRef& display, OVO_TOPOLOGY* topology, OwnedArray* paths,
                   std::optional<OVO_MODE_INFO>* currentMode) {
    OVO_GET_CURRCONFIG_ARGS current{};
    const HRESULT hr = driver.GetCurrentSystemConfig(OVO_GUID_CURRENT_SYSTEM_CONFIG, &current);
    driver.FreePathInfo();
    // Ownership is taken before the result is checked, so an array that came with a failed call is
    // destroyed too.
    paths->array = current.systemTopology.pSafePathInfo;
    bool found = false;
    if (SUCCEEDED(hr) && paths->array != nullptr) {
        platform::ArrayData data(paths->array);
        auto* info = static_cast<OVO_PATH_INFO*>(data.data());
        // The loop is bounded by both the stated path count and the array's real length. With 3
        // paths stated and 2 elements present, it visits 2.
        const ULONG count = info != nullptr ? std::min<ULONG>(current.systemTopology.dwNumOfPaths,
                                                               paths->array->rgsabound[0].cElements)
                                            : 0;
        for (ULONG i = 0; i < count; ++i) {
            const bool wanted = info[i].dwTargetId == display.bit;
            // Only the wanted display is asked for its list; the other paths are pinned to the
            // modes they have.
            info[i].eModeInfoType = wanted ? OVO_MODE_LIST_DETAILS_QUERIED : OVO_MODE_PINNED;
            // This is the one place the current mode is set, so it stays empty for a display
            // outside the arrangement.
            if (wanted) *currentMode = info[i].modeInfo;
            found = found || wanted;
        }
    }
    // The topology handed back still points at the array held by `paths`, so the caller must keep
    // `paths` alive until the driver has been asked.
    if (found) {
        *topology = current.systemTopology;
        return true;
    }
    // The array without the display is given up before its pointer is replaced, or it would leak.
    // Clearing the pointer keeps the owner from destroying it a second time if the record load
    // below fails.
    if (paths->array != nullptr) SafeArrayDestroy(paths->array);
    paths->array = nullptr;
    platform::RecordInfoRef record;
    if (FAILED(record.Load(GUID_OVO_PATH_INFO, platform::kLocaleNeutral))) return false;
    paths->array = platform::CreateRecordArray(record.get(), 1);
    platform::ArrayData data(paths->array);
    auto* info = static_cast<OVO_PATH_INFO*>(data.data());
    if (info == nullptr) return false;
    *info = OVO_PATH_INFO{};
    // The display stands alone in this topology, so it is made the primary one and is the path
    // whose list is queried.
    info->dwTargetId = display.bit;
    info->eImpOrdinal = OVO_Primary;
    info->eModeInfoType = OVO_MODE_LIST_DETAILS_QUERIED;
    *topology = OVO_TOPOLOGY{};
    topology->dwNumOfPaths = 1;
    topology->dwOpMode = 0x0001;
    // The topology only borrows the array; `paths` remains its owner on this route as well.
    topology->pSafePathInfo = paths->array;
    return true;
}

// GetModeEnumArgs for `display` in the current arrangement: its answer,
// the modes of its list and the display's current mode. False when no
// topology could be built to ask with.
struct ModeEnumAnswer {
    // Starts as a failure, so an answer that was never filled in can't pass for a success.
    HRESULT hr = E_FAIL;
    OVO_MODE_ENUM_ARGS request{};
    std::optional<OVO_MODE_INFO> current;
    std::vector<OVO_MODE_INFO> modes;
    bool listed = false;  // the service handed out a readable array
};

// True means only that the driver was asked. Whether it agreed is in `hr`, and whether a list
// could be read is in `listed`, so callers have to look at those too.
bool EnumerateModes(IOVODriver& driver, const DisplayRef& display, ModeEnumAnswer* answer) {
    OwnedArray paths;
    if (!BuildTopology(driver, display, &answer->request.systemTopology, &paths, &answer->current)) return false;
    answer->hr = driver.GetModeEnumArgs(OVO_GUID_MODE_ENUM, &answer->request);
    OwnedArray list;
    // The list gets its owner at once, whatever the result, so each return below releases it.
    list.array = answer->request.pSafeModeInfo;
    driver.FreeModeEnumArgs();
    // Both arrays go with this call; the answer keeps no pointer to them.
    answer->request.pSafeModeInfo = nullptr;
    answer->request.systemTopology.pSafePathInfo = nullptr;
    // No array is still an answer: `modes` stays empty and `listed` stays false, while the result
    // and the optimal mode remain for the caller.
    if (list.array == nullptr) return true;
    // Declared after `list`, so this accessor is destroyed before the array it reads.
    platform::ArrayData data(list.array);
    if (const auto* first = static_cast<const OVO_MODE_INFO*>(data.data())) {
        // The length comes from the array itself and not from dwNumOfModes, so a wrong count can't
        // lead the copy past the end. The records are copied because the array dies with this
        // function.
        answer->modes.assign(first, first + list.array->rgsabound[0].cElements);
        answer->listed = true;
    }
    return true;
}

}  // namespace

// Stricter than RunModes: a failed call, an unreadable list or an empty one all give false. With
// an empty list both outputs have already been overwritten, so callers should go by the return
// value.
bool OfferedModes(IOVODriver& driver, const DisplayRef& display, std::vector<OVO_MODE_INFO>* modes,
                  OVO_MODE_INFO* optimal) {
    ModeEnumAnswer answer;
    if (!EnumerateModes(driver, display, &answer) || FAILED(answer.hr) || !answer.listed) return false;
    *modes = std::move(answer.modes);
    *optimal = answer.request.optimalMode;
    return !modes->empty();
}

Report RunModes(Context& context, const ModesArgs& args) {
    Session& session = context.session();
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(session));
    // With --all the work goes to ModeListRows before any mode enumeration is requested here.
    if (args.all) return ModeListRows(context, display);
    ModeEnumAnswer answer;
    if (!EnumerateModes(session.driver(), display, &answer)) {
        throw std::runtime_error("could not build a topology for display " + args.display);
    }
    const HRESULT hr = answer.hr;
    const OVO_MODE_ENUM_ARGS& request = answer.request;
    const std::optional<OVO_MODE_INFO>& current = answer.current;
    const std::vector<OVO_MODE_INFO>& list = answer.modes;
    const Outcome outcome = OutcomeOfHeader(hr, request.ErrorInfo);

    Report report;
    report.json = {{"display", DisplayJson(display)},
                   {"hresult", static_cast<std::uint32_t>(hr)},
                   {"hresultName", HresultName(hr)},
                   {"header", HeaderJson(outcome.header)},
                   {"driverStatus", request.dwError},
                   {"count", request.dwNumOfModes},
                   {"flags", request.dwFlags}};
    // JSON null stands for a mode that isn't known: the optimal one after a failed call, the
    // current one when the display is outside the arrangement.
    report.json["optimal"] = SUCCEEDED(hr) ? ModeJson(request.optimalMode) : nlohmann::json();
    report.json["current"] = current ? ModeJson(*current) : nlohmann::json();
    report.json["modes"] = nlohmann::json::array();
    for (const OVO_MODE_INFO& mode : list) {
        nlohmann::json entry = ModeJson(mode);
        entry["optimal"] = SameMode(mode, request.optimalMode);
        entry["current"] = current.has_value() && SameMode(mode, *current);
        report.json["modes"].push_back(std::move(entry));
    }
    report.Printf("Display %zu (bit %s, uid %s): %s\n", display.index, Hex32(display.bit).c_str(),
                  Hex32(display.uid).c_str(), HresultText(hr).c_str());
    // The JSON is complete by this point, so a failed call still reports its result and header
    // there; only the text table is replaced by a status line.
    if (FAILED(hr)) {
        report.Printf("  ErrorOccured %d  driver status 0x%08X  modes %u\n", outcome.header.ErrorOccured,
                      static_cast<unsigned>(request.dwError), static_cast<unsigned>(request.dwNumOfModes));
        report.exit = Exit::Failed;
        return report;
    }
    // The column widths repeat those in PrintMode, so a change to one needs the same change in the
    // other.
    report.Printf("%-8s %5s %6s %7s %4s %8s  %s\n", "", "WIDTH", "HEIGHT", "REFRESH", "BITS", "ROTATION", "SCAN");
    PrintMode(report, "optimal", request.optimalMode);
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string note;
        if (SameMode(list[i], request.optimalMode)) note = "optimal";
        // A mode that is both gets "optimal, current"; one that is only in use gets "current".
        if (current && SameMode(list[i], *current)) note += note.empty() ? "current" : ", current";
        PrintMode(report, std::to_string(i).c_str(), list[i], note);
    }
    // This is the driver's own count, which can differ from the number of rows above, since those
    // follow the array's length.
    report.Printf("%u modes, flags %u\n", static_cast<unsigned>(request.dwNumOfModes),
                  static_cast<unsigned>(request.dwFlags));
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    // The options are written when the command line is parsed and read when the command runs, both
    // after Setup has returned. The lambda's copy of the shared pointer keeps them alive until
    // then.
    auto args = std::make_shared<ModesArgs>();
    CLI::App* modes = app.add_subcommand("modes", "list the modes the driver offers one display, with its optimal mode");
    modes->add_option("DISPLAY", args->display, kDisplayArgHelp)->required();
    modes->add_flag("--all", args->all,
                    "the lists of the mode-list rows (11, 37, 75) in the current arrangement, as the service filters "
                    "them");
    Bind(modes, context, [&context, args] { return RunModes(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "modes");

}  // namespace kelp::ovoctl
