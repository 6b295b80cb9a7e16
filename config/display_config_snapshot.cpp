/*
 * Keeps one answer of the system's display configuration as two lists, paths and modes, in which a
 * path names its source and target mode by position in the mode list. Read fills both lists, the
 * lookups follow those positions, the edit helpers change the lists in memory, and Apply hands
 * them back to the system. Because paths refer to modes by index, whatever moves a mode must also
 * rewrite the paths.
 */
#include "config/display_config_snapshot.h"

#include "platform/platform.h"

#include <algorithm>
#include <utility>

namespace kelp::config {

driver::Result DisplayConfigSnapshot::Read(platform::DisplayConfig& ccd, std::uint32_t flags) {
    // Starting with this error lets the loop run its first attempt; afterwards only a Query that
    // found its buffers too small leads to another one.
    std::uint32_t error = platform::kErrorInsufficientBuffer;
    for (int attempt = 0; attempt < kSnapshotReadAttempts && error == platform::kErrorInsufficientBuffer; ++attempt) {
        Clear();
        std::uint32_t pathCount = 0;
        std::uint32_t modeCount = 0;
        error = ccd.GetBufferSizes(flags, &pathCount, &modeCount);
        // A failed size query ends the reading at once, whatever its code, since there are no
        // counts to allocate from.
        if (error != platform::kErrorSuccess) break;
        paths_.resize(pathCount);
        modes_.resize(modeCount);
        std::uint32_t pathsFilled = pathCount;
        std::uint32_t modesFilled = modeCount;
        error = ccd.Query(flags, &pathsFilled, paths_.data(), &modesFilled, modes_.data());
        if (error == platform::kErrorSuccess) {
            // The counts come back from the system; never keep more than the
            // arrays it was given.
            paths_.resize(std::min(pathsFilled, pathCount));
            modes_.resize(std::min(modesFilled, modeCount));
            return driver::Result::Ok();
        }
    }
    // Drops the blank records sized for the failed attempt, so that no caller takes them for
    // paths.
    Clear();
    return driver::Result::SystemFailure(error);
}

driver::Result DisplayConfigSnapshot::Apply(platform::DisplayConfig& ccd, std::uint32_t flags) const {
    // An empty list goes out as null with count 0, because data() would still point at the inline
    // storage.
    const std::uint32_t error =
        ccd.Set(static_cast<std::uint32_t>(paths_.size()), paths_.empty() ? nullptr : paths_.data(),
                static_cast<std::uint32_t>(modes_.size()), modes_.empty() ? nullptr : modes_.data(), flags);
    if (error != platform::kErrorSuccess) return driver::Result::SystemFailure(error);
    return driver::Result::Ok();
}

const DisplayConfigSnapshot::Mode* DisplayConfigSnapshot::ModeAt(std::uint32_t index,
                                                                 std::uint32_t infoType) const noexcept {
    // The type check matters because source and target modes share one list, so an index in range
    // may still name the wrong kind.
    if (index >= modes_.size() || modes_[index].infoType != infoType) return nullptr;
    return &modes_[index];
}

const DisplayConfigSnapshot::Mode* DisplayConfigSnapshot::SourceModeOf(const Path& path) const noexcept {
    return ModeAt(path.sourceModeIndex, platform::kModeInfoTypeSource);
}

DisplayConfigSnapshot::Mode* DisplayConfigSnapshot::SourceModeOf(const Path& path) noexcept {
    // as_const selects the const overload; without it this method would call itself forever.
    // Casting const away is sound because this object is not const here.
    return const_cast<Mode*>(std::as_const(*this).SourceModeOf(path));
}

const DisplayConfigSnapshot::Mode* DisplayConfigSnapshot::TargetModeOf(const Path& path) const noexcept {
    return ModeAt(path.targetModeIndex, platform::kModeInfoTypeTarget);
}

DisplayConfigSnapshot::Mode* DisplayConfigSnapshot::TargetModeOf(const Path& path) noexcept {
    return const_cast<Mode*>(std::as_const(*this).TargetModeOf(path));
}

const DisplayConfigSnapshot::Path* DisplayConfigSnapshot::PathOfTarget(std::uint32_t targetId) const noexcept {
    for (const Path& path : paths_.span()) {
        if (path.targetId == targetId) return &path;
    }
    return nullptr;
}

DisplayConfigSnapshot::Path* DisplayConfigSnapshot::PathOfTarget(std::uint32_t targetId) noexcept {
    return const_cast<Path*>(std::as_const(*this).PathOfTarget(targetId));
}

const DisplayConfigSnapshot::Path* DisplayConfigSnapshot::LastPathAtOrigin() const noexcept {
    const Path* found = nullptr;
    for (const Path& path : paths_.span()) {
        const Mode* source = SourceModeOf(path);
        // No early return: a later match replaces an earlier one, and paths without a source mode
        // are passed over.
        if (source != nullptr && source->positionX == 0 && source->positionY == 0) found = &path;
    }
    return found;
}

bool DisplayConfigSnapshot::SpansAdapters() const noexcept {
    for (const Path& path : paths_.span()) {
        // Reading element 0 is fine here, as the body runs only when there is at least one path.
        if (!(path.sourceAdapter == paths_[0].sourceAdapter)) return true;
    }
    return false;
}

void DisplayConfigSnapshot::Clear() noexcept {
    paths_.clear();
    modes_.clear();
}

// The reference points into the list's storage, which moves to the heap with the ninth path, so
// don't hold it across another AddPath.
DisplayConfigSnapshot::Path& DisplayConfigSnapshot::AddPath(const Path& path) {
    paths_.push_back(path);
    return paths_[paths_.size() - 1];
}

std::uint32_t DisplayConfigSnapshot::AddMode(const Mode& mode) {
    modes_.push_back(mode);
    return static_cast<std::uint32_t>(modes_.size() - 1);
}

// Later paths move down one place, so a loop that removes must not step past the index it just
// removed. An index out of range does nothing.
void DisplayConfigSnapshot::RemovePath(std::size_t index) noexcept { paths_.erase(index); }

void DisplayConfigSnapshot::DropUnusedModes() {
    // First pass marks, second numbers and compacts, third rewrites the paths. With four modes of
    // which 1 and 3 are used, the table ends as invalid, 0, invalid, 1.
    std::vector<std::uint32_t> renumbered(modes_.size(), platform::kModeIndexInvalid);
    auto used = [&](std::uint32_t index) { return index < modes_.size(); };
    for (const Path& path : paths_.span()) {
        if (used(path.sourceModeIndex)) renumbered[path.sourceModeIndex] = 0;
        if (used(path.targetModeIndex)) renumbered[path.targetModeIndex] = 0;
    }
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < modes_.size(); ++i) {
        if (renumbered[i] == platform::kModeIndexInvalid) continue;
        renumbered[i] = kept;
        // kept never exceeds i, so this copy cannot overwrite a mode that is still to be read.
        modes_[kept++] = modes_[i];
    }
    for (Path& path : paths_.span()) {
        if (used(path.sourceModeIndex)) path.sourceModeIndex = renumbered[path.sourceModeIndex];
        if (used(path.targetModeIndex)) path.targetModeIndex = renumbered[path.targetModeIndex];
    }
    // Shrinking comes last because the range test above compares against the old size; indices
    // that were out of range stay as they were.
    modes_.resize(kept);
}

}  // namespace kelp::config
