/*
 * Checks how a TV's standard and its other properties are read from the driver into a fixed-size
 * record. The country table is tested alone first. The fixture then adds a simulated TV to the
 * machine, and the tests send a record with a display bit and a property mask, mostly through
 * GetDeviceData. They compare the packet sent, the fields copied back and, where the driver has no
 * stored standard, the fallback through a stored parameter and the country code. Failures are
 * expected in the record's header.
 */
#include "config/tv_standard.h"

#include "wire/tv.h"

#include "tests/support/fixture.h"
#include "wire/byte_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kelp::config {
namespace {

using driver::ByteView;
using testing::ComPtr;

constexpr std::uint32_t kTvUid = 0x02000300;
constexpr std::uint32_t kTvBit = 0x10;  // the first TV output
constexpr std::uint32_t kPropertySet = TvStandardPropertyWire::kCode;

// An unknown country gives 0x1, the same as country 1, so the result alone does not tell whether
// the country was found.
TEST(TvStandardForCountry, FirstEntryOfTheCountryTableWins) {
    struct Case {
        std::uint32_t country, standard;
    };
    const Case cases[] = {
        {1, 0x1},   {886, 0x1}, {81, 0x2},   {49, 0x4},   {90, 0x4},   {86, 0x8},   {44, 0x20},
        {55, 0x40}, {30, 0x100}, {36, 0x200}, {33, 0x800}, {7, 0x800},
        {42, 0x800},  // listed twice; the first entry decides
        {0, 0x1},   {999, 0x1},  // unknown countries
    };
    for (const Case& c : cases) EXPECT_EQ(TvStandardForCountry(c.country), c.standard) << "country " << c.country;
}

// Adds one TV with a distinct value in each property, so a field copied from the wrong offset
// shows up as a wrong number.
class TvStandardTest : public testing::DriverTest {
protected:
    void SetUp() override {
        sim::SimDisplay tv;
        tv.uid = kTvUid;
        tv.tv = sim::SimTvRecord{};
        tv.tv->supported = 0x8000 | 0x2 | 0x4;
        tv.tv->returnedValue = 0x77;
        tv.tv->returnedByte = 0x33;
        // The indices into values are byte offsets of the properties, not property numbers.
        tv.tv->values[36] = 0x11;  // property 1
        tv.tv->values[52] = 0x44;  // property 3
        tv.tv->values[88] = 0x99;  // first value of property 9
        // The first and last bytes of the 256-byte area are marked, so a copy that starts late or
        // stops early is noticed.
        tv.tv->area[0] = 0xA0;
        tv.tv->area[255] = 0xAF;
        machine->driverModel.displays.push_back(tv);
        // The TV is added before the driver object is made, so the object finds it from the start.
        driver = NewDriver();
        ASSERT_TRUE(driver);
    }
    // Looks the TV up by UID on each call, so it does not rely on a reference into the display
    // list staying valid. It may be used only while the machine has that TV, as neither the lookup
    // nor the record is checked.
    sim::SimTvRecord& Tv() { return *machine->driverModel.FindDisplay(kTvUid)->tv; }

    struct Read {
        HRESULT hr;
        OVO_TV_STANDARD_DATA record;
    };
    Read ReadRecord(std::uint32_t bit, std::uint32_t mask, std::uint8_t selector = 0) {
        // The record starts zeroed, so a field that was not copied back reads as 0.
        Read read{S_OK, {}};
        read.record.displayBit = bit;
        read.record.propertyMask = mask;
        // The selector travels to the driver inside the area itself, at a fixed index; the area is
        // also where the answer arrives.
        read.record.area[kOvoTvAreaSelector] = selector;
        GUID guid = OVO_GUID_TV_STANDARD;
        read.hr = driver->GetDeviceData(&guid, sizeof read.record, reinterpret_cast<unsigned char*>(&read.record));
        return read;
    }

    ComPtr<IOVODriver> driver;
};

// Mask 0x107 asks for bits 0, 1, 2 and 8, which are properties 1, 2, 3 and 9.
TEST_F(TvStandardTest, ReadsTheReturnedProperties) {
    Tv().standard = 0x4;
    machine->kmd.log.clear();
    Read read = ReadRecord(kTvBit, 0x107, 7);
    ASSERT_EQ(read.hr, S_OK);
    EXPECT_EQ(read.record.header.ErrorOccured, 0);

    // The packet as the table gives it.
    const auto sent = machine->kmd.Logged(kPropertySet);
    ASSERT_EQ(sent.size(), 1u);
    // The logged packet is copied because ByteView needs writable bytes.
    std::vector<std::uint8_t> in = sent[0]->in;
    const ByteView p(in.data(), in.size());
    EXPECT_EQ(in.size(), 836u);
    EXPECT_EQ(p.u32(4), kTvUid);
    EXPECT_EQ(p.u32(8), 0x02C62061u) << "the set GUID";
    // The set GUID takes 16 bytes from offset 8, so its last byte is at 23.
    EXPECT_EQ(p.u8(23), 0x6E) << "the set GUID's last byte";
    EXPECT_EQ(p.u32(28), 1u) << "read";
    EXPECT_EQ(p.u32(32), 0x107u);
    EXPECT_EQ(p.u8(110), 7);

    const OVO_TV_STANDARD_DATA& b = read.record;
    EXPECT_EQ(b.property1, 0x11u);
    EXPECT_EQ(b.standard, 0x4u);
    EXPECT_EQ(b.returnedValue, 0x77u);
    // The model reports 0x8006; without 0x8000 that leaves 0x6.
    EXPECT_EQ(b.supportedStandards, 0x6u) << "bit 15 of the supported standards is cleared";
    EXPECT_EQ(b.property3, 0x44u);
    EXPECT_EQ(b.property9[0], 0x99u);
    EXPECT_EQ(b.area[0], 0xA0);
    EXPECT_EQ(b.area[kOvoTvAreaReturnedByte], 0x33) << "the returned byte";
    EXPECT_EQ(b.area[255], 0xAF);
}

// What is copied depends on the mask the driver returns, not on the one requested: all nine bits
// are asked for, and only the standard comes back.
TEST_F(TvStandardTest, OnlyReturnedMaskBitsAreCopied) {
    Tv().readMask = 0x02;  // the driver answers the standard only
    Tv().standard = 0x2;
    Read read = ReadRecord(kTvBit, 0x1FF);
    ASSERT_EQ(read.hr, S_OK);
    EXPECT_EQ(read.record.standard, 0x2u);
    EXPECT_EQ(read.record.property1, 0u);
    EXPECT_EQ(read.record.property9[0], 0u);
    EXPECT_EQ(read.record.area[0], 0);
}

// A driver that answers every property bit and fills the whole packet: the
// record takes what its fields hold and not a byte beyond its 360.
TEST_F(TvStandardTest, HostileAnswerStaysWithinTheRecord) {
    machine->kmd.Inject(kPropertySet, sim::Injection{.custom = [](sim::KmdContext&, ByteView p) {
                            // Filling starts at byte 24, after the set GUID, so the start of the
                            // packet stays as sent while the returned mask and all values become
                            // ones.
                            for (std::size_t i = 24; i < p.size(); ++i) p.u8(i) = 0xFF;
                            return true;
                        }});
    struct {
        OVO_TV_STANDARD_DATA record;
        std::uint8_t after[64];
    } buffer;
    // The whole buffer is marked first and only the record is zeroed afterwards, so the 64 bytes
    // behind it keep 0xEE unless the copy runs over the end.
    std::memset(&buffer, 0xEE, sizeof buffer);
    OVO_TV_STANDARD_DATA& b = buffer.record;
    std::memset(&b, 0, sizeof b);
    b.displayBit = kTvBit;
    b.propertyMask = OVO_TV_PROPERTY_STANDARD;
    // ReadTvStandard is called directly, so the record it writes to is the very one with the guard
    // bytes behind it.
    ASSERT_TRUE(ReadTvStandard(Impl(driver.p), b));
    EXPECT_EQ(b.standard, 0xFFFFFFFFu) << "a standard other than 0x8000 is the driver's";
    // 0xFFFFFFFF without 0x8000 is 0xFFFF7FFF; the other bits pass through unfiltered.
    EXPECT_EQ(b.supportedStandards, 0xFFFF7FFFu) << "bit 15 of the supported standards is cleared";
    EXPECT_EQ(b.area[255], 0xFF);
    for (const std::uint8_t byte : buffer.after) ASSERT_EQ(byte, 0xEE);
}

// A stored parameter is taken as it is, even when the TV does not list it: 0x20 wins against
// 0x8006. Otherwise the country's standard is used if supported, else the lowest supported bit.
// Japan's 0x2 is missing from 0x800C, so 0x4 is chosen. With only 0x8000 set nothing counts as
// supported and 0x2 stays. A missing or non-numeric country leads to 0x1.
TEST_F(TvStandardTest, NoStoredStandardFallsBackToParameterThenCountry) {
    struct Case {
        const char* what;
        std::optional<std::uint32_t> parameter;
        std::optional<std::string> country;
        std::uint32_t supported;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"Japan, supported", std::nullopt, "81", 0x8006, 0x2},
        {"Japan, not supported: lowest supported standard", std::nullopt, "81", 0x800C, 0x4},
        {"42 takes its first entry", std::nullopt, "42", 0x0800, 0x800},
        {"nothing supported keeps the country default", std::nullopt, "81", 0x8000, 0x2},
        {"the stored parameter wins", 0x20, "81", 0x8006, 0x20},
        {"country unreadable", std::nullopt, std::nullopt, 0x0003, 0x1},
        {"country not a number", std::nullopt, "x", 0x0003, 0x1},
    };
    for (const Case& c : cases) {
        Tv().standard = OVO_TV_STANDARD_NONE;
        Tv().supported = c.supported;
        machine->driverModel.countryCode = c.country;
        // The machine is shared by all cases, so a parameter left from an earlier one would win
        // over the country here.
        machine->driverModel.parameters.erase({0, "TVDisplay_TVStandard"});
        if (c.parameter) machine->driverModel.SetParameter("TVDisplay_TVStandard", *c.parameter);
        Read read = ReadRecord(kTvBit, OVO_TV_PROPERTY_STANDARD);
        ASSERT_EQ(read.hr, S_OK) << c.what;
        EXPECT_EQ(read.record.header.ErrorOccured, 0) << c.what;
        EXPECT_EQ(read.record.standard, c.expected) << c.what;
    }
}

// Unlike a scaling query, a failed escape still returns S_OK here, so callers must look at the
// header. The three refused bits never reach the driver, which the escape count of 0 confirms.
TEST_F(TvStandardTest, FailuresAreReportedInTheBlock) {
    struct Case {
        const char* what;
        std::uint32_t bit;
        bool failEscape;
        OVOErrorCode error;
        std::size_t escapes;
    };
    const Case cases[] = {
        {"a monitor bit", 0x1, false, OVOERROR_INVALID_PARAMETER, 0},
        {"a TV bit without a display", 0x20, false, OVOERROR_INVALID_PARAMETER, 0},
        {"two bits", 0x11, false, OVOERROR_INVALID_PARAMETER, 0},
        {"the escape fails", kTvBit, true, OVOERROR_DRIVER_FAIL, 1},
    };
    for (const Case& c : cases) {
        machine->kmd.ClearInjections();
        // Both the injection and the log are cleared per case; otherwise the counts would add up.
        machine->kmd.log.clear();
        if (c.failEscape) machine->kmd.FailEscape(kPropertySet);
        Read read = ReadRecord(c.bit, OVO_TV_PROPERTY_STANDARD);
        EXPECT_EQ(read.hr, S_OK) << c.what;
        EXPECT_EQ(read.record.header.ErrorOccured, 1) << c.what;
        EXPECT_EQ(read.record.header.ExtendedError, c.error) << c.what;
        EXPECT_EQ(machine->kmd.Count(kPropertySet), c.escapes) << c.what;
        // After a failure the standard keeps the 0 it had on entry; no fallback value is put in.
        EXPECT_EQ(read.record.standard, 0u) << c.what;
    }
}

}  // namespace
}  // namespace kelp::config
