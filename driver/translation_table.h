// The display translation table and the display UID records.
//
// The driver names displays by 32-bit display UIDs (display type in the top
// byte); callers name them by display-device bits, one bit per display, ORed
// into masks. The table pairs each UID the driver lists (escape 29) with the
// bit the service assigns to it; the UID records keep, per parameter
// category, the UIDs a category stands for ("UID1" and "UID2" in the driver's
// parameter store).
//
// Both are process-wide (driver::ProcessState::translation). Every table
// operation runs under the translation-table mutex of the calling object, so
// objects of other threads and processes of the logon session never see a
// half-built table.
//
// Typical use by a handler:
//
//     const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, block.displayMask);
//     if (!uid) { ... not a known display ... }
#pragma once

#include "driver/result.h"
#include "wire/translation_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>


namespace kelp::driver {

class Context;

inline constexpr std::size_t kTranslationCapacity = 32;
inline constexpr std::uint32_t kNoDisplayUid = 0xFFFFFFFFu;

// The request bits callers pass to BuildDisplayTranslationTable.
inline constexpr std::uint32_t kDisplayListRefresh = 0;  // the inventory refresh
inline constexpr std::uint32_t kDisplayListReload = 3;   // record loading and configuration changes

// Bits 24..31 of a UID: 0 to 4.
constexpr std::uint32_t DisplayType(std::uint32_t uid) noexcept { return uid >> 24; }

// The display-device bit of the `position`-th display (0-based) of a type in
// the driver's list; 0 where none is left (a fifth display of type 0, or a
// type above 4). Types 1 to 4 wrap from their fifth display onto the bits of
// the next group, so a fifth type 1 display shares bit 8 with the first
// type 3 display; callers that list such machines see the overlap, not a
// missing display.
constexpr std::uint32_t DeviceMaskForPosition(std::uint32_t type, std::uint32_t position) noexcept {
    constexpr std::uint32_t kBaseBit[5] = {28, 0, 4, 8, 12};
    if (type > 4) return 0;
    const std::uint32_t bit = kBaseBit[type] + position + (position >= 4 ? 4 : 0);
    return bit < 32 ? (1u << bit) : 0;
}

struct TranslationEntry {
    std::uint32_t uid = 0;
    std::uint32_t mask = 0;
    // The display's mode-limit record, filled on demand by the mode-list
    // operations; its second 16-bit field non-zero means filled.
    std::array<std::uint8_t, 76> displayRecord{};
    std::array<std::uint8_t, 4> padding{};
};
static_assert(sizeof(TranslationEntry) == 88);

struct DisplayTranslationTable {
    std::uint32_t count = 0;
    std::uint32_t combinedMask = 0;
    std::array<TranslationEntry, kTranslationCapacity> entries{};
};

// One category's UID record, 24 bytes as the mode-list operations save and
// restore it.
struct DisplayUidRecord {
    std::uint32_t count = 0;  // 0 to 3
    std::array<std::uint32_t, 3> uids{};
    std::uint32_t reserved = 0;
    std::uint32_t mask = 0;  // OR of the UIDs' display-device masks
};
static_assert(sizeof(DisplayUidRecord) == 24);

// Categories 1 to 4 ("Display1", "Display2", "TVDisplay", "OpenGL").
using DisplayUidRecords = std::array<DisplayUidRecord, 4>;
static_assert(sizeof(DisplayUidRecords) == 96);

// ---------------------------------------------------------------------------
// Table operations

// The object's translation-table mutex, bracketing every use of the table.
// Acquire waits up to 10 s and answers true at once when the object has no
// mutex.
bool AcquireXlateMutex(const Context& ctx);
void ReleaseXlateMutex(const Context& ctx);

// Asks the driver for its displays (escape 29, request word
// `requestBits | kDisplayListRequestAlways` when `useRequest`, else 0) and
// rebuilds the table from the answer. Fails when both transports failed or
// the mutex could not be acquired; the table then keeps its contents.
Result BuildDisplayTranslationTable(const Context& ctx, std::uint32_t requestBits, std::uint32_t* combinedMask,
                                    bool useRequest);

// Appends an entry and gives the new count; nothing when the table is full.
// A table rebuilt from a driver answer holds the named mutex around its
// appends.
std::optional<std::uint32_t> AddTranslationEntry(const Context& ctx, std::uint32_t uid, std::uint32_t mask);

bool IsTranslationTablePopulated(const Context& ctx);
std::uint32_t GetCombinedDeviceMask(const Context& ctx);

// Exact lookups: the first entry with this UID, or with exactly this mask (a
// mask of two bits finds nothing unless an entry carries both).
std::optional<std::uint32_t> DeviceMaskFromUid(const Context& ctx, std::uint32_t uid);
std::optional<std::uint32_t> UidFromDeviceMask(const Context& ctx, std::uint32_t mask);

// A display of the table.
struct TranslatedDisplay {
    std::uint32_t uid = 0;
    std::uint32_t mask = 0;
    std::uint32_t type = 0;
};
// The first entry whose UID has the same upper 16 bits as `uid` (the same
// connection).
std::optional<TranslatedDisplay> FindEntryByUidHigh(const Context& ctx, std::uint32_t uid);
// The UIDs of the bits of `mask` (bits 0 to 19, lowest first), at most
// `capacity`; the number written.
std::uint32_t UidsFromDeviceMask(const Context& ctx, std::uint32_t mask, std::uint32_t capacity,
                                 std::uint32_t* uids);

// The mode-limit record kept in a display's entry (filled by the mode-list
// operations on first use); nothing when the table has no entry for the UID
// or its record is not filled yet.
using DisplayRecord = std::array<std::uint8_t, 76>;
std::optional<DisplayRecord> KeptDisplayRecord(const Context& ctx, std::uint32_t uid);
// Keeps `record` in the entry of `uid` until the table is rebuilt; false when
// the table has no such entry.
bool KeepDisplayRecord(const Context& ctx, std::uint32_t uid, const DisplayRecord& record);

// The displays of the table in insertion order.
std::vector<TranslatedDisplay> TranslatedDisplays(const Context& ctx);

// ---------------------------------------------------------------------------
// Display UID records (categories 1 to 4)

// The driver parameters a category's record is kept in.
inline constexpr char16_t kFirstUidParameter[] = u"UID1";
inline constexpr char16_t kSecondUidParameter[] = u"UID2";

// Reloads a category's record from "UID1" and "UID2", matching UIDs the table
// does not know again by connection and writing corrected UIDs back. UIDs
// that cannot be read or matched are left out of the record.
void LoadDisplayUidRecord(const Context& ctx, int category);
void ClearDisplayUidRecord(const Context& ctx, int category);
std::uint32_t DisplayUidCount(const Context& ctx, int category);
// kNoDisplayUid when the record is empty.
std::uint32_t FirstDisplayUid(const Context& ctx, int category);
// A copy of a category's record (all zero for a category outside 1 to 4).
DisplayUidRecord GetDisplayUidRecord(const Context& ctx, int category);

// All four records at once, for an operation that changes them and puts them
// back when it fails.
DisplayUidRecords SaveDisplayUidRecords(const Context& ctx);
void RestoreDisplayUidRecords(const Context& ctx, const DisplayUidRecords& records);
// Makes a category's record the given UIDs (at most three kept), with their
// masks from the table.
void SetDisplayUidRecord(const Context& ctx, int category, const std::uint32_t* uids, std::size_t count);
// Writes a category's record to "UID1" and "UID2" (0 for an empty place), so
// that the next load finds it again.
Result WriteDisplayUidRecord(const Context& ctx, int category);

}  // namespace kelp::driver
