/*
 * These tests check how the display inventory orders devices into slots, picks the adapter kind
 * and writes display settings back as driver parameters. Build makes a simulated machine from JSON
 * and creates a driver object on it, which already fills the inventory; tests then alter the
 * machine's devices or parameters and refresh again. Fixed cases pin down single rules, while a
 * randomized test compares the refresh with PlainRefresh, a direct model of the same ordering. The
 * switchable-graphics flag is state that survives a refresh, so tests that reuse a machine must
 * take it into account.
 */
#include "driver/display_inventory.h"

#include "driver/translation_table.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace kelp::driver {
namespace {

using nlohmann::json;
using testing::ComPtr;

constexpr std::uint32_t kAttached = 0x1;
constexpr std::uint32_t kPrimary = 0x5;  // attached and primary

// Adapters: 0 the maker's, 1 vendor 1002, 2 vendor 10DE.
json Adapters() {
    return json::array({{{"vendor", "7A5C"}, {"device", "0001"}},
                        {{"vendor", "1002"}, {"device", "6000"}, {"present", false}},
                        {{"vendor", "10DE"}, {"device", "0A00"}, {"present", false}}});
}

// The adapter argument is an index into the Adapters() list. Without a mode the field becomes JSON
// null, which stands for a device that has no current mode.
json Device(const std::string& name, int adapter, std::uint32_t flags, bool hasMode = true) {
    json d = {{"name", "\\\\.\\" + name}, {"adapter", adapter}, {"stateFlags", flags}};
    d["mode"] = hasMode ? json{{"width", 1024}, {"height", 768}, {"bits", 32}, {"frequency", 60}} : json();
    return d;
}

// Empty slots are dropped wherever they occur, so the result shows the order of the devices but
// not a gap between them. The randomized test compares the whole array instead.
std::vector<std::string> Filled(const std::array<std::string, kDisplayDeviceSlots>& slots) {
    std::vector<std::string> names;
    for (const std::string& name : slots) {
        if (name != kUninitializedDevice) names.push_back(name.substr(4));  // without "\\.\"
    }
    return names;
}

class DisplayInventoryTest : public ::testing::Test {
protected:
    // A fresh machine with these display devices and the default machine's
    // two driver displays.
    void Build(const json& devices, const json& parameters = json::array()) {
        json description = {{"name", "inventory"},
                            {"adapters", Adapters()},
                            {"displayDevices", devices},
                            {"driver",
                             {{"displays", json::array({{{"uid", "0x01000100"}, {"device", 0}},
                                                        {{"uid", "0x02000200"}, {"device", 1}}})},
                              {"parameters", parameters}}}};
        // Each machine gets a process of its own, as a fresh start would.
        driver.Reset();
        // The old driver object is released before these assignments because they destroy the
        // machine and process it was created with.
        machine = sim::Machine::FromJson(description);
        process = std::make_unique<driver::ProcessState>();
        const HRESULT hr = service::CreateDriverObject(*machine, *process, nullptr, IID_IOVODriver, driver.out());
        ASSERT_EQ(hr, S_OK);
    }
    config::Context ctx() { return static_cast<service::COVODriver*>(driver.p)->context(); }
    std::vector<std::string> Slots() { return Filled(DisplayDeviceList(ctx())); }

    // Members are destroyed in reverse order of declaration. Keeping the driver last releases the
    // object before the process and machine it was created with.
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<driver::ProcessState> process;
    ComPtr<IOVODriver> driver;
};

TEST_F(DisplayInventoryTest, OrdersDevicesAndPicksTheAdapterKind) {
    struct Case {
        const char* what;
        json devices;
        std::vector<std::string> slots;
        std::uint32_t kind;
        std::uint32_t switchable;
    };
    const Case cases[] = {
        {"own adapter, the second device primary",
         json::array({Device("DISPLAY1", 0, kAttached), Device("DISPLAY2", 0, kPrimary)}),
         {"DISPLAY2", "DISPLAY1"}, kAdapterOwn, 0},
        {"own adapter not on the desktop, primary on 10DE",
         json::array({Device("DISPLAY1", 0, 0, false), Device("DISPLAY2", 2, kPrimary)}),
         {"DISPLAY2", "DISPLAY1"}, kAdapterThirdVendor, 0},
        {"primary on 1002",
         json::array({Device("DISPLAY1", 1, kPrimary), Device("DISPLAY2", 0, 0, false)}),
         {"DISPLAY1", "DISPLAY2"}, kAdapterSecondVendor, 1},
        {"other vendors only count in the second pass",
         json::array({Device("DISPLAY1", 1, kAttached), Device("DISPLAY2", 0, kPrimary), Device("DISPLAY3", 2, kAttached)}),
         {"DISPLAY2"}, kAdapterOwn, 0},
        {"[P, X, A, B] with X without a mode becomes [P, B, A, X]",
         json::array({Device("P", 0, kPrimary), Device("X", 0, 0, false), Device("A", 0, kAttached),
                      Device("B", 0, kAttached)}),
         {"P", "B", "A", "X"}, kAdapterOwn, 0},
        {"without a primary the last attached device ends in slot 0",
         json::array({Device("DISPLAY1", 0, 0, false), Device("DISPLAY2", 0, kAttached), Device("DISPLAY3", 0, kAttached)}),
         {"DISPLAY3", "DISPLAY2", "DISPLAY1"}, kAdapterOwn, 0},
        {"no devices", json::array(), {}, kAdapterNone, 0},
    };
    for (const Case& c : cases) {
        Build(c.devices);
        // Construction clears the switchable-graphics flag; the first Get's refresh sets it.
        RefreshDisplayInventory(ctx());
        EXPECT_EQ(Slots(), c.slots) << c.what;
        EXPECT_EQ(ctx().object().adapterKind, c.kind) << c.what;
        EXPECT_EQ(ctx().object().switchableGraphics, c.switchable) << c.what;
        // The current device must be the full name in slot 0, or the uninitialized marker when the
        // list is empty.
        const std::string first = c.slots.empty() ? std::string(kUninitializedDevice) : "\\\\.\\" + c.slots[0];
        EXPECT_EQ(ctx().object().currentDeviceName, first) << c.what;
    }
}

TEST_F(DisplayInventoryTest, DeviceIdWithoutVendorIsSkippedInTheFirstPass) {
    json devices = json::array({Device("DISPLAY1", 0, kPrimary), Device("DISPLAY2", 0, kAttached)});
    // This id has no VEN_ field, so the device cannot match the own vendor. DISPLAY1 does match
    // and is attached, which settles the kind, and the pass that takes in other vendors is not
    // run.
    devices[1]["deviceId"] = "ROOT\\BASICDISPLAY";
    Build(devices);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"DISPLAY1"}));

    devices[0]["deviceId"] = "PCI\\VEN_7A5";  // too short a vendor: no own display either
    Build(devices);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"DISPLAY1", "DISPLAY2"}));
    // The second pass looks at the primary's vendor, here "7A5", which is neither 1002 nor 10DE,
    // so no kind is chosen although both devices are listed.
    EXPECT_EQ(ctx().object().adapterKind, kAdapterNone);
}

TEST_F(DisplayInventoryTest, SwitchableFlagOutlivesTheSecondVendorPrimary) {
    Build(json::array({Device("DISPLAY1", 1, kPrimary), Device("DISPLAY2", 0, 0, false)}));
    RefreshDisplayInventory(ctx());
    ASSERT_EQ(ctx().object().switchableGraphics, 1u);
    auto& devices = machine->driverModel.displayDevices;
    // The primary role moves from the 1002 device to the own one. A refresh can set the flag but
    // does not clear it, so it stays 1 while the kind changes.
    devices[0].stateFlags = 0;
    devices[1].stateFlags = kPrimary;
    // This device was built without a mode. As the new primary it gets one, a default mode if its
    // list is empty.
    devices[1].current = devices[1].modes.empty() ? platform::DisplayMode{} : devices[1].modes[0];
    RefreshDisplayInventory(ctx());
    EXPECT_EQ(ctx().object().adapterKind, kAdapterOwn);
    EXPECT_EQ(ctx().object().switchableGraphics, 1u);
}

// The refresh as written down, step by step, asking every slot as it goes:
// what the service's refresh, which asks only what can move a device, must
// agree with on any list of devices.
struct ListedDevice {
    std::string name;
    std::string deviceId;
    std::uint32_t flags = 0;
    bool hasMode = false;
};

struct PlainInventory {
    // Slot 0 is the current device. The kind uses the numbers of adapterKind: 0 none, 1 own, 2 for
    // vendor 1002, 3 for 10DE.
    std::array<std::string, kDisplayDeviceSlots> slots;
    std::uint32_t kind = 0;
    bool switchable = false;
};

// Works in four steps: collect the own vendor's devices; if none of them is attached, start over
// with devices of any vendor; bring an attached device into slot 0; then move devices with a mode
// ahead of those without. Later steps read what earlier ones left, so their order matters.
PlainInventory PlainRefresh(const std::vector<ListedDevice>& devices) {
    const auto vendorOf = [](const std::string& id) -> std::optional<std::string> {
        const std::size_t at = id.find("VEN_");
        // At least three characters must follow VEN_, and substr takes up to four. "PCI\VEN_7A5"
        // has 11 characters with the field at 4, so 4 + 4 + 3 = 11 just passes and yields "7A5";
        // one character less yields nothing.
        if (at == std::string::npos || id.size() < at + 4 + 3) return std::nullopt;
        return id.substr(at + 4, 4);
    };
    const auto query = [&](const std::string& name) {
        for (const ListedDevice& d : devices) {
            if (d.name == name) return d.hasMode;
        }
        // A name that is not listed has no mode. That covers the uninitialized marker, so empty
        // slots sort behind devices with a mode.
        return false;
    };
    PlainInventory out;
    std::array<int, kDisplayDeviceSlots> attached{};
    std::size_t filled = 0;
    const auto reset = [&] {
        out.slots.fill(kUninitializedDevice);
        attached.fill(0);
        filled = 0;
    };
    // The caller must make sure a slot is free: filled is used as an index without a check here.
    const auto place = [&](const ListedDevice& d) {
        if ((d.flags & 1) != 0) {
            // An attached primary takes slot 0 and the device there moves to the next free slot,
            // without shifting the rest: [A, B] plus P becomes [P, B, A]. The primary bit without
            // the attached bit has no effect on placement.
            if ((d.flags & 4) != 0 && filled > 0) {
                out.slots[filled] = out.slots[0];
                attached[filled] = attached[0];
                out.slots[0] = d.name;
                attached[0] = 1;
            } else {
                out.slots[filled] = d.name;
                attached[filled] = 1;
            }
        } else {
            out.slots[filled] = d.name;
            attached[filled] = 0;
        }
        ++filled;
    };
    reset();
    for (std::size_t i = 0; i < devices.size() && filled < kDisplayDeviceSlots; ++i) {
        const std::optional<std::string> vendor = vendorOf(devices[i].deviceId);
        if (!vendor || *vendor != "7A5C") continue;
        // One attached device of the own vendor is enough to settle the kind. Unattached ones
        // still take a slot but leave it open.
        if ((devices[i].flags & 1) != 0) out.kind = 1;
        place(devices[i]);
    }
    if (out.kind != 1) {
        // The first pass may have placed unattached own devices. They are discarded, since this
        // pass goes through the whole list again and would otherwise place them twice.
        reset();
        for (std::size_t i = 0; i < devices.size() && filled < kDisplayDeviceSlots; ++i) {
            place(devices[i]);
            // Here the primary bit counts even without the attached bit. With several such devices
            // the last known vendor sets the kind, while switchable stays true once set: 1002
            // followed by 10DE gives kind 3 and switchable true.
            if ((devices[i].flags & 4) == 0) continue;
            const std::optional<std::string> vendor = vendorOf(devices[i].deviceId);
            if (vendor == "1002") {
                out.kind = 2;
                out.switchable = true;
            } else if (vendor == "10DE") {
                out.kind = 3;
            }
        }
    }
    // The attached array is not swapped along, so each attached index trades with slot 0 in turn
    // and the last one stays there. [D1, D2, D3] with D2 and D3 attached becomes [D2, D1, D3],
    // then [D3, D1, D2].
    if (attached[0] == 0) {
        for (std::size_t i = 1; i < kDisplayDeviceSlots; ++i) {
            if (attached[i] == 1) std::swap(out.slots[0], out.slots[i]);
        }
    }
    if (filled > 0) {
        // Slot 0 is left out, so the current device keeps its place even when it has no mode.
        for (std::size_t k = 1; k < kDisplayDeviceSlots; ++k) {
            if (query(out.slots[k]) || k >= kDisplayDeviceSlots - 1) continue;
            // The inner loop does not stop at the first match, which affects the order. For [P, X,
            // A, B] with X lacking a mode, k = 1 gives [P, A, X, B], then [P, B, X, A]; k = 2 then
            // gives [P, B, A, X].
            for (std::size_t j = k + 1; j < kDisplayDeviceSlots; ++j) {
                if (query(out.slots[j])) std::swap(out.slots[k], out.slots[j]);
            }
        }
    }
    return out;
}

TEST_F(DisplayInventoryTest, RefreshOrdersEveryDeviceListAsTheAlgorithmDoes) {
    Build(json::array());
    // A fixed seed makes the generator's sequence repeatable, so a failing round number can be run
    // again with the same standard library.
    std::mt19937 random(20240611);
    const std::vector<std::string> ids = {"PCI\\VEN_7A5C&DEV_0001", "PCI\\VEN_1002&DEV_6000", "PCI\\VEN_10DE&DEV_0A00",
                                          "ROOT\\BASICDISPLAY", "PCI\\VEN_7A5"};
    // The last choice is primary without attached, a combination the two passes treat differently
    // from a real primary.
    const std::uint32_t flagChoices[] = {0, kAttached, kPrimary, 0x4};
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        // Up to twelve devices, more than the slots hold, under shuffled names.
        const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 12)(random);
        // The numbers 1 to count are each used once. Names must be unique because both the mode
        // lookup in PlainRefresh and the query counts go by name.
        std::vector<int> numbers(count);
        std::iota(numbers.begin(), numbers.end(), 1);
        std::shuffle(numbers.begin(), numbers.end(), random);
        std::vector<ListedDevice> listed;
        auto& devices = machine->driverModel.displayDevices;
        // The list is replaced on the same machine instead of calling Build, so one driver object
        // goes through all the rounds.
        devices.clear();
        for (std::size_t i = 0; i < count; ++i) {
            ListedDevice d;
            d.name = "\\\\.\\DISPLAY" + std::to_string(numbers[i]);
            d.deviceId = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(random)];
            d.flags = flagChoices[std::uniform_int_distribution<std::size_t>(0, 3)(random)];
            d.hasMode = std::bernoulli_distribution(0.6)(random);
            sim::SimDisplayDevice device;
            device.name = d.name;
            device.stateFlags = d.flags;
            device.deviceId = d.deviceId;
            // Having a mode is what counts for the order; its contents play no part.
            if (d.hasMode) device.current = platform::DisplayMode{};
            devices.push_back(device);
            listed.push_back(d);
        }
        // The refresh does not clear this flag, so a round with a 1002 primary would carry over
        // into the next, whereas PlainRefresh starts from false.
        ctx().object().switchableGraphics = 0;
        machine->simDisplayDevices().currentModeQueries.clear();
        RefreshDisplayInventory(ctx());

        const PlainInventory plain = PlainRefresh(listed);
        ASSERT_EQ(DisplayDeviceList(ctx()), plain.slots);
        ASSERT_EQ(ctx().object().adapterKind, plain.kind);
        ASSERT_EQ(ctx().object().switchableGraphics != 0, plain.switchable);
        ASSERT_EQ(ctx().object().currentDeviceName, plain.slots[0]);
        // Only devices are asked, each at most once.
        for (const auto& [name, times] : machine->simDisplayDevices().currentModeQueries) {
            ASSERT_NE(name, kUninitializedDevice);
            ASSERT_EQ(times, 1u) << name;
        }
    }
}

// What a Get costs on the shipped default machine: its two displays both have
// a mode, so the order is settled without asking either.
TEST_F(DisplayInventoryTest, TwoDisplaysWithModesAreNotAsked) {
    Build(json::array({Device("DISPLAY1", 0, kPrimary), Device("DISPLAY2", 0, kAttached)}));
    // Queries made while the object was constructed are dropped, so that what is counted belongs
    // to the refresh below.
    machine->simDisplayDevices().currentModeQueries.clear();
    RefreshDisplayInventory(ctx());
    EXPECT_EQ(Slots(), (std::vector<std::string>{"DISPLAY1", "DISPLAY2"}));
    EXPECT_TRUE(machine->simDisplayDevices().currentModeQueries.empty());
}

TEST(VendorOfDeviceId, TakesFourCharactersAfterVen) {
    EXPECT_EQ(VendorOfDeviceId("PCI\\VEN_7A5C&DEV_0001"), "7A5C");
    EXPECT_EQ(VendorOfDeviceId("PCI\\VEN_10DE"), "10DE");
    // Three characters are accepted and returned as they are, two give an empty string.
    // PlainRefresh draws the line at the same length.
    EXPECT_EQ(VendorOfDeviceId("PCI\\VEN_7A5"), "7A5");
    EXPECT_EQ(VendorOfDeviceId("PCI\\VEN_7A"), "");
    EXPECT_EQ(VendorOfDeviceId("PCI\\ven_7a5c"), "") << "the field name is matched exactly";
    EXPECT_EQ(VendorOfDeviceId(""), "");
}

TEST_F(DisplayInventoryTest, DisplayDeviceModeDecidesAboutTheTvRecord) {
    const json parameters = json::array({{{"name", "TVDisplay_UID1"}, {"value", "0x02000200"}},
                                         {{"name", "DisplayDeviceMode"}, {"value", 8}}});
    Build(json::array({Device("DISPLAY1", 0, kPrimary), Device("DISPLAY2", 0, kAttached)}), parameters);
    EXPECT_EQ(DisplayDeviceMode(ctx()), 8u);
    EXPECT_EQ(FirstDisplayUid(ctx(), 3), 0x02000200u) << "mode 8 loads the TV record";

    machine->driverModel.SetParameter("DisplayDeviceMode", 5);
    // Clearing the stored UID makes the next check meaningful: if mode 5 read the parameter again,
    // the old UID would be gone.
    machine->driverModel.SetParameter("TVDisplay_UID1", 0);
    RefreshDisplayInventory(ctx());
    EXPECT_EQ(FirstDisplayUid(ctx(), 3), 0x02000200u) << "mode 5 leaves it";

    machine->driverModel.SetParameter("DisplayDeviceMode", 0);
    RefreshDisplayInventory(ctx());
    EXPECT_EQ(DisplayUidCount(ctx(), 3), 0u) << "mode 0 clears it";

    // A failed read keeps the last mode.
    machine->driverModel.parameters.erase({0, "DisplayDeviceMode"});
    RefreshDisplayInventory(ctx());
    EXPECT_EQ(DisplayDeviceMode(ctx()), 0u);
    SetDisplayDeviceMode(ctx(), 8);
    RefreshDisplayInventory(ctx());
    EXPECT_EQ(DisplayDeviceMode(ctx()), 8u);
}

TEST_F(DisplayInventoryTest, RefreshBuildsAnEmptyTableOnly) {
    Build(json::array({Device("DISPLAY1", 0, kPrimary)}));
    EXPECT_TRUE(IsTranslationTablePopulated(ctx()));
    // Construction has already populated the table. With the log emptied, an escape 29 could come
    // only from the refresh below.
    machine->kmd.log.clear();
    RefreshDisplayInventory(ctx());
    EXPECT_EQ(machine->kmd.Count(29), 0u);
}

// The construction's synchronisation of the first three devices' modes.
TEST_F(DisplayInventoryTest, SyncWritesSizeDepthAndRate) {
    json devices = json::array({Device("DISPLAY1", 0, kPrimary), Device("DISPLAY2", 0, kAttached),
                                Device("DISPLAY3", 0, kAttached), Device("DISPLAY4", 0, kAttached)});
    devices[0]["mode"] = {{"width", 1920}, {"height", 1080}, {"bits", 32}, {"frequency", 60}};
    devices[1]["mode"] = {{"width", 1280}, {"height", 1024}, {"bits", 16}, {"frequency", 75}};
    devices[2]["mode"] = {{"width", 720}, {"height", 480}, {"bits", 32}, {"frequency", 0}};
    // The old values have marked upper halves, 0xABCD and 0x0007, to show that a write replaces
    // just the lower 16 bits.
    const json parameters = json::array({{{"name", "Display1_DisplayFlags"}, {"value", "0xABCD1234"}},
                                         {{"name", "Display2_UID1"}, {"value", "0x01000100"}},
                                         {{"name", "Display2_Monitor1000100"}, {"value", "0x00070000"}}});
    Build(devices, parameters);
    const auto& model = machine->driverModel;
    const auto value = [&model](const char* name) {
        const sim::SimParameter* p = model.FindParameter(name);
        // A missing parameter reads as 0xFFFFFFFF, which differs from each value expected below
        // and from a stored 0.
        return p != nullptr ? p->value : 0xFFFFFFFFu;
    };
    // The height goes in the upper half and the width in the lower: 1080 is 0x0438 and 1920 is
    // 0x0780.
    EXPECT_EQ(value("Display1_DisplaySize"), 0x04380780u);
    // The low byte is the rate and the byte above it the depth: 60 is 0x3C and 32 bits is 0x20,
    // giving 0x203C.
    EXPECT_EQ(value("Display1_DisplayFlags"), 0xABCD203Cu) << "bits 16-31 are kept";
    // The third device is written under the TVDisplay names, not as a Display3.
    EXPECT_EQ(value("TVDisplay_DisplaySize"), (480u << 16) | 720u);
    EXPECT_EQ(value("TVDisplay_DisplayFlags"), 0x0000203Cu) << "a frequency of 0 is written as 60";
    EXPECT_EQ(value("Display2_DisplaySize"), (1024u << 16) | 1280u);
    EXPECT_EQ(model.FindParameter("Display2_DisplayFlags"), nullptr) << "the second display's flags are per monitor";

    // Once the second display's record is known, its monitor's flags follow.
    LoadDisplayUidRecord(ctx(), 2);
    ASSERT_EQ(FirstDisplayUid(ctx(), 2), 0x01000100u);
    SyncDisplaySettings(ctx());
    // 16 bits is 0x10 and 75 Hz is 0x4B, so the lower half becomes 0x104B under the kept 0x0007.
    EXPECT_EQ(value("Display2_Monitor1000100"), 0x0007104Bu);
    EXPECT_EQ(model.FindParameter("Display2_DisplayFlags"), nullptr);
}

TEST_F(DisplayInventoryTest, SyncSkipsDevicesWithoutModeOrSecondDisplayUid) {
    Build(json::array({Device("DISPLAY1", 0, kPrimary, true), Device("DISPLAY2", 0, kAttached)}));
    const auto& model = machine->driverModel;
    // No category 2 record: no per-monitor write, and no escape for a made-up UID.
    for (const auto& [key, p] : model.parameters) {
        EXPECT_EQ(key.second.find("Monitor"), std::string::npos) << key.second;
    }
    // The size does not depend on a UID, so it is written for the second device even though its
    // flags are not.
    EXPECT_NE(model.FindParameter("Display2_DisplaySize"), nullptr);
    EXPECT_EQ(model.FindParameter("TVDisplay_DisplaySize"), nullptr);

    // A device without a current mode writes nothing for its slot.
    Build(json::array({Device("DISPLAY1", 0, kPrimary), Device("DISPLAY2", 0, 0, false)}));
    // The order is checked first, because the parameter names below follow the slot: the device
    // without a mode has to be in slot 1 for Display2 to be its name.
    ASSERT_EQ(Slots(), (std::vector<std::string>{"DISPLAY1", "DISPLAY2"}));
    EXPECT_NE(machine->driverModel.FindParameter("Display1_DisplaySize"), nullptr);
    EXPECT_EQ(machine->driverModel.FindParameter("Display2_DisplaySize"), nullptr);
}

}  // namespace
}  // namespace kelp::driver
