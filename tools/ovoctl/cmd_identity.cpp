// info, edid and masks: what adapter and driver the service works with and
// what the machine's graphics libraries support; a monitor's EDID; which
// displays there are and which is first or second.
#include "kelpdev/operations.h"
#include "platform/ole.h"
#include "tools/ovoctl/cmd_identity.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/edid.h"
#include "tools/ovoctl/vocabulary.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace kelp::ovoctl {
namespace {

// Why a row that may fail did not answer: "0x80004005 E_FAIL" or the
// header's reason.
std::string Why(const Outcome& outcome) {
    // A failed HRESULT takes precedence; the header's code is used only when the call itself
    // succeeded.
    if (FAILED(outcome.hr)) return HresultText(outcome.hr);
    return "ErrorOccured " + std::to_string(outcome.header.ErrorOccured);
}

std::string Narrow(const BSTR text) {
    // The length comes from the BSTR itself and not from a search for a terminator. The cast
    // relies on Windows' wchar_t being 16 bits wide, like char16_t.
    return text == nullptr ? std::string() : Utf8FromUtf16(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

std::string Utf8(const char16_t* text, std::size_t units) { return Utf8FromUtf16(text, units); }

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

void Row(Report& report, const char* label, const std::string& value) { report.Printf("%-15s %s\n", label, value.c_str()); }

}  // namespace

// ---------------------------------------------------------------------------
// info

Report RunInfo(Context& context) {
    // The queries are independent: one that fails costs its own row, not the command. Rows for the
    // text and keys for the JSON are gathered side by side and go into the report at the end.
    IOVODriver& driver = context.session().driver();
    nlohmann::json out = nlohmann::json::object();
    std::vector<std::pair<const char*, std::string>> rows;
    // Keeps a failed query visible in both forms: the text row gives the reason and the JSON key
    // is present with null, so a reader of the JSON need not test whether the key exists.
    auto fail = [&](const char* label, const char* key, const Outcome& a) {
        rows.emplace_back(label, "not reported (" + Why(a) + ")");
        out[key] = nullptr;
    };

    OVO_ADAPTER_NAME_DATA name{};
    if (const Outcome a = Get(driver, OVO_GUID_ADAPTER_NAME, name); a.ok()) {
        const std::string text = Utf8(name.name, kOvoAdapterNameUnits);
        rows.emplace_back("Adapter", text);
        out["adapter"] = text;
    } else {
        fail("Adapter", "adapter", a);
    }

    OVO_ADAPTER_FAMILY_DATA family{};
    if (const Outcome a = Get(driver, OVO_GUID_ADAPTER_FAMILY, family); a.ok()) {
        rows.emplace_back("Family", std::to_string(family.familyCode) + (family.listedModel == 1 ? " (listed model)" : ""));
        out["family"] = {{"code", family.familyCode}, {"listedModel", family.listedModel == 1}};
    } else {
        fail("Family", "family", a);
    }

    OVO_ADAPTER_TYPE_DATA type{};
    if (const Outcome a = Get(driver, OVO_GUID_ADAPTER_TYPE, type); a.ok()) {
        rows.emplace_back("Adapter type", std::to_string(type.adapterType) + " (adapter kind " +
                                              std::to_string(type.adapterKind) + ")");
        out["adapterType"] = {{"type", type.adapterType}, {"kind", type.adapterKind}};
    } else {
        fail("Adapter type", "adapterType", a);
    }

    OVO_DRIVER_VERSION_DATA version{};
    OVO_DRIVER_VERSION_TEXT_DATA versionText{};
    const Outcome numbers = Get(driver, OVO_GUID_DRIVER_VERSION, version);
    // The same GUID is read twice, and the type of the block tells the two requests apart. The
    // numbers decide whether there is a version row at all; a missing text only turns into "?"
    // there and null in the JSON.
    const Outcome textual = Get(driver, OVO_GUID_DRIVER_VERSION, versionText);
    // The text is copied out before the BSTR is freed. versionText starts zeroed, so if no text
    // was delivered the pointer is null, which Narrow and SysFreeString both accept.
    const std::string text = Narrow(versionText.text);
    SysFreeString(versionText.text);
    if (numbers.ok()) {
        std::string line = (text.empty() ? std::string("?") : text) + " (format " + std::to_string(version.format) +
                           ": " + std::to_string(version.version) + "." + std::to_string(version.revision);
        // The build number counts only in format 1. Version 10, revision 2, build 3 reads "format
        // 1: 10.2.3" there, and "10.2" with a null build in another format.
        if (version.format == 1) line += "." + std::to_string(version.build);
        line += ")";
        rows.emplace_back("Driver version", line);
        out["driverVersion"] = {{"text", textual.ok() ? nlohmann::json(text) : nlohmann::json()},
                                {"format", version.format},
                                {"version", version.version},
                                {"revision", version.revision},
                                {"build", version.format == 1 ? nlohmann::json(version.build) : nlohmann::json()}};
    } else {
        fail("Driver version", "driverVersion", numbers);
    }

    OVO_GRAPHICS_MEMORY_DATA memory{};
    const Outcome memoryAnswer = Get(driver, OVO_GUID_GRAPHICS_MEMORY, memory);
    // Tests the HRESULT alone, unlike the queries above: when the call succeeds but the answer is
    // not ok, the figures are still shown, marked with the reason, and "complete" is false in the
    // JSON.
    if (SUCCEEDED(memoryAnswer.hr)) {
        std::string line = std::to_string(memory.totalMemory) + " bytes (" +
                           std::to_string(memory.totalMemory / (1024 * 1024)) + " MiB)";
        if (!memoryAnswer.ok()) line += ", the driver's figure (" + Why(memoryAnswer) + ")";
        rows.emplace_back("Memory", line);
        out["memory"] = {{"total", memory.totalMemory},
                         {"driverValues", {memory.driverValue1, memory.driverValue3}},
                         {"complete", memoryAnswer.ok()}};
    } else {
        fail("Memory", "memory", memoryAnswer);
    }

    OVO_POWER_SOURCE_DATA power{};
    if (const Outcome a = Get(driver, OVO_GUID_POWER_SOURCE, power); a.ok()) {
        const char* source = power.source == 1 ? "battery" : "on line";
        rows.emplace_back("Power source", source);
        out["powerSource"] = source;
    } else {
        fail("Power source", "powerSource", a);
    }

    OVO_SYSTEM_INFO_VERSIONS versions{};
    // This call returns a bare HRESULT with no Outcome, so the failure branch below builds its row
    // itself instead of using fail.
    const HRESULT hr = driver.GetSystemVersionsInfo(OVO_GUID_SYSTEM_VERSIONS, &versions);
    if (SUCCEEDED(hr)) {
        // Zero is worded as "not available" in the text only; the JSON keeps the 0.
        auto shown = [](double v) { return v == 0.0 ? std::string("not available") : Number(v); };
        rows.emplace_back("DirectX", shown(versions.dDirectXVersionSupported) + " (shader model " +
                                         shown(versions.dComputeShaderVersion) + ")");
        rows.emplace_back("OpenGL", shown(versions.dOGLVersion));
        rows.emplace_back("OpenCL", shown(versions.dOCLVersion));
        out["systemVersions"] = {{"directX", versions.dDirectXVersionSupported},
                                 {"shader", versions.dComputeShaderVersion},
                                 {"openGl", versions.dOGLVersion},
                                 {"openCl", versions.dOCLVersion}};
    } else {
        rows.emplace_back("System versions", "not reported (" + HresultText(hr) + ")");
        out["systemVersions"] = nullptr;
    }

    Report report;
    report.json = std::move(out);
    for (const auto& [label, value] : rows) Row(report, label, value);
    return report;
}

// ---------------------------------------------------------------------------
// edid

namespace {

// The display-device bit a display argument names: among the driver's
// displays where they can be listed, else a bit given as "bit=0x...".
std::uint32_t DisplayBit(Context& context, const std::string& text) {
    try {
        return ParseDisplayArg(text, ListDisplays(context.session())).bit;
    } catch (const UsageError&) {
        throw;
    } catch (const std::exception&) {
        // The prefix is optional here, so with no list of displays a plain "2" is the mask 0x2 and
        // not a position.
        const std::string digits = text.rfind("bit=", 0) == 0 ? text.substr(4) : text;
        try {
            std::size_t used = 0;
            // Base 0 lets the text choose its notation: "0x100" and "256" give the same bit.
            // Trailing characters, zero and values beyond 32 bits drop through to the UsageError
            // below, as does text std::stoul throws on.
            const unsigned long bit = std::stoul(digits, &used, 0);
            if (used == digits.size() && bit != 0 && bit <= 0xFFFFFFFFul) return static_cast<std::uint32_t>(bit);
        } catch (const std::exception&) {
        }
        throw UsageError("display " + Quoted(text) + ": give its display-device bit as bit=0x...");
    }
}

}  // namespace

Report RunEdid(Context& context, const EdidArgs& args) {
    IOVODriver& driver = context.session().driver();
    Report report;
    const std::uint32_t bit = DisplayBit(context, args.display);
    std::vector<std::uint8_t> bytes;
    // Declared outside the loop because the failure message after it needs the last read's result.
    HRESULT hr = S_OK;
    int occurred = 0;
    // The base block, then each extension the base block announces (a read
    // that brought two blocks at once already has the first).
    for (std::uint32_t number = 0;; ++number) {
        OVO_MONITOR_DATA_BLOCK_DATA block{};
        block.displayMask = bit;
        block.blockNumber = number;
        const Outcome read = Get(driver, OVO_GUID_MONITOR_DATA_BLOCK, block);
        hr = read.hr;
        occurred = read.header.ErrorOccured;
        // A failed read ends the loop but keeps the blocks already gathered, so a missing
        // extension still leaves the base block to show.
        if (FAILED(hr) || occurred != 0) break;
        // A length of 512 is taken as two blocks of 128 bytes, and another length as one.
        const std::size_t got = block.length == 512 ? 256 : 128;
        // Appends only what is not held yet. If block 0 brought 256 bytes, pass 1 finds 256 where
        // it needs 256 and adds nothing; if it brought 128, pass 1 appends.
        if (number == 0 || bytes.size() < 128 * (number + 1)) bytes.insert(bytes.end(), block.data, block.data + got);
        // Byte 126 of an EDID base block holds the number of extension blocks.
        const std::uint32_t extensions = bytes.size() >= 128 ? bytes[126] : 0;
        // Monitors with more than three extensions are not met in practice;
        // a corrupt count must not keep the channel busy.
        if (bytes.size() >= 128 * (std::min<std::uint32_t>(extensions, 3) + 1)) break;
    }
    // Empty only when the very first read failed, so hr and occurred describe that read.
    if (bytes.empty()) {
        report.json = {{"display", Hex32(bit)}, {"hresult", static_cast<std::uint32_t>(hr)}, {"hresultName", HresultName(hr)},
                       {"edid", nullptr}};
        return report.Fail(Exit::Failed, "no EDID from display " + Hex32(bit) + ": " + HresultText(hr) +
                                             " (ErrorOccured " + std::to_string(occurred) + ")");
    }
    // Written before decoding, so the bytes are saved even when they turn out not to be an EDID. A
    // file that could not be opened fails the check below too, as its stream stays in the failed
    // state.
    if (!args.raw.empty()) {
        std::ofstream file(args.raw, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) throw std::runtime_error("cannot write " + args.raw);
    }
    // Without a decoded summary the JSON has a null "edid" but still carries the hexadecimal text,
    // and the dump at the end is printed as well.
    const std::optional<EdidSummary> edid = DecodeEdid(bytes);
    report.json = {{"display", Hex32(bit)}, {"bytes", bytes.size()}, {"hex", Hex(bytes.data(), bytes.size())},
                   {"edid", edid ? EdidJson(*edid) : nlohmann::json()}};
    Row(report, "Display", Hex32(bit) + ", " + std::to_string(bytes.size()) + " bytes");
    if (edid) {
        // A wrong checksum is only noted; the decoded fields are shown all the same.
        Row(report, "EDID version", std::to_string(edid->version) + "." + std::to_string(edid->revision) +
                                (edid->checksumOk ? "" : " (checksum wrong)"));
        Row(report, "Manufacturer", edid->manufacturer);
        Row(report, "Product", std::to_string(edid->product));
        if (edid->serial != 0) Row(report, "Serial", std::to_string(edid->serial));
        Row(report, "Made", "week " + std::to_string(edid->week) + " of " + std::to_string(edid->year));
        if (!edid->name.empty()) Row(report, "Name", edid->name);
        if (!edid->serialText.empty()) Row(report, "Serial text", edid->serialText);
        if (!edid->text.empty()) Row(report, "Text", edid->text);
        if (edid->preferred) {
            const EdidTiming& t = *edid->preferred;
            char line[160];
            // A progressive mode reads like "1920x1080 60.000 Hz, 148.500 MHz, hsync + vsync +,
            // 521 mm x 293 mm"; an interlaced one has an "i" after the height. snprintf cuts the
            // line at the buffer's size.
            std::snprintf(line, sizeof line, "%ux%u%s %.3f Hz, %.3f MHz, hsync %c vsync %c, %u mm x %u mm",
                          static_cast<unsigned>(t.width), static_cast<unsigned>(t.height), t.interlaced ? "i" : "",
                          t.refreshHz, t.pixelClockMHz, t.hsyncPositive ? '+' : '-', t.vsyncPositive ? '+' : '-',
                          static_cast<unsigned>(t.imageWidthMm), static_cast<unsigned>(t.imageHeightMm));
            Row(report, "Preferred", line);
        }
        Row(report, "Size", std::to_string(edid->widthCm) + " cm x " + std::to_string(edid->heightCm) + " cm");
        Row(report, "Extensions", std::to_string(edid->extensions));
    } else {
        Row(report, "EDID", "not an EDID (the block does not open with its header)");
    }
    // Sixteen bytes to a line, each led by its offset: one block of 128 bytes gives eight lines,
    // the last at 0070. The inner bound also allows for a short last line.
    for (std::size_t offset = 0; offset < bytes.size(); offset += 16) {
        report.Printf("  %04zx ", offset);
        for (std::size_t i = offset; i < offset + 16 && i < bytes.size(); ++i) report.Printf(" %02x", bytes[i]);
        report.Printf("\n");
    }
    return report;
}

// ---------------------------------------------------------------------------
// masks

Report RunMasks(Context& context) {
    IOVODriver& driver = context.session().driver();
    Report report;
    OVO_DISPLAY_DEVICE_MASKS_DATA masks{};
    const Outcome a = Get(driver, OVO_GUID_DISPLAY_DEVICE_MASKS, masks);
    if (!a.ok()) return report.Refuse("no display masks", a);
    nlohmann::json displays = nlohmann::json::array();
    struct Line {
        std::uint32_t bit;
        std::string found;
        std::string category;
    };
    std::vector<Line> lines;
    // Walks the 32 bits from the lowest up. Shifting the top bit out of the unsigned value gives
    // 0, which ends the loop. For a mask of 0x101 the categories of 0x1 and 0x100 are asked for.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((masks.allDisplays & bit) == 0) continue;
        OVO_DISPLAY_CATEGORY_DATA category{};
        category.displayBit = bit;
        const Outcome c = Get(driver, OVO_GUID_DISPLAY_CATEGORY, category);
        // A category counts only if the query succeeded and found is 1. Otherwise the display
        // stays listed, with "-" in the table and null in the JSON, so one failed query does not
        // end the command.
        const bool known = c.ok() && category.found == 1;
        lines.push_back({bit, known ? "yes" : "no", known ? std::to_string(category.category) : "-"});
        displays.push_back({{"bit", Hex32(bit)},
                            {"found", known},
                            {"category", known ? nlohmann::json(category.category) : nlohmann::json()}});
    }
    report.json = {{"all", Hex32(masks.allDisplays)},
                   {"first", Hex32(masks.firstDisplays)},
                   {"second", Hex32(masks.secondDisplays)},
                   {"displays", displays}};
    Row(report, "All displays", Hex32(masks.allDisplays));
    Row(report, "First", Hex32(masks.firstDisplays));
    Row(report, "Second", Hex32(masks.secondDisplays));
    report.Printf("\n%-12s %-6s %s\n", "BIT", "FOUND", "CATEGORY");
    for (const Line& line : lines) report.Printf("%-12s %-6s %s\n", Hex32(line.bit).c_str(), line.found.c_str(), line.category.c_str());
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    // info and masks take no arguments, so their callbacks capture the context alone.
    app.add_subcommand("info", "adapter, driver version, memory, power source and the graphics API versions")
        ->callback([&context] { context.answer(RunInfo(context)); });

    auto edidArgs = std::make_shared<EdidArgs>();
    CLI::App* edid = app.add_subcommand("edid", "a display's EDID, decoded and as hexadecimal");
    edid->add_option("DISPLAY", edidArgs->display, kDisplayArgHelp)
        ->required();
    edid->add_option("--raw", edidArgs->raw, "also write the EDID's bytes to this file");
    // The captured shared pointer keeps the arguments alive after Setup returns, since CLI11
    // writes to them while parsing.
    Bind(edid, context, [&context, edidArgs] { return RunEdid(context, *edidArgs); });

    app.add_subcommand("masks", "the displays' device masks, and whether each is the first or the second display")
        ->callback([&context] { context.answer(RunMasks(context)); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "info", "edid", "masks");

}  // namespace kelp::ovoctl
