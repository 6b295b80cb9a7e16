// The monitor transaction escape (features/monitor_channel.cpp), as the
// service sends it and the simulated monitor answers it
// (sim/escape_monitor_channel.cpp): one I2C transaction on a display's DDC
// lines, of DDC/CI when the target is the monitor's DDC/CI address. The
// driver knows the escape as 0x435044 ("DPC"); its packet opens with 28.
#pragma once

#include "kelpdev/kelpdev.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kelp::features {

#pragma pack(push, 1)

// Transfer kinds: how the driver addresses the monitor, with kTransferWrites
// and kTransferReads added for the phases the transaction has.
inline constexpr std::uint32_t kTransferNoRegister = 0x0D00;
inline constexpr std::uint32_t kTransferRegister8 = 0x1D00;
inline constexpr std::uint32_t kTransferRegister16 = 0x4D00;
inline constexpr std::uint32_t kTransferRegisterWide = 0x2D00;
inline constexpr std::uint32_t kTransferWrites = 0x2;
inline constexpr std::uint32_t kTransferReads = 0x1;

inline constexpr std::uint32_t kChannelFirst = 1;
inline constexpr std::uint32_t kChannelSecond = 2;

// The data area carries as many bytes as the larger phase and 16 more.
inline constexpr std::size_t kTransactionSlack = 16;

struct MonitorTransactionWire {
    static constexpr std::uint32_t kCode = 28;
    std::uint32_t code;
    std::uint32_t transfer;
    std::uint8_t reserved8[4];
    std::uint32_t registerAddress;
    std::uint32_t address;
    std::uint32_t uid;
    std::uint32_t channel;    // kChannelFirst / kChannelSecond
    std::uint32_t readCount;  // asked; the driver answers how many it read
    std::uint32_t writeCount;  // the checksum byte included
    std::uint8_t data[kOvoI2cDataBytes + kTransactionSlack];
};
static_assert(sizeof(MonitorTransactionWire) == 184);
static_assert(offsetof(MonitorTransactionWire, transfer) == 4);
static_assert(offsetof(MonitorTransactionWire, registerAddress) == 12);
static_assert(offsetof(MonitorTransactionWire, address) == 16);
static_assert(offsetof(MonitorTransactionWire, uid) == 20);
static_assert(offsetof(MonitorTransactionWire, channel) == 24);
static_assert(offsetof(MonitorTransactionWire, readCount) == 28);
static_assert(offsetof(MonitorTransactionWire, writeCount) == 32);
static_assert(offsetof(MonitorTransactionWire, data) == 36);

#pragma pack(pop)

// The packet's size for its two counts: the head, and the data area of the
// larger phase with its slack. Counts beyond the block's data area are never
// sent; a larger one read from a packet is taken as that.
constexpr std::size_t MonitorTransactionSize(std::uint32_t writeCount, std::uint32_t readCount) noexcept {
    const std::size_t larger = std::min<std::size_t>(std::max(writeCount, readCount), kOvoI2cDataBytes);
    return offsetof(MonitorTransactionWire, data) + larger + kTransactionSlack;
}
static_assert(MonitorTransactionSize(0, 0) == 52);
static_assert(MonitorTransactionSize(3, 11) == 63);

// DDC/CI, as a monitor speaks it: the host writes from kOvoDdcCiHostAddress
// a length byte (0x80 + count), an opcode and its arguments, and a checksum;
// the monitor's reply opens with its own address and closes with a checksum
// taken with the host's virtual address 0x50.
inline constexpr std::uint8_t kDdcLengthFlag = 0x80;
inline constexpr std::uint8_t kDdcReplyChecksumSeed = 0x50;
inline constexpr std::uint8_t kDdcGetVcp = 0x01;
inline constexpr std::uint8_t kDdcGetVcpReply = 0x02;
inline constexpr std::uint8_t kDdcSetVcp = 0x03;
// A Get VCP Feature reply: address, length, opcode, result, code, type,
// maximum (high, low), current (high, low), checksum.
inline constexpr std::size_t kDdcGetVcpReplyBytes = 11;

}  // namespace kelp::features
