// What the fuzz targets share: a reader that decodes an input into the
// choices of one call, a fresh simulated machine with a driver object on it,
// caller blocks with guard bytes around them, and the checks every answer
// must pass. A failed check prints what broke and aborts, so that libFuzzer
// and the replay driver both keep the input.
#pragma once

#include "kelpdev/kelpdev.h"
#include "platform/ole.h"
#include "service/driver_object.h"
#include "driver/process_state.h"
#include "sim/machine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kelp::fuzz {

// Reads an input front to back; past its end every value is 0, so that any
// input, however short, decodes to some call.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t u8() noexcept { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t u16() noexcept { return static_cast<std::uint16_t>(u8() | u8() << 8); }
    std::uint32_t u32() noexcept {
        const std::uint32_t low = u16();
        return low | static_cast<std::uint32_t>(u16()) << 16;
    }
    // Up to `count` bytes (fewer at the end of the input).
    std::span<const std::uint8_t> bytes(std::size_t count) noexcept {
        const std::size_t n = count < size_ - pos_ ? count : size_ - pos_;
        std::span<const std::uint8_t> out(data_ + pos_, n);
        pos_ += n;
        return out;
    }
    std::span<const std::uint8_t> rest() noexcept { return bytes(size_ - pos_); }
    // Fills `target` from the input, zeros where the input ends.
    void fill(void* target, std::size_t count) noexcept;
    bool done() const noexcept { return pos_ >= size_; }
    std::size_t consumed() const noexcept { return pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Prints the broken rule and aborts.
[[noreturn]] void Fail(const std::string& what);
inline void Require(bool condition, const char* what, const char* where = "") {
    if (!condition) Fail(*where != 0 ? std::string(where) + ": " + what : std::string(what));
}

// The shipped machine files, built once per process. NewMachine gives a
// machine in the state the file describes (restored from the snapshot taken
// when it was built); ReturnMachine keeps it for a later input.
std::size_t MachineCount();
std::unique_ptr<sim::Machine> NewMachine(std::size_t index);
void ReturnMachine(std::size_t index, std::unique_ptr<sim::Machine> machine);

// One input's world: a machine, the process state and a driver object.
struct World {
    // Machine options an input may choose.
    enum Option : std::uint8_t {
        // The operating system reports minor version 0: the legacy display
        // flag is set, Gets take the lock and row 8's Put takes the legacy path.
        kLegacyOs = 0x01,
        // The high bits change the machine's settings, whatever the target
        // uses the low ones for: the second vendor's adapter type (escapes
        // framed with the routing tag), a GPU switch in progress (escapes
        // held back), running on battery with the rotation restriction, and
        // the operating system's display-configuration calls failing.
        kAdapterTypeSecond = 0x10,
        kGpuSwitchInProgress = 0x20,
        kBatteryRestriction = 0x40,
        kDisplayConfigFails = 0x80,
    };

    World(std::size_t machineIndex, std::uint8_t options);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Creates the driver object (construction sends escapes of its own, so
    // a target may set up injections first), releasing the one before: the
    // process state lives on. False when construction failed.
    bool Start();
    config::Context impl() { return static_cast<service::COVODriver*>(driver)->context(); }

private:
    std::size_t machineIndex_;

public:
    std::unique_ptr<sim::Machine> machine;
    driver::ProcessState process;
    IOVODriver* driver = nullptr;
};

// A caller's data block of `cb` bytes with guard bytes on both sides, aligned
// as callers align their records. Under AddressSanitizer the guards are
// poisoned, so a stray read or write is reported where it happens; the guard
// check catches writes in the other builds.
class GuardedBlock {
public:
    // `misalignment` bytes past an 8-byte boundary (0 to 7): callers' blocks
    // need not be aligned for the records they hold.
    explicit GuardedBlock(std::size_t cb, std::uint8_t fill = 0, std::size_t misalignment = 0);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    unsigned char* data() noexcept { return storage_.data() + front_; }
    std::size_t size() const noexcept { return size_; }
    // Aborts when a guard byte changed.
    void CheckGuards();

private:
    static constexpr std::size_t kGuard = 64;
    static constexpr std::uint8_t kGuardByte = 0xA5;
    std::vector<unsigned char> storage_;
    std::size_t size_;
    // Where the block starts in the storage: the guard and the misalignment.
    std::size_t front_;
    [[maybe_unused]] bool poisoned_ = false;  // only the AddressSanitizer build poisons
};

// The rules every header the service reported in must follow: ErrorOccured
// 0 or 1, an extended error the callers know (OVOERROR_MAX_ERROR is a count,
// never reported), ExtendedErrorBstr left null.
// `textAllowed`: the row's profile managers report a failure as text in
// ExtendedErrorBstr (ReportsText), which the caller frees; every other
// header leaves it null.
void CheckHeader(const OVODriver_ERROR& header, const char* where = "", bool textAllowed = false);
bool ReportsText(const GUID& guid);
// An HRESULT the interface documents.
void CheckResult(HRESULT hr, const char* where = "");
// The same for a data-block call, where the display UID lookup's Get (row
// 51) also answers S_FALSE: callers take it as success, and it has always
// told them which way the lookup went.
void CheckBlockResult(HRESULT hr, const GUID& guid, bool put, const char* where = "");

// A one-dimensional SAFEARRAY of records of `elementSize` bytes the service
// handed out: well formed, not left locked, every element readable. Returns
// its element count.
ULONG CheckRecordArray(SAFEARRAY* array, std::size_t elementSize);
// The same for a vector of VT_UI4.
ULONG CheckUlongArray(SAFEARRAY* array);
// Destroys an array the service handed to the caller; it must not be locked.
void DestroyHandedOut(SAFEARRAY* array);

// Keeps the optimiser from dropping reads whose only purpose is to touch memory.
void Consume(const void* bytes, std::size_t size);

// A Put's block that carries a string hands the service the caller's BSTR,
// which a caller keeps valid; arbitrary bytes there are no string at all.
// The fuzzers give such a block a null string.
void NullCallerStrings(const GUID& guid, bool put, unsigned char* block, std::size_t size);

}  // namespace kelp::fuzz
