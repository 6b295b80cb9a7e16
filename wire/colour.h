// The escapes of a display's colour and gamma (features/colour.cpp), as the
// service sends them and the simulated driver answers them
// (sim/escape_colour.cpp): the gamma ramp read (12) and write (11), the
// colour capability property set (13) and the colour-gamut matrices (73).
// The one-byte colour option travels in the collage state escape (0x69,
// wire/topology.h), whose request word 1 writes the byte.
#pragma once

#include "kelpdev/kelpdev.h"

#include <cstddef>
#include <cstdint>

namespace kelp::features {

#pragma pack(push, 1)

// Escapes 12 and 11: a display's gamma ramp, read and written, for the pipe
// that drives it.
inline constexpr std::size_t kGammaRampBytes = 3 * kOvoGammaRampEntries * sizeof(std::uint16_t);

template <std::uint32_t Code>
struct GammaRampWire {
    static constexpr std::uint32_t kCode = Code;
    std::uint32_t code;
    std::uint8_t pipe;  // 0 or 1, as escape 6 lists the display
    std::uint8_t ramp[kGammaRampBytes];
    std::uint32_t uid;
};
using GammaRampReadWire = GammaRampWire<12>;
using GammaRampWriteWire = GammaRampWire<11>;
static_assert(sizeof(GammaRampReadWire) == 1545 && sizeof(GammaRampWriteWire) == 1545);
static_assert(offsetof(GammaRampReadWire, pipe) == 4);
static_assert(offsetof(GammaRampReadWire, ramp) == 5);
static_assert(offsetof(GammaRampReadWire, uid) == 1541);

// Escape 13 with the colour capability set: three words the driver writes
// over the request from offset 24.
inline constexpr GUID kColourCapabilitySet = {0xE79CF31D, 0x8E4D, 0x4A91,
                                              {0xBD, 0x49, 0xCC, 0xCD, 0xD7, 0x66, 0x93, 0xF7}};

struct ColourCapabilityWire {
    static constexpr std::uint32_t kCode = 13;
    std::uint32_t code;
    std::uint32_t uid;
    GUID set;  // kColourCapabilitySet
    std::uint32_t capabilities[3];
    std::uint8_t reserved[800];
};
static_assert(sizeof(ColourCapabilityWire) == 836);
static_assert(offsetof(ColourCapabilityWire, uid) == 4);
static_assert(offsetof(ColourCapabilityWire, set) == 8);
static_assert(offsetof(ColourCapabilityWire, capabilities) == 24);

// Escape 73 with the colour-gamut matrices (part 1) or the enhancement level
// table (part 2). The read answers the monitor's chromaticities as its EDID
// gives them, in units of 1/1024.
inline constexpr std::uint32_t kGamutRead = 1;
inline constexpr std::uint32_t kGamutWrite = 2;
inline constexpr std::uint32_t kGamutPartMatrices = 1;
inline constexpr std::uint32_t kGamutPartLevels = 2;
inline constexpr std::size_t kGamutLevelEntries = 17;
// Red x, red y, green x, green y, blue x, blue y, white x, white y.
inline constexpr std::size_t kChromaticityValues = 8;
inline constexpr double kChromaticityUnit = 1024.0;

struct GamutMatrixWire {
    float m[9];  // row by row
};
static_assert(sizeof(GamutMatrixWire) == 36);

struct ColourGamutWire {
    static constexpr std::uint32_t kCode = 73;
    std::uint32_t code;
    std::uint32_t operation;  // kGamutRead / kGamutWrite
    std::uint32_t uid;
    std::uint32_t part;  // kGamutPartMatrices / kGamutPartLevels
    std::uint8_t reserved16[4];
    std::uint32_t on;
    std::uint32_t furtherValue;
    // Slot 1 and 2: the gamut correction; 3: with the BT.601 YCbCr
    // conversion; 4: with the BT.709 one.
    GamutMatrixWire slots[4];
    float levels[kGamutLevelEntries];
    std::uint32_t colourValue;
    std::uint8_t reserved244[8];
    std::uint16_t chromaticities[kChromaticityValues];  // answer
    std::uint8_t reserved268[8];
};
static_assert(sizeof(ColourGamutWire) == 276);
static_assert(offsetof(ColourGamutWire, operation) == 4);
static_assert(offsetof(ColourGamutWire, uid) == 8);
static_assert(offsetof(ColourGamutWire, part) == 12);
static_assert(offsetof(ColourGamutWire, on) == 20);
static_assert(offsetof(ColourGamutWire, furtherValue) == 24);
static_assert(offsetof(ColourGamutWire, slots) == 28);
static_assert(offsetof(ColourGamutWire, slots) + sizeof(GamutMatrixWire) == 64);
static_assert(offsetof(ColourGamutWire, slots) + 2 * sizeof(GamutMatrixWire) == 100);
static_assert(offsetof(ColourGamutWire, slots) + 3 * sizeof(GamutMatrixWire) == 136);
static_assert(offsetof(ColourGamutWire, levels) == 172);
static_assert(offsetof(ColourGamutWire, colourValue) == 240);
static_assert(offsetof(ColourGamutWire, chromaticities) == 252);

#pragma pack(pop)

}  // namespace kelp::features
