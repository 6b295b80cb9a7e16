// The filter pipeline of the mode lists (mode_list_filter.cpp), shared by
// the mode-list rows (mode_lists.cpp) and the arrangement rows
// (arrangements.cpp): the driver's mode records as candidates, the minimum
// size that follows the display's current mode, the monitor's limits unless
// the system can set modes it does not list, a TV output at one rate per
// size, and the portrait sizes of a rotated display. Internal to those
// files.
#pragma once

#include "config/context.h"
#include "driver/context.h"
#include "driver/translation_table.h"
#include "kelpdev/kelpdev.h"
#include "platform/display.h"
#include "wire/mode_list.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelp::features::mode_list {

inline constexpr std::uint32_t kTvBits = OVO_DISPLAY_BITS_TV;

// The floor of every mode list, and the colour depth below which only an
// 8-bit desktop is offered modes.
inline constexpr std::uint32_t kFloorWidth = 640;
inline constexpr std::uint32_t kFloorHeight = 480;

// A system that never says "no more modes" is not listed for ever.
inline constexpr std::uint32_t kEnumerationLimit = 65536;

struct Minimum {
    std::uint32_t width = kFloorWidth;
    std::uint32_t height = kFloorHeight;
    std::uint32_t depth = 8;
};

struct Candidate {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t refresh = 0;
    bool interlaced = false;
    bool excluded = false;
};

// Everything after the driver's answer: minimum, limits, the fallback
// minimum, rotation.
struct Selection {
    std::uint32_t displayBit = 0;
    std::vector<std::uint32_t> uids;           // the selected display's, at most two
    std::optional<std::uint32_t> cloneOther;   // the other display's first UID in a clone
    bool systemAgrees = true;
    // The limit rule's answer when the caller already has it: it enumerates
    // every mode of the device twice.
    std::optional<bool> limitsApply;
};

// Modes of the current display device as the limit rule enumerated them: in
// mode-number order, each at least 640 x 480, at most 1023.
struct EnumeratedModes {
    std::vector<platform::DisplayMode> modes;
    std::uint32_t next = 0;  // the mode number the enumeration stopped before
    bool ended = false;      // nothing follows: the system said so, or the enumeration limit came
};

// The limit rule's answer and the two enumerations it made, for a caller that
// lists the same device's modes right after it.
struct LimitRule {
    bool apply = true;
    EnumeratedModes raw;
    EnumeratedModes listed;
};

// The display's UIDs, at most `capacity`.
std::vector<std::uint32_t> UidsOf(const driver::Context& ctx, std::uint32_t mask, std::uint32_t capacity);
bool SameUids(const driver::DisplayUidRecord& record, const std::vector<std::uint32_t>& uids);
std::string DeviceNameOf(const config::Context& ctx, std::uint32_t uid);
Minimum MinimumSize(const driver::Context& ctx, const std::string& deviceName);
bool LimitsApply(const driver::Context& ctx);
LimitRule EvaluateLimitRule(const driver::Context& ctx);
Candidate FromRecord(const DriverModeRecordWire& record);
OVO_MODE_ENTRY EntryOf(const Candidate& mode);
void ApplyRotationRule(const config::Context& ctx, std::uint32_t displayBit, bool systemAgrees,
                       std::vector<OVO_MODE_ENTRY>& entries);
std::vector<OVO_MODE_ENTRY> FilterDriverModes(const config::Context& ctx, const Selection& selection,
                                              std::span<const Candidate> modes);
std::vector<Candidate> AnsweredRecords(std::span<const DriverModeRecordWire> area, std::uint32_t answeredBytes);
void FillRequestDisplay(RequestDisplayWire& wire, const std::vector<std::uint32_t>& uids);

template <typename Entries>
void StoreEntries(const std::vector<OVO_MODE_ENTRY>& entries, Entries& out, std::uint32_t& count) {
    const std::size_t n = std::min(entries.size(), std::size(out));
    std::copy_n(entries.begin(), n, std::begin(out));
    count = static_cast<std::uint32_t>(n);
}

}  // namespace kelp::features::mode_list
