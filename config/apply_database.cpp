#include "config/apply_database.h"

#include "config/apply_steps.h"
#include "config/current_config.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kelp::config {

using namespace kelp::platform;

namespace {

using Path = DisplayConfigSnapshot::Path;
using Mode = DisplayConfigSnapshot::Mode;

// Two and three displays fall in the same class, so going from two extended displays to three is
// no change of class and the reused paths keep their sources.
enum class Arrangement { None, Single, Shared, Extended };

// Shared modes are recognised by mask, the others by exact value. This must stay in step with
// DatabaseDisplayCount: EditTopology relies on a Single request meaning one display and on the
// other known classes meaning at least two.
Arrangement ClassOf(std::uint32_t operatingMode) {
    if (operatingMode == kOpModeSingle) return Arrangement::Single;
    if ((operatingMode & (kOpModesShared2 | kOpModesShared3)) != 0) return Arrangement::Shared;
    if (operatingMode == kOpModeExtended || operatingMode == kOpModeExtended3) return Arrangement::Extended;
    return Arrangement::None;
}

// A path cleared from the arrays: zero-filled, so inactive.
Path ClearedPath() {
    // The slot stays in the array, so path indices held elsewhere remain right. Its mode index 0
    // still names a real mode, which is why code that looks up a path's desktop checks the active
    // flag first.
    Path path;
    path.sourceModeIndex = 0;
    path.targetModeIndex = 0;
    path.rotation = 0;
    path.scaling = 0;
    path.targetAvailable = false;
    path.flags = 0;
    return path;
}

// The edits of one apply: the snapshot, and which of its paths drives each
// requested display.
class Edit {
public:
    // Keeps a reference and two spans, no copies, so the snapshot and both uid arrays must outlive
    // the object. Display numbers passed to the methods must lie below the size of `requested`.
    Edit(DisplayConfigSnapshot& snapshot, std::span<const std::uint32_t> requested,
         std::span<const std::uint32_t> current)
        : snapshot_(snapshot), requested_(requested), current_(current) {}

    // Returned by reference so that callers can fill the slot; an empty slot means no path has
    // been assigned to display k yet. Slots hold indices, which stay right when a path is cleared
    // in place or appended at the end.
    std::optional<std::size_t>& pathOf(std::size_t k) { return displayPath_[k]; }

    // Cleared paths are skipped through their flags. The answer depends on the edits made so far:
    // after a Retarget, the path is found under its new uid and no longer under the old one.
    std::optional<std::size_t> PathOfTarget(std::uint32_t uid) const {
        const auto paths = snapshot_.paths();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if ((paths[i].flags & kPathActive) != 0 && paths[i].targetId == uid) return i;
        }
        return std::nullopt;
    }

    // The path of the current configuration's display j.
    std::optional<std::size_t> CurrentPath(std::size_t j) const {
        // A uid of 0 marks a slot without a display or one whose display bit could not be
        // translated.
        if (j >= current_.size() || current_[j] == 0) return std::nullopt;
        return PathOfTarget(current_[j]);
    }

    std::uint32_t requested(std::size_t k) const { return requested_[k]; }
    void RetargetTo(std::size_t path, std::size_t k) { Retarget(path, requested_[k]); }

    // The target mode carries the uid too and has to change with the path. The source is left
    // alone, so the new display takes over the desktop the old one showed.
    void Retarget(std::size_t path, std::uint32_t uid) {
        Path& p = snapshot_.paths()[path];
        p.targetId = uid;
        if (Mode* target = snapshot_.TargetModeOf(p)) target->id = uid;
    }

    // Display 0 keeps the path that drives it; without one, the current
    // configuration's first display's path is turned to it.
    bool First() {
        // The last resort is path 0 of the snapshot, so this fails only when the snapshot has no
        // paths at all.
        if (!displayPath_[0]) {
            std::optional<std::size_t> path = CurrentPath(0);
            if (!path && !snapshot_.paths().empty()) path = 0;
            if (!path) return false;
            Retarget(*path, requested_[0]);
            displayPath_[0] = path;
        }
        return true;
    }

    // Requires the slot of display 0 to be filled, as the optional is read without a check. The
    // reference points into the snapshot, so Append works on a copy while it adds to the arrays.
    const Path& FirstPath() const { return snapshot_.paths()[*displayPath_[0]]; }

    // The source id a new source of display k takes.
    std::uint32_t NewSourceId(std::size_t k) const {
        // Needs k of at least 1. When two shared displays on source 0 become extended, display 1
        // gets 0 + 1 = 1 from the highest active id, and display 2 then gets 1 + 1 = 2 from
        // display 1's path.
        const auto paths = snapshot_.paths();
        if (k == 1 && !snapshot_.SpansAdapters()) {
            std::uint32_t highest = 0;
            for (const Path& p : paths) {
                if ((p.flags & kPathActive) != 0) highest = std::max(highest, p.sourceId);
            }
            return highest + 1;
        }
        const std::optional<std::size_t> previous = displayPath_[k - 1];
        return (previous ? paths[*previous].sourceId : 0) + 1;
    }

    // Returns the index of the new mode for the path to store. Size and pixel format are still
    // unset here; ApplyFromDatabase writes them once the topology is settled.
    std::uint32_t AddSourceMode(std::uint32_t sourceId) {
        Mode source;
        source.infoType = kModeInfoTypeSource;
        source.id = sourceId;
        source.adapter = FirstPath().sourceAdapter;
        return snapshot_.AddMode(source);
    }

    // A new path for display k, on the first path's source (`shared`) or on
    // a source of its own.
    void Append(std::size_t k, bool shared) {
        // Copying the flags of the first path makes the new one active as well. The modes are
        // added before the path because the path stores their indices, and the slot is filled last
        // so that the later pass over the requested displays finds it. Timing, scaling and
        // rotation are left to that pass.
        const Path first = FirstPath();
        Path path;
        path.flags = first.flags;
        path.sourceAdapter = first.sourceAdapter;
        path.targetAdapter = first.targetAdapter;
        path.outputTechnology = first.outputTechnology;
        path.targetAvailable = first.targetAvailable;
        path.sourceStatus = kPathStatusInUse;
        path.targetStatus = kPathStatusInUse;
        path.targetId = requested_[k];
        // Two paths with the same source id and source mode index show one desktop on both
        // targets.
        if (shared) {
            path.sourceId = first.sourceId;
            path.sourceModeIndex = first.sourceModeIndex;
        } else {
            path.sourceId = NewSourceId(k);
            path.sourceModeIndex = AddSourceMode(path.sourceId);
        }
        Mode target;
        target.infoType = kModeInfoTypeTarget;
        target.id = requested_[k];
        target.adapter = first.targetAdapter;
        path.targetModeIndex = snapshot_.AddMode(target);
        snapshot_.AddPath(path);
        displayPath_[k] = snapshot_.paths().size() - 1;
    }

    // A reused path of a later display on the first path's source, or on a
    // source of its own.
    void ShareSource(std::size_t path) {
        // The source mode left behind is blanked only when no path refers to it any more. It is
        // blanked in place, since removing it would shift the indices stored in the other paths. A
        // path already on the first source is unaffected: its old index equals the first path's
        // and therefore counts as used.
        const Path first = FirstPath();
        Path& p = snapshot_.paths()[path];
        const std::uint32_t abandoned = p.sourceModeIndex;
        p.sourceId = first.sourceId;
        p.sourceModeIndex = first.sourceModeIndex;
        bool used = false;
        for (const Path& other : snapshot_.paths()) used = used || other.sourceModeIndex == abandoned;
        if (!used && abandoned < snapshot_.modes().size()) snapshot_.modes()[abandoned] = Mode{};
    }
    // The previous source mode is not blanked, because the first path may still be showing it. The
    // new id is worked out while this path still has its old source.
    void OwnSource(std::size_t k, std::size_t path) {
        const std::uint32_t id = NewSourceId(k);
        const std::uint32_t mode = AddSourceMode(id);
        Path& p = snapshot_.paths()[path];
        p.sourceId = id;
        p.sourceModeIndex = mode;
    }

    void Clear(std::size_t path) { snapshot_.paths()[path] = ClearedPath(); }

private:
    DisplayConfigSnapshot& snapshot_;
    std::span<const std::uint32_t> requested_;
    std::span<const std::uint32_t> current_;
    std::array<std::optional<std::size_t>, kMaxDriverPaths> displayPath_{};
};

// `wanted` and `had` are the display counts of the requested and the current mode. On success
// display 0 has a path; false means none could be found for it. All changes are made in the
// snapshot, so a false return has changed nothing on the system.
bool EditTopology(Edit& edit, Arrangement from, Arrangement to, std::size_t wanted, std::size_t had,
                  DisplayConfigSnapshot& snapshot, std::span<const std::uint32_t> current) {
    if (to == Arrangement::Single) {
        if (!edit.First()) return false;
        // From one display to one display, turning the path to the new target is the whole change.
        if (from == Arrangement::Single) return true;
        // The other displays of the current arrangement leave.
        const std::size_t kept = *edit.pathOf(0);
        // Only paths on the kept path's adapter whose targets belong to the current arrangement
        // are cleared; other active paths stay as they are.
        const AdapterLuid adapter = snapshot.paths()[kept].sourceAdapter;
        for (std::size_t i = 0; i < snapshot.paths().size(); ++i) {
            const Path& p = snapshot.paths()[i];
            if (i == kept || (p.flags & kPathActive) == 0 || !(p.sourceAdapter == adapter)) continue;
            if (std::find(current.begin(), current.end(), p.targetId) != current.end()) edit.Clear(i);
        }
        return true;
    }
    const bool shared = to == Arrangement::Shared;
    if (from == Arrangement::Single) {
        if (!edit.First()) return false;
        for (std::size_t k = 1; k < wanted; ++k) {
            // A display that already has an active path keeps it, and for an extended arrangement
            // its source too. Only displays without a path get a new one.
            if (const std::optional<std::size_t> path = edit.pathOf(k)) {
                if (shared) edit.ShareSource(*path);
            } else {
                edit.Append(k, shared);
            }
        }
        return true;
    }
    // From shared or extended: the current displays' paths are reused in
    // order; a display the current arrangement had beyond the request leaves.
    // Each is found by its target before any is turned to another display:
    // once one is, a reordered request (third display first) would find the
    // turned path again for its new target and give two displays one path.
    std::array<std::optional<std::size_t>, kMaxDriverPaths> currentPaths{};
    for (std::size_t j = 0; j < had && j < currentPaths.size(); ++j) currentPaths[j] = edit.CurrentPath(j);
    // Looks only at displays before `before`, whose slots are final. Later slots may still hold
    // the match made at the start and are overwritten when their turn comes.
    const auto taken = [&](std::size_t path, std::size_t before) {
        for (std::size_t j = 0; j < before; ++j) {
            if (edit.pathOf(j) == path) return true;
        }
        return false;
    };
    // With displays A, B, C active and C, A requested, C's path is cleared, then A's path is
    // turned to C and B's path to A. Clearing C's path is harmless although C is requested,
    // because its slot is replaced in the loop below.
    if (had > wanted && had - 1 < currentPaths.size()) {
        if (const std::optional<std::size_t> last = currentPaths[had - 1]) edit.Clear(*last);
    }
    // Going from two displays to three reuses 2 paths and leaves the third display to the last
    // loop. As `wanted` is at least 2 here, display 0 is always handled by the first loop.
    const std::size_t reused = std::min(had >= wanted ? wanted : wanted - 1, currentPaths.size());
    for (std::size_t k = 0; k < reused; ++k) {
        std::optional<std::size_t> path = currentPaths[k];
        // The choices in order are the current arrangement's path at this position, the path that
        // already drives display k, and a new path. Display 0 cannot take the last one, because
        // Append copies from display 0's path.
        if (!path || taken(*path, k)) path = edit.pathOf(k);
        if (path && taken(*path, k)) path.reset();
        if (!path) {
            if (k == 0) return false;
            edit.Append(k, shared);
            continue;
        }
        edit.RetargetTo(*path, k);
        edit.pathOf(k) = path;
        // Within one class the sources already relate as they should. Display 0 is exempt because
        // its source is the one the others share or move away from.
        if (k > 0 && from != to) {
            if (shared) {
                edit.ShareSource(*path);
            } else {
                edit.OwnSource(k, *path);
            }
        }
    }
    for (std::size_t k = reused; k < wanted; ++k) {
        // A display the system already drives keeps its path.
        if (const std::optional<std::size_t> path = edit.PathOfTarget(edit.requested(k)); path && !taken(*path, k)) {
            edit.pathOf(k) = path;
            if (shared) {
                // In an extended arrangement a path that already has a source apart from the first
                // one keeps it; only a path still on the first source needs a new one.
                edit.ShareSource(*path);
            } else if (snapshot.paths()[*path].sourceId == edit.FirstPath().sourceId) {
                edit.OwnSource(k, *path);
            }
            continue;
        }
        edit.Append(k, shared);
    }
    return true;
}

// Depths other than 8 and 16, such as 24, 32 or an unset 0, give 4.
std::uint32_t DatabasePixelFormatOf(std::uint32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 16:
        return 2;
    case 8:
        return 1;
    default:
        return 4;
    }
}

// Stands for a display the caller gave no place; ApplyFromDatabase then derives one from its
// neighbour.
bool AllZero(const OVO_DISPLAY_CONFIG_PATH& path) {
    return path.left == 0 && path.right == 0 && path.top == 0 && path.bottom == 0;
}

// ---------------------------------------------------------------------------
// Overlap repair

struct Rect {
    // `mode` is the index in the snapshot's modes, used to write a new position back. The edges
    // are 64-bit so that position plus width cannot overflow; right and bottom lie just outside
    // the desktop.
    std::size_t mode;
    std::int64_t left, top, right, bottom;
};

// An edge coordinate in common is enough: a desktop ending at x 1920 touches one starting at x
// 1920.
bool Touch(const Rect& a, const Rect& b) {
    return a.left == b.right || a.right == b.left || a.top == b.bottom || a.bottom == b.top;
}

// The comparisons are strict, so desktops spanning 0 to 1920 and 1920 to 3840 do not overlap.
bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The desktops of the active paths, one per source mode.
std::vector<Rect> RectsOf(const DisplayConfigSnapshot& snapshot) {
    std::vector<Rect> rects;
    for (const Path& path : snapshot.paths()) {
        const Mode* mode = (path.flags & kPathActive) != 0 ? snapshot.SourceModeOf(path) : nullptr;
        if (mode == nullptr) continue;
        const std::size_t m = path.sourceModeIndex;
        // Displays that share a source would otherwise give the same rectangle twice, which would
        // count as a desktop overlapping another.
        if (std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.mode == m; })) continue;
        rects.push_back({m, mode->positionX, mode->positionY, static_cast<std::int64_t>(mode->positionX) + mode->width,
                         static_cast<std::int64_t>(mode->positionY) + mode->height});
    }
    // Sorting by mode index makes the repair independent of the order of the paths.
    std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) { return a.mode < b.mode; });
    return rects;
}

// Overlap counts only between desktops aligned on an edge: at 1920x1080, positions (0,0) and
// (1000,0) share the top edge and overlap, so the layout is out of order. A lone desktop touches
// nothing and also gives false; RepairOverlaps then finds nothing to move and stops.
bool InOrder(const std::vector<Rect>& rects) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        bool touches = false;
        for (std::size_t k = 0; k < rects.size(); ++k) {
            if (k == i) continue;
            touches = touches || Touch(rects[i], rects[k]);
            const bool row = rects[i].top == rects[k].top || rects[i].bottom == rects[k].bottom;
            const bool column = rects[i].left == rects[k].left || rects[i].right == rects[k].right;
            if ((row || column) && Overlap(rects[i], rects[k])) return false;
        }
        if (!touches) return false;
    }
    return true;
}

// Changes the mode but not `rect`, which is out of date afterwards; RepairOverlaps therefore
// builds its rectangles anew on each pass.
void MoveTo(DisplayConfigSnapshot& snapshot, const Rect& rect, std::int64_t x, std::int64_t y) {
    Mode& mode = snapshot.modes()[rect.mode];
    mode.positionX = static_cast<std::int32_t>(x);
    mode.positionY = static_cast<std::int32_t>(y);
}

}  // namespace

// The 0 for unknown modes makes ApplyFromDatabase refuse such a request, and makes
// NeedsDatabaseApply see a disagreement as soon as the system has an active path.
std::size_t DatabaseDisplayCount(std::uint32_t operatingMode) noexcept {
    if (operatingMode == kOpModeSingle) return 1;
    if (operatingMode == kOpModeExtended || (operatingMode & kOpModesShared2) != 0) return 2;
    if (operatingMode == kOpModeExtended3 || (operatingMode & kOpModesShared3) != 0) return 3;
    return 0;
}

bool RepairOverlaps(DisplayConfigSnapshot& snapshot) {
    bool movedAny = false;
    // Each pass moves one desktop out of the way or pulls the others off the
    // primary; a layout the rules cannot settle must still end.
    for (int pass = 0; pass < 16; ++pass) {
        const std::vector<Rect> rects = RectsOf(snapshot);
        if (rects.empty() || InOrder(rects)) break;
        std::int64_t rightmost = rects[0].right;
        // `widest` is the desktop reaching furthest right, whatever its width. It stays put in the
        // first step because the others are placed against its right edge.
        std::size_t widest = 0;
        std::optional<std::size_t> primary;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (rects[i].right > rightmost) {
                rightmost = rects[i].right;
                widest = i;
            }
            if (rects[i].left == 0 && rects[i].top == 0) primary = i;
        }
        bool moved = false;
        // One move per pass, as each move changes the right edge the next one needs. With the
        // primary at 0 to 1920, a second desktop at 1920 to 3840 and a third at 1000 to 2920, all
        // at top 0, the third goes to x 3840 and the next pass finds the layout in order.
        for (std::size_t i = 0; i < rects.size() && !moved; ++i) {
            if (i == widest || i == primary) continue;
            bool touches = false;
            bool overlaps = false;
            for (std::size_t k = 0; k < rects.size(); ++k) {
                if (k == i) continue;
                touches = touches || Touch(rects[i], rects[k]);
                overlaps = overlaps || Overlap(rects[i], rects[k]);
            }
            if (!touches || overlaps) {
                MoveTo(snapshot, rects[i], rightmost, 0);
                moved = true;
            }
        }
        // Reached when the first step moved nothing, for instance with two desktops, where one is
        // the primary and the other reaches furthest right. A primary at 0 to 1920 sends a desktop
        // at 1000 to 2920 to x 1920; one at -500 to 1920 goes to x -2420, so that it ends at 0.
        // Several may move in one pass because each is measured against the primary, which stays.
        if (!moved && primary) {
            const Rect& p = rects[*primary];
            for (std::size_t i = 0; i < rects.size(); ++i) {
                if (i == *primary) continue;
                const Rect& r = rects[i];
                if (r.left < p.right && p.right < r.right) {
                    MoveTo(snapshot, r, p.right, r.top);
                } else if (r.left < p.left && p.left < r.right) {
                    MoveTo(snapshot, r, r.left - (r.right - p.left), r.top);
                } else if (r.top < p.bottom && p.bottom < r.bottom) {
                    MoveTo(snapshot, r, r.left, p.bottom);
                } else if (r.top < p.top && p.top < r.bottom) {
                    MoveTo(snapshot, r, r.left, r.top - (r.bottom - p.top));
                } else {
                    continue;
                }
                moved = true;
            }
        }
        if (!moved) break;
        movedAny = true;
    }
    return movedAny;
}

bool NeedsDatabaseApply(const Context& ctx) {
    if (ctx.object().legacyDisplay) return false;
    OVO_DISPLAY_CONFIG current{};
    // A configuration the driver cannot report is no sign that the system
    // disagrees with it.
    if (!ReadCurrentConfig(ctx, current)) return false;
    DisplayConfigSnapshot active;
    if (!active.Read(ctx.platform().displayConfig(), kQdcOnlyActivePaths)) return false;
    // Shared displays count one path each, so two shared displays agree with two active paths. An
    // extended mode of two displays with only one active path is a disagreement.
    return active.SpansAdapters() || active.pathCount() != DatabaseDisplayCount(current.operatingMode);
}

driver::Result ApplyFromDatabase(const Context& ctx, OVO_DISPLAY_CONFIG& block, const DriverTopology& topology) {
    const driver::Result failed = driver::Result::Failure(E_FAIL);
    OVO_DISPLAY_CONFIG current{};
    if (!ReadCurrentConfig(ctx, current)) return failed;
    ObjectTranslator translator(ctx);
    std::array<std::uint32_t, kDisplayConfigPaths> currentUids{};
    for (std::size_t i = 0; i < kDisplayConfigPaths; ++i) {
        if (current.paths[i].displayBit != 0) {
            currentUids[i] = translator.UidOfBit(current.paths[i].displayBit).value_or(0);
        }
    }
    const std::size_t wanted = DatabaseDisplayCount(block.operatingMode);
    std::array<std::uint32_t, kMaxDriverPaths> requested{};
    for (std::size_t k = 0; k < wanted; ++k) requested[k] = translator.UidOfBit(block.paths[k].displayBit).value_or(0);
    const std::span<const std::uint32_t> requestedUids(requested.data(), wanted);

    DisplayConfigSnapshot snapshot;
    if (!snapshot.Read(ctx.platform().displayConfig(), kQdcOnlyActivePaths) || snapshot.pathCount() == 0) return failed;
    if (wanted == 0) return failed;

    Edit edit(snapshot, requestedUids, currentUids);
    bool everyActiveRequested = true;
    for (std::size_t i = 0; i < snapshot.pathCount(); ++i) {
        const auto k = std::find(requested.begin(), requested.begin() + wanted, snapshot.paths()[i].targetId);
        if (k == requested.begin() + wanted) {
            everyActiveRequested = false;
            continue;
        }
        auto& slot = edit.pathOf(static_cast<std::size_t>(k - requested.begin()));
        if (!slot) slot = i;
    }
    if (everyActiveRequested) return failed;

    bool displaysChanged = current.operatingMode != block.operatingMode;
    for (std::size_t k = 0; k < wanted; ++k) displaysChanged = displaysChanged || requested[k] != currentUids[k];
    if (displaysChanged) {
        const std::size_t had = DatabaseDisplayCount(current.operatingMode);
        if (!EditTopology(edit, ClassOf(current.operatingMode), ClassOf(block.operatingMode), wanted, had, snapshot,
                          currentUids)) {
            return failed;
        }
    } else if (!edit.First()) {
        return failed;
    }

    TopologyTimingWire timing;
    (void)ReadTopologyTiming(ctx, topology, timing);

    std::uint32_t extraFlags = block.extraApplyFlags;
    const bool placed = block.operatingMode == kOpModeExtended || block.operatingMode == kOpModeExtended3;
    for (std::size_t k = 0; k < wanted; ++k) {
        const std::optional<std::size_t> index = edit.pathOf(k);
        if (!index) continue;
        OVO_DISPLAY_CONFIG_PATH& shown = block.paths[k];
        const std::uint32_t scanLineOrdering = CcdScanLineOrderingOf(shown);
        Path& path = snapshot.paths()[*index];
        if (const auto scaling = CcdScalingOf(ctx, block, k, true, extraFlags)) path.scaling = *scaling;
        path.refreshNumerator = timing.timings[k].vSyncNumerator;
        path.refreshDenominator = timing.timings[k].vSyncDenominator;
        path.scanLineOrdering = scanLineOrdering;
        path.rotation = CcdRotationOf(block.rotation[k]);
        if (placed && k > 0 && AllZero(shown)) {
            // Right of the previous display's right edge (see the CCD apply).
            const OVO_DISPLAY_CONFIG_PATH& previous = block.paths[k - 1];
            shown.left = EdgeAfter(k == 1 ? 0 : previous.left, previous.width);
            shown.right = EdgeAfter(shown.left, shown.width);
            shown.top = previous.top;
            shown.bottom = previous.height;
        }
        if (Mode* source = snapshot.SourceModeOf(path)) {
            source->width = shown.width;
            source->height = shown.height;
            source->pixelFormat = DatabasePixelFormatOf(shown.colorDepth);
            if (placed && k > 0) {
                source->positionX = shown.left;
                source->positionY = shown.top;
            }
        }
        if (Mode* target = snapshot.TargetModeOf(path)) FillTargetSignal(timing.timings[k], scanLineOrdering, *target);
    }

    // Taken back when the system refuses the arrangement twice (see the CCD
    // apply).
    CustomScalingStep customScaling;
    if (const driver::Result r = customScaling.Run(ctx, block); !r) return r;

    // The system needs a primary desktop at the origin; the desktop of a
    // cleared path does not count.
    bool atOrigin = false;
    for (const Path& path : snapshot.paths()) {
        const Mode* source = (path.flags & kPathActive) != 0 ? snapshot.SourceModeOf(path) : nullptr;
        atOrigin = atOrigin || (source != nullptr && source->positionX == 0 && source->positionY == 0);
    }
    if (!atOrigin) {
        if (Mode* source = snapshot.SourceModeOf(snapshot.paths()[*edit.pathOf(0)])) {
            source->positionX = 0;
            source->positionY = 0;
        }
    }

    const std::uint32_t flags =
        extraFlags | kSdcApply | kSdcUseSuppliedDisplayConfig | kSdcSaveToDatabase | kSdcAllowChanges;
    block.extraApplyFlags = extraFlags;
    if (snapshot.Apply(ctx.platform().displayConfig(), flags)) return driver::Result::Ok();
    (void)RepairOverlaps(snapshot);
    if (snapshot.Apply(ctx.platform().displayConfig(), flags)) return driver::Result::Ok();
    customScaling.Undo(ctx);
    return failed;
}

}  // namespace kelp::config
