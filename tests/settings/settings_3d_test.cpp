/*
 * Checks how the 3D settings block moves between a caller, the user's registry key and the
 * driver's parameters. A Get builds the slots from the stored record and asks the driver whether
 * slot 6 may be filled; a Put writes the record, the custom level value and a padded driver copy.
 * The tests seed and inspect the simulated registry and driver model directly, so each direction
 * is checked on its own before the last test joins the two.
 */
#include "settings/settings_3d.h"

#include "wire/parameter.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace kelp::settings {
namespace {

class Settings3dTest : public testing::SettingsTest {
protected:
    const std::string key = Hkcu(k3dKey);

    // Leaves the 3D key absent at the start of each test, so a test that needs it calls
    // CreateKey(key) first and WithoutTheKeyNothingIsReadOrWritten can count on its absence.
    void SetUp() override {
        SettingsTest::SetUp();
        registry().RemoveKey(key);
    }

    // Stores the slots as raw bytes in host order, 4 per slot, so {7, 8} becomes an 8-byte record.
    // The type is a parameter because FailedPutLeavesTheOldSettings stores a record that is not
    // binary.
    void SetRecord(std::vector<std::uint32_t> slots, std::uint32_t type = platform::kRegBinary) {
        std::vector<std::uint8_t> bytes(4 * slots.size());
        std::memcpy(bytes.data(), slots.data(), bytes.size());
        registry().SetRaw(key, k3dRecordValue, type, std::move(bytes));
    }
    void SetSupportAil(std::uint32_t value) { machine->driverModel.SetParameter(kSupportAilParameter, value); }

    // A caller's block with recognisable contents in every slot.
    static OVO_SETTINGS_3D_DATA Marked() {
        // The header starts zeroed, so a later ErrorOccured of 0 means the call set no error. The
        // two words of a slot get different patterns, neither of them 0, which tells an untouched
        // slot from one filled with zeros.
        OVO_SETTINGS_3D_DATA block{};
        for (auto& slot : block.slots) slot = {0xAAAAAAAA, 0xBBBBBBBB};
        return block;
    }
};

TEST_F(Settings3dTest, GetFillsTheSlotsWithTheirCompanionWords) {
    CreateKey(key);
    SetSupportAil(1);
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint32_t>> stored;
        std::array<std::uint32_t, 6> expected;
    };
    const Case cases[] = {
        {"no record", std::nullopt, {0, 0, 0, 0, 0, 0}},
        {"a full record", std::vector<std::uint32_t>{1, 2, 3, 16, 5, 6}, {1, 2, 3, 16, 5, 6}},
        {"a short record leaves the rest 0", std::vector<std::uint32_t>{7, 8}, {7, 8, 0, 0, 0, 0}},
        {"a long record gives its first six", std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registry().RemoveKey(key);
        CreateKey(key);
        if (c.stored) SetRecord(*c.stored);
        OVO_SETTINGS_3D_DATA block = Marked();
        EXPECT_EQ(Get(OVO_GUID_SETTINGS_3D, block), S_OK);
        EXPECT_EQ(block.header.ErrorOccured, 0);
        // The companions don't come from the record: the first three slots get 1 and the last
        // three 0 in every case. For {7, 8} slot 3 thus reads value 0 with companion 1.
        const std::uint32_t companions[] = {1, 1, 1, 0, 0, 0};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(block.slots[i].value, c.expected[i]) << "slot " << i + 1;
            EXPECT_EQ(block.slots[i].companion, companions[i]) << "slot " << i + 1;
        }
    }
}

TEST_F(Settings3dTest, SlotSixOnlyWhenTheDriverSupportsIt) {
    CreateKey(key);
    SetRecord({1, 2, 3, 4, 5, 6});
    struct Case {
        const char* name;
        std::optional<std::uint32_t> supportAil;
        HRESULT hr;
        bool slotSix;
    };
    const Case cases[] = {
        {"SupportAIL 1", 1, S_OK, true},
        {"SupportAIL 0", 0, S_OK, false},
        {"SupportAIL 2", 2, S_OK, false},
        // The driver cannot say: the slots are filled all the same.
        {"no SupportAIL", std::nullopt, E_FAIL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the 2 of the third case would still be there for the case with no
        // SupportAIL.
        machine->driverModel.parameters.erase({0, kSupportAilParameter});
        if (c.supportAil) SetSupportAil(*c.supportAil);
        OVO_SETTINGS_3D_DATA block = Marked();
        EXPECT_EQ(Get(OVO_GUID_SETTINGS_3D, block), c.hr);
        EXPECT_EQ(block.header.ErrorOccured, 0);
        // Slot 5 is filled in all four cases, so a caller that gets E_FAIL may still find new
        // values in its block.
        EXPECT_EQ(block.slots[4].value, 5u);
        EXPECT_EQ(block.slots[4].companion, 0u);
        if (c.slotSix) {
            EXPECT_EQ(block.slots[5].value, 6u);
            EXPECT_EQ(block.slots[5].companion, 0u);
        } else {
            EXPECT_EQ(block.slots[5].value, 0xAAAAAAAAu);
            EXPECT_EQ(block.slots[5].companion, 0xBBBBBBBBu);
        }
    }
}

TEST_F(Settings3dTest, WithoutTheKeyNothingIsReadOrWritten) {
    SetSupportAil(1);
    OVO_SETTINGS_3D_DATA block = Marked();
    EXPECT_EQ(Get(OVO_GUID_SETTINGS_3D, block), E_FAIL);
    const OVO_SETTINGS_3D_DATA untouched = Marked();
    EXPECT_EQ(std::memcmp(block.slots, untouched.slots, sizeof block.slots), 0);

    // A Put doesn't create the key, and it gives the driver no copy either, so neither side holds
    // a record afterwards.
    EXPECT_EQ(Put(OVO_GUID_SETTINGS_3D, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_FALSE(registry().KeyExists(key));
    EXPECT_EQ(Parameter(k3dRecordValue, 2), nullptr);
}

TEST_F(Settings3dTest, PutStoresTheRecordForTheUserAndTheDriver) {
    CreateKey(key);
    OVO_SETTINGS_3D_DATA block{};
    const std::uint32_t values[] = {1, 0x20, 3, 8, 0xFFFFFFFF, 2};
    // The 0x55 companions must not reach the record, which holds the six values alone: 6 times 4
    // is 24 bytes.
    for (std::size_t i = 0; i < 6; ++i) block.slots[i] = {values[i], 0x55};
    ASSERT_EQ(Put(OVO_GUID_SETTINGS_3D, block), S_OK);

    const sim::RegValue* record = registry().Find(key, k3dRecordValue);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, platform::kRegBinary);
    const std::vector<std::uint8_t> expected = {1, 0, 0, 0, 0x20, 0, 0, 0, 3, 0, 0, 0,
                                                8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0};
    EXPECT_EQ(record->data, expected);
    const sim::RegValue* custom = registry().Find(key, kCustomAnisotropicValue);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->type, platform::kRegBinary);
    EXPECT_EQ(custom->data, (std::vector<std::uint8_t>{8, 0, 0, 0}));

    // The driver's copy: the record and 36 zero bytes, in scope 2.
    const sim::SimParameter* driverCopy = Parameter(k3dRecordValue, 2);
    ASSERT_NE(driverCopy, nullptr);
    std::vector<std::uint8_t> padded = expected;
    padded.resize(60, 0);
    EXPECT_EQ(driverCopy->blob, padded);
}

TEST_F(Settings3dTest, PutWithoutACustomLevelKeepsTheLastOne) {
    CreateKey(key);
    registry().SetRaw(key, kCustomAnisotropicValue, platform::kRegBinary, {4, 0, 0, 0});
    OVO_SETTINGS_3D_DATA block{};
    block.slots[0].value = 9;
    ASSERT_EQ(Put(OVO_GUID_SETTINGS_3D, block), S_OK);
    // All slots but the first are 0, so a level written from this block would show as {0, 0, 0, 0}
    // here; the seeded 4 must survive.
    EXPECT_EQ(registry().Find(key, kCustomAnisotropicValue)->data, (std::vector<std::uint8_t>{4, 0, 0, 0}));
    EXPECT_EQ(registry().Find(key, k3dRecordValue)->data[0], 9);
}

// A Put whose registry or driver write fails answers E_FAIL and leaves the
// user's values and the driver's copy as they were, so the two agree.
TEST_F(Settings3dTest, FailedPutLeavesTheOldSettings) {
    enum class Fault { RecordWrite, CustomWrite, DriverWrite };
    const struct {
        const char* what;
        Fault fault;
        bool oldRecord;  // a record was stored before
    } cases[] = {
        {"record write refused", Fault::RecordWrite, true},
        {"custom level write refused", Fault::CustomWrite, true},
        {"custom level write refused, no record before", Fault::CustomWrite, false},
        {"driver refuses the parameter", Fault::DriverWrite, true},
        {"driver refuses the parameter, no record before", Fault::DriverWrite, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new machine, so no armed fault or stored value carries over. The old
        // driver object goes first, and the new one is made only after the machine it works on.
        driver.Reset();
        machine = sim::Machine::Named("default");
        driver = NewDriver();
        CreateKey(key);
        // A 24-byte record typed DWORD is something Put itself does not write, so finding it again
        // proves that type and bytes were both preserved.
        if (c.oldRecord) SetRecord({1, 2, 3, 4, 5, 6}, platform::kRegDword);
        registry().SetRaw(key, kCustomAnisotropicValue, platform::kRegBinary, {4, 0, 0, 0});
        const sim::SimParameter* before = Parameter(k3dRecordValue, 2);
        // The blob is copied, since Put may change what the pointer refers to. A missing parameter
        // counts as an empty blob, here and in the last check.
        const std::vector<std::uint8_t> driverBefore = before != nullptr ? before->blob : std::vector<std::uint8_t>{};
        const std::optional<sim::RegValue> recordBefore =
            c.oldRecord ? std::optional<sim::RegValue>(*registry().Find(key, k3dRecordValue)) : std::nullopt;

        if (c.fault == Fault::RecordWrite) {
            registry().failWritesWith = 5;
            registry().failWritesOf = {k3dRecordValue};
        } else if (c.fault == Fault::CustomWrite) {
            registry().failWritesWith = 5;
            registry().failWritesOf = {kCustomAnisotropicValue};
        } else {
            machine->kmd.Inject(driver::ParameterBlobWire::kCode, sim::Injection{.fail = true});
        }
        OVO_SETTINGS_3D_DATA block{};
        // 0x77 differs from every seeded byte, so any part of this block left behind would show.
        for (auto& slot : block.slots) slot = {0x77, 0};
        EXPECT_EQ(Put(OVO_GUID_SETTINGS_3D, block), E_FAIL);
        EXPECT_EQ(block.header.ErrorOccured, 0) << "the row reports by HRESULT only";

        const sim::RegValue* record = registry().Find(key, k3dRecordValue);
        if (recordBefore) {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->type, recordBefore->type);
            EXPECT_EQ(record->data, recordBefore->data);
        } else {
            EXPECT_EQ(record, nullptr);
        }
        EXPECT_EQ(registry().Find(key, kCustomAnisotropicValue)->data, (std::vector<std::uint8_t>{4, 0, 0, 0}));
        const sim::SimParameter* after = Parameter(k3dRecordValue, 2);
        EXPECT_EQ(after != nullptr ? after->blob : std::vector<std::uint8_t>{}, driverBefore);
    }
}

TEST_F(Settings3dTest, PutThenGetGivesBackEverySlot) {
    CreateKey(key);
    SetSupportAil(1);
    std::mt19937 random(3);
    for (int round = 0; round < 50; ++round) {
        OVO_SETTINGS_3D_DATA written{};
        for (auto& slot : written.slots) slot = {static_cast<std::uint32_t>(random()), static_cast<std::uint32_t>(random())};
        ASSERT_EQ(Put(OVO_GUID_SETTINGS_3D, written), S_OK);
        OVO_SETTINGS_3D_DATA read{};
        ASSERT_EQ(Get(OVO_GUID_SETTINGS_3D, read), S_OK);
        // The companions are random too but are not compared, because Get supplies its own 1s and
        // 0s. Slot 6 comes back only because SupportAIL is 1; otherwise it would keep the 0 of
        // read{}.
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(read.slots[i].value, written.slots[i].value) << "slot " << i + 1;
    }
}

}  // namespace
}  // namespace kelp::settings
