// The trace of the escape transport: what an escape's record says about how
// it was framed, sent and answered.
#include "driver/escape.h"

#include "kelpdev/operations.h"
#include "support/fixture.h"

#include <vector>

namespace kelp::driver {
namespace {

using platform::EscapeFraming;
using platform::EscapeOutcome;
using platform::EscapeRoute;
using platform::EscapeTraceRecord;
using sim::Injection;
using sim::KmdContext;

// In formatted trace text this code appears as 0x00007002 (28674).
constexpr std::uint32_t kTestCode = 0x7002;
constexpr char kServiceKeyPath[] = "HKLM\\Software\\Corvane\\Display\\kelpovo\\kelpsrvc";

// Sends escapes with tracing on and a stepped clock, so that durations in the records are
// predictable.
class EscapeTraceTest : public testing::DriverTest {
protected:
    void SetUp() override {
        driver_ = NewDriver();
        ctx().object().currentDeviceName = "\\\\.\\DISPLAY1";
        ctx().object().adapterKind = 1;
        machine->kmd.Inject(kTestCode, Injection{.custom = [](KmdContext&, ByteView) { return true; }});
        // Every reading of the clock is 250 ns after the one before.
        machine->simTrace().clock = [now = std::uint64_t{0}]() mutable { return now += 250; };
        // Switched on last, so that escapes sent while the driver object is built leave no records
        // for the tests to trip over.
        machine->simTrace().Enable(true);
    }
    config::Context ctx() { return Impl(driver_.p); }

    // The payload is local and zeroed apart from the code, because these tests look at the trace
    // and the Result, not at the answer.
    Result Send(std::size_t size, std::uint32_t code = kTestCode) {
        std::vector<std::uint8_t> payload(size);
        ByteView(payload.data(), payload.size()).u32(0) = code;
        return SendDriverEscape(ctx(), code, static_cast<std::int32_t>(size), payload.data());
    }
    // Takes the one escape record made since the last call and empties the trace. Two sends
    // without a call between them fail the count.
    EscapeTraceRecord OnlyRecord() {
        const std::vector<EscapeTraceRecord> records = machine->simTrace().Escapes();
        EXPECT_EQ(records.size(), 1u);
        machine->simTrace().entries.clear();
        // The count check above does not stop the test, so an empty trace has to yield a default
        // record instead of reading past the end.
        return records.empty() ? EscapeTraceRecord{} : records.front();
    }

    testing::ComPtr<IOVODriver> driver_;
};

TEST_F(EscapeTraceTest, RecordsCodeSizeFramingStatusAndDuration) {
    struct Case {
        std::uint32_t adapterKind;
        std::uint32_t adapterType;
        EscapeFraming framing;
    };
    const Case cases[] = {
        {1, 0, EscapeFraming::Plain},
        {2, 1, EscapeFraming::Tagged},
        {3, 0, EscapeFraming::GuidPrefixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::EscapeFramingName(c.framing));
        ctx().object().adapterKind = c.adapterKind;
        machine->simRegistry().SetDword(kServiceKeyPath, "AdapterType", c.adapterType);
        ASSERT_TRUE(Send(146));
        const EscapeTraceRecord record = OnlyRecord();
        EXPECT_EQ(record.route, EscapeRoute::DisplayDevice);
        EXPECT_EQ(record.code, kTestCode);
        // The caller's payload size. Header and prefix are left out, although the GUID framing
        // adds 32 bytes to the packet.
        EXPECT_EQ(record.size, 146);
        EXPECT_EQ(record.framing, c.framing);
        EXPECT_EQ(record.outcome, EscapeOutcome::Sent);
        EXPECT_EQ(record.status, platform::kStatusSuccess);
        EXPECT_EQ(record.lastError, 0u);
        // One clock step. The readings at start and end must follow each other directly, as
        // another reading in between would make this 500.
        EXPECT_EQ(record.nanoseconds, 250u);
        EXPECT_FALSE(record.hookDeclined);
    }
}

TEST_F(EscapeTraceTest, FailedEscapeKeepsTheKernelStatusAndTheLastErrorOfTheHeader) {
    machine->kmd.Inject(kTestCode, Injection{.custom = [this](KmdContext&, ByteView) {
                            machine->simThread().lastError() = 1450;
                            return false;
                        }});
    const Result sent = Send(24);
    ASSERT_EQ(sent.hr(), E_FAIL);
    const EscapeTraceRecord record = OnlyRecord();
    EXPECT_EQ(record.outcome, EscapeOutcome::Sent);
    EXPECT_EQ(record.status, platform::kStatusUnsuccessful);
    EXPECT_EQ(record.lastError, 1450u);
    EXPECT_EQ(sent.lastError(), record.lastError);
    EXPECT_EQ(platform::FormatTraceRecord(record),
              "escape 0x00007002 (28674) size 24, display device, plain: status 0xC0000001, last error 1450, 0.2 us");
}

TEST_F(EscapeTraceTest, EscapesThatNeverReachTheDriverSayWhy) {
    machine->simRegistry().SetDword(kServiceKeyPath, "GPUSwitchInProgress", 1);
    EXPECT_EQ(Send(24).hr(), E_FAIL);
    EXPECT_EQ(OnlyRecord().outcome, EscapeOutcome::BlockedByGpuSwitch);
    // The switch's own escapes still go out, and say so.
    machine->kmd.Inject(kEscapeGpuSwitchBegin, Injection{.custom = [](KmdContext&, ByteView) { return true; }});
    // The flag is still set here, so this code passes because of what it is.
    EXPECT_TRUE(Send(24, kEscapeGpuSwitchBegin));
    EXPECT_EQ(OnlyRecord().outcome, EscapeOutcome::Sent);
    // Cleared so that the refusal below comes from the negative size and not from the switch.
    machine->simRegistry().SetDword(kServiceKeyPath, "GPUSwitchInProgress", 0);

    std::vector<std::uint8_t> payload(8);
    EXPECT_EQ(SendDriverEscape(ctx(), kTestCode, -8, payload.data()).hr(), E_FAIL);
    const EscapeTraceRecord refused = OnlyRecord();
    EXPECT_EQ(refused.outcome, EscapeOutcome::NotSent);
    // The size is recorded just as the caller passed it, sign included.
    EXPECT_EQ(refused.size, -8);
    EXPECT_EQ(refused.lastError, platform::kErrorInvalidParameter);
}

TEST_F(EscapeTraceTest, InterfaceEscapesAndTheSimulatorHookAreTracedToo) {
    std::vector<std::uint8_t> payload(12);
    ByteView(payload.data(), payload.size()).u32(0) = kTestCode;
    (void)SendInterfaceEscape(ctx(), kTestCode, 12, payload.data());
    // Only the route is checked, since the result of the send does not matter here.
    EXPECT_EQ(OnlyRecord().route, EscapeRoute::AdapterInterface);

    // Lambdas without captures convert to plain function pointers, whose addresses can be placed
    // as exports. This one answers kTestCode and declines other codes.
    static int (*const doEsc)(std::uint32_t, void*) = [](std::uint32_t code, void*) { return code == kTestCode ? 0 : 1; };
    static int (*const setCurrConfig)(void*) = [](void*) { return 0; };
    machine->simModules().PlaceLibrary("C:\\Corvane\\Simulator\\kelpSim.dll",
                                       {{"DoEsc", reinterpret_cast<void*>(doEsc)},
                                        {"SetCurrConfigSim", reinterpret_cast<void*>(setCurrConfig)}});
    // Set before NewDriver, because the object must come up with the simulator enabled.
    machine->simRegistry().SetDword("HKCU\\Software\\Corvane\\Simulator", "Enabled", 1);
    auto simulated = NewDriver();
    const config::Context hooked = Impl(simulated.p);
    ASSERT_TRUE(hooked.object().simulator.enabled());
    hooked.object().currentDeviceName = "\\\\.\\DISPLAY1";
    // Tracing was on while the second object was built, so its own escapes have to go before
    // OnlyRecord can count one.
    machine->simTrace().entries.clear();

    EXPECT_TRUE(SendDriverEscape(hooked, kTestCode, 12, payload.data()));
    const EscapeTraceRecord answered = OnlyRecord();
    EXPECT_EQ(answered.framing, EscapeFraming::SimulatorHook);
    EXPECT_EQ(answered.outcome, EscapeOutcome::HookAnswered);

    // Declined, the escape goes on to the driver: one record, of the driver's
    // framing, noting the hook.
    machine->kmd.Inject(kEscapeGpuSwitchEnd, Injection{.custom = [](KmdContext&, ByteView) { return true; }});
    // The buffer still starts with kTestCode, so the code in the payload is brought into line with
    // the one passed as an argument.
    ByteView(payload.data(), payload.size()).u32(0) = kEscapeGpuSwitchEnd;
    EXPECT_TRUE(SendDriverEscape(hooked, kEscapeGpuSwitchEnd, 12, payload.data()));
    const EscapeTraceRecord declined = OnlyRecord();
    EXPECT_EQ(declined.framing, EscapeFraming::Plain);
    EXPECT_EQ(declined.outcome, EscapeOutcome::Sent);
    // This flag is the only sign in the record that the hook was asked, since framing and outcome
    // are those of the driver.
    EXPECT_TRUE(declined.hookDeclined);
}

TEST_F(EscapeTraceTest, NothingIsRecordedWhileTracingIsOff) {
    machine->simTrace().Enable(false);
    (void)Send(24);
    // A failing escape is tried as well, because an error path could record on its own.
    machine->kmd.FailEscape(kTestCode);
    (void)Send(24);
    // A whole Get: inventory refresh, escapes and display-configuration calls.
    std::vector<std::uint8_t> block(424);
    GUID guid = OVO_GUID_DISPLAY_CONFIG;
    EXPECT_EQ(driver_->GetDeviceData(&guid, static_cast<LONG>(block.size()), block.data()), S_OK);
    // Shows that the Get really made display-configuration calls. Without this the empty trace
    // below could pass for lack of work.
    EXPECT_FALSE(machine->simDisplayConfig().queries.empty());
    // Looks at all entries and not just the escapes, so configuration calls must stay unrecorded
    // too.
    EXPECT_TRUE(machine->simTrace().entries.empty());
}

}  // namespace
}  // namespace kelp::driver
