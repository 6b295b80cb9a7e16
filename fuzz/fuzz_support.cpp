/*
 * Gives a fuzz target simulated machines to run the service on, and checks the answers that come
 * back. Machine descriptions are parsed on first use and turned into one snapshot each. A World
 * takes a machine restored from its snapshot, applies the option bits, creates the driver object
 * when started and returns the machine to the pool when destroyed. Descriptions, snapshots and
 * idle lists share one index order. A broken rule ends in Fail, which aborts, so no cleanup runs
 * after it.
 */
#include "fuzz/fuzz_support.h"

#include "platform/registry_key.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature and GCC defines __SANITIZE_ADDRESS__. Both definitions are
// identical, so a compiler that satisfies both tests sees a harmless redefinition.
#define KELP_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELP_FUZZ_ASAN 1
#endif
#if defined(KELP_FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace kelp::fuzz {

// With 3 bytes left and a count of 8, copies 3 and zeroes the other 5, so the target never keeps
// stale bytes. The empty test keeps a possibly null span pointer away from memcpy.
void FuzzInput::fill(void* target, std::size_t count) noexcept {
    const auto got = bytes(count);
    if (!got.empty()) std::memcpy(target, got.data(), got.size());
    if (got.size() < count) std::memset(static_cast<std::uint8_t*>(target) + got.size(), 0, count - got.size());
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {

// Inputs name machines by position; "default" stays first so that short
// inputs land on the common desktop.
constexpr const char* kMachineNames[] = {"default", "laptop", "laptop-clone", "laptop-extended",
                                         "three-displays", "tv", "collage", "dp-mst", "dp-single",
                                         "monitor-custom", "laptop-portrait", "stereo",
                                         "laptop-switchable"};

// Parsed once, on the first call. A file that cannot be opened is skipped and later machines move
// down: without laptop.json, index 1 means laptop-clone.
const std::vector<nlohmann::json>& MachineDescriptions() {
    static const std::vector<nlohmann::json> descriptions = [] {
        std::vector<nlohmann::json> out;
        for (const char* name : kMachineNames) {
            const std::string path = sim::MachinesDirectory() + "/" + name + ".json";
            std::ifstream in(path);
            if (!in) continue;
            out.push_back(nlohmann::json::parse(in));
        }
        // An empty list has to stop here, because NewMachine and ReturnMachine take an index
        // modulo the number of snapshots.
        if (out.empty()) Fail("no machine files in " + sim::MachinesDirectory());
        return out;
    }();
    return descriptions;
}

}  // namespace

std::size_t MachineCount() { return MachineDescriptions().size(); }

namespace {

// Each shipped machine is built once per process; every input starts from
// its snapshot, restored into a machine kept for the next input.
struct MachinePool {
    std::vector<std::unique_ptr<sim::MachineSnapshot>> snapshots;
    // idle[i] holds machines made from snapshots[i]. They stay in whatever state their last user
    // left them until NewMachine restores them.
    std::vector<std::vector<std::unique_ptr<sim::Machine>>> idle;

    MachinePool() {
        const auto& descriptions = MachineDescriptions();
        for (const nlohmann::json& description : descriptions) {
            auto machine = sim::Machine::FromJson(description);
            // The escape log only costs time here.
            machine->kmd.logging = false;
            snapshots.push_back(std::make_unique<sim::MachineSnapshot>(std::move(machine)));
        }
        idle.resize(snapshots.size());
    }
};

MachinePool& Pool() {
    static MachinePool pool;
    return pool;
}

}  // namespace

// Any index is accepted: with 13 machines loaded, 15 selects machine 2. A new machine is made only
// when none is idle; otherwise the one returned last is restored before it is handed out.
std::unique_ptr<sim::Machine> NewMachine(std::size_t index) {
    MachinePool& pool = Pool();
    index %= pool.snapshots.size();
    std::vector<std::unique_ptr<sim::Machine>>& idle = pool.idle[index];
    if (idle.empty()) return pool.snapshots[index]->NewMachine();
    std::unique_ptr<sim::Machine> machine = std::move(idle.back());
    idle.pop_back();
    pool.snapshots[index]->RestoreInto(*machine);
    return machine;
}

// The index must select the same machine as the one given to NewMachine, or a later restore would
// put one machine's snapshot into another's object. The machine must not be null, since NewMachine
// dereferences what it takes from the list.
void ReturnMachine(std::size_t index, std::unique_ptr<sim::Machine> machine) {
    MachinePool& pool = Pool();
    pool.idle[index % pool.snapshots.size()].push_back(std::move(machine));
}

// The options are applied to the restored machine before any driver object exists, so construction
// in Start already sees them.
World::World(std::size_t machineIndex, std::uint8_t options)
    : machineIndex_(machineIndex), machine(NewMachine(machineIndex)) {
    if ((options & kLegacyOs) != 0) machine->simSystem().version.minor = 0;
    platform::Registry& registry = machine->registry();
    // Both settings live under one key, so it is created when either bit is set: options 0x30
    // write both values, 0x10 only AdapterType.
    if ((options & (kAdapterTypeSecond | kGpuSwitchInProgress)) != 0) {
        const auto key = platform::RegKey::Create(registry, platform::kHkeyLocalMachine,
                                                  "Software\\Corvane\\Display\\kelpovo\\kelpsrvc", platform::kKeyAllAccess);
        if ((options & kAdapterTypeSecond) != 0) key.WriteDword("AdapterType", 1);
        if ((options & kGpuSwitchInProgress) != 0) key.WriteDword("GPUSwitchInProgress", 1);
    }
    if ((options & kBatteryRestriction) != 0) {
        const auto key = platform::RegKey::Create(registry, platform::kHkeyLocalMachine,
                                                  "Software\\Corvane\\Display\\kelpovo\\kelpcfg", platform::kKeyAllAccess);
        key.WriteDword("DCRotationCaps", 1);
        machine->simSystem().power = platform::PowerStatus{0, 1, 40};
    }
    // ERROR_GEN_FAILURE, as a driver without display-configuration support answers.
    if ((options & kDisplayConfigFails) != 0) machine->simDisplayConfig().failWith = 31;
}

World::~World() {
    // The driver was created on this machine and process state, so it is released while both still
    // exist; process is destroyed after this body.
    if (driver != nullptr) driver->Release();
    driver = nullptr;
    ReturnMachine(machineIndex_, std::move(machine));
}

bool World::Start() {
    if (driver != nullptr) driver->Release();
    // Cleared before the call so that the checks below see what this construction stored, not the
    // old pointer. After a failure driver stays null, and impl() must not be called.
    driver = nullptr;
    const HRESULT hr = service::CreateDriverObject(*machine, process, nullptr, IID_IOVODriver,
                                                   reinterpret_cast<void**>(&driver));
    if (FAILED(hr)) {
        Require(driver == nullptr, "a failed construction handed out an object");
        return false;
    }
    Require(driver != nullptr, "construction succeeded without an object");
    return true;
}

GuardedBlock::GuardedBlock(std::size_t cb, std::uint8_t fill, std::size_t misalignment)
    : storage_(kGuard + 8 + cb + kGuard, kGuardByte), size_(cb), front_(kGuard) {
    // The vector's storage is aligned for any scalar; the block starts the
    // asked number of bytes past the next 8-byte boundary after the guard.
    const auto base = reinterpret_cast<std::uintptr_t>(storage_.data()) + kGuard;
    // If base is 3 past a boundary and misalignment is 5, front_ is 64 + 5 + 5 = 74. The two
    // additions reach at most 14, of which the 8 spare bytes absorb part, so at least 58 guard
    // bytes remain behind the block.
    front_ = kGuard + static_cast<std::size_t>((8 - base % 8) % 8) + misalignment % 8;
    std::memset(data(), fill, cb);
#if defined(KELP_FUZZ_ASAN)
    // AddressSanitizer tracks 8-byte granules and cannot mark just the start of one as poisoned.
    // With a misalignment of 3, the 3 bytes before the block may stay accessible, and a write
    // there shows up only in CheckGuards.
    ASAN_POISON_MEMORY_REGION(storage_.data(), front_);
    ASAN_POISON_MEMORY_REGION(data() + cb, storage_.size() - front_ - cb);
    poisoned_ = true;
#endif
}

GuardedBlock::~GuardedBlock() {
#if defined(KELP_FUZZ_ASAN)
    // storage_ is freed after this body, and memory poisoned by hand should be unpoisoned before
    // it goes back to the allocator.
    if (poisoned_) ASAN_UNPOISON_MEMORY_REGION(storage_.data(), storage_.size());
#endif
}

// Lifts the poison first, because the loops read the guards themselves, and does not put it back.
// Call it after the block's last use: later stray accesses to the guards are no longer reported
// where they happen.
void GuardedBlock::CheckGuards() {
#if defined(KELP_FUZZ_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(storage_.data(), storage_.size());
    poisoned_ = false;
#endif
    for (std::size_t i = 0; i < front_; ++i) {
        if (storage_[i] != kGuardByte) Fail("the service wrote before the caller's block");
    }
    // For cb 16 and front_ 64 the storage is 152 bytes, so this covers bytes 80 to 151.
    for (std::size_t i = front_ + size_; i < storage_.size(); ++i) {
        if (storage_[i] != kGuardByte) Fail("the service wrote beyond cb");
    }
}

void CheckHeader(const OVODriver_ERROR& header, const char* where, bool textAllowed) {
    Require(header.ErrorOccured == 0 || header.ErrorOccured == 1, "ErrorOccured is neither 0 nor 1", where);
    // The unsigned cast turns a negative code into a huge value, so one comparison rejects both
    // ends of the range.
    Require(static_cast<std::uint32_t>(header.ExtendedError) < static_cast<std::uint32_t>(OVOERROR_MAX_ERROR),
            "ExtendedError outside the codes callers know", where);
    if (!textAllowed) {
        Require(header.ExtendedErrorBstr == nullptr, "ExtendedErrorBstr was not left null", where);
    } else {
        // A failure without text passes; a text without a failure does not. The string is neither
        // read nor freed here.
        Require(header.ExtendedErrorBstr == nullptr || header.ErrorOccured == 1,
                "ExtendedErrorBstr holds a text without a reported failure", where);
    }
}

bool ReportsText(const GUID& guid) { return guid == OVO_GUID_PROFILE; }

// Compares exact codes instead of using SUCCEEDED, so S_FALSE fails here although it is a success
// code. The message prints the code as unsigned decimal: 0x80070005 appears as 2147942405.
void CheckResult(HRESULT hr, const char* where) {
    switch (hr) {
    case S_OK:
    case E_POINTER:
    case E_INVALIDARG:
    case E_FAIL:
    case E_OUTOFMEMORY:
    case E_NOTIMPL:
    case E_UNSUPPORTED_OPERATION:
        return;
    default:
        Fail(std::string(where) + ": an HRESULT outside the interface's set: " +
             std::to_string(static_cast<std::uint32_t>(hr)));
    }
}

void CheckBlockResult(HRESULT hr, const GUID& guid, bool put, const char* where) {
    // Only a Get of this one GUID may answer S_FALSE; a Put of it falls through to CheckResult and
    // aborts.
    if (hr == S_FALSE && !put && guid == OVO_GUID_DISPLAY_UID_LOOKUP) return;
    CheckResult(hr, where);
}

// Every byte feeds a sum that ends in a volatile store, so the reads cannot be optimised away. The
// sum wraps modulo 256 and its value is irrelevant. With size 0 the pointer is never dereferenced.
void Consume(const void* bytes, std::size_t size) {
    static volatile std::uint8_t sink = 0;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum + p[i]);
    sink = static_cast<std::uint8_t>(sink + sum);
}

namespace {

ULONG CheckArray(SAFEARRAY* array, VARTYPE expected, std::size_t elementSize) {
    Require(array != nullptr, "a null array was checked");
    Require(SafeArrayGetDim(array) == 1, "a handed-out array is not one-dimensional");
    VARTYPE vt = VT_EMPTY;
    Require(SUCCEEDED(SafeArrayGetVartype(array, &vt)) && vt == expected, "a handed-out array has the wrong type");
    Require(SafeArrayGetElemsize(array) == elementSize, "a handed-out array has the wrong element size");
    // Must come before SafeArrayAccessData below, which raises the lock count itself.
    Require(array->cLocks == 0, "a handed-out array is still locked");
    LONG lower = -1;
    Require(SUCCEEDED(SafeArrayGetLBound(array, 1, &lower)) && lower == 0, "a handed-out array does not start at 0");
    const ULONG count = array->rgsabound[0].cElements;
    void* data = nullptr;
    Require(SUCCEEDED(SafeArrayAccessData(array, &data)), "a handed-out array cannot be accessed");
    // Reads the whole payload, 60 bytes for 3 elements of 20, so that an undersized allocation can
    // be noticed. An empty array has nothing to read.
    if (count != 0) Consume(data, static_cast<std::size_t>(count) * elementSize);
    // Drops the lock taken above; a locked array would make DestroyHandedOut fail.
    SafeArrayUnaccessData(array);
    return count;
}

}  // namespace

ULONG CheckRecordArray(SAFEARRAY* array, std::size_t elementSize) { return CheckArray(array, VT_RECORD, elementSize); }

ULONG CheckUlongArray(SAFEARRAY* array) { return CheckArray(array, VT_UI4, sizeof(ULONG)); }

// Null is accepted as nothing to destroy. SafeArrayDestroy refuses a locked array, so a leftover
// lock aborts here. The caller's pointer is dangling afterwards.
void DestroyHandedOut(SAFEARRAY* array) {
    if (array == nullptr) return;
    Require(SUCCEEDED(SafeArrayDestroy(array)), "an array the service handed out could not be destroyed");
}

// Changes the block in place, and only for a Put of this one GUID. With 8-byte pointers a block
// shorter than 40 bytes cannot hold the whole string pointer and is left as it is.
void NullCallerStrings(const GUID& guid, bool put, unsigned char* block, std::size_t size) {
    constexpr std::size_t kDeviceNameString = 32;
    if (!put || !(guid == OVO_GUID_CURRENT_DEVICE_NAME) || size < kDeviceNameString + sizeof(BSTR)) return;
    // Cleared bytewise, because the block may be misaligned for a BSTR.
    std::memset(block + kDeviceNameString, 0, sizeof(BSTR));
}

}  // namespace kelp::fuzz
