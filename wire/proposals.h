// The escapes of the arrangements the driver proposes (features/proposals.cpp),
// as the service sends them and the simulated driver answers them: the
// arrangement it suggests (43), the one it suggests for one display (46) and
// its completion or check of the caller's (49, or 35 for the second kind of
// request). The four share one packet.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::features {

#pragma pack(push, 1)

// A mode as these packets carry it.
struct ProposalModeWire {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t colorDepth;
    std::uint16_t refreshRate;
};
static_assert(sizeof(ProposalModeWire) == 8);

template <std::uint32_t Code>
struct ProposalWire {
    static constexpr std::uint32_t kCode = Code;
    std::uint32_t code;
    std::uint32_t uid1;
    std::uint32_t uid2;
    std::uint8_t reserved12[8];
    std::uint32_t driverNumber;  // the driver's number of the operating mode
    ProposalModeWire mode1;
    std::uint8_t reserved32[4];
    ProposalModeWire mode2;
    std::uint8_t reserved44[4];
    std::uint32_t driverValues[2];
    std::uint32_t valid;        // answer; the one-display request sends 1
    std::uint32_t requestKind;  // the completion's second kind: 1
};

using ProposedArrangementWire = ProposalWire<43>;
using ProposedDisplayArrangementWire = ProposalWire<46>;
using CompleteArrangementWire = ProposalWire<49>;
using CompleteArrangementSecondKindWire = ProposalWire<35>;

static_assert(sizeof(ProposedArrangementWire) == 64);
static_assert(offsetof(ProposedArrangementWire, uid1) == 4);
static_assert(offsetof(ProposedArrangementWire, uid2) == 8);
static_assert(offsetof(ProposedArrangementWire, driverNumber) == 20);
static_assert(offsetof(ProposedArrangementWire, mode1) == 24);
static_assert(offsetof(ProposedArrangementWire, mode2) == 36);
static_assert(offsetof(ProposedArrangementWire, driverValues) == 48);
static_assert(offsetof(ProposedArrangementWire, driverValues) + 4 == 52);
static_assert(offsetof(ProposedArrangementWire, valid) == 56);
static_assert(offsetof(ProposedArrangementWire, requestKind) == 60);

#pragma pack(pop)

}  // namespace kelp::features
