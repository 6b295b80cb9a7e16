// On every shipped machine the simulated driver and the simulated operating
// system tell one story: the current mode the driver reports for a display
// is the one the system's display settings give, and the driver's mode list
// is the system's list, read through the service as a caller reads them.
#include "platform/record_arrays.h"
#include "config/topology.h"
#include "kelpdev/operations.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace kelp::testing {
namespace {

// Runs one parameterised test once for each machine name below. The test reads the driver's
// current configuration, then takes its paths one by one: a path's target bit becomes a uid, the
// uid a GDI device name, and that name queries the simulated system. Answers from both sides are
// converted to Mode, so plain equality decides whether they agree. The path array from the first
// driver call is reused as input for each mode enumeration, so it must stay alive and unmodified
// until the loop ends.
const char* const kMachines[] = {"default", "laptop", "laptop-extended", "laptop-clone",
                                 "three-displays", "tv", "collage", "dp-mst", "dp-single", "monitor-custom",
                                 "laptop-portrait", "stereo", "laptop-switchable"};

constexpr std::uint32_t kDmInterlaced = 0x2;

// Copies the records out, so the result stays valid after the array is destroyed. A failed element
// check and an array without data both give an empty vector, so callers that need records must
// check the size.
template <typename T>
std::vector<T> Elements(SAFEARRAY* array) {
    std::vector<T> result;
    ULONG count = 0;
    if (!platform::RecordArrayElements(array, sizeof(T), &count)) return result;
    platform::ArrayData data(array);
    if (data.data() == nullptr) return result;
    const auto* first = static_cast<const T*>(data.data());
    result.assign(first, first + count);
    return result;
}

// A mode as both sides can state it.
struct Mode {
    unsigned width, height, refresh, bits;
    bool interlaced;
    // Compares all five fields: 1920x1080 at 60 differs from the same mode interlaced or at
    // another depth.
    bool operator==(const Mode&) const = default;
};

// Lets gtest print readable modes on failure, such as "1920x1080@60i 32bpp" for an interlaced one.
std::ostream& operator<<(std::ostream& out, const Mode& m) {
    return out << m.width << "x" << m.height << "@" << m.refresh << (m.interlaced ? "i " : " ") << m.bits << "bpp";
}

// The driver states a colour format, which is turned into bits per pixel because the system
// reports depth that way.
Mode FromDriver(const OVO_MODE_INFO& mode) {
    return {mode.wSourceX, mode.wSourceY, mode.wRefreshRate, config::BitsPerPixelOf(mode.wColorBPP),
            mode.bIsProgressive == OVO_INTERLACED};
}

Mode FromSystem(const platform::DisplayMode& mode) {
    return {mode.width, mode.height, mode.frequency, mode.bitsPerPel, (mode.displayFlags & kDmInterlaced) != 0};
}

class ShippedMachineTest : public DriverTest, public ::testing::WithParamInterface<const char*> {
protected:
    // GetParam is static and gtest sets the parameter before constructing the fixture, so it can
    // be used while the bases are still being built.
    ShippedMachineTest() : DriverTest(GetParam()) {}

    // The GDI name of the display device the driver's display `uid` drives.
    std::string DeviceNameOf(std::uint32_t uid) {
        for (const sim::SimDisplay& display : machine->driverModel.displays) {
            if (display.uid == uid && display.device >= 0) {
                return machine->driverModel.displayDevices[static_cast<std::size_t>(display.device)].name;
            }
        }
        return {};
    }

    // Asks for index 0, 1, 2 and so on until the call returns false, keeping the system's order.
    std::vector<Mode> SystemModes(const std::string& name) {
        std::vector<Mode> modes;
        platform::DisplayMode mode;
        for (std::uint32_t i = 0; machine->displayDevices().EnumDisplaySettings(name.c_str(), i, false, &mode); ++i) {
            modes.push_back(FromSystem(mode));
        }
        return modes;
    }

    // The driver's list for path `wanted` of the current arrangement.
    std::vector<Mode> DriverModes(IOVODriver& driver, SAFEARRAY* paths, const OVO_TOPOLOGY& current,
                                  std::size_t wanted, Mode* optimal) {
        // The query marks go into a copy, leaving `paths` as the driver returned it for the next
        // display.
        SAFEARRAY* copy = nullptr;
        EXPECT_EQ(platform::CopyRecordArray(paths, &copy), S_OK);
        {
            platform::ArrayData data(copy);
            auto* info = static_cast<OVO_PATH_INFO*>(data.data());
            for (std::size_t i = 0; i < current.dwNumOfPaths; ++i) {
                // Only the wanted path asks for its mode list; the others are pinned to their
                // modes.
                info[i].eModeInfoType = i == wanted ? OVO_MODE_LIST_DETAILS_QUERIED : OVO_MODE_PINNED;
            }
        }
        OVO_MODE_ENUM_ARGS args{};
        args.systemTopology = current;
        args.systemTopology.pSafePathInfo = copy;
        EXPECT_EQ(driver.GetModeEnumArgs(OVO_GUID_MODE_ENUM, &args), S_OK);
        std::vector<Mode> modes;
        for (const OVO_MODE_INFO& mode : Elements<OVO_MODE_INFO>(args.pSafeModeInfo)) modes.push_back(FromDriver(mode));
        *optimal = FromDriver(args.optimalMode);
        // The modes are already copied into `modes`, so the returned array can go.
        if (args.pSafeModeInfo != nullptr) SafeArrayDestroy(args.pSafeModeInfo);
        driver.FreeModeEnumArgs();
        SafeArrayDestroy(copy);
        return modes;
    }
};

TEST_P(ShippedMachineTest, DriverAndSystemAgreeOnModes) {
    {
        ComPtr<IOVODriver> driver = NewDriver();
        ASSERT_TRUE(driver);
        OVO_GET_CURRCONFIG_ARGS args{};
        ASSERT_EQ(driver->GetCurrentSystemConfig(OVO_GUID_CURRENT_SYSTEM_CONFIG, &args), S_OK);
        driver->FreePathInfo();
        SAFEARRAY* paths = args.systemTopology.pSafePathInfo;
        const auto infos = Elements<OVO_PATH_INFO>(paths);
        // DriverModes writes one record per counted path, so a count above the array's size would
        // run past its end.
        ASSERT_EQ(infos.size(), args.systemTopology.dwNumOfPaths);
        ASSERT_FALSE(infos.empty());

        config::ObjectTranslator translator(Impl(driver.p));
        for (std::size_t i = 0; i < infos.size(); ++i) {
            const std::uint32_t uid = translator.UidOfBit(infos[i].dwTargetId).value_or(0);
            SCOPED_TRACE("display " + std::to_string(uid));
            const std::string device = DeviceNameOf(uid);
            ASSERT_FALSE(device.empty());
            platform::DisplayMode settings;
            ASSERT_TRUE(machine->displayDevices().EnumDisplaySettings(device.c_str(), platform::kEnumCurrentSettings,
                                                                      false, &settings));
            const Mode current = FromDriver(infos[i].modeInfo);
            EXPECT_EQ(current, FromSystem(settings)) << "current mode";

            Mode optimal{};
            const std::vector<Mode> listed = DriverModes(*driver.p, paths, args.systemTopology, i, &optimal);
            // Vector equality also requires the same order and the same duplicates.
            EXPECT_EQ(listed, SystemModes(device));
            // A list a person would recognise: several modes, the current
            // and the optimal one among them.
            EXPECT_GE(listed.size(), 5u);
            EXPECT_NE(std::find(listed.begin(), listed.end(), current), listed.end()) << current;
            EXPECT_NE(std::find(listed.begin(), listed.end(), optimal), listed.end()) << optimal;
        }
        SafeArrayDestroy(paths);
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, ShippedMachineTest, ::testing::ValuesIn(kMachines),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // gtest allows only letters, digits and underscores here, so "dp-mst"
                             // becomes "dp_mst".
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace kelp::testing
