/*
 * Checks display-change notifications on a simulated machine: a post to one persistence window, a
 * registry mark for a pending TV format change, and a system-wide broadcast. Registry values are
 * written first, the function under test runs on a driver object, and the outcome is read back
 * from the simulated registry and message log. Bit 0 of the switch under kServiceKey gates the
 * persistence part, and the flag under kConfigurations carries state from the mark to the later
 * notification. Broadcasts are logged under window 0, so the tests look there to tell them from
 * direct posts.
 */
#include "config/notifications.h"

#include "support/fixture.h"

namespace kelp::testing {
namespace {

constexpr char kServiceKey[] = "HKLM\\Software\\Corvane\\Display\\kelpovo\\kelpsrvc";
constexpr char kConfigurations[] = "HKCU\\Software\\Corvane\\Display\\kelpovo\\Configurations";

class PersistenceNotificationTest : public DriverTest {
protected:
    // Reads the raw value from the simulated registry and joins its bytes with the lowest first.
    // An absent value and one that is not four bytes long both give nullopt, so a flag written
    // with the wrong size cannot pass as a number.
    std::optional<std::uint32_t> TvChangeFlag() const {
        const sim::RegValue* value = machine->simRegistry().Find(kConfigurations, "TMMOffForTVStdChangeWA");
        if (value == nullptr || value->data.size() != 4) return std::nullopt;
        return static_cast<std::uint32_t>(value->data[0] | value->data[1] << 8 | value->data[2] << 16 |
                                          value->data[3] << 24);
    }
    // Counts the messages for the window and checks on the way that each is a display change with
    // both parameters zero, unlike the broadcast, which carries depth and size.
    std::size_t PostsToPersistWindow(platform::WindowHandle window) const {
        std::size_t count = 0;
        for (const auto& sent : machine->simMessages().SentTo(window)) {
            EXPECT_EQ(sent.message, platform::kWmDisplayChange);
            EXPECT_EQ(sent.wParam, 0u);
            EXPECT_EQ(sent.lParam, 0);
            ++count;
        }
        return count;
    }
};

struct PersistenceCase {
    const char* name;
    // In this and the next field nullopt means that the value is not written at all, which differs
    // from writing 0.
    std::optional<std::uint32_t> persistenceSwitch;  // "CorvaneDefaultPers"
    std::optional<std::uint32_t> tvFlagBefore;
    bool windowRunning;
    std::optional<std::uint32_t> tvFlagAfter;
    std::size_t posts;
};

// An even switch (0 or 2) stops everything. With bit 0 on, the flag gains bit 1 if its own bit 0
// is set: 1 becomes 3 and 0x11 becomes 0x13, while 0 stays 0 and an absent flag is not created.
// The post does not depend on the flag, and the flag changes even when no window is there to be
// told.
TEST_F(PersistenceNotificationTest, FollowsTheSwitchTheFlagAndTheWindow) {
    const PersistenceCase cases[] = {
        {"switch absent", std::nullopt, 1, true, 1, 0},
        {"switch 0", 0, 1, true, 1, 0},
        {"switch without bit 0", 2, 1, true, 1, 0},
        {"pending TV change", 1, 1, true, 3, 1},
        {"no TV change pending", 1, 0, true, 0, 1},
        {"flag absent", 1, std::nullopt, true, std::nullopt, 1},
        {"bit 0 with other bits", 0x11, 0x11, true, 0x13, 1},
        {"no persistence window", 1, 1, false, 3, 0},
    };
    for (const PersistenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case keeps one case's registry values and messages out of the
        // next. The registry reference must be taken after this, as it belongs to the machine.
        machine = sim::Machine::Named("default");
        auto& registry = machine->simRegistry();
        if (c.persistenceSwitch) registry.SetDword(kServiceKey, "CorvaneDefaultPers", *c.persistenceSwitch);
        if (c.tvFlagBefore) registry.SetDword(kConfigurations, "TMMOffForTVStdChangeWA", *c.tvFlagBefore);
        const platform::WindowHandle window =
            c.windowRunning ? machine->simMessages().OpenWindow("PersistClass", "PersistWndName") : 0;
        auto driver = NewDriver();

        config::NotifyPersistenceIfEnabled(Impl(driver.p));

        EXPECT_EQ(TvChangeFlag(), c.tvFlagAfter);
        // Without a window the handle is 0, which is the broadcast's entry in the log, so the post
        // count is skipped and the check below covers that case.
        if (c.windowRunning) {
            EXPECT_EQ(PostsToPersistWindow(window), c.posts);
        }
        EXPECT_TRUE(machine->simMessages().SentTo(0).empty()) << "no system broadcast";
        // The driver object is still alive here, so the keys must have been closed by the call
        // itself and not by the driver's release.
        EXPECT_EQ(registry.OpenHandleCount(), 0u);
    }
}

// All three values have bit 0 set, so the length alone decides: two and eight bytes are refused.
// The accepted one is binary too, which shows that the registry type need not be a DWORD.
TEST_F(PersistenceNotificationTest, SwitchMustBeFourBytes) {
    auto& registry = machine->simRegistry();
    registry.SetRaw(kServiceKey, "CorvaneDefaultPers", platform::kRegBinary, {1, 0});
    // The temporary driver lives until the end of the full expression, long enough for the call
    // that uses its implementation.
    EXPECT_FALSE(config::PersistenceSwitchOn(Impl(NewDriver().p)));
    registry.SetRaw(kServiceKey, "CorvaneDefaultPers", platform::kRegBinary, {1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(config::PersistenceSwitchOn(Impl(NewDriver().p)));
    registry.SetRaw(kServiceKey, "CorvaneDefaultPers", platform::kRegBinary, {1, 0, 0, 0});
    EXPECT_TRUE(config::PersistenceSwitchOn(Impl(NewDriver().p)));
}

TEST_F(PersistenceNotificationTest, OnlyTheWindowWithBothNamesIsTold) {
    auto& messages = machine->simMessages();
    const auto otherTitle = messages.OpenWindow("PersistClass", "Something else");
    const auto otherClass = messages.OpenWindow("OtherClass", "PersistWndName");
    // The switch is on, so the silence below comes from the window names and not from the gate.
    machine->simRegistry().SetDword(kServiceKey, "CorvaneDefaultPers", 1);
    config::NotifyPersistenceIfEnabled(Impl(NewDriver().p));
    EXPECT_TRUE(messages.SentTo(otherTitle).empty());
    EXPECT_TRUE(messages.SentTo(otherClass).empty());
}

TEST_F(PersistenceNotificationTest, TvFormatChangeIsMarkedOnlyWithTheSwitchOn) {
    struct Case {
        std::optional<std::uint32_t> persistenceSwitch;
        // The key comes into being through the flag written as 0, so false leaves both key and
        // flag absent.
        bool keyExists;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {1, true, 1},
        {0, true, 0},
        {std::nullopt, true, 0},
        // The key is opened, not created: without it nothing is written.
        {1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        machine = sim::Machine::Named("default");
        auto& registry = machine->simRegistry();
        if (c.persistenceSwitch) registry.SetDword(kServiceKey, "CorvaneDefaultPers", *c.persistenceSwitch);
        if (c.keyExists) registry.SetDword(kConfigurations, "TMMOffForTVStdChangeWA", 0);
        auto driver = NewDriver();
        config::MarkTvFormatChangePending(Impl(driver.p));
        EXPECT_EQ(TvChangeFlag(), c.expected);
        // The pending change, then a legacy apply: the flag reads 3.
        if (c.expected == 1) {
            // Runs on the same driver and machine, so it finds the 1 just written and adds bit 1:
            // 1 | 2 = 3.
            config::NotifyPersistenceIfEnabled(Impl(driver.p));
            EXPECT_EQ(TvChangeFlag(), 3u);
        }
    }
}

TEST_F(DriverTest, BroadcastCarriesThePrimaryDisplaysSettings) {
    auto driver = NewDriver();
    config::BroadcastDisplayChange(Impl(driver.p));
    const auto sent = machine->simMessages().SentTo(0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags, platform::kBsfPostMessage);
    EXPECT_EQ(sent[0].message, platform::kWmDisplayChange);
    EXPECT_EQ(sent[0].wParam, 32u);
    // Width goes in the low word and height in the high word: 0x0780 and 0x0438 make 0x04380780.
    EXPECT_EQ(sent[0].lParam, 1920 | 1080 << 16);
}

// A height of 0xA000 shifted into the high word sets bit 31. Widened as a signed 32-bit number,
// the result would be 0xFFFFFFFFA0009000; the 64-bit parameter must stay 0xA0009000.
TEST_F(DriverTest, BroadcastLParamIsNotSignExtended) {
    machine->driverModel.displayDevices[0].current->width = 0x9000;
    machine->driverModel.displayDevices[0].current->height = 0xA000;
    auto driver = NewDriver();
    config::BroadcastDisplayChange(Impl(driver.p));
    const auto sent = machine->simMessages().SentTo(0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].lParam, std::int64_t{0xA0009000});
}

TEST_F(DriverTest, NoBroadcastWithoutThePrimarysSettings) {
    machine->driverModel.displayDevices[0].current.reset();
    auto driver = NewDriver();
    config::BroadcastDisplayChange(Impl(driver.p));
    EXPECT_TRUE(machine->simMessages().sent.empty());

    // A failing broadcast is ignored.
    machine->driverModel.displayDevices[0].current = platform::DisplayMode{};
    // The primary display has settings again, so the call gets as far as the broadcast, and the
    // failure there must neither be logged as sent nor disturb the caller.
    machine->simMessages().broadcastFails = true;
    config::BroadcastDisplayChange(Impl(driver.p));
    EXPECT_TRUE(machine->simMessages().sent.empty());
}

}  // namespace
}  // namespace kelp::testing
