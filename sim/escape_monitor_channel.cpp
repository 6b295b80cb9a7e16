// The simulated monitors' DDC lines, answering features/monitor_channel.cpp
// (escape 28): a monitor listed under the machine's "colour" "monitors"
// speaks DDC/CI as a real one does. It takes Get and Set VCP Feature
// requests whose checksum is right and ignores the rest, answers a read
// with the reply to the last request (or the null message) and, when the
// machine says so, with garbage a few times first, as a monitor still busy
// with the last message does. A monitor's EDID can be read at 0xA0.
#include "sim/escapes.h"
#include "wire/ddc.h"

#include <algorithm>
#include <cstring>

namespace kelp::sim {

using driver::ByteView;
using features::MonitorTransactionWire;

namespace {

// Opcode, VCP code and, for a set, the value.
void TakeRequest(SimDdcMonitor& monitor, const std::uint8_t* bytes, std::size_t count) {
    const std::uint8_t length = bytes[0] & 0x7F;
    if ((bytes[0] & features::kDdcLengthFlag) == 0 || length + 1u != count || length < 2) return;
    const std::uint8_t opcode = bytes[1];
    const std::uint8_t code = bytes[2];
    const auto vcp = monitor.vcp.find(code);
    if (opcode == features::kDdcGetVcp && length == 2) {
        const bool known = vcp != monitor.vcp.end();
        const SimVcpValue value = known ? vcp->second : SimVcpValue{0, 0};
        monitor.reply = {static_cast<std::uint8_t>(kOvoDdcCiAddress),
                         static_cast<std::uint8_t>(features::kDdcLengthFlag | 8),
                         features::kDdcGetVcpReply,
                         static_cast<std::uint8_t>(known ? 0 : 1),
                         code,
                         0,
                         static_cast<std::uint8_t>(value.maximum >> 8),
                         static_cast<std::uint8_t>(value.maximum),
                         static_cast<std::uint8_t>(value.current >> 8),
                         static_cast<std::uint8_t>(value.current)};
        std::uint8_t sum = features::kDdcReplyChecksumSeed;
        for (const std::uint8_t byte : monitor.reply) sum ^= byte;
        monitor.reply.push_back(sum);
    } else if (opcode == features::kDdcSetVcp && length == 4 && vcp != monitor.vcp.end()) {
        const auto value = static_cast<std::uint16_t>(bytes[3] << 8 | bytes[4]);
        // A monitor keeps a value within its range and ignores one beyond it.
        if (value <= vcp->second.maximum) vcp->second.current = value;
        monitor.reply.clear();
    }
}

// Every monitor with an EDID answers on the EDID's address: a read from the
// offset of the register phase (0 without one), wrapping at the end.
constexpr std::uint32_t kEdidAddress = 0xA0;

void AnswerEdidRead(const SimDisplay& display, MonitorTransactionWire& packet) {
    if (packet.readCount == 0) return;
    const bool registerPhase = (packet.transfer & 0xFF00) != features::kTransferNoRegister;
    std::size_t at = registerPhase ? packet.registerAddress % display.edid.size() : 0;
    for (std::uint32_t i = 0; i < packet.readCount; ++i) {
        packet.data[i] = display.edid[at];
        at = (at + 1) % display.edid.size();
    }
}

}  // namespace

std::uint32_t MonitorTransactionPacketSize(const std::uint8_t* head) {
    std::uint32_t readCount = 0;
    std::uint32_t writeCount = 0;
    std::memcpy(&readCount, head + offsetof(MonitorTransactionWire, readCount), sizeof readCount);
    std::memcpy(&writeCount, head + offsetof(MonitorTransactionWire, writeCount), sizeof writeCount);
    return static_cast<std::uint32_t>(features::MonitorTransactionSize(writeCount, readCount));
}

bool AnswerMonitorTransaction(KmdContext& context, ByteView payload) {
    MonitorTransactionWire packet{};
    const std::size_t size = std::min(payload.size(), sizeof packet);
    if (size < offsetof(MonitorTransactionWire, data) || !payload.copyTo(0, &packet, size)) return false;
    const SimDisplay* display = context.model.FindDisplay(packet.uid);
    if (display == nullptr || !display->connected) return false;
    const std::size_t area = size - offsetof(MonitorTransactionWire, data);
    if (packet.writeCount > area || packet.readCount > area) return false;
    if (packet.address == kEdidAddress && !display->edid.empty()) {
        AnswerEdidRead(*display, packet);
        payload.copyFrom(0, &packet, size);
        return true;
    }
    const std::uint32_t uid = packet.uid;
    const auto found = context.model.colour.monitors.find(uid);
    // Nothing else answers on the lines: the transfer is not acknowledged.
    if (found == context.model.colour.monitors.end() || packet.address != kOvoDdcCiAddress) return false;
    SimDdcMonitor& monitor = found->second;

    if (packet.writeCount != 0) {
        std::uint8_t sum = static_cast<std::uint8_t>(packet.address ^ packet.registerAddress);
        for (std::uint32_t i = 0; i < packet.writeCount; ++i) sum ^= packet.data[i];
        // A message with a wrong checksum is not taken.
        if (sum == 0 && packet.writeCount >= 2) TakeRequest(monitor, packet.data, packet.writeCount - 1);
    }
    if (packet.readCount != 0) {
        std::vector<std::uint8_t> reply;
        if (monitor.garbageLeft > 0) {
            --monitor.garbageLeft;
            reply.assign(packet.readCount, 0xFF);
        } else {
            monitor.garbageLeft = monitor.garbageReplies;
            reply = monitor.reply;
            if (reply.empty()) {
                // The null message: nothing to say.
                reply = {static_cast<std::uint8_t>(kOvoDdcCiAddress), features::kDdcLengthFlag,
                         static_cast<std::uint8_t>(features::kDdcReplyChecksumSeed ^ kOvoDdcCiAddress ^
                                                   features::kDdcLengthFlag)};
            }
        }
        const std::size_t n = std::min<std::size_t>(reply.size(), packet.readCount);
        std::memset(packet.data, 0, packet.readCount);
        std::memcpy(packet.data, reply.data(), n);
        packet.readCount = static_cast<std::uint32_t>(n);
    }
    payload.copyFrom(0, &packet, size);
    return true;
}

}  // namespace kelp::sim
