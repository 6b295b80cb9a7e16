// The direct channel to a display's monitor (catalog row 28, Get and Put
// alike): one I2C transaction on its DDC lines, which for the DDC/CI address
// is a DDC/CI message and its reply.
//
// A DDC/CI write gets its checksum byte appended here. Monitors want time
// between messages, so every send waits kMonitorPauseMilliseconds first; a
// DDC/CI reply that does not open with the monitor's address (a monitor
// still busy with the last message answers so) is asked for again, at most
// kMonitorRetries more times and never once kMonitorBudgetMilliseconds have
// passed, so that the object lock is not held longer than that.
#pragma once

#include "driver/context.h"
#include "driver/result.h"
#include "kelpdev/kelpdev.h"

#include <cstdint>
#include <span>

namespace kelp::features {

inline constexpr std::uint32_t kMonitorPauseMilliseconds = 40;
inline constexpr std::uint32_t kMonitorRetries = 3;
inline constexpr std::uint64_t kMonitorBudgetMilliseconds = 500;

// The DDC/CI checksum of a write: the XOR of the target address, the source
// address and every byte written.
std::uint8_t DdcWriteChecksum(std::uint32_t address, std::uint32_t sourceAddress,
                              std::span<const std::uint8_t> bytes) noexcept;

// Row 28. The counts are the caller's; a write count (its checksum byte
// included) or a read count beyond the block's data area is refused with
// OVOERROR_INVALID_PARAMETER and nothing sent. At most the bytes asked for
// come back, however many the driver says it read.
driver::Result MonitorTransaction(const driver::Context& ctx, OVO_MONITOR_I2C_TRANSACTION_DATA& block);

}  // namespace kelp::features
