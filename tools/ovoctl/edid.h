// Reading a monitor's EDID as a person wants it: who made the monitor, what
// it is called, its preferred timing and its size.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelp::ovoctl {

struct EdidTiming {
    std::uint32_t width = 0;
    std::uint32_t height = 0;  // the frame's lines (both fields of an interlaced timing)
    bool interlaced = false;
    double refreshHz = 0.0;    // fields per second for an interlaced timing
    double pixelClockMHz = 0.0;
    std::uint32_t imageWidthMm = 0;
    std::uint32_t imageHeightMm = 0;
    bool hsyncPositive = false;
    bool vsyncPositive = false;
};

struct EdidSummary {
    std::string manufacturer;  // the three-letter PNP ID
    std::uint16_t product = 0;
    std::uint32_t serial = 0;
    std::uint32_t week = 0;
    std::uint32_t year = 0;
    std::uint32_t version = 0;
    std::uint32_t revision = 0;
    std::string name;        // display product name descriptor
    std::string serialText;  // display product serial number descriptor
    std::string text;        // alphanumeric data string descriptor
    std::optional<EdidTiming> preferred;
    std::uint32_t widthCm = 0;
    std::uint32_t heightCm = 0;
    std::uint32_t extensions = 0;
    bool checksumOk = false;
};

// The base block (the first 128 bytes); nullopt when it is not an EDID.
std::optional<EdidSummary> DecodeEdid(const std::vector<std::uint8_t>& bytes);

nlohmann::json EdidJson(const EdidSummary& edid);

}  // namespace kelp::ovoctl
