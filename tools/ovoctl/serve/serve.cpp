// serve: a control-panel page over the service, on this computer only.
//
// Every endpoint runs the function of the command it is named after and
// answers that command's JSON, so the page, the command line and --json say
// the same. Each request works like one ovoctl run: it opens a session
// (taking the state lock), acts, saves only what changed and lets go, so an
// ovoctl beside the page loses nothing and sees what the page did.
//
// A local server is reachable from every page the person has open in any
// browser, so a request counts only when it carries this run's token (a
// custom header, which no cross-site form or image can send), names this
// server in Host (a rebound DNS name does not) and, when it has an Origin,
// comes from this server's own page.
#include "tools/ovoctl/cmd_config.h"
#include "tools/ovoctl/cmd_layout.h"
#include "tools/ovoctl/cmd_modes.h"
#include "tools/ovoctl/cmd_monitor.h"
#include "tools/ovoctl/cmd_profile.h"
#include "tools/ovoctl/cmd_rotate.h"
#include "tools/ovoctl/cmd_scaling.h"
#include "tools/ovoctl/cmd_settings.h"
#include "tools/ovoctl/cmd_status.h"
#include "tools/ovoctl/cmd_validate.h"
#include "tools/ovoctl/ovoctl.h"
#include "tools/ovoctl/report.h"
#include "tools/ovoctl/serve/browser.h"
#include "tools/ovoctl/serve/page_assets.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace kelp::ovoctl {
namespace {

using nlohmann::json;

// Larger bodies are refused unread: the biggest real one, a three-display
// configuration, is a few hundred bytes.
constexpr std::size_t kMaxBody = 16 * 1024;
constexpr char kTokenHeader[] = "X-Ovoctl-Token";

struct ServeArgs {
    std::string address = "127.0.0.1";
    int port = 0;
    bool open = false;
    int keepSeconds = 15;
};

// A request the server refuses before any command runs.
struct Refusal : std::runtime_error {
    Refusal(int status, std::string code, const std::string& message)
        : std::runtime_error(message), status(status), code(std::move(code)) {}
    int status;
    std::string code;
};

json ErrorJson(const std::string& code, const std::string& message) {
    return json{{"error", code}, {"message", message}};
}

std::string RandomHex(std::size_t bytes) {
    std::random_device device;  // the system's own source (getrandom or /dev/urandom)
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        const unsigned value = device() & 0xFFu;
        out += kDigits[value >> 4];
        out += kDigits[value & 15];
    }
    return out;
}

// Compares without stopping at the first difference, so the time taken says
// nothing of how much of a guess was right.
bool SameSecret(const std::string& given, const std::string& secret) {
    unsigned char difference = given.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        difference |= static_cast<unsigned char>(secret[i] ^ (i < given.size() ? given[i] : 0));
    }
    return difference == 0;
}

// ---------------------------------------------------------------------------
// Bodies, member by member

// A display as the commands name it: an index, bit=HEX, uid=HEX or a bare
// hexadecimal value. Anything else would be spliced into DISPLAY=VALUE
// arguments, so it is refused here.
std::string DisplayMember(const json& value, const std::string& member) {
    static const std::regex kDisplay("[0-9]{1,2}|(bit|uid)=0x[0-9A-Fa-f]{1,8}|0x[0-9A-Fa-f]{1,8}");
    if (value.is_number_unsigned() && value.get<std::uint64_t>() < 32) return std::to_string(value.get<std::uint64_t>());
    if (value.is_string() && std::regex_match(value.get<std::string>(), kDisplay)) return value.get<std::string>();
    throw Refusal(400, "OVOERROR_INVALID_PARAMETER",
                  member + " must name a display: its index, \"bit=0x...\", \"uid=0x...\" or a hexadecimal UID");
}

std::string StringMember(const json& value, const std::string& member, const std::regex& form, const char* what) {
    if (value.is_string() && value.get<std::string>().size() <= 64 && std::regex_match(value.get<std::string>(), form)) {
        return value.get<std::string>();
    }
    throw Refusal(400, "OVOERROR_INVALID_PARAMETER", member + " must be " + what);
}

std::string ModeMember(const json& value, const std::string& member) {
    static const std::regex kMode("[0-9]{1,5}x[0-9]{1,5}(@[0-9]{1,3})?");
    return StringMember(value, member, kMode, "a mode: \"WIDTHxHEIGHT\" or \"WIDTHxHEIGHT@HZ\"");
}

std::string ScalingMember(const json& value, const std::string& member) {
    static const std::regex kScaling("centre|center|centred|centered|full|aspect|custom:[0-9]{1,5}x[0-9]{1,5}");
    return StringMember(value, member, kScaling, "\"centre\", \"full\", \"aspect\" or \"custom:WIDTHxHEIGHT\"");
}

int IntegerMember(const json& value, const std::string& member, std::int64_t low, std::int64_t high) {
    if (value.is_number_integer() && value.get<std::int64_t>() >= low && value.get<std::int64_t>() <= high) {
        return static_cast<int>(value.get<std::int64_t>());
    }
    throw Refusal(400, "OVOERROR_INVALID_PARAMETER",
                  member + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
}

bool BoolMember(const json& value, const std::string& member) {
    if (value.is_boolean()) return value.get<bool>();
    throw Refusal(400, "OVOERROR_INVALID_PARAMETER", member + " must be true or false");
}

// The body as a JSON object whose members are all among `known`.
json ObjectBody(const httplib::Request& request, std::initializer_list<const char*> known) {
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "the body must be a JSON object");
    }
    for (const auto& [name, value] : body.items()) {
        bool listed = false;
        for (const char* k : known) listed = listed || name == k;
        if (!listed) throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "unknown member \"" + Quoted(name) + "\"");
    }
    return body;
}

json Required(const json& body, const char* member) {
    if (!body.contains(member)) {
        throw Refusal(400, "OVOERROR_INVALID_PARAMETER", std::string("the member \"") + member + "\" is missing");
    }
    return body[member];
}

// `confirm`: the change waits for POST /api/keep and is reverted without it.
ConfigSetArgs ConfigBody(const httplib::Request& request, bool* confirm) {
    const json body = ObjectBody(request, {"arrangement", "displays", "primary", "dryRun", "confirm"});
    ConfigSetArgs args;
    const json arrangement = Required(body, "arrangement");
    static const std::regex kArrangement("single|clone|extend");
    const std::string kind = StringMember(arrangement, "arrangement", kArrangement, "\"single\", \"clone\" or \"extend\"");
    const json displays = Required(body, "displays");
    if (!displays.is_array() || displays.empty() || displays.size() > 3) {
        throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "displays must be a list of one to three displays");
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const std::string at = "displays[" + std::to_string(i) + "]";
        const json& item = displays[i];
        if (!item.is_object()) throw Refusal(400, "OVOERROR_INVALID_PARAMETER", at + " must be an object");
        for (const auto& [name, value] : item.items()) {
            if (name != "display" && name != "mode" && name != "rotation" && name != "scaling" && name != "position") {
                throw Refusal(400, "OVOERROR_INVALID_PARAMETER", at + ": unknown member " + Quoted(name));
            }
        }
        const std::string display = DisplayMember(Required(item, "display"), at + ".display");
        names.push_back(display);
        if (item.contains("mode")) args.modes.push_back(display + "=" + ModeMember(item["mode"], at + ".mode"));
        if (item.contains("rotation")) {
            const int degrees = IntegerMember(item["rotation"], at + ".rotation", 0, 270);
            if (degrees % 90 != 0) throw Refusal(400, "OVOERROR_INVALID_PARAMETER", at + ".rotation must be 0, 90, 180 or 270");
            args.rotations.push_back(display + "=" + std::to_string(degrees));
        }
        if (item.contains("scaling")) args.scalings.push_back(display + "=" + ScalingMember(item["scaling"], at + ".scaling"));
        if (item.contains("position")) {
            const json& position = item["position"];
            if (!position.is_array() || position.size() != 2) {
                throw Refusal(400, "OVOERROR_INVALID_PARAMETER", at + ".position must be [X, Y]");
            }
            const int x = IntegerMember(position[0], at + ".position[0]", -32768, 32767);
            const int y = IntegerMember(position[1], at + ".position[1]", -32768, 32767);
            args.positions.push_back(display + "=" + std::to_string(x) + "," + std::to_string(y));
        }
    }
    if (kind == "single") {
        if (names.size() != 1) throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "a single arrangement has one display");
        args.single = names[0];
    } else if (names.size() < 2) {
        throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "a " + kind + " arrangement has two or three displays");
    } else {
        (kind == "clone" ? args.clone : args.extend) = names;
    }
    if (body.contains("primary")) args.primary = DisplayMember(body["primary"], "primary");
    if (body.contains("dryRun")) args.dryRun = BoolMember(body["dryRun"], "dryRun");
    *confirm = body.contains("confirm") && BoolMember(body["confirm"], "confirm");
    if (*confirm && args.dryRun) throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "a dry run has nothing to confirm");
    return args;
}

ValidateArgs ValidateBody(const httplib::Request& request) {
    const json body = ObjectBody(request, {"mode", "configOnly", "displays"});
    ValidateArgs args;
    static const std::regex kModeName("[A-Za-z0-9_-]{1,32}");
    if (body.contains("mode")) args.mode = StringMember(body["mode"], "mode", kModeName, "an operating mode name");
    if (body.contains("configOnly")) args.configOnly = BoolMember(body["configOnly"], "configOnly");
    const json displays = Required(body, "displays");
    if (!displays.is_array() || displays.empty() || displays.size() > 4) {
        throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "displays must be a list of one to four displays");
    }
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const std::string at = "displays[" + std::to_string(i) + "]";
        const json& item = displays[i];
        if (!item.is_object()) throw Refusal(400, "OVOERROR_INVALID_PARAMETER", at + " must be an object");
        for (const auto& [name, value] : item.items()) {
            if (name != "display" && name != "mode") {
                throw Refusal(400, "OVOERROR_INVALID_PARAMETER", at + ": unknown member " + Quoted(name));
            }
        }
        std::string display = DisplayMember(Required(item, "display"), at + ".display");
        if (item.contains("mode")) display += ":" + ModeMember(item["mode"], at + ".mode");
        args.displays.push_back(display);
    }
    return args;
}

// A profile's name. The service keeps it as a registry key's name, so a key
// separator or a control character would never name the same profile back.
std::string ProfileNameMember(const json& value, const std::string& member) {
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        bool fits = !name.empty() && name.size() <= 128;
        for (const char c : name) {
            const auto byte = static_cast<unsigned char>(c);
            fits = fits && byte >= 0x20 && byte != 0x7F && c != '\\';
        }
        if (fits) return name;
    }
    throw Refusal(400, "OVOERROR_INVALID_PARAMETER",
                  member + " must be a profile name: 1 to 128 bytes of text without \\ or control characters");
}

ProfileArgs ProfileBody(const httplib::Request& request, std::initializer_list<const char*> known) {
    const json body = ObjectBody(request, known);
    ProfileArgs args;
    args.name = ProfileNameMember(Required(body, "name"), "name");
    if (body.contains("newName")) args.other = ProfileNameMember(body["newName"], "newName");
    if (body.contains("media")) args.media = BoolMember(body["media"], "media");
    if (body.contains("system")) args.system = BoolMember(body["system"], "system");
    if (body.contains("dryRun")) args.dryRun = BoolMember(body["dryRun"], "dryRun");
    return args;
}

// A monitor control as the ddc command names it.
std::string VcpMember(const json& value, const std::string& member) {
    static const std::regex kVcp("brightness|contrast|0x[0-9A-Fa-f]{1,2}|[0-9]{1,3}");
    return StringMember(value, member, kVcp, "a control: \"brightness\", \"contrast\" or a VCP code such as \"0x10\"");
}

// The settings kinds the settings commands know; anything else is not a path.
std::string SettingsKind(const std::string& kind) {
    if (kind == "media" || kind == "3d" || kind == "opengl") return kind;
    throw Refusal(404, "OVOERROR_INVALID_PARAMETER", "no settings " + Quoted(kind) + ": media, 3d or opengl");
}

std::vector<std::string> SettingsBody(const httplib::Request& request, bool* reset) {
    const json body = ObjectBody(request, {"set", "reset"});
    *reset = body.contains("reset") && BoolMember(body["reset"], "reset");
    std::vector<std::string> assignments;
    if (body.contains("set")) {
        if (*reset) throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "give either set or reset");
        const json& set = body["set"];
        if (!set.is_object() || set.empty() || set.size() > 64) {
            throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "set must be an object of settings and their values");
        }
        static const std::regex kName("[A-Za-z0-9_.-]{1,64}");
        static const std::regex kValue("[A-Za-z0-9_.+-]{1,32}");
        for (const auto& [name, value] : set.items()) {
            const std::string member = "set." + name;
            if (!std::regex_match(name, kName)) throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "no setting " + Quoted(name));
            std::string text;
            if (value.is_number_integer()) {
                text = std::to_string(value.get<std::int64_t>());
            } else if (value.is_number_float()) {
                text = value.dump();
            } else {
                text = StringMember(value, member, kValue, "a number or a word");
            }
            assignments.push_back(name + "=" + text);
        }
    } else if (!*reset) {
        throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "give set (settings and values) or reset: true");
    }
    return assignments;
}

// ---------------------------------------------------------------------------
// The server

// What a request does to the saved state. Some reads count as a change
// of the machine, as the command line saves after them too (a DDC/CI read
// talks to the monitor, which answers according to what it was asked
// before).
enum class Effect { Looks, SavesRead, Changes };

class Panel {
public:
    Panel(Options options, std::string token, std::string page, int port, int keepSeconds)
        : options_(std::move(options)), token_(std::move(token)), page_(std::move(page)), keepSeconds_(keepSeconds) {
        const std::string at = ":" + std::to_string(port);
        hosts_ = {"127.0.0.1" + at, "localhost" + at};
        origins_ = {"http://127.0.0.1" + at, "http://localhost" + at};
    }

    // Host and Origin (and, for the API, the token) of every request.
    void Admit(const httplib::Request& request, bool api) const {
        const std::string host = request.get_header_value("Host");
        bool known = false;
        for (const std::string& h : hosts_) known = known || host == h;
        if (!known) throw Refusal(403, "OVOERROR_INVALID_PARAMETER", "this server answers only requests to itself");
        if (request.has_header("Origin")) {
            const std::string origin = request.get_header_value("Origin");
            bool own = false;
            for (const std::string& o : origins_) own = own || origin == o;
            if (!own) throw Refusal(403, "OVOERROR_INVALID_PARAMETER", "requests from other pages are refused");
        }
        const std::string token = api ? request.get_header_value(kTokenHeader) : request.get_param_value("token");
        if (!SameSecret(token, token_)) {
            throw Refusal(403, "OVOERROR_INVALID_PARAMETER",
                          token.empty() ? "the request carries no token: open the address serve printed"
                                        : "the token is not this server's");
        }
    }

    // One ovoctl run: the command with a session of its own, saved only
    // when it may have changed the machine. A change's calls become the
    // trace of the last change.
    void Run(httplib::Response& response, Effect effect, const std::string& what,
             const std::function<Report(Context&)>& command) {
        std::lock_guard<std::mutex> hold(mutex_);
        auto [status, body] = ExecuteLocked(effect, what, command);
        Answer(response, status, std::move(body));
    }

    // --- a change that waits for "Keep" -----------------------------------
    // The server, not the page, owns the countdown: a page closed or
    // reloaded during it still gets its change reverted at the deadline, as
    // the operating system's own display settings revert when nobody
    // answers. One change waits at a time; what would change the displays
    // meanwhile is refused, so that "Revert" puts back what the person saw.

    // Called from a command (the lock is held): refused while a change waits.
    void RefuseWhilePendingLocked() const {
        if (pending_) {
            throw Refusal(409, "OVOERROR_INVALID_STATE",
                          "a change waits for Keep or Revert (" + std::to_string(SecondsLeftLocked()) +
                              " s left); answer it first");
        }
    }

    // Called from a command that has just applied a change (the lock is
    // held): it is reverted to `previous` unless kept within keepSeconds.
    json BeginPendingLocked(json previous, const std::string& what) {
        pending_ = Pending{++lastId_, std::move(previous), Clock::now() + std::chrono::seconds(keepSeconds_), what};
        wake_.notify_all();
        return PendingJsonLocked();
    }

    json PendingState() {
        std::lock_guard<std::mutex> hold(mutex_);
        return json{{"pending", pending_ ? PendingJsonLocked() : json(nullptr)}, {"last", lastEnd_}};
    }

    void Keep(httplib::Response& response, std::uint64_t id) {
        std::lock_guard<std::mutex> hold(mutex_);
        CheckPendingLocked(id);
        pending_.reset();
        lastEnd_ = json{{"id", id}, {"ended", "kept"}};
        wake_.notify_all();
        Answer(response, 200, json{{"kept", true}, {"id", id}});
    }

    void Revert(httplib::Response& response, std::uint64_t id) {
        std::lock_guard<std::mutex> hold(mutex_);
        CheckPendingLocked(id);
        auto [status, body] = RevertLocked("asked");
        Answer(response, status, std::move(body));
    }

    // Reverts at each deadline until Stop; a change still waiting then is
    // reverted before the server ends, since nobody kept it.
    void StartReverter() {
        reverter_ = std::thread([this] {
            std::unique_lock<std::mutex> hold(mutex_);
            while (!stopping_) {
                if (!pending_) {
                    wake_.wait(hold);
                    continue;
                }
                const Clock::time_point deadline = pending_->deadline;
                wake_.wait_until(hold, deadline);
                if (pending_ && !stopping_ && Clock::now() >= pending_->deadline) RevertLocked("deadline");
            }
            if (pending_) {
                // The person who ran serve sees why the displays changed back.
                const auto [status, body] = RevertLocked("server stopped");
                std::cerr << "ovoctl serve: "
                          << (status == 200 ? std::string("the change waiting for Keep is reverted")
                                            : "the change waiting for Keep could not be reverted: " +
                                                  body.value("message", std::string()))
                          << "\n";
            }
        });
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
            wake_.notify_all();
        }
        if (reverter_.joinable()) reverter_.join();
    }

    ~Panel() { Stop(); }

    json LastChange() {
        std::lock_guard<std::mutex> hold(mutex_);
        return lastChange_.is_null() ? json{{"request", nullptr}, {"calls", json::array()}} : lastChange_;
    }

    const std::string& page() const { return page_; }

    static void Answer(httplib::Response& response, int status, json body) {
        response.status = status;
        response.set_content(body.dump(1) + "\n", "application/json");
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        std::uint64_t id = 0;
        json previous;  // the configuration in force before, as config save writes it
        Clock::time_point deadline;
        std::string request;
    };

    // The command run as one ovoctl run; the HTTP status and the body.
    std::pair<int, json> ExecuteLocked(Effect effect, const std::string& what,
                                       const std::function<Report(Context&)>& command) {
        const bool changes = effect == Effect::Changes;
        Context context;
        context.options = options_;
        context.options.trace = changes;
        std::unique_ptr<Session> session;
        context.session = [&]() -> Session& {
            if (!session) session = OpenSession(context.options);
            return *session;
        };
        const std::uint64_t idBefore = lastId_;
        Report report;
        try {
            report = command(context);
        } catch (const Refusal& e) {
            return {e.status, ErrorJson(e.code, e.what())};
        } catch (const UsageError& e) {
            return {400, ErrorJson("OVOERROR_INVALID_PARAMETER", e.what())};
        } catch (const std::exception& e) {
            return {500, ErrorJson("OVOERROR_UNKNOWN_GENERIC", e.what())};
        }
        if (session) {
            try {
                session->Save(effect == Effect::Looks);
            } catch (const std::exception& e) {
                // A change that is not saved does not wait for Keep either.
                if (pending_ && pending_->id != idBefore && lastId_ != idBefore) pending_.reset();
                return {500, ErrorJson("OVOERROR_UNKNOWN_GENERIC",
                                       std::string("cannot save the machine state; this change is not kept: ") + e.what())};
            }
            if (changes) {
                json calls = json::array();
                json text = json::array();
                for (TraceEntry& entry : session->TakeTrace()) {
                    calls.push_back(std::move(entry.json));
                    text.push_back(std::move(entry.text));
                }
                lastChange_ = json{{"request", what}, {"ok", report.exit == Exit::Ok}, {"calls", std::move(calls)},
                                   {"text", std::move(text)}};
            }
        }
        json body = std::move(report.json);
        if (!body.is_object()) body = json{{"output", std::move(body)}};
        if (report.exit == Exit::Ok) return {200, std::move(body)};
        if (!body.contains("error")) {
            body["error"] = report.exit == Exit::Usage ? "OVOERROR_INVALID_PARAMETER" : "OVOERROR_UNKNOWN_GENERIC";
        }
        body["message"] = report.error;
        if (!report.notes.empty()) body["notes"] = report.notes;
        const int status = report.exit == Exit::Usage ? 400 : report.exit == Exit::Refused ? 409 : 500;
        return {status, std::move(body)};
    }

    // Puts the configuration back that the waiting change replaced, as one
    // ovoctl run (the state lock, load, apply, save).
    std::pair<int, json> RevertLocked(const std::string& why) {
        const Pending change = std::move(*pending_);
        pending_.reset();
        auto [status, body] = ExecuteLocked(Effect::Changes, "revert of " + change.request + " (" + why + ")", [&](Context& c) {
            return ApplyConfigValue(c, change.previous, false);
        });
        lastEnd_ = json{{"id", change.id}, {"ended", "reverted"}, {"why", why}, {"ok", status == 200}};
        if (status != 200) lastEnd_["message"] = body.value("message", "");
        if (status == 200) body["reverted"] = change.id;
        return {status, std::move(body)};
    }

    void CheckPendingLocked(std::uint64_t id) const {
        if (!pending_ || pending_->id != id) {
            throw Refusal(409, "OVOERROR_INVALID_STATE",
                          lastEnd_.is_object() && lastEnd_.value("id", std::uint64_t{0}) == id
                              ? "change " + std::to_string(id) + " no longer waits: it was " +
                                    lastEnd_.value("ended", std::string()) +
                                    (lastEnd_.contains("why") ? " (" + lastEnd_.value("why", std::string()) + ")" : "")
                              : "no change " + std::to_string(id) + " waits for an answer");
        }
    }

    long long MillisecondsLeftLocked() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending_->deadline - Clock::now()).count();
        return left < 0 ? 0 : left;
    }
    long long SecondsLeftLocked() const { return (MillisecondsLeftLocked() + 999) / 1000; }

    json PendingJsonLocked() const {
        return json{{"id", pending_->id},
                    {"request", pending_->request},
                    {"keepSeconds", keepSeconds_},
                    {"millisecondsLeft", MillisecondsLeftLocked()}};
    }

    Options options_;
    std::string token_;
    std::string page_;
    std::vector<std::string> hosts_;
    std::vector<std::string> origins_;
    int keepSeconds_;
    std::mutex mutex_;
    json lastChange_;
    std::optional<Pending> pending_;
    std::uint64_t lastId_ = 0;
    json lastEnd_;  // how the last waiting change ended
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread reverter_;
};

// Every answer: never cached, never framed, never sniffed into something
// else, and no address (with its token) handed on to another site.
void CommonHeaders(httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Referrer-Policy", "no-referrer");
}

// Wraps a handler: admission first, refusals as JSON.
httplib::Server::Handler Guarded(Panel& panel, bool api, std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    return [&panel, api, handler](const httplib::Request& request, httplib::Response& response) {
        CommonHeaders(response);
        try {
            panel.Admit(request, api);
            if (api && request.method == "POST" &&
                request.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
                throw Refusal(415, "OVOERROR_INVALID_PARAMETER", "the body must be sent as application/json");
            }
            handler(request, response);
        } catch (const Refusal& e) {
            Panel::Answer(response, e.status, ErrorJson(e.code, e.what()));
        }
    };
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

void Routes(httplib::Server& server, Panel& panel) {
    server.Get("/", Guarded(panel, false, [&panel](const httplib::Request&, httplib::Response& response) {
        // The script and style are inline, allowed by a nonce of this answer
        // alone; nothing else may run or be fetched.
        const std::string nonce = RandomHex(16);
        response.set_header("Content-Security-Policy",
                            "default-src 'none'; script-src 'nonce-" + nonce + "'; style-src 'nonce-" + nonce +
                                "'; connect-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'; "
                                "frame-ancestors 'none'");
        response.set_content(Replace(panel.page(), "{{NONCE}}", nonce), "text/html; charset=utf-8");
    }));

    const auto get = [&](const std::string& pattern, std::function<Report(Context&, const httplib::Request&)> command,
                         Effect effect = Effect::Looks) {
        server.Get(pattern, Guarded(panel, true, [&panel, command, effect](const httplib::Request& request,
                                                                           httplib::Response& response) {
            panel.Run(response, effect, request.path, [&](Context& context) { return command(context, request); });
        }));
    };
    // A change: the body is checked whole before the command runs. One
    // that `arranges` the displays waits while another change waits for Keep.
    const auto post = [&](const std::string& pattern, bool arranges,
                          std::function<std::function<Report(Context&)>(const httplib::Request&)> parse) {
        server.Post(pattern, Guarded(panel, true, [&panel, arranges, parse](const httplib::Request& request,
                                                                            httplib::Response& response) {
            const std::function<Report(Context&)> command = parse(request);
            panel.Run(response, Effect::Changes, request.path, [&panel, arranges, &command](Context& c) {
                if (arranges) panel.RefuseWhilePendingLocked();
                return command(c);
            });
        }));
    };

    get("/api/status", [](Context& c, const httplib::Request&) { return RunStatus(c, {}); });
    get("/api/layout", [](Context& c, const httplib::Request&) { return RunLayout(c, {}); });
    get("/api/arrangements", [](Context& c, const httplib::Request&) { return RunArrangements(c); });
    get("/api/rotations", [](Context& c, const httplib::Request&) { return RunRotations(c); });
    get(R"(/api/modes/([^/]+))", [](Context& c, const httplib::Request& r) {
        return RunModes(c, {DisplayMember(json(r.matches[1].str()), "the display")});
    });
    get(R"(/api/scaling/([^/]+))", [](Context& c, const httplib::Request& r) {
        return RunScaling(c, {DisplayMember(json(r.matches[1].str()), "the display")});
    });
    get(R"(/api/settings/([^/]+))", [](Context& c, const httplib::Request& r) {
        return RunSettingsShow(c, SettingsKind(r.matches[1].str()));
    });
    server.Get("/api/trace", Guarded(panel, true, [&panel](const httplib::Request&, httplib::Response& response) {
        Panel::Answer(response, 200, panel.LastChange());
    }));

    post("/api/validate", false, [](const httplib::Request& r) -> std::function<Report(Context&)> {
        ValidateArgs args = ValidateBody(r);
        return [args](Context& c) { return RunValidate(c, args); };
    });
    // With "confirm": the change answers with the pending change and its
    // deadline, and is reverted then unless POST /api/keep names it.
    post("/api/config", true, [&panel](const httplib::Request& r) -> std::function<Report(Context&)> {
        bool confirm = false;
        ConfigSetArgs args = ConfigBody(r, &confirm);
        return [&panel, args, confirm](Context& c) {
            if (!confirm) return RunConfigSet(c, args);
            json previous = ConfigInForce(c);
            Report report = RunConfigSet(c, args);
            if (report.exit == Exit::Ok) report.json["pending"] = panel.BeginPendingLocked(std::move(previous), "/api/config");
            return report;
        };
    });
    // Keep or revert the waiting change; the body names it, so that an old
    // page cannot keep a change it never showed.
    const auto answer = [&](const char* path, void (Panel::*act)(httplib::Response&, std::uint64_t)) {
        server.Post(path, Guarded(panel, true, [&panel, act](const httplib::Request& request, httplib::Response& response) {
            const json body = ObjectBody(request, {"id"});
            const int id = IntegerMember(Required(body, "id"), "id", 1, 0x7FFFFFFF);
            (panel.*act)(response, static_cast<std::uint64_t>(id));
        }));
    };
    answer("/api/keep", &Panel::Keep);
    answer("/api/revert", &Panel::Revert);
    server.Get("/api/pending", Guarded(panel, true, [&panel](const httplib::Request&, httplib::Response& response) {
        Panel::Answer(response, 200, panel.PendingState());
    }));
    post("/api/rotate", true, [](const httplib::Request& r) -> std::function<Report(Context&)> {
        const json body = ObjectBody(r, {"display", "degrees"});
        RotateArgs args;
        args.display = DisplayMember(Required(body, "display"), "display");
        args.degrees = IntegerMember(Required(body, "degrees"), "degrees", 0, 270);
        if (args.degrees % 90 != 0) throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "degrees must be 0, 90, 180 or 270");
        return [args](Context& c) { return RunRotate(c, args); };
    });
    post("/api/scale", true, [](const httplib::Request& r) -> std::function<Report(Context&)> {
        const json body = ObjectBody(r, {"display", "scaling"});
        ScaleArgs args;
        args.display = DisplayMember(Required(body, "display"), "display");
        args.scaling = ScalingMember(Required(body, "scaling"), "scaling");
        return [args](Context& c) { return RunScale(c, args); };
    });
    post(R"(/api/settings/([^/]+))", false, [](const httplib::Request& r) -> std::function<Report(Context&)> {
        const std::string kind = SettingsKind(r.matches[1].str());
        bool reset = false;
        auto assignments = std::make_shared<std::vector<std::string>>(SettingsBody(r, &reset));
        return [kind, reset, assignments](Context& c) {
            return RunSettingsChange(c, kind, reset ? nullptr : assignments.get());
        };
    });

    // Profiles, as `ovoctl profile` keeps them.
    get("/api/profile", [](Context& c, const httplib::Request&) { return RunProfileList(c); });
    get(R"(/api/profile/(.+))", [](Context& c, const httplib::Request& r) {
        ProfileArgs args;
        args.name = ProfileNameMember(json(r.matches[1].str()), "the profile");
        for (const char* flag : {"media", "system"}) {
            if (!r.has_param(flag)) continue;
            const std::string v = r.get_param_value(flag);
            if (v != "true" && v != "false") {
                throw Refusal(400, "OVOERROR_INVALID_PARAMETER", std::string(flag) + " must be true or false");
            }
            (std::string(flag) == "media" ? args.media : args.system) = v == "true";
        }
        return RunProfileShow(c, args);
    });
    post("/api/profile/save", false, [](const httplib::Request& r) -> std::function<Report(Context&)> {
        const ProfileArgs args = ProfileBody(r, {"name", "media"});
        return [args](Context& c) { return RunProfileSave(c, args); };
    });
    // A display profile applied with "confirm" waits for Keep as a page's
    // configuration does.
    post("/api/profile/apply", true, [&panel](const httplib::Request& r) -> std::function<Report(Context&)> {
        const ProfileArgs args = ProfileBody(r, {"name", "media", "system", "dryRun", "confirm"});
        const json body = json::parse(r.body);
        const bool confirm = body.contains("confirm") && BoolMember(body["confirm"], "confirm");
        if (confirm && (args.dryRun || args.media)) {
            throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "only a display profile applied for real waits for Keep");
        }
        return [&panel, args, confirm](Context& c) {
            if (!confirm) return RunProfileApply(c, args);
            json previous = ConfigInForce(c);
            Report report = RunProfileApply(c, args);
            if (report.exit == Exit::Ok && report.json.value("applied", false)) {
                report.json["pending"] = panel.BeginPendingLocked(std::move(previous), "/api/profile/apply");
            }
            return report;
        };
    });
    post("/api/profile/rename", false, [](const httplib::Request& r) -> std::function<Report(Context&)> {
        const ProfileArgs args = ProfileBody(r, {"name", "newName", "media"});
        if (args.other.empty()) throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "the member \"newName\" is missing");
        return [args](Context& c) { return RunProfileRename(c, args); };
    });
    post("/api/profile/delete", false, [](const httplib::Request& r) -> std::function<Report(Context&)> {
        const ProfileArgs args = ProfileBody(r, {"name", "media"});
        return [args](Context& c) { return RunProfileDelete(c, args); };
    });

    // A display's monitor: DDC/CI controls, gamma, colour.
    get(R"(/api/ddc/([^/]+))", [](Context& c, const httplib::Request& r) {
        DdcArgs args;
        args.display = DisplayMember(json(r.matches[1].str()), "the display");
        args.action = "get";
        args.vcp = VcpMember(json(r.has_param("vcp") ? r.get_param_value("vcp") : "brightness"), "vcp");
        return RunDdc(c, args);
    }, Effect::SavesRead);
    post(R"(/api/ddc/([^/]+))", false, [](const httplib::Request& r) -> std::function<Report(Context&)> {
        const json body = ObjectBody(r, {"vcp", "value"});
        DdcArgs args;
        args.display = DisplayMember(json(r.matches[1].str()), "the display");
        args.action = "set";
        args.vcp = VcpMember(Required(body, "vcp"), "vcp");
        args.value = {static_cast<unsigned>(IntegerMember(Required(body, "value"), "value", 0, 0xFFFF))};
        return [args](Context& c) { return RunDdc(c, args); };
    });
    get(R"(/api/gamma/([^/]+))", [](Context& c, const httplib::Request& r) {
        return RunGamma(c, {DisplayMember(json(r.matches[1].str()), "the display"), "", ""});
    });
    post(R"(/api/gamma/([^/]+))", false, [](const httplib::Request& r) -> std::function<Report(Context&)> {
        const json body = ObjectBody(r, {"gamma"});
        static const std::regex kGamma(R"([0-9]{1,2}(\.[0-9]{1,3})?(:[0-9]{1,2}(\.[0-9]{1,3})?){0,2})");
        GammaArgs args;
        args.display = DisplayMember(json(r.matches[1].str()), "the display");
        args.gamma = StringMember(Required(body, "gamma"), "gamma", kGamma, "\"R:G:B\" or one value, such as \"2.2\"");
        return [args](Context& c) { return RunGamma(c, args); };
    });
    get(R"(/api/colour/([^/]+))", [](Context& c, const httplib::Request& r) {
        ColourArgs args;
        args.display = DisplayMember(json(r.matches[1].str()), "the display");
        return RunColour(c, args);
    });
    post(R"(/api/colour/([^/]+))", false, [](const httplib::Request& r) -> std::function<Report(Context&)> {
        const json body = ObjectBody(r, {"option", "reapply", "gamut", "level"});
        static const std::regex kOnOff("on|off");
        ColourArgs args;
        args.display = DisplayMember(json(r.matches[1].str()), "the display");
        if (body.contains("option")) args.option = IntegerMember(body["option"], "option", 0, 255);
        if (body.contains("reapply")) args.reapply = BoolMember(body["reapply"], "reapply");
        if (body.contains("gamut")) args.gamut = StringMember(body["gamut"], "gamut", kOnOff, "\"on\" or \"off\"");
        if (body.contains("level")) args.level = static_cast<unsigned>(IntegerMember(body["level"], "level", 1, 5));
        if (body.size() == 0) throw Refusal(400, "OVOERROR_INVALID_PARAMETER", "give option, gamut or level");
        return [args](Context& c) { return RunColour(c, args); };
    });

    // What the library answers by itself (an unknown path, a body over the
    // limit, a bad request line) is JSON like the rest.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        CommonHeaders(response);
        const std::string message = response.status == 413   ? "the body is larger than " + std::to_string(kMaxBody) + " bytes"
                                    : response.status == 404 ? "no such endpoint"
                                                             : "the request was not understood";
        Panel::Answer(response, response.status, ErrorJson("OVOERROR_INVALID_PARAMETER", message));
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
        std::string message = "the request failed";
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        CommonHeaders(response);
        Panel::Answer(response, 500, ErrorJson("OVOERROR_UNKNOWN_GENERIC", message));
    });
}

std::atomic<bool> gStop{false};
extern "C" void OnStopSignal(int) { gStop = true; }

Report RunServe(Context& context, const ServeArgs& args) {
    Report report;
    if (args.address != "127.0.0.1" && args.address != "localhost") {
        return report.Fail(Exit::Usage, "serve listens on 127.0.0.1 only, not on " + Quoted(args.address) +
                                            ": the page changes the displays, and only this computer may reach it");
    }
    // The saved state is read (and --reset or --machine carried out) once
    // now, so a state that cannot be read is reported before a page opens.
    Options options = context.options;
    std::unique_ptr<Session> held = OpenSession(options);
    held->Save(!options.reset && options.machine.empty());
    // The start-up session is let go at once (on the simulated machine it
    // holds the state lock), except where the simulator library answers the
    // registered service: its machine lives only while a driver object
    // holds the library, and a change from the page must still be there at
    // the next request, as the system keeps it.
    if (held->SimulatedSide().empty()) held.reset();
    options.reset = false;
    options.json = false;
    // A request waits a little for an ovoctl at work, not the command line's
    // half minute.
    if (options.waitSeconds > 10) options.waitSeconds = 10;

    httplib::Server server;
    server.set_payload_max_length(kMaxBody);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_max_count(20);
    const int port = args.port == 0 ? server.bind_to_any_port("127.0.0.1") : server.bind_to_port("127.0.0.1", args.port) ? args.port : -1;
    if (port < 0) return report.Fail(Exit::Failed, "cannot listen on 127.0.0.1:" + std::to_string(args.port));

    const std::string token = RandomHex(24);
    const std::string page = Replace(Replace(std::string(kPageHtml), "{{STYLE}}", kPageCss), "{{SCRIPT}}", kPageJs);
    Panel panel(options, token, page, port, args.keepSeconds);
    Routes(server, panel);
    panel.StartReverter();

    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?token=" + token;
    std::cout << "ovoctl serve: open " << url << "\n"
              << "ovoctl serve: stop with Ctrl+C\n";
    std::cout.flush();
    if (args.open) OpenBrowser(url);

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::thread watcher([&server] {
        while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.stop();
    });
    const bool listened = server.listen_after_bind();
    const bool asked = gStop.exchange(true);
    watcher.join();
    panel.Stop();
    if (!listened && !asked) return report.Fail(Exit::Failed, "the server stopped unasked");
    report.json = json{{"stopped", true}};
    return report;
}

void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<ServeArgs>();
    CLI::App* serve = app.add_subcommand("serve", "a control-panel page over the service, on this computer (127.0.0.1)");
    serve->add_option("--port", args->port, "the port to listen on (default: any free port)")->check(CLI::Range(0, 65535));
    serve->add_option("--address", args->address, "the address to listen on: 127.0.0.1, the only one allowed");
    serve->add_flag("--open", args->open, "start the default browser on the page");
    serve->add_option("--keep-seconds", args->keepSeconds,
                      "how long a change from the page waits for \"Keep these display settings?\" before the "
                      "server reverts it (default 15)")
        ->check(CLI::Range(1, 600));
    Bind(serve, context, [&context, args] { return RunServe(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "serve");

}  // namespace kelp::ovoctl
