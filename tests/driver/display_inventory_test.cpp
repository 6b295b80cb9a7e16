#include "driver/display_inventory.h"

#include "driver/translation_table.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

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

json Device(const std::string& name, int adapter, std::uint32_t flags, bool hasMode = true) {
    json d = {{"name", "\\\\.\\" + name}, {"adapter", adapter}, {"stateFlags", flags}};
    d["mode"] = hasMode ? json{{"width", 1024}, {"height", 768}, {"bits", 32}, {"frequency", 60}} : json();
    return d;
}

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
        machine = sim::Machine::FromJson(description);
        process = std::make_unique<driver::ProcessState>();
        const HRESULT hr = service::CreateDriverObject(*machine, *process, nullptr, IID_IOVODriver, driver.out());
        ASSERT_EQ(hr, S_OK);
    }
    config::Context ctx() { return static_cast<service::COVODriver*>(driver.p)->context(); }
    std::vector<std::string> Slots() { return Filled(DisplayDeviceList(ctx())); }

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
        const std::string first = c.slots.empty() ? std::string(kUninitializedDevice) : "\\\\.\\" + c.slots[0];
        EXPECT_EQ(ctx().object().currentDeviceName, first) << c.what;
    }
}

TEST_F(DisplayInventoryTest, DeviceIdWithoutVendorIsSkippedInTheFirstPass) {
    json devices = json::array({Device("DISPLAY1", 0, kPrimary), Device("DISPLAY2", 0, kAttached)});
    devices[1]["deviceId"] = "ROOT\\BASICDISPLAY";
    Build(devices);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"DISPLAY1"}));

    devices[0]["deviceId"] = "PCI\\VEN_7A5";  // too short a vendor: no own display either
    Build(devices);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"DISPLAY1", "DISPLAY2"}));
    EXPECT_EQ(ctx().object().adapterKind, kAdapterNone);
}

TEST_F(DisplayInventoryTest, SwitchableFlagOutlivesTheSecondVendorPrimary) {
    Build(json::array({Device("DISPLAY1", 1, kPrimary), Device("DISPLAY2", 0, 0, false)}));
    RefreshDisplayInventory(ctx());
    ASSERT_EQ(ctx().object().switchableGraphics, 1u);
    auto& devices = machine->driverModel.displayDevices;
    devices[0].stateFlags = 0;
    devices[1].stateFlags = kPrimary;
    devices[1].current = devices[1].modes.empty() ? platform::DisplayMode{} : devices[1].modes[0];
    RefreshDisplayInventory(ctx());
    EXPECT_EQ(ctx().object().adapterKind, kAdapterOwn);
    EXPECT_EQ(ctx().object().switchableGraphics, 1u);
}

TEST(VendorOfDeviceId, TakesFourCharactersAfterVen) {
    EXPECT_EQ(VendorOfDeviceId("PCI\\VEN_7A5C&DEV_0001"), "7A5C");
    EXPECT_EQ(VendorOfDeviceId("PCI\\VEN_10DE"), "10DE");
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
    const json parameters = json::array({{{"name", "Display1_DisplayFlags"}, {"value", "0xABCD1234"}},
                                         {{"name", "Display2_UID1"}, {"value", "0x01000100"}},
                                         {{"name", "Display2_Monitor1000100"}, {"value", "0x00070000"}}});
    Build(devices, parameters);
    const auto& model = machine->driverModel;
    const auto value = [&model](const char* name) {
        const sim::SimParameter* p = model.FindParameter(name);
        return p != nullptr ? p->value : 0xFFFFFFFFu;
    };
    EXPECT_EQ(value("Display1_DisplaySize"), 0x04380780u);
    EXPECT_EQ(value("Display1_DisplayFlags"), 0xABCD203Cu) << "bits 16-31 are kept";
    EXPECT_EQ(value("TVDisplay_DisplaySize"), (480u << 16) | 720u);
    EXPECT_EQ(value("TVDisplay_DisplayFlags"), 0x0000203Cu) << "a frequency of 0 is written as 60";
    EXPECT_EQ(value("Display2_DisplaySize"), (1024u << 16) | 1280u);
    EXPECT_EQ(model.FindParameter("Display2_DisplayFlags"), nullptr) << "the second display's flags are per monitor";

    // Once the second display's record is known, its monitor's flags follow.
    LoadDisplayUidRecord(ctx(), 2);
    ASSERT_EQ(FirstDisplayUid(ctx(), 2), 0x01000100u);
    SyncDisplaySettings(ctx());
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
    EXPECT_NE(model.FindParameter("Display2_DisplaySize"), nullptr);
    EXPECT_EQ(model.FindParameter("TVDisplay_DisplaySize"), nullptr);

    // A device without a current mode writes nothing for its slot.
    Build(json::array({Device("DISPLAY1", 0, kPrimary), Device("DISPLAY2", 0, 0, false)}));
    ASSERT_EQ(Slots(), (std::vector<std::string>{"DISPLAY1", "DISPLAY2"}));
    EXPECT_NE(machine->driverModel.FindParameter("Display1_DisplaySize"), nullptr);
    EXPECT_EQ(machine->driverModel.FindParameter("Display2_DisplaySize"), nullptr);
}

}  // namespace
}  // namespace kelp::driver
