// A machine restored from its snapshot is the machine the snapshot was taken
// of, whatever was done to it in between: its saved state, its open handles
// and what a driver object reads from it.
#include "kelpdev/operations.h"
#include "sim/machine.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

namespace kelp::sim {
namespace {

// What a caller reads of the arrangement: the configuration block.
std::vector<unsigned char> CurrentConfig(Machine& machine) {
    driver::ProcessState process;
    testing::ComPtr<IOVODriver> driver;
    EXPECT_EQ(service::CreateDriverObject(machine, process, nullptr, IID_IOVODriver, driver.out()), S_OK);
    std::vector<unsigned char> block(sizeof(OVO_DISPLAY_CONFIG), 0);
    GUID guid = OVO_GUID_DISPLAY_CONFIG;
    EXPECT_EQ(driver->GetDeviceData(&guid, static_cast<LONG>(block.size()), block.data()), S_OK);
    return block;
}

TEST(MachineSnapshot, RestoringUndoesEverySession) {
    for (const char* name : {"default", "laptop-clone", "tv", "dp-mst"}) {
        SCOPED_TRACE(name);
        const MachineSnapshot snapshot(Machine::Named(name));
        const std::unique_ptr<Machine> fresh = Machine::Named(name);
        const std::vector<unsigned char> freshConfig = CurrentConfig(*fresh);
        const nlohmann::json freshState = Machine::Named(name)->SaveState();

        std::unique_ptr<Machine> machine = snapshot.NewMachine();
        EXPECT_EQ(machine->SaveState(), freshState);
        for (int round = 0; round < 2; ++round) {
            // A session: a driver object writes its parameters and holds the
            // mutex, gdi32 and registry keys while the test changes the rest.
            driver::ProcessState process;
            testing::ComPtr<IOVODriver> driver;
            ASSERT_EQ(service::CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, driver.out()), S_OK);
            machine->simRegistry().SetDword("HKEY_CURRENT_USER\\Software\\Corvane\\Display\\kelpovo\\3D", "x", 1);
            machine->driverModel.SetParameter("DisplayDeviceMode", 7);
            machine->driverModel.topology.paths.clear();
            machine->simSystem().version.minor = 0;
            machine->kmd.FailEscape(0x59);
            platform::RegKeyHandle open = 0;
            ASSERT_EQ(machine->registry().OpenKey(platform::kHkeyCurrentUser, "Software", platform::kKeyRead, &open), 0u);
            EXPECT_NE(machine->SaveState(), freshState);
            driver.Reset();

            snapshot.RestoreInto(*machine);
            EXPECT_EQ(machine->SaveState(), freshState);
            EXPECT_EQ(machine->simRegistry().OpenHandleCount(), 0u);
            EXPECT_EQ(machine->simKernel().OpenHandleCount(), 0);
            EXPECT_EQ(machine->simModules().LoadCount("gdi32.dll"), 0);
            EXPECT_EQ(machine->simSystem().version.minor, fresh->simSystem().version.minor);
            EXPECT_EQ(CurrentConfig(*machine), freshConfig) << "the driver answers as on a fresh machine";
            snapshot.RestoreInto(*machine);
        }
    }
}

}  // namespace
}  // namespace kelp::sim
