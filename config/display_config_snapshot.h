// A snapshot of the operating system's display configuration: the paths and
// modes one QueryDisplayConfig answered, as a value with lookups and edit
// helpers. Readers compute on it; an apply edits a copy and hands it to
// SetDisplayConfig once.
//
//     DisplayConfigSnapshot snapshot;
//     if (const driver::Result r = snapshot.Read(ccd, platform::kQdcOnlyActivePaths); !r) return r;
//     if (const auto* path = snapshot.PathOfTarget(uid)) ...
//
// A handful of paths and modes live inside the value, so that the reads every
// Get makes cost no heap; larger configurations go to the heap.
#pragma once

#include "driver/result.h"
#include "platform/display_config.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelp::config {

namespace detail {

// A sequence of plain records that keeps its first N elements inline.
template <typename T, std::size_t N>
class InlineRecords {
public:
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* data() noexcept { return onHeap() ? heap_.data() : local_.data(); }
    const T* data() const noexcept { return onHeap() ? heap_.data() : local_.data(); }
    T& operator[](std::size_t i) noexcept { return data()[i]; }
    const T& operator[](std::size_t i) const noexcept { return data()[i]; }
    std::span<T> span() noexcept { return {data(), size_}; }
    std::span<const T> span() const noexcept { return {data(), size_}; }

    // Room for `count` elements; the contents are kept up to the new size,
    // later elements are default records.
    void resize(std::size_t count) {
        if (count > N && !onHeap()) heap_.assign(local_.begin(), local_.begin() + static_cast<std::ptrdiff_t>(size_));
        if (onHeap() || count > N) heap_.resize(count);
        for (std::size_t i = size_; i < count && !onHeap(); ++i) local_[i] = T{};
        size_ = count;
    }
    void push_back(const T& value) {
        resize(size_ + 1);
        (*this)[size_ - 1] = value;
    }
    void erase(std::size_t i) noexcept {
        if (i >= size_) return;
        T* at = data();
        for (std::size_t k = i; k + 1 < size_; ++k) at[k] = at[k + 1];
        --size_;
        if (onHeap()) heap_.resize(size_);
    }
    void clear() noexcept {
        size_ = 0;
        heap_.clear();
    }

    bool operator==(const InlineRecords& other) const noexcept {
        if (size_ != other.size_) return false;
        for (std::size_t i = 0; i < size_; ++i) {
            if (!((*this)[i] == other[i])) return false;
        }
        return true;
    }

private:
    bool onHeap() const noexcept { return !heap_.empty(); }

    std::array<T, N> local_{};
    std::vector<T> heap_;
    std::size_t size_ = 0;
};

}  // namespace detail

// How often a read asks again when the configuration outgrew the sizes the
// system gave a moment before (a display attached in between). A system that
// keeps changing for longer is reported as it answered.
inline constexpr int kSnapshotReadAttempts = 4;

class DisplayConfigSnapshot {
public:
    using Path = platform::DisplayConfigPath;
    using Mode = platform::DisplayConfigMode;

    // Replaces the snapshot with the configuration QueryDisplayConfig
    // reports for `flags`. When the configuration grows between the size
    // query and the query, both are asked again, up to kSnapshotReadAttempts
    // times. A failure is a system failure carrying the system's error code
    // (ERROR_INSUFFICIENT_BUFFER when it never settled); the snapshot is then
    // empty.
    driver::Result Read(platform::DisplayConfig& ccd, std::uint32_t flags);

    // Hands the paths and modes to SetDisplayConfig. A failure is a system
    // failure carrying the system's error code.
    driver::Result Apply(platform::DisplayConfig& ccd, std::uint32_t flags) const;

    std::size_t pathCount() const noexcept { return paths_.size(); }
    std::size_t modeCount() const noexcept { return modes_.size(); }
    std::span<const Path> paths() const noexcept { return paths_.span(); }
    std::span<Path> paths() noexcept { return paths_.span(); }
    std::span<const Mode> modes() const noexcept { return modes_.span(); }
    std::span<Mode> modes() noexcept { return modes_.span(); }

    // The source mode of a path: null when its index names no mode of the
    // snapshot or a mode that is not a source mode.
    const Mode* SourceModeOf(const Path& path) const noexcept;
    Mode* SourceModeOf(const Path& path) noexcept;
    // The target mode of a path, likewise.
    const Mode* TargetModeOf(const Path& path) const noexcept;
    Mode* TargetModeOf(const Path& path) noexcept;

    // The first path to the target with this id (for this driver, the
    // display UID), or null.
    const Path* PathOfTarget(std::uint32_t targetId) const noexcept;
    Path* PathOfTarget(std::uint32_t targetId) noexcept;
    // The last path whose source mode sits at the desktop origin: the
    // display the system treats as primary (clone paths share that source,
    // and the last one is the one callers have always been given).
    const Path* LastPathAtOrigin() const noexcept;

    // Whether the active paths run from more than one adapter.
    bool SpansAdapters() const noexcept;

    // Edits. Indices returned are what a path's mode index fields take.
    void Clear() noexcept;
    Path& AddPath(const Path& path);
    std::uint32_t AddMode(const Mode& mode);
    // Removes a path; the modes stay (DropUnusedModes tidies them).
    void RemovePath(std::size_t index) noexcept;
    // Removes the modes no path refers to and renumbers the paths' indices.
    void DropUnusedModes();

    bool operator==(const DisplayConfigSnapshot& other) const noexcept = default;

private:
    const Mode* ModeAt(std::uint32_t index, std::uint32_t infoType) const noexcept;

    detail::InlineRecords<Path, 8> paths_;
    detail::InlineRecords<Mode, 16> modes_;
};

}  // namespace kelp::config
