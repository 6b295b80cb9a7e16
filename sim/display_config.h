// The simulated operating system's display configuration (the CCD calls):
// its active paths follow the driver's current topology (sim/topology.h), each
// source mode carrying its display device's desktop size and position, so
// that the operating system and the driver always report the same
// arrangement.
//
// SetDisplayConfig checks the arrays it is given as Windows does (flags,
// path and mode indices, adapters, sources and targets, a target on two
// paths, overlapping desktops, modes the displays cannot show) and, when
// applying, changes the machine's arrangement (sim/arrangement.h). The
// configuration database holds what the last apply with SDC_SAVE_TO_DATABASE
// saved; until one does, it holds the active configuration.
#pragma once

#include "platform/display_config.h"
#include "sim/back_ref.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelp::sim {

class Machine;

// The adapter LUID the simulated system gives the maker's adapter (adapter
// 0; adapter i has 0xC0DE + i, sim/arrangement.h).
inline constexpr platform::AdapterLuid kSimAdapterLuid{0x0000C0DE, 0};

struct SimCcdConfig {
    std::vector<platform::DisplayConfigPath> paths;
    std::vector<platform::DisplayConfigMode> modes;
};

class SimDisplayConfig final : public platform::DisplayConfig {
public:
    explicit SimDisplayConfig(Machine& machine) : machine_(machine) {}

    // The active configuration as the system reports it now.
    void Current(std::vector<platform::DisplayConfigPath>* paths, std::vector<platform::DisplayConfigMode>* modes) const;
    // What a query with these flags reports: the database for
    // QDC_DATABASE_CURRENT, else the active configuration.
    SimCcdConfig Reported(std::uint32_t flags) const;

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
    // Keeps no record of the calls (benchmarks, which apply without end).
    bool recordCalls = true;

    // The active configuration the system reports instead of the driver's
    // arrangement, as on a system whose view disagrees with the driver's
    // (another adapter's display, a path the driver does not count), until
    // the next apply.
    std::optional<SimCcdConfig> activeOverride;
    // The configuration database; none until an apply saves to it.
    std::optional<SimCcdConfig> database;
    // Why the last SetDisplayConfig was refused (empty after one that was
    // accepted).
    std::string lastRejection;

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
    BackRef<Machine> machine_;
};

}  // namespace kelp::sim
