/*
 * Checks how the driver object serves the OpenGL settings block, by calling Get and Put against a
 * simulated registry and driver model. A test plants registry values or changes fields of a block,
 * makes the call, then compares the block, its header and the registry. The stored state is the
 * registry key, which is missing at the start of a test, so an option without a stored value reads
 * as its default. Tests that write begin with a block filled by Get, because Put decides what to
 * store by comparing an option with its default.
 */
#include "settings/opengl.h"

#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace kelp::settings {
namespace {

class OpenGlTest : public testing::SettingsTest {
protected:
    const std::string key = Hkcu(kOpenGlKey);

    void SetUp() override {
        // The key goes away so that nothing the simulated machine starts with can reach a test.
        // The parameter is set to 1 because with 0, or without it, Get reads no option at all.
        SettingsTest::SetUp();
        registry().RemoveKey(key);
        machine->driverModel.SetParameter(kOpenGlInstalledParameter, 1);
    }

    // What a Get gives on a machine without the key: the defaults.
    OVO_OPENGL_SETTINGS_DATA Defaults() {
        OVO_OPENGL_SETTINGS_DATA block{};
        // EXPECT, not ASSERT: gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_EQ(Get(OVO_GUID_OPENGL_SETTINGS, block), S_OK);
        return block;
    }
};

TEST_F(OpenGlTest, GetWithoutTheKeyGivesEveryDefault) {
    OVO_OPENGL_SETTINGS_DATA block{};
    // Several defaults are 0, so a block left at zero would pass even if Get wrote nothing. With
    // 0xCC in the options, a field that Get skips shows up as a mismatch.
    std::memset(&block.flipImmediate, 0xCC, sizeof block - offsetof(OVO_OPENGL_SETTINGS_DATA, flipImmediate));
    ASSERT_EQ(Get(OVO_GUID_OPENGL_SETTINGS, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    // Nine low bits set, as many as the options compared below.
    EXPECT_EQ(block.mask, 0x1FFu);
    // The flags are widened to int, so they compare with plain int literals and print as numbers
    // when a check fails.
    const auto boolPair = [](const OVO_OPENGL_BOOL_OPTION& o) { return std::pair<int, int>(o.current, o.defaultValue); };
    const auto numberPair = [](const OVO_OPENGL_NUMBER_OPTION& o) { return std::pair(o.current, o.defaultValue); };
    EXPECT_EQ(boolPair(block.flipImmediate), std::pair(0, 0));
    EXPECT_EQ(numberPair(block.tripleBufferMode), std::pair(0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_EQ(boolPair(block.exclusiveMode), std::pair(1, 1));
    EXPECT_EQ(numberPair(block.forceDepthBufferBits), std::pair(0u, 0u));
    EXPECT_EQ(boolPair(block.forceS3TC), std::pair(0, 0));
    EXPECT_EQ(boolPair(block.forceFXT1), std::pair(0, 0));
    EXPECT_EQ(numberPair(block.reduceMemoryFootPrint), std::pair(2u, 2u));
    EXPECT_EQ(numberPair(block.defaultTextureDepth), std::pair(0u, 0u));
    EXPECT_EQ(numberPair(block.anisotropicFiltering), std::pair(0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_FALSE(registry().KeyExists(key));
}

TEST_F(OpenGlTest, GetReadsStoredOptions) {
    // A flag is reduced to 0 or 1, so the stored 5 reads back as 1. A number comes back as stored:
    // 7, though the default is 2.
    registry().SetDword(key, "flipImmediate", 5);
    registry().SetDword(key, "exclusiveMode", 0);
    registry().SetDword(key, "reduceMemoryFootPrint", 7);
    // Of the wrong type or size: as if absent.
    registry().SetString(key, "forceDepthBufferBits", "24");
    // Two bytes of binary data cannot stand for a DWORD. Reading them anyway would give 16 instead
    // of the default 0.
    registry().SetRaw(key, "defaultTextureDepth", platform::kRegBinary, {16, 0});
    OVO_OPENGL_SETTINGS_DATA block{};
    ASSERT_EQ(Get(OVO_GUID_OPENGL_SETTINGS, block), S_OK);
    EXPECT_EQ(block.flipImmediate.current, 1);
    EXPECT_EQ(block.exclusiveMode.current, 0);
    EXPECT_EQ(block.reduceMemoryFootPrint.current, 7u);
    EXPECT_EQ(block.forceDepthBufferBits.current, 0u);
    EXPECT_EQ(block.defaultTextureDepth.current, 0u);
}

TEST_F(OpenGlTest, UnavailableWithoutAnOpenGlDriverOrOnAPaletteDesktop) {
    // A stored value that differs from its default, so that a Get which went on to read options
    // would be noticed.
    registry().SetDword(key, "flipImmediate", 1);
    struct Case {
        const char* name;
        std::optional<std::uint32_t> installed;
        std::uint32_t bitsPerPel;
        int errorOccured;
        OVOErrorCode error;
    };
    // A missing driver is reported as an error in the header. The palette desktop is no error, and
    // there the cleared mask alone tells the caller that no option is available.
    const Case cases[] = {
        {"OpenGLInstalled 0", 0, 32, 1, OVOERROR_DRIVER_NOTSUPPORTED},
        {"no OpenGLInstalled", std::nullopt, 32, 1, OVOERROR_DRIVER_NOTSUPPORTED},
        {"256 colours", 1, 8, 0, OVOERROR_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Erased first, since SetUp or the previous case left a value behind and the nullopt case
        // needs the parameter to be absent.
        machine->driverModel.parameters.erase({0, kOpenGlInstalledParameter});
        if (c.installed) machine->driverModel.SetParameter(kOpenGlInstalledParameter, *c.installed);
        for (auto& device : machine->driverModel.displayDevices) {
            if (device.current) device.current->bitsPerPel = c.bitsPerPel;
        }
        OVO_OPENGL_SETTINGS_DATA block{};
        block.mask = 0x1FF;
        // 7 is neither the stored 1 nor the default 0, so finding it afterwards proves the field
        // was left alone.
        block.flipImmediate = {7, 7};
        EXPECT_EQ(Get(OVO_GUID_OPENGL_SETTINGS, block), S_OK);
        EXPECT_EQ(block.mask, 0u);
        EXPECT_EQ(block.header.ErrorOccured, c.errorOccured);
        EXPECT_EQ(block.header.ExtendedError, c.error);
        EXPECT_EQ(block.flipImmediate.current, 7) << "no option is read";
    }
}

TEST_F(OpenGlTest, AnAllDefaultPutRemovesEveryValueAndCreatesNoKey) {
    OVO_OPENGL_SETTINGS_DATA block = Defaults();
    // With the key absent and nothing to store, Put must not create an empty key as a side effect.
    ASSERT_EQ(Put(OVO_GUID_OPENGL_SETTINGS, block), S_OK);
    EXPECT_FALSE(registry().KeyExists(key));

    // Stored values equal to their defaults are removed as well.
    registry().SetDword(key, "tripleBufferMode", 0xFFFFFFFF);
    registry().SetDword(key, "exclusiveMode", 1);
    // Put removes values by name. A value it does not know must survive, which deleting the whole
    // key would break.
    registry().SetDword(key, "unrelated", 3);
    block = Defaults();
    ASSERT_EQ(Put(OVO_GUID_OPENGL_SETTINGS, block), S_OK);
    EXPECT_EQ(registry().Find(key, "tripleBufferMode"), nullptr);
    EXPECT_EQ(registry().Find(key, "exclusiveMode"), nullptr);
    EXPECT_EQ(Dword(key, "unrelated"), 3u);
}

TEST_F(OpenGlTest, PutStoresWhatDiffersFromTheDefault) {
    OVO_OPENGL_SETTINGS_DATA block = Defaults();
    block.exclusiveMode.current = 0;
    // Stored as 1, not as 9: the flag is normalised on the way to the registry.
    block.forceS3TC.current = 9;  // any non-zero byte is on
    block.defaultTextureDepth.current = 32;
    ASSERT_EQ(Put(OVO_GUID_OPENGL_SETTINGS, block), S_OK);
    EXPECT_EQ(block.header.ErrorOccured, 0);
    EXPECT_EQ(Dword(key, "exclusiveMode"), 0u);
    EXPECT_EQ(Dword(key, "forceS3TC"), 1u);
    EXPECT_EQ(Dword(key, "defaultTextureDepth"), 32u);
    // These two still equal their defaults, so no value is written for them.
    EXPECT_EQ(registry().Find(key, "flipImmediate"), nullptr);
    EXPECT_EQ(registry().Find(key, "tripleBufferMode"), nullptr);
}

TEST_F(OpenGlTest, AFailedWriteFailsThePutAfterTheOtherOptions) {
    OVO_OPENGL_SETTINGS_DATA block = Defaults();
    block.flipImmediate.current = 1;
    block.tripleBufferMode.current = 3;
    // Differs from the default 0xFFFFFFFF, so this 0 has to be written and its presence can be
    // checked after the failure.
    block.anisotropicFiltering.current = 0;
    registry().failWritesWith = platform::kErrorAccessDenied;
    // Limits the failure to one value, with options that must still be stored besides it. Put
    // carries on after the failed write and reports it at the end.
    registry().failWritesOf = {"tripleBufferMode"};
    EXPECT_EQ(Put(OVO_GUID_OPENGL_SETTINGS, block), E_FAIL);
    EXPECT_EQ(block.header.ErrorOccured, 1);
    // The failure shows in the result and in ErrorOccured, while the extended code stays at no
    // error.
    EXPECT_EQ(block.header.ExtendedError, OVOERROR_NO_ERROR);
    EXPECT_EQ(Dword(key, "flipImmediate"), 1u);
    EXPECT_EQ(registry().Find(key, "tripleBufferMode"), nullptr);
    EXPECT_EQ(Dword(key, "support_GL_EXT_texture_filter_anisotropic"), 0u);
}

TEST_F(OpenGlTest, PutThenGetGivesBackEveryOption) {
    // A fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(23);
    for (int round = 0; round < 50; ++round) {
        // The key is kept between rounds, so an option that returns to its default must also
        // remove what an earlier round stored, or the old value would be read back.
        OVO_OPENGL_SETTINGS_DATA written = Defaults();
        // Small numbers hit the defaults now and then.
        const auto number = [&] { return random() % 2 ? static_cast<std::uint32_t>(random() % 4) : static_cast<std::uint32_t>(random()); };
        const auto flag = [&] { return static_cast<std::uint8_t>(random() % 2); };
        written.flipImmediate.current = flag();
        written.tripleBufferMode.current = number();
        written.exclusiveMode.current = flag();
        written.forceDepthBufferBits.current = number();
        written.forceS3TC.current = flag();
        written.forceFXT1.current = flag();
        written.reduceMemoryFootPrint.current = number();
        written.defaultTextureDepth.current = number();
        written.anisotropicFiltering.current = number();
        ASSERT_EQ(Put(OVO_GUID_OPENGL_SETTINGS, written), S_OK);
        OVO_OPENGL_SETTINGS_DATA read{};
        ASSERT_EQ(Get(OVO_GUID_OPENGL_SETTINGS, read), S_OK);
        // Compares raw bytes from the first option up to reserved4, which covers the defaults as
        // well as the current values.
        EXPECT_EQ(std::memcmp(&read.flipImmediate, &written.flipImmediate,
                              offsetof(OVO_OPENGL_SETTINGS_DATA, reserved4) - offsetof(OVO_OPENGL_SETTINGS_DATA, flipImmediate)),
                  0)
            << "round " << round;
    }
}

}  // namespace
}  // namespace kelp::settings
