#include "driver/escape.h"

#include "support/fixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kelp::driver {
namespace {

using kelp::sim::Framing;
using kelp::sim::Injection;
using kelp::sim::KmdContext;

// An escape code no driver group answers: tests give it the answer they need.
constexpr std::uint32_t kTestCode = 0x7001;

// Tests write AdapterType and GPUSwitchInProgress under this key to steer the framing and the
// blocking of escapes.
constexpr char kServiceKeyPath[] = "HKLM\\Software\\Corvane\\Display\\kelpovo\\kelpsrvc";

// Reads a little-endian word byte by byte, so 01 02 03 04 gives 0x04030201. It needs no alignment,
// which matters because a tagged packet has its header at offset 10.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Keeps one configured driver object for each test. Tests that build a second object have to set
// its device name themselves.
class EscapeTest : public testing::DriverTest {
protected:
    void SetUp() override {
        // This has to come first, because ctx() reaches the object through driver_.
        driver_ = NewDriver();
        // Construction's own escapes (the display inventory) do not count.
        machine->kmd.received = 0;
        ctx().object().currentDeviceName = "\\\\.\\DISPLAY1";
        // Kind 1 is framed plain, so tests that leave it alone find the 16-byte header at the very
        // start of the packet.
        ctx().object().adapterKind = 1;
        // Answers kTestCode by adding 1 to every byte after the code.
        machine->kmd.Inject(kTestCode, Injection{.custom = [](KmdContext&, ByteView payload) {
                                // Starting at 4 keeps the escape code intact, so a test can still
                                // find kTestCode in the answered payload.
                                for (std::size_t i = 4; i < payload.size(); ++i) payload.u8(i) = payload.u8(i) + 1;
                                return true;
                            }});
    }
    // Assignments made through ctx().object() land in the driver object itself. Tests rely on this
    // when they change a field and then send.
    config::Context ctx() { return Impl(driver_.p); }

    // A payload of `size` bytes: the code (when it fits), then 0x10, 0x11, ...
    static std::vector<std::uint8_t> Payload(std::size_t size, std::uint32_t code = kTestCode) {
        std::vector<std::uint8_t> bytes(size);
        // The value follows the index from 0, so the first byte after the code is 0x14. The cast
        // wraps: index 239 gives 0xFF and index 240 gives 0x00.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(0x10 + i);
        // Written last, over the counting bytes 0x10 to 0x13.
        ByteView(bytes.data(), bytes.size()).u32(0) = code;
        return bytes;
    }
    // The answer is written into the caller's vector, so a test that compares before and after has
    // to copy the payload first.
    Result Send(std::vector<std::uint8_t>& payload, std::uint32_t code = kTestCode) {
        return SendDriverEscape(ctx(), code, static_cast<std::int32_t>(payload.size()), payload.data());
    }
    // What a failed escape reports: E_FAIL, a header report, the thread's
    // last error, and the driver failure only when the system gave no reason.
    static void ExpectSystemFailure(const Result& result, std::uint32_t lastError) {
        EXPECT_EQ(result.hr(), E_FAIL);
        EXPECT_TRUE(result.reported());
        EXPECT_EQ(result.lastError(), lastError);
        // With last error 31 the result carries OVOERROR_NO_ERROR and lastError() alone gives the
        // reason. With 0 there is no system reason, so OVOERROR_DRIVER_FAIL stands in.
        EXPECT_EQ(result.error(), lastError == 0 ? OVOERROR_DRIVER_FAIL : OVOERROR_NO_ERROR);
    }

    // Holds the object that ctx() works on. After a Reset, ctx() must not be used any more.
    testing::ComPtr<IOVODriver> driver_;
};

TEST_F(EscapeTest, ChecksumSumsWholeWordsOnly) {
    struct Case {
        std::vector<std::uint8_t> payload;
        std::uint32_t checksum;
    };
    const Case cases[] = {
        {{0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB}, 0x04030201},  // trailing two bytes not summed
        {{0x01, 0x02, 0x03}, 0},                             // below one word
        {{}, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00}, 1},  // wraps
        // Nine words and three bytes: more words than one pass of the sums
        // takes, and a remainder after them.
        {[] {
             std::vector<std::uint8_t> bytes(39);
             for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
             return bytes;
         }(),
         0x1ED18433},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeChecksum(c.payload.data(), static_cast<std::uint32_t>(c.payload.size())), c.checksum);
        // A payload need not be word-aligned.
        std::vector<std::uint8_t> shifted(c.payload.size() + 1);
        std::copy(c.payload.begin(), c.payload.end(), shifted.begin() + 1);
        EXPECT_EQ(EscapeChecksum(shifted.data() + 1, static_cast<std::uint32_t>(c.payload.size())), c.checksum);
        // And the header the driver receives carries it.
        std::vector<std::uint8_t> payload = c.payload;
        (void)Send(payload);
        const auto& packet = machine->kmd.lastPacket;
        ASSERT_EQ(packet.size(), 16 + c.payload.size());
        EXPECT_EQ(U32(packet.data()), c.payload.size());
        EXPECT_EQ(U32(packet.data() + 4), c.checksum);
        EXPECT_EQ(U32(packet.data() + 8), 1u);
        EXPECT_EQ(U32(packet.data() + 12), 0u);
    }
}

TEST_F(EscapeTest, FramingFollowsAdapterKindAndAdapterType) {
    struct Case {
        std::uint32_t kind;
        std::uint32_t adapterType;
        Framing framing;
        std::size_t prefix;
    };
    // The kind decides first. Kind 3 gets the GUID with either AdapterType, kind 2 is tagged only
    // when AdapterType is 1, and kind 1 stays plain even then.
    const Case cases[] = {
        {0, 0, Framing::Plain, 0},         {1, 1, Framing::Plain, 0},         {2, 0, Framing::Plain, 0},
        {2, 1, Framing::Tagged, 10},       {2, 2, Framing::Plain, 0},         {3, 0, Framing::GuidPrefixed, 16},
        {3, 1, Framing::GuidPrefixed, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " AdapterType " << c.adapterType);
        // The value changes between sends of one and the same object, so it has to be read at the
        // time of the escape and not once at construction.
        machine->simRegistry().SetDword(kServiceKeyPath, "AdapterType", c.adapterType);
        ctx().object().adapterKind = c.kind;
        std::vector<std::uint8_t> payload = Payload(24);
        // Send overwrites payload with the answer, so the bytes that went out are kept here.
        const std::vector<std::uint8_t> sent = payload;
        ASSERT_TRUE(Send(payload));

        const auto& packet = machine->kmd.lastPacket;
        // Prefix, header and payload add up to 40 bytes when plain, 50 when tagged and 56 with the
        // GUID.
        ASSERT_EQ(packet.size(), c.prefix + 16 + 24);
        // The prefixes as the other vendors' drivers recognise them.
        static constexpr std::uint8_t kGuid[16] = {0xf4, 0x62, 0xe4, 0x0b, 0xd0, 0x5f, 0x5f, 0x4f,
                                                   0xa9, 0xba, 0x6b, 0xe2, 0x5c, 0xbb, 0xf9, 0x3e};
        static constexpr std::uint8_t kTag[10] = {0xa4, 0x02, 0x4e, 0x05, 0x5d, 0xf2, 0x4a, 0xcd, 0xb7, 0x58};
        // A plain packet has no prefix to compare. The size above and the header found at offset 0
        // prove its absence.
        if (c.prefix == 16) {
            EXPECT_EQ(0, std::memcmp(packet.data(), kGuid, 16));
        } else if (c.prefix == 10) {
            EXPECT_EQ(0, std::memcmp(packet.data(), kTag, 10));
        }
        EXPECT_EQ(U32(packet.data() + c.prefix), 24u);
        // The comparison is with the bytes before the answer, so lastPacket must show the packet
        // as it went out, not as the injected answer left it.
        EXPECT_EQ(0, std::memcmp(packet.data() + c.prefix + 16, sent.data(), sent.size()));
        EXPECT_EQ(machine->kmd.log.back().framing, c.framing);
        // The answer, and only the payload part of the packet, comes back.
        EXPECT_EQ(U32(payload.data()), kTestCode);
        for (std::size_t i = 4; i < payload.size(); ++i) ASSERT_EQ(payload[i], static_cast<std::uint8_t>(sent[i] + 1));
    }
}

TEST_F(EscapeTest, GpuSwitchLetsOnlyItsOwnEscapesThrough) {
    machine->simRegistry().SetDword(kServiceKeyPath, "GPUSwitchInProgress", 1);
    for (const std::uint32_t code : {66u, 67u}) {
        // An accepting answer for this code makes the result depend only on whether the escape is
        // let through.
        machine->kmd.Inject(code, Injection{.custom = [](KmdContext&, ByteView) { return true; }});
        std::vector<std::uint8_t> payload = Payload(8, code);
        EXPECT_TRUE(Send(payload, code)) << code;
        EXPECT_EQ(machine->kmd.Count(code), 1u);
    }
    // The two switch escapes were already counted, so the blocked one is judged by the count
    // staying the same.
    const std::uint64_t before = machine->kmd.received;
    std::vector<std::uint8_t> payload = Payload(8);
    const std::vector<std::uint8_t> sent = payload;
    // A blocked escape fails without a last error, so it is reported as a driver failure.
    ExpectSystemFailure(Send(payload), 0);
    EXPECT_EQ(machine->kmd.received, before);
    EXPECT_EQ(payload, sent);

    // The value is re-read for every escape.
    machine->simRegistry().SetDword(kServiceKeyPath, "GPUSwitchInProgress", 0);
    // The same object and payload succeed once the value is 0, so neither the flag nor the refusal
    // may be cached.
    EXPECT_TRUE(Send(payload));
}

// A failure with a last error carries no classification of its own.
TEST_F(EscapeTest, FailedEscapeLeavesPayloadAndReportsLastError) {
    for (const std::uint32_t lastError : {0u, 31u}) {
        SCOPED_TRACE(lastError);
        // The driver scribbles over the packet and then refuses it.
        machine->kmd.Inject(kTestCode, Injection{.custom = [&, lastError](KmdContext&, ByteView payload) {
                                payload.zero();
                                machine->simThread().lastError() = lastError;
                                return false;
                            }});
        std::vector<std::uint8_t> payload = Payload(20);
        const std::vector<std::uint8_t> sent = payload;
        ExpectSystemFailure(Send(payload), lastError);
        EXPECT_EQ(payload, sent);
    }
}

TEST_F(EscapeTest, EarlierLastErrorIsClearedBeforeTheEscape) {
    machine->kmd.FailEscape(kTestCode);
    machine->simThread().lastError() = 1400;
    std::vector<std::uint8_t> payload = Payload(8);
    ExpectSystemFailure(Send(payload), 0);
}

TEST_F(EscapeTest, DeviceNameSelectsTheDeviceContext) {
    struct Case {
        const char* name;
        HRESULT result;
    };
    const Case cases[] = {
        {"\\\\.\\DISPLAY1", S_OK},
        {"\\\\.\\display2", S_OK},   // device names compare without case
        {"display", S_OK},           // the primary device's context
        {"Uninitialized", E_FAIL},   // no inventory yet
        {"\\\\.\\DISPLAY3", E_FAIL}, // not attached to the desktop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is replaced on a live object, so the lookup has to happen for each escape.
        ctx().object().currentDeviceName = c.name;
        std::vector<std::uint8_t> payload = Payload(8);
        const Result sent = Send(payload);
        EXPECT_EQ(sent.hr(), c.result);
        EXPECT_EQ(sent.reported(), c.result != S_OK);
        // Every handle of the call is released again.
        EXPECT_EQ(machine->simDeviceContexts().openContexts(), 0);
        EXPECT_EQ(machine->simKernelThunks().openAdapters(), 0);
    }
}

TEST_F(EscapeTest, MissingEscapeThunkFailsTheCall) {
    machine->PlaceGdi32({"D3DKMTEscape"});
    driver_.Reset();  // the last object gone, the next one loads gdi32 again
    SetUp();
    std::vector<std::uint8_t> payload = Payload(8);
    ExpectSystemFailure(Send(payload), 0);
    EXPECT_EQ(machine->simKernelThunks().openAdapters(), 0);
}

TEST_F(EscapeTest, LargePayloadRoundTrips) {
    std::vector<std::uint8_t> payload = Payload(20000);
    const std::vector<std::uint8_t> sent = payload;
    ASSERT_TRUE(Send(payload));
    EXPECT_EQ(machine->kmd.lastPacket.size(), 20016u);
    // Byte 19999 starts as 0x2F, which is 0x10 + 19999 modulo 256, and comes back as 0x30.
    EXPECT_EQ(payload[19999], static_cast<std::uint8_t>(sent[19999] + 1));
}

TEST_F(EscapeTest, DriverAnswerStaysWithinTheCallersPayload) {
    // A driver that rewrites every byte it was given, header included.
    machine->kmd.Inject(kTestCode, Injection{.custom = [](KmdContext&, ByteView payload) {
                            std::memset(payload.data(), 0xEE, payload.size());
                            return true;
                        }});
    // Only 32 of the 40 bytes are passed as payload. The last 8 keep 0x55 as a guard area that
    // shows a write past the stated size.
    std::vector<std::uint8_t> buffer(40, 0x55);
    ByteView(buffer.data(), buffer.size()).u32(0) = kTestCode;
    // Called directly, because Send would pass the whole vector as the payload.
    ASSERT_TRUE(SendDriverEscape(ctx(), kTestCode, 32, buffer.data()));
    for (std::size_t i = 0; i < 32; ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
    for (std::size_t i = 32; i < 40; ++i) ASSERT_EQ(buffer[i], 0x55) << i;
}

TEST_F(EscapeTest, BadArgumentsFailWithoutAnEscape) {
    const Result refused = SendDriverEscape(ctx(), kTestCode, -1, nullptr);
    EXPECT_EQ(refused.hr(), E_FAIL);
    EXPECT_TRUE(refused.reported());
    std::uint8_t byte = 0;
    // A valid pointer with a negative size is refused as well, so the size alone is enough to fail
    // the call.
    EXPECT_EQ(SendDriverEscape(ctx(), kTestCode, -4, &byte).hr(), E_FAIL);
    // SetUp left the counter at 0, so neither call reached the driver.
    EXPECT_EQ(machine->kmd.received, 0u);
}

TEST_F(EscapeTest, SecondObjectKeepsEscapingAfterTheFirstIsDestroyed) {
    auto second = NewDriver();
    // Destroying the first object must not take down anything the second one shares with it.
    driver_.Reset();
    const config::Context other = Impl(second.p);
    // SetUp named a device only for the first object.
    other.object().currentDeviceName = "\\\\.\\DISPLAY1";
    std::vector<std::uint8_t> payload = Payload(8);
    EXPECT_TRUE(SendDriverEscape(other, kTestCode, 8, payload.data()));
}

// The simulator library's "DoEsc": answers kTestCode, declines everything else.
int g_doEscCalls = 0;
// A plain function, so that its address can be placed as a library export. Returning 0 means
// answered and 1 means declined. Both kinds of call are counted.
int TestDoEsc(std::uint32_t code, void* payload) {
    ++g_doEscCalls;
    if (code != kTestCode) return 1;
    // Byte 4 is the first one after the code, so the change is visible in the caller's own buffer.
    static_cast<std::uint8_t*>(payload)[4] = 0x42;
    return 0;
}
int TestSetCurrConfigSim(void*) { return 0; }

TEST_F(EscapeTest, SimulatorHookAnswersWithoutDeviceContextOrHeader) {
    machine->simModules().PlaceLibrary("C:\\Corvane\\Simulator\\kelpSim.dll",
                                       {{"DoEsc", reinterpret_cast<void*>(&TestDoEsc)},
                                        {"SetCurrConfigSim", reinterpret_cast<void*>(&TestSetCurrConfigSim)}});
    // The library and this value have to be in place before NewDriver, since the new object is
    // expected to have its simulator enabled straight away.
    machine->simRegistry().SetDword("HKCU\\Software\\Corvane\\Simulator", "Enabled", 1);
    auto simulated = NewDriver();
    const config::Context sim = Impl(simulated.p);
    ASSERT_TRUE(sim.object().simulator.enabled());
    sim.object().currentDeviceName = "\\\\.\\DISPLAY1";
    // Building the object may already have sent escapes of its own, so both counters start again
    // here.
    g_doEscCalls = 0;
    machine->kmd.received = 0;

    // Contexts are compared by the number ever created, because a context opened and closed again
    // would not show in a count of open ones.
    const int contextsBefore = machine->simDeviceContexts().created;
    std::vector<std::uint8_t> payload = Payload(8);
    const Result answered = SendDriverEscape(sim, kTestCode, 8, payload.data());
    EXPECT_TRUE(answered);
    EXPECT_FALSE(answered.reported());
    EXPECT_EQ(payload[4], 0x42);
    EXPECT_EQ(machine->simDeviceContexts().created, contextsBefore);
    EXPECT_EQ(machine->kmd.received, 0u);

    // A declined escape goes on to the driver.
    std::vector<std::uint8_t> other = Payload(8, 66);
    machine->kmd.Inject(66, Injection{.custom = [](KmdContext&, ByteView) { return true; }});
    EXPECT_TRUE(SendDriverEscape(sim, 66, 8, other.data()));
    // One call was answered and one declined, so the hook is asked first in both cases.
    EXPECT_EQ(g_doEscCalls, 2);
    EXPECT_EQ(machine->kmd.Count(66), 1u);
}

// Runs the same checks for escapes that find their adapter through its device interface instead of
// a display name.
class InterfaceEscapeTest : public EscapeTest {
protected:
    // Replaces the whole list. The position of an adapter in it is the number that the driver log
    // reports.
    void UseAdapters(std::vector<sim::SimAdapter> adapters) { machine->driverModel.adapters = std::move(adapters); }
    static sim::SimAdapter Adapter(const char* vendor, bool present = true, std::string path = {}) {
        sim::SimAdapter adapter;
        adapter.vendor = vendor;
        adapter.present = present;
        adapter.interfacePath = std::move(path);
        return adapter;
    }
    // Takes and returns a copy, so it can wrap an Adapter call inside a table entry.
    static sim::SimAdapter Unreadable(sim::SimAdapter adapter) {
        adapter.interfaceUnreadable = true;
        return adapter;
    }
    // The payload is local and its answer is lost, so callers judge by the Result and the
    // machine's log.
    Result SendByInterface() {
        std::vector<std::uint8_t> payload = Payload(12);
        return SendInterfaceEscape(ctx(), kTestCode, 12, payload.data());
    }
};

TEST_F(InterfaceEscapeTest, UsesTheFirstInterfaceOfTheMakersVendor) {
    struct Case {
        const char* what;
        std::vector<sim::SimAdapter> adapters;
        int adapter;  // the adapter the escape reaches, -1 = the escape fails
    };
    // A path matches with its vendor part in all lower or all upper case, but not mixed as in
    // Ven_7a5c. An interface that cannot be read or opened does not end the search, so those cases
    // end at adapter 1.
    const Case cases[] = {
        {"another vendor first", {Adapter("10DE"), Adapter("7A5C")}, 1},
        {"upper-case path", {Adapter("1002"), Adapter("7A5C", true, "\\\\?\\PCI#VEN_7A5C&DEV_0002#1#{x}")}, 1},
        {"mixed-case path is not recognised", {Adapter("7A5C", true, "\\\\?\\pci#Ven_7a5c&dev_0002#1#{x}")}, -1},
        {"unreadable member skipped",
         {Unreadable(Adapter("7A5C")), Adapter("7A5C", true, "\\\\?\\pci#ven_7a5c&dev_0002#2#{x}")},
         1},
        {"absent adapter", {Adapter("7A5C", false), Adapter("10DE")}, -1},
        // Only the first 255 characters reach the open, which then finds no
        // such device; the next interface is tried.
        {"path beyond 255 characters",
         {Adapter("7A5C", true, "\\\\?\\pci#ven_7a5c#" + std::string(300, 'p')), Adapter("7A5C")},
         1},
        {"no adapters", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseAdapters(c.adapters);
        const Result sent = SendByInterface();
        if (c.adapter < 0) {
            ExpectSystemFailure(sent, 0);
        } else {
            ASSERT_TRUE(sent);
            EXPECT_EQ(machine->kmd.log.back().adapter, c.adapter);
        }
        // Checked after successes and failures alike, so no early exit may leave an adapter or an
        // interface set open.
        EXPECT_EQ(machine->simKernelThunks().openAdapters(), 0);
        EXPECT_EQ(machine->simDeviceInterfaces().openSets(), 0);
    }
}

TEST_F(InterfaceEscapeTest, EnumerationThatNeverEndsIsCutShort) {
    // With this error the enumeration gives no end to stop at, so the walk needs a limit of its
    // own. The test allows at most 1024 path queries.
    machine->simDeviceInterfaces().memberError = platform::kErrorInvalidParameter;
    EXPECT_EQ(SendByInterface().hr(), E_FAIL);
    EXPECT_LE(machine->simDeviceInterfaces().pathQueries, 1024u);
    EXPECT_EQ(machine->simDeviceInterfaces().openSets(), 0);
}

TEST_F(InterfaceEscapeTest, NeedsTheDeviceNameThunk) {
    machine->PlaceGdi32({"D3DKMTOpenAdapterFromDeviceName"});
    driver_.Reset();
    SetUp();
    machine->kmd.received = 0;
    EXPECT_EQ(SendByInterface().hr(), E_FAIL);
    EXPECT_EQ(machine->kmd.received, 0u);
}

}  // namespace
}  // namespace kelp::driver
