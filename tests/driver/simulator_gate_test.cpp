/*
 * Exercises the decision whether a new driver object loads the simulator library. The tests set up
 * a simulated machine with a library, registry switches, a process token and a list of
 * administrators-only paths, then create an object and see whether it took the simulator. That
 * setup has to be finished first, because the decision is observed on the newly created object.
 * The per-user switch is needed in every case; an elevated or service process also needs either a
 * fully protected path or the machine-wide switch.
 */
#include "driver/simulator_gate.h"

#include "support/fixture.h"

#include <map>
#include <string>

namespace kelp::driver {
namespace {

using testing::ComPtr;

int FakeDoEsc(std::uint32_t, void*) { return 1; }
int FakeSetConfig(void*) { return 0; }

// The three paths are one chain, each the parent of the one before, and the protection cases
// depend on that nesting.
constexpr char kLibrary[] = "C:\\Corvane\\Simulator\\kelpSim.dll";
constexpr char kFolder[] = "C:\\Corvane\\Simulator";
constexpr char kParent[] = "C:\\Corvane";
constexpr char kUserSwitch[] = "HKEY_CURRENT_USER\\Software\\Corvane\\Simulator";
constexpr char kMachineSwitch[] = "HKEY_LOCAL_MACHINE\\Software\\Corvane\\Simulator";

void PlaceSimulator(sim::Machine& machine) {
    machine.simModules().PlaceLibrary(kLibrary, {{"DoEsc", reinterpret_cast<void*>(&FakeDoEsc)},
                                                 {"SetCurrConfigSim", reinterpret_cast<void*>(&FakeSetConfig)}});
}

// Whether a driver object made on the machine takes the simulator.
bool ObjectTakesSimulator(sim::Machine& machine) {
    // A new process state for each call keeps one decision from carrying over to the next, so a
    // test may change the machine and ask again. Declared before the driver pointer, it also
    // outlives it.
    service::ProcessState process;
    ComPtr<IOVODriver> driver;
    EXPECT_EQ(service::CreateDriverObject(machine, process, nullptr, IID_IOVODriver, driver.out()), S_OK);
    const bool enabled = static_cast<service::COVODriver*>(driver.p)->context().object().simulator.enabled();
    // The flag alone could be false after the library had already been loaded and run its startup
    // code, so the load count must agree with it.
    EXPECT_EQ(machine.simModules().LoadCount(kLibrary), enabled ? 1 : 0) << "nothing loaded when refused";
    return enabled;
}

TEST(SimulatorGate, WhoMayLoadTheLibrary) {
    // The second row has the machine-wide switch and a protected folder yet is refused: neither
    // replaces the per-user switch.
    const struct {
        const char* name;
        bool user, machineWide, elevated, service, adminOnly;
        bool loads;
    } cases[] = {
        {"ordinary process, per-user switch", true, false, false, false, false, true},
        {"no per-user switch", false, true, false, false, true, false},
        {"elevated, no per-user switch", false, true, true, false, true, false},
        {"elevated, folder a user could plant", true, false, true, false, false, false},
        {"service account, folder a user could plant", true, false, false, true, false, false},
        {"elevated service, folder a user could plant", true, false, true, true, false, false},
        {"elevated, administrators-only folder", true, false, true, false, true, true},
        {"service account, administrators-only folder", true, false, false, true, true, true},
        {"elevated, machine-wide switch too", true, true, true, false, false, true},
        {"service account, machine-wide switch too", true, true, false, true, false, true},
        {"ordinary process, both switches", true, true, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto machine = sim::Machine::Named("default");
        PlaceSimulator(*machine);
        if (c.user) machine->simRegistry().SetDword(kUserSwitch, "Enabled", 1);
        if (c.machineWide) machine->simRegistry().SetDword(kMachineSwitch, "Enabled", 1);
        machine->simSecurity().token = {c.elevated, c.service};
        // Rows without this flag keep the machine's own list, and the refusals expected of them
        // hold only while that list lacks these paths.
        if (c.adminOnly) machine->simSecurity().adminOnlyPaths = {kLibrary, kFolder, kParent};
        EXPECT_EQ(ObjectTakesSimulator(*machine), c.loads);
    }
}

// The token is elevated and no path is protected, so the machine-wide switch is the one thing that
// could admit the library. Its value 2 is non-zero but does not count as on.
TEST(SimulatorGate, MachineWideSwitchMustBeOneToo) {
    auto machine = sim::Machine::Named("default");
    PlaceSimulator(*machine);
    machine->simRegistry().SetDword(kUserSwitch, "Enabled", 1);
    machine->simRegistry().SetDword(kMachineSwitch, "Enabled", 2);
    machine->simSecurity().token.elevated = true;
    EXPECT_FALSE(ObjectTakesSimulator(*machine));
}

// A protected folder inside one the user may change can be renamed away and
// replaced, and a library the user may overwrite is no better.
TEST(SimulatorGate, EveryPartOfThePathMustBeProtected) {
    // Dropping any one of the three paths is enough for refusal. The drive root is in no row, so
    // acceptance does not depend on listing it.
    const struct {
        const char* name;
        std::set<std::string, sim::CaseLess> adminOnly;
        bool loads;
    } cases[] = {
        {"all of it", {kLibrary, kFolder, kParent}, true},
        {"all of it, other case", {"c:\\corvane\\simulator\\KELPSIM.DLL", "c:\\corvane\\SIMULATOR", "C:\\CORVANE"}, true},
        {"only the library's folder", {kFolder}, false},
        {"folder and library, parent open", {kLibrary, kFolder}, false},
        {"library open", {kFolder, kParent}, false},
        {"folder open", {kLibrary, kParent}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto machine = sim::Machine::FromJson({{"security", {{"elevated", true}, {"adminOnlyPaths", c.adminOnly}}}});
        PlaceSimulator(*machine);
        machine->simRegistry().SetDword(kUserSwitch, "Enabled", 1);
        EXPECT_EQ(ObjectTakesSimulator(*machine), c.loads);
    }
}

TEST(SimulatorGate, UnreadableTokenCountsAsElevated) {
    auto machine = sim::Machine::Named("default");
    PlaceSimulator(*machine);
    machine->simRegistry().SetDword(kUserSwitch, "Enabled", 1);
    // Neither elevation nor a service account is set here, so the refusal comes from the failed
    // token read alone.
    machine->simSecurity().tokenUnreadable = true;
    EXPECT_FALSE(ObjectTakesSimulator(*machine));
    machine->simRegistry().SetDword(kMachineSwitch, "Enabled", 1);
    // The refused first call left the load count at 0, so the helper's expected count of 1 still
    // holds for this second object.
    EXPECT_TRUE(ObjectTakesSimulator(*machine));
}

}  // namespace
}  // namespace kelp::driver
