// Arrangements the driver proposes (rows 49, 50 and 56) and the built-in
// panel's state and mode re-set (row 39).
#include "features/proposals.h"

#include "kelpdev/operations.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/mode_list.h"
#include "wire/proposals.h"
#include "wire/translation_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kelp::features {
namespace {

using testing::ComPtr;
using testing::GetBlock;
using testing::Packed;
using testing::PutBlock;
using testing::SentPayload;

// Shared base of the two fixtures below. A derived fixture picks the simulated machine by name,
// SetUp builds a driver on it, and each test then talks to that driver through GetBlock and
// PutBlock and looks at the machine for what was sent or changed.
class DriverTestOn : public testing::DriverTest {
protected:
    explicit DriverTestOn(const char* name) : DriverTest(name) {}
    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        // Drops whatever building the driver logged, so that Count and SentPayload see only the
        // escapes a test itself causes. The exact counts below, zero ones included, depend on
        // this.
        machine->kmd.log.clear();
    }
    // Makes the driver answer a proposal escape with these values over its
    // own answer.
    template <typename Wire>
    void Answer(std::uint32_t number, std::uint32_t uid1, std::uint32_t uid2, std::uint32_t valid) {
        sim::Injection injection;
        injection.runHandler = true;
        // Captures by value because the function runs when the escape arrives, after Answer has
        // returned and its parameters are gone.
        injection.custom = [=](sim::KmdContext&, driver::ByteView payload) {
            Wire wire;
            // The packet is copied out, changed and copied back whole, so fields not set here keep
            // what they held. The payload has to be at least as long as Wire.
            std::memcpy(&wire, payload.data(), sizeof wire);
            wire.driverNumber = number;
            wire.uid1 = uid1;
            wire.uid2 = uid2;
            // Width, height, depth and refresh rate. The two modes differ in every field, so a
            // test notices if the paths are swapped: depth 32 belongs to uid1 and 16 to uid2.
            wire.mode1 = ProposalModeWire{1280, 1024, 32, 75};
            wire.mode2 = ProposalModeWire{1024, 768, 16, 60};
            wire.driverValues[0] = 0xA1;
            wire.driverValues[1] = 0xB2;
            wire.valid = valid;
            std::memcpy(payload.data(), &wire, sizeof wire);
            return true;
        };
        machine->kmd.Inject(Wire::kCode, std::move(injection));
    }
    ComPtr<IOVODriver> driver;
};

// The default machine: two monitors side by side, bits 0x1 and 0x2.
class TwoMonitorsProposals : public DriverTestOn {
protected:
    TwoMonitorsProposals() : DriverTestOn("default") {}
};

TEST_F(TwoMonitorsProposals, DriversArrangementFillsTheBlock) {
    // The UIDs come in the reverse of bit order: 0x01000200 is bit 0x2 and 0x01000100 is bit 0x1.
    // Path 0 must therefore end up with 0x2, which shows that paths follow uid1 and uid2 and not
    // the order of the bits.
    Answer<ProposedArrangementWire>(kDriverExtended, 0x01000200, 0x01000100, 1);
    OVO_PROPOSED_ARRANGEMENT_DATA block{};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_PROPOSED_ARRANGEMENT, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(block.valid, 1u);
    EXPECT_EQ(block.config.operatingMode, OVO_OPMODE_EXTENDED);
    EXPECT_EQ(block.config.paths[0].displayBit, 0x2u);
    EXPECT_EQ(block.config.paths[1].displayBit, 0x1u);
    EXPECT_EQ(block.config.paths[0].width, 1280);
    EXPECT_EQ(block.config.paths[0].height, 1024);
    EXPECT_EQ(block.config.paths[0].colorDepth, 32);
    EXPECT_EQ(block.config.paths[0].refreshRate, 75);
    EXPECT_EQ(block.config.paths[1].colorDepth, 16);
    EXPECT_EQ(block.driverValues[0], 0xA1u);
    EXPECT_EQ(block.driverValues[1], 0xB2u);
    // The packet asked nothing but the code; the table was read again for
    // displays the driver found since.
    const ProposedArrangementWire sent = SentPayload<ProposedArrangementWire>(machine->kmd);
    // The injected answer put 0x01000200 and 1 into these fields, so the zeros show that the log
    // holds the packet as it was sent, not as it was answered.
    EXPECT_EQ(Packed(sent.uid1), 0u);
    EXPECT_EQ(Packed(sent.valid), 0u);
    ASSERT_EQ(machine->kmd.Count(driver::DisplayListWire::kCode), 1u);
}

// An unknown display is no error to the caller: the call returns S_OK with ErrorOccured 0 and the
// operating mode filled in, and only valid tells that the proposal can't be used.
TEST_F(TwoMonitorsProposals, ProposalNamingAnUnknownDisplay) {
    struct Case {
        const char* what;
        std::uint32_t number;
        std::uint32_t uid1;
        std::uint32_t uid2;
        std::uint32_t valid;
        std::uint32_t mode;
    };
    // UID 0x01000900 belongs to neither monitor. As the second display it clears valid for an
    // extended arrangement but not for a single one; as the first display it clears valid even for
    // a single one.
    const Case cases[] = {
        {"second display unknown", kDriverExtended, 0x01000100, 0x01000900, 0, OVO_OPMODE_EXTENDED},
        {"single: the second is not looked at", kDriverSingle, 0x01000100, 0x01000900, 1, OVO_OPMODE_SINGLE},
        {"first display unknown", kDriverSingle, 0x01000900, 0, 0, OVO_OPMODE_SINGLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The driver claims a valid proposal in every case, so a 0 in the block comes from the
        // failed UID lookup.
        Answer<ProposedArrangementWire>(c.number, c.uid1, c.uid2, 1);
        OVO_PROPOSED_ARRANGEMENT_DATA block{};
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_PROPOSED_ARRANGEMENT, block), S_OK);
        EXPECT_EQ(block.header.ErrorOccured, 0);
        EXPECT_EQ(block.valid, c.valid);
        EXPECT_EQ(block.config.operatingMode, c.mode);
        // A single arrangement leaves the second path empty even where the answer carried a uid2.
        if (c.number == kDriverSingle) {
            EXPECT_EQ(block.config.paths[1].displayBit, 0u);
        }
    }
}

TEST_F(TwoMonitorsProposals, NothingProposedOrNoNumberTheServiceKnows) {
    // Not valid: the block keeps its arrangement, and says nothing is valid.
    Answer<ProposedArrangementWire>(kDriverExtended, 0x01000100, 0x01000200, 0);
    OVO_PROPOSED_ARRANGEMENT_DATA block{};
    // Both fields start with values the call could change, so the checks tell a cleared valid flag
    // from an untouched operating mode.
    block.valid = 1;
    block.config.operatingMode = OVO_OPMODE_CLONE;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_PROPOSED_ARRANGEMENT, block), S_OK);
    EXPECT_EQ(block.valid, 0u);
    EXPECT_EQ(block.config.operatingMode, OVO_OPMODE_CLONE);
    // With nothing proposed there is no UID to look up, so the display table isn't read again.
    EXPECT_EQ(machine->kmd.Count(driver::DisplayListWire::kCode), 0u);

    // valid is 1 this time, so it is the number 5 that makes the call fail. Unlike an unknown
    // display, an unknown number is a real error: E_FAIL with ErrorOccured set.
    Answer<ProposedArrangementWire>(5, 0x01000100, 0x01000200, 1);
    OVO_PROPOSED_ARRANGEMENT_DATA unknown{};
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_PROPOSED_ARRANGEMENT, unknown), E_FAIL);
    EXPECT_EQ(unknown.header.ErrorOccured, 1);
}

TEST_F(TwoMonitorsProposals, OneDisplayAloneInItsLargestMode) {
    OVO_PROPOSED_DISPLAY_ARRANGEMENT_DATA block{};
    // The caller names the display by its bit in path 0. The service turns 0x2 into UID 0x01000200
    // for the packet and the answer back into a bit for the block.
    block.config.paths[0].displayBit = 0x2;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_PROPOSED_DISPLAY_ARRANGEMENT, block), S_OK);
    const ProposedDisplayArrangementWire sent = SentPayload<ProposedDisplayArrangementWire>(machine->kmd);
    EXPECT_EQ(Packed(sent.uid1), 0x01000200u);
    // This request goes out with valid already 1, whereas the request without a display above
    // sends 0.
    EXPECT_EQ(Packed(sent.valid), 1u);
    EXPECT_EQ(block.valid, 1u);
    EXPECT_EQ(block.config.operatingMode, OVO_OPMODE_SINGLE);
    EXPECT_EQ(block.config.paths[0].displayBit, 0x2u);
    EXPECT_NE(block.config.paths[0].width, 0);

    OVO_PROPOSED_DISPLAY_ARRANGEMENT_DATA unknown{};
    // No display has bit 0x80000, so there is no UID to send and the call fails instead of
    // returning an invalid proposal.
    unknown.config.paths[0].displayBit = 0x80000;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_PROPOSED_DISPLAY_ARRANGEMENT, unknown), E_FAIL);
    EXPECT_EQ(unknown.header.ErrorOccured, 1);
}

// Here the caller's block is input as well as output: operating mode, display bits and modes are
// translated into the packet, and the driver's completed arrangement replaces them in the same
// block.
TEST_F(TwoMonitorsProposals, CompletionOfTheCallersArrangement) {
    OVO_COMPLETE_PROPOSED_ARRANGEMENT_DATA block{};
    block.config.operatingMode = OVO_OPMODE_CLONE;
    block.config.paths[0].displayBit = 0x1;
    block.config.paths[0].width = 1024;
    block.config.paths[0].height = 768;
    block.config.paths[0].colorDepth = 32;
    block.config.paths[0].refreshRate = 60;
    // The second path gets a display but no mode. Its width stays 0 until the driver fills it in,
    // which the check on paths[1].width relies on.
    block.config.paths[1].displayBit = 0x2;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_COMPLETE_PROPOSED_ARRANGEMENT, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    const CompleteArrangementWire sent = SentPayload<CompleteArrangementWire>(machine->kmd);
    EXPECT_EQ(Packed(sent.driverNumber), kDriverClone);
    EXPECT_EQ(Packed(sent.uid1), 0x01000100u);
    EXPECT_EQ(Packed(sent.uid2), 0x01000200u);
    EXPECT_EQ(Packed(sent.mode1.width), 1024);
    EXPECT_EQ(Packed(sent.mode1.colorDepth), 32);
    EXPECT_EQ(Packed(sent.requestKind), 0u);
    EXPECT_EQ(block.valid, 1u);
    EXPECT_EQ(block.config.operatingMode, OVO_OPMODE_CLONE);
    EXPECT_NE(block.config.paths[1].width, 0) << "the driver completed the second display's mode";

    // The second kind of request goes as its own escape.
    block.secondRequestKind = 1;
    // Without this the first request would still be in the log and the count of 0 for its code
    // would fail.
    machine->kmd.log.clear();
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_COMPLETE_PROPOSED_ARRANGEMENT, block), S_OK);
    EXPECT_EQ(machine->kmd.Count(CompleteArrangementWire::kCode), 0u);
    EXPECT_EQ(Packed(SentPayload<CompleteArrangementSecondKindWire>(machine->kmd).requestKind), 1u);
}

TEST_F(TwoMonitorsProposals, CompletionRefusesWhatItCannotSend) {
    struct Case {
        const char* what;
        std::uint32_t mode;
        std::uint32_t secondBit;
    };
    // Each case breaks one translation: mode 0x0003 has no driver number, and bit 0x80000 has no
    // UID although its mode is fine.
    for (const Case c : {Case{"no driver number", 0x0003, 0x2}, Case{"a display without UID", OVO_OPMODE_EXTENDED, 0x80000}}) {
        SCOPED_TRACE(c.what);
        OVO_COMPLETE_PROPOSED_ARRANGEMENT_DATA block{};
        block.config.operatingMode = c.mode;
        block.config.paths[0].displayBit = 0x1;
        block.config.paths[1].displayBit = c.secondBit;
        EXPECT_EQ(GetBlock(driver.p, OVO_GUID_COMPLETE_PROPOSED_ARRANGEMENT, block), E_FAIL);
        EXPECT_EQ(block.header.ErrorOccured, 1);
    }
    // Counted once after both cases: each was refused before any escape went out.
    EXPECT_EQ(machine->kmd.Count(CompleteArrangementWire::kCode), 0u);
}

TEST_F(TwoMonitorsProposals, PanelValueWithoutAPanelAsksNothing) {
    OVO_PANEL_STATE_DATA block{};
    block.request = OVO_PANEL_REQUEST_VALUE;
    // A marker that has to survive: without a panel the call succeeds, sends nothing and leaves
    // value as the caller set it.
    block.value = 0x5A5A;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_PANEL_STATE, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(block.value, 0x5A5Au);
    EXPECT_EQ(machine->kmd.Count(DisplayInformationWire::kCode), 0u);

    OVO_PANEL_STATE_DATA other{};
    // A request outside the known ones fails, even on a machine where the value request succeeds
    // for want of a panel.
    other.request = 3;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_PANEL_STATE, other), E_FAIL);
}

TEST_F(TwoMonitorsProposals, PanelResetWithoutAPanelFails) {
    OVO_PANEL_STATE_DATA block{};
    block.wantedMode.width = 1280;
    block.wantedMode.height = 1024;
    block.wantedMode.refreshRate = 60;
    block.wantedMode.colorDepth = 32;
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_PANEL_STATE, block), E_FAIL);
    // The list of changes holds trial calls as well as real settings, so an empty one shows that
    // the mode wasn't even tested.
    EXPECT_TRUE(machine->simDisplayDevices().changes.empty());
}

// The laptop's panel (bit 0x1000) alone at 1920 x 1080, 60 Hz, 32 bits.
class LaptopPanelState : public DriverTestOn {
protected:
    LaptopPanelState() : DriverTestOn("laptop") {}
};

TEST_F(LaptopPanelState, StateAndValue) {
    machine->driverModel.modeLists.panelState = 1;
    machine->driverModel.modeLists.panelValue = 77;
    // Width, height, depth, refresh rate. It differs from the 1920 x 1080 in force, so the reply
    // can't be mistaken for the current mode.
    machine->driverModel.modeLists.panelMode = {1366, 768, 32, 60};
    OVO_PANEL_STATE_DATA state{};
    state.request = OVO_PANEL_REQUEST_STATE;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_PANEL_STATE, state), S_OK);
    EXPECT_EQ(Packed(SentPayload<DisplayInformationWire>(machine->kmd).selector), 0u);
    EXPECT_EQ(state.state, 1u);
    // Reply words 16, 18, 22, 20.
    EXPECT_EQ(state.stateMode[0], 1366);
    EXPECT_EQ(state.stateMode[1], 768);
    // The block puts the refresh rate before the depth, the other way round from panelMode, hence
    // 60 at index 2 and 32 at index 3.
    EXPECT_EQ(state.stateMode[2], 60);
    EXPECT_EQ(state.stateMode[3], 32);

    // Leaves only the second request in the log, so the selector checked next can't be that of the
    // first.
    machine->kmd.log.clear();
    OVO_PANEL_STATE_DATA value{};
    value.request = OVO_PANEL_REQUEST_VALUE;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_PANEL_STATE, value), S_OK);
    EXPECT_EQ(Packed(SentPayload<DisplayInformationWire>(machine->kmd).selector), 1u) << "the panel alone on path 0";
    EXPECT_EQ(value.value, 77u);

    // From here the simulated driver refuses its calls. The failure must reach both the return
    // value and the block's flag.
    machine->kmd.failEverything = true;
    OVO_PANEL_STATE_DATA failed{};
    failed.request = OVO_PANEL_REQUEST_STATE;
    EXPECT_TRUE(FAILED(GetBlock(driver.p, OVO_GUID_PANEL_STATE, failed)));
    EXPECT_EQ(failed.header.ErrorOccured, 1);
}

// Asking for the mode already in force takes a detour: test and set at the other depth, then test
// and set at the wanted one. For 32 bits the four calls carry 16, 16, 32, 32; for 16 bits they
// carry 32, 32, 16, 16.
TEST_F(LaptopPanelState, ResetToTheModeInForceGoesThroughTheOtherDepth) {
    struct Case {
        const char* what;
        std::uint16_t depth;
        std::vector<std::uint32_t> depths;  // of the settings made, test and set each
    };
    for (const Case& c : {Case{"32 bits", 32, {16, 16, 32, 32}}, Case{"16 bits", 16, {32, 32, 16, 16}}}) {
        SCOPED_TRACE(c.what);
        auto& device = *machine->driverModel.displayDevices[0].current;
        // Puts the display at the depth about to be asked for, so that the wanted mode equals the
        // current one in both cases.
        device.bitsPerPel = c.depth;
        machine->simDisplayDevices().changes.clear();
        OVO_PANEL_STATE_DATA block{};
        block.wantedMode.width = 1920;
        block.wantedMode.height = 1080;
        block.wantedMode.refreshRate = 60;
        block.wantedMode.colorDepth = c.depth;
        ASSERT_EQ(PutBlock(driver.p, OVO_GUID_PANEL_STATE, block), S_OK);
        EXPECT_EQ(block.currentMode.width, 1920);
        EXPECT_EQ(block.currentMode.colorDepth, c.depth);
        const auto& changes = machine->simDisplayDevices().changes;
        ASSERT_EQ(changes.size(), c.depths.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i].device, "\\\\.\\DISPLAY1");
            ASSERT_TRUE(changes[i].mode);
            EXPECT_EQ(changes[i].mode->fields, 0x5C0000u);
            EXPECT_EQ(changes[i].mode->bitsPerPel, c.depths[i]);
            EXPECT_EQ(changes[i].mode->width, 1920u);
            // Calls come in pairs, a trial at even indexes and the setting itself at odd ones:
            // index 2 tests the final depth and index 3 sets it.
            EXPECT_EQ(changes[i].flags, i % 2 == 0 ? platform::kCdsTest : 0x40000001u);
        }
        EXPECT_EQ(machine->driverModel.displayDevices[0].current->bitsPerPel, c.depth);
    }
}

TEST_F(LaptopPanelState, ResetToAnotherModeOrTheDisplaysOwn) {
    OVO_PANEL_STATE_DATA block{};
    block.wantedMode.width = 1366;
    block.wantedMode.height = 768;
    block.wantedMode.refreshRate = 60;
    block.wantedMode.colorDepth = 32;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_PANEL_STATE, block), S_OK);
    // A mode other than the current one needs no detour through another depth, so there are two
    // calls instead of four.
    EXPECT_EQ(machine->simDisplayDevices().changes.size(), 2u) << "a test and one setting";
    EXPECT_EQ(machine->driverModel.displayDevices[0].current->width, 1366u);

    // The mode the display information asks for, at 32 bits.
    machine->driverModel.displays[0].capability.mode = {900, 1600, 60};
    machine->simDisplayDevices().changes.clear();
    OVO_PANEL_STATE_DATA own{};
    // wantedMode is left at zero: with this request the service picks the mode and writes it back
    // into the block.
    own.request = OVO_PANEL_REQUEST_DISPLAY_MODE;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_PANEL_STATE, own), S_OK);
    // The display's own mode lists height before width, so {900, 1600, 60} comes back as 1600 x
    // 900. The depth isn't part of it and is filled in as 32.
    EXPECT_EQ(own.wantedMode.width, 1600);
    EXPECT_EQ(own.wantedMode.height, 900);
    EXPECT_EQ(own.wantedMode.colorDepth, 32);
    EXPECT_EQ(machine->driverModel.displayDevices[0].current->width, 1600u);
}

}  // namespace
}  // namespace kelp::features
