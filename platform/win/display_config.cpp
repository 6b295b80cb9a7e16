// The display configuration interface on user32's CCD calls, resolved by name
// once per process; systems without them (before version 6.1) answer
// kErrorNotSupported.
#include "platform/display_config.h"

#if defined(_WIN32)

#include "kelpdev/com_types.h"
#include "platform/platform.h"

#include <algorithm>
#include <vector>

namespace kelp::platform {
namespace {

using GetBufferSizesFn = LONG(WINAPI*)(UINT32, UINT32*, UINT32*);
using QueryFn = LONG(WINAPI*)(UINT32, UINT32*, DISPLAYCONFIG_PATH_INFO*, UINT32*, DISPLAYCONFIG_MODE_INFO*,
                              DISPLAYCONFIG_TOPOLOGY_ID*);
using SetFn = LONG(WINAPI*)(UINT32, DISPLAYCONFIG_PATH_INFO*, UINT32, DISPLAYCONFIG_MODE_INFO*, UINT32);

// Accepts a null module, so the constructor can look up all three names without first checking
// that user32 was found.
template <typename Fn>
Fn EntryOf(HMODULE module, const char* name) {
    return module != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The two halves are copied as they are. Together they identify an adapter until it is removed or
// the system restarts, so they are not something to store for later.
LUID ToLuid(const AdapterLuid& luid) {
    LUID out{};
    out.LowPart = luid.lowPart;
    out.HighPart = luid.highPart;
    return out;
}

AdapterLuid FromLuid(const LUID& luid) { return AdapterLuid{luid.LowPart, luid.HighPart}; }

// Flattens the source and target halves into one record. System enumerations become plain numbers,
// so a value this code has no name for survives the trip.
DisplayConfigPath FromPath(const DISPLAYCONFIG_PATH_INFO& in) {
    DisplayConfigPath out;
    out.sourceAdapter = FromLuid(in.sourceInfo.adapterId);
    out.sourceId = in.sourceInfo.id;
    // The index refers to the mode array returned by the same query, and the value for "no mode"
    // is carried over unchanged. Paths and modes therefore have to stay together and in order.
    out.sourceModeIndex = in.sourceInfo.modeInfoIdx;
    out.targetAdapter = FromLuid(in.targetInfo.adapterId);
    out.targetId = in.targetInfo.id;
    out.targetModeIndex = in.targetInfo.modeInfoIdx;
    out.outputTechnology = static_cast<std::uint32_t>(in.targetInfo.outputTechnology);
    out.rotation = static_cast<std::uint32_t>(in.targetInfo.rotation);
    out.scaling = static_cast<std::uint32_t>(in.targetInfo.scaling);
    out.refreshNumerator = in.targetInfo.refreshRate.Numerator;
    out.refreshDenominator = in.targetInfo.refreshRate.Denominator;
    out.scanLineOrdering = static_cast<std::uint32_t>(in.targetInfo.scanLineOrdering);
    // BOOL may hold any nonzero value for true, hence the comparison with FALSE rather than with
    // TRUE.
    out.targetAvailable = in.targetInfo.targetAvailable != FALSE;
    out.flags = in.flags;
    out.sourceStatus = in.sourceInfo.statusFlags;
    out.targetStatus = in.targetInfo.statusFlags;
    return out;
}

// Mirrors FromPath field by field, including the status words, so that a path obtained from a
// query can be handed back to SetDisplayConfig with only the wanted fields changed. A field added
// to one function has to be added to the other.
DISPLAYCONFIG_PATH_INFO ToPath(const DisplayConfigPath& in) {
    DISPLAYCONFIG_PATH_INFO out{};
    out.sourceInfo.adapterId = ToLuid(in.sourceAdapter);
    out.sourceInfo.id = in.sourceId;
    out.sourceInfo.modeInfoIdx = in.sourceModeIndex;
    out.targetInfo.adapterId = ToLuid(in.targetAdapter);
    out.targetInfo.id = in.targetId;
    out.targetInfo.modeInfoIdx = in.targetModeIndex;
    out.targetInfo.outputTechnology = static_cast<DISPLAYCONFIG_VIDEO_OUTPUT_TECHNOLOGY>(in.outputTechnology);
    out.targetInfo.rotation = static_cast<DISPLAYCONFIG_ROTATION>(in.rotation);
    out.targetInfo.scaling = static_cast<DISPLAYCONFIG_SCALING>(in.scaling);
    out.targetInfo.refreshRate.Numerator = in.refreshNumerator;
    out.targetInfo.refreshRate.Denominator = in.refreshDenominator;
    out.targetInfo.scanLineOrdering = static_cast<DISPLAYCONFIG_SCANLINE_ORDERING>(in.scanLineOrdering);
    out.targetInfo.targetAvailable = in.targetAvailable ? TRUE : FALSE;
    out.flags = in.flags;
    out.sourceInfo.statusFlags = in.sourceStatus;
    out.targetInfo.statusFlags = in.targetStatus;
    return out;
}

// The system's mode record is a union, and infoType says which member is live. Only that member is
// read; the fields of the other kind keep their defaults. A type that is neither source nor target
// keeps just its type, id and adapter.
DisplayConfigMode FromMode(const DISPLAYCONFIG_MODE_INFO& in) {
    DisplayConfigMode out;
    out.infoType = static_cast<std::uint32_t>(in.infoType);
    out.id = in.id;
    out.adapter = FromLuid(in.adapterId);
    if (in.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
        out.width = in.sourceMode.width;
        out.height = in.sourceMode.height;
        out.pixelFormat = static_cast<std::uint32_t>(in.sourceMode.pixelFormat);
        out.positionX = in.sourceMode.position.x;
        out.positionY = in.sourceMode.position.y;
    } else if (in.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_TARGET) {
        // The target member is a wrapper around the signal description, so the reference merely
        // shortens the copies below.
        const DISPLAYCONFIG_VIDEO_SIGNAL_INFO& signal = in.targetMode.targetVideoSignalInfo;
        out.pixelRate = signal.pixelRate;
        out.hSyncNumerator = signal.hSyncFreq.Numerator;
        out.hSyncDenominator = signal.hSyncFreq.Denominator;
        out.vSyncNumerator = signal.vSyncFreq.Numerator;
        out.vSyncDenominator = signal.vSyncFreq.Denominator;
        out.activeWidth = signal.activeSize.cx;
        out.activeHeight = signal.activeSize.cy;
        out.totalWidth = signal.totalSize.cx;
        out.totalHeight = signal.totalSize.cy;
        out.videoStandard = signal.videoStandard;
        out.scanLineOrdering = static_cast<std::uint32_t>(signal.scanLineOrdering);
    }
    return out;
}

// The reverse of FromMode, with the same choice by infoType. The record starts zeroed, so a mode
// of another type goes out with an empty union.
DISPLAYCONFIG_MODE_INFO ToMode(const DisplayConfigMode& in) {
    DISPLAYCONFIG_MODE_INFO out{};
    out.infoType = static_cast<DISPLAYCONFIG_MODE_INFO_TYPE>(in.infoType);
    out.id = in.id;
    out.adapterId = ToLuid(in.adapter);
    // Tested against this layer's own constants while infoType is cast straight across above, so
    // those constants must equal the system's enumerators.
    if (in.infoType == kModeInfoTypeSource) {
        out.sourceMode.width = in.width;
        out.sourceMode.height = in.height;
        out.sourceMode.pixelFormat = static_cast<DISPLAYCONFIG_PIXELFORMAT>(in.pixelFormat);
        out.sourceMode.position.x = in.positionX;
        out.sourceMode.position.y = in.positionY;
    } else if (in.infoType == kModeInfoTypeTarget) {
        // Must be a reference: the assignments have to land in the union inside out, not in a
        // copy.
        DISPLAYCONFIG_VIDEO_SIGNAL_INFO& signal = out.targetMode.targetVideoSignalInfo;
        signal.pixelRate = in.pixelRate;
        signal.hSyncFreq.Numerator = in.hSyncNumerator;
        signal.hSyncFreq.Denominator = in.hSyncDenominator;
        signal.vSyncFreq.Numerator = in.vSyncNumerator;
        signal.vSyncFreq.Denominator = in.vSyncDenominator;
        signal.activeSize.cx = in.activeWidth;
        signal.activeSize.cy = in.activeHeight;
        signal.totalSize.cx = in.totalWidth;
        signal.totalSize.cy = in.totalHeight;
        signal.videoStandard = in.videoStandard;
        signal.scanLineOrdering = static_cast<DISPLAYCONFIG_SCANLINE_ORDERING>(in.scanLineOrdering);
    }
    return out;
}

// Each override checks its own entry point and answers kErrorNotSupported when it is null.
// Otherwise it converts the arguments, makes one system call and returns that call's error code.
class WinDisplayConfig final : public DisplayConfig {
public:
    WinDisplayConfig() {
        HMODULE user32 = GetModuleHandleA("User32.dll");
        // If this fails too, user32 stays null and so do all three pointers, which the methods
        // report as not supported.
        if (user32 == nullptr) user32 = LoadLibraryExA("User32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        getBufferSizes_ = EntryOf<GetBufferSizesFn>(user32, "GetDisplayConfigBufferSizes");
        query_ = EntryOf<QueryFn>(user32, "QueryDisplayConfig");
        set_ = EntryOf<SetFn>(user32, "SetDisplayConfig");
    }

protected:
    // Either output may be null. The system call itself needs both addresses, which is why it
    // writes to locals first.
    std::uint32_t DoGetBufferSizes(std::uint32_t flags, std::uint32_t* pathCount, std::uint32_t* modeCount) override {
        if (getBufferSizes_ == nullptr) return kErrorNotSupported;
        UINT32 paths = 0, modes = 0;
        const LONG status = getBufferSizes_(flags, &paths, &modes);
        // Copied even when the call failed, so the caller must look at the status before using the
        // counts; they start from 0 if the system wrote nothing.
        if (pathCount != nullptr) *pathCount = paths;
        if (modeCount != nullptr) *modeCount = modes;
        return static_cast<std::uint32_t>(status);
    }

    // The counts carry the room in the arrays on entry and the number of entries filled in on
    // success. With room for 4 paths and 2 active ones, paths[0] and paths[1] are written and the
    // count becomes 2. On failure neither the counts nor the arrays are touched.
    std::uint32_t DoQuery(std::uint32_t flags, std::uint32_t* pathCount, DisplayConfigPath* paths,
                        std::uint32_t* modeCount, DisplayConfigMode* modes) override {
        if (query_ == nullptr) return kErrorNotSupported;
        if (pathCount == nullptr || modeCount == nullptr) return kErrorInvalidParameter;
        // The system fills its own record types, so the query goes into temporary arrays of the
        // caller's size and is converted afterwards.
        std::vector<DISPLAYCONFIG_PATH_INFO> systemPaths(*pathCount);
        std::vector<DISPLAYCONFIG_MODE_INFO> systemModes(*modeCount);
        UINT32 paths32 = *pathCount, modes32 = *modeCount;
        // The database query must be given somewhere to put the topology id.
        DISPLAYCONFIG_TOPOLOGY_ID topology{};
        // For the other queries the last argument has to be null, because the system rejects a
        // topology pointer without the database flag.
        const LONG status = query_(flags, &paths32, systemPaths.data(), &modes32, systemModes.data(),
                                   (flags & kQdcDatabaseCurrent) != 0 ? &topology : nullptr);
        // The display setup can change between the size request and this query.
        // ERROR_INSUFFICIENT_BUFFER then tells the caller to ask for the sizes again and retry.
        if (status != ERROR_SUCCESS) return static_cast<std::uint32_t>(status);
        // The system never reports more than it was given room for; keep to
        // the caller's arrays all the same.
        paths32 = std::min<UINT32>(paths32, *pathCount);
        modes32 = std::min<UINT32>(modes32, *modeCount);
        // The arrays are not checked for null, so a caller that passes a nonzero count must supply
        // the matching array.
        for (UINT32 i = 0; i < paths32; ++i) paths[i] = FromPath(systemPaths[i]);
        for (UINT32 i = 0; i < modes32; ++i) modes[i] = FromMode(systemModes[i]);
        *pathCount = paths32;
        *modeCount = modes32;
        return kErrorSuccess;
    }

    // Converts both arrays and passes them on with the flags unchanged. Whether the call only
    // validates or really applies the setup is decided by those flags alone.
    std::uint32_t DoSet(std::uint32_t pathCount, const DisplayConfigPath* paths, std::uint32_t modeCount,
                      const DisplayConfigMode* modes, std::uint32_t flags) override {
        if (set_ == nullptr) return kErrorNotSupported;
        std::vector<DISPLAYCONFIG_PATH_INFO> systemPaths;
        std::vector<DISPLAYCONFIG_MODE_INFO> systemModes;
        systemPaths.reserve(pathCount);
        systemModes.reserve(modeCount);
        // A null array counts as empty whatever its count says: null paths with a count of 3 leave
        // the vector empty, and the system is told 0.
        for (std::uint32_t i = 0; paths != nullptr && i < pathCount; ++i) systemPaths.push_back(ToPath(paths[i]));
        for (std::uint32_t i = 0; modes != nullptr && i < modeCount; ++i) systemModes.push_back(ToMode(modes[i]));
        // The counts come from the vectors so that they agree with what was converted. An empty
        // vector may still have a non-null data() after reserve, so null is passed explicitly, as
        // calls that supply no paths or modes require.
        return static_cast<std::uint32_t>(set_(static_cast<UINT32>(systemPaths.size()),
                                               systemPaths.empty() ? nullptr : systemPaths.data(),
                                               static_cast<UINT32>(systemModes.size()),
                                               systemModes.empty() ? nullptr : systemModes.data(), flags));
    }

private:
    // Set once in the constructor and only read afterwards. Each is null when user32 does not
    // export the function.
    GetBufferSizesFn getBufferSizes_ = nullptr;
    QueryFn query_ = nullptr;
    SetFn set_ = nullptr;
};

}  // namespace

// The name lookup happens on the first call, and the single instance then lasts for the rest of
// the process.
DisplayConfig& SystemDisplayConfig() {
    static WinDisplayConfig instance;
    return instance;
}

}  // namespace kelp::platform

#endif
