// ddc DISPLAY get|set VCP [VALUE]: a monitor's controls over DDC/CI (catalog
// row 28), as ddcutil's getvcp and setvcp do; VCP is a code (0x10, 16) or a
// name (brightness, contrast).
//
//   ovoctl ddc 1 set brightness 40
//   ovoctl ddc 1 get brightness      VCP 0x10 (brightness): current 40, maximum 100
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_monitor.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/vocabulary.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <initializer_list>
#include <memory>
#include <string>

namespace kelp::ovoctl {
namespace {

struct VcpName {
    std::uint8_t code;
    const char* name;
};
constexpr VcpName kVcpNames[] = {{0x10, "brightness"}, {0x12, "contrast"}};

constexpr std::uint8_t kGetVcp = 0x01;
constexpr std::uint8_t kGetVcpReply = 0x02;
constexpr std::uint8_t kSetVcp = 0x03;
constexpr std::uint8_t kLengthFlag = 0x80;
constexpr std::uint8_t kReplySeed = 0x50;
constexpr std::size_t kReplyBytes = 11;

std::uint8_t ParseVcp(const std::string& text) {
    for (const VcpName& v : kVcpNames) {
        if (Lower(text) == v.name) return v.code;
    }
    std::optional<std::int64_t> code;
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
        const std::string digits = text.substr(2);
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (ec == std::errc() && end == digits.data() + digits.size()) code = value;
    } else {
        code = ParseInteger(text);
    }
    if (!code || *code < 0 || *code > 0xFF) {
        throw UsageError("ddc: VCP " + Quoted(text) + " is neither a code from 0x00 to 0xFF nor brightness or contrast");
    }
    return static_cast<std::uint8_t>(*code);
}

std::string VcpLabel(std::uint8_t code) {
    char text[48];
    std::snprintf(text, sizeof text, "VCP 0x%02X", code);
    for (const VcpName& v : kVcpNames) {
        if (v.code == code) return std::string(text) + " (" + v.name + ")";
    }
    return text;
}

// One DDC/CI message to the monitor, or the read of its reply; the service
// adds the checksum and the pauses.
Outcome Transact(IOVODriver& driver, std::uint32_t bit, std::initializer_list<std::uint8_t> bytes,
                 std::uint32_t readCount, OVO_MONITOR_I2C_TRANSACTION_DATA& block) {
    block = OVO_MONITOR_I2C_TRANSACTION_DATA{};
    block.displayBit = bit;
    block.address = kOvoDdcCiAddress;
    block.registerAddress = kOvoDdcCiHostAddress;
    block.writeCount = static_cast<std::uint32_t>(bytes.size());
    block.readCount = readCount;
    std::copy(bytes.begin(), bytes.end(), block.data);
    return Put(driver, OVO_GUID_MONITOR_I2C_TRANSACTION, block);
}

// Why a Get VCP Feature reply cannot be taken; empty when it can.
std::string CheckReply(const std::uint8_t* r, std::uint8_t code) {
    std::uint8_t sum = kReplySeed;
    for (std::size_t i = 0; i + 1 < kReplyBytes; ++i) sum ^= r[i];
    if (r[0] != kOvoDdcCiAddress || r[1] != (kLengthFlag | (kReplyBytes - 3)) || r[2] != kGetVcpReply) {
        return "the monitor's reply is not a VCP feature reply";
    }
    if (sum != r[kReplyBytes - 1]) return "the monitor's reply has a wrong checksum";
    if (r[4] != code) return "the monitor answered for another VCP code";
    if (r[3] != 0) return "the monitor does not support " + VcpLabel(code);
    return {};
}

}  // namespace

Report RunDdc(Context& context, const DdcArgs& args) {
    const std::uint8_t code = ParseVcp(args.vcp);
    const bool set = args.action == "set";
    if (set && args.value.empty()) throw UsageError("ddc set: a VALUE is needed");
    if (!set && !args.value.empty()) throw UsageError("ddc get: takes no VALUE");
    if (set && args.value[0] > 0xFFFF) throw UsageError("ddc set: a VCP value is 0 to 65535");
    Session& session = context.session();
    IOVODriver& driver = session.driver();
    const DisplayRef display = ParseDisplayArg(args.display, ListDisplays(session));
    Report report;
    report.json = {{"display", DisplayJson(display)}, {"vcp", code}, {"label", VcpLabel(code)}};

    OVO_MONITOR_I2C_TRANSACTION_DATA block{};
    if (set) {
        const auto value = static_cast<std::uint16_t>(args.value[0]);
        const Outcome put = Transact(driver, display.bit,
                                     {0x84, kSetVcp, code, static_cast<std::uint8_t>(value >> 8),
                                      static_cast<std::uint8_t>(value)},
                                     0, block);
        if (!put.ok()) return report.Refuse("setting " + VcpLabel(code), put);
        report.json["set"] = value;
        report.Printf("%s set to %u\n", VcpLabel(code).c_str(), static_cast<unsigned>(value));
        return report;
    }

    const Outcome request = Transact(driver, display.bit, {0x82, kGetVcp, code}, 0, block);
    if (!request.ok()) return report.Refuse("asking for " + VcpLabel(code), request);
    const Outcome reply = Transact(driver, display.bit, {}, kReplyBytes, block);
    if (!reply.ok()) return report.Refuse("reading " + VcpLabel(code), reply);
    const std::uint8_t* r = block.data;
    report.json["reply"] = Hex(r, kReplyBytes);
    if (const std::string wrong = CheckReply(r, code); !wrong.empty()) {
        // What the monitor said is not DDC/CI the tool can take.
        report.json["error"] = ErrorCodeName(OVOERROR_INVALID_DDC);
        return report.Fail(Exit::Refused, "reading " + VcpLabel(code) + ": refused: " +
                                              ErrorCodeName(OVOERROR_INVALID_DDC) + ": " + wrong);
    }
    const unsigned maximum = static_cast<unsigned>(r[6] << 8 | r[7]);
    const unsigned current = static_cast<unsigned>(r[8] << 8 | r[9]);
    report.json["current"] = current;
    report.json["maximum"] = maximum;
    report.Printf("%s: current %u, maximum %u\n", VcpLabel(code).c_str(), current, maximum);
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<DdcArgs>();
    CLI::App* ddc = app.add_subcommand("ddc", "read or set a monitor control over DDC/CI (brightness, contrast, ...)");
    ddc->add_option("display", args->display, kDisplayArgHelp)->required();
    ddc->add_option("action", args->action, "get or set")->required()->check(CLI::IsMember({"get", "set"}));
    ddc->add_option("vcp", args->vcp, "VCP code (0x10) or name: brightness, contrast")->required();
    ddc->add_option("value", args->value, "set: the value, 0 to 65535")->expected(0, 1);
    Bind(ddc, context, [&context, args] { return RunDdc(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "ddc");

}  // namespace kelp::ovoctl
