// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Row 23, OVO_GUID_OPENGL_SETTINGS: the options of the maker's OpenGL driver.
// Each option is a (current, default) pair; a Get fills the defaults.

struct OVO_OPENGL_BOOL_OPTION {
    std::uint8_t current;  // 0 or 1 from a Get; any non-zero value is on for a Put
    std::uint8_t defaultValue;
};
static_assert(sizeof(OVO_OPENGL_BOOL_OPTION) == 2);

struct OVO_OPENGL_NUMBER_OPTION {
    std::uint32_t current;
    std::uint32_t defaultValue;
};
static_assert(sizeof(OVO_OPENGL_NUMBER_OPTION) == 8);

// Bit n of `mask`: option n (in the order of the fields below) is offered.
inline constexpr std::uint32_t kOvoOpenGlAllOptions = 0x1FF;

struct OVO_OPENGL_SETTINGS_DATA {
    OVODriver_ERROR header;
    std::uint32_t reserved;
    std::uint32_t mask;  // 0: OpenGL settings are unavailable
    OVO_OPENGL_BOOL_OPTION flipImmediate;
    std::uint8_t reserved2[2];
    OVO_OPENGL_NUMBER_OPTION tripleBufferMode;
    OVO_OPENGL_BOOL_OPTION exclusiveMode;
    std::uint8_t reserved3[2];
    OVO_OPENGL_NUMBER_OPTION forceDepthBufferBits;
    OVO_OPENGL_BOOL_OPTION forceS3TC;
    OVO_OPENGL_BOOL_OPTION forceFXT1;
    OVO_OPENGL_NUMBER_OPTION reduceMemoryFootPrint;
    OVO_OPENGL_NUMBER_OPTION defaultTextureDepth;
    OVO_OPENGL_NUMBER_OPTION anisotropicFiltering;  // support_GL_EXT_texture_filter_anisotropic
    std::uint32_t reserved4;
};
static_assert(sizeof(OVO_OPENGL_SETTINGS_DATA) == 88 && alignof(OVO_OPENGL_SETTINGS_DATA) == 8);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, mask) == 28);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, flipImmediate) == 32);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, tripleBufferMode) == 36);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, exclusiveMode) == 44);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, forceDepthBufferBits) == 48);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, forceS3TC) == 56);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, forceFXT1) == 58);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, reduceMemoryFootPrint) == 60);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, defaultTextureDepth) == 68);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, anisotropicFiltering) == 76);
static_assert(offsetof(OVO_OPENGL_SETTINGS_DATA, reserved4) == 84);
