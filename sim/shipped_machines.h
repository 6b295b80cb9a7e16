// The machine files shipped in sim/machines/, built into every program that
// links the simulator: ovoctl and kelpSim.dll run without the source tree.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelp::sim {

struct ShippedMachineFile {
    std::string_view name;  // the file's name without ".json"
    std::string_view text;  // the file's bytes
};

// Every shipped machine, in the order of their names.
std::span<const ShippedMachineFile> ShippedMachineFiles();

// The text of the shipped machine of that name, or nothing.
std::optional<std::string_view> ShippedMachine(std::string_view name);

// The shipped machines' names, separated by single spaces.
std::string ShippedMachineNames();

}  // namespace kelp::sim
