// kelpdev SDK: the blocks of a display's colour and gamma and of the direct
// channel to its monitor: rows 18, 28, 45, 99 and 112.
//
// Included by kelpdev/kelpdev.h after the other blocks; do not include
// directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Row 18, OVO_GUID_GAMMA_RAMP: a display's gamma ramp, three tables (red,
// green, blue) of 256 entries as the driver holds them.
inline constexpr std::size_t kOvoGammaRampEntries = 256;

struct OVO_GAMMA_RAMP_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint16_t ramp[3][kOvoGammaRampEntries];
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_GAMMA_RAMP_DATA) == 1568 && alignof(OVO_GAMMA_RAMP_DATA) == 8);
static_assert(offsetof(OVO_GAMMA_RAMP_DATA, displayBit) == 24);
static_assert(offsetof(OVO_GAMMA_RAMP_DATA, ramp) == 28);
static_assert(offsetof(OVO_GAMMA_RAMP_DATA, reserved) == 1564);

// Row 28, OVO_GUID_MONITOR_I2C_TRANSACTION: one I2C transaction with a
// monitor, DDC/CI when the address is kOvoDdcCiAddress. Get and Put do the
// same. The data area holds the bytes to write and receives the bytes read.
inline constexpr std::uint32_t kOvoDdcCiAddress = 0x6E;
// The source address a host writes DDC/CI messages from.
inline constexpr std::uint32_t kOvoDdcCiHostAddress = 0x51;
// OVO_MONITOR_I2C_TRANSACTION_DATA::options: no register (sub-address) phase.
inline constexpr std::uint32_t kOvoI2cNoRegisterPhase = 0x10;
inline constexpr std::size_t kOvoI2cDataBytes = 132;

struct OVO_MONITOR_I2C_TRANSACTION_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint32_t channel;  // 1: the second channel; anything else the first
    std::uint32_t address;  // target address
    std::uint32_t registerAddress;  // register, or the DDC/CI source address
    std::uint32_t options;  // kOvoI2cNoRegisterPhase
    std::uint32_t writeCount;
    std::uint32_t readCount;
    std::uint8_t data[kOvoI2cDataBytes];
};
static_assert(sizeof(OVO_MONITOR_I2C_TRANSACTION_DATA) == 184 && alignof(OVO_MONITOR_I2C_TRANSACTION_DATA) == 8);
static_assert(offsetof(OVO_MONITOR_I2C_TRANSACTION_DATA, displayBit) == 24);
static_assert(offsetof(OVO_MONITOR_I2C_TRANSACTION_DATA, channel) == 28);
static_assert(offsetof(OVO_MONITOR_I2C_TRANSACTION_DATA, address) == 32);
static_assert(offsetof(OVO_MONITOR_I2C_TRANSACTION_DATA, registerAddress) == 36);
static_assert(offsetof(OVO_MONITOR_I2C_TRANSACTION_DATA, options) == 40);
static_assert(offsetof(OVO_MONITOR_I2C_TRANSACTION_DATA, writeCount) == 44);
static_assert(offsetof(OVO_MONITOR_I2C_TRANSACTION_DATA, readCount) == 48);
static_assert(offsetof(OVO_MONITOR_I2C_TRANSACTION_DATA, data) == 52);

// Row 45, OVO_GUID_COLOUR_CAPABILITIES: the driver's three colour capability
// words of one display, or (display bit 0) of all displays ORed together.
struct OVO_COLOUR_CAPABILITIES_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;  // 0: all displays
    std::uint32_t capabilities[3];
    std::uint32_t reserved[2];
};
static_assert(sizeof(OVO_COLOUR_CAPABILITIES_DATA) == 48 && alignof(OVO_COLOUR_CAPABILITIES_DATA) == 8);
static_assert(offsetof(OVO_COLOUR_CAPABILITIES_DATA, displayBit) == 24);
static_assert(offsetof(OVO_COLOUR_CAPABILITIES_DATA, capabilities) == 28);

// Row 99, OVO_GUID_COLOUR_GAMUT: the colour-gamut matrices the driver derives
// from the monitor's chromaticities, and the enhancement level.
inline constexpr std::uint32_t kOvoColourLevelMin = 1;
inline constexpr std::uint32_t kOvoColourLevelMax = 5;

struct OVO_COLOUR_GAMUT_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayBit;
    std::uint32_t colourValue;     // Get: the driver's; Put: passed on
    std::uint32_t on;              // Put: non-zero switches the matrices on
    std::uint32_t level;           // Put: kOvoColourLevelMin .. kOvoColourLevelMax
    std::uint32_t useCallerMatrix;  // Put: non-zero sends `matrix` as it is
    std::uint32_t furtherValue;    // Put: passed on to the driver
    float matrix[9];               // row by row
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_COLOUR_GAMUT_DATA) == 88 && alignof(OVO_COLOUR_GAMUT_DATA) == 8);
static_assert(offsetof(OVO_COLOUR_GAMUT_DATA, displayBit) == 24);
static_assert(offsetof(OVO_COLOUR_GAMUT_DATA, colourValue) == 28);
static_assert(offsetof(OVO_COLOUR_GAMUT_DATA, on) == 32);
static_assert(offsetof(OVO_COLOUR_GAMUT_DATA, level) == 36);
static_assert(offsetof(OVO_COLOUR_GAMUT_DATA, useCallerMatrix) == 40);
static_assert(offsetof(OVO_COLOUR_GAMUT_DATA, furtherValue) == 44);
static_assert(offsetof(OVO_COLOUR_GAMUT_DATA, matrix) == 48);

// Row 112, OVO_GUID_COLOUR_OPTION: the driver's one-byte colour option.
struct OVO_COLOUR_OPTION_DATA {
    OVODriver_ERROR header;
    std::uint32_t value;    // Put: the low byte is sent; Get: the byte read
    std::uint32_t reapply;  // Put: non-zero sets the configuration again after
};
static_assert(sizeof(OVO_COLOUR_OPTION_DATA) == 32 && alignof(OVO_COLOUR_OPTION_DATA) == 8);
static_assert(offsetof(OVO_COLOUR_OPTION_DATA, value) == 24);
static_assert(offsetof(OVO_COLOUR_OPTION_DATA, reapply) == 28);
