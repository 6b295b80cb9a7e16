// The operating system's display configuration interface (the CCD calls of
// user32: GetDisplayConfigBufferSizes, QueryDisplayConfig, SetDisplayConfig):
// the active paths from sources (desktops) to targets (displays), with their
// source modes (desktop size and position) and target modes (timing).
//
// Plain records only; the Windows backend translates them to and from the
// system's DISPLAYCONFIG_PATH_INFO / DISPLAYCONFIG_MODE_INFO and resolves the
// three entry points from "User32.dll" by name once per process. Where the
// system has no such interface every call answers kErrorNotSupported.
#pragma once

#include "platform/trace.h"

#include <cstdint>
#include <vector>

namespace kelp::platform {

// QueryDisplayConfig flags.
inline constexpr std::uint32_t kQdcAllPaths = 0x1;
inline constexpr std::uint32_t kQdcOnlyActivePaths = 0x2;
inline constexpr std::uint32_t kQdcDatabaseCurrent = 0x4;

// SetDisplayConfig flags the service uses.
inline constexpr std::uint32_t kSdcTopologySupplied = 0x00000010;
inline constexpr std::uint32_t kSdcUseSuppliedDisplayConfig = 0x00000020;
inline constexpr std::uint32_t kSdcValidate = 0x00000040;
inline constexpr std::uint32_t kSdcApply = 0x00000080;
inline constexpr std::uint32_t kSdcNoOptimization = 0x00000100;
inline constexpr std::uint32_t kSdcSaveToDatabase = 0x00000200;
inline constexpr std::uint32_t kSdcAllowChanges = 0x00000400;
inline constexpr std::uint32_t kSdcForceModeEnumeration = 0x00001000;

inline constexpr std::uint32_t kErrorNotSupported = 50;
inline constexpr std::uint32_t kErrorGenFailure = 31;

// DISPLAYCONFIG_PATH_ACTIVE
inline constexpr std::uint32_t kPathActive = 0x1;
// DISPLAYCONFIG_SOURCE_IN_USE / DISPLAYCONFIG_TARGET_IN_USE
inline constexpr std::uint32_t kPathStatusInUse = 0x1;
// The mode index of a path that has no mode of that kind.
inline constexpr std::uint32_t kModeIndexInvalid = 0xFFFFFFFFu;

struct AdapterLuid {
    std::uint32_t lowPart = 0;
    std::int32_t highPart = 0;
    bool operator==(const AdapterLuid&) const = default;
};

// DISPLAYCONFIG_PATH_INFO.
struct DisplayConfigPath {
    AdapterLuid sourceAdapter;
    std::uint32_t sourceId = 0;
    std::uint32_t sourceModeIndex = kModeIndexInvalid;
    AdapterLuid targetAdapter;
    // For this driver the target id is the display UID.
    std::uint32_t targetId = 0;
    std::uint32_t targetModeIndex = kModeIndexInvalid;
    std::uint32_t outputTechnology = 0;
    std::uint32_t rotation = 1;          // DISPLAYCONFIG_ROTATION: 1 identity, 2 90, 3 180, 4 270
    std::uint32_t scaling = 1;           // DISPLAYCONFIG_SCALING: 1 identity, 2 centred, 3 stretched, 4 aspect
    std::uint32_t refreshNumerator = 0;
    std::uint32_t refreshDenominator = 0;
    std::uint32_t scanLineOrdering = 0;  // 1 progressive, 2 interlaced
    bool targetAvailable = true;
    std::uint32_t flags = kPathActive;
    // sourceInfo.statusFlags and targetInfo.statusFlags: kPathStatusInUse
    // marks a source or target an active path uses.
    std::uint32_t sourceStatus = 0;
    std::uint32_t targetStatus = 0;

    bool operator==(const DisplayConfigPath&) const = default;
};

inline constexpr std::uint32_t kModeInfoTypeSource = 1;
inline constexpr std::uint32_t kModeInfoTypeTarget = 2;

// DISPLAYCONFIG_MODE_INFO: a source mode or a target mode by `infoType`.
struct DisplayConfigMode {
    std::uint32_t infoType = 0;
    std::uint32_t id = 0;
    AdapterLuid adapter;
    // Source mode.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pixelFormat = 0;  // 1 8 bpp, 2 16, 3 24, 4 32
    std::int32_t positionX = 0;
    std::int32_t positionY = 0;
    // Target mode (the video signal).
    std::uint64_t pixelRate = 0;
    std::uint32_t hSyncNumerator = 0;
    std::uint32_t hSyncDenominator = 0;
    std::uint32_t vSyncNumerator = 0;
    std::uint32_t vSyncDenominator = 0;
    std::uint32_t activeWidth = 0;
    std::uint32_t activeHeight = 0;
    std::uint32_t totalWidth = 0;
    std::uint32_t totalHeight = 0;
    std::uint32_t videoStandard = 0;
    std::uint32_t scanLineOrdering = 0;

    bool operator==(const DisplayConfigMode&) const = default;
};

// A call to the display configuration interface as the trace keeps it.
struct DisplayConfigTraceRecord {
    enum class Call : std::uint8_t { GetBufferSizes, Query, Set };
    Call call = Call::Query;
    std::uint32_t flags = 0;
    // GetBufferSizes: the counts reported. Query: the capacities given, then
    // on success the counts filled. Set: the counts given.
    std::uint32_t pathCount = 0;
    std::uint32_t modeCount = 0;
    // Query: the arrays filled (on success). Set: the arrays given.
    std::vector<DisplayConfigPath> paths;
    std::vector<DisplayConfigMode> modes;
    std::uint32_t result = 0;
    std::uint64_t nanoseconds = 0;
};

// Every call returns a Win32 error code (kErrorSuccess on success), as the
// user32 calls do. The public calls are one front for every backend: they
// trace, the backend's Do* overrides talk to the system.
class DisplayConfig {
public:
    virtual ~DisplayConfig() = default;
    // GetDisplayConfigBufferSizes.
    std::uint32_t GetBufferSizes(std::uint32_t flags, std::uint32_t* pathCount, std::uint32_t* modeCount) {
        if (!trace_->enabled()) return DoGetBufferSizes(flags, pathCount, modeCount);
        return TracedGetBufferSizes(flags, pathCount, modeCount);
    }
    // QueryDisplayConfig: on entry the counts are the capacities of the
    // arrays, on success the numbers filled (kErrorInsufficientBuffer when an
    // array is too small). With kQdcDatabaseCurrent the backend supplies the
    // topology id the system wants and discards it.
    std::uint32_t Query(std::uint32_t flags, std::uint32_t* pathCount, DisplayConfigPath* paths,
                        std::uint32_t* modeCount, DisplayConfigMode* modes) {
        if (!trace_->enabled()) return DoQuery(flags, pathCount, paths, modeCount, modes);
        return TracedQuery(flags, pathCount, paths, modeCount, modes);
    }
    // SetDisplayConfig.
    std::uint32_t Set(std::uint32_t pathCount, const DisplayConfigPath* paths, std::uint32_t modeCount,
                      const DisplayConfigMode* modes, std::uint32_t flags) {
        if (!trace_->enabled()) return DoSet(pathCount, paths, modeCount, modes, flags);
        return TracedSet(pathCount, paths, modeCount, modes, flags);
    }

    // The sink the calls are traced to (its platform's).
    void TraceTo(Trace& trace) noexcept { trace_ = &trace; }

protected:
    virtual std::uint32_t DoGetBufferSizes(std::uint32_t flags, std::uint32_t* pathCount, std::uint32_t* modeCount) = 0;
    virtual std::uint32_t DoQuery(std::uint32_t flags, std::uint32_t* pathCount, DisplayConfigPath* paths,
                                  std::uint32_t* modeCount, DisplayConfigMode* modes) = 0;
    virtual std::uint32_t DoSet(std::uint32_t pathCount, const DisplayConfigPath* paths, std::uint32_t modeCount,
                                const DisplayConfigMode* modes, std::uint32_t flags) = 0;

private:
    std::uint32_t TracedGetBufferSizes(std::uint32_t flags, std::uint32_t* pathCount, std::uint32_t* modeCount);
    std::uint32_t TracedQuery(std::uint32_t flags, std::uint32_t* pathCount, DisplayConfigPath* paths,
                              std::uint32_t* modeCount, DisplayConfigMode* modes);
    std::uint32_t TracedSet(std::uint32_t pathCount, const DisplayConfigPath* paths, std::uint32_t modeCount,
                            const DisplayConfigMode* modes, std::uint32_t flags);

    Trace* trace_ = &DisabledTrace();
};

// The operating system's implementation: user32 in the Windows build; one
// that answers kErrorNotSupported elsewhere.
DisplayConfig& SystemDisplayConfig();

}  // namespace kelp::platform
