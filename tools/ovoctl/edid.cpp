/*
 * Decodes the first 128 bytes of a monitor's EDID into an EdidSummary and renders that summary as
 * JSON. DecodeEdid rejects input that is too short or lacks the header, reads the fixed offsets,
 * then walks four 18-byte descriptor slots, which DetailedTiming or DescriptorText interprets
 * according to their leading bytes. A wrong checksum does not reject the block; it is only
 * reported in checksumOk.
 */
#include "tools/ovoctl/edid.h"

#include <cstring>

namespace kelp::ovoctl {
namespace {

constexpr std::size_t kBlockSize = 128;
// Four slots of 18 bytes from offset 54 end at 126, where the extension count is read.
constexpr std::size_t kDescriptors = 54;
constexpr std::size_t kDescriptorSize = 18;

// The text of a display descriptor: up to 13 characters, ended by a line
// feed, padded with spaces.
std::string DescriptorText(const std::uint8_t* descriptor) {
    std::string text;
    // A text that fills its 13 characters has no line feed, so the size bound has to end the loop.
    for (std::size_t i = 5; i < kDescriptorSize && descriptor[i] != 0x0A; ++i) {
        const char c = static_cast<char>(descriptor[i]);
        // Keeping to printable ASCII matters for EdidJson's result: the JSON library throws when
        // it dumps invalid UTF-8.
        text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

EdidTiming DetailedTiming(const std::uint8_t* d) {
    EdidTiming timing;
    const std::uint32_t clock = static_cast<std::uint32_t>(d[0] | d[1] << 8);  // 10 kHz units
    // Byte 4 holds the upper four bits of both horizontal counts. With d[2] = 0x80, d[3] = 0x18
    // and d[4] = 0x71, the active width is 0x780 = 1920 and the blanking 0x118 = 280.
    const std::uint32_t hActive = d[2] | (d[4] & 0xF0u) << 4;
    const std::uint32_t hBlank = d[3] | (d[4] & 0x0Fu) << 8;
    const std::uint32_t vActive = d[5] | (d[7] & 0xF0u) << 4;
    const std::uint32_t vBlank = d[6] | (d[7] & 0x0Fu) << 8;
    timing.interlaced = (d[17] & 0x80) != 0;
    timing.width = hActive;
    // An interlaced timing stores the lines of one field, so 540 becomes a frame height of 1080.
    timing.height = timing.interlaced ? vActive * 2 : vActive;
    timing.pixelClockMHz = clock / 100.0;
    const double hTotal = hActive + hBlank;
    // An interlaced frame has two fields and half a line more.
    const double vTotal = timing.interlaced ? 2.0 * (vActive + vBlank) + 1.0 : vActive + vBlank;
    // With a zero total the refresh rate keeps its default of 0 instead of dividing by zero.
    if (hTotal > 0 && vTotal > 0) {
        // Clock 14850 with totals 2200 x 1125 gives 148500000 / 2475000 = 60 Hz. Interlaced, clock
        // 7425 with 562 lines a field has the same 1125 total: 30 frames, doubled to 60 fields.
        timing.refreshHz = clock * 10000.0 / (hTotal * vTotal) * (timing.interlaced ? 2.0 : 1.0);
    }
    timing.imageWidthMm = d[12] | (d[14] & 0xF0u) << 4;
    timing.imageHeightMm = d[13] | (d[14] & 0x0Fu) << 8;
    // Digital separate sync carries both polarities.
    if ((d[17] & 0x18) == 0x18) {
        // Other sync kinds leave both flags at false, so false alone does not prove a negative
        // polarity.
        timing.vsyncPositive = (d[17] & 0x04) != 0;
        timing.hsyncPositive = (d[17] & 0x02) != 0;
    }
    return timing;
}

}  // namespace

std::optional<EdidSummary> DecodeEdid(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // The size test comes first, so that memcmp and the fixed offsets below stay inside the
    // vector. Bytes after the first 128 are ignored.
    if (bytes.size() < kBlockSize || std::memcmp(bytes.data(), kHeader, sizeof kHeader) != 0) return std::nullopt;
    const std::uint8_t* b = bytes.data();
    EdidSummary edid;
    const std::uint16_t id = static_cast<std::uint16_t>(b[8] << 8 | b[9]);
    // Three 5-bit letters, 1 standing for A, in a big-endian word unlike the product and serial:
    // 0x0443 splits into 1, 2, 3 and gives "ABC".
    for (const int shift : {10, 5, 0}) edid.manufacturer.push_back(static_cast<char>('@' + ((id >> shift) & 0x1F)));
    edid.product = static_cast<std::uint16_t>(b[10] | b[11] << 8);
    edid.serial = static_cast<std::uint32_t>(b[12]) | static_cast<std::uint32_t>(b[13]) << 8 |
                  static_cast<std::uint32_t>(b[14]) << 16 | static_cast<std::uint32_t>(b[15]) << 24;
    edid.week = b[16];
    edid.year = 1990u + b[17];
    edid.version = b[18];
    edid.revision = b[19];
    edid.widthCm = b[21];
    edid.heightCm = b[22];
    edid.extensions = b[126];
    // The 128 bytes, checksum included, must add up to 0 modulo 256.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kBlockSize; ++i) sum = static_cast<std::uint8_t>(sum + b[i]);
    edid.checksumOk = sum == 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint8_t* d = b + kDescriptors + k * kDescriptorSize;
        // The first two bytes are a timing's pixel clock; when both are zero the slot is a display
        // descriptor and d[3] tells its kind.
        if (d[0] != 0 || d[1] != 0) {
            // The first detailed timing is the preferred one.
            if (!edid.preferred) edid.preferred = DetailedTiming(d);
            continue;
        }
        // When a tag occurs twice, the later slot replaces the earlier text.
        switch (d[3]) {
        case 0xFC: edid.name = DescriptorText(d); break;
        case 0xFF: edid.serialText = DescriptorText(d); break;
        case 0xFE: edid.text = DescriptorText(d); break;
        default: break;
        }
    }
    return edid;
}

nlohmann::json EdidJson(const EdidSummary& edid) {
    nlohmann::json out = {{"manufacturer", edid.manufacturer},
                          {"product", edid.product},
                          {"serial", edid.serial},
                          {"week", edid.week},
                          {"year", edid.year},
                          {"version", std::to_string(edid.version) + "." + std::to_string(edid.revision)},
                          {"name", edid.name},
                          {"serialText", edid.serialText},
                          {"text", edid.text},
                          {"sizeCm", {edid.widthCm, edid.heightCm}},
                          {"extensions", edid.extensions},
                          {"checksumOk", edid.checksumOk}};
    if (edid.preferred) {
        const EdidTiming& t = *edid.preferred;
        out["preferred"] = {{"width", t.width},
                            {"height", t.height},
                            {"interlaced", t.interlaced},
                            {"refreshHz", t.refreshHz},
                            {"pixelClockMHz", t.pixelClockMHz},
                            {"imageSizeMm", {t.imageWidthMm, t.imageHeightMm}},
                            {"hsyncPositive", t.hsyncPositive},
                            {"vsyncPositive", t.vsyncPositive}};
    } else {
        // The key is present even without a timing, so scripts can test it for null.
        out["preferred"] = nullptr;
    }
    return out;
}

}  // namespace kelp::ovoctl
