// WinlogonUnlockEvent's name rule and signal, on the simulated machine.
#include "service/module/unlock_event.h"
#include "sim/machine.h"

#include <gtest/gtest.h>

namespace kelp::service {
namespace {

TEST(UnlockEventTest, OnlyVersionFiveNtUsesTheGlobalNamespace) {
    struct Case {
        platform::OsVersion version;
        bool versionFails;
        const char* name;
    };
    // The last number of each version is the platform, 2 for NT. The final row repeats the numbers
    // of the first but makes the version query fail, so only the failure can account for the plain
    // name.
    const Case cases[] = {
        {{5, 1, 2600, 2}, false, "Global\\kelpSyncOSAndDriverEvent"},
        {{5, 2, 3790, 2}, false, "Global\\kelpSyncOSAndDriverEvent"},
        {{6, 0, 6002, 2}, false, "kelpSyncOSAndDriverEvent"},
        {{6, 1, 7601, 2}, false, "kelpSyncOSAndDriverEvent"},
        {{5, 0, 0, 1}, false, "kelpSyncOSAndDriverEvent"},  // not an NT platform
        {{5, 1, 2600, 2}, true, "kelpSyncOSAndDriverEvent"},  // version unknown
    };
    for (const Case& c : cases) {
        sim::Machine machine;
        machine.simSystem().version = c.version;
        machine.simSystem().versionFails = c.versionFails;
        EXPECT_EQ(UnlockEventName(machine), c.name) << c.version.major << "." << c.version.minor;
    }
}

TEST(UnlockEventTest, SignalsTheEventWhenItExistsAndClosesIt) {
    sim::Machine machine;
    SignalUnlockEvent(machine);  // nobody created it: nothing to do
    // Signalling opens an existing event and must not create one.
    EXPECT_EQ(machine.simKernel().Find("kelpSyncOSAndDriverEvent"), nullptr);

    // The event carries the plain name, so this test relies on the simulated machine's default
    // version not being an NT 5.1 or 5.2.
    machine.simKernel().CreateEventForTest("kelpSyncOSAndDriverEvent");
    // Counted after the event exists, so whatever its creation left open is in both counts.
    const int handlesBefore = machine.simKernel().OpenHandleCount();
    SignalUnlockEvent(machine);
    const auto* event = machine.simKernel().Find("kelpSyncOSAndDriverEvent");
    ASSERT_NE(event, nullptr);
    // Set exactly once.
    EXPECT_EQ(event->setCount, 1);
    EXPECT_TRUE(event->signalled);
    EXPECT_EQ(machine.simKernel().OpenHandleCount(), handlesBefore);
}

}  // namespace
}  // namespace kelp::service
