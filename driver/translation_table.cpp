#include "driver/translation_table.h"

#include "driver/escape.h"
#include "driver/context.h"
#include "driver/parameter_store.h"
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

constexpr char kPerPathKey[] = "Software\\Corvane\\Display\\kelpovo\\PerPath";
constexpr std::uint32_t kPerPathAccess = 0x2001F;  // KEY_READ | KEY_WRITE
// The driver's request word: the caller's bits with the two it always wants.
constexpr std::uint32_t kDisplayListRequest = 6;

// The translation-table mutex for one scope. The process's own lock comes
// first so that objects of one process never race for the named mutex's
// ownership bookkeeping, and so that the table stays guarded when the named
// mutex could not be created.
class XlateScope {
public:
    explicit XlateScope(const Context& ctx)
        : ctx_(ctx), local_(ctx.process().xlateLock), held_(AcquireXlateMutex(ctx)) {}
    ~XlateScope() {
        if (held_) ReleaseXlateMutex(ctx_);
    }
    XlateScope(const XlateScope&) = delete;
    XlateScope& operator=(const XlateScope&) = delete;
    explicit operator bool() const noexcept { return held_; }

private:
    const Context& ctx_;
    std::lock_guard<std::recursive_mutex> local_;
    bool held_;
};

DisplayTranslationTable& Table(const Context& ctx) { return ctx.process().translationTable; }

// The UIDs of a display list reply. The count comes from the driver and is
// never trusted beyond the UIDs the payload can hold.
std::uint32_t ListedCount(EscapePayload<kDisplayListPayloadSize>& payload) {
    return std::min<std::uint32_t>(payload.u32(9), kDisplayListMaxUids);
}

std::uint32_t ListedUid(EscapePayload<kDisplayListPayloadSize>& payload, std::uint32_t index) {
    return payload.u32(kDisplayListUidOffset + 4 * static_cast<std::size_t>(index));
}

bool ListsAnyDisplay(EscapePayload<kDisplayListPayloadSize>& payload) {
    const std::uint32_t count = ListedCount(payload);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (ListedUid(payload, i) != 0) return true;
    }
    return false;
}

// The control panel lays out its display pictures by this value.
void RecordPortraitPanel(const Context& ctx, bool portrait) {
    const platform::RegKey key =
        platform::RegKey::Create(ctx.platform().registry(), platform::kHkeyCurrentUser, kPerPathKey, kPerPathAccess);
    if (key) key.WriteDword("PortraitPanel", portrait ? 1 : 0);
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

DisplayUidRecord* RecordOf(const Context& ctx, int category) {
    if (category < 1 || category > 4) return nullptr;
    return &ctx.process().uidRecords[static_cast<std::size_t>(category - 1)];
}

}  // namespace

int BuildDisplayTranslationTable(const Context& ctx, std::uint32_t requestBits, std::uint32_t* combinedMask,
                                 bool useRequest) {
    EscapePayload<kDisplayListPayloadSize> payload(kEscapeDisplayList);
    payload.u32(4) = useRequest ? (requestBits | kDisplayListRequest) : 0;
    OVODriver_ERROR header{};
    if (SUCCEEDED(SendEscape(ctx, payload, &header))) {
        RecordPortraitPanel(ctx, payload.u8(8) != 0);
    } else if (!ListsAnyDisplay(payload)) {
        // Before the inventory has found a device name (or when the
        // device's adapter refuses), the adapter interface still reaches the
        // driver. The portrait flag of that answer is not recorded: the
        // control panel keeps the value of the last regular answer.
        if (FAILED(SendEscapeByInterface(ctx, payload, &header))) return 0;
    }

    XlateScope scope(ctx);
    if (!scope) return 0;
    DisplayTranslationTable& table = Table(ctx);
    table = DisplayTranslationTable{};
    const std::uint32_t count = ListedCount(payload);
    for (std::uint32_t type = 0; type <= 4; ++type) {
        std::uint32_t position = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t uid = ListedUid(payload, i);
            if (DisplayType(uid) != type) continue;
            const std::uint32_t mask = DeviceMaskForPosition(type, position++);
            // A display past its group's last bit has no bit to be named by.
            if (mask == 0) continue;
            if (AddTranslationEntry(ctx, uid, mask) < 0) break;
        }
    }
    if (combinedMask != nullptr) *combinedMask = table.combinedMask;
    return 1;
}

int AddTranslationEntry(const Context& ctx, std::uint32_t uid, std::uint32_t mask) {
    DisplayTranslationTable& table = Table(ctx);
    if (table.count >= kTranslationCapacity) return -1;
    TranslationEntry& entry = table.entries[table.count];
    entry = TranslationEntry{};
    entry.uid = uid;
    entry.mask = mask;
    table.combinedMask |= mask;
    return static_cast<int>(++table.count);
}

bool IsTranslationTablePopulated(const Context& ctx) {
    XlateScope scope(ctx);
    return scope && Table(ctx).count != 0;
}

std::uint32_t GetCombinedDeviceMask(const Context& ctx) {
    XlateScope scope(ctx);
    return scope ? Table(ctx).combinedMask : 0;
}

bool DeviceMaskFromUid(const Context& ctx, std::uint32_t uid, std::uint32_t* mask) {
    XlateScope scope(ctx);
    if (!scope) return false;
    const TranslationEntry* entry = FindByUid(Table(ctx), uid);
    if (entry == nullptr) return false;
    if (mask != nullptr) *mask = entry->mask;
    return true;
}

bool UidFromDeviceMask(const Context& ctx, std::uint32_t mask, std::uint32_t* uid) {
    XlateScope scope(ctx);
    if (!scope) return false;
    const TranslationEntry* entry = FindByMask(Table(ctx), mask);
    if (entry == nullptr) return false;
    if (uid != nullptr) *uid = entry->uid;
    return true;
}

bool FindEntryByUidHigh(const Context& ctx, std::uint32_t* uid, std::uint32_t* mask) {
    if (uid == nullptr) return false;
    XlateScope scope(ctx);
    if (!scope) return false;
    const DisplayTranslationTable& table = Table(ctx);
    for (std::uint32_t i = 0; i < table.count; ++i) {
        if ((table.entries[i].uid >> 16) != (*uid >> 16)) continue;
        *uid = table.entries[i].uid;
        if (mask != nullptr) *mask = table.entries[i].mask;
        return true;
    }
    return false;
}

std::uint32_t UidsFromDeviceMask(const Context& ctx, std::uint32_t mask, std::uint32_t capacity,
                                 std::uint32_t* uids) {
    if (mask == 0 || uids == nullptr) return 0;
    XlateScope scope(ctx);
    if (!scope) return 0;
    const DisplayTranslationTable& table = Table(ctx);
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
    const DisplayTranslationTable& table = Table(ctx);
    for (std::uint32_t i = 0; i < table.count; ++i) {
        displays.push_back({table.entries[i].uid, table.entries[i].mask, DisplayType(table.entries[i].uid)});
    }
    return displays;
}

// ---------------------------------------------------------------------------
// Display UID records

bool LoadDisplayUidRecord(const Context& ctx, int category) {
    struct Candidate {
        std::uint32_t uid;
        const char16_t* parameter;
    };
    Candidate candidates[2];
    int candidateCount = 0;
    std::uint32_t value = 0;
    if (ReadDriverParameter(ctx, category, u"UID1", &value, 0) && value != 0) {
        candidates[candidateCount++] = {value, u"UID1"};
    }
    // Only a second panel, monitor or TV output can be a category's second
    // display; anything else left in "UID2" is stale.
    if (ReadDriverParameter(ctx, category, u"UID2", &value, 0)) {
        const std::uint32_t type = DisplayType(value);
        if (type == 1 || type == 3 || type == 4) candidates[candidateCount++] = {value, u"UID2"};
    }

    std::lock_guard<std::recursive_mutex> records(ctx.process().xlateLock);
    DisplayUidRecord* record = RecordOf(ctx, category);
    if (record != nullptr) *record = DisplayUidRecord{};
    for (int i = 0; i < candidateCount; ++i) {
        Candidate& candidate = candidates[i];
        std::uint32_t mask = 0;
        if (!DeviceMaskFromUid(ctx, candidate.uid, &mask)) {
            if (BuildDisplayTranslationTable(ctx, kDisplayListReload, nullptr, true) == 0) continue;
            if (!DeviceMaskFromUid(ctx, candidate.uid, &mask)) {
                // The driver renumbers a display's lower UID half when it is
                // reconnected; the connection (upper half) finds it again.
                if (!FindEntryByUidHigh(ctx, &candidate.uid, &mask)) continue;
                WriteDriverParameter(ctx, category, candidate.parameter, candidate.uid, 0);
            }
        }
        if (record == nullptr || record->count >= record->uids.size()) continue;
        record->uids[record->count++] = candidate.uid;
        record->mask |= mask;
    }
    return true;
}

void ClearDisplayUidRecord(const Context& ctx, int category) {
    std::lock_guard<std::recursive_mutex> records(ctx.process().xlateLock);
    if (DisplayUidRecord* record = RecordOf(ctx, category); record != nullptr) *record = DisplayUidRecord{};
}

std::uint32_t DisplayUidCount(const Context& ctx, int category) { return GetDisplayUidRecord(ctx, category).count; }

std::uint32_t FirstDisplayUid(const Context& ctx, int category) {
    const DisplayUidRecord record = GetDisplayUidRecord(ctx, category);
    return record.count == 0 ? kNoDisplayUid : record.uids[0];
}

DisplayUidRecord GetDisplayUidRecord(const Context& ctx, int category) {
    std::lock_guard<std::recursive_mutex> records(ctx.process().xlateLock);
    const DisplayUidRecord* record = RecordOf(ctx, category);
    return record != nullptr ? *record : DisplayUidRecord{};
}

}  // namespace kelp::driver
