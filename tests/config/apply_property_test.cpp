// On every shipped machine, arrangements built from the displays and modes
// the driver offers (each display alone in each rotation it supports, every
// pair cloned, every order of extended displays with the first one turned
// each way it can): applying one through row 8 and reading the configuration
// back gives what was asked for, as the engine returned it (with the
// driver's advice); an apply that is refused changes nothing.
#include "config/topology.h"
#include "driver/translation_table.h"
#include "kelpdev/operations.h"
#include "sim/topology.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelp::config {
namespace {

// Builds requests from what the simulated driver model lists, applies them one after another on
// the same machine, and compares a fresh read with the structure the engine handed back. SetUp
// gathers the usable displays, Arrangement and Turn shape a request, and Check applies and judges
// it. The machine is not reset in between, so a request starts from whatever the last accepted one
// left. Check counts attempts and successes, and the closing assertions use both counts to prove
// that applies and refusals really took place.
struct Display {
    std::uint32_t uid;
    std::uint32_t bit;
    std::vector<platform::DisplayMode> modes;
    std::uint32_t rotations;
};

class ApplyPropertyTest : public testing::DriverTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The base class takes the machine's name in its constructor, so the parameter is handed over
    // here; by the time SetUp runs the machine already exists.
    ApplyPropertyTest() : DriverTest(GetParam()) {}

    void SetUp() override {
        driver = NewDriver();
        ASSERT_TRUE(driver);
        (void)Current();  // fills the translation table
        const Context ctx = Impl(driver.p);
        for (const driver::TranslatedDisplay& shown : driver::TranslatedDisplays(ctx)) {
            const sim::SimDisplay* display = machine->driverModel.FindDisplay(shown.uid);
            // Displays that are unknown to the model, unplugged or without modes are left out.
            // Arrangement takes the front of the mode list without checking, so an empty list must
            // not get past this point.
            if (display == nullptr || !display->connected || display->modes.empty()) continue;
            const auto& allowed = machine->driverModel.rotation.allowed;
            const auto it = allowed.find(shown.uid);
            // The rotations are a bit mask: the display's own entry where the model has one,
            // otherwise the model's default. The test checks a rotation against it with a bitwise
            // and.
            displays.push_back({shown.uid, shown.mask, display->modes,
                                it != allowed.end() ? it->second : machine->driverModel.rotation.defaultAllowed});
        }
    }

    OVO_DISPLAY_CONFIG Current() {
        OVO_DISPLAY_CONFIG config{};
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        EXPECT_EQ(driver->GetDeviceData(&guid, sizeof config, reinterpret_cast<unsigned char*>(&config)), S_OK);
        return config;
    }
    HRESULT Put(OVO_DISPLAY_CONFIG& config) {
        GUID guid = OVO_GUID_DISPLAY_CONFIG;
        return driver->PutDeviceData(&guid, sizeof config, reinterpret_cast<unsigned char*>(&config));
    }

    // Narrows the mode's fields to the 16 bits the path has for them and reduces the interlaced
    // flag to 0 or 1. The rectangle stays zero, which leaves the placement of extended displays to
    // the engine.
    static OVO_DISPLAY_CONFIG_PATH PathOf(const Display& display, const platform::DisplayMode& mode) {
        OVO_DISPLAY_CONFIG_PATH path{};
        path.displayBit = display.bit;
        path.width = static_cast<std::uint16_t>(mode.width);
        path.height = static_cast<std::uint16_t>(mode.height);
        path.refreshRate = static_cast<std::uint16_t>(mode.frequency);
        path.colorDepth = static_cast<std::uint16_t>(mode.bitsPerPel);
        path.interlaced = (mode.displayFlags & platform::kDmInterlaced) != 0 ? 1 : 0;
        return path;
    }

    // Applies `wanted` and checks the outcome.
    void Check(OVO_DISPLAY_CONFIG wanted, const std::string& what) {
        SCOPED_TRACE(what);
        // Taken before the apply and covering the driver model's whole saved state, so that a
        // refused request which still altered something is caught whatever it touched.
        const nlohmann::json before = machine->driverModel.Save();
        // Put writes its advice and completed fields into this copy. The comparisons below use the
        // copy, because the original request may have left values open.
        OVO_DISPLAY_CONFIG applied = wanted;
        const HRESULT hr = Put(applied);
        // Counted before the outcome is known, so that tried minus done is the number of refusals.
        ++tried;
        if (FAILED(hr)) {
            EXPECT_EQ(machine->driverModel.Save(), before) << "a refused apply changes nothing";
            return;
        }
        ++done;
        const OVO_DISPLAY_CONFIG now = Current();
        EXPECT_EQ(now.operatingMode, applied.operatingMode);
        // A display bit of zero ends the list of paths, and the array bound covers a configuration
        // that uses all of them.
        for (std::size_t i = 0; i < kDisplayConfigPaths && applied.paths[i].displayBit != 0; ++i) {
            SCOPED_TRACE("path " + std::to_string(i));
            const OVO_DISPLAY_CONFIG_PATH& want = applied.paths[i];
            const OVO_DISPLAY_CONFIG_PATH& have = now.paths[i];
            EXPECT_EQ(have.displayBit, want.displayBit);
            // The driver reports a display turned by a quarter in its own mode.
            const bool turned = applied.rotation[i] == kRotation90 || applied.rotation[i] == kRotation270;
            EXPECT_EQ(have.width, turned ? want.height : want.width);
            EXPECT_EQ(have.height, turned ? want.width : want.height);
            EXPECT_EQ(have.refreshRate, want.refreshRate);
            EXPECT_EQ(have.colorDepth, want.colorDepth);
            EXPECT_EQ(now.rotation[i], applied.rotation[i]);
            // A scaling left open (a TV output has no scaling query) is the
            // driver's choice.
            if (applied.scaling[i] != kScalingNotGiven) {
                EXPECT_EQ(now.scaling[i], applied.scaling[i]);
            }
        }
        // And the same again, placed where the system shows the desktops, is
        // no change at all.
        const std::size_t calls = machine->simDisplayConfig().setCalls.size();
        // Starts from what the engine returned and takes over the fields the system or the display
        // decides. The request was built with empty rectangles, so without the copied positions it
        // could differ from the current configuration and be applied again.
        OVO_DISPLAY_CONFIG again = applied;
        for (std::size_t i = 0; i < kDisplayConfigPaths; ++i) {
            again.paths[i].left = now.paths[i].left;
            again.paths[i].right = now.paths[i].right;
            again.paths[i].top = now.paths[i].top;
            again.paths[i].bottom = now.paths[i].bottom;
            // Filled in just where it is still open; a scaling that was given has already been
            // compared above and stays as it is.
            if (again.scaling[i] == kScalingNotGiven) again.scaling[i] = now.scaling[i];
            // The TV fields as the TV output reports them.
            again.paths[i].tvCurrentFormat = now.paths[i].tvCurrentFormat;
            again.paths[i].tvOverscanX = now.paths[i].tvOverscanX;
            again.paths[i].tvOverscanY = now.paths[i].tvOverscanY;
        }
        EXPECT_EQ(Put(again), S_OK);
        EXPECT_EQ(machine->simDisplayConfig().setCalls.size(), calls);
    }

    OVO_DISPLAY_CONFIG Arrangement(std::uint32_t mode, const std::vector<const Display*>& order) {
        OVO_DISPLAY_CONFIG config{};
        config.operatingMode = mode;
        const bool shared = (mode & kOpModesSharedSource) != 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Displays on one source share its mode: the first both list.
            const platform::DisplayMode* chosen = &order[i]->modes.front();
            if (shared) {
                chosen = nullptr;
                // Takes the first mode in the first display's list that the others have too. If
                // the first lists 1280x1024 and 1024x768 and the second lists 1024x768 alone, the
                // result is 1024x768. Frequency, depth and flags must agree as well, so an
                // interlaced mode does not pass for a progressive one of the same size.
                for (const platform::DisplayMode& candidate : order[0]->modes) {
                    const bool common = std::all_of(order.begin(), order.end(), [&](const Display* d) {
                        return std::any_of(d->modes.begin(), d->modes.end(), [&](const platform::DisplayMode& m) {
                            return m.width == candidate.width && m.height == candidate.height &&
                                   m.frequency == candidate.frequency && m.bitsPerPel == candidate.bitsPerPel &&
                                   m.displayFlags == candidate.displayFlags;
                        });
                    });
                    if (common) {
                        chosen = &candidate;
                        break;
                    }
                }
                // Displays without a common mode give a zeroed configuration. Its operating mode
                // of 0 is the sign by which the caller skips the clone.
                if (chosen == nullptr) return OVO_DISPLAY_CONFIG{};
            }
            config.paths[i] = PathOf(*order[i], *chosen);
            config.rotation[i] = kRotationNone;
        }
        return config;
    }

    // Turns the first display: a caller asks for a display turned by a
    // quarter with its desktop's size.
    static void Turn(OVO_DISPLAY_CONFIG& config, std::uint32_t rotation) {
        // A quarter turn of 1920x1080 asks for 1080x1920, while 180 degrees keeps the size. Path 0
        // is the one changed, so the other displays of the arrangement stay upright.
        config.rotation[0] = rotation;
        if (rotation == kRotation90 || rotation == kRotation270) {
            std::swap(config.paths[0].width, config.paths[0].height);
        }
    }

    // Filled in SetUp and left unchanged afterwards, because the permutations below hold pointers
    // to its elements.
    std::vector<Display> displays;
    testing::ComPtr<IOVODriver> driver;
    int tried = 0;
    int done = 0;
};

TEST_P(ApplyPropertyTest, ApplyThenReadGivesTheRequestBack) {
    ASSERT_FALSE(displays.empty());
    static constexpr std::uint32_t kRotations[] = {kRotationNone, kRotation90, kRotation180, kRotation270};
    for (const Display& display : displays) {
        for (const std::uint32_t rotation : kRotations) {
            if ((display.rotations & rotation) == 0) continue;
            OVO_DISPLAY_CONFIG single = Arrangement(kOpModeSingle, {&display});
            Turn(single, rotation);
            Check(single, "single " + std::to_string(display.uid) + " rotation " + std::to_string(rotation));
        }
    }
    // A mode no display lists is refused and changes nothing.
    for (const Display& display : displays) {
        OVO_DISPLAY_CONFIG single = Arrangement(kOpModeSingle, {&display});
        // Turns a listed width such as 1920 into 1928. The sum is an int, hence the cast back to
        // 16 bits. The last assertion of the test relies on these requests being refused.
        single.paths[0].width = static_cast<std::uint16_t>(single.paths[0].width + 8);
        Check(single, "unlisted mode on " + std::to_string(display.uid));
    }
    std::vector<const Display*> order;
    for (const Display& display : displays) order.push_back(&display);
    // next_permutation stops at the last order in sorting sequence, so starting from the sorted
    // one is what makes it visit all of them.
    std::sort(order.begin(), order.end());
    do {
        // The first two or three displays of the current order are used. Three displays have six
        // orders, which give six ordered pairs and six ordered triples; with a single display this
        // loop does not run at all.
        for (std::size_t count = 2; count <= std::min<std::size_t>(order.size(), 3); ++count) {
            const std::vector<const Display*> chosen(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count));
            const std::uint32_t extended = count == 2 ? kOpModeExtended : kOpModeExtended3;
            for (const std::uint32_t rotation : kRotations) {
                if ((chosen[0]->rotations & rotation) == 0) continue;
                OVO_DISPLAY_CONFIG config = Arrangement(extended, chosen);
                Turn(config, rotation);
                Check(config, "extended of " + std::to_string(count) + " rotation " + std::to_string(rotation));
            }
            const OVO_DISPLAY_CONFIG clone = Arrangement(count == 2 ? kOpModeClone : kOpModeClone3, chosen);
            if (clone.operatingMode != 0) Check(clone, "clone of " + std::to_string(count));
        }
    } while (std::next_permutation(order.begin(), order.end()));
    // Without this a machine that refused everything would pass, since a refusal is an accepted
    // outcome in Check.
    EXPECT_GT(done, 0) << tried << " arrangements tried";
    // A lower bound, as other arrangements may be refused too; there is one unlisted mode for each
    // display.
    EXPECT_GE(tried - done, static_cast<int>(displays.size())) << "the unlisted modes were refused";
}

INSTANTIATE_TEST_SUITE_P(Machines, ApplyPropertyTest,
                         ::testing::Values("default", "laptop", "laptop-extended", "laptop-clone", "three-displays",
                                           "tv", "collage"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // gtest accepts letters, digits and underscores in a parameter's
                             // name, so "laptop-clone" becomes "laptop_clone".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace kelp::config
