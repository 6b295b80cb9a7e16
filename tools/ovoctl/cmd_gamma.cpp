// gamma DISPLAY [--gamma R:G:B | --file RAMP.json]: a display's gamma ramp
// (catalog row 18). Without an option it shows the ramp: the gamma each
// channel follows and a few of its entries; --gamma sets ramps of those
// exponents, as xrandr --gamma does (1:1:1 is the identity ramp), and
// --file the ramps a file gives.
//
// A ramp file holds {"red": [256 entries], "green": [...], "blue": [...]}
// of 0 to 65535, or a whole `ovoctl --json gamma` answer with its "ramp".
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_monitor.h"
#include "tools/ovoctl/display_arg.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kelp::ovoctl {
namespace {

// Turns the command's options into a full ramp block, hands it to the driver and reports the ramp
// the driver then gives back. RunGamma has ParseGammas or ReadRampFile fill the block before it
// asks for the session, so a malformed option ends in a UsageError with no ramp sent. After a
// successful Put, or with no option given, it reads the ramp into a second block, and GammaOf
// estimates the exponents from that answer. The channel names are the JSON keys for input and
// output alike and follow the order of the block's ramp rows.
constexpr const char* kChannels[] = {"red", "green", "blue"};
// The identity ramp's top entry: entry i is i * 256.
constexpr double kRampTop = 255.0 * 256.0;

// The exponent a channel follows, judged at its middle entry; 0 when the
// ramp is no power curve there.
double GammaOf(const std::uint16_t (&channel)[kOvoGammaRampEntries]) {
    const double at = channel[128] / kRampTop;
    // Both ends are ruled out before the division: 0 has no logarithm, and log(1) is 0 and would
    // be the divisor. A file's ramp can exceed kRampTop, since its entries go up to 65535. In
    // between this undoes FillGamma: for gamma 2 entry 128 is 46250, at is about 0.7085 and the
    // quotient is 2.
    if (at <= 0.0 || at >= 1.0) return 0.0;
    return std::log(128.0 / 255.0) / std::log(at);
}

// Entry 0 comes out as 0 and entry 255 as 65280 whatever the exponent, so the rounded value fits
// 16 bits. The gamma must be above zero, which the range check in ParseGammas ensures.
void FillGamma(std::uint16_t (&channel)[kOvoGammaRampEntries], double gamma) {
    for (std::size_t i = 0; i < kOvoGammaRampEntries; ++i) {
        const double value = std::pow(static_cast<double>(i) / 255.0, 1.0 / gamma) * kRampTop;
        channel[i] = static_cast<std::uint16_t>(std::lround(value));
    }
}

void ParseGammas(const std::string& text, OVO_GAMMA_RAMP_DATA& block) {
    constexpr const char* kWanted = "gamma: --gamma wants R:G:B (or one value for all three), each 0.1 to 10; 1:1:1 is the identity ramp";
    std::stringstream in(text);
    std::string part;
    double values[3] = {};
    int count = 0;
    while (std::getline(in, part, ':')) {
        std::size_t used = 0;
        double value = 0;
        try {
            value = std::stod(part, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // The count is tested before the store below, so a fourth part cannot run past values.
        // Comparing used with the length refuses trailing text such as "1.0x", and the negated
        // range test also refuses NaN, which std::stod accepts.
        if (count == 3 || used == 0 || used != part.size() || !(value >= 0.1 && value <= 10.0)) {
            throw UsageError(std::string(kWanted) + ", not " + Quoted(text));
        }
        values[count++] = value;
    }
    // "2.2" becomes 2.2:2.2:2.2, while two values are refused.
    if (count == 1) {
        values[1] = values[2] = values[0];
    } else if (count != 3) {
        throw UsageError(std::string(kWanted) + ", not " + Quoted(text));
    }
    for (std::size_t c = 0; c < 3; ++c) FillGamma(block.ramp[c], values[c]);
}

void ReadRampFile(const std::string& path, OVO_GAMMA_RAMP_DATA& block) {
    std::ifstream in(path);
    if (!in) throw UsageError("gamma: cannot read " + path);
    nlohmann::json file;
    try {
        file = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw UsageError("gamma: " + path + " is not JSON (" + e.what() + ")");
    }
    // A reference into file, not a copy, so file has to outlive it.
    const nlohmann::json& ramp = file.is_object() && file.contains("ramp") ? file["ramp"] : file;
    for (std::size_t c = 0; c < 3; ++c) {
        const char* name = kChannels[c];
        if (!ramp.is_object() || !ramp.contains(name) || !ramp[name].is_array() ||
            ramp[name].size() != kOvoGammaRampEntries) {
            throw UsageError("gamma: " + path + ": \"" + name + "\" must list 256 entries");
        }
        for (std::size_t i = 0; i < kOvoGammaRampEntries; ++i) {
            const nlohmann::json& v = ramp[name][i];
            // The value is compared at 64 bits before it is narrowed: 65536 is refused instead of
            // wrapping to 0. Negative numbers and fractions fail the unsigned test.
            if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xFFFF) {
                throw UsageError("gamma: " + path + ": \"" + name + "\" entry " + std::to_string(i) +
                                 " is not 0 to 65535");
            }
            block.ramp[c][i] = static_cast<std::uint16_t>(v.get<std::uint32_t>());
        }
    }
}

}  // namespace

Report RunGamma(Context& context, const GammaArgs& args) {
    if (!args.gamma.empty() && !args.file.empty()) throw UsageError("gamma: --gamma or --file, not both");
    OVO_GAMMA_RAMP_DATA put{};
    const bool set = !args.gamma.empty() || !args.file.empty();
    if (!args.gamma.empty()) ParseGammas(args.gamma, put);
    if (!args.file.empty()) ReadRampFile(args.file, put);
    Session& session = context.session();
    IOVODriver& driver = session.driver();
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(session));
    Report report;
    report.json = {{"display", DisplayJson(display)}};

    if (set) {
        put.displayBit = display.bit;
        const Outcome outcome = Put(driver, OVO_GUID_GAMMA_RAMP, put);
        if (!outcome.ok()) return report.Refuse("setting the gamma ramp of display " + args.display, outcome);
    }
    OVO_GAMMA_RAMP_DATA block{};
    block.displayBit = display.bit;
    const Outcome read = Get(driver, OVO_GUID_GAMMA_RAMP, block);
    if (!read.ok()) return report.Refuse("reading the gamma ramp of display " + args.display, read);

    nlohmann::json gammas = nlohmann::json::object();
    nlohmann::json ramp = nlohmann::json::object();
    for (std::size_t c = 0; c < 3; ++c) {
        gammas[kChannels[c]] = std::round(GammaOf(block.ramp[c]) * 100) / 100;
        // Stored as an array of 256 numbers under "ramp", the shape ReadRampFile accepts, so a
        // saved answer can be sent back with --file.
        ramp[kChannels[c]] = block.ramp[c];
    }
    report.json["gamma"] = gammas;
    report.json["ramp"] = ramp;

    report.Printf("Display %zu (bit %s) gamma %.2f:%.2f:%.2f\n", display.index, Hex32(display.bit).c_str(),
                  GammaOf(block.ramp[0]), GammaOf(block.ramp[1]), GammaOf(block.ramp[2]));
    constexpr std::size_t kShown[] = {0, 32, 64, 128, 192, 255};
    report.Printf("%-8s", "ENTRY");
    for (const std::size_t i : kShown) report.Printf("%8zu", i);
    report.Printf("\n");
    for (std::size_t c = 0; c < 3; ++c) {
        report.Printf("%-8s", kChannels[c]);
        for (const std::size_t i : kShown) report.Printf("%8u", static_cast<unsigned>(block.ramp[c][i]));
        report.Printf("\n");
    }
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<GammaArgs>();
    CLI::App* gamma = app.add_subcommand("gamma", "show or set a display's gamma ramp");
    gamma->add_option("display", args->display, kDisplayArgHelp)->required();
    gamma->add_option("--gamma", args->gamma, "set ramps of these exponents, R:G:B (1:1:1 is the identity)");
    gamma->add_option("--file", args->file, "set the ramps of a JSON file (red, green, blue: 256 entries each)");
    // The lambda's copy of the shared pointer keeps the arguments alive after Setup returns, when
    // CLI11 fills them in.
    Bind(gamma, context, [&context, args] { return RunGamma(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "gamma");

}  // namespace kelp::ovoctl
