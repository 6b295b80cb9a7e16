#include "features/colour.h"

#include "config/apply.h"
#include "config/current_config.h"
#include "wire/topology.h"
#include "driver/escape.h"
#include "driver/translation_table.h"
#include "wire/translation_table.h"
#include "features/rotation.h"
#include "features/scaling.h"
#include "wire/colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelp::features {

using driver::Result;

namespace {

using Matrix = ColourMatrix;
using Vector = std::array<double, 3>;

// The configuration's extra apply flag that has the driver take the colour
// option into the arrangement it sets.
constexpr std::uint32_t kApplyColourOption = 0x1000;

bool InRecord(const driver::DisplayUidRecord& record, std::uint32_t uid) {
    const std::uint32_t count = std::min<std::uint32_t>(record.count, static_cast<std::uint32_t>(record.uids.size()));
    return std::find(record.uids.begin(), record.uids.begin() + count, uid) != record.uids.begin() + count;
}

// Whether the object knows the display to be in use: recorded for one of the
// two display categories, or on one of the current configuration's paths.
bool DisplayInUse(const config::Context& ctx, std::uint32_t bit, std::uint32_t uid) {
    if (InRecord(driver::GetDisplayUidRecord(ctx, 1), uid) || InRecord(driver::GetDisplayUidRecord(ctx, 2), uid)) {
        return true;
    }
    OVO_DISPLAY_CONFIG current{};
    if (!config::ReadCurrentConfig(ctx, current)) return false;
    return std::any_of(std::begin(current.paths), std::end(current.paths),
                       [bit](const auto& path) { return path.displayBit == bit; });
}

Matrix Multiply(const Matrix& a, const Matrix& b) noexcept {
    Matrix out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) out[3 * r + c] += a[3 * r + k] * b[3 * k + c];
        }
    }
    return out;
}

std::optional<Matrix> Inverse(const Matrix& m) noexcept {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
    const Matrix adjugate = {
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3],
    };
    Matrix out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = adjugate[i] / det;
    return out;
}

// The XYZ of a chromaticity at luminance 1; none for y = 0.
std::optional<Vector> Xyz(double x, double y) noexcept {
    if (y == 0.0) return std::nullopt;
    return Vector{x / y, 1.0, (1.0 - x - y) / y};
}

// The RGB-to-XYZ matrix of three primaries normalised to a white point.
std::optional<Matrix> RgbToXyz(const std::array<double, 8>& c) noexcept {
    Matrix primaries{};
    for (int i = 0; i < 3; ++i) {
        const std::optional<Vector> p = Xyz(c[2 * i], c[2 * i + 1]);
        if (!p) return std::nullopt;
        for (int r = 0; r < 3; ++r) primaries[3 * r + i] = (*p)[r];
    }
    const std::optional<Vector> white = Xyz(c[6], c[7]);
    const std::optional<Matrix> inverse = Inverse(primaries);
    if (!white || !inverse) return std::nullopt;
    Matrix out{};
    for (int col = 0; col < 3; ++col) {
        double scale = 0;
        for (int k = 0; k < 3; ++k) scale += (*inverse)[3 * col + k] * (*white)[k];
        for (int r = 0; r < 3; ++r) out[3 * r + col] = primaries[3 * r + col] * scale;
    }
    return out;
}

constexpr std::array<double, 8> kBt709 = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.312, 0.329};
constexpr Matrix kYcbcr709 = {1, 0, 1.574, 1, -0.1873, -0.4681, 1, 1.8556, 0};
constexpr Matrix kYcbcr601 = {1, 0, 1.402, 1, -0.3441, -0.7141, 1, 1.772, 0};
constexpr Matrix kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

GamutMatrixWire ToWire(const Matrix& m) noexcept {
    GamutMatrixWire out{};
    for (std::size_t i = 0; i < m.size(); ++i) out.m[i] = static_cast<float>(m[i]);
    return out;
}

// The display's UID, or the refusal of a display the driver does not list.
std::optional<std::uint32_t> KnownUid(const config::Context& ctx, std::uint32_t bit) {
    return driver::UidFromDeviceMask(ctx, bit);
}

Result QueryColourCapabilities(const config::Context& ctx, std::uint32_t uid, std::uint32_t (&words)[3]) {
    auto payload = driver::NewPayload<ColourCapabilityWire>();
    payload.uid = uid;
    payload.set = kColourCapabilitySet;
    if (const Result r = driver::SendEscape(ctx, payload); !r) return r;
    std::memcpy(words, payload.capabilities, sizeof words);
    return Result::Ok();
}

}  // namespace

std::optional<ColourMatrix> GamutCorrection(const std::array<double, 8>& chromaticities) noexcept {
    const std::optional<Matrix> monitor = RgbToXyz(chromaticities);
    const std::optional<Matrix> target = RgbToXyz(kBt709);
    if (!monitor || !target) return std::nullopt;
    const std::optional<Matrix> inverse = Inverse(*monitor);
    if (!inverse) return std::nullopt;
    const Matrix out = Multiply(*inverse, *target);
    if (!std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    return out;
}

std::array<float, 17> EnhancementLevels(std::uint32_t level) noexcept {
    std::array<float, 17> levels{};
    switch (level) {
    case 2: {
        constexpr float kRamp[] = {3.2f, 6.4f, 9.6f, 12.8f, 16.0f, 19.2f, 22.4f, 25.6f, 28.8f, 32.0f, 32.0f};
        std::copy(std::begin(kRamp), std::end(kRamp), levels.begin() + 6);
        break;
    }
    case 3: {
        constexpr float kRamp[] = {6.4f, 12.8f, 19.2f, 25.6f};
        std::copy(std::begin(kRamp), std::end(kRamp), levels.begin() + 6);
        std::fill(levels.begin() + 10, levels.end(), 32.0f);
        break;
    }
    case 4: {
        constexpr float kRamp[] = {14.4f, 19.2f, 24.0f, 28.8f};
        std::fill(levels.begin(), levels.begin() + 6, 9.6f);
        std::copy(std::begin(kRamp), std::end(kRamp), levels.begin() + 6);
        std::fill(levels.begin() + 10, levels.end(), 32.0f);
        break;
    }
    case 5:
        levels.fill(32.0f);
        break;
    default:
        break;
    }
    return levels;
}

// ---------------------------------------------------------------------------
// Row 18

Result GetGammaRamp(const config::Context& ctx, OVO_GAMMA_RAMP_DATA& block) {
    const std::optional<std::uint32_t> uid = KnownUid(ctx, block.displayBit);
    if (!uid || !DisplayInUse(ctx, block.displayBit, *uid)) return Result::Refusal(OVOERROR_INCORRECT_DEVICE);
    auto payload = driver::NewPayload<GammaRampReadWire>();
    // The pipe lookup answers for itself: when it fails the display is on
    // pipe 0, and the row goes on.
    payload.pipe = PipeOf(ctx, *uid);
    payload.uid = *uid;
    if (const Result r = driver::SendEscape(ctx, payload); !r) return r.WithError(OVOERROR_DRIVER_NOTSUPPORTED);
    static_assert(sizeof block.ramp == sizeof payload.ramp);
    std::memcpy(block.ramp, payload.ramp, sizeof block.ramp);
    return Result::Ok();
}

Result PutGammaRamp(const config::Context& ctx, OVO_GAMMA_RAMP_DATA& block) {
    const std::optional<std::uint32_t> uid = KnownUid(ctx, block.displayBit);
    if (!uid) return Result::Refusal(OVOERROR_INCORRECT_DEVICE);
    // Chosen for the device name it selects: the ramp goes to the adapter of
    // the display's device.
    (void)DisplayParameterCategory(ctx, block.displayBit);
    auto payload = driver::NewPayload<GammaRampWriteWire>();
    payload.pipe = PipeOf(ctx, *uid);
    payload.uid = *uid;
    std::memcpy(payload.ramp, block.ramp, sizeof payload.ramp);
    if (const Result r = driver::SendEscape(ctx, payload); !r) return r.WithError(OVOERROR_DRIVER_NOTSUPPORTED);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 45

Result GetColourCapabilities(const config::Context& ctx, OVO_COLOUR_CAPABILITIES_DATA& block) {
    if (block.displayBit != 0) {
        const std::optional<std::uint32_t> uid = KnownUid(ctx, block.displayBit);
        if (!uid) return Result::Refusal(OVOERROR_INCORRECT_DEVICE);
        return QueryColourCapabilities(ctx, *uid, block.capabilities);
    }
    auto list = driver::NewPayload<driver::DisplayListWire>();
    if (const Result r = driver::SendEscape(ctx, list); !r) return r;
    std::fill(std::begin(block.capabilities), std::end(block.capabilities), 0u);
    Result outcome;
    const std::uint32_t listed = list.count;
    const std::uint32_t count = std::min<std::uint32_t>(listed, driver::kDisplayListMaxUids);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t words[3] = {};
        if (const Result r = QueryColourCapabilities(ctx, list.uids[i], words); !r) {
            // The other displays still count; the caller learns that one did not.
            outcome = r.WithHresult(S_OK);
            continue;
        }
        for (std::size_t w = 0; w < std::size(words); ++w) block.capabilities[w] |= words[w];
    }
    return outcome;
}

// ---------------------------------------------------------------------------
// Row 99

Result GetColourGamut(const config::Context& ctx, OVO_COLOUR_GAMUT_DATA& block) {
    if (block.displayBit == 0) return Result::Ok();
    const std::optional<std::uint32_t> uid = KnownUid(ctx, block.displayBit);
    if (!uid) return Result::Refusal(OVOERROR_INCORRECT_DEVICE);
    auto payload = driver::NewPayload<ColourGamutWire>();
    payload.operation = kGamutRead;
    payload.uid = *uid;
    payload.part = kGamutPartMatrices;
    if (const Result r = driver::SendEscape(ctx, payload); !r) return r;
    // A monitor without chromaticities has no gamut to speak of, whatever
    // the driver keeps as its colour value.
    const bool described = std::any_of(std::begin(payload.chromaticities), std::end(payload.chromaticities),
                                       [](std::uint16_t v) { return v != 0; });
    block.colourValue = described ? payload.colourValue : 0;
    return Result::Ok();
}

Result PutColourGamut(const config::Context& ctx, OVO_COLOUR_GAMUT_DATA& block) {
    if (block.displayBit == 0 || block.level < kOvoColourLevelMin || block.level > kOvoColourLevelMax) {
        return Result::Refusal(OVOERROR_INVALID_PARAMETER);
    }
    const std::optional<std::uint32_t> uid = KnownUid(ctx, block.displayBit);
    if (!uid) return Result::Refusal(OVOERROR_INCORRECT_DEVICE);

    auto payload = driver::NewPayload<ColourGamutWire>();
    payload.uid = *uid;
    payload.part = kGamutPartMatrices;
    if (block.on == 0) {
        payload.operation = kGamutWrite;
        return driver::SendEscape(ctx, payload);
    }

    payload.operation = kGamutRead;
    if (const Result r = driver::SendEscape(ctx, payload); !r) return r;
    const bool wasOn = payload.on != 0;

    if (block.useCallerMatrix != 0) {
        std::memcpy(payload.slots[1].m, block.matrix, sizeof payload.slots[1].m);
    } else {
        std::array<double, 8> chromaticities{};
        for (std::size_t i = 0; i < chromaticities.size(); ++i) {
            chromaticities[i] = payload.chromaticities[i] / kChromaticityUnit;
        }
        // Chromaticities that give no matrix would send the driver NaNs.
        const std::optional<ColourMatrix> correction = GamutCorrection(chromaticities);
        if (!correction) return Result::Refusal(OVOERROR_INVALID_PARAMETER);
        payload.slots[0] = ToWire(*correction);
        payload.slots[1] = payload.slots[0];
        payload.slots[2] = ToWire(Multiply(*correction, kYcbcr601));
        payload.slots[3] = ToWire(Multiply(*correction, kYcbcr709));
    }

    payload.colourValue = block.colourValue;
    payload.on = block.on;
    payload.furtherValue = block.furtherValue;
    payload.operation = kGamutWrite;
    if (!wasOn || block.useCallerMatrix != 0) {
        if (const Result r = driver::SendEscape(ctx, payload); !r) return r;
    }

    const std::array<float, 17> levels = EnhancementLevels(block.level);
    std::copy(levels.begin(), levels.end(), payload.levels);
    if (block.level == kOvoColourLevelMax) payload.slots[1] = ToWire(kIdentity);
    payload.operation = kGamutWrite;
    payload.part = kGamutPartLevels;
    return driver::SendEscape(ctx, payload);
}

// ---------------------------------------------------------------------------
// Row 112

// The option is the byte of escape 0x69 that the current configuration
// reads as the collage state; request 1 writes it.
constexpr std::uint32_t kOptionRead = 0;
constexpr std::uint32_t kOptionWrite = 1;

Result GetColourOption(const config::Context& ctx, OVO_COLOUR_OPTION_DATA& block) {
    block.value = 0;
    auto payload = driver::NewPayload<config::CollageEnabledWire>();
    payload.request = kOptionRead;
    if (const Result r = driver::SendEscape(ctx, payload); !r) return r;
    if (payload.status == 0) block.value = payload.enabled;
    return Result::Ok();
}

Result PutColourOption(const config::Context& ctx, OVO_COLOUR_OPTION_DATA& block) {
    auto payload = driver::NewPayload<config::CollageEnabledWire>();
    payload.request = kOptionWrite;
    payload.enabled = static_cast<std::uint8_t>(block.value);
    if (const Result r = driver::SendEscape(ctx, payload); !r) return r;
    if (block.reapply == 0) return Result::Ok();
    OVO_DISPLAY_CONFIG current{};
    if (const Result r = config::ReadCurrentConfig(ctx, current); !r) return r;
    current.extraApplyFlags = kApplyColourOption;
    return config::ApplyDisplayConfig(ctx, current, config::Reapply::Yes);
}

}  // namespace kelp::features
