#include "tools/ovoctl/ovoctl.h"

#if defined(_WIN32)

#include "platform/win/windows_platform.h"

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

private:
    IOVODriver* driver_ = nullptr;
};

}  // namespace

std::unique_ptr<Session> OpenSession(const Options&) { return std::make_unique<ComSession>(); }

}  // namespace kelp::ovoctl

#else

#include "service/entry.h"
#include "sim/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kelp::ovoctl {
namespace {

namespace fs = std::filesystem;

fs::path StateDirectory() {
    if (const char* dir = std::getenv("OVOCTL_STATE_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg != '\0') return fs::path(xdg) / "kelpdev";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return fs::path(home) / ".local" / "state" / "kelpdev";
    }
    return fs::temp_directory_path() / "kelpdev";
}

std::unique_ptr<sim::Machine> LoadMachine(const std::string& source) {
    const bool isFile = source.find('/') != std::string::npos || source.ends_with(".json");
    const std::string path = isFile ? source : sim::MachinesDirectory() + "/" + source + ".json";
    if (!fs::exists(path)) {
        std::string known;
        for (const auto& entry : fs::directory_iterator(sim::MachinesDirectory())) {
            if (entry.path().extension() == ".json") known += " " + entry.path().stem().string();
        }
        throw UsageError("no machine '" + source + "' (shipped machines:" + known + ")");
    }
    return sim::Machine::FromFile(path);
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
    if (record.outcome == platform::EscapeOutcome::Sent) out["status"] = static_cast<std::uint32_t>(record.status);
    return out;
}

nlohmann::json TraceJson(const platform::DisplayConfigTraceRecord& record) {
    using Call = platform::DisplayConfigTraceRecord::Call;
    const char* call = record.call == Call::GetBufferSizes ? "GetDisplayConfigBufferSizes"
                       : record.call == Call::Query        ? "QueryDisplayConfig"
                                                           : "SetDisplayConfig";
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

// What goes wrong with a saved state or a machine file: where, and the way
// out.
std::runtime_error BrokenFile(const fs::path& file, const std::string& what, bool saved) {
    return std::runtime_error(file.string() + ": " + what +
                              (saved ? "; run with --reset to start again from the machine file"
                                     : "; fix the machine file, choose another with --machine, or run with --reset "
                                       "(and no --machine) to start again from the default machine"));
}

// The text of a JSON library error: its own prefix ("[json.exception...]")
// left out, the field it names kept.
std::string JsonError(const std::exception& e) {
    std::string text = e.what();
    if (text.rfind("[json.exception.", 0) == 0) {
        if (const std::size_t end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
}

std::unique_ptr<sim::Machine> LoadMachineReported(const std::string& source) {
    const bool isFile = source.find('/') != std::string::npos || source.ends_with(".json");
    const fs::path path = isFile ? source : sim::MachinesDirectory() + "/" + source + ".json";
    if (!fs::exists(path)) return LoadMachine(source);  // names the machines there are
    std::ifstream in(path);
    nlohmann::json description = nlohmann::json::parse(in, nullptr, false);
    if (description.is_discarded()) throw BrokenFile(path, "not valid JSON", false);
    try {
        // Machines that tests build may leave indices loose; a file a person
        // runs must fit itself, or the simulator would read past its lists.
        sim::DriverModel{}.Load(description, true);
        return sim::Machine::FromJson(description);
    } catch (const std::exception& e) {
        throw BrokenFile(path, JsonError(e), false);
    }
}

// Held for the whole run: two ovoctl processes on one state directory take
// turns, so that neither reads a state the other is about to replace.
class StateLock {
public:
    explicit StateLock(const fs::path& file) {
        fs::create_directories(file.parent_path());
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) throw std::runtime_error("cannot lock " + file.string() + ": " + std::strerror(errno));
        }
    }
    ~StateLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    int fd_ = -1;
};

// The embedded simulated machine. Its state (registry, displays, driver
// parameters) is kept in the user's state directory, so that a Put in one run
// is seen by a Get in the next. The state is written back only when the run
// changed it.
class SimSession final : public Session {
public:
    explicit SimSession(const Options& options)
        : statePath_(StateDirectory() / "ovoctl-state.json"), lock_(StateDirectory() / "ovoctl-state.lock") {
        nlohmann::json saved;
        if (!options.reset && fs::exists(statePath_)) {
            std::ifstream in(statePath_);
            saved = nlohmann::json::parse(in, nullptr, false);
            if (saved.is_discarded()) throw BrokenFile(statePath_, "not valid JSON", true);
            if (!saved.is_object()) throw BrokenFile(statePath_, "not a saved state (no JSON object)", true);
            if (saved.contains("machine") && !saved["machine"].is_string()) {
                throw BrokenFile(statePath_, "(/machine) is not a machine name", true);
            }
        }
        const std::string previous = saved.is_object() ? saved.value("machine", std::string()) : std::string();
        source_ = !options.machine.empty() ? options.machine : (!previous.empty() ? previous : "default");
        changed_ = options.reset || source_ != previous;
        machine_ = LoadMachineReported(source_);
        if (saved.is_object() && source_ == previous && saved.contains("state")) {
            try {
                machine_->LoadState(saved["state"]);
            } catch (const std::exception& e) {
                throw BrokenFile(statePath_, JsonError(e), true);
            }
        }
        loaded_ = machine_->SaveState();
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
    void Save() override {
        nlohmann::json state = machine_->SaveState();
        if (!changed_ && state == loaded_) return;
        // A file of this run's own, renamed over the state in one step: a
        // reader never sees half a state.
        const fs::path temp = statePath_.string() + ".tmp-" + std::to_string(::getpid());
        {
            std::ofstream out(temp);
            out << nlohmann::json{{"machine", source_}, {"state", std::move(state)}}.dump(1) << "\n";
            out.flush();
            if (!out) {
                std::error_code ignored;
                fs::remove(temp, ignored);
                throw std::runtime_error("cannot write " + temp.string());
            }
        }
        fs::rename(temp, statePath_);
    }

private:
    fs::path statePath_;
    StateLock lock_;
    bool changed_ = false;
    nlohmann::json loaded_;
    std::string source_;
    std::unique_ptr<sim::Machine> machine_;
    std::shared_ptr<driver::ProcessState> process_ = service::NewProcessState();
    IOVODriver* driver_ = nullptr;
};

}  // namespace

std::unique_ptr<Session> OpenSession(const Options& options) { return std::make_unique<SimSession>(options); }

}  // namespace kelp::ovoctl

#endif
