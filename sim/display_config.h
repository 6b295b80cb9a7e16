// The simulated operating system's display configuration (the CCD calls):
// its active paths follow the driver's current topology (sim/topology.h), each
// source mode carrying its display device's desktop size and position, so
// that the operating system and the driver always report the same
// arrangement. The configuration database reports the same paths.
#pragma once

#include "platform/display_config.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kelp::sim {

class Machine;

// The adapter LUID the simulated system gives the maker's adapter.
inline constexpr platform::AdapterLuid kSimAdapterLuid{0x0000C0DE, 0};

class SimDisplayConfig final : public platform::DisplayConfig {
public:
    explicit SimDisplayConfig(Machine& machine) : machine_(machine) {}

    // The active configuration as the system reports it now.
    void Current(std::vector<platform::DisplayConfigPath>* paths, std::vector<platform::DisplayConfigMode>* modes) const;

    // Every SetDisplayConfig call, for tests of the apply engines.
    struct SetCall {
        std::vector<platform::DisplayConfigPath> paths;
        std::vector<platform::DisplayConfigMode> modes;
        std::uint32_t flags = 0;
    };
    std::vector<SetCall> setCalls;
    // What SetDisplayConfig answers.
    std::uint32_t setResult = 0;
    // Makes every call fail with this error (0 = the calls work).
    std::uint32_t failWith = 0;
    // Queries made, by flags.
    std::vector<std::uint32_t> queries;

    // The configuration changing between a size query and the query that
    // follows it, as when a display is attached in between: run once, right
    // after the next GetDisplayConfigBufferSizes has answered.
    std::function<void()> afterNextSizeQuery;
    // The next this many queries answer ERROR_INSUFFICIENT_BUFFER whatever
    // room they are given, as for a configuration that keeps changing.
    int outgrownQueries = 0;

protected:
    std::uint32_t DoGetBufferSizes(std::uint32_t flags, std::uint32_t* pathCount, std::uint32_t* modeCount) override;
    std::uint32_t DoQuery(std::uint32_t flags, std::uint32_t* pathCount, platform::DisplayConfigPath* paths,
                          std::uint32_t* modeCount, platform::DisplayConfigMode* modes) override;
    std::uint32_t DoSet(std::uint32_t pathCount, const platform::DisplayConfigPath* paths, std::uint32_t modeCount,
                        const platform::DisplayConfigMode* modes, std::uint32_t flags) override;

private:
    Machine& machine_;
};

}  // namespace kelp::sim
