#include "driver/identity.h"

#include "driver/display_inventory.h"
#include "driver/escape.h"
#include "driver/gpu_switch_state.h"
#include "platform/ole.h"
#include "tests/support/block_call.h"
#include "tests/support/fixture.h"
#include "wire/identity.h"

#include <gtest/gtest.h>

#include <string>

namespace kelp::driver {
namespace {

using testing::ComPtr;
using testing::FilledBlock;
using testing::GetBlock;
using testing::PutBlock;

// Turns a BSTR into a std::string by its stored length, with null giving an empty string. It keeps
// the low byte of each character, which is enough for the ASCII names used here. The caller still
// has to free the BSTR.
std::string Narrow(BSTR text) {
    std::string out;
    if (text == nullptr) return out;
    for (UINT i = 0; i < SysStringLen(text); ++i) out.push_back(static_cast<char>(text[i]));
    return out;
}

// Holds one driver object on a simulated machine, chosen by name through the constructor.
class IdentityTest : public testing::DriverTest {
protected:
    explicit IdentityTest(const char* machineName = "default") : DriverTest(machineName) {}
    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        // Drops the escapes sent while the object was built, so that Count and the log cover the
        // test's own calls only.
        machine->kmd.log.clear();
    }
    // Refers to the live model, so a change made after SetUp shows in the next query.
    sim::SimIdentity& identity() { return machine->driverModel.identity; }

    ComPtr<IOVODriver> driver;
};

// ---------------------------------------------------------------------------
// Row 1

TEST_F(IdentityTest, Row1GetCopiesTheNameAndPutRedirectsEscapesUntilTheNextGet) {
    // A second adapter behind DISPLAY2, so that the escape's route shows.
    machine->driverModel.adapters.push_back(sim::SimAdapter{.device = "0003", .name = "Corvane OVO 2"});
    // Index 1 is DISPLAY2, and adapter 1 is the one just added. The log check further down looks
    // for that number.
    machine->driverModel.displayDevices[1].adapter = 1;

    auto block = FilledBlock<OVO_CURRENT_DEVICE_NAME_DATA>(0);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_CURRENT_DEVICE_NAME, block), S_OK);
    EXPECT_EQ(Narrow(block.deviceName), "\\\\.\\DISPLAY1");
    // The name returned by Get belongs to the caller, who has to free it.
    SysFreeString(block.deviceName);

    block.deviceName = SysAllocString(OLESTR("\\\\.\\DISPLAY2"));
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_CURRENT_DEVICE_NAME, block), S_OK);
    // Freed before the next escape is sent, so the driver object has to keep a copy of the name
    // and not the caller's pointer.
    SysFreeString(block.deviceName);

    // A Put that sends an escape goes to the adapter of the new device.
    OVO_DRIVER_PARAMETER_DATA parameter{};
    parameter.category = 5;
    // Nine units are the eight characters of the name and its terminator.
    std::char_traits<char16_t>::copy(parameter.name, u"AnyValue", 9);
    parameter.value = 7;
    // Emptied so that the last log entry can only come from the Put below.
    machine->kmd.log.clear();
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_DRIVER_PARAMETER, parameter), S_OK);
    ASSERT_FALSE(machine->kmd.log.empty());
    EXPECT_EQ(machine->kmd.log.back().adapter, 1);

    // The next Get names the primary device again.
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_CURRENT_DEVICE_NAME, block), S_OK);
    EXPECT_EQ(Narrow(block.deviceName), "\\\\.\\DISPLAY1");
    SysFreeString(block.deviceName);
}

TEST_F(IdentityTest, Row1NullNameGetsBackNull) {
    // Zero initialisation leaves deviceName null, and that is what this Put stores.
    OVO_CURRENT_DEVICE_NAME_DATA block{};
    ASSERT_EQ(PutBlock(driver.p, OVO_GUID_CURRENT_DEVICE_NAME, block), S_OK);
    // Without a Get between, the handler sees the null name.
    auto out = FilledBlock<OVO_CURRENT_DEVICE_NAME_DATA>(0xEE);
    // Calls the handler directly, because a Get through the driver object would first name the
    // primary device again. The 0xEE fill shows that the null is really written.
    ASSERT_TRUE(GetCurrentDeviceName(Impl(driver.p), out));
    EXPECT_EQ(out.deviceName, nullptr);
}

// ---------------------------------------------------------------------------
// Row 2

TEST_F(IdentityTest, Row2WithoutADisplayDeviceReportsInvalidState) {
    machine->driverModel.displayDevices.clear();
    auto block = FilledBlock<OVO_DRIVER_USABLE_DATA>(0xEE);
    // The missing device is reported in the header alone, while the call itself succeeds.
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_USABLE, block), S_OK);
    EXPECT_EQ(block.usable, 0u);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_INVALID_STATE);
}

TEST_F(IdentityTest, Row2BasicModeScreenIsNotUsable) {
    // Only 640x480 at 4 bits counts as unusable. More colours at that size, or a larger mode at 4
    // bits, are enough to make it usable.
    struct Case {
        std::uint32_t width, height, bits, usable;
    } cases[] = {{640, 480, 4, 0}, {640, 480, 8, 1}, {800, 600, 4, 1}, {1920, 1080, 32, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
        // A reference into the machine's model, so each case changes the mode that the next query
        // sees.
        auto& mode = *machine->driverModel.displayDevices[0].current;
        mode.width = c.width;
        mode.height = c.height;
        mode.bitsPerPel = c.bits;
        auto block = FilledBlock<OVO_DRIVER_USABLE_DATA>(0xEE);
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_USABLE, block), S_OK);
        EXPECT_EQ(block.usable, c.usable);
        EXPECT_EQ(block.header.ErrorOccured, 0);
    }
    // Checked once after the loop, so a context left open by one of the cases would show.
    EXPECT_EQ(machine->simDeviceContexts().openContexts(), 0);
}

TEST_F(IdentityTest, Row2DeviceWithoutContextReportsTheSystemError) {
    // Only a device off the desktop: its slot-0 name opens no context.
    machine->driverModel.displayDevices.resize(1);
    machine->driverModel.displayDevices[0].stateFlags = 0;
    auto block = FilledBlock<OVO_DRIVER_USABLE_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_USABLE, block), S_OK);
    EXPECT_EQ(block.usable, 0u);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    // Here the system gives a reason, so it is reported as the last error and ExtendedError stays
    // clear. Without any device it is the other way round, with OVOERROR_INVALID_STATE.
    EXPECT_EQ(block.header.LastSystemErrorVal, platform::kErrorInvalidParameter);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_NO_ERROR);
}

// ---------------------------------------------------------------------------
// Row 3

TEST(AdapterFamily, PlatformTable) {
    // Platforms 0, 9 and 16 give 0, which stands for no known family. A variant counts as zero or
    // not zero: platform 12 gives 16 for variant 0 and 17 for variant 3.
    struct Case {
        std::uint32_t platform;
        std::uint8_t variant;
        std::uint32_t code;
    } cases[] = {{1, 0, 5},   {4, 7, 8},   {8, 0, 12},  {9, 0, 0},   {10, 1, 13}, {11, 0, 14}, {11, 1, 15},
                 {12, 0, 16}, {12, 3, 17}, {13, 1, 19}, {14, 0, 20}, {15, 1, 23}, {0, 0, 0},   {16, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(AdapterFamilyCode(c.platform, c.variant), c.code) << c.platform << "/" << int(c.variant);
    }
}

TEST_F(IdentityTest, Row3Platform12WithAVariantIs17) {
    identity().platform = 12;
    identity().variant = 1;
    auto block = FilledBlock<OVO_ADAPTER_FAMILY_DATA>(0xEE);
    // The 0xEE fill would leave this field non-zero and so ask for the switch check, which this
    // test does not want.
    block.checkGpuSwitch = 0;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ADAPTER_FAMILY, block), S_OK);
    EXPECT_EQ(block.familyCode, 17u);
    EXPECT_EQ(block.listedModel, 0xEEEE) << "only platform 14 looks at the model";
    EXPECT_EQ(block.reserved, 0);
    // For platform 12 the adapter name is not even asked for.
    EXPECT_EQ(machine->kmd.Count(AdapterNameWire::kCode), 0u);
}

TEST_F(IdentityTest, Row3Platform14LooksUpTheListedModels) {
    identity().platform = 14;
    for (const std::u16string name : {u"Corvane(R) Meridian(TM) Pro Graphics 6200", u"Corvane(R) Meridian(TM) Pro Graphics"}) {
        identity().adapterName = name;
        auto block = FilledBlock<OVO_ADAPTER_FAMILY_DATA>(0);
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ADAPTER_FAMILY, block), S_OK);
        EXPECT_EQ(block.familyCode, 20u);
        // The first name has 41 characters and is a listed model. The second lacks the number at
        // its end, has 36 and is not listed.
        EXPECT_EQ(block.listedModel, name.size() == 41 ? 1 : 0);
    }
}

TEST_F(IdentityTest, Row3UnknownPlatformAndFailingEscapeFail) {
    identity().platform = 9;
    auto block = FilledBlock<OVO_ADAPTER_FAMILY_DATA>(0xEE);
    block.checkGpuSwitch = 0;
    // An unknown family fails the call itself, and the code is set to 0 over the 0xEE fill.
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_ADAPTER_FAMILY, block), E_FAIL);
    EXPECT_EQ(block.familyCode, 0u);
    EXPECT_EQ(block.header.ErrorOccured, 1);

    machine->kmd.FailEscape(AdapterPlatformWire::kCode);
    // Filled again, so that the 0 expected below cannot be left over from the call before.
    block = FilledBlock<OVO_ADAPTER_FAMILY_DATA>(0xEE);
    block.checkGpuSwitch = 0;
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_ADAPTER_FAMILY, block), E_FAIL);
    EXPECT_EQ(block.familyCode, 0u);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    // The escape went with a header of its own: no system reason reaches the caller.
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_NO_ERROR);
}

TEST_F(IdentityTest, Row3DuringAGraphicsSwitchReportsNothing) {
    identity().gpuSwitchState = kGpuSwitchStateSwitching;
    auto block = FilledBlock<OVO_ADAPTER_FAMILY_DATA>(0xEE);
    block.checkGpuSwitch = 1;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ADAPTER_FAMILY, block), S_OK);
    // During a switch the code is 0 as well, but the call succeeds. The return code is what tells
    // this from an unknown platform.
    EXPECT_EQ(block.familyCode, 0u);
    // The switch state is checked before the platform, so the platform escape is not sent at all.
    EXPECT_EQ(machine->kmd.Count(AdapterPlatformWire::kCode), 0u);

    // In any other state the family is asked for.
    identity().gpuSwitchState = 1;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ADAPTER_FAMILY, block), S_OK);
    // The code the table gives for platform 12 without a variant.
    EXPECT_EQ(block.familyCode, 16u);
}

// ---------------------------------------------------------------------------
// Row 4

TEST_F(IdentityTest, Row4TextWithRevision) {
    identity().version = "1234";
    identity().revision = 5;
    auto block = FilledBlock<OVO_DRIVER_VERSION_TEXT_DATA>(0);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_VERSION, block), S_OK);
    // Version and revision are joined by a dot. Without a revision the dot goes too, as the second
    // half shows.
    EXPECT_EQ(Narrow(block.text), "1234.5");
    SysFreeString(block.text);

    identity().revision.reset();
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_VERSION, block), S_OK);
    EXPECT_EQ(Narrow(block.text), "1234");
    SysFreeString(block.text);
}

TEST_F(IdentityTest, Row4NumbersInBothFormats) {
    identity().version = "1234";
    identity().revision = 5;
    // Uses the same GUID as the text form. The block passed in decides whether text or numbers
    // come back.
    auto block = FilledBlock<OVO_DRIVER_VERSION_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_VERSION, block), S_OK);
    EXPECT_EQ(block.format, 0u);
    EXPECT_EQ(block.version, 1234u);
    EXPECT_EQ(block.revision, 5u);
    // Format 0 has no build number, so the field keeps its fill and a caller must look at format
    // before reading it.
    EXPECT_EQ(block.build, 0xEEEEEEEEu);

    identity().versionFormat = 1;
    identity().version = "31";
    identity().minor = "7";
    identity().build = "1015333";
    block = FilledBlock<OVO_DRIVER_VERSION_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_VERSION, block), S_OK);
    EXPECT_EQ(block.format, 1u);
    EXPECT_EQ(block.version, 31u);
    // In format 1 the revision field carries the minor number.
    EXPECT_EQ(block.revision, 7u);
    EXPECT_EQ(block.build, 1015333u);
}

TEST_F(IdentityTest, Row4BuildDigitsAroundZeroBytesAndFullFields) {
    // Fields without terminators and a build number with gaps.
    machine->kmd.Inject(DriverVersionWire::kCode, sim::Injection{.custom = [](sim::KmdContext&, ByteView p) {
                            auto* wire = reinterpret_cast<DriverVersionWire*>(p.data());
                            wire->format = 1;
                            // Eight bytes run through the version field into the minor field, with
                            // no terminator between them. The numbers are taken from the first two
                            // characters of each, so 12 and 56 come out and 34 and 78 are ignored.
                            std::memcpy(wire->version, "12345678", 8);  // into the minor field
                            // Zero bytes are skipped and the digits around them joined, giving
                            // 10153. The literal is split after the zeros because \0 followed by
                            // 15 or 3 would be read as one octal escape.
                            std::memcpy(wire->build, "10\0\0" "15\0" "3", 8);
                            return true;
                        }});
    auto block = FilledBlock<OVO_DRIVER_VERSION_DATA>(0);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_VERSION, block), S_OK);
    EXPECT_EQ(block.version, 12u);
    EXPECT_EQ(block.revision, 56u);
    EXPECT_EQ(block.build, 10153u);

    // The text form reads the four version characters, never further.
    machine->kmd.Inject(DriverVersionWire::kCode, sim::Injection{.custom = [](sim::KmdContext&, ByteView p) {
                            auto* wire = reinterpret_cast<DriverVersionWire*>(p.data());
                            // Fills everything after the escape code, so no field has a terminator
                            // and reading too far would give more than four characters.
                            std::memset(p.data() + 4, 'x', p.size() - 4);
                            // Has to follow the fill, which would otherwise overwrite it.
                            wire->noRevision = 1;
                            return true;
                        }});
    auto text = FilledBlock<OVO_DRIVER_VERSION_TEXT_DATA>(0);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_VERSION, text), S_OK);
    EXPECT_EQ(Narrow(text.text), "xxxx");
    SysFreeString(text.text);
}

TEST_F(IdentityTest, Row4EscapeFailureIsTheTransportsResult) {
    machine->kmd.FailEscape(DriverVersionWire::kCode);
    auto block = FilledBlock<OVO_DRIVER_VERSION_TEXT_DATA>(0);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_VERSION, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    // The driver failure reaches the caller's header here, unlike in the family query, where the
    // escape uses a header of its own.
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_DRIVER_FAIL);
    // No string is allocated on failure, so the caller has nothing to free.
    EXPECT_EQ(block.text, nullptr);
}

// ---------------------------------------------------------------------------
// Row 24

TEST_F(IdentityTest, Row24PowerSources) {
    // Only line status 0 gives source 1. The value 255 is treated like 1 and gives source 2.
    struct Case {
        std::uint8_t acLine;
        std::uint32_t source;
    } cases[] = {{0, 1}, {1, 2}, {255, 2}};
    for (const Case& c : cases) {
        machine->simSystem().power = platform::PowerStatus{c.acLine, 1, 50};
        auto block = FilledBlock<OVO_POWER_SOURCE_DATA>(0xEE);
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_POWER_SOURCE, block), S_OK);
        EXPECT_EQ(block.sources, 3u);
        EXPECT_EQ(block.source, c.source) << int(c.acLine);
    }
    // Without a power status the query still returns S_OK, and the header carries both the system
    // error and OVOERROR_DRIVER_NOTSUPPORTED.
    machine->simSystem().power.reset();
    auto block = FilledBlock<OVO_POWER_SOURCE_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_POWER_SOURCE, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_DRIVER_NOTSUPPORTED);
    EXPECT_EQ(block.header.LastSystemErrorVal, platform::kErrorInvalidParameter);
}

// ---------------------------------------------------------------------------
// Row 27

TEST_F(IdentityTest, Row27TotalComesFromDxgiAndStopsAt32Bits) {
    identity().memory = {11, 22, 33};
    machine->simGraphics().graphics.dxgi = sim::SimLibrary{};
    // The three figures add up to 0x80000030, which still fits into 32 bits. The driver's own
    // total of 22 is replaced by this sum.
    machine->simGraphics().graphics.memory = {0x8000'0000ull, 0x10, 0x20};
    auto block = FilledBlock<OVO_GRAPHICS_MEMORY_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_GRAPHICS_MEMORY, block), S_OK);
    EXPECT_EQ(block.driverValue1, 11u);
    EXPECT_EQ(block.totalMemory, 0x8000'0030u);
    // The sum is now 0x100000030 and no longer fits, so the field stops at its largest value.
    machine->simGraphics().graphics.memory = {0x1'0000'0000ull, 0x10, 0x20};
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_GRAPHICS_MEMORY, block), S_OK);
    EXPECT_EQ(block.totalMemory, 0xFFFF'FFFFu) << "not wrapped round to 0x30";
    EXPECT_EQ(block.driverValue3, 33u);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(testing::SentPayload<GraphicsMemoryWire>(machine->kmd).query, 7u);

    // Without DXGI the driver's figure stays, and the header says so.
    machine->simGraphics().graphics.dxgi.reset();
    block = FilledBlock<OVO_GRAPHICS_MEMORY_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_GRAPHICS_MEMORY, block), S_OK);
    EXPECT_EQ(block.totalMemory, 22u);
    EXPECT_EQ(block.header.ErrorOccured, 1);

    // DXGI is still absent at this point, so neither source has a figure. The call returns S_OK,
    // but the total keeps its fill and only the header shows the failure.
    machine->kmd.FailEscape(GraphicsMemoryWire::kCode);
    block = FilledBlock<OVO_GRAPHICS_MEMORY_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_GRAPHICS_MEMORY, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    EXPECT_EQ(block.totalMemory, 0xEEEEEEEEu);
}

// ---------------------------------------------------------------------------
// Rows 29, 82, 83

TEST_F(IdentityTest, Row29IsBit4OfByte4) {
    // 0x10 has bit 4 alone set, so reading another bit or another byte of the record would show as
    // a wrong answer.
    machine->driverModel.capabilityRecord[4] = 0x10;
    auto block = FilledBlock<OVO_DRIVER_CAPABILITY_BIT_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_CAPABILITY_BIT, block), S_OK);
    EXPECT_EQ(block.bit, 1u);
}

TEST_F(IdentityTest, Row29WithoutTheRecordFails) {
    // Refuses the escape that delivers the capability record.
    machine->kmd.FailEscape(17);
    auto block = FilledBlock<OVO_DRIVER_CAPABILITY_BIT_DATA>(0xEE);
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_DRIVER_CAPABILITY_BIT, block), E_FAIL);
    // The bit is cleared even when the call fails, so the fill does not remain.
    EXPECT_EQ(block.bit, 0u);
    EXPECT_EQ(block.header.ErrorOccured, 1);
}

TEST_F(IdentityTest, Row82AdapterTypes) {
    struct Case {
        // An empty value means that AdapterType is missing, which counts the same as 0. Values
        // above the known range come out as 3, as 9 does, and the non-zero values give kAdapterOwn
        // as the kind.
        std::optional<std::uint32_t> stored;
        std::uint32_t type, kind;
    } cases[] = {{std::nullopt, 0, 1}, {0, 0, 1}, {1, 1, kAdapterOwn}, {2, 2, kAdapterOwn}, {9, 3, kAdapterOwn}};
    const std::string key = std::string("HKEY_LOCAL_MACHINE\\") + kServiceKey;
    for (const Case& c : cases) {
        // Removing the key first keeps the AdapterType of the previous case from showing through.
        machine->simRegistry().RemoveKey(key);
        // Creates the key again, so that the case without AdapterType tests a missing value in a
        // key that can still be opened.
        machine->simRegistry().SetDword(key, "GPUSwitchInProgress", 0);
        if (c.stored) machine->simRegistry().SetDword(key, "AdapterType", *c.stored);
        auto block = FilledBlock<OVO_ADAPTER_TYPE_DATA>(0xEE);
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ADAPTER_TYPE, block), S_OK);
        EXPECT_EQ(block.adapterType, c.type);
        EXPECT_EQ(block.adapterKind, c.kind);
        EXPECT_EQ(block.header.ErrorOccured, 0);
    }
    // Only a key that cannot be opened is reported.
    machine->simRegistry().RemoveKey(key);
    auto block = FilledBlock<OVO_ADAPTER_TYPE_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ADAPTER_TYPE, block), S_OK);
    EXPECT_EQ(block.adapterType, 0u);
    // Type and kind fall back to the same defaults as for a missing value. Only ErrorOccured tells
    // the two apart.
    EXPECT_EQ(block.adapterKind, 1u);
    EXPECT_EQ(block.header.ErrorOccured, 1);
}

TEST_F(IdentityTest, Row83TwoDevicesLeaveEightUninitializedSlots) {
    machine->driverModel.displayDevices.resize(2);
    auto block = FilledBlock<OVO_DISPLAY_DEVICE_LIST_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_DISPLAY_DEVICE_LIST, block), S_OK);
    EXPECT_STREQ(block.names[0], "\\\\.\\DISPLAY1");
    EXPECT_STREQ(block.names[1], "\\\\.\\DISPLAY2");
    // Unused slots hold this word and not an empty string, so a reader of the list has to compare
    // against it.
    for (std::size_t slot = 2; slot < kOvoDisplayDeviceSlots; ++slot) EXPECT_STREQ(block.names[slot], "Uninitialized");
}

// ---------------------------------------------------------------------------
// Row 86

TEST_F(IdentityTest, Row86NameFillingTheFieldIsTerminatedInside) {
    // 200 characters are more than the field can take with its terminator, so the name has to be
    // cut.
    identity().adapterName = std::u16string(200, u'A');
    auto block = FilledBlock<OVO_ADAPTER_NAME_DATA>(0xEE);
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ADAPTER_NAME, block), S_OK);
    // The last unit of the field is kept for the terminator.
    EXPECT_EQ(std::char_traits<char16_t>::length(block.name), kOvoAdapterNameUnits - 1);
    // The fill is still there, so the long name did not run on into the bytes reserved behind it.
    EXPECT_EQ(block.reserved[0], 0xEE);
    EXPECT_FALSE(IsListedAdapterModel(Impl(driver.p)));

    identity().adapterName = u"Corvane(R) Meridian(TM) Graphics 6100";
    identity().adapterValue = 3;
    ASSERT_EQ(GetBlock(driver.p, OVO_GUID_ADAPTER_NAME, block), S_OK);
    EXPECT_EQ(block.value, 3u);
    EXPECT_EQ(std::u16string(block.name), u"Corvane(R) Meridian(TM) Graphics 6100");
    EXPECT_TRUE(IsListedAdapterModel(Impl(driver.p)));

    machine->kmd.FailEscape(AdapterNameWire::kCode);
    // The listed name is still set, but it cannot be fetched. The check then answers no and does
    // not report an error.
    EXPECT_FALSE(IsListedAdapterModel(Impl(driver.p)));
}

}  // namespace
}  // namespace kelp::driver

namespace kelp::driver {
namespace {

// ---------------------------------------------------------------------------
// Row 94, which the family query asks

TEST_F(IdentityTest, Row94States) {
    // The value counts only in state 2, and only its low byte: 0x1234 gives 0x34, while the 9 in
    // state 1 gives 0. States 3 and 4 appear as subState 1 and 2. Readiness 2 in state 2 clears
    // only ready2, and in the rows for states 4 and 5 both flags are 0.
    struct Case {
        std::uint32_t state, value, readiness;
        std::uint8_t subState, state2Value, ready1, ready2;
    } cases[] = {{1, 9, 0, 0, 0, 1, 1}, {2, 0x1234, 1, 0, 0x34, 1, 1}, {2, 7, 2, 0, 7, 1, 0},
                 {3, 0, 1, 1, 0, 1, 1}, {4, 0, 2, 2, 0, 0, 0},         {5, 0, 1, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        identity().gpuSwitchState = c.state;
        identity().gpuSwitchValue = c.value;
        identity().gpuSwitchReadiness = c.readiness;
        OVO_GPU_SWITCH_STATE_DATA block{};
        // Starts at a value no answer gives, so the 0 expected below must have been written by the
        // query.
        block.switchInProgress = 7;
        ASSERT_EQ(GetBlock(driver.p, OVO_GUID_GPU_SWITCH_STATE, block), S_OK);
        EXPECT_EQ(block.switchInProgress, 0u);
        EXPECT_EQ(block.state, c.state);
        EXPECT_EQ(block.subState, c.subState);
        EXPECT_EQ(block.state2Value, c.state2Value);
        EXPECT_EQ(block.ready1, c.ready1);
        EXPECT_EQ(block.ready2, c.ready2);
    }
}

TEST_F(IdentityTest, Row94SwitchInProgressFailsWithoutAsking) {
    const std::string key = std::string("HKEY_LOCAL_MACHINE\\") + kServiceKey;
    machine->simRegistry().SetDword(key, "AdapterType", 2);
    machine->simRegistry().SetDword(key, "GPUSwitchInProgress", 1);
    OVO_GPU_SWITCH_STATE_DATA block{};
    // The call fails although the header reports no error. A caller learns the reason from
    // switchInProgress.
    EXPECT_EQ(GetBlock(driver.p, OVO_GUID_GPU_SWITCH_STATE, block), E_FAIL);
    EXPECT_EQ(block.switchInProgress, 1u);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    // The registry value alone decides, so no escape goes out while a switch is running.
    EXPECT_EQ(machine->kmd.Count(GpuSwitchStateWire::kCode), 0u);
}

}  // namespace
}  // namespace kelp::driver
