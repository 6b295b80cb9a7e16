// The driver's display list (escape 29), from which the display translation
// table is built. Sent by driver/translation_table.cpp, answered by
// sim/escape_translation_table.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::driver {

// The UIDs fill the payload from offset 13 to its end.
inline constexpr std::size_t kDisplayListMaxUids = 37;

// Request bits the service always adds when it asks with a request word.
inline constexpr std::uint32_t kDisplayListRequestAlways = 6;

#pragma pack(push, 1)
struct DisplayListWire {
    static constexpr std::uint32_t kCode = 29;
    std::uint32_t code;
    // The caller's request bits | kDisplayListRequestAlways, or 0.
    std::uint32_t request;
    std::uint8_t portraitPanel;  // answered: non-zero for a portrait panel
    // Answered; the driver's own claim, never trusted beyond kDisplayListMaxUids.
    std::uint32_t count;
    std::uint32_t uids[kDisplayListMaxUids];
    std::uint8_t reserved;
};
#pragma pack(pop)

static_assert(sizeof(DisplayListWire) == 162);
static_assert(offsetof(DisplayListWire, request) == 4);
static_assert(offsetof(DisplayListWire, portraitPanel) == 8);
static_assert(offsetof(DisplayListWire, count) == 9);
static_assert(offsetof(DisplayListWire, uids) == 13);
static_assert(offsetof(DisplayListWire, reserved) == 161);

}  // namespace kelp::driver
