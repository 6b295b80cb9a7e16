// The display-configuration front's trace, over the simulated system's
// backend, and the registry switch of the Windows sink.
#include "platform/display_config.h"
#include "platform/registry_key.h"
#include "sim/machine.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kelp::platform {
namespace {

using Call = DisplayConfigTraceRecord::Call;

// Gives each test a simulated machine whose trace is already on and whose clock is predictable, so
// the duration in a record can be checked exactly.
class DisplayConfigTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock moves on 1500 ns each time it is read. A call timed by two successive readings
        // therefore lasts 1500 ns, whatever the real speed, and prints as "1.5 us".
        machine->simTrace().clock = [now = std::uint64_t{0}]() mutable { return now += 1500; };
        machine->simTrace().Enable(true);
    }
    std::vector<DisplayConfigTraceRecord> Calls() { return machine->simTrace().DisplayConfigCalls(); }

    std::unique_ptr<sim::Machine> machine = sim::Machine::Named("laptop-extended");
    // Bound to an object inside machine, so machine must stay declared first: members are
    // initialised in declaration order.
    DisplayConfig& ccd = machine->displayConfig();
};

TEST_F(DisplayConfigTraceTest, QueryRecordsFlagsAndTheArraysReturned) {
    std::uint32_t pathCount = 0, modeCount = 0;
    ASSERT_EQ(ccd.GetBufferSizes(kQdcOnlyActivePaths, &pathCount, &modeCount), kErrorSuccess);
    ASSERT_EQ(pathCount, 2u);
    // Room for more than there is: the record holds what was filled.
    std::vector<DisplayConfigPath> paths(pathCount + 2);
    std::vector<DisplayConfigMode> modes(modeCount + 2);
    // Query gets its own in/out variables, so pathCount and modeCount keep the sizes reported
    // first and can be compared with the record.
    std::uint32_t pathRoom = pathCount + 2, modeRoom = modeCount + 2;
    ASSERT_EQ(ccd.Query(kQdcOnlyActivePaths, &pathRoom, paths.data(), &modeRoom, modes.data()), kErrorSuccess);

    const std::vector<DisplayConfigTraceRecord> calls = Calls();
    // Both calls are traced, in the order made: the size request, then the query.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].call, Call::GetBufferSizes);
    EXPECT_EQ(calls[0].flags, kQdcOnlyActivePaths);
    EXPECT_EQ(calls[0].pathCount, pathCount);
    EXPECT_EQ(calls[0].modeCount, modeCount);
    // A size request fills no arrays, so its record has counts only.
    EXPECT_TRUE(calls[0].paths.empty());

    const DisplayConfigTraceRecord& query = calls[1];
    EXPECT_EQ(query.call, Call::Query);
    EXPECT_EQ(query.result, kErrorSuccess);
    EXPECT_EQ(query.nanoseconds, 1500u);
    // The two spare elements of each array must not reach the record. These asserts also keep the
    // indexing below in bounds.
    ASSERT_EQ(query.paths.size(), pathCount);
    ASSERT_EQ(query.modes.size(), modeCount);
    for (std::size_t i = 0; i < pathCount; ++i) EXPECT_EQ(query.paths[i], paths[i]);
    for (std::size_t i = 0; i < modeCount; ++i) EXPECT_EQ(query.modes[i], modes[i]);

    // As text: the call, then one line per path and per mode.
    std::istringstream text(FormatTraceRecord(query));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 1 + pathCount + modeCount);
    EXPECT_EQ(lines[0], "QueryDisplayConfig flags 0x00000002 QDC_ONLY_ACTIVE_PATHS: 0 (success), 2 paths, " +
                            std::to_string(modeCount) + " modes, 1.5 us");
    // rfind with position 0 matches only at the start, so this is a prefix test. The target id
    // after "0x" is left open.
    EXPECT_EQ(lines[1].rfind("  path 0: source 0 (mode 0) -> target 0x", 0), 0u) << lines[1];
    EXPECT_NE(lines[1 + pathCount].find("source 0, 1920x1080 at (0,0)"), std::string::npos) << lines[1 + pathCount];
}

TEST_F(DisplayConfigTraceTest, FailedCallsAndAppliesRecordWhatTheyWereGiven) {
    std::vector<DisplayConfigPath> paths(1);
    std::vector<DisplayConfigMode> modes(1);
    // Room for one path where the machine has two active, so the query has to fail.
    std::uint32_t pathRoom = 1, modeRoom = 1;
    EXPECT_EQ(ccd.Query(kQdcOnlyActivePaths, &pathRoom, paths.data(), &modeRoom, modes.data()),
              kErrorInsufficientBuffer);

    paths[0].targetId = 0x01000200;
    modes[0].infoType = kModeInfoTypeSource;
    modes[0].width = 1280;
    // Makes the simulated backend fail the Set below, to show that a failed apply is traced too.
    machine->simDisplayConfig().setResult = kErrorGenFailure;
    EXPECT_EQ(ccd.Set(1, paths.data(), 1, modes.data(), kSdcApply | kSdcUseSuppliedDisplayConfig | kSdcSaveToDatabase),
              kErrorGenFailure);

    const std::vector<DisplayConfigTraceRecord> calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].result, kErrorInsufficientBuffer);
    EXPECT_EQ(calls[0].pathCount, 1u);  // the room the caller gave
    // The arrays were handed over, but a failed query filled nothing, so none of their content is
    // recorded.
    EXPECT_TRUE(calls[0].paths.empty());
    EXPECT_EQ(FormatTraceRecord(calls[0]),
              "QueryDisplayConfig flags 0x00000002 QDC_ONLY_ACTIVE_PATHS: 122 (insufficient buffer), room for 1 "
              "paths, 1 modes, 1.5 us");

    EXPECT_EQ(calls[1].call, Call::Set);
    EXPECT_EQ(calls[1].result, kErrorGenFailure);
    // For Set the arrays are input, so they are recorded even though the call failed.
    ASSERT_EQ(calls[1].paths.size(), 1u);
    EXPECT_EQ(calls[1].paths[0].targetId, 0x01000200u);
    ASSERT_EQ(calls[1].modes.size(), 1u);
    EXPECT_EQ(calls[1].modes[0].width, 1280u);
    const std::string text = FormatTraceRecord(calls[1]);
    // Only the first line is compared. The flags are 0x20 + 0x80 + 0x200 = 0x2A0, and their names
    // appear in ascending bit order, not in the order the caller combined them.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "SetDisplayConfig flags 0x000002A0 SDC_USE_SUPPLIED_DISPLAY_CONFIG|SDC_APPLY|SDC_SAVE_TO_DATABASE: 31 "
              "(general failure), 1 paths, 1 modes given, 1.5 us");
}

TEST_F(DisplayConfigTraceTest, OffRecordsNothing) {
    machine->simTrace().Enable(false);
    std::uint32_t pathCount = 0, modeCount = 0;
    ASSERT_EQ(ccd.GetBufferSizes(kQdcOnlyActivePaths, &pathCount, &modeCount), kErrorSuccess);
    // Refused (no paths), and still not traced.
    EXPECT_EQ(ccd.Set(0, nullptr, 0, nullptr, kSdcApply), kErrorInvalidParameter);
    // Neither the successful call nor the refused one left an entry.
    EXPECT_TRUE(machine->simTrace().entries.empty());
}

TEST(TraceSwitchTest, OnlyTheDwordOneTurnsTheTraceOn) {
    constexpr char kKey[] = "HKLM\\Software\\Corvane\\Display\\kelpovo\\kelpsrvc";
    struct Case {
        const char* what;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
        bool on;
    };
    // The bytes are little-endian, so {1, 0, 0, 0} is the DWORD 1. The last two cases hold a 1 in
    // another type, which must not count.
    const Case cases[] = {
        {"1", kRegDword, {1, 0, 0, 0}, true},
        {"0", kRegDword, {0, 0, 0, 0}, false},
        {"2", kRegDword, {2, 0, 0, 0}, false},
        {"the text 1", kRegSz, {'1', 0}, false},
        {"a short binary 1", kRegBinary, {1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine for each case, so that no value from the case before is left when the "no
        // value" check runs.
        auto machine = sim::Machine::Named("default");
        EXPECT_FALSE(TraceSwitchOn(machine->registry())) << "no value";
        machine->simRegistry().SetRaw(kKey, "Trace", c.type, c.data);
        EXPECT_EQ(TraceSwitchOn(machine->registry()), c.on);
    }
}

}  // namespace
}  // namespace kelp::platform
