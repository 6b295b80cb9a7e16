/*
 * Receives escapes for the simulated driver and passes them to the handlers in EscapeTable. They
 * come in two ways, as framed packets whose header is checked in ReceivePacket, or as bare
 * payloads whose size ReceiveFromLibrary has to work out. Both meet in Dispatch, which applies
 * injections and faults, runs the handler and keeps the log. Answers are written over the caller's
 * own payload.
 */
#include "sim/kmd.h"

#include "sim/machine.h"

#include <algorithm>
#include <cstring>

namespace kelp::sim {

using namespace kelp::platform;

namespace {

using driver::EscapeHeaderWire;
using driver::kRoutingGuid;
using driver::kRoutingTag;

// Builds the little-endian word byte by byte, so p need not be aligned.
std::uint32_t ReadU32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

const EscapeEntry* FindEntry(std::uint32_t code) {
    for (const EscapeEntry& entry : EscapeTable()) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

}  // namespace

const char* FramingName(Framing framing) {
    switch (framing) {
        case Framing::Plain: return "plain";
        case Framing::Tagged: return "tagged";
        case Framing::GuidPrefixed: return "guid";
        case Framing::SimulatorLibrary: return "library";
    }
    return "?";
}

// Malformed packets return kStatusInvalidParameter before Dispatch, so they neither count as
// received nor use up an injection. kStatusUnsuccessful means the packet was well formed but the
// escape was refused.
NtStatus Kmd::ReceivePacket(int adapter, void* data, std::uint32_t size) {
    if (data == nullptr) return kStatusInvalidParameter;
    auto* bytes = static_cast<std::uint8_t*>(data);
    // Kept before any check, so a rejected packet can be inspected too.
    if (logging && logBytes) lastPacket.assign(bytes, bytes + size);
    // The routing prefixes are recognised by their bytes, as the driver behind
    // another vendor's adapter does; a plain packet starts with its header.
    Framing framing = Framing::Plain;
    std::uint32_t prefix = 0;
    // A prefix counts only if a whole header fits behind it; a shorter packet is treated as plain.
    const auto opensWith = [&](const auto& routing) {
        return size >= routing.size() + sizeof(EscapeHeaderWire) &&
               std::memcmp(bytes, routing.data(), routing.size()) == 0;
    };
    if (opensWith(kRoutingGuid)) {
        framing = Framing::GuidPrefixed;
        prefix = kRoutingGuid.size();
    } else if (opensWith(kRoutingTag)) {
        framing = Framing::Tagged;
        prefix = kRoutingTag.size();
    }
    if (size < prefix + sizeof(EscapeHeaderWire)) return kStatusInvalidParameter;
    EscapeHeaderWire header;
    std::memcpy(&header, bytes + prefix, sizeof header);
    const std::uint32_t payloadSize = header.payloadSize;
    // The stated size must match exactly: a plain packet with 12 bytes after its header must say
    // 12. The size check above keeps this subtraction from wrapping.
    if (payloadSize != size - prefix - sizeof(EscapeHeaderWire)) return kStatusInvalidParameter;
    std::uint8_t* payload = bytes + prefix + sizeof(EscapeHeaderWire);
    if (header.checksum != driver::EscapeChecksum(payload, payloadSize)) return kStatusInvalidParameter;
    if (header.kind != driver::kEscapeHeaderKind || header.reserved != 0) return kStatusInvalidParameter;
    // The first payload word is the escape code, so four bytes are the least that can be
    // dispatched.
    if (payloadSize < 4) return kStatusInvalidParameter;
    const bool answered = Dispatch(ReadU32(payload), adapter, framing, driver::ByteView(payload, payloadSize));
    return answered ? kStatusSuccess : kStatusUnsuccessful;
}

// Returns 0 when the escape is accepted and 1 otherwise. The caller passes no size, so the table's
// payloadSize is the minimum, and an entry without one is refused.
int Kmd::ReceiveFromLibrary(std::uint32_t code, void* payload) {
    if (payload == nullptr) return 1;
    const EscapeEntry* entry = FindEntry(code);
    if (entry == nullptr || entry->payloadSize == 0) return 1;
    std::uint32_t size = entry->payloadSize;
    // Offset 0 means the payload has no size word. The second test keeps the read inside the fixed
    // part.
    if (entry->sizeOffset != 0 && entry->sizeOffset + 4 <= entry->payloadSize) {
        // The payload's own word is all the library has to go by; a size it
        // cannot believe goes on to the driver unanswered.
        const std::uint32_t stated = ReadU32(static_cast<const std::uint8_t*>(payload) + entry->sizeOffset);
        if (stated > kMaxLibraryPayloadSize) return 1;
        // A stated size can only enlarge the view: with a fixed 16 bytes, 8 stays 16 and 40
        // becomes 40.
        size = std::max(size, stated);
    }
    if (entry->sizeFromHead != nullptr) {
        const std::uint32_t counted = entry->sizeFromHead(static_cast<const std::uint8_t*>(payload));
        if (counted > kMaxLibraryPayloadSize) return 1;
        size = std::max(size, counted);
    }
    return Dispatch(code, -1, Framing::SimulatorLibrary, driver::ByteView(payload, size)) ? 0 : 1;
}

// The request is copied before anything runs, because the handler overwrites the same bytes with
// its answer.
bool Kmd::Dispatch(std::uint32_t code, int adapter, Framing framing, driver::ByteView payload) {
    EscapeRecord record;
    record.code = code;
    record.framing = framing;
    record.adapter = adapter;
    if (logging && logBytes) record.in.assign(payload.data(), payload.data() + payload.size());

    KmdContext context{*machine_, *model_, *this, adapter, framing};
    Injection* injection = nullptr;
    // A positive times counts down to 0, which means spent; a negative one never runs out. A use
    // is spent even if the escape then fails for another reason.
    if (auto it = injections_.find(code); it != injections_.end() && it->second.times != 0) {
        injection = &it->second;
        if (injection->times > 0) --injection->times;
    }

    bool accepted = false;
    const EscapeEntry* entry = FindEntry(code);
    // Asked on each dispatch, before the other failure causes are looked at, so failEverything
    // does not change how often the faults are consulted.
    const bool struck = machine_->faults.Strikes(SimCall::Escape);
    if (failEverything || struck || (injection != nullptr && injection->fail)) {
        // An injected answer or custom function stands in for the handler unless runHandler is
        // set, so even a code without a table entry can be accepted.
        accepted = false;
    } else if (injection != nullptr && !injection->runHandler && (!injection->answer.empty() || injection->custom)) {
        accepted = true;
    } else {
        accepted = entry != nullptr && entry->handler(context, payload);
    }
    if (accepted && injection != nullptr) {
        if (!injection->answer.empty()) {
            // The answer covers the start of the payload and is cut to fit: 8 bytes over a 24-byte
            // payload leave the last 16 as they were.
            payload.copyFrom(0, injection->answer.data(), std::min(injection->answer.size(), payload.size()));
        }
        // The custom function runs last, sees the injected answer in place and can still refuse
        // the escape.
        if (injection->custom) accepted = injection->custom(context, payload);
    }

    // Counted even with logging off, so received can exceed the size of the log.
    ++received;
    if (!logging) return accepted;
    record.accepted = accepted;
    if (accepted && logBytes) record.out.assign(payload.data(), payload.data() + payload.size());
    log.push_back(std::move(record));
    return accepted;
}

// The pointers lead into log itself and are good only while those records stay in place; clearing
// the log leaves them dangling.
std::vector<const EscapeRecord*> Kmd::Logged(std::uint32_t code) const {
    std::vector<const EscapeRecord*> out;
    for (const EscapeRecord& record : log) {
        if (record.code == code) out.push_back(&record);
    }
    return out;
}

// Counts accepted and refused escapes alike, but only those dispatched while logging was on.
std::size_t Kmd::Count(std::uint32_t code) const {
    std::size_t n = 0;
    for (const EscapeRecord& record : log) n += record.code == code ? 1 : 0;
    return n;
}

}  // namespace kelp::sim
