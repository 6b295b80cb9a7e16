// layout: the desktop arrangement as a picture. Each desktop is a box drawn to
// scale at its position, with the displays showing it (index, UID),
// resolution and refresh rate; the primary is marked with '*'. Clone and
// collage displays share one box.
//
//   ovoctl layout
//   ovoctl layout --svg desktop.svg     the same picture as an SVG file
#include "kelpdev/operations.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/cmd_layout.h"
#include "tools/ovoctl/vocabulary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {

// Turns the current display configuration into rectangles with captions and renders them as text
// and, on request, as SVG. BoxesOf makes one box for each distinct rectangle and adds the captions
// of the displays that share it. DrawText scales the boxes to character cells, while WriteSvg
// keeps desktop coordinates and leaves scaling to the viewer. RunLayout writes the SVG before it
// builds the report, so a file that cannot be written ends the command with an exception and no
// picture.
struct Box {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    bool primary = false;
    std::vector<std::string> lines;
};

// The mode is the display's own; a box drawn on its side says why.
std::string TurnText(std::uint32_t rotation) {
    const int degrees = DegreesOf(rotation);
    return degrees > 0 ? "turned " + std::to_string(degrees) : "";
}

std::vector<Box> BoxesOf(const OVO_DISPLAY_CONFIG& config, const std::vector<DisplayRef>& displays) {
    std::vector<Box> boxes;
    // Capped at the size of the paths array, so the operating mode cannot lead the loop past its
    // end.
    const std::uint32_t count = std::min<std::uint32_t>(DisplaysOf(config.operatingMode), kOvoDisplayConfigPaths);
    const bool shared = (config.operatingMode & (OVO_OPMODES_COLLAGE | OVO_OPMODE_CLONE | OVO_OPMODE_CLONE3)) != 0;
    // The furthest right edge so far, where a desktop without a rectangle is placed. After a box
    // from 0 to 1920, a 1280 wide one goes from 1920 to 3200.
    std::int64_t nextLeft = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& p = config.paths[i];
        Box box{p.left, p.top, p.right, p.bottom, i == 0, {}};
        // A desktop the system reports no rectangle for: a clone display
        // shows the first one's, anything else goes on the right.
        if (box.right <= box.left || box.bottom <= box.top) {
            if (shared && !boxes.empty()) {
                // The copy has the first box's rectangle, so the search below finds that box and
                // this display's captions join it.
                box = boxes.front();
            } else {
                box.left = nextLeft;
                box.top = 0;
                box.right = box.left + p.width;
                box.bottom = p.height;
            }
        }
        nextLeft = std::max(nextLeft, box.right);
        std::string name = "display " + Hex32(p.displayBit);
        for (const DisplayRef& d : displays) {
            if (d.bit == p.displayBit) name = std::to_string(d.index) + " " + Hex32(d.uid);
        }
        const std::string mode = std::to_string(p.width) + "x" + std::to_string(p.height) + "@" +
                                 std::to_string(p.refreshRate) + (p.interlaced != 0 ? "i" : "");
        // Points into boxes, so it is set again after push_back, which may move the elements. It
        // is used only within this pass.
        Box* same = nullptr;
        for (Box& b : boxes) {
            if (b.left == box.left && b.top == box.top && b.right == box.right && b.bottom == box.bottom) same = &b;
        }
        if (same == nullptr) {
            boxes.push_back(box);
            same = &boxes.back();
            // Captions are added below through same, for new and shared boxes alike.
            same->lines.clear();
        }
        // The first path is the primary. The flag stays set when further displays join its box.
        same->primary = same->primary || i == 0;
        same->lines.push_back((i == 0 ? "* " : "") + name);
        same->lines.push_back(mode);
        if (const std::string turn = TurnText(config.rotation[i]); !turn.empty()) same->lines.push_back(turn);
    }
    return boxes;
}

void DrawText(Report& report, const std::vector<Box>& boxes) {
    if (boxes.empty()) {
        report.Printf("(no desktop)\n");
        return;
    }
    // Starts from the first box and not from zero, since a desktop may lie wholly at negative or
    // large positive positions.
    std::int64_t minX = boxes[0].left, minY = boxes[0].top, maxX = boxes[0].right, maxY = boxes[0].bottom;
    for (const Box& b : boxes) {
        minX = std::min(minX, b.left);
        minY = std::min(minY, b.top);
        maxX = std::max(maxX, b.right);
        maxY = std::max(maxY, b.bottom);
    }
    // Character cells are about twice as high as they are wide.
    constexpr double kColumns = 72.0;
    constexpr double kRows = 14.0;
    // The smaller scale wins, so the whole desktop fits both limits. For 3840x1080 the width
    // allows 0.01875 and the height about 0.0259; at 0.01875 the picture is 72 columns by 10 rows.
    // The lower bound of 1 prevents a division by zero.
    const double scale = std::min(kColumns / static_cast<double>(std::max<std::int64_t>(maxX - minX, 1)),
                                  2.0 * kRows / static_cast<double>(std::max<std::int64_t>(maxY - minY, 1)));
    // Both edges go through the same rounding, so a box ending at 1920 and a neighbour starting
    // there meet in one column.
    const auto column = [&](std::int64_t x) { return static_cast<int>(std::lround((x - minX) * scale)); };
    const auto row = [&](std::int64_t y) { return static_cast<int>(std::lround((y - minY) * scale / 2.0)); };
    const int width = column(maxX) + 1;
    const int height = row(maxY) + 1;
    std::vector<std::string> canvas(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), ' '));
    for (const Box& b : boxes) {
        const int x0 = column(b.left), x1 = std::max(column(b.right), x0 + 2);
        // A small box is enlarged until its captions fit between its borders: two lines need y1 to
        // be at least y0 + 3. It may then reach beyond the scaled size, so the canvas grows to
        // match.
        const int y0 = row(b.top), y1 = std::max(row(b.bottom), y0 + static_cast<int>(b.lines.size()) + 1);
        if (static_cast<std::size_t>(y1) >= canvas.size()) canvas.resize(static_cast<std::size_t>(y1) + 1, std::string(static_cast<std::size_t>(width), ' '));
        // Rows added above have only the original width, so the rows are padded to this box before
        // edge indexes them.
        for (auto& line : canvas) {
            if (line.size() <= static_cast<std::size_t>(x1)) line.resize(static_cast<std::size_t>(x1) + 1, ' ');
        }
        // Neighbours share their edges: where two edges cross, a corner.
        const auto edge = [&](int y, int x, char c) {
            char& cell = canvas[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            cell = cell == ' ' || cell == c ? c : '+';
        };
        for (int x = x0; x <= x1; ++x) {
            edge(y0, x, '-');
            edge(y1, x, '-');
        }
        for (int y = y0; y <= y1; ++y) {
            edge(y, x0, '|');
            edge(y, x1, '|');
        }
        for (const int y : {y0, y1}) {
            canvas[static_cast<std::size_t>(y)][static_cast<std::size_t>(x0)] = '+';
            canvas[static_cast<std::size_t>(y)][static_cast<std::size_t>(x1)] = '+';
        }
        for (std::size_t k = 0; k < b.lines.size() && y0 + 1 + static_cast<int>(k) < y1; ++k) {
            const std::string& text = b.lines[k];
            // The text starts two cells in and stops before the right border: a box 50 columns
            // across leaves room for 48 characters. As many characters are replaced as are put in,
            // so the row keeps its length.
            const std::size_t room = static_cast<std::size_t>(std::max(x1 - x0 - 2, 0));
            canvas[static_cast<std::size_t>(y0 + 1 + static_cast<int>(k))].replace(
                static_cast<std::size_t>(x0 + 2), std::min(room, text.size()), text.substr(0, room));
        }
    }
    for (std::string& line : canvas) {
        // On a blank row find_last_not_of returns npos, and adding 1 wraps to 0, so the whole row
        // is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        report.Printf("%s\n", line.c_str());
    }
    report.Printf("desktop (%lld,%lld)-(%lld,%lld), * = primary\n", static_cast<long long>(minX),
                  static_cast<long long>(minY), static_cast<long long>(maxX), static_cast<long long>(maxY));
}

// Covers text between tags, its one use here; quotes are left alone, so it does not suit attribute
// values.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out.push_back(c);
    }
    return out;
}

void WriteSvg(const std::vector<Box>& boxes, const std::string& file) {
    // With no boxes these values still give the viewBox a size above zero.
    std::int64_t minX = 0, minY = 0, maxX = 1, maxY = 1;
    if (!boxes.empty()) {
        minX = boxes[0].left, minY = boxes[0].top, maxX = boxes[0].right, maxY = boxes[0].bottom;
    }
    for (const Box& b : boxes) {
        minX = std::min(minX, b.left);
        minY = std::min(minY, b.top);
        maxX = std::max(maxX, b.right);
        maxY = std::max(maxY, b.bottom);
    }
    std::ofstream out(file);
    // The viewBox leaves 20 units around the desktop, so the outer strokes are not cut off:
    // 1920x1080 at the origin gives "-20 -20 1960 1120".
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" << minX - 20 << " " << minY - 20 << " "
        << (maxX - minX) + 40 << " " << (maxY - minY) + 40 << "\" font-family=\"sans-serif\" font-size=\"48\">\n";
    for (const Box& b : boxes) {
        out << "  <rect x=\"" << b.left << "\" y=\"" << b.top << "\" width=\"" << b.right - b.left << "\" height=\""
            << b.bottom - b.top << "\" fill=\"" << (b.primary ? "#dbe8ff" : "#eeeeee")
            << "\" stroke=\"#333333\" stroke-width=\"8\"/>\n";
        for (std::size_t k = 0; k < b.lines.size(); ++k) {
            // y is the text's baseline: the first line sits 72 below the top edge, the third at
            // 192.
            out << "  <text x=\"" << b.left + 24 << "\" y=\"" << b.top + 72 + 60 * static_cast<std::int64_t>(k) << "\">"
                << Escaped(b.lines[k]) << "</text>\n";
        }
    }
    out << "</svg>\n";
    // The stream stays failed after an unsuccessful open, so this check covers that case as well.
    if (!out) throw std::runtime_error("cannot write " + file);
}

}  // namespace

Report RunLayout(Context& context, const LayoutArgs& args) {
    Session& session = context.session();
    const OVO_DISPLAY_CONFIG config = ReadCurrentConfig(session.driver());
    const std::vector<DisplayRef> displays = ListDisplays(session);
    const std::vector<Box> boxes = BoxesOf(config, displays);
    if (!args.svg.empty()) WriteSvg(boxes, args.svg);
    Report report;
    nlohmann::json list = nlohmann::json::array();
    for (const Box& b : boxes) {
        list.push_back({{"left", b.left}, {"top", b.top}, {"right", b.right}, {"bottom", b.bottom},
                        {"primary", b.primary}, {"lines", b.lines}});
    }
    // "svg" is null when no file was asked for.
    report.json = {{"desktops", list}, {"svg", args.svg.empty() ? nlohmann::json() : nlohmann::json(args.svg)}};
    DrawText(report, boxes);
    if (!args.svg.empty()) report.Printf("wrote %s\n", args.svg.c_str());
    return report;
}

namespace {

void Setup(CLI::App& app, Context& context) {
    auto args = std::make_shared<LayoutArgs>();
    CLI::App* cmd = app.add_subcommand(
        "layout", "draw the desktop arrangement: boxes to scale with names, resolutions and the primary marked");
    cmd->add_option("--svg", args->svg, "also write the picture to FILE as SVG");
    Bind(cmd, context, [&context, args] { return RunLayout(context, *args); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "layout");

}  // namespace kelp::ovoctl
