#include "sim/display_config.h"

#include "sim/machine.h"
#include "sim/topology.h"

#include <utility>

namespace kelp::sim {

using namespace kelp::platform;

namespace {

std::uint32_t PixelFormatOfBits(std::uint32_t bits) {
    switch (bits) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 24:
        return 3;
    default:
        return 4;
    }
}

std::uint32_t CcdRotationOf(std::uint16_t rotation) {
    switch (rotation) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 4:
        return 4;
    default:
        return 1;
    }
}

}  // namespace

void SimDisplayConfig::Current(std::vector<DisplayConfigPath>* paths, std::vector<DisplayConfigMode>* modes) const {
    paths->clear();
    modes->clear();
    const DriverModel& model = machine_.driverModel;
    for (const SimTopologyPath& topologyPath : model.topology.paths) {
        // The driver's source-less paths are its own; the system shows no
        // desktop on them.
        if (topologyPath.source == kSimNoSource) continue;
        const auto current = CurrentModeOf(model, topologyPath.uid);
        if (!current) continue;
        const SimDisplay* display = nullptr;
        for (const SimDisplay& candidate : model.displays) {
            if (candidate.uid == topologyPath.uid) display = &candidate;
        }
        const SimDisplayDevice& device = model.displayDevices[static_cast<std::size_t>(display->device)];

        DisplayConfigPath path;
        path.sourceAdapter = kSimAdapterLuid;
        path.targetAdapter = kSimAdapterLuid;
        path.sourceId = topologyPath.source;
        path.targetId = topologyPath.uid;
        path.rotation = CcdRotationOf(current->rotation);
        path.refreshNumerator = current->refreshRate;
        path.refreshDenominator = 1;
        path.scanLineOrdering = topologyPath.scanOrder == 2 ? 2 : 1;

        // Paths on one source (clone, collage) share its source mode.
        for (std::size_t m = 0; m < modes->size(); ++m) {
            const DisplayConfigMode& mode = (*modes)[m];
            if (mode.infoType == kModeInfoTypeSource && mode.id == topologyPath.source) {
                path.sourceModeIndex = static_cast<std::uint32_t>(m);
            }
        }
        if (path.sourceModeIndex == kModeIndexInvalid) {
            DisplayConfigMode source;
            source.infoType = kModeInfoTypeSource;
            source.id = topologyPath.source;
            source.adapter = kSimAdapterLuid;
            source.width = current->width;
            source.height = current->height;
            source.pixelFormat = PixelFormatOfBits(device.current->bitsPerPel);
            source.positionX = current->x;
            source.positionY = current->y;
            path.sourceModeIndex = static_cast<std::uint32_t>(modes->size());
            modes->push_back(source);
        }

        DisplayConfigMode target;
        target.infoType = kModeInfoTypeTarget;
        target.id = topologyPath.uid;
        target.adapter = kSimAdapterLuid;
        target.activeWidth = current->width;
        target.activeHeight = current->height;
        target.totalWidth = current->width + current->width / 8;
        target.totalHeight = current->height + current->height / 24;
        target.vSyncNumerator = current->refreshRate;
        target.vSyncDenominator = 1;
        target.hSyncNumerator = current->refreshRate * target.totalHeight;
        target.hSyncDenominator = 1;
        target.pixelRate = static_cast<std::uint64_t>(target.hSyncNumerator) * target.totalWidth;
        target.scanLineOrdering = path.scanLineOrdering;
        path.targetModeIndex = static_cast<std::uint32_t>(modes->size());
        modes->push_back(target);

        paths->push_back(path);
    }
}

std::uint32_t SimDisplayConfig::DoGetBufferSizes(std::uint32_t flags, std::uint32_t* pathCount,
                                                 std::uint32_t* modeCount) {
    machine_.CountCall();
    if (pathCount == nullptr || modeCount == nullptr) return kErrorInvalidParameter;
    if (failWith != 0) return failWith;
    if ((flags & (kQdcAllPaths | kQdcOnlyActivePaths | kQdcDatabaseCurrent)) == 0) return kErrorInvalidParameter;
    std::vector<DisplayConfigPath> paths;
    std::vector<DisplayConfigMode> modes;
    Current(&paths, &modes);
    *pathCount = static_cast<std::uint32_t>(paths.size());
    *modeCount = static_cast<std::uint32_t>(modes.size());
    if (afterNextSizeQuery) std::exchange(afterNextSizeQuery, nullptr)();
    return kErrorSuccess;
}

std::uint32_t SimDisplayConfig::DoQuery(std::uint32_t flags, std::uint32_t* pathCount, DisplayConfigPath* paths,
                                        std::uint32_t* modeCount, DisplayConfigMode* modes) {
    machine_.CountCall();
    queries.push_back(flags);
    if (pathCount == nullptr || modeCount == nullptr) return kErrorInvalidParameter;
    if (failWith != 0) return failWith;
    if ((flags & (kQdcAllPaths | kQdcOnlyActivePaths | kQdcDatabaseCurrent)) == 0) return kErrorInvalidParameter;
    if (outgrownQueries > 0) {
        --outgrownQueries;
        return kErrorInsufficientBuffer;
    }
    std::vector<DisplayConfigPath> currentPaths;
    std::vector<DisplayConfigMode> currentModes;
    Current(&currentPaths, &currentModes);
    if (*pathCount < currentPaths.size() || *modeCount < currentModes.size()) return kErrorInsufficientBuffer;
    if ((paths == nullptr && !currentPaths.empty()) || (modes == nullptr && !currentModes.empty())) {
        return kErrorInvalidParameter;
    }
    for (std::size_t i = 0; i < currentPaths.size(); ++i) paths[i] = currentPaths[i];
    for (std::size_t i = 0; i < currentModes.size(); ++i) modes[i] = currentModes[i];
    *pathCount = static_cast<std::uint32_t>(currentPaths.size());
    *modeCount = static_cast<std::uint32_t>(currentModes.size());
    return kErrorSuccess;
}

std::uint32_t SimDisplayConfig::DoSet(std::uint32_t pathCount, const DisplayConfigPath* paths, std::uint32_t modeCount,
                                      const DisplayConfigMode* modes, std::uint32_t flags) {
    machine_.CountCall();
    SetCall call;
    if (paths != nullptr) call.paths.assign(paths, paths + pathCount);
    if (modes != nullptr) call.modes.assign(modes, modes + modeCount);
    call.flags = flags;
    setCalls.push_back(std::move(call));
    if (failWith != 0) return failWith;
    return setResult;
}

}  // namespace kelp::sim
