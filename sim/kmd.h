// The replacement kernel-mode driver: receives escape packets as the maker's
// driver does (through D3DKMTEscape on an open adapter, or through the
// simulator library's "DoEsc"), checks and unwraps them, and hands the payload
// to the handler registered for its escape code.
//
// Adding escapes: write sim/escape_<group>.cpp with handlers of the form
//
//     bool AnswerSomething(KmdContext& context, driver::ByteView payload);
//
// declare them in sim/escapes.h and add one line per code to kEscapeTable in
// sim/escape_table.cpp. A handler answers in place in `payload` (its size is
// the size the service sent) and returns false where the driver would refuse
// the packet (the escape thunk then reports failure); a request the driver
// accepts but cannot serve is answered in the payload's own status field.
// Driver state lives in the model (sim/driver_model.h).
//
// Every escape is logged (Kmd::log), and a test can make any code fail or
// answer with chosen bytes (Kmd::Inject).
#pragma once

#include "sim/back_ref.h"
#include "sim/driver_model.h"
#include "wire/byte_view.h"
#include "wire/escape.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelp::sim {

class Machine;

enum class Framing { Plain, Tagged, GuidPrefixed, SimulatorLibrary };
const char* FramingName(Framing framing);

class Kmd;

struct KmdContext {
    Machine& machine;
    DriverModel& model;
    Kmd& kmd;
    // The adapter the escape came through (index into model.adapters), -1
    // when the simulator library delivered it.
    int adapter;
    Framing framing;
};

using EscapeHandler = bool (*)(KmdContext& context, driver::ByteView payload);

struct EscapeEntry {
    std::uint32_t code;
    // The payload size of this code, which the simulator library needs
    // because "DoEsc" receives no size; 0 = the library does not answer it.
    // For a variable-length payload, the smallest one.
    std::uint32_t payloadSize;
    EscapeHandler handler;
    // Where a variable-length payload states its own total size (u32), 0 for
    // fixed ones. The library takes that size, up to kMaxLibraryPayloadSize.
    std::uint32_t sizeOffset = 0;
    // For a payload that grows with a count in its head instead: the whole
    // payload's size, read from the head.
    std::uint32_t (*sizeFromHead)(const std::uint8_t* head) = nullptr;
};

inline constexpr std::uint32_t kMaxLibraryPayloadSize = 1u << 20;

// A handler of a fixed payload takes the service's wire struct of it:
//
//     bool AnswerSomething(KmdContext& context, driver::SomethingWire& payload);
//
// and is entered in the table as Answers<driver::SomethingWire, &AnswerSomething>(),
// with the struct's code and size. A packet shorter than the struct is
// refused, as the driver refuses one it cannot read.
template <typename Wire, bool (*Answer)(KmdContext&, Wire&)>
bool AnswerWire(KmdContext& context, driver::ByteView payload) {
    if (payload.size() < sizeof(Wire)) return false;
    Wire wire;
    std::memcpy(&wire, payload.data(), sizeof wire);
    const bool accepted = Answer(context, wire);
    std::memcpy(payload.data(), &wire, sizeof wire);
    return accepted;
}

template <typename Wire, bool (*Answer)(KmdContext&, Wire&)>
constexpr EscapeEntry Answers() noexcept {
    return EscapeEntry{Wire::kCode, static_cast<std::uint32_t>(sizeof(Wire)), &AnswerWire<Wire, Answer>};
}

// A handler that reads its payload by offset (a payload with a variable
// tail, or one not yet taken as a struct), entered under the code and size
// of the service's wire struct all the same.
template <typename Wire>
constexpr EscapeEntry AnswersBytes(EscapeHandler handler) noexcept {
    return EscapeEntry{Wire::kCode, static_cast<std::uint32_t>(sizeof(Wire)), handler};
}

// A group's own model state: `load` reads it from a machine description,
// `save` writes it into one (the persisted state of ovoctl) in the same form.
struct ModelGroup {
    void (*load)(DriverModel& model, const nlohmann::json& machine);
    void (*save)(const DriverModel& model, nlohmann::json& machine);
};

std::span<const EscapeEntry> EscapeTable();
std::span<const ModelGroup> ModelGroups();

struct EscapeRecord {
    std::uint32_t code = 0;
    Framing framing = Framing::Plain;
    int adapter = -1;
    std::vector<std::uint8_t> in;   // the payload as received
    std::vector<std::uint8_t> out;  // the payload as answered (empty when refused)
    bool accepted = false;
};

// A test's override of the answer to one escape code.
struct Injection {
    // Fail the packet (the thunk reports failure) instead of answering.
    bool fail = false;
    // Bytes written over the payload from offset 0 after (or instead of) the
    // handler's answer.
    std::vector<std::uint8_t> answer;
    // Run the registered handler before writing `answer`.
    bool runHandler = false;
    // How many escapes of this code it applies to; -1 = all.
    int times = -1;
    // A free-form answer, run after the handler when set.
    std::function<bool(KmdContext&, driver::ByteView)> custom;
};

class Kmd {
public:
    Kmd(Machine& machine, DriverModel& model) : machine_(machine), model_(model) {}

    // A packet from D3DKMTEscape on `adapter`: header checks, routing prefix,
    // dispatch. Returns the escape thunk's status.
    platform::NtStatus ReceivePacket(int adapter, void* data, std::uint32_t size);
    // A payload from the simulator library: 0 when answered, 1 to let the
    // escape go on to the real driver.
    int ReceiveFromLibrary(std::uint32_t code, void* payload);

    void Inject(std::uint32_t code, Injection injection) { injections_[code] = std::move(injection); }
    void FailEscape(std::uint32_t code, int times = -1) { Inject(code, Injection{.fail = true, .times = times}); }
    void AnswerWith(std::uint32_t code, std::vector<std::uint8_t> bytes, bool runHandler = true, int times = -1) {
        Inject(code, Injection{.answer = std::move(bytes), .runHandler = runHandler, .times = times});
    }
    void ClearInjections() { injections_.clear(); }
    // Refuses every packet, whatever its code and injections.
    bool failEverything = false;

    std::vector<EscapeRecord> log;
    // Keeps only the codes, without the bytes.
    bool logBytes = true;
    // Keeps no log at all (benchmarks, which send escapes without end).
    bool logging = true;
    // Escapes answered or refused since the machine was built, logged or not.
    std::uint64_t received = 0;
    // The last packet D3DKMTEscape delivered, as it arrived (prefix, header,
    // payload), checked or not.
    std::vector<std::uint8_t> lastPacket;
    // Escapes of one code in the log.
    std::vector<const EscapeRecord*> Logged(std::uint32_t code) const;
    std::size_t Count(std::uint32_t code) const;

private:
    bool Dispatch(std::uint32_t code, int adapter, Framing framing, driver::ByteView payload);

    BackRef<Machine> machine_;
    BackRef<DriverModel> model_;
    std::map<std::uint32_t, Injection> injections_;
};

// The escape packet header's checksum: the wrapping sum of the payload's
// whole little-endian 32-bit words.
std::uint32_t PacketChecksum(const std::uint8_t* payload, std::uint32_t size);

}  // namespace kelp::sim
