/*
 * Carries one I2C write, read or both between a caller's block and a monitor, as a single driver
 * escape. MonitorTransaction checks the counts, builds a request packet, and sends copies of it
 * until a usable reply or a limit is reached. Writes to the DDC/CI address get a checksum byte
 * appended, and reads from it are repeated while the reply does not look ready.
 */
#include "features/monitor_channel.h"

#include "driver/escape.h"
#include "driver/translation_table.h"
#include "wire/ddc.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace kelp::features {

using driver::Result;

namespace {

// The register width comes from the address value: 0x50 gives the 8-bit kind, 0x100 the 16-bit
// one, 0x10000 the wide one. writeCount is passed in because it includes the checksum byte, unlike
// the block's own count.
std::uint32_t TransferKind(const OVO_MONITOR_I2C_TRANSACTION_DATA& block, std::uint32_t writeCount) noexcept {
    std::uint32_t kind = kTransferNoRegister;
    if ((block.options & kOvoI2cNoRegisterPhase) == 0) {
        if (block.registerAddress < 0x100) {
            kind = kTransferRegister8;
        } else if (block.registerAddress <= 0xFFFF) {
            kind = kTransferRegister16;
        } else {
            kind = kTransferRegisterWide;
        }
    }
    if (writeCount != 0) kind |= kTransferWrites;
    if (block.readCount != 0) kind |= kTransferReads;
    return kind;
}

}  // namespace

// XOR over both addresses and all bytes. For 0x6E, 0x51 and the bytes 82 01 10 (hex) it runs 3F,
// BD, BC, AC.
std::uint8_t DdcWriteChecksum(std::uint32_t address, std::uint32_t sourceAddress,
                              std::span<const std::uint8_t> bytes) noexcept {
    auto sum = static_cast<std::uint8_t>(address ^ sourceAddress);
    for (const std::uint8_t byte : bytes) sum ^= byte;
    return sum;
}

Result MonitorTransaction(const driver::Context& ctx, OVO_MONITOR_I2C_TRANSACTION_DATA& block) {
    const std::optional<std::uint32_t> uid = driver::UidFromDeviceMask(ctx, block.displayBit);
    if (!uid) return Result::Failure(E_FAIL, OVOERROR_INCORRECT_DEVICE);

    const bool ddc = block.address == kOvoDdcCiAddress;
    const bool checksum = ddc && block.writeCount != 0;
    // Both counts come from the caller: neither may reach past the data area
    // the bytes come from and go back to.
    if (block.writeCount > kOvoI2cDataBytes - (checksum ? 1 : 0) || block.readCount > kOvoI2cDataBytes) {
        return Result::Failure(E_INVALIDARG, OVOERROR_INVALID_PARAMETER);
    }
    // Added only after the check above, so the sum can neither wrap nor exceed the data area.
    const std::uint32_t writeCount = block.writeCount + (checksum ? 1 : 0);

    auto request = driver::NewPayload<MonitorTransactionWire>();
    request.transfer = TransferKind(block, writeCount);
    request.registerAddress = block.registerAddress;
    request.address = block.address;
    request.uid = *uid;
    request.channel = block.channel == 1 ? kChannelSecond : kChannelFirst;
    request.readCount = block.readCount;
    request.writeCount = writeCount;
    std::memcpy(request.data, block.data, block.writeCount);
    if (checksum) {
        request.data[block.writeCount] = DdcWriteChecksum(block.address, block.registerAddress,
                                                          std::span<const std::uint8_t>(block.data, block.writeCount));
    }
    const auto size = static_cast<std::int32_t>(MonitorTransactionSize(writeCount, block.readCount));

    platform::SystemInfo& system = ctx.platform().systemInfo();
    const std::uint64_t started = system.TickCount64();
    MonitorTransactionWire reply{};
    for (std::uint32_t attempt = 0;; ++attempt) {
        // The escape answers in the packet it was sent, so each attempt starts from the untouched
        // request.
        reply = request;
        system.Sleep(kMonitorPauseMilliseconds);
        if (const Result sent = driver::SendDriverEscape(ctx, reply.code, size, &reply); !sent) return sent;
        const bool busy = ddc && block.readCount != 0 && reply.data[0] != kOvoDdcCiAddress;
        // Allows kMonitorRetries repeats after the first attempt. The time budget is checked only
        // between attempts, so the last one may run past it.
        if (!busy || attempt == kMonitorRetries) break;
        if (system.TickCount64() - started >= kMonitorBudgetMilliseconds) break;
    }

    // The driver's count is its own claim: no more than was asked for and
    // than the packet carries.
    const std::uint32_t claimed = reply.readCount;
    // If 16 bytes were asked for and the driver claims 200, 16 are copied.
    const std::uint32_t returned = std::min(claimed, block.readCount);
    std::memcpy(block.data, reply.data, returned);
    return Result::Ok();
}

}  // namespace kelp::features
