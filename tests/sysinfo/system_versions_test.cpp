/*
 * Checks how the versions of Direct3D, shaders, OpenGL and OpenCL are found and reported by
 * GetSystemVersionsInfo. Plain tests call the functions that turn feature levels and version texts
 * into numbers. The fixture tests go through a driver object: they describe a machine's graphics
 * libraries in SimGraphics, ask for the record, and compare both the numbers and what the
 * simulated probes were asked. The fixture starts from a machine with no graphics at all, so each
 * test adds just what it needs. The last test uses the shipped machines' own descriptions instead.
 */
#include "sysinfo/system_versions.h"

#include "service/catalog.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

namespace kelp::sysinfo {
namespace {

using testing::ComPtr;

class SystemVersionsTest : public testing::DriverTest {
protected:
    // Clearing the graphics removes what the default machine ships with, so a version that is not
    // 0.0 comes from what the test itself sets.
    void SetUp() override {
        graphics() = sim::SimGraphics{};
        driver = NewDriver();
        ASSERT_TRUE(driver);
    }
    // A reference into the live machine. Tests change it between calls on one driver and expect
    // the next Ask to see the change, so answers must not be cached in the driver object.
    sim::SimGraphics& graphics() { return machine->simGraphics().graphics; }

    OVO_SYSTEM_INFO_VERSIONS Ask(HRESULT expected = S_OK) {
        OVO_SYSTEM_INFO_VERSIONS record{};
        // A marker value: the operation must leave the reserved field alone, and a zero written
        // there would go unnoticed if the field started at zero.
        record.dwReserved = 0xEEEE;
        EXPECT_EQ(driver->GetSystemVersionsInfo(OVO_GUID_SYSTEM_VERSIONS, &record), expected);
        EXPECT_EQ(record.ErrorInfo.ErrorOccured, 0);
        EXPECT_EQ(record.dwReserved, 0xEEEEu) << "not written";
        return record;
    }

    // Declared in the derived class, so it is released before the base class destroys the machine
    // and process it was created on.
    ComPtr<IOVODriver> driver;
};

// Both mappings match exact values and do not round. 0xB100, above the highest known level, gives
// 0.0 and not 11.0, and 10.05, between two known versions, has no shader version.
TEST(SystemVersionNumbers, FeatureLevelsAndShaders) {
    struct Case {
        std::uint32_t level;
        double directX, shader;
    } cases[] = {{0x9100, 9.1, 2.0},  {0x9200, 9.2, 2.0},  {0x9300, 9.3, 3.0}, {0xA000, 10.0, 4.0},
                 {0xA100, 10.1, 4.1}, {0xB000, 11.0, 5.0}, {0xB100, 0.0, 0.0}, {0, 0.0, 0.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(DirectXVersionOfLevel(c.level), c.directX) << std::hex << c.level;
        EXPECT_EQ(ShaderVersionOf(DirectXVersionOfLevel(c.level)), c.shader) << std::hex << c.level;
    }
    EXPECT_EQ(ShaderVersionOf(10.05), 0.0);
}

// OpenGL text is read as a leading number that ends at the second dot, so "4.3.0 - Build 20.19"
// gives 4.3. Leading blanks are skipped, and text that starts with a word gives 0.0.
TEST(SystemVersionNumbers, OpenGlAndOpenClTexts) {
    EXPECT_EQ(OpenGlVersionOf("4.3.0 - Build 20.19"), 4.3);
    EXPECT_EQ(OpenGlVersionOf("2.1 Mesa 22.3.6"), 2.1);
    EXPECT_EQ(OpenGlVersionOf("  3.3.0"), 3.3);
    EXPECT_EQ(OpenGlVersionOf("Corvane 4.6"), 0.0);
    EXPECT_EQ(OpenGlVersionOf(""), 0.0);

    // OpenCL text needs the "OpenCL " prefix with a number right after it; the minor part may be
    // absent. A text that does not fit gives no value rather than 0.0, which lets the caller keep
    // an earlier platform's result.
    EXPECT_EQ(OpenClVersionOf("OpenCL 1.2 Corvane"), 1.2);
    EXPECT_EQ(OpenClVersionOf("OpenCL 3.0"), 3.0);
    EXPECT_EQ(OpenClVersionOf("OpenCL 2"), 2.0);
    EXPECT_FALSE(OpenClVersionOf("CL 1.2 Corvane").has_value());
    EXPECT_FALSE(OpenClVersionOf("OpenCL C 1.2").has_value());
    EXPECT_FALSE(OpenClVersionOf("OpenCL ").has_value());
}

TEST_F(SystemVersionsTest, BestLevel10_1Is10_1WithShader4_1) {
    graphics().d3d11 = sim::SimLibrary{};
    graphics().d3d11Level = 0xA100;
    const auto record = Ask();
    EXPECT_EQ(record.dDirectXVersionSupported, 10.1);
    EXPECT_EQ(record.dComputeShaderVersion, 4.1);
    // The levels are offered highest first, so the best one the machine has is the one reported:
    // here 0xB000 is passed over for 0xA100.
    const std::vector<std::uint32_t> asked = {0xB000, 0xA100, 0xA000, 0x9300, 0x9200, 0x9100};
    EXPECT_EQ(machine->simGraphics().d3d11Levels, asked);
}

TEST_F(SystemVersionsTest, Direct3D10AloneIs10_0) {
    graphics().d3d10 = true;
    const auto record = Ask();
    EXPECT_EQ(record.dDirectXVersionSupported, 10.0);
    EXPECT_EQ(record.dComputeShaderVersion, 4.0);
}

TEST_F(SystemVersionsTest, TheFirstLibraryThatLoadsDecides) {
    // Direct3D 11 there but failing: no fall back to the older libraries.
    graphics().d3d11 = sim::SimLibrary{.fails = true};
    // Direct3D 10 would give 10.0 by itself, so the 0.0 below proves that it was not tried.
    graphics().d3d10 = true;
    EXPECT_EQ(Ask().dDirectXVersionSupported, 0.0);

    graphics().d3d11 = sim::SimLibrary{.entryMissing = true};
    EXPECT_EQ(Ask().dDirectXVersionSupported, 0.0);

    // Without it, Direct3D 10.1 at the first level that works.
    graphics().d3d11.reset();
    graphics().d3d10_1 = sim::SimLibrary{};
    // These are the levels that work on the machine, listed in no useful order. The probe's own
    // order decides: 0xA100 fails, 0xA000 works, and the answer is 10.0 although 0x9300 comes
    // first here.
    graphics().d3d10_1Levels = {0x9300, 0xA000};
    EXPECT_EQ(Ask().dDirectXVersionSupported, 10.0);
    const std::vector<std::uint32_t> asked = {0xA100, 0xA000, 0x9300, 0x9200, 0x9100};
    EXPECT_EQ(machine->simGraphics().d3d10_1Levels, asked);

    // The 10.1 library still loads but no level works. Direct3D 10 is still present and again is
    // not used as a fallback.
    graphics().d3d10_1Levels.clear();
    EXPECT_EQ(Ask().dDirectXVersionSupported, 0.0);
}

TEST_F(SystemVersionsTest, OpenGlVersionString) {
    EXPECT_EQ(Ask().dOGLVersion, 0.0) << "no pixel format on the screen";
    graphics().openGl = true;
    EXPECT_EQ(Ask().dOGLVersion, 0.0) << "a null string";
    graphics().openGlVersion = "4.6.0 Corvane 15.12";
    EXPECT_EQ(Ask().dOGLVersion, 4.6);
}

TEST_F(SystemVersionsTest, OpenClTextRules) {
    EXPECT_EQ(Ask().dOCLVersion, 0.0) << "no library";
    graphics().openCl = sim::SimLibrary{};
    graphics().openClVersions = {"OpenCL 1.2 Corvane", "Corvane 3.0"};
    EXPECT_EQ(Ask().dOCLVersion, 1.2) << "a text without the prefix leaves the result";
    // Each text with a valid prefix replaces the result of the one before, so the order of the
    // platforms matters, not the size of the number.
    graphics().openClVersions = {"OpenCL 1.2 Corvane", "OpenCL 2.1 Corvane"};
    EXPECT_EQ(Ask().dOCLVersion, 2.1) << "the last platform wins";
    EXPECT_EQ(machine->simGraphics().openClLibrary, kOpenClLibrary);
    EXPECT_EQ(machine->simGraphics().openClMaxPlatforms, 100u);
    EXPECT_EQ(machine->simGraphics().openClTextBytes, 256u);

    graphics().openCl = sim::SimLibrary{.entryMissing = true};
    EXPECT_EQ(Ask().dOCLVersion, 0.0);
}

// The fields start with odd values so that any write would show. No probe may run either: the GUID
// is checked before the graphics libraries are touched.
TEST_F(SystemVersionsTest, WrongGuidOrNoRecordWritesNothing) {
    graphics().d3d11 = sim::SimLibrary{};
    OVO_SYSTEM_INFO_VERSIONS record{};
    record.dDirectXVersionSupported = 7.5;
    record.dOCLVersion = 8.5;
    record.ErrorInfo.ErrorOccured = 1;
    EXPECT_EQ(driver->GetSystemVersionsInfo(OVO_GUID_DRIVER_VERSION, &record), E_INVALIDARG);
    EXPECT_EQ(record.dDirectXVersionSupported, 7.5);
    EXPECT_EQ(record.dOCLVersion, 8.5);
    EXPECT_EQ(record.ErrorInfo.ErrorOccured, 0) << "the header is cleared first";
    EXPECT_EQ(machine->simGraphics().probes, 0);
    EXPECT_EQ(driver->GetSystemVersionsInfo(OVO_GUID_SYSTEM_VERSIONS, nullptr), E_POINTER);
}

TEST_F(SystemVersionsTest, ShippedMachinesStateWhatTheyHave) {
    struct Case {
        const char* name;
        double directX, shader, gl, cl;
    } cases[] = {{"default", 11.0, 5.0, 4.6, 3.0}, {"laptop", 10.1, 4.1, 3.3, 1.2}, {"tv", 10.0, 4.0, 2.1, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's own machine lost its graphics in SetUp, so each case builds a fresh one.
        // The driver object is declared last and is thus released before its process state and
        // machine.
        const auto shipped = sim::Machine::Named(c.name);
        driver::ProcessState process;
        ComPtr<IOVODriver> object;
        ASSERT_EQ(service::CreateDriverObject(*shipped, process, nullptr, IID_IOVODriver, object.out()), S_OK);
        OVO_SYSTEM_INFO_VERSIONS record{};
        ASSERT_EQ(object->GetSystemVersionsInfo(OVO_GUID_SYSTEM_VERSIONS, &record), S_OK);
        EXPECT_EQ(record.dDirectXVersionSupported, c.directX);
        EXPECT_EQ(record.dComputeShaderVersion, c.shader);
        EXPECT_EQ(record.dOGLVersion, c.gl);
        EXPECT_EQ(record.dOCLVersion, c.cl);
    }
}

}  // namespace
}  // namespace kelp::sysinfo
