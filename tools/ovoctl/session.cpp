#include "tools/ovoctl/ovoctl.h"

#if defined(_WIN32)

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

private:
    IOVODriver* driver_ = nullptr;
};

}  // namespace

std::unique_ptr<Session> OpenSession(const Options&) { return std::make_unique<ComSession>(); }

}  // namespace kelp::ovoctl

#else

#include "service/entry.h"
#include "sim/machine.h"

#include <cstdlib>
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

// The embedded simulated machine. Its state (registry, displays, driver
// parameters) is kept in the user's state directory, so that a Put in one run
// is seen by a Get in the next.
class SimSession final : public Session {
public:
    explicit SimSession(const Options& options) : statePath_(StateDirectory() / "ovoctl-state.json") {
        nlohmann::json saved;
        if (!options.reset && fs::exists(statePath_)) {
            std::ifstream in(statePath_);
            saved = nlohmann::json::parse(in, nullptr, false);
            if (saved.is_discarded()) saved = nullptr;
        }
        const std::string previous = saved.is_object() ? saved.value("machine", std::string()) : std::string();
        source_ = !options.machine.empty() ? options.machine : (!previous.empty() ? previous : "default");
        machine_ = LoadMachine(source_);
        if (saved.is_object() && source_ == previous && saved.contains("state")) machine_->LoadState(saved["state"]);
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
        fs::create_directories(statePath_.parent_path());
        const fs::path temp = statePath_.string() + ".tmp";
        {
            std::ofstream out(temp);
            out << nlohmann::json{{"machine", source_}, {"state", machine_->SaveState()}}.dump(1) << "\n";
            if (!out) throw std::runtime_error("cannot write " + temp.string());
        }
        fs::rename(temp, statePath_);
    }

private:
    fs::path statePath_;
    std::string source_;
    std::unique_ptr<sim::Machine> machine_;
    std::shared_ptr<driver::ProcessState> process_ = service::NewProcessState();
    IOVODriver* driver_ = nullptr;
};

}  // namespace

std::unique_ptr<Session> OpenSession(const Options& options) { return std::make_unique<SimSession>(options); }

}  // namespace kelp::ovoctl

#endif
