#include "tools/ovoctl/ovoctl.h"

#if defined(_WIN32)

#include "platform/registry_key.h"
#include "platform/win/windows_platform.h"

#include <cstdlib>

namespace kelp::ovoctl {
namespace {

// The registered service, created by its ProgID like any other client does.
class ComSession final : public Session {
public:
    ComSession() {
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) throw std::runtime_error("COM is not available");
        CLSID clsid{};
        HRESULT hr = CLSIDFromProgID(L"kelpdev.OVODriver", &clsid);
        if (SUCCEEDED(hr)) {
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOVODriver,
                                  reinterpret_cast<void**>(&driver_));
        }
        if (FAILED(hr)) {
            CoUninitialize();
            throw std::runtime_error("cannot create kelpdev.OVODriver (" + HresultText(hr) +
                                     "); is kelpdev.dll registered?");
        }
    }
    ~ComSession() override {
        driver_->Release();
        CoUninitialize();
    }
    IOVODriver& driver() override { return *driver_; }
    platform::Platform* platform() override { return &platform::win::SystemPlatform(); }
    // With the simulator library switched on (and in its place) the
    // driver's answers are the library's machine, while the display
    // devices, their desktops and the adapter's name are this system's.
    std::string SimulatedSide() override {
        using namespace platform;
        Registry& registry = platform::win::SystemPlatform().registry();
        const RegKey key = RegKey::Open(registry, kHkeyCurrentUser, "Software\\Corvane\\Simulator", kKeyRead);
        if (!key || key.ReadDword("Enabled").value_or(0) != 1) return {};
        const char* drive = std::getenv("SystemDrive");
        const std::string library = std::string(drive != nullptr && *drive != '\0' ? drive : "C:") +
                                    "\\Corvane\\Simulator\\kelpSim.dll";
        if (GetFileAttributesA(library.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
        const std::string machine = key.ReadString("MachineFile").value_or("");
        return "the driver's answers (displays, modes, arrangement) come from the simulator library " + library +
               " and its machine (" + (machine.empty() ? std::string("the built-in default") : machine) +
               "); the display devices, their desktop positions and the adapter's name are this system's own, "
               "so the two sides need not agree";
    }

private:
    IOVODriver* driver_ = nullptr;
};

}  // namespace

std::unique_ptr<Session> OpenSession(const Options&) { return std::make_unique<ComSession>(); }

}  // namespace kelp::ovoctl

#else

#include "kelpdev/operations.h"
#include "service/entry.h"
#include "sim/machine.h"
#include "sim/shipped_machines.h"
#include "tools/ovoctl/json_problem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace kelp::ovoctl {
namespace {

namespace fs = std::filesystem;

constexpr char kStateFile[] = "ovoctl-state.json";
constexpr char kLockFile[] = "ovoctl-state.lock";
// Each writer's file of its own, "ovoctl-state.json.tmp-PID", renamed over
// the state when whole.
constexpr char kTempPrefix[] = "ovoctl-state.json.tmp-";

std::string SystemError(int error) { return std::strerror(error); }

// The folder of the saved state: the user's own, never one other users share
// (whose files or lock ovoctl would take, or be refused).
fs::path StateDirectory() {
    if (const char* dir = std::getenv("OVOCTL_STATE_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg != '\0') return fs::path(xdg) / "kelpdev";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return fs::path(home) / ".local" / "state" / "kelpdev";
    }
    throw UsageError(
        "no folder for the saved state: set OVOCTL_STATE_DIR (a folder of your own), XDG_STATE_HOME or HOME");
}

// Creates the folder (for its owner alone) and refuses one that other users
// may write to or that belongs to someone else.
void PrepareStateDirectory(const fs::path& dir) {
    std::error_code error;
    if (!fs::exists(dir, error)) {
        if (!dir.parent_path().empty()) fs::create_directories(dir.parent_path(), error);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::runtime_error("cannot create the state folder " + dir.string() + ": " + SystemError(errno));
        }
    }
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        throw std::runtime_error("cannot use the state folder " + dir.string() + ": " + SystemError(errno));
    }
    if (!S_ISDIR(info.st_mode)) throw UsageError("the state folder " + dir.string() + " is not a folder");
    if (info.st_uid != ::geteuid()) {
        throw UsageError("the state folder " + dir.string() +
                         " belongs to another user; ovoctl keeps its state only in a folder of yours "
                         "(set OVOCTL_STATE_DIR)");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw UsageError("the state folder " + dir.string() +
                         " may be written by other users; ovoctl keeps its state only in a folder of yours "
                         "alone (chmod go-w it, or set OVOCTL_STATE_DIR)");
    }
}

// Where a machine comes from: a shipped machine by name, or a file by its
// absolute path.
struct MachineSource {
    std::string id;    // what the saved state remembers: a name or an absolute path
    bool file = false;

    std::string Shown() const { return file ? id : "'" + id + "'"; }
};

bool NamesFile(const std::string& text) { return text.find('/') != std::string::npos || text.ends_with(".json"); }

MachineSource ResolveMachine(const std::string& given) {
    if (!NamesFile(given)) {
        if (!sim::ShippedMachine(given)) {
            throw UsageError("no machine '" + given + "' (shipped machines: " + sim::ShippedMachineNames() +
                             "; give a machine file by its path, ./my-machine.json)");
        }
        return {given, false};
    }
    std::error_code error;
    const fs::path absolute = fs::absolute(given, error).lexically_normal();
    return {error ? given : absolute.string(), true};
}

std::string ReadWholeFile(const fs::path& path, bool* isFolder) {
    *isFolder = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category());
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        *isFolder = true;
        return {};
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int saved = errno;
            ::close(fd);
            throw std::system_error(saved, std::generic_category());
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// A saved state or machine file that cannot be used: where, what, and the
// way out. Nothing is written over it.
UsageError StateProblem(const fs::path& file, const JsonProblem& problem) {
    return UsageError(file.string() + ": " + problem.Text() +
                      "; the file is kept as it is: mend it, or run with --reset to start again from the machine "
                      "file (its saved changes are then lost)");
}

UsageError MachineProblem(const std::string& file, const JsonProblem& problem) {
    return UsageError(file + ": " + problem.Text() +
                      "; this is not a machine file ovoctl can run: mend it or choose another with --machine "
                      "(nothing was changed)");
}

// The members a machine file may have at its top: the operating system's,
// those the driver model writes of itself, and any a shipped machine uses.
const std::set<std::string>& MachineMembers() {
    static const std::set<std::string> members = [] {
        std::set<std::string> out = {"name",     "description", "os",      "power",       "security",
                                     "registry", "windows",     "graphics", "gdi32Missing"};
        const nlohmann::json model = sim::DriverModel{}.Save();
        for (const auto& [key, value] : model.items()) out.insert(key);
        for (const sim::ShippedMachineFile& file : sim::ShippedMachineFiles()) {
            const nlohmann::json shipped = nlohmann::json::parse(file.text, nullptr, false);
            if (!shipped.is_object()) continue;
            for (const auto& [key, value] : shipped.items()) out.insert(key);
        }
        return out;
    }();
    return members;
}

// A machine description checked for what makes it a machine: an object of
// machine members, with displays, whose top members have their kinds.
void CheckMachineShape(const std::string& file, const nlohmann::json& description) {
    if (!description.is_object()) {
        throw MachineProblem(file, {"", "holds " + JsonKind(description) + ", not a machine (a JSON object)"});
    }
    for (const auto& [key, value] : description.items()) {
        if (!MachineMembers().contains(key)) {
            throw MachineProblem(file, {"/" + key, "is not a member of a machine file (is this a file of another "
                                                   "kind, such as one written by config save?)"});
        }
    }
    for (const char* required : {"displayDevices", "driver"}) {
        if (!description.contains(required)) {
            throw MachineProblem(file, {std::string("/") + required, "is missing: a machine file describes the "
                                                                     "display devices and the driver's displays"});
        }
    }
    static constexpr struct {
        const char* member;
        nlohmann::json::value_t kind;
    } kKinds[] = {{"name", nlohmann::json::value_t::string},           {"description", nlohmann::json::value_t::string},
                  {"os", nlohmann::json::value_t::object},             {"security", nlohmann::json::value_t::object},
                  {"registry", nlohmann::json::value_t::object},       {"windows", nlohmann::json::value_t::array},
                  {"graphics", nlohmann::json::value_t::object},       {"gdi32Missing", nlohmann::json::value_t::array},
                  {"adapters", nlohmann::json::value_t::array},        {"displayDevices", nlohmann::json::value_t::array},
                  {"driver", nlohmann::json::value_t::object}};
    for (const auto& kind : kKinds) {
        const auto it = description.find(kind.member);
        if (it == description.end() || it->type() == kind.kind) continue;
        const nlohmann::json wanted(kind.kind);
        throw MachineProblem(file, {std::string("/") + kind.member,
                                    "is " + JsonKind(*it) + " where " + JsonKind(wanted) + " belongs"});
    }
    if (const auto os = description.find("os"); os != description.end()) {
        for (const auto& [key, value] : os->items()) {
            if (!value.is_number_unsigned()) {
                throw MachineProblem(file, {"/os/" + key, "is " + JsonKind(value) + " where a version number belongs"});
            }
        }
    }
}

// The machine description of a source: the built-in text of a shipped
// machine, or the file's, checked for being a machine.
nlohmann::json ReadMachine(const MachineSource& source) {
    std::string text;
    if (!source.file) {
        text = std::string(*sim::ShippedMachine(source.id));
    } else {
        bool isFolder = false;
        try {
            text = ReadWholeFile(source.id, &isFolder);
        } catch (const std::system_error& e) {
            if (e.code().value() == ENOENT) throw UsageError("no machine file " + source.id);
            throw UsageError("cannot read the machine file " + source.id + ": " + SystemError(e.code().value()));
        }
        if (isFolder) throw UsageError(source.id + " is a folder, not a machine file");
    }
    nlohmann::json description;
    try {
        description = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        throw MachineProblem(source.id, DescribeParseError(e, text.size()));
    }
    // The shipped machines are whole by construction (their tests run each).
    if (source.file) CheckMachineShape(source.id, description);
    return description;
}

// "/key" with the key escaped as a JSON pointer token.
std::string Escaped(const std::string& key) {
    return (nlohmann::json::json_pointer() / key).to_string();
}

// A member's place in any machine: its pointer with list indices as "*", and
// the names of registry keys and values as "*" too (they are the file's own).
std::string MemberPlace(const std::string& pointer) {
    std::string place;
    std::size_t depth = 0;
    bool registry = false;
    for (std::size_t at = 1; at <= pointer.size();) {
        std::size_t end = pointer.find('/', at);
        if (end == std::string::npos) end = pointer.size();
        const std::string token = pointer.substr(at, end - at);
        const bool index = !token.empty() && token.find_first_not_of("0123456789") == std::string::npos;
        if (depth == 0) registry = token == "registry";
        place += "/" + ((index || (registry && depth > 0)) ? std::string("*") : token);
        ++depth;
        at = end + 1;
    }
    return place;
}

// The kinds each place holds in the shipped machines (which their tests run
// whole): what a machine file's member may be.
const std::map<std::string, std::set<std::string>>& MemberKinds() {
    static const std::map<std::string, std::set<std::string>> kinds = [] {
        std::map<std::string, std::set<std::string>> out;
        const auto walk = [&out](const auto& self, const nlohmann::json& value, const std::string& pointer) -> void {
            if (!pointer.empty()) out[MemberPlace(pointer)].insert(JsonKind(value));
            if (value.is_object()) {
                for (const auto& [key, member] : value.items()) {
                    self(self, member, pointer + Escaped(key));
                }
            } else if (value.is_array()) {
                for (std::size_t i = 0; i < value.size(); ++i) self(self, value[i], pointer + "/" + std::to_string(i));
            }
        };
        for (const sim::ShippedMachineFile& file : sim::ShippedMachineFiles()) {
            const nlohmann::json shipped = nlohmann::json::parse(file.text, nullptr, false);
            if (shipped.is_object()) walk(walk, shipped, "");
        }
        return out;
    }();
    return kinds;
}

// The first member of a machine file whose kind no machine has there.
// Members no shipped machine has are left to the loader.
std::optional<JsonProblem> FirstMistypedMember(const nlohmann::json& description) {
    std::optional<JsonProblem> problem;
    const auto check = [&problem](const nlohmann::json& value, const std::string& pointer) {
        const auto known = MemberKinds().find(MemberPlace(pointer));
        if (known == MemberKinds().end() || known->second.contains(JsonKind(value))) return true;
        std::string wanted;
        for (const std::string& kind : known->second) wanted += (wanted.empty() ? "" : " or ") + kind;
        problem = JsonProblem{pointer, "is " + JsonKind(value) + " where " + wanted + " belongs"};
        return false;
    };
    const auto walk = [&check](const auto& self, const nlohmann::json& value, const std::string& pointer) -> bool {
        if (!pointer.empty() && !check(value, pointer)) return false;
        if (value.is_object()) {
            for (const auto& [key, member] : value.items()) {
                if (!self(self, member, pointer + Escaped(key))) return false;
            }
        } else if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (!self(self, value[i], pointer + "/" + std::to_string(i))) return false;
            }
        }
        return true;
    };
    walk(walk, description, "");
    return problem;
}

std::unique_ptr<sim::Machine> BuildMachine(const MachineSource& source, const nlohmann::json& description) {
    if (source.file) {
        if (const auto problem = FirstMistypedMember(description)) throw MachineProblem(source.id, *problem);
    }
    std::unique_ptr<sim::Machine> machine;
    try {
        // Machines that tests build may leave indices loose; a file a person
        // runs must fit itself, or the simulator would read past its lists.
        machine = sim::Machine::FromJson(description, true);
    } catch (const std::exception& e) {
        throw MachineProblem(source.id, DescribeLoadError(e, description, "", ""));
    }
    return machine;
}

nlohmann::json LuidJson(const platform::AdapterLuid& luid) { return {{"lowPart", luid.lowPart}, {"highPart", luid.highPart}}; }

nlohmann::json PathJson(const platform::DisplayConfigPath& path) {
    return {{"sourceAdapter", LuidJson(path.sourceAdapter)},
            {"sourceId", path.sourceId},
            {"sourceModeIndex", path.sourceModeIndex},
            {"targetAdapter", LuidJson(path.targetAdapter)},
            {"targetId", path.targetId},
            {"targetModeIndex", path.targetModeIndex},
            {"outputTechnology", path.outputTechnology},
            {"rotation", path.rotation},
            {"scaling", path.scaling},
            {"refreshNumerator", path.refreshNumerator},
            {"refreshDenominator", path.refreshDenominator},
            {"scanLineOrdering", path.scanLineOrdering},
            {"targetAvailable", path.targetAvailable},
            {"flags", path.flags}};
}

// The members depend on infoType: a source mode has size, format and position, and any other type
// is written with the signal timing members. Readers should check infoType first.
nlohmann::json ModeJson(const platform::DisplayConfigMode& mode) {
    nlohmann::json out = {{"infoType", mode.infoType}, {"id", mode.id}, {"adapter", LuidJson(mode.adapter)}};
    if (mode.infoType == platform::kModeInfoTypeSource) {
        out.update({{"width", mode.width},
                    {"height", mode.height},
                    {"pixelFormat", mode.pixelFormat},
                    {"positionX", mode.positionX},
                    {"positionY", mode.positionY}});
    } else {
        out.update({{"pixelRate", mode.pixelRate},
                    {"hSyncNumerator", mode.hSyncNumerator},
                    {"hSyncDenominator", mode.hSyncDenominator},
                    {"vSyncNumerator", mode.vSyncNumerator},
                    {"vSyncDenominator", mode.vSyncDenominator},
                    {"activeWidth", mode.activeWidth},
                    {"activeHeight", mode.activeHeight},
                    {"totalWidth", mode.totalWidth},
                    {"totalHeight", mode.totalHeight},
                    {"videoStandard", mode.videoStandard},
                    {"scanLineOrdering", mode.scanLineOrdering}});
    }
    return out;
}

// The two TraceJson overloads must cover the record types of the trace variant, since the visitor
// in TakeTrace picks one by type.
nlohmann::json TraceJson(const platform::EscapeTraceRecord& record) {
    nlohmann::json out = {
        {"call", "escape"},
        {"route", record.route == platform::EscapeRoute::AdapterInterface ? "adapter interface" : "display device"},
        {"code", record.code},
        {"size", record.size},
        {"framing", platform::EscapeFramingName(record.framing)},
        {"outcome", platform::EscapeOutcomeName(record.outcome)},
        {"lastError", record.lastError},
        {"nanoseconds", record.nanoseconds},
        {"hookDeclined", record.hookDeclined}};
    // The status is added only for an escape that was sent, so a missing key is not mistaken for
    // status 0.
    if (record.outcome == platform::EscapeOutcome::Sent) out["status"] = static_cast<std::uint32_t>(record.status);
    return out;
}

nlohmann::json TraceJson(const platform::DisplayConfigTraceRecord& record) {
    using Call = platform::DisplayConfigTraceRecord::Call;
    // Any call other than the first two is reported as SetDisplayConfig, so a new enumerator needs
    // its own branch here.
    const char* call = record.call == Call::GetBufferSizes ? "GetDisplayConfigBufferSizes"
                       : record.call == Call::Query        ? "QueryDisplayConfig"
                                                           : "SetDisplayConfig";
    // Created as an array so that an empty list prints as [] and not as null.
    nlohmann::json paths = nlohmann::json::array();
    for (const auto& path : record.paths) paths.push_back(PathJson(path));
    nlohmann::json modes = nlohmann::json::array();
    for (const auto& mode : record.modes) modes.push_back(ModeJson(mode));
    return {{"call", call},
            {"flags", record.flags},
            {"result", record.result},
            {"pathCount", record.pathCount},
            {"modeCount", record.modeCount},
            {"paths", paths},
            {"modes", modes},
            {"nanoseconds", record.nanoseconds}};
}

// The digest of a state text as this program wrote it: FNV-1a over this
// program's own file (another build may read a member differently) and the
// text. Empty when the program's file cannot be told.
std::string StateDigest(const std::string& text) {
    static const std::string identity = [] {
        struct stat self {};
        if (::stat("/proc/self/exe", &self) != 0) return std::string();
        return std::to_string(self.st_dev) + ":" + std::to_string(self.st_ino) + ":" + std::to_string(self.st_size) +
               ":" + std::to_string(self.st_mtim.tv_sec) + "." + std::to_string(self.st_mtim.tv_nsec) + "\n";
    }();
    if (identity.empty()) return {};
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::string* part : {&identity, &text}) {
        for (const char c : *part) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
    return digest;
}

// Held for the whole run: two ovoctl processes on one state folder take
// turns, so that neither reads a state the other is about to replace. A
// person is told who they wait for, and not kept waiting for ever.
class StateLock {
public:
    StateLock(const fs::path& file, const Options& options) {
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) throw std::runtime_error("cannot open " + file.string() + ": " + SystemError(errno));
        if (TryLock(file)) return;
        const std::string who = "another ovoctl is working on the saved state in " + file.parent_path().string();
        if (options.noWait) {
            throw std::runtime_error(who + "; not waiting (--no-wait): try again when it has finished");
        }
        std::cerr << "ovoctl: " << who << "; waiting up to " << options.waitSeconds
                  << " s for it to finish (--no-wait: do not wait)\n";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.waitSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (TryLock(file)) return;
        }
        throw std::runtime_error("gave up after " + std::to_string(options.waitSeconds) + " s: " + who +
                                 " still; nothing was changed (--wait SECONDS waits longer)");
    }
    ~StateLock() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Besides the lock, the file holds the digest of the state this program
    // last wrote (StateDigest): a state file that is still that text was
    // read back whole when it was written, and a run that finds it need not
    // read it back again. Any other text (edited, damaged, written by
    // another build) is read back as before.
    std::string Remembered() const {
        char text[64];
        const ssize_t got = ::pread(fd_, text, sizeof text, 0);
        if (got <= 0) return {};
        const std::string line(text, static_cast<std::size_t>(got));
        return line.substr(0, line.find('\n'));
    }
    // Best effort: a digest that is not written only costs the next run a
    // read-back.
    void Remember(const std::string& digest) const {
        const std::string line = digest + "\n";
        if (::ftruncate(fd_, 0) == 0 && !digest.empty()) (void)!::pwrite(fd_, line.data(), line.size(), 0);
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    bool TryLock(const fs::path& file) {
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno == EWOULDBLOCK) return false;
            if (errno != EINTR) {
                const int error = errno;
                ::close(fd_);
                fd_ = -1;
                throw std::runtime_error("cannot lock " + file.string() + ": " + SystemError(error));
            }
        }
    }

    int fd_ = -1;
};

// Files a writer left when it was stopped between writing its own file and
// renaming it. Writers write only while they hold the lock, so under the lock
// every one of them is stale.
void RemoveStaleTempFiles(const fs::path& dir) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.path().filename().string().rfind(kTempPrefix, 0) == 0) fs::remove(entry.path(), error);
    }
}

// Writes the whole of `text` to `path` through a file of this run's own and
// one rename, each on disk before the next step: after a crash the state is
// the old one or the new one, never a mix or an empty file.
void WriteDurably(const fs::path& path, const std::string& text) {
    const fs::path temp = path.parent_path() / (kTempPrefix + std::to_string(::getpid()));
    const auto fail = [&](const std::string& what, int error) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return std::runtime_error("cannot " + what + " " + temp.string() + ": " + SystemError(error));
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw fail("create", errno);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) {
            const int error = errno;
            ::close(fd);
            throw fail("write", error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        throw fail("write", error);
    }
    if (::close(fd) != 0) throw fail("write", errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) throw fail("rename", errno);
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// The saved state as read: which machine it is of and the machine's state,
// every member checked. Throws (naming the file and member) for anything
// that is not a whole saved state.
struct SavedState {
    MachineSource machine;
    nlohmann::json state;
    std::string digest;  // of the file's text (StateDigest)
};

std::optional<SavedState> ReadSavedState(const fs::path& file) {
    bool isFolder = false;
    std::string text;
    try {
        text = ReadWholeFile(file, &isFolder);
    } catch (const std::system_error& e) {
        if (e.code().value() == ENOENT) return std::nullopt;
        throw StateProblem(file, {"", "cannot be read (" + SystemError(e.code().value()) + ")"});
    }
    if (isFolder) throw StateProblem(file, {"", "is a folder, not a saved state"});
    nlohmann::json saved;
    try {
        saved = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        throw StateProblem(file, DescribeParseError(e, text.size()));
    }
    if (!saved.is_object()) throw StateProblem(file, {"", "holds " + JsonKind(saved) + ", not a saved state"});
    for (const auto& [key, value] : saved.items()) {
        if (key != "machine" && key != "state") {
            throw StateProblem(file, {"/" + key, "is not one of its members (ovoctl does not read it)"});
        }
    }
    const auto machine = saved.find("machine");
    if (machine == saved.end()) throw StateProblem(file, {"/machine", "is missing"});
    if (!machine->is_string() || machine->get_ref<const std::string&>().empty()) {
        throw StateProblem(file, {"/machine", "is " + JsonKind(*machine) + " where a machine's name or file belongs"});
    }
    const auto state = saved.find("state");
    if (state == saved.end()) throw StateProblem(file, {"/state", "is missing"});
    if (!state->is_object()) throw StateProblem(file, {"/state", "is " + JsonKind(*state) + " where an object belongs"});
    const std::string& id = machine->get_ref<const std::string&>();
    MachineSource source{id, NamesFile(id)};
    // States written before machine files were remembered by their absolute
    // path hold the path as given.
    if (source.file && fs::path(id).is_relative()) source = ResolveMachine(id);
    if (!source.file && !sim::ShippedMachine(id)) {
        throw StateProblem(file, {"/machine", "names '" + id + "', which is not a shipped machine (" +
                                                  sim::ShippedMachineNames() + ")"});
    }
    return SavedState{std::move(source), std::move(saved["state"]), StateDigest(text)};
}

// Finds the top "machine" member of a saved state without reading the rest:
// the parse stops there, so a state damaged after it (or cut short) still
// names its machine.
class MachineMemberReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    enum class Found { Nothing, String, Other };
    Found found = Found::Nothing;
    std::string value;
    std::string kind;  // what the member holds when it is no string

    bool null() override { return Value("null"); }
    bool boolean(bool) override { return Value("a boolean"); }
    bool number_integer(number_integer_t) override { return Value("a number"); }
    bool number_unsigned(number_unsigned_t) override { return Value("a number"); }
    bool number_float(number_float_t, const string_t&) override { return Value("a number"); }
    bool string(string_t& text) override {
        if (!AtMember()) return true;
        found = Found::String;
        value = text;
        return false;
    }
    bool binary(binary_t&) override { return Value("binary data"); }
    bool start_object(std::size_t) override { return Open("an object"); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open("an array"); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override {
        inMember_ = depth_ == 1 && name == "machine";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool AtMember() const { return depth_ == 1 && inMember_; }
    bool Value(const char* what) {
        if (!AtMember()) return true;
        found = Found::Other;
        kind = what;
        return false;
    }
    bool Open(const char* what) {
        if (AtMember()) return Value(what);
        ++depth_;
        return true;
    }
    bool Close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    bool inMember_ = false;
};

// The machine a saved state names, read on its own: --reset starts that
// machine again even when the rest of the state cannot be read. Nothing when
// the member itself names no machine ovoctl can start, with what is wrong.
std::optional<MachineSource> SavedMachine(const fs::path& file, JsonProblem* problem) {
    bool isFolder = false;
    std::string text;
    try {
        text = ReadWholeFile(file, &isFolder);
    } catch (const std::system_error& e) {
        *problem = {"", "cannot be read (" + SystemError(e.code().value()) + ")"};
        return std::nullopt;
    }
    if (isFolder) {
        *problem = {"", "is a folder, not a saved state"};
        return std::nullopt;
    }
    MachineMemberReader reader;
    const bool whole = nlohmann::json::sax_parse(text, &reader);
    constexpr char kBelongs[] = " where a machine's name or file belongs";
    switch (reader.found) {
        case MachineMemberReader::Found::Nothing:
            *problem = {"/machine", whole ? "is missing" : "cannot be read: the file stops being JSON before it"};
            return std::nullopt;
        case MachineMemberReader::Found::Other:
            *problem = {"/machine", "is " + reader.kind + kBelongs};
            return std::nullopt;
        case MachineMemberReader::Found::String:
            break;
    }
    const std::string& id = reader.value;
    if (id.empty()) {
        *problem = {"/machine", std::string("is an empty string") + kBelongs};
        return std::nullopt;
    }
    MachineSource source{id, NamesFile(id)};
    if (source.file && fs::path(id).is_relative()) source = ResolveMachine(id);
    if (!source.file && !sim::ShippedMachine(id)) {
        *problem = {"/machine", "names '" + id + "', which is not a shipped machine"};
        return std::nullopt;
    }
    std::error_code error;
    if (source.file && !fs::is_regular_file(source.id, error)) {
        *problem = {"/machine", "names the machine file " + source.id + ", which is not there"};
        return std::nullopt;
    }
    return source;
}

// --reset without --machine on a state that cannot be read whole: the
// machine it names, or a refusal that asks which one (never another machine
// picked in its place).
MachineSource MachineToReset(const fs::path& file) {
    JsonProblem problem;
    if (std::optional<MachineSource> source = SavedMachine(file, &problem)) return *std::move(source);
    throw UsageError(file.string() + ": " + problem.Text() +
                     ", so --reset cannot tell which machine to start again: name it, --machine NAME --reset "
                     "(shipped machines: " + sim::ShippedMachineNames() +
                     "; or a machine file by its path); the file is kept as it is until then");
}

// The embedded simulated machine. Its state (registry, displays, driver
// parameters) is kept in the user's state folder, so that a Put in one run is
// seen by a Get in the next. The state is written back only when the run
// changed it, and never over a state that could not be read.
class SimSession final : public Session {
public:
    explicit SimSession(const Options& options)
        : directory_(StateDirectory()), statePath_(directory_ / kStateFile), lock_(Locked(directory_, options)) {
        RemoveStaleTempFiles(directory_);
        std::optional<SavedState> saved;
        std::string damaged;
        try {
            saved = ReadSavedState(statePath_);
        } catch (const UsageError& e) {
            // --reset is the way out of a damaged state; without it the
            // state is reported and kept.
            if (!options.reset) throw;
            damaged = e.what();
        }
        std::optional<MachineSource> given =
            options.machine.empty() ? std::nullopt : std::optional(ResolveMachine(options.machine));
        // --reset keeps to the machine in use, read on its own from the state.
        if (!given && options.reset && (saved || !damaged.empty())) given = MachineToReset(statePath_);
        source_ = given ? *given : saved ? saved->machine : MachineSource{"default", false};
        description_ = ReadMachine(source_);
        const nlohmann::json& description = description_;

        if (saved && !options.reset && saved->machine.id == source_.id) {
            // A state this program wrote is its own SaveState, which reads
            // back whole.
            const bool written = !saved->digest.empty() && saved->digest == lock_.Remembered();
            machine_ = LoadSavedState(description, saved->state, written);
            baseline_ = std::move(saved->state);
        } else {
            machine_ = BuildMachine(source_, description);
            changed_ = true;
            if (options.reset) {
                std::cerr << "ovoctl: --reset: machine " << source_.Shown() << " starts again from its machine file"
                          << (damaged.empty() ? "" : " (the saved state could not be read)") << "\n";
            } else if (saved) {
                std::cerr << "ovoctl: switching from machine " << saved->machine.Shown() << " to " << source_.Shown()
                          << ": it starts from its machine file, and the changes saved on "
                          << saved->machine.Shown() << " are dropped; --machine is remembered, so later runs "
                          << "use " << source_.Shown() << " until another --machine\n";
            }
        }
        const HRESULT hr = service::CreateDriverObject(*machine_, *process_, nullptr, IID_IOVODriver,
                                                       reinterpret_cast<void**>(&driver_));
        if (FAILED(hr)) throw std::runtime_error("cannot create the driver object (" + HresultText(hr) + ")");
        // From here on: the command's own calls, not the object's start-up.
        if (options.trace) machine_->simTrace().Enable(true);
    }
    ~SimSession() override {
        if (driver_ != nullptr) driver_->Release();
    }
    IOVODriver& driver() override { return *driver_; }
    void* simulatedMachine() override { return machine_.get(); }
    platform::Platform* platform() override { return machine_.get(); }
    bool CanTrace() const override { return true; }
    std::vector<TraceEntry> TakeTrace() override {
        std::vector<TraceEntry> out;
        for (const sim::SimTrace::Entry& entry : machine_->simTrace().entries) {
            out.push_back(std::visit(
                [](const auto& record) { return TraceEntry{platform::FormatTraceRecord(record), TraceJson(record)}; },
                entry));
        }
        machine_->simTrace().entries.clear();
        return out;
    }
    std::optional<Trial> TryApply(const OVO_DISPLAY_CONFIG& config) override {
        // The copy has this run's state; what happens on it stays there.
        std::unique_ptr<sim::Machine> copy = sim::Machine::FromJsonWithState(description_, machine_->SaveState());
        std::shared_ptr<driver::ProcessState> process = service::NewProcessState();
        IOVODriver* driver = nullptr;
        Trial trial;
        trial.hr = service::CreateDriverObject(*copy, *process, nullptr, IID_IOVODriver, reinterpret_cast<void**>(&driver));
        if (FAILED(trial.hr)) return trial;
        alignas(8) OVO_DISPLAY_CONFIG block = config;
        copy->simDisplayConfig().lastRejection.clear();
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        trial.hr = driver->PutDeviceData(&guid, sizeof block, reinterpret_cast<unsigned char*>(&block));
        trial.header = block.header;
        trial.header.ExtendedErrorBstr = nullptr;
        if (FAILED(trial.hr) || block.header.ErrorOccured != 0) trial.systemRefusal = copy->simDisplayConfig().lastRejection;
        driver->Release();
        return trial;
    }
    void Save(bool readOnly) override {
        // A command that only looks writes nothing: what the service may
        // have noted on the way is noted again by the next run.
        if (readOnly && !changed_) return;
        nlohmann::json state = machine_->SaveState();
        if (!changed_ && state == baseline_) return;
        const std::string text = nlohmann::json{{"machine", source_.id}, {"state", std::move(state)}}.dump(1) + "\n";
        WriteDurably(statePath_, text);
        lock_.Remember(StateDigest(text));
    }

private:
    static StateLock Locked(const fs::path& dir, const Options& options) {
        PrepareStateDirectory(dir);
        return StateLock(dir / kLockFile, options);
    }

    // The machine with the saved state in place of the description's
    // registry and model, and proof that the state was read whole: written
    // again, it must be what the file holds, or a member was missing,
    // mistyped or out of range. A state this program wrote itself (`written`)
    // was proved so when it was written.
    std::unique_ptr<sim::Machine> LoadSavedState(const nlohmann::json& description, const nlohmann::json& state,
                                                 bool written) {
        std::unique_ptr<sim::Machine> machine;
        try {
            machine = sim::Machine::FromJsonWithState(description, state);
        } catch (const std::exception& e) {
            throw StateProblem(statePath_, DescribeLoadError(e, state, "/state", "/state/model"));
        }
        if (written) return machine;
        if (const auto problem = FirstDifference(state, machine->SaveState(), "/state")) {
            throw StateProblem(statePath_, *problem);
        }
        return machine;
    }

    fs::path directory_;
    fs::path statePath_;
    StateLock lock_;
    bool changed_ = false;
    nlohmann::json baseline_;
    MachineSource source_;
    nlohmann::json description_;
    std::unique_ptr<sim::Machine> machine_;
    std::shared_ptr<driver::ProcessState> process_ = service::NewProcessState();
    IOVODriver* driver_ = nullptr;
};

}  // namespace

// May block until another run on the same state directory ends. It throws UsageError for an
// unknown machine and runtime_error for a broken file or a failed lock.
std::unique_ptr<Session> OpenSession(const Options& options) { return std::make_unique<SimSession>(options); }

}  // namespace kelp::ovoctl

#endif
