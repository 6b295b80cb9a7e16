// The mode-list rows: the modes a display offers in an arrangement (row 11,
// from the system when the arrangement is in force, else from the driver;
// rows 37 and 75, each asking the driver its own way) and in a whole
// configuration (row 11's large form).
#include "features/mode_lists.h"

#include "config/current_config.h"
#include "config/display_config_snapshot.h"
#include "config/topology.h"
#include "driver/escape.h"
#include "driver/translation_table.h"
#include "features/mode_list_filter.h"
#include "platform/record_arrays.h"
#include "wire/topology.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace kelp::features {

using driver::Result;
using namespace mode_list;

namespace {

// ---------------------------------------------------------------------------
// Row 11 from the system

bool ArrangementInForce(const config::Context& ctx, std::uint32_t number, const OVO_ARRANGEMENT_MODE_TABLE_DATA& block) {
    // The extended arrangement is checked against the current configuration: same operating mode
    // and the same display in each of the four positions. The same displays in another order do
    // not count as in force, and a configuration that cannot be read counts as not in force.
    if (number == kDriverExtended) {
        OVO_DISPLAY_CONFIG current{};
        if (!config::ReadCurrentConfig(ctx, current) || current.operatingMode != block.operatingMode) return false;
        for (std::size_t i = 0; i < 4; ++i) {
            if (current.paths[i].displayBit != block.masks[i]) return false;
        }
        return true;
    }
    // Other arrangements have to match the driver number remembered as the last legacy mode, and
    // then the UIDs in display records 1 and 2 have to match those of the first two masks,
    // position by position.
    if (number != ctx.process().lastLegacyMode.load()) return false;
    return SameUids(driver::GetDisplayUidRecord(ctx, 1), UidsOf(ctx, block.masks[0], 2)) &&
           SameUids(driver::GetDisplayUidRecord(ctx, 2), UidsOf(ctx, block.masks[1], 2));
}

// Compares the target ids of the system's active paths with the UIDs behind all four masks, as
// sets, so order and repeats do not matter. A legacy display object or a snapshot that cannot be
// read counts as agreement; only a real difference returns false.
bool SystemAgrees(const config::Context& ctx, const OVO_ARRANGEMENT_MODE_TABLE_DATA& block) {
    if (ctx.object().legacyDisplay) return true;
    config::DisplayConfigSnapshot snapshot;
    if (!snapshot.Read(ctx.platform().displayConfig(), platform::kQdcOnlyActivePaths)) return true;
    std::set<std::uint32_t> active;
    for (const auto& path : snapshot.paths()) active.insert(path.targetId);
    std::set<std::uint32_t> asked;
    for (const std::uint32_t mask : block.masks) {
        for (const std::uint32_t uid : UidsOf(ctx, mask, 4)) asked.insert(uid);
    }
    return active == asked;
}

// Lists the system's modes for the selected display: first those the limit rule already fetched,
// then whatever the system still has beyond them. The size and depth minimum is applied to both,
// and the rotation rule runs last over the collected entries.
std::vector<OVO_MODE_ENTRY> SystemModes(const config::Context& ctx, const Selection& selection) {
    const std::uint32_t firstUid = selection.uids.empty() ? 0 : selection.uids[0];
    const std::string device = DeviceNameOf(ctx, firstUid);
    const LimitRule rule = EvaluateLimitRule(ctx);
    // The rule's answer also picks the kind of enumeration. The same flag selects the cached list
    // below and goes to EnumDisplaySettings, so the cached part and its continuation come from one
    // numbering of modes.
    const bool raw = rule.apply;
    const Minimum minimum = MinimumSize(ctx, device);
    std::vector<OVO_MODE_ENTRY> entries;
    const auto keep = [&](const platform::DisplayMode& mode) {
        if (mode.width < minimum.width || mode.height < minimum.height || mode.bitsPerPel < minimum.depth) return;
        entries.push_back(EntryOf({mode.width, mode.height, mode.bitsPerPel, mode.frequency,
                                   (mode.displayFlags & 0x2) != 0, false}));
    };
    // The limit rule has just enumerated the same modes of the same device;
    // what it dropped (below 640 x 480) the minimum drops too. Where it
    // stopped early the enumeration goes on from there.
    std::uint32_t i = 0;
    const EnumeratedModes& known = raw ? rule.raw : rule.listed;
    // The cached list may stand in only for the current device, and only if the minimum is no
    // smaller than the floor. With a minimum width of 320, for example, modes the cache left out
    // would have to be listed, so the enumeration then starts at mode 0.
    if (device == ctx.object().currentDeviceName && minimum.width >= kFloorWidth && minimum.height >= kFloorHeight) {
        for (const platform::DisplayMode& mode : known.modes) {
            if (entries.size() >= kOvoModeEntries) break;
            keep(mode);
        }
        // A finished enumeration sets the index to the limit, which keeps the loop below from
        // running at all. One that stopped before mode 1500 resumes at exactly 1500, so no mode is
        // skipped or listed twice.
        i = known.ended ? kEnumerationLimit : known.next;
    }
    platform::DisplayMode mode;
    // The size test comes before the system call, so a full list ends the enumeration without
    // asking for another mode.
    for (; i < kEnumerationLimit && entries.size() < kOvoModeEntries &&
           ctx.platform().displayDevices().EnumDisplaySettings(device.c_str(), i, raw, &mode);
         ++i) {
        keep(mode);
    }
    ApplyRotationRule(ctx, selection.displayBit, selection.systemAgrees, entries);
    return entries;
}

RequestModeWire RequestModeOf(const OVO_ARRANGEMENT_MODE& mode) {
    return {mode.width, mode.height, mode.colorDepth, mode.refreshRate};
}

// The shared part of row 11 and row 75's long form: options, the selected
// display, the request's mode.
struct TableRequest {
    std::uint32_t number = 0;
    std::uint32_t options = 0;  // as the driver takes them
    // True when the caller's options carry bit 0x1 or 0x2; only then is the caller's mode sent
    // along with the request.
    bool dual = false;
    Selection selection;
};

// Turns the caller's block into the driver number, the driver's options and the display whose
// modes are wanted. Only the first two masks are looked at here; a block with neither is turned
// down with a plain status, while the other refusals are failures.
Result ReadTableRequest(const config::Context& ctx, const OVO_ARRANGEMENT_MODE_TABLE_DATA& block, TableRequest& out) {
    if (block.masks[0] == 0 && block.masks[1] == 0) return Result::Status(E_FAIL);
    const std::optional<std::uint32_t> number = DriverNumberOf(block.operatingMode);
    if (!number) return Result::Failure(E_FAIL);
    out.number = *number;
    out.dual = (block.options & 0x3) != 0;
    if (out.dual && (out.number == kDriverSingle || out.number == kDriverDualNoSource)) return Result::Failure(E_FAIL);
    // Bit 0x1 wins over bit 0x2: options 3 become kSecondDisplay, options 2 become kDualDisplay,
    // and options 4, with both bits clear, pass through unchanged.
    out.options = (block.options & 0x1) != 0 ? ModeTableWire::kSecondDisplay
                  : (block.options & 0x2) != 0 ? ModeTableWire::kDualDisplay
                                               : block.options;
    const bool second = (block.options & 0x1) != 0;
    // Follows the same bit 0x1 as the options above, so the filter works on the display the driver
    // is asked about. With options 1 that is masks[1]; with options 2 or 0 it is masks[0].
    out.selection.displayBit = block.masks[second ? 1 : 0];
    out.selection.uids = UidsOf(ctx, out.selection.displayBit, 2);
    // In a clone the filter also gets the first UID of the display that was not selected. If that
    // mask has no UID, cloneOther stays empty.
    if (out.number == kDriverClone) {
        const std::vector<std::uint32_t> other = UidsOf(ctx, block.masks[second ? 0 : 1], 1);
        if (!other.empty()) out.selection.cloneOther = other[0];
    }
    return Result::Ok();
}

}  // namespace

// ---------------------------------------------------------------------------
// Row 11

Result GetArrangementModeTable(const config::Context& ctx, OVO_ARRANGEMENT_MODE_TABLE_DATA& block) {
    // Answers from the system when the arrangement is in force and the system's active displays
    // agree with it; otherwise asks the driver and filters its records. A clone goes to the driver
    // in every case.
    TableRequest request;
    if (const Result r = ReadTableRequest(ctx, block, request); !r) return r;

    if (request.number != kDriverClone && ArrangementInForce(ctx, request.number, block)) {
        // The result stays in the selection even when it is false: the request then falls through
        // to the driver, and the filter still learns that the system disagrees. When the
        // arrangement is not in force, the default of true stands.
        request.selection.systemAgrees = SystemAgrees(ctx, block);
        if (request.selection.systemAgrees) {
            StoreEntries(SystemModes(ctx, request.selection), block.entries, block.count);
            return Result::Ok();
        }
    }

    const auto payload = std::make_unique<ModeTableWire>(driver::NewPayload<ModeTableWire>());
    payload->options = request.options;
    payload->driverNumber = request.number;
    FillRequestDisplay(payload->displays[0], UidsOf(ctx, block.masks[0], 2));
    // Only clone and extended requests name a second display; for other numbers displays[1] keeps
    // what NewPayload put there.
    if (request.number == kDriverClone || request.number == kDriverExtended) {
        FillRequestDisplay(payload->displays[1], UidsOf(ctx, block.masks[1], 2));
    }
    if (request.dual) payload->mode = RequestModeOf(block.mode);
    // Goes out as the room for records in bytes. After the escape the same field is read as the
    // number of bytes the driver answered with.
    payload->areaBytes = sizeof payload->records;
    if (const Result r = driver::SendEscape(ctx, *payload); !r) return r;

    const std::vector<Candidate> modes = AnsweredRecords(payload->records, payload->areaBytes);
    StoreEntries(FilterDriverModes(ctx, request.selection, modes), block.entries, block.count);
    return Result::Ok();
}

// Asks the driver twice with the same topology: once to count the modes of the wanted display's
// path, then to list them into a buffer sized from that count. The other paths stay pinned
// throughout.
Result GetConfigurationModeTable(const config::Context& ctx, OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA& block) {
    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, block.display);
    if (!uid) return Result::Failure(E_FAIL);
    OVO_TOPOLOGY topology{};
    if (const Result r = config::TopologyFromDisplayConfig(block.config, topology); !r) return r;
    auto request = driver::NewPayload<config::ModeListWire>();
    config::ObjectTranslator translator(ctx);
    const Result converted = config::DriverTopologyFromTopology(topology, translator, request.topology);
    // The safe array belongs to this function once the topology is built, and nothing after the
    // conversion reads it. Releasing it before the result is checked covers success and failure
    // alike.
    if (topology.pSafePathInfo != nullptr) SafeArrayDestroy(topology.pSafePathInfo);
    if (!converted) return converted;

    request.flags = config::kModeListRequestFlag;
    std::optional<std::size_t> asked;
    for (std::uint32_t i = 0; i < config::BoundedPathCount(request.topology); ++i) {
        config::DriverPath& path = request.topology.paths[i];
        path.modeInfoType = config::kPathPinned;
        // The first path with the display's UID is the one asked about; later paths with the same
        // UID stay pinned. The loop goes by the bounded path count, so it stays inside the paths
        // array.
        if (path.uid == *uid && !asked) asked = i;
    }
    if (!asked) return Result::Failure(E_FAIL, OVOERROR_INVALID_PARAMETER);
    request.topology.paths[*asked].modeInfoType = config::kPathCountModes;
    if (const Result r = driver::SendEscape(ctx, request); !r) return r;
    // The block holds 1000 modes; a driver's count beyond that asks for no
    // more than fits.
    const std::uint32_t wanted = std::min<std::uint32_t>(request.count, kOvoModeEntries);
    // Cleared before the second escape, so an empty list or a failure from here on leaves a count
    // of zero.
    block.count = 0;
    if (wanted == 0) return Result::Ok();

    request.topology.paths[*asked].modeInfoType = config::kPathListModes;
    std::vector<std::uint8_t> details;
    try {
        // ModeListWire already has room for one mode, so only the others are added: 40 wanted
        // modes need the struct plus 39 more. The return for zero above keeps wanted - 1 from
        // wrapping.
        details.assign(sizeof request + (wanted - 1) * sizeof(config::DriverMode), 0);
    } catch (const std::bad_alloc&) {
        return Result::Status(E_FAIL);
    }
    std::memcpy(details.data(), &request, sizeof request);
    if (const Result r = driver::SendDriverEscape(ctx, config::ModeListWire::kCode,
                                                  static_cast<std::int32_t>(details.size()), details.data());
        !r) {
        return r;
    }
    config::ModeListWire head;
    std::memcpy(&head, details.data(), sizeof head);
    // The second answer brings its own count, which is held to what the buffer was sized for: if
    // 40 were wanted and the driver now says 55, 40 are read.
    const std::uint32_t listed = std::min(head.count, wanted);
    for (std::uint32_t i = 0; i < listed; ++i) {
        config::DriverMode mode;
        std::memcpy(&mode, details.data() + offsetof(config::ModeListWire, modes) + i * sizeof mode, sizeof mode);
        OVO_MODE_ENTRY& entry = block.entries[i];
        entry = OVO_MODE_ENTRY{};
        entry.width = mode.width;
        entry.height = mode.height;
        entry.refreshRate = mode.refreshRate;
        entry.colorDepth = config::BitsPerPixelOf(mode.colorFormat);
        entry.interlaced = mode.scanOrder == config::kScanOrderInterlaced ? 1 : 0;
    }
    block.count = static_cast<std::uint16_t>(listed);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 37

Result GetTwoDisplayModeList(const config::Context& ctx, OVO_MODE_LIST_DATA& block) {
    // Fetches the modes of two displays in one exchange: a counting escape whose answer gives the
    // area size, then a listing escape with that area behind the header. Each display's records
    // are then filtered on their own and stored one after the other.
    const std::optional<std::uint32_t> number = DriverNumberOf(block.operatingMode);
    if (!number) return Result::Failure(E_FAIL);
    const std::vector<std::uint32_t> first = UidsOf(ctx, block.masks[0], 2);
    const std::vector<std::uint32_t> second = UidsOf(ctx, block.masks[1], 2);
    const bool limited = LimitsApply(ctx);
    const std::uint32_t limitFlags = limited ? TwoDisplayModeListWire::kLimitsFlags : 0;

    auto head = driver::NewPayload<TwoDisplayModeListWire>();
    head.flags = TwoDisplayModeListWire::kCountFlags + limitFlags;
    head.driverNumber = *number;
    FillRequestDisplay(head.displays[0], first);
    FillRequestDisplay(head.displays[1], second);
    if (const Result r = driver::SendEscape(ctx, head); !r) return r;
    // Added in 64 bits because both counts come from the driver: 0xFFFFFFFF and 1 would wrap to 0
    // in 32 bits and pass the check below.
    const std::uint64_t total = static_cast<std::uint64_t>(head.counts[0]) + head.counts[1];
    // The entries must fit the block and the area the driver asks for must
    // hold them; anything else is not an answer to use.
    if (head.areaBytes == 0 || total > kOvoModeEntries ||
        head.areaBytes > kOvoModeEntries * sizeof(DriverModeRecordWire) ||
        total * sizeof(DriverModeRecordWire) > head.areaBytes) {
        return Result::Failure(E_FAIL);
    }

    std::vector<std::uint8_t> packet(sizeof head + head.areaBytes, 0);
    TwoDisplayModeListWire request = head;
    request.flags = TwoDisplayModeListWire::kListFlags + limitFlags;
    std::memcpy(packet.data(), &request, sizeof request);
    if (const Result r = driver::SendDriverEscape(ctx, TwoDisplayModeListWire::kCode,
                                                  static_cast<std::int32_t>(packet.size()), packet.data());
        !r) {
        return r;
    }
    TwoDisplayModeListWire answer;
    std::memcpy(&answer, packet.data(), sizeof answer);
    // The room comes from the first answer's area size, which the packet was allocated by, and not
    // from the second answer's field.
    const std::size_t room = head.areaBytes / sizeof(DriverModeRecordWire);
    // The first display's records take their share first and the second gets what is left. With
    // room for 10 records and answers of 7 and 6, the counts become 7 and 3.
    const std::size_t counts[2] = {std::min<std::size_t>(answer.counts[0], room),
                                   std::min<std::size_t>(answer.counts[1], room - std::min<std::size_t>(answer.counts[0], room))};
    std::vector<OVO_MODE_ENTRY> all;
    // Runs on across both displays and is not reset, since the second display's records directly
    // follow the first's.
    std::size_t at = 0;
    for (std::size_t d = 0; d < 2; ++d) {
        std::vector<Candidate> modes;
        for (std::size_t i = 0; i < counts[d]; ++i, ++at) {
            DriverModeRecordWire record;
            std::memcpy(&record, packet.data() + sizeof head + at * sizeof record, sizeof record);
            modes.push_back(FromRecord(record));
        }
        Selection selection;
        selection.displayBit = block.masks[d];
        selection.uids = d == 0 ? first : second;
        selection.limitsApply = limited;
        std::vector<OVO_MODE_ENTRY> kept = FilterDriverModes(ctx, selection, modes);
        // Cuts the second list to the space the first one left. The total therefore stays within
        // kOvoModeEntries, and the subtraction cannot go below zero.
        kept.resize(std::min(kept.size(), kOvoModeEntries - all.size()));
        block.counts[d] = static_cast<std::uint32_t>(kept.size());
        all.insert(all.end(), kept.begin(), kept.end());
    }
    // Needed only as StoreEntries' output; this row reports its counts per display, set in the
    // loop above.
    std::uint32_t stored = 0;
    StoreEntries(all, block.entries, stored);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 75

namespace {

// Common body of both row 75 forms. All four displays go to the driver, but the answer is filtered
// for the one display in the selection. entries is assigned only on success.
Result MultiDisplayTable(const config::Context& ctx, std::uint32_t number, std::uint32_t options,
                         const std::uint32_t (&masks)[4], const RequestModeWire& mode, const Selection& selection,
                         std::vector<OVO_MODE_ENTRY>& entries) {
    const auto payload = std::make_unique<MultiDisplayModeTableWire>(driver::NewPayload<MultiDisplayModeTableWire>());
    payload->options = options;
    payload->driverNumber = number;
    for (std::size_t d = 0; d < 4; ++d) FillRequestDisplay(payload->displays[d], UidsOf(ctx, masks[d], 2));
    payload->mode = mode;
    payload->areaBytes = sizeof payload->records;
    if (const Result r = driver::SendEscape(ctx, *payload); !r) return r;
    entries = FilterDriverModes(ctx, selection, AnsweredRecords(payload->records, payload->areaBytes));
    return Result::Ok();
}

}  // namespace

// The short form asks about the first display only, with options 0 and a zeroed mode; the other
// masks just describe the arrangement.
Result GetMultiDisplayModeList(const config::Context& ctx, OVO_MULTI_DISPLAY_MODE_LIST_DATA& block) {
    if (block.masks[0] == 0) return Result::Status(E_FAIL);
    const std::optional<std::uint32_t> number = DriverNumberOf(block.operatingMode);
    if (!number) return Result::Failure(E_FAIL);
    Selection selection;
    selection.displayBit = block.masks[0];
    selection.uids = UidsOf(ctx, block.masks[0], 2);
    std::vector<OVO_MODE_ENTRY> entries;
    if (const Result r = MultiDisplayTable(ctx, *number, 0, block.masks, RequestModeWire{}, selection, entries); !r) {
        return r;
    }
    StoreEntries(entries, block.entries, block.count);
    return Result::Ok();
}

// The long form lets the options choose the display, as row 11 does, but goes to the driver even
// when the arrangement is in force.
Result GetMultiDisplayModeListLong(const config::Context& ctx, OVO_MULTI_DISPLAY_MODE_LIST_LONG_DATA& block) {
    TableRequest request;
    if (const Result r = ReadTableRequest(ctx, block, request); !r) return r;
    std::vector<OVO_MODE_ENTRY> entries;
    const RequestModeWire mode = request.dual ? RequestModeOf(block.mode) : RequestModeWire{};
    if (const Result r = MultiDisplayTable(ctx, request.number, request.options, block.masks, mode,
                                           request.selection, entries);
        !r) {
        return r;
    }
    StoreEntries(entries, block.entries, block.count);
    return Result::Ok();
}

}  // namespace kelp::features
