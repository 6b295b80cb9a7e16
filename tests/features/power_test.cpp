// Graphics power and switchable graphics on a laptop beside a second vendor's
// adapter ("laptop-switchable"): the power-saving settings and their
// translation, the one message a change posts, the driver's power option, and
// the other adapter's configuration with its preconditions.
#include "features/power.h"

#include "driver/registry_keys.h"
#include "kelpdev/operations.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/byte_view.h"
#include "wire/power.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kelp::features {
namespace {

using driver::ByteView;
using testing::ComPtr;
using testing::GetBlock;
using testing::PutBlock;

constexpr std::uint32_t kPowerCode = PowerSettingsWire::kCode;

class PowerTest : public testing::DriverTest {
protected:
    PowerTest() : DriverTest("laptop-switchable") {}
    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        machine->kmd.log.clear();
    }
    void SetService(const char* name, std::uint32_t value) {
        machine->simRegistry().SetDword(std::string("HKEY_LOCAL_MACHINE\\") + driver::kServiceKey, name, value);
    }
    sim::SimPowerSet& Set(std::uint32_t source, std::uint32_t featureSet, std::uint32_t level) {
        return machine->driverModel.power.sets.at(sim::SimPowerKey{source, featureSet, level});
    }
    OVO_POWER_SAVING_SETTINGS_DATA Settings(std::uint32_t source, std::uint32_t featureSet, std::uint32_t level = 0) {
        OVO_POWER_SAVING_SETTINGS_DATA block{};
        block.source = source;
        block.featureSet = featureSet;
        block.level = level;
        return block;
    }
    std::size_t PowerMessages() {
        const std::uint32_t message = machine->simMessages().Registered(kPowerSettingsChangeMessage);
        std::size_t count = 0;
        for (const auto& sent : machine->simMessages().sent) {
            if (message != 0 && sent.message == message && sent.window == platform::kHwndBroadcast &&
                sent.wParam == 0 && sent.lParam == 0) {
                ++count;
            }
        }
        return count;
    }
    std::vector<std::uint8_t> Sent(std::size_t index = 0) {
        const auto sent = machine->kmd.Logged(kPowerCode);
        EXPECT_GT(sent.size(), index);
        return sent.size() > index ? sent[index]->in : std::vector<std::uint8_t>{};
    }

    ComPtr<IOVODriver> driver;
};

TEST_F(PowerTest, RefusesRequestsOutsideTheListsWithoutSending) {
    struct Case {
        const char* what;
        bool put;
        std::uint32_t source, featureSet, level;
        std::uint32_t setting1 = 0;
    };
    const Case cases[] = {
        {"source 0", false, 0, 1, 0},
        {"source 3", true, 3, 1, 0},
        {"feature set 2", false, OVO_POWER_MAINS, 2, 0},
        {"feature set 6", true, OVO_POWER_BATTERY, 6, 0},
        {"level 5", false, OVO_POWER_MAINS, 3, 5},
        {"level 0 on a put", true, OVO_POWER_MAINS, 3, 0},
        {"setting 1 above its limit", true, OVO_POWER_MAINS, 5, 0, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OVO_POWER_SAVING_SETTINGS_DATA block = Settings(c.source, c.featureSet, c.level);
        block.set5Limit1 = 100;
        block.set5Limit2 = 50;
        block.set5Setting1 = c.setting1;
        const HRESULT hr = c.put ? PutBlock(driver.p, OVO_GUID_POWER_SAVING_SETTINGS, block)
                                 : GetBlock(driver.p, OVO_GUID_POWER_SAVING_SETTINGS, block);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(block.header.ErrorOccured, 1);
        EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(machine->kmd.Count(kPowerCode), 0u);
    EXPECT_EQ(PowerMessages(), 0u);
}

TEST_F(PowerTest, FeatureSetThreeTranslatesItsLevels) {
    struct Case {
        std::uint32_t source, level;
        std::uint8_t sentCode;
        std::uint32_t answered;
    };
    // The current levels are codes 2 (mains) and 4 (battery).
    const Case cases[] = {
        {OVO_POWER_MAINS, 0, 0, 2},    {OVO_POWER_BATTERY, 0, 0, 3}, {OVO_POWER_MAINS, 2, 2, 2},
        {OVO_POWER_MAINS, 3, 4, 3},    {OVO_POWER_MAINS, 4, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "source " << c.source << " level " << c.level);
        machine->kmd.log.clear();
        OVO_POWER_SAVING_SETTINGS_DATA block = Settings(c.source, OVO_POWER_FEATURES_LEVEL, c.level);
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_POWER_SAVING_SETTINGS, block), S_OK);
        EXPECT_EQ(block.header.ErrorOccured, 0);
        EXPECT_EQ(block.level, c.answered);
        std::vector<std::uint8_t> in = Sent();
        const ByteView p(in.data(), in.size());
        EXPECT_EQ(p.u32(4), kPowerRead);
        EXPECT_EQ(p.u32(8), 3u);
        EXPECT_EQ(p.u8(12), c.sentCode);
        EXPECT_EQ(p.u32(92), c.source == OVO_POWER_MAINS ? 1u : 0u);
    }
}

TEST_F(PowerTest, ReadTranslatesFeatureBitsAndBoundsTheList) {
    // Driver bits 0x0008, 0x0002, 0x0020 and 0x0010 are the block's 0x001,
    // 0x008, 0x040 and 0x002; the list count is the driver's claim.
    sim::SimPowerSet& set = Set(features::kPowerPacketBattery, 1, 1);
    set.supported = 0x003A;
    set.enabled = 0x0022;
    set.list.assign(11, 7);
    set.listCount = 500;
    auto block = testing::FilledBlock<OVO_POWER_SAVING_SETTINGS_DATA>(0xEE);
    block.source = OVO_POWER_BATTERY;
    block.featureSet = OVO_POWER_FEATURES;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_POWER_SAVING_SETTINGS, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(block.supportedFeatures, 0x001u | 0x008u | 0x040u | 0x002u);
    EXPECT_EQ(block.enabledFeatures, 0x008u | 0x040u);
    EXPECT_EQ(block.value1, set.value1);
    EXPECT_EQ(block.value3, set.value3);
    EXPECT_EQ(block.value7, set.value7);
    EXPECT_EQ(block.value6, set.value6);
    EXPECT_EQ(block.listCount, 11u) << "no more than the packet holds";
    EXPECT_EQ(block.list[10], 7u);
    EXPECT_EQ(block.list[11], 0xEEEEEEEEu) << "the block past the packet's values is the caller's";
    EXPECT_EQ(block.set5Limit1, 0xEEEEEEEEu) << "other sets' fields are the caller's";
}

TEST_F(PowerTest, SetFiveReadsItsLimitsAndKeepsToThem) {
    OVO_POWER_SAVING_SETTINGS_DATA block = Settings(OVO_POWER_BATTERY, OVO_POWER_LIMITED);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_POWER_SAVING_SETTINGS, block), S_OK);
    EXPECT_EQ(block.set5Limit1, 100u);
    EXPECT_EQ(block.set5Limit2, 50u);
    EXPECT_EQ(block.set5Setting1, 80u);
    EXPECT_EQ(block.set5Further, 7u);

    block.set5Setting2 = 51;  // above limit 2
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_POWER_SAVING_SETTINGS, block), S_OK);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_PARAMETER);
    EXPECT_EQ(PowerMessages(), 0u);

    block.set5Setting1 = 100;  // at the limit
    block.set5Setting2 = 10;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_POWER_SAVING_SETTINGS, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(Set(features::kPowerPacketBattery, 5, 0).setting1, 100u);
    std::vector<std::uint8_t> in = Sent(1);
    const ByteView p(in.data(), in.size());
    EXPECT_EQ(p.u32(32), 100u) << "setting 1";
    EXPECT_EQ(p.u32(36), 10u) << "setting 2";
}

TEST_F(PowerTest, WriteRebuildsTheEnabledBitsAndPostsOneMessage) {
    OVO_POWER_SAVING_SETTINGS_DATA block = Settings(OVO_POWER_MAINS, OVO_POWER_FEATURES);
    block.enabledFeatures = 0x001 | 0x008 | 0x040;
    block.value1 = 33;
    block.value3 = 44;  // its feature is off: not sent
    block.value7 = 55;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_POWER_SAVING_SETTINGS, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(PowerMessages(), 1u);

    std::vector<std::uint8_t> in = Sent();
    const ByteView p(in.data(), in.size());
    EXPECT_EQ(p.u32(4), kPowerWrite);
    EXPECT_EQ(p.u8(12), 2) << "feature set 1 on mains";
    EXPECT_EQ(p.u16(16), 0x0008u | 0x0002u | 0x0020u);
    EXPECT_EQ(p.u16(22), 33u);
    EXPECT_EQ(p.u16(26), 0u);
    EXPECT_EQ(p.u32(80), 55u);
    EXPECT_EQ(p.u32(92), 1u);
}

TEST_F(PowerTest, AFailedOrUnfinishedWritePostsNothing) {
    struct Case {
        const char* what;
        std::function<void(sim::Machine&)> prepare;
    };
    const Case cases[] = {
        {"transport", [](sim::Machine& m) { m.kmd.FailEscape(kPowerCode); }},
        {"driver status", [](sim::Machine& m) {
             m.kmd.Inject(kPowerCode, sim::Injection{.runHandler = true, .custom = [](sim::KmdContext&, ByteView p) {
                                                         p.u32(88) = 0;
                                                         return true;
                                                     }});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(*machine);
        OVO_POWER_SAVING_SETTINGS_DATA block = Settings(OVO_POWER_BATTERY, OVO_POWER_LEVEL_BYTE);
        block.set4Setting = 1;
        EXPECT_EQ(PutBlock(driver.p, OVO_GUID_POWER_SAVING_SETTINGS, block), S_OK);
        EXPECT_EQ(block.header.ErrorOccured, 1);
        EXPECT_EQ(PowerMessages(), 0u);
        machine->kmd.ClearInjections();
    }
}

TEST_F(PowerTest, OtherAdapterRowsFailWhileAGraphicsSwitchIsUnderWay) {
    OVO_DISPLAY_CONFIG block{};
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_OTHER_ADAPTER_CONFIG, block), S_OK) << "the own adapter drives the desktop";
    EXPECT_EQ(block.operatingMode, OVO_OPMODE_SINGLE);
    EXPECT_EQ(block.paths[0].displayBit, 0x1000u);
    EXPECT_EQ(block.paths[0].right, 1920);
    EXPECT_EQ(block.rotation[0], OVO_ROTATION_NONE);
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_WRITE_OTHER_ADAPTER_CONFIG, block), S_OK);

    SetService("GPUSwitchInProgress", 1);
    machine->kmd.log.clear();
    OVO_GPU_SWITCH_STATE_DATA state{};
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_GPU_SWITCH_STATE, state), E_FAIL);
    EXPECT_EQ(state.switchInProgress, 1u);
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_OTHER_ADAPTER_CONFIG, block), E_FAIL);
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_WRITE_OTHER_ADAPTER_CONFIG, block), E_FAIL);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_OTHER_ADAPTER_CONFIG, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 0) << "the rows answer by their HRESULT";
    EXPECT_EQ(machine->kmd.Count(77) + machine->kmd.Count(78) + machine->kmd.Count(94), 0u);
}

TEST_F(PowerTest, OtherAdapterRowsKeepToTheirArrangementOfAdapters) {
    OVO_DISPLAY_CONFIG block{};
    // Reading for the other adapter wants that adapter on the desktop.
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_OTHER_ADAPTER_CONFIG, block), E_FAIL);
    // Without a second adapter nothing is written for one.
    SetService(driver::kAdapterTypeValue, 0);
    EXPECT_EQ(PutBlock(driver.p, OVO_GUID_WRITE_OTHER_ADAPTER_CONFIG, block), E_FAIL);
    EXPECT_EQ(machine->kmd.Count(77) + machine->kmd.Count(78), 0u);

    // The write names the displays the service knows.
    SetService(driver::kAdapterTypeValue, 1);
    block.operatingMode = OVO_OPMODE_SINGLE;
    block.paths[0].displayBit = 0x1000;
    block.paths[0].width = 1600;
    block.paths[0].height = 900;
    block.paths[0].left = -5;
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_WRITE_OTHER_ADAPTER_CONFIG, block), S_OK);
    const auto sent = machine->kmd.Logged(78);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::uint8_t> in = sent[0]->in;
    const ByteView p(in.data(), in.size());
    EXPECT_EQ(in.size(), 396u);
    EXPECT_EQ(p.u32(20), 0x04000100u);
    EXPECT_EQ(p.u16(44), 1600u);
    EXPECT_EQ(p.u32(200), static_cast<std::uint32_t>(-5)) << "left";
    EXPECT_EQ(p.u32(260), 0x04000100u) << "the translation table's first UID";
    EXPECT_EQ(p.u32(388), 1u);
    EXPECT_EQ(p.u32(392), 1u) << "one path";
}

// The other adapter's rectangles come from its driver: a left or top edge at
// the end of the range gives a right or bottom edge there too, not an
// overflow.
TEST_F(PowerTest, OtherAdapterEdgesBeyondTheRangeStopAtItsEnd) {
    machine->kmd.Inject(OtherAdapterConfigReadWire::kCode,
                        sim::Injection{.runHandler = true, .custom = [](sim::KmdContext&, driver::ByteView p) {
                            const std::size_t position = offsetof(OtherAdapterConfigWire, positions);
                            p.u32(position + offsetof(OtherAdapterPositionWire, left)) = 0x7FFFFFFF;
                            p.u32(position + offsetof(OtherAdapterPositionWire, top)) = 0x7FFF0000;
                            p.u16(offsetof(OtherAdapterConfigWire, paths) + offsetof(OtherAdapterPathWire, width)) = 0xFFFF;
                            return true;
                        }});
    OVO_DISPLAY_CONFIG block{};
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_OTHER_ADAPTER_CONFIG, block), S_OK);
    EXPECT_EQ(block.paths[0].left, 0x7FFFFFFF);
    EXPECT_EQ(block.paths[0].right, 0x7FFFFFFF);
    EXPECT_EQ(block.paths[0].top, 0x7FFF0000);
    EXPECT_EQ(block.paths[0].bottom, 0x7FFF0000 + static_cast<std::int32_t>(block.paths[0].height));
}

TEST_F(PowerTest, PowerOptionChoosesTheWriteByItsSelectors) {
    struct Case {
        std::uint32_t selector, modeFlag, operation;
    };
    for (const Case c : {Case{1, 1, 2}, Case{0, 1, 3}, Case{0, 0, 1}}) {
        machine->kmd.log.clear();
        OVO_DRIVER_POWER_OPTION_DATA block{};
        block.writeSelector = c.selector;
        block.modeFlag = c.modeFlag;
        block.optionValue = 9;
        block.optionSetting = 4;
        ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DRIVER_POWER_OPTION, block), S_OK);
        const auto sent = machine->kmd.Logged(82);
        ASSERT_EQ(sent.size(), 1u);
        std::vector<std::uint8_t> in = sent[0]->in;
        const ByteView p(in.data(), in.size());
        EXPECT_EQ(p.u32(4), c.operation);
        EXPECT_EQ(p.u32(8), c.operation == 1 ? 0u : 4u);
        EXPECT_EQ(p.u32(12), 9u);
    }
    OVO_DRIVER_POWER_OPTION_DATA read{};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_POWER_OPTION, read), S_OK);
    EXPECT_EQ(read.optionValue, 9u);
    EXPECT_EQ(read.optionSetting, 4u);

    // Families from 20 on have no such option.
    machine->driverModel.identity.platform = 15;
    machine->driverModel.identity.variant = 1;
    machine->kmd.log.clear();
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_POWER_OPTION, read), E_FAIL);
    EXPECT_EQ(machine->kmd.Count(82), 0u);
}

}  // namespace
}  // namespace kelp::features
