/*
 * Reports which displays of the current arrangement can be paired and which pairs the driver
 * holds, and sends new pairs to it. Reading goes in two stages: capability queries collect the
 * candidates, and only with at least two of them and no failed query is the driver asked for its
 * pairs. Both directions share one escape payload, told apart by its operation, and translate
 * between the caller's display masks and the driver's UIDs.
 */
#include "features/display_pairing.h"

#include "config/current_config.h"
#include "driver/capabilities.h"
#include "driver/escape.h"
#include "driver/translation_table.h"
#include "wire/pass_through.h"

#include <algorithm>

namespace kelp::features {

using driver::Result;

namespace {

constexpr std::size_t kMaxPairs = 4;

}  // namespace

Result GetDisplayPairing(const config::Context& ctx, OVO_DISPLAY_PAIRING_DATA& block) {
    // Cleared first, so that a failed configuration read leaves no old pairing in the block.
    block.pairable = 0;
    block.pairCount = 0;
    OVO_DISPLAY_CONFIG current{};
    if (const Result r = config::ReadCurrentConfig(ctx, current); !r) return Result::Failure(r.hr(), r.error(), r.lastError());

    // Displays that show one desktop each and say they can be paired.
    Result last = Result::Ok();
    bool queryFailed = false;
    std::uint32_t candidates = 0;
    // A single display has no partner, so nothing is queried and the call ends with no candidates.
    if (current.operatingMode != OVO_OPMODE_SINGLE) {
        for (const OVO_DISPLAY_CONFIG_PATH& path : current.paths) {
            if (path.displayBit == 0) continue;
            OVO_DISPLAY_CAPABILITIES_DATA capability{};
            capability.displayMask = path.displayBit;
            last = driver::QueryDisplayCapabilities(ctx, capability);
            if (!last) {
                // The loop goes on to the remaining displays, and each query overwrites last, so
                // the flag is what remembers the failure.
                queryFailed = true;
                continue;
            }
            // Candidates beyond the block's array are dropped.
            if (capability.capabilityBit5 == 1 && candidates < std::size(block.candidates)) {
                block.candidates[candidates++] = path.displayBit;
            }
        }
    }
    block.candidateCount = candidates;
    if (candidates > 1) block.pairable = 1;
    if (block.pairable != 1 || queryFailed) {
        if (queryFailed) return Result::Failure(last.hr(), last.error(), last.lastError());
        return last;
    }

    auto payload = driver::NewPayload<driver::DisplayPairingWire>();
    payload.operation = driver::DisplayPairingWire::kGet;
    const Result sent = driver::SendEscape(ctx, payload);
    // The driver's count is its own; the answer holds four pairs.
    if (!sent || payload.count <= 1 || payload.count > kMaxPairs) {
        // Takes back the 1 set from the candidates; only counts from 2 to 4 get past this point.
        block.pairable = 0;
        return sent ? Result::Failure(E_FAIL) : sent;
    }
    block.pairable = 1;
    block.pairCount = payload.count;
    bool unknown = false;
    for (std::uint32_t i = 0; i < payload.count; ++i) {
        const std::optional<std::uint32_t> mask = driver::DeviceMaskFromUid(ctx, payload.pairs[i].uid);
        const bool candidate =
            mask && std::find(block.candidates, block.candidates + candidates, *mask) != block.candidates + candidates;
        if (!candidate) {
            // The slot is skipped, not closed up: with three pairs and the second unknown, slots 0
            // and 2 are filled and pairCount stays 3.
            unknown = true;
            continue;
        }
        block.pairs[i].displayMask = *mask;
        block.pairs[i].value = payload.pairs[i].value;
    }
    return unknown ? Result::Failure(S_OK) : Result::Ok();
}

Result PutDisplayPairing(const config::Context& ctx, OVO_DISPLAY_PAIRING_DATA& block) {
    // The block holds four pairs; a count beyond them names pairs that are not there.
    if (block.pairCount == 0 || block.pairable == 0 || block.pairCount > kMaxPairs) {
        return Result::Failure(E_FAIL, OVOERROR_INVALID_PARAMETER);
    }
    auto payload = driver::NewPayload<driver::DisplayPairingWire>();
    payload.operation = driver::DisplayPairingWire::kPut;
    // The check above keeps the count within 1 to 4, so the loop stays inside both pair arrays.
    payload.count = block.pairCount;
    payload.pairable = block.pairable;
    for (std::uint32_t i = 0; i < block.pairCount; ++i) {
        // A mask without a UID is sent as 0, which keeps the other pairs in their positions.
        payload.pairs[i].uid = driver::UidFromDeviceMask(ctx, block.pairs[i].displayMask).value_or(0);
        payload.pairs[i].value = block.pairs[i].value;
    }
    return driver::SendEscape(ctx, payload);
}

}  // namespace kelp::features
