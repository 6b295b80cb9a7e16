#include "driver/translation_table.h"

#include "driver/context.h"
#include "driver/escape.h"
#include "driver/parameter_store.h"
#include "driver/registry_keys.h"
#include "platform/registry_key.h"

#include <algorithm>

namespace kelp::driver {


bool AcquireXlateMutex(const Context& ctx) {
    const platform::KernelHandle mutex = ctx.object().xlateMutex;
    if (mutex == 0) return true;
    return ctx.platform().kernelObjects().WaitFor(mutex, 10000) == platform::kWaitObject0;
}

void ReleaseXlateMutex(const Context& ctx) {
    const platform::KernelHandle mutex = ctx.object().xlateMutex;
    if (mutex != 0) ctx.platform().kernelObjects().ReleaseMutex(mutex);
}

namespace {

constexpr std::uint32_t kPerPathAccess = 0x2001F;  // KEY_READ | KEY_WRITE

// The translation-table mutex for one scope. The process's own lock comes
// first so that objects of one process never race for the named mutex's
// ownership bookkeeping, and so that the table stays guarded when the named
// mutex could not be created.
using TranslationAccess = Guarded<TranslationState, std::recursive_mutex>::Access;

class XlateScope {
public:
    explicit XlateScope(const Context& ctx)
        : ctx_(ctx), local_(ctx.process().translation.Lock()), held_(AcquireXlateMutex(ctx)) {}
    ~XlateScope() {
        if (held_) ReleaseXlateMutex(ctx_);
    }
    XlateScope(const XlateScope&) = delete;
    XlateScope& operator=(const XlateScope&) = delete;
    explicit operator bool() const noexcept { return held_; }
    DisplayTranslationTable& table() const noexcept { return local_->table; }

private:
    const Context& ctx_;
    TranslationAccess local_;
    bool held_;
};

// The UIDs of a display list reply. The count comes from the driver and is
// never trusted beyond the UIDs the payload can hold.
std::uint32_t ListedCount(const DisplayListWire& payload) {
    // Read by value: the packed field may not be bound to a reference.
    const std::uint32_t count = payload.count;
    return std::min<std::uint32_t>(count, kDisplayListMaxUids);
}

bool ListsAnyDisplay(const DisplayListWire& payload) {
    const std::uint32_t count = ListedCount(payload);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (payload.uids[i] != 0) return true;
    }
    return false;
}

// The control panel lays out its display pictures by this value.
void RecordPortraitPanel(const Context& ctx, bool portrait) {
    const platform::RegKey key =
        platform::RegKey::Create(ctx.platform().registry(), platform::kHkeyCurrentUser, kPerPathKey, kPerPathAccess);
    if (key) key.WriteDword(kPortraitPanelValue, portrait ? 1 : 0);
}

const TranslationEntry* FindByUid(const DisplayTranslationTable& table, std::uint32_t uid) {
    for (std::uint32_t i = 0; i < table.count; ++i) {
        if (table.entries[i].uid == uid) return &table.entries[i];
    }
    return nullptr;
}

const TranslationEntry* FindByMask(const DisplayTranslationTable& table, std::uint32_t mask) {
    for (std::uint32_t i = 0; i < table.count; ++i) {
        if (table.entries[i].mask == mask) return &table.entries[i];
    }
    return nullptr;
}

DisplayUidRecord* RecordOf(const TranslationAccess& records, int category) {
    if (category < 1 || category > 4) return nullptr;
    return &records->uidRecords[static_cast<std::size_t>(category - 1)];
}

}  // namespace

Result BuildDisplayTranslationTable(const Context& ctx, std::uint32_t requestBits, std::uint32_t* combinedMask,
                                    bool useRequest) {
    auto payload = NewPayload<DisplayListWire>();
    payload.request = useRequest ? (requestBits | kDisplayListRequestAlways) : 0;
    if (const Result sent = SendEscape(ctx, payload); sent) {
        RecordPortraitPanel(ctx, payload.portraitPanel != 0);
    } else if (!ListsAnyDisplay(payload)) {
        // Before the inventory has found a device name (or when the
        // device's adapter refuses), the adapter interface still reaches the
        // driver. The portrait flag of that answer is not recorded: the
        // control panel keeps the value of the last regular answer.
        if (const Result retried = SendEscapeByInterface(ctx, payload); !retried) return retried;
    }

    XlateScope scope(ctx);
    if (!scope) return Result::SystemFailure(ctx.platform().thread().GetLastError());
    DisplayTranslationTable& table = scope.table();
    table = DisplayTranslationTable{};
    const std::uint32_t count = ListedCount(payload);
    for (std::uint32_t type = 0; type <= 4; ++type) {
        std::uint32_t position = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t uid = payload.uids[i];
            if (DisplayType(uid) != type) continue;
            const std::uint32_t mask = DeviceMaskForPosition(type, position++);
            // A display past its group's last bit has no bit to be named by.
            if (mask == 0) continue;
            if (!AddTranslationEntry(ctx, uid, mask)) break;
        }
    }
    if (combinedMask != nullptr) *combinedMask = table.combinedMask;
    return Result::Ok();
}

std::optional<std::uint32_t> AddTranslationEntry(const Context& ctx, std::uint32_t uid, std::uint32_t mask) {
    const TranslationAccess translation = ctx.process().translation.Lock();
    DisplayTranslationTable& table = translation->table;
    if (table.count >= kTranslationCapacity) return std::nullopt;
    TranslationEntry& entry = table.entries[table.count];
    entry = TranslationEntry{};
    entry.uid = uid;
    entry.mask = mask;
    table.combinedMask |= mask;
    return ++table.count;
}

bool IsTranslationTablePopulated(const Context& ctx) {
    XlateScope scope(ctx);
    return scope && scope.table().count != 0;
}

std::uint32_t GetCombinedDeviceMask(const Context& ctx) {
    XlateScope scope(ctx);
    return scope ? scope.table().combinedMask : 0;
}

std::optional<std::uint32_t> DeviceMaskFromUid(const Context& ctx, std::uint32_t uid) {
    XlateScope scope(ctx);
    if (!scope) return std::nullopt;
    const TranslationEntry* entry = FindByUid(scope.table(), uid);
    if (entry == nullptr) return std::nullopt;
    return entry->mask;
}

std::optional<std::uint32_t> UidFromDeviceMask(const Context& ctx, std::uint32_t mask) {
    XlateScope scope(ctx);
    if (!scope) return std::nullopt;
    const TranslationEntry* entry = FindByMask(scope.table(), mask);
    if (entry == nullptr) return std::nullopt;
    return entry->uid;
}

std::optional<TranslatedDisplay> FindEntryByUidHigh(const Context& ctx, std::uint32_t uid) {
    XlateScope scope(ctx);
    if (!scope) return std::nullopt;
    const DisplayTranslationTable& table = scope.table();
    for (std::uint32_t i = 0; i < table.count; ++i) {
        const TranslationEntry& entry = table.entries[i];
        if ((entry.uid >> 16) == (uid >> 16)) return TranslatedDisplay{entry.uid, entry.mask, DisplayType(entry.uid)};
    }
    return std::nullopt;
}

std::uint32_t UidsFromDeviceMask(const Context& ctx, std::uint32_t mask, std::uint32_t capacity,
                                 std::uint32_t* uids) {
    if (mask == 0 || uids == nullptr) return 0;
    XlateScope scope(ctx);
    if (!scope) return 0;
    const DisplayTranslationTable& table = scope.table();
    std::uint32_t count = 0;
    std::uint32_t remaining = mask;
    // The groups of bits 20 to 31 (the wrapped fifth displays and type 0)
    // are never converted: callers' masks of several displays stay within
    // the first four displays of each type.
    for (std::uint32_t bit = 0; bit < 20 && remaining != 0; ++bit) {
        const std::uint32_t single = 1u << bit;
        if ((remaining & single) == 0) continue;
        if (count >= capacity) break;
        if (const TranslationEntry* entry = FindByMask(table, single); entry != nullptr) uids[count++] = entry->uid;
        remaining &= ~single;
    }
    return count;
}

std::vector<TranslatedDisplay> TranslatedDisplays(const Context& ctx) {
    std::vector<TranslatedDisplay> displays;
    XlateScope scope(ctx);
    if (!scope) return displays;
    const DisplayTranslationTable& table = scope.table();
    for (std::uint32_t i = 0; i < table.count; ++i) {
        displays.push_back({table.entries[i].uid, table.entries[i].mask, DisplayType(table.entries[i].uid)});
    }
    return displays;
}

std::optional<DisplayRecord> KeptDisplayRecord(const Context& ctx, std::uint32_t uid) {
    XlateScope scope(ctx);
    if (!scope) return std::nullopt;
    const TranslationEntry* entry = FindByUid(scope.table(), uid);
    // The record's second value (a maximum width) is never 0 once filled.
    if (entry == nullptr || (entry->displayRecord[2] == 0 && entry->displayRecord[3] == 0)) return std::nullopt;
    return entry->displayRecord;
}

bool KeepDisplayRecord(const Context& ctx, std::uint32_t uid, const DisplayRecord& record) {
    XlateScope scope(ctx);
    if (!scope) return false;
    DisplayTranslationTable& table = scope.table();
    for (std::uint32_t i = 0; i < table.count; ++i) {
        if (table.entries[i].uid != uid) continue;
        table.entries[i].displayRecord = record;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Display UID records

void LoadDisplayUidRecord(const Context& ctx, int category) {
    const auto number = static_cast<std::uint32_t>(category);
    struct Candidate {
        std::uint32_t uid;
        const char16_t* parameter;
    };
    Candidate candidates[2];
    int candidateCount = 0;
    std::uint32_t value = 0;
    if (ReadDriverParameter(ctx, number, kFirstUidParameter, &value, 0) && value != 0) {
        candidates[candidateCount++] = {value, kFirstUidParameter};
    }
    // Only a second panel, monitor or TV output can be a category's second
    // display; anything else left in "UID2" is stale.
    if (ReadDriverParameter(ctx, number, kSecondUidParameter, &value, 0)) {
        const std::uint32_t type = DisplayType(value);
        if (type == 1 || type == 3 || type == 4) candidates[candidateCount++] = {value, kSecondUidParameter};
    }

    const TranslationAccess records = ctx.process().translation.Lock();
    DisplayUidRecord* record = RecordOf(records, category);
    if (record != nullptr) *record = DisplayUidRecord{};
    for (int i = 0; i < candidateCount; ++i) {
        Candidate& candidate = candidates[i];
        std::optional<std::uint32_t> mask = DeviceMaskFromUid(ctx, candidate.uid);
        if (!mask) {
            if (!BuildDisplayTranslationTable(ctx, kDisplayListReload, nullptr, true)) continue;
            mask = DeviceMaskFromUid(ctx, candidate.uid);
        }
        if (!mask) {
            // The driver renumbers a display's lower UID half when it is
            // reconnected; the connection (upper half) finds it again.
            const std::optional<TranslatedDisplay> same = FindEntryByUidHigh(ctx, candidate.uid);
            if (!same) continue;
            candidate.uid = same->uid;
            mask = same->mask;
            // Only the next load would notice a failed write; it matches the
            // display again the same way.
            (void)WriteDriverParameter(ctx, number, candidate.parameter, candidate.uid, 0);
        }
        if (record == nullptr || record->count >= record->uids.size()) continue;
        record->uids[record->count++] = candidate.uid;
        record->mask |= *mask;
    }
}

void ClearDisplayUidRecord(const Context& ctx, int category) {
    const TranslationAccess records = ctx.process().translation.Lock();
    if (DisplayUidRecord* record = RecordOf(records, category); record != nullptr) *record = DisplayUidRecord{};
}

std::uint32_t DisplayUidCount(const Context& ctx, int category) { return GetDisplayUidRecord(ctx, category).count; }

std::uint32_t FirstDisplayUid(const Context& ctx, int category) {
    const DisplayUidRecord record = GetDisplayUidRecord(ctx, category);
    return record.count == 0 ? kNoDisplayUid : record.uids[0];
}

DisplayUidRecord GetDisplayUidRecord(const Context& ctx, int category) {
    const TranslationAccess records = ctx.process().translation.Lock();
    const DisplayUidRecord* record = RecordOf(records, category);
    return record != nullptr ? *record : DisplayUidRecord{};
}

DisplayUidRecords SaveDisplayUidRecords(const Context& ctx) {
    const TranslationAccess records = ctx.process().translation.Lock();
    return records->uidRecords;
}

void RestoreDisplayUidRecords(const Context& ctx, const DisplayUidRecords& saved) {
    const TranslationAccess records = ctx.process().translation.Lock();
    records->uidRecords = saved;
}

void SetDisplayUidRecord(const Context& ctx, int category, const std::uint32_t* uids, std::size_t count) {
    DisplayUidRecord next;
    for (std::size_t i = 0; i < count && next.count < next.uids.size(); ++i) {
        next.uids[next.count++] = uids[i];
        next.mask |= DeviceMaskFromUid(ctx, uids[i]).value_or(0);
    }
    const TranslationAccess records = ctx.process().translation.Lock();
    if (DisplayUidRecord* record = RecordOf(records, category); record != nullptr) *record = next;
}

Result WriteDisplayUidRecord(const Context& ctx, int category) {
    const DisplayUidRecord record = GetDisplayUidRecord(ctx, category);
    const auto number = static_cast<std::uint32_t>(category);
    const std::uint32_t count = std::min<std::uint32_t>(record.count, static_cast<std::uint32_t>(record.uids.size()));
    if (const Result r = WriteDriverParameter(ctx, number, kFirstUidParameter, count > 0 ? record.uids[0] : 0, 0); !r) {
        return r;
    }
    return WriteDriverParameter(ctx, number, kSecondUidParameter, count > 1 ? record.uids[1] : 0, 0);
}

}  // namespace kelp::driver
