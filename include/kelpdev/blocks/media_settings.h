// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Row 68, OVO_GUID_MEDIA_SETTINGS: video post-processing settings in four
// groups. A Get fills, and a Put applies, only the groups whose request flag
// is 1. The same block is what media profiles store.

struct OVO_MEDIA_FLAG {
    std::uint32_t current;
    std::uint32_t defaultValue;
};
static_assert(sizeof(OVO_MEDIA_FLAG) == 8);

struct OVO_MEDIA_RANGE {
    float value;
    float defaultValue;
    float minimum;
    float maximum;
    float step;
};
static_assert(sizeof(OVO_MEDIA_RANGE) == 20);

struct OVO_MEDIA_SETTINGS_DATA {
    OVODriver_ERROR header;

    // Quality
    std::uint32_t qualityRequest;
    std::uint32_t qualitySupported;  // kept for the caller
    OVO_MEDIA_FLAG filmModeDetection;
    OVO_MEDIA_FLAG noiseReduction;
    OVO_MEDIA_FLAG noiseReductionAutoDetect;
    OVO_MEDIA_FLAG sharpness;
    OVO_MEDIA_FLAG optimalSharpness;
    OVO_MEDIA_FLAG skinToneEnhancement;
    OVO_MEDIA_FLAG adaptiveContrast;
    OVO_MEDIA_FLAG imageStabilization;
    OVO_MEDIA_FLAG noiseReductionType;  // 0 luma only, 1 luma and chroma
    OVO_MEDIA_RANGE sharpnessFactor;
    OVO_MEDIA_RANGE noiseReductionLuma;        // the factor used with type 0
    OVO_MEDIA_RANGE noiseReductionLumaChroma;  // the factor used with type 1
    OVO_MEDIA_RANGE skinTone;

    // Color
    std::uint32_t colorRequest;
    std::uint32_t colorSupported;
    OVO_MEDIA_FLAG procAmpApplyAlways;
    OVO_MEDIA_FLAG totalColorControl;
    OVO_MEDIA_RANGE hue;
    OVO_MEDIA_RANGE saturation;
    OVO_MEDIA_RANGE contrast;
    OVO_MEDIA_RANGE brightness;
    // The six colour factors of total colour control.
    OVO_MEDIA_RANGE redFactor;
    OVO_MEDIA_RANGE greenFactor;
    OVO_MEDIA_RANGE blueFactor;
    OVO_MEDIA_RANGE yellowFactor;
    OVO_MEDIA_RANGE cyanFactor;
    OVO_MEDIA_RANGE magentaFactor;
    OVO_MEDIA_FLAG inputYuvRange;
    OVO_MEDIA_FLAG inputYuvRangeApplyAlways;

    // Scaling (non-linear anamorphic scaling)
    std::uint32_t scalingRequest;
    std::uint32_t scalingSupported;
    OVO_MEDIA_FLAG nlas;
    OVO_MEDIA_RANGE verticalCrop;
    OVO_MEDIA_RANGE horizontalLinearRegion;
    OVO_MEDIA_RANGE nonLinearCrop;

    // Gamut: each of compression and expansion is a switch (0 off) and the
    // mode used while it is on (never 0).
    std::uint32_t gamutRequest;
    std::uint32_t gamutSupported;
    OVO_MEDIA_FLAG gamutCompression;
    OVO_MEDIA_FLAG gamutExpansion;
    OVO_MEDIA_FLAG gamutCompressionMode;
    OVO_MEDIA_FLAG gamutExpansionMode;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_MEDIA_SETTINGS_DATA) == 544 && alignof(OVO_MEDIA_SETTINGS_DATA) == 8);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, qualityRequest) == 24);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, qualitySupported) == 28);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, filmModeDetection) == 32);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReduction) == 40);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReductionAutoDetect) == 48);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, sharpness) == 56);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, optimalSharpness) == 64);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, skinToneEnhancement) == 72);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, adaptiveContrast) == 80);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, imageStabilization) == 88);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReductionType) == 96);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, sharpnessFactor) == 104);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReductionLuma) == 124);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, noiseReductionLumaChroma) == 144);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, skinTone) == 164);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, colorRequest) == 184);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, colorSupported) == 188);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, procAmpApplyAlways) == 192);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, totalColorControl) == 200);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, hue) == 208);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, saturation) == 228);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, contrast) == 248);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, brightness) == 268);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, redFactor) == 288);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, greenFactor) == 308);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, blueFactor) == 328);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, yellowFactor) == 348);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, cyanFactor) == 368);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, magentaFactor) == 388);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, inputYuvRange) == 408);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, inputYuvRangeApplyAlways) == 416);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, scalingRequest) == 424);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, scalingSupported) == 428);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, nlas) == 432);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, verticalCrop) == 440);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, horizontalLinearRegion) == 460);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, nonLinearCrop) == 480);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutRequest) == 500);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutSupported) == 504);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutCompression) == 508);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutExpansion) == 516);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutCompressionMode) == 524);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, gamutExpansionMode) == 532);
static_assert(offsetof(OVO_MEDIA_SETTINGS_DATA, reserved) == 540);
