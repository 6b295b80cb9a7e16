// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Custom modes: rows 65, 66 and 67. Depths are in bits per pixel; 64 stands
// for all of 8, 16 and 32 at once.

// A basic custom mode: the driver derives the timing.
struct OVO_CUSTOM_MODE_BASIC {
    std::uint32_t colorDepth;
    std::uint32_t attribute;      // the driver's mode attribute byte, passed through
    std::uint32_t refreshRate;    // Hz
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t timingBasis;    // 0 to 3; not used by the list (row 65)
    std::uint32_t sizeReduction;  // thousandths
};
static_assert(sizeof(OVO_CUSTOM_MODE_BASIC) == 28 && alignof(OVO_CUSTOM_MODE_BASIC) == 4);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, attribute) == 4);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, refreshRate) == 8);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, width) == 12);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, height) == 16);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, timingBasis) == 20);
static_assert(offsetof(OVO_CUSTOM_MODE_BASIC, sizeReduction) == 24);

// A detailed custom mode: the timing value by value, as the driver keeps it.
struct OVO_CUSTOM_MODE_DETAILED {
    std::uint32_t colorDepth;
    std::uint32_t timingFlags;        // low byte used
    std::uint32_t horizontalActive;
    std::uint32_t horizontal1;
    std::uint32_t horizontal2;
    std::uint32_t horizontal3;
    std::uint32_t horizontalPolarity;  // bit 0
    std::uint32_t horizontal4;
    std::uint32_t verticalActive;
    std::uint32_t vertical1;
    std::uint32_t vertical2;
    std::uint32_t vertical3;
    std::uint32_t verticalPolarity;    // bit 0
    std::uint32_t refreshRate;         // hundredths of a hertz
};
static_assert(sizeof(OVO_CUSTOM_MODE_DETAILED) == 56 && alignof(OVO_CUSTOM_MODE_DETAILED) == 4);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, horizontalActive) == 8);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, horizontalPolarity) == 24);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, horizontal4) == 28);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, verticalActive) == 32);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, verticalPolarity) == 48);
static_assert(offsetof(OVO_CUSTOM_MODE_DETAILED, refreshRate) == 52);

inline constexpr std::size_t kOvoCustomModeEntries = 1000;

// Row 65, OVO_GUID_CUSTOM_MODE_LIST: a display's custom modes, one entry per
// colour depth. A Put replaces the list (removing a mode is a Put without it).
struct OVO_CUSTOM_MODE_LIST_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;   // display-device bit
    std::uint32_t selector;  // Get only: 2 and 3 as given, anything else 1
    std::uint32_t count;     // written by Get, read by Put
    OVO_CUSTOM_MODE_BASIC entries[kOvoCustomModeEntries];
};
static_assert(sizeof(OVO_CUSTOM_MODE_LIST_DATA) == 28040 && alignof(OVO_CUSTOM_MODE_LIST_DATA) == 8);
static_assert(offsetof(OVO_CUSTOM_MODE_LIST_DATA, display) == 24);
static_assert(offsetof(OVO_CUSTOM_MODE_LIST_DATA, selector) == 28);
static_assert(offsetof(OVO_CUSTOM_MODE_LIST_DATA, count) == 32);
static_assert(offsetof(OVO_CUSTOM_MODE_LIST_DATA, entries) == 36);

// Row 66, OVO_GUID_ADD_CUSTOM_MODE.
struct OVO_ADD_CUSTOM_MODE_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;  // display-device bit
    std::uint32_t kind;     // 1 basic, 2 detailed
    std::uint32_t options;  // bit 0 goes to the driver
    OVO_CUSTOM_MODE_BASIC basic;
    OVO_CUSTOM_MODE_DETAILED detailed;
};
static_assert(sizeof(OVO_ADD_CUSTOM_MODE_DATA) == 120 && alignof(OVO_ADD_CUSTOM_MODE_DATA) == 8);
static_assert(offsetof(OVO_ADD_CUSTOM_MODE_DATA, display) == 24);
static_assert(offsetof(OVO_ADD_CUSTOM_MODE_DATA, kind) == 28);
static_assert(offsetof(OVO_ADD_CUSTOM_MODE_DATA, options) == 32);
static_assert(offsetof(OVO_ADD_CUSTOM_MODE_DATA, basic) == 36);
static_assert(offsetof(OVO_ADD_CUSTOM_MODE_DATA, detailed) == 64);

// Row 67, OVO_GUID_CUSTOM_MODE_TIMING: the detailed timing the driver would
// use for a basic mode.
struct OVO_CUSTOM_MODE_TIMING_DATA {
    OVODriver_ERROR header;
    std::uint32_t display;  // display-device bit
    std::uint32_t reserved;
    std::uint32_t colorDepth;
    std::uint32_t timingFlags;  // bit 0
    std::uint32_t refreshRate;  // Hz
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t reserved2[2];
    OVO_CUSTOM_MODE_DETAILED timing;  // out; its depth repeats colorDepth
    std::uint32_t reserved3;
};
static_assert(sizeof(OVO_CUSTOM_MODE_TIMING_DATA) == 120 && alignof(OVO_CUSTOM_MODE_TIMING_DATA) == 8);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, display) == 24);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, colorDepth) == 32);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timingFlags) == 36);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, refreshRate) == 40);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, width) == 44);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, height) == 48);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) == 60);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) + offsetof(OVO_CUSTOM_MODE_DETAILED, horizontal1) == 72);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) + offsetof(OVO_CUSTOM_MODE_DETAILED, horizontalPolarity) == 84);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) + offsetof(OVO_CUSTOM_MODE_DETAILED, verticalActive) == 92);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) + offsetof(OVO_CUSTOM_MODE_DETAILED, verticalPolarity) == 108);
static_assert(offsetof(OVO_CUSTOM_MODE_TIMING_DATA, timing) + offsetof(OVO_CUSTOM_MODE_DETAILED, refreshRate) == 112);
