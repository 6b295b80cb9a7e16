// Failing the N-th platform call of chosen kinds: counted per kind, struck
// once (or from N on), failing the way the system's call fails and doing
// nothing of its work.
#include "sim/call_faults.h"
#include "sim/machine.h"

#include <gtest/gtest.h>

namespace kelp::sim {
namespace {

using namespace kelp::platform;

constexpr char kKey[] = "Software\\Corvane\\Walk";

std::uint32_t SetValue(Machine& machine, const char* name, std::uint32_t value) {
    Registry& registry = machine.registry();
    RegKeyHandle key = 0;
    if (const std::uint32_t error = registry.CreateKey(kHkeyCurrentUser, kKey, kKeyAllAccess, &key, nullptr);
        error != kErrorSuccess) {
        return error;
    }
    const std::uint32_t error = registry.SetValue(key, name, kRegDword, &value, sizeof value);
    registry.CloseKey(key);
    return error;
}

TEST(CallFaults, TheNthCallOfTheChosenKindsFailsOnceAndOnlyIt) {
    auto machine = Machine::Named("default");
    const std::uint64_t writes = machine->faults.calls(static_cast<std::uint32_t>(SimCall::RegistryWrite));
    // Create and set: two writes per call; the third write is the second
    // call's create.
    machine->faults.Arm({.at = 3, .kinds = static_cast<std::uint32_t>(SimCall::RegistryWrite), .error = 1234});
    EXPECT_EQ(SetValue(*machine, "A", 1), kErrorSuccess);
    EXPECT_EQ(SetValue(*machine, "B", 2), 1234u);
    EXPECT_EQ(SetValue(*machine, "C", 3), kErrorSuccess);
    EXPECT_EQ(machine->faults.fired(), 1u);
    EXPECT_EQ(machine->faults.firstFailed(), SimCall::RegistryWrite);
    // B's failed create ended its call: five writes were made.
    EXPECT_EQ(machine->faults.calls(static_cast<std::uint32_t>(SimCall::RegistryWrite)) - writes, 5u);
    EXPECT_NE(machine->simRegistry().Find("HKCU\\Software\\Corvane\\Walk", "A"), nullptr);
    EXPECT_EQ(machine->simRegistry().Find("HKCU\\Software\\Corvane\\Walk", "B"), nullptr) << "the failed call did nothing";

    // Sticky: every counted call from the position on.
    machine->faults.Arm({.at = 2, .kinds = static_cast<std::uint32_t>(SimCall::RegistryWrite), .sticky = true});
    EXPECT_EQ(SetValue(*machine, "D", 4), kErrorAccessDenied);
    EXPECT_EQ(SetValue(*machine, "E", 5), kErrorAccessDenied);
    machine->faults.Disarm();
    EXPECT_EQ(SetValue(*machine, "F", 6), kErrorSuccess);
}

TEST(CallFaults, EachKindFailsAsTheSystemsCallDoes) {
    auto machine = Machine::Named("default");
    const auto arm = [&](SimCall kind) { machine->faults.Arm({.at = 1, .kinds = static_cast<std::uint32_t>(kind)}); };

    arm(SimCall::ChangeDisplaySettings);
    DisplayMode mode{};
    mode.fields = kDmPosition;
    mode.positionX = 4000;
    EXPECT_EQ(machine->displayDevices().ChangeDisplaySettings("\\\\.\\DISPLAY2", &mode, 0), kDispChangeFailed);
    EXPECT_NE(machine->driverModel.displayDevices[1].current->positionX, 4000) << "nothing moved";
    EXPECT_EQ(machine->displayDevices().ChangeDisplaySettings("\\\\.\\DISPLAY2", &mode, 0), kDispChangeSuccessful);

    arm(SimCall::DisplayEnumeration);
    DisplayDevice device;
    EXPECT_FALSE(machine->displayDevices().EnumDisplayDevice(0, &device));
    EXPECT_TRUE(machine->displayDevices().EnumDisplayDevice(0, &device));

    arm(SimCall::DisplayConfigSet);
    EXPECT_EQ(machine->displayConfig().Set(0, nullptr, 0, nullptr, kSdcApply), kErrorAccessDenied);

    arm(SimCall::DisplayConfigQuery);
    std::uint32_t paths = 0;
    std::uint32_t modes = 0;
    EXPECT_EQ(machine->displayConfig().GetBufferSizes(kQdcOnlyActivePaths, &paths, &modes), kErrorAccessDenied);
    EXPECT_EQ(machine->displayConfig().GetBufferSizes(kQdcOnlyActivePaths, &paths, &modes), kErrorSuccess);

    arm(SimCall::DeviceContext);
    EXPECT_EQ(machine->deviceContexts().CreateDC("DISPLAY", nullptr), 0u);
    machine->faults.Disarm();

    // ChangeDisplaySettings can be made to fail without a position too.
    machine->simDisplayDevices().failChangesWith = kDispChangeBadMode;
    EXPECT_EQ(machine->displayDevices().ChangeDisplaySettings("\\\\.\\DISPLAY2", &mode, 0), kDispChangeBadMode);
}

}  // namespace
}  // namespace kelp::sim
