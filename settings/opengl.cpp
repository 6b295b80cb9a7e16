#include "settings/opengl.h"

#include "driver/parameter_store.h"
#include "settings/parameter_categories.h"
#include "platform/registry_key.h"

#include <optional>

namespace kelp::settings {
namespace {

using Block = OVO_OPENGL_SETTINGS_DATA;

// KEY_READ | KEY_WRITE: the OpenGL driver's own tools open the key so too.
constexpr std::uint32_t kAccess = 0x2001F;

// One option: a Boolean (a byte pair) or a number (a u32 pair), in the
// order of the block and of the mask's bits.
struct Option {
    const char* name;
    OVO_OPENGL_BOOL_OPTION Block::*boolField;
    OVO_OPENGL_NUMBER_OPTION Block::*numberField;
    std::uint32_t defaultValue;
};

constexpr Option kOptions[] = {
    {"flipImmediate", &Block::flipImmediate, nullptr, 0},
    {"tripleBufferMode", nullptr, &Block::tripleBufferMode, 0xFFFFFFFF},
    {"exclusiveMode", &Block::exclusiveMode, nullptr, 1},
    {"forceDepthBufferBits", nullptr, &Block::forceDepthBufferBits, 0},
    {"forceS3TC", &Block::forceS3TC, nullptr, 0},
    {"forceFXT1", &Block::forceFXT1, nullptr, 0},
    {"reduceMemoryFootPrint", nullptr, &Block::reduceMemoryFootPrint, 2},
    {"defaultTextureDepth", nullptr, &Block::defaultTextureDepth, 0},
    {"support_GL_EXT_texture_filter_anisotropic", nullptr, &Block::anisotropicFiltering, 0xFFFFFFFF},
};
static_assert(std::size(kOptions) == 9);

// Each routine opens and closes the key on its own, as the OpenGL driver
// may change it between two options.
std::optional<std::uint32_t> ReadOption(platform::Registry& registry, const char* name) {
    const platform::RegKey key = platform::RegKey::Open(registry, platform::kHkeyCurrentUser, kOpenGlKey, kAccess);
    return key.ReadDword(name);
}

bool WriteOption(platform::Registry& registry, const char* name, std::uint32_t value) {
    const platform::RegKey key = platform::RegKey::Create(registry, platform::kHkeyCurrentUser, kOpenGlKey, kAccess);
    return key && key.WriteDword(name, value) == platform::kErrorSuccess;
}

// A value that is already absent is what deleting wants, so the result of
// the deletion is not looked at; a missing key creates nothing.
void DeleteOption(platform::Registry& registry, const char* name) {
    const platform::RegKey key = platform::RegKey::Open(registry, platform::kHkeyCurrentUser, kOpenGlKey, kAccess);
    if (key) (void)key.DeleteValue(name);
}

constexpr std::uint32_t kBitsPerPelPalette = 8;

bool PaletteDesktop(const driver::Context& ctx) {
    platform::DisplayMode mode;
    const std::string& device = ctx.object().currentDeviceName;
    return ctx.platform().displayDevices().EnumDisplaySettings(device.c_str(), platform::kEnumCurrentSettings, false,
                                                                &mode) &&
           mode.bitsPerPel == kBitsPerPelPalette;
}

}  // namespace

driver::Result GetOpenGlSettings(const driver::Context& ctx, OVO_OPENGL_SETTINGS_DATA& block) {
    std::uint32_t installed = 0;
    if (!driver::ReadDriverParameter(ctx, kDriverValueCategory, std::string_view(kOpenGlInstalledParameter), &installed, 0) ||
        installed == 0) {
        block.mask = 0;
        return driver::Result::Refusal(OVOERROR_DRIVER_NOTSUPPORTED);
    }
    // The OpenGL driver offers none of its options on a 256-colour desktop.
    if (PaletteDesktop(ctx)) {
        block.mask = 0;
        return driver::Result::Ok();
    }
    block.mask = kOvoOpenGlAllOptions;
    platform::Registry& registry = ctx.platform().registry();
    for (const Option& option : kOptions) {
        const std::optional<std::uint32_t> stored = ReadOption(registry, option.name);
        if (option.boolField != nullptr) {
            OVO_OPENGL_BOOL_OPTION& field = block.*option.boolField;
            field.defaultValue = static_cast<std::uint8_t>(option.defaultValue);
            field.current = stored ? static_cast<std::uint8_t>(*stored != 0) : field.defaultValue;
        } else {
            OVO_OPENGL_NUMBER_OPTION& field = block.*option.numberField;
            field.defaultValue = option.defaultValue;
            field.current = stored.value_or(option.defaultValue);
        }
    }
    return driver::Result::Ok();
}

driver::Result PutOpenGlSettings(const driver::Context& ctx, OVO_OPENGL_SETTINGS_DATA& block) {
    platform::Registry& registry = ctx.platform().registry();
    bool allWritten = true;
    // Every option is processed even after one failed, so that one bad
    // value does not leave the others as they were.
    for (const Option& option : kOptions) {
        bool isDefault = false;
        std::uint32_t value = 0;
        if (option.boolField != nullptr) {
            const OVO_OPENGL_BOOL_OPTION& field = block.*option.boolField;
            isDefault = field.current == field.defaultValue;
            value = field.current != 0 ? 1 : 0;
        } else {
            const OVO_OPENGL_NUMBER_OPTION& field = block.*option.numberField;
            isDefault = field.current == field.defaultValue;
            value = field.current;
        }
        if (isDefault) {
            DeleteOption(registry, option.name);
        } else if (!WriteOption(registry, option.name, value)) {
            allWritten = false;
        }
    }
    return allWritten ? driver::Result::Ok() : driver::Result::Failure(E_FAIL);
}

}  // namespace kelp::settings
