// config: change the arrangement of the displays, as xrandr does, through
// row 8 Put; save the configuration to a file and apply one from it.
//
//   ovoctl config set --single 1
//   ovoctl config set --extend 0 1 --mode 1=1280x1024@75 --primary 1
//   ovoctl config set --extend 0 1 --pos 1=-1280,0 --rotate 1=90
//   ovoctl config set --clone 0 1 --mode 0=1024x768 --scale 1=aspect
//   ovoctl config set --extend 0 1 --dry-run     what the driver says, nothing applied
//   ovoctl config save layout.json
//   ovoctl config apply layout.json
//
// Per-display options name their display before '=': its index, bit=0x...,
// uid=0x... or a bare hexadecimal UID or bit (with --single the display may be
// left out). A display without --mode keeps its current mode, or takes its
// optimal one when it is not active. After an apply the new configuration is
// printed as `status` prints it.
//
// Exit status: 0 applied (or, with --dry-run, accepted), 1 refused by the
// service, 2 bad arguments or an unreadable file, 3 rejected by the driver
// without advice (--dry-run).
#include "kelpdev/operations.h"
#include "tools/ovoctl/cmd_config.h"
#include "tools/ovoctl/cmd_status.h"
#include "tools/ovoctl/config_verdict.h"
#include "tools/ovoctl/display_arg.h"
#include "tools/ovoctl/vocabulary.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelp::ovoctl {
namespace {

// ---------------------------------------------------------------------------
// Values

// A mode of row 8: sizes and the rate in whole hertz, each 16 bits.
struct Mode {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // Empty when the text gives no rate. ChooseCloneMode then accepts any rate, and BuildFromArgs
    // keeps the present one or looks one up.
    std::optional<std::uint16_t> refresh;
};

// Row 8 takes whole hertz, hence wholeRefresh. The casts narrow to 16 bits without a check of
// their own, so the ranges rest on what ParseModeText lets through.
Mode ParseMode(const std::string& option, const std::string& text) {
    ModeLimits limits;
    limits.wholeRefresh = true;
    const ModeText mode = ParseModeText(text, option, limits);
    Mode out{static_cast<std::uint16_t>(mode.width), static_cast<std::uint16_t>(mode.height), std::nullopt};
    if (mode.refresh) out.refresh = static_cast<std::uint16_t>(*mode.refresh);
    return out;
}

std::pair<std::int32_t, std::int32_t> ParsePosition(const std::string& text) {
    // Split at the first comma: "-1280,0" gives -1280 and 0. Without a comma both halves stay
    // empty, so that case ends in the same error as a half that is no number.
    const std::size_t comma = text.find(',');
    const auto x = comma == std::string::npos ? std::nullopt : ParseInteger(text.substr(0, comma));
    const auto y = comma == std::string::npos ? std::nullopt : ParseInteger(text.substr(comma + 1));
    if (!x || !y) throw UsageError("--pos " + Quoted(text) + " is not X,Y");
    // The system places desktops in 16-bit signed coordinates.
    for (const auto& [name, value] : {std::pair{"X", *x}, std::pair{"Y", *y}}) {
        // Tested before the casts below, and the message names the coordinate at fault: "40000,0"
        // is refused for its X.
        if (value < -32768 || value > 32767) {
            throw UsageError("--pos " + Quoted(text) + ": " + name + " must be from -32768 to 32767");
        }
    }
    return {static_cast<std::int32_t>(*x), static_cast<std::int32_t>(*y)};
}

// ---------------------------------------------------------------------------
// config set

struct Wanted {
    // One display of the arrangement with what the options ask of it; an empty field means the
    // option was not given. The order of the Wanted list is the order of the paths in the block,
    // so entry 0 becomes the primary display.
    DisplayRef display;
    std::optional<Mode> mode;
    std::optional<std::uint32_t> rotation;
    std::optional<ScalingRequest> scaling;
    std::optional<std::pair<std::int32_t, std::int32_t>> position;
};

// "DISPLAY=VALUE" (the display names may hold '=' themselves: bit=0x1=...).
std::pair<std::string, std::string> SplitDisplayValue(const std::string& option, const std::string& item,
                                                      bool displayOptional) {
    // The last '=' is the one that separates, since the display's name may hold one:
    // "bit=0x1=1024x768" splits into "bit=0x1" and "1024x768".
    const std::size_t eq = item.rfind('=');
    // When only "bit" or "uid" stands before the last '=', that sign belongs to the display's name
    // and the item has no separator at all. Such an item counts like one without '='.
    if (eq == std::string::npos || (eq > 0 && Lower(item.substr(0, eq)) == "bit") ||
        (eq > 0 && Lower(item.substr(0, eq)) == "uid")) {
        if (!displayOptional) throw UsageError(option + " " + Quoted(item) + " names no display: use DISPLAY=VALUE");
        // An empty name stands for the only display of the arrangement; the find helper in
        // BuildFromArgs resolves it.
        return {std::string(), item};
    }
    return {item.substr(0, eq), item.substr(eq + 1)};
}

std::string ModeWords(const Mode& mode) {
    return ModeString(mode.width, mode.height,
                      mode.refresh ? std::optional<double>(*mode.refresh) : std::optional<double>());
}

// The displays of a clone show one desktop in one mode, which each of them
// must offer: the mode --mode gives (for any of them), else the first
// display's own when the others offer it too, else the largest mode they all
// offer. Left to the service, a display would be put in a mode it does not
// show, or every display would quietly take another mode than the one asked.
void ChooseCloneMode(IOVODriver& driver, const OVO_DISPLAY_CONFIG& current, std::vector<Wanted>& wanted) {
    // All --mode options are merged into this one mode, whichever display they name. It stays
    // empty when there is none, which selects the fallbacks further down.
    std::optional<Mode> given;
    for (const Wanted& w : wanted) {
        if (!w.mode) continue;
        // Two modes clash when their sizes differ or when both give a rate and the rates differ.
        // 1024x768 and 1024x768@75 agree.
        if (given && (given->width != w.mode->width || given->height != w.mode->height ||
                      (given->refresh && w.mode->refresh && *given->refresh != *w.mode->refresh))) {
            throw UsageError("a clone shows one mode on all its displays: --mode " + ModeWords(*given) + " and " +
                             ModeWords(*w.mode) + " differ");
        }
        // A later mode that has a rate replaces one without: 1024x768 followed by 1024x768@75
        // leaves 1024x768@75, so the more exact request wins in either order.
        if (!given || (!given->refresh && w.mode->refresh)) given = w.mode;
    }
    // offered[i] is the list of wanted[i]. The search below and its error messages rely on the
    // equal indexes, so a display without a list has to end the function and not be skipped.
    std::vector<std::vector<OVO_MODE_INFO>> offered;
    Mode own{};
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        std::vector<OVO_MODE_INFO> modes;
        OVO_MODE_INFO optimal{};
        if (!OfferedModes(driver, wanted[i].display, &modes, &optimal)) {
            throw std::runtime_error("the driver offers display " + std::to_string(wanted[i].display.index) + " no modes");
        }
        if (i == 0) {
            // The first display's optimal mode is only the start value; the loop below replaces it
            // when the display is active now.
            own = {optimal.wSourceX, optimal.wSourceY, optimal.wRefreshRate};
            for (std::size_t k = 0; k < DisplaysOf(current.operatingMode) && k < kOvoDisplayConfigPaths; ++k) {
                const OVO_DISPLAY_CONFIG_PATH& p = current.paths[k];
                if (p.displayBit != wanted[0].display.bit) continue;
                // Row 8 reports a turned display's desktop; its mode is the other way round.
                const bool turned = Turned(current.rotation[k]);
                own = {turned ? p.height : p.width, turned ? p.width : p.height, p.refreshRate};
            }
        }
        offered.push_back(std::move(modes));
    }
    // Interlaced modes never count as offered, so a clone is not put into one. A mode without a
    // rate matches an entry of that size at whatever rate it has.
    const auto offers = [](const std::vector<OVO_MODE_INFO>& list, const Mode& m) {
        return std::any_of(list.begin(), list.end(), [&](const OVO_MODE_INFO& o) {
            return o.bIsProgressive != OVO_INTERLACED && o.wSourceX == m.width && o.wSourceY == m.height &&
                   (!m.refresh || o.wRefreshRate == *m.refresh);
        });
    };
    // Asked with a rate, this demands the same rate of every display, not just the same size.
    const auto shared = [&](const Mode& m) {
        return std::all_of(offered.begin(), offered.end(), [&](const auto& list) { return offers(list, m); });
    };
    // The mode every display offers among the first display's modes that
    // `fits`: the largest, then at its highest rate.
    const auto best = [&](const auto& fits) -> std::optional<Mode> {
        std::optional<Mode> chosen;
        // Widened to 32 bits before multiplying: the largest product, 65535 x 65535 = 4294836225,
        // still fits.
        const auto area = [](const Mode& m) { return static_cast<std::uint32_t>(m.width) * m.height; };
        // The first display's list is enough to search, as a mode that all displays share must be
        // in it.
        for (const OVO_MODE_INFO& o : offered[0]) {
            const Mode candidate{o.wSourceX, o.wSourceY, o.wRefreshRate};
            if (o.bIsProgressive == OVO_INTERLACED || !fits(candidate) || !shared(candidate)) continue;
            // 1280x1024 (1310720 pixels) beats 1024x768 (786432) whatever their rates; between
            // 1280x1024 at 60 and at 75 the one at 75 wins. On a full tie the earlier entry stays.
            // Candidates are built with their rate, so reading refresh here is valid.
            if (!chosen || area(candidate) > area(*chosen) ||
                (area(candidate) == area(*chosen) && *candidate.refresh > *chosen->refresh)) {
                chosen = candidate;
            }
        }
        return chosen;
    };
    const auto sameSize = [](const Mode& want) {
        // The mode is captured by value because the returned test outlives the parameter. It reads
        // m.refresh without checking it, so it may be used only on modes that have a rate, as the
        // candidates in best do.
        return [want](const Mode& m) {
            return m.width == want.width && m.height == want.height && (!want.refresh || *m.refresh == *want.refresh);
        };
    };
    std::optional<Mode> chosen;
    if (given) {
        // A mode asked for is met or refused; there is no falling back to another one. Where
        // --mode left out the rate, the highest rate common to all displays is taken.
        chosen = best(sameSize(*given));
        if (!chosen) {
            // Looks for a display to blame, so that the message can name it.
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                if (!offers(offered[i], *given)) {
                    throw UsageError("display " + std::to_string(wanted[i].display.index) + " does not offer " +
                                     ModeWords(*given) + ", and a clone shows one mode on all its displays");
                }
            }
            // Every display offers the size but no rate is common, such as one at 60 only and the
            // other at 75 only. This happens just when --mode gave no rate: with one, a mode
            // offered by all would have been found above.
            throw UsageError("the displays offer " + ModeWords(*given) + " at no refresh rate they share");
        }
    } else {
        // Three attempts, each looser than the one before: the first display's mode with its exact
        // rate, the same size at the best shared rate, then the largest mode they share.
        chosen = best(sameSize(own));
        if (!chosen) chosen = best(sameSize(Mode{own.width, own.height, std::nullopt}));
        if (!chosen) chosen = best([](const Mode&) { return true; });
        if (!chosen) throw UsageError("the displays of the clone share no mode");
    }
    // The mode chosen carries a rate, so for a clone BuildFromArgs takes size and rate from here
    // and looks up no rate of its own.
    for (Wanted& w : wanted) w.mode = chosen;
}

// Turns the options into the block for a row 8 Put, and sends nothing itself. It resolves the
// displays, attaches each option to its display, puts the primary first, fills each path from the
// current or optimal mode, lays the requests over that and works out the desktop rectangles last.
// What the user should know about changed requests goes into notes.
OVO_DISPLAY_CONFIG BuildFromArgs(Context& context, const ConfigSetArgs& args, std::vector<std::string>& notes) {
    Session& session = context.session();
    IOVODriver& driver = session.driver();
    const std::vector<DisplayRef> displays = ListDisplays(session);
    // Counts how many of the three options were given; both none and more than one are refused.
    const int arrangements = (!args.single.empty() ? 1 : 0) + (!args.clone.empty() ? 1 : 0) + (!args.extend.empty() ? 1 : 0);
    if (arrangements != 1) throw UsageError("give exactly one of --single, --clone and --extend");

    std::vector<std::string> names = !args.single.empty() ? std::vector<std::string>{args.single}
                                     : !args.clone.empty() ? args.clone
                                                           : args.extend;
    std::uint32_t mode = OVO_OPMODE_SINGLE;
    // Any count other than 2 is taken as three displays. That holds because the option definitions
    // in Setup accept two or three names only.
    if (!args.clone.empty()) mode = names.size() == 2 ? OVO_OPMODE_CLONE : OVO_OPMODE_CLONE3;
    if (!args.extend.empty()) mode = names.size() == 2 ? OVO_OPMODE_EXTENDED : OVO_OPMODE_EXTENDED3;

    std::vector<Wanted> wanted;
    for (const std::string& name : names) {
        const DisplayRef display = ParseDisplayArg(name, displays);
        // Compared by bit and not by text, so one display written in two ways, by index and by
        // UID, is caught as well.
        for (const Wanted& w : wanted) {
            if (w.display.bit == display.bit) throw UsageError("display " + Quoted(name) + " is named twice");
        }
        wanted.push_back({display});
    }
    // The reference points into wanted, so it is good only until the list is next reordered or
    // extended. Displays are matched by bit, so an option may name its display in another form
    // than the arrangement does.
    const auto find = [&](const std::string& option, const std::string& name) -> Wanted& {
        if (name.empty()) {
            // Leaving out the display is clear only when there is a single one.
            if (wanted.size() != 1) throw UsageError(option + " must name its display: DISPLAY=VALUE");
            return wanted[0];
        }
        const DisplayRef display = ParseDisplayArg(name, displays);
        for (Wanted& w : wanted) {
            if (w.display.bit == display.bit) return w;
        }
        throw UsageError(option + " names display " + Quoted(name) + ", which is not in the arrangement");
    };
    // The four option loops work alike: split the item, find the display, store the parsed value.
    // When an option names the same display twice, the later value replaces the earlier one.
    for (const std::string& item : args.modes) {
        const auto [name, value] = SplitDisplayValue("--mode", item, wanted.size() == 1);
        find("--mode", name).mode = ParseMode("--mode", value);
    }
    for (const std::string& item : args.rotations) {
        const auto [name, value] = SplitDisplayValue("--rotate", item, wanted.size() == 1);
        find("--rotate", name).rotation = ParseRotation(value, "--rotate");
    }
    for (const std::string& item : args.scalings) {
        const auto [name, value] = SplitDisplayValue("--scale", item, wanted.size() == 1);
        find("--scale", name).scaling = ParseScaling(value, "--scale");
    }
    for (const std::string& item : args.positions) {
        const auto [name, value] = SplitDisplayValue("--pos", item, wanted.size() == 1);
        // A single display and a clone have one desktop, so there is nothing to place beside it.
        if (args.extend.empty()) throw UsageError("--pos places displays of an extended desktop only");
        find("--pos", name).position = ParsePosition(value);
    }
    if (!args.primary.empty()) {
        Wanted& primary = find("--primary", args.primary);
        // Moves the primary to the front and keeps the order of the others: with --extend 0 1 2
        // and --primary 2 the order becomes 2, 0, 1. Afterwards the reference denotes whichever
        // display now has that slot, so it must not be used again.
        std::rotate(wanted.begin(), wanted.begin() + (&primary - wanted.data()), wanted.begin() + (&primary - wanted.data()) + 1);
    }

    // The system keeps the primary display's desktop at the origin and places
    // the others around it: a position given for the primary moves the
    // others the other way, as the system would.
    if (wanted[0].position && *wanted[0].position != std::pair<std::int32_t, std::int32_t>{0, 0}) {
        // These are copies, and must be: the loop changes wanted[0].position itself on its first
        // pass. With 0=100,0 and 1=1380,0 and display 0 as primary, the positions become 0,0 and
        // 1280,0, and the note says (-100,0).
        const auto [dx, dy] = *wanted[0].position;
        bool others = false;
        for (Wanted& w : wanted) {
            // Displays without --pos are left alone here. They get their place at the end of the
            // function, from the positions already shifted.
            if (!w.position) continue;
            // Remembers whether another display was shifted too, which only changes the wording of
            // the note.
            others = others || &w != &wanted[0];
            w.position->first -= dx;
            w.position->second -= dy;
        }
        notes.push_back("the primary display's desktop stays at (0,0), where the system keeps it" +
                        (others ? "; the other displays placed with --pos move by (" + std::to_string(-dx) + "," +
                                      std::to_string(-dy) + ") instead"
                                : std::string()));
    }

    const OVO_DISPLAY_CONFIG current = ReadCurrentConfig(driver);
    // Has to follow the reordering for --primary, as the first display's mode is the preferred
    // one, and has to precede the loop below, which reads the mode set for each display.
    if (!args.clone.empty()) ChooseCloneMode(driver, current, wanted);
    // Starts out all zero. Paths beyond the wanted displays keep a zero displayBit, and a
    // rectangle nobody sets stays empty, which leaves the placing to the service.
    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = mode;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const Wanted& w = wanted[i];
        OVO_DISPLAY_CONFIG_PATH& path = config.paths[i];
        path.displayBit = w.display.bit;
        // What the display has now, when it is active.
        std::optional<std::size_t> active;
        // k is the display's place in the present arrangement, which may differ from i, its place
        // in the new one. The values taken over below are therefore read at *active and written at
        // i.
        for (std::size_t k = 0; k < DisplaysOf(current.operatingMode) && k < kOvoDisplayConfigPaths; ++k) {
            if (current.paths[k].displayBit == w.display.bit) active = k;
        }
        std::vector<OVO_MODE_INFO> offered;
        OVO_MODE_INFO optimal{};
        // Asks the driver on first use and then keeps the list for this display, so an active
        // display that needs no lookup costs no query. The variable optimal is filled by the same
        // call and is meaningful only after it.
        const auto offer = [&]() -> const std::vector<OVO_MODE_INFO>& {
            if (offered.empty() && !OfferedModes(driver, w.display, &offered, &optimal)) {
                throw std::runtime_error("the driver offers display " + Quoted(names[0]) + " no modes");
            }
            return offered;
        };
        if (active) {
            const OVO_DISPLAY_CONFIG_PATH& now = current.paths[*active];
            path.width = now.width;
            path.height = now.height;
            path.refreshRate = now.refreshRate;
            path.colorDepth = now.colorDepth;
            path.interlaced = now.interlaced;
            path.tvHdFormat = now.tvHdFormat;
            path.tvCurrentFormat = now.tvCurrentFormat;
            path.tvDriverFormat = now.tvDriverFormat;
            path.tvOverscanX = now.tvOverscanX;
            path.tvOverscanY = now.tvOverscanY;
            // The displays of a clone show one desktop: a display turned on
            // its own in another arrangement joins a new clone upright.
            const bool joinsClone = !args.clone.empty() &&
                                    (current.operatingMode & (OVO_OPMODE_CLONE | OVO_OPMODE_CLONE3)) == 0;
            // Kept from the present arrangement unless the display is joining a clone. When a
            // clone is already in force, its rotation carries over.
            config.rotation[i] = joinsClone ? static_cast<std::uint32_t>(OVO_ROTATION_NONE) : current.rotation[*active];
            config.scaling[i] = current.scaling[*active];
            config.customX[i] = current.customX[*active];
            config.customY[i] = current.customY[*active];
        } else {
            // Called for its effect on optimal, which the lines below read; the returned list is
            // not needed here.
            offer();
            path.width = optimal.wSourceX;
            path.height = optimal.wSourceY;
            path.refreshRate = optimal.wRefreshRate;
            // The driver's mode list gives a color format, while the path wants bits per pixel.
            path.colorDepth = static_cast<std::uint16_t>(BitsPerPixelOfFormat(optimal.wColorBPP));
            path.interlaced = optimal.bIsProgressive == OVO_INTERLACED ? 1 : 0;
            config.rotation[i] = OVO_ROTATION_NONE;
            // The scaling the driver prefers for it: left open, the service
            // would take the scaling of whichever display had its place.
            config.scaling[i] = optimal.stPreferredCompensation.wCompensation;
        }
        // Replaces the size taken over above. Color depth and interlacing stay as they were,
        // unless the lookup below finds another mode entry.
        if (w.mode) {
            path.width = w.mode->width;
            path.height = w.mode->height;
            // With no rate given, an active display that keeps its size keeps its rate too: at
            // 1280x1024@75, --mode 1280x1024 stays at 75. Another size, or a display that is not
            // active, needs the lookup.
            if (w.mode->refresh) {
                path.refreshRate = *w.mode->refresh;
            } else if (!active || current.paths[*active].width != w.mode->width ||
                       current.paths[*active].height != w.mode->height) {
                // The first refresh rate the driver lists for that size.
                const auto& list = offer();
                // Takes the first entry of that size in the driver's order, not the highest rate,
                // and interlaced entries count too. ChooseCloneMode differs on both points.
                const auto match = std::find_if(list.begin(), list.end(), [&](const OVO_MODE_INFO& m) {
                    return m.wSourceX == w.mode->width && m.wSourceY == w.mode->height;
                });
                if (match == list.end()) {
                    throw UsageError("the driver offers display " + Hex32(w.display.uid) + " no mode " +
                                     std::to_string(w.mode->width) + "x" + std::to_string(w.mode->height));
                }
                // Rate, depth and interlacing are taken from one entry, so that together they form
                // a mode the driver lists.
                path.refreshRate = match->wRefreshRate;
                path.colorDepth = static_cast<std::uint16_t>(BitsPerPixelOfFormat(match->wColorBPP));
                path.interlaced = match->bIsProgressive == OVO_INTERLACED ? 1 : 0;
            }
        }
        // The rotation has to be final before the next test, which looks at config.rotation[i]
        // whether it came from --rotate or from the present arrangement.
        if (w.rotation) config.rotation[i] = *w.rotation;
        // Up to here the size is the display's own mode, as the service
        // reports a turned display and as --mode names it (xrandr's --mode
        // and --rotate mean the same); a Put asks for a turned display with
        // its desktop's size.
        if (Turned(config.rotation[i])) std::swap(path.width, path.height);
        if (w.scaling) {
            // The custom size is set along with the scaling, so a size left from the present
            // arrangement does not stay behind under a new one.
            config.scaling[i] = w.scaling->scaling;
            config.customX[i] = w.scaling->width;
            config.customY[i] = w.scaling->height;
        }
        // Must come after the swap for a turned display, because the rectangle is built from the
        // desktop's size. A 1280x1024 desktop at -1280,0 gets right 0 and bottom 1024.
        if (w.position) {
            path.left = w.position->first;
            path.top = w.position->second;
            path.right = path.left + path.width;
            path.bottom = path.top + path.height;
        }
    }
    // With some displays placed by hand the others go on left to right, each
    // after the one before it: left empty, the service would start one at the
    // first display's width, over a first display moved right.
    const bool placedByHand = std::any_of(wanted.begin(), wanted.end(), [](const Wanted& w) { return w.position; });
    // Does nothing when no display was placed. The order matters, since each rectangle starts from
    // the one before it: with the first at 0 to 1280 and the second placed at 1280,-200 and 1024
    // wide, the third starts at left 2304, top -200.
    for (std::size_t i = 0; placedByHand && i < wanted.size(); ++i) {
        if (wanted[i].position) continue;
        OVO_DISPLAY_CONFIG_PATH& path = config.paths[i];
        path.left = i == 0 ? 0 : config.paths[i - 1].right;
        path.top = i == 0 ? 0 : config.paths[i - 1].top;
        path.right = path.left + path.width;
        path.bottom = path.top + path.height;
    }
    return config;
}

// ---------------------------------------------------------------------------
// Applying and checking

// After an apply the configuration in force, as `status` shows it.
// The arrangement goes to the driver only when the verdict a dry run gives
// takes it: an arrangement the driver's validation rejects, or one the
// operating system refuses, would fail in the apply with a bare E_FAIL.
Report Apply(Context& context, OVO_DISPLAY_CONFIG& config) {
    {
        // One block serves as question and answer: requested goes in, result comes back. It is a
        // Get on the validation row, so nothing changes on the displays yet.
        alignas(8) OVO_VALIDATE_ADVISE_CONFIG_DATA check{};
        check.requested = config;
        const Outcome verdict = Get(context.session().driver(), OVO_GUID_VALIDATE_ADVISE_CONFIG, check);
        Report report;
        // The state for each early return below. The system's refusal sets driverAccepted to true
        // later, as by then the driver has agreed.
        report.json = {{"applied", false}, {"driverAccepted", false}};
        // Here the check itself failed and there is no verdict. A verdict that says no is the next
        // case and gets its own error name.
        if (!verdict.ok()) return report.Refuse("not applied: the driver's check of the arrangement failed", verdict);
        if (check.result != OVO_CONFIG_CHECK_ACCEPTED) {
            report.json["error"] = "OVO_CONFIG_CHECK_REJECTED";
            return report.Fail(Exit::Refused, "not applied: the driver rejects this arrangement "
                                              "(OVO_CONFIG_CHECK_REJECTED) and advises nothing; nothing was sent "
                                              "(config set --dry-run shows its verdict)");
        }
        // With the simulator library the system's validation checks the
        // system's own displays, not the library's: it cannot refuse here.
        const SystemVerdict system = CheckWithSystem(context.session(), config);
        // The system's answer counts unless it validated while the session has a simulated side.
        const bool ownDisplays = !system.validated || context.session().SimulatedSide().empty();
        // Only a clear refusal with a reason stops the apply. When the system's verdict is
        // unknown, or it refuses without saying why, the Put goes ahead and its own outcome
        // decides.
        if (system.known && !system.accepted && !system.refusal.empty() && ownDisplays) {
            report.json["driverAccepted"] = true;
            report.json["system"] = {{"accepted", false}, {"refusal", system.refusal}};
            report.json["error"] = "system refusal";
            return report.Fail(Exit::Refused, "not applied: the driver accepts this arrangement but the operating "
                                              "system refuses it: " + system.refusal + "; nothing was sent");
        }
    }
    const Outcome outcome = Put(context.session().driver(), OVO_GUID_DISPLAY_CONFIG, config);
    if (!outcome.ok()) {
        Report report;
        // The Put can still fail after a good verdict, so the raw result and the header go into
        // the JSON along with the refusal.
        report.json = {{"applied", false},
                       {"hresult", static_cast<std::uint32_t>(outcome.hr)},
                       {"hresultName", HresultName(outcome.hr)},
                       {"header", HeaderJson(outcome.header)}};
        return report.Refuse("not applied", outcome);
    }
    return RunStatus(context, StatusArgs{});
}

// The driver's verdict (validate and advise) and the operating system's:
// the apply goes through only when both take the arrangement.
Report DryRun(Context& context, const OVO_DISPLAY_CONFIG& config) {
    alignas(8) OVO_VALIDATE_ADVISE_CONFIG_DATA check{};
    check.requested = config;
    const Outcome outcome = Get(context.session().driver(), OVO_GUID_VALIDATE_ADVISE_CONFIG, check);
    const HRESULT hr = outcome.hr;
    // The result field is read only when the call succeeded; after a failure it is not an answer
    // from the driver.
    const bool accepted = SUCCEEDED(hr) && check.result == OVO_CONFIG_CHECK_ACCEPTED;
    const OVO_DISPLAY_CONFIG& advice = check.advised;
    // The system is asked only about an arrangement the driver takes. After a rejection a default
    // verdict stands in, and the text report leaves out the system's part.
    const SystemVerdict system = accepted ? CheckWithSystem(context.session(), config) : SystemVerdict{};
    // No known verdict counts as consent, as it does in Apply.
    const bool systemAccepts = !system.known || system.accepted;
    Report report;
    nlohmann::json paths = nlohmann::json::array();
    // The paths come from the driver's advice, not from the request, so the mode shown may differ
    // from the one asked for. The second bound keeps the index inside the array whatever operating
    // mode the advice holds.
    for (std::size_t i = 0; i < DisplaysOf(advice.operatingMode) && i < kOvoDisplayConfigPaths; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& p = advice.paths[i];
        paths.push_back({{"bit", Hex32(p.displayBit)},
                         {"width", p.width},
                         {"height", p.height},
                         {"refreshRate", p.refreshRate},
                         {"colorDepth", p.colorDepth}});
    }
    // "accepted" needs both verdicts, "driverAccepted" only the driver's. When the driver agrees
    // and the system refuses, they read false and true.
    report.json = {{"dryRun", true},
                   {"hresultName", HresultName(hr)},
                   {"result", check.result},
                   {"accepted", accepted && systemAccepts},
                   {"driverAccepted", accepted},
                   {"system", SystemVerdictJson(system)},
                   {"advice", {{"operatingMode", advice.operatingMode}, {"paths", paths}}}};
    report.Printf("dry run: %s, the driver %s\n", HresultText(hr).c_str(),
                  accepted ? "accepts it (as advised below)" : "rejects it and advises nothing");
    for (std::size_t i = 0; i < DisplaysOf(advice.operatingMode) && i < kOvoDisplayConfigPaths; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& p = advice.paths[i];
        report.Printf("  path %zu  bit %s  %ux%u@%u  %u bits\n", i, Hex32(p.displayBit).c_str(), p.width, p.height,
                      p.refreshRate, p.colorDepth);
    }
    if (accepted) TellSystemVerdict(report, context.session(), system);
    report.Printf("nothing applied\n");
    // A call that failed and an arrangement that was turned down end with different exit codes, so
    // a script can tell them apart. In the text, both print that the driver rejects it.
    if (FAILED(hr)) {
        report.exit = Exit::Failed;
    } else if (!accepted || !systemAccepts) {
        report.exit = Exit::Refused;
    }
    return report;
}

// ---------------------------------------------------------------------------
// config save / config apply: the block as readable JSON

nlohmann::json ConfigJson(const OVO_DISPLAY_CONFIG& config, const std::vector<DisplayRef>& displays) {
    // Writes the block in the form ConfigFromJson reads, so a key renamed or added here needs the
    // same change there.
    nlohmann::json paths = nlohmann::json::array();
    // The first path with a zero displayBit ends the list, so the number of entries comes from the
    // paths and not from the operating mode. ConfigFromJson insists that the two agree.
    for (std::size_t i = 0; i < kOvoDisplayConfigPaths && config.paths[i].displayBit != 0; ++i) {
        const OVO_DISPLAY_CONFIG_PATH& p = config.paths[i];
        nlohmann::json entry = {{"bit", Hex32(p.displayBit)},
                                {"width", p.width},
                                {"height", p.height},
                                {"refreshRate", p.refreshRate},
                                {"colorDepth", p.colorDepth},
                                {"interlaced", p.interlaced != 0},
                                {"rotation", config.rotation[i]},
                                {"scaling", config.scaling[i]},
                                {"customSize", {config.customX[i], config.customY[i]}},
                                {"rectangle", {p.left, p.top, p.right, p.bottom}},
                                {"tv",
                                 {{"hdFormat", p.tvHdFormat},
                                  {"currentFormat", p.tvCurrentFormat},
                                  {"formatSetting", p.tvFormatSetting},
                                  {"driverFormat", p.tvDriverFormat},
                                  {"formatSetting2", p.tvFormatSetting2},
                                  {"overscan", {p.tvOverscanX, p.tvOverscanY}}}}};
        // The UID is added because the bit may be another one by the time the file is applied. A
        // display that is not in the list gets none and is later found by its bit.
        for (const DisplayRef& d : displays) {
            if (d.bit == p.displayBit) entry["uid"] = Hex32(d.uid);
        }
        paths.push_back(std::move(entry));
    }
    const OVO_COLLAGE_CONFIG& c = config.collage;
    nlohmann::json bezels = nlohmann::json::array();
    // The four numbers have no names in the file, so their order here must stay the order in which
    // ConfigFromJson reads them back.
    for (const OVO_BEZEL_VALUES& b : c.bezelValues) bezels.push_back({b.lBezelX, b.lBezelY, b.lMaxBezelX, b.lMaxBezelY});
    return {{"operatingMode", config.operatingMode},
            {"paths", paths},
            {"tvSettingsValid", config.tvSettingsValid},
            {"extraApplyFlags", config.extraApplyFlags},
            {"collage",
             {{"layout", c.dwCollageLayout},
              {"enabled", c.dwEnableCollageMode},
              {"bezelCorrection", c.dwEnableBezelCorrection},
              {"bezels", bezels}}}};
}

// Reads what ConfigJson wrote; every failure names the field.
OVO_DISPLAY_CONFIG ConfigFromJson(const nlohmann::json& j, const std::vector<DisplayRef>& displays) {
    // Starts at zero, and an optional field that is absent from the file stays that way, so a file
    // written by hand may leave those out.
    OVO_DISPLAY_CONFIG config{};
    // Reads one unsigned 32-bit field. An absent key gives 0 unless it is required; a key that is
    // present has to be valid, so a wrong value is reported and not replaced by 0.
    const auto number = [](const nlohmann::json& parent, const char* key, const std::string& where,
                            bool required = false) -> std::uint32_t {
        const auto it = parent.find(key);
        if (it == parent.end()) {
            // A display's mode left out would reach the driver as 0x0 at 0 Hz.
            if (required) throw UsageError(where + "/" + key + " is missing");
            return 0;
        }
        // 75.0 is refused, as JSON keeps it as a floating-point number. A whole number too large
        // for a signed 64-bit value turns negative in the conversion, so the first comparison
        // catches it.
        if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > 0xFFFFFFFFll) {
            throw UsageError(where + "/" + key + " is not a number from 0 to 4294967295");
        }
        return it->get<std::uint32_t>();
    };
    // Despite its name it takes any count: two numbers for a size, four for a rectangle or a
    // bezel. Type and length are tested before the elements, and the values come back as 64 bits
    // for the caller to narrow.
    const auto signedPair = [](const nlohmann::json& value, std::size_t count, const std::string& where) {
        if (!value.is_array() || value.size() != count ||
            !std::all_of(value.begin(), value.end(), [](const nlohmann::json& v) { return v.is_number_integer(); })) {
            throw UsageError(where + " is not a list of " + std::to_string(count) + " whole numbers");
        }
        std::vector<std::int64_t> out;
        for (const auto& v : value) out.push_back(v.get<std::int64_t>());
        return out;
    };
    if (!j.is_object()) throw UsageError("the file holds no configuration object");
    // A file without this key reads as 0 here and is turned away by the next test.
    config.operatingMode = number(j, "operatingMode", "");
    if (DisplaysOf(config.operatingMode) == 0) throw UsageError("/operatingMode names no arrangement");
    const auto paths = j.find("paths");
    if (paths == j.end() || !paths->is_array()) throw UsageError("/paths is not a list");
    // The loop below runs over the list in the file while i also indexes config.paths, so this
    // test keeps a long list from running past the displays of the mode.
    if (paths->size() != DisplaysOf(config.operatingMode)) {
        throw UsageError("/paths has " + std::to_string(paths->size()) + " displays, the operating mode " +
                         std::to_string(DisplaysOf(config.operatingMode)));
    }
    for (std::size_t i = 0; i < paths->size(); ++i) {
        const nlohmann::json& p = (*paths)[i];
        const std::string where = "/paths/" + std::to_string(i);
        if (!p.is_object()) throw UsageError(where + " is not an object");
        OVO_DISPLAY_CONFIG_PATH& path = config.paths[i];
        // The display by its UID when the file names one (its bit may have
        // moved), else by its bit.
        std::optional<DisplayRef> display;
        // A uid that is present decides alone: if it is not text, that is an error, even when the
        // entry has a usable bit. The prefix added to the text keeps a bare number from being read
        // as a display index.
        if (p.contains("uid")) {
            if (!p["uid"].is_string()) throw UsageError(where + "/uid is not text");
            display = ParseDisplayArg("uid=" + p["uid"].get<std::string>(), displays);
        } else if (p.contains("bit") && p["bit"].is_string()) {
            display = ParseDisplayArg("bit=" + p["bit"].get<std::string>(), displays);
        } else {
            throw UsageError(where + " names no display (uid or bit)");
        }
        path.displayBit = display->bit;
        // For the four fields that make up the mode, which must all be there. Without the range
        // test a width of 70000 would be cut to 70000 - 65536 = 4464 and pass as a valid size.
        const auto u16 = [&](const char* key) {
            const std::uint32_t value = number(p, key, where, true);
            if (value > 0xFFFF) throw UsageError(where + "/" + key + " is larger than 65535");
            return static_cast<std::uint16_t>(value);
        };
        path.width = u16("width");
        path.height = u16("height");
        path.refreshRate = u16("refreshRate");
        path.colorDepth = u16("colorDepth");
        if (p.contains("interlaced")) {
            if (!p["interlaced"].is_boolean()) throw UsageError(where + "/interlaced is not true or false");
            path.interlaced = p["interlaced"].get<bool>() ? 1 : 0;
        }
        // Must be read before the test below, which depends on it, and after width and height,
        // which that test may swap.
        config.rotation[i] = number(p, "rotation", where);
        // The file holds a turned display's own mode, as a Get reports it and
        // status shows it; the Put wants its desktop's size, or applying a
        // saved arrangement would change it.
        if (Turned(config.rotation[i])) std::swap(path.width, path.height);
        config.scaling[i] = number(p, "scaling", where);
        if (p.contains("customSize")) {
            const auto size = signedPair(p["customSize"], 2, where + "/customSize");
            config.customX[i] = static_cast<std::uint32_t>(size[0]);
            config.customY[i] = static_cast<std::uint32_t>(size[1]);
        }
        // Without a rectangle all four edges stay 0, the same empty rectangle BuildFromArgs leaves
        // when no display is placed.
        if (p.contains("rectangle")) {
            const auto r = signedPair(p["rectangle"], 4, where + "/rectangle");
            path.left = static_cast<std::int32_t>(r[0]);
            path.top = static_cast<std::int32_t>(r[1]);
            path.right = static_cast<std::int32_t>(r[2]);
            path.bottom = static_cast<std::int32_t>(r[3]);
        }
        // The whole group may be missing, and so may each number in it; both give 0.
        if (const auto tv = p.find("tv"); tv != p.end()) {
            if (!tv->is_object()) throw UsageError(where + "/tv is not an object");
            path.tvHdFormat = number(*tv, "hdFormat", where + "/tv");
            path.tvCurrentFormat = number(*tv, "currentFormat", where + "/tv");
            path.tvFormatSetting = number(*tv, "formatSetting", where + "/tv");
            path.tvDriverFormat = number(*tv, "driverFormat", where + "/tv");
            path.tvFormatSetting2 = number(*tv, "formatSetting2", where + "/tv");
            if (tv->contains("overscan")) {
                const auto overscan = signedPair((*tv)["overscan"], 2, where + "/tv/overscan");
                path.tvOverscanX = static_cast<std::uint32_t>(overscan[0]);
                path.tvOverscanY = static_cast<std::uint32_t>(overscan[1]);
            }
        }
    }
    config.tvSettingsValid = number(j, "tvSettingsValid", "");
    config.extraApplyFlags = number(j, "extraApplyFlags", "");
    if (const auto collage = j.find("collage"); collage != j.end()) {
        if (!collage->is_object()) throw UsageError("/collage is not an object");
        config.collage.dwCollageLayout = number(*collage, "layout", "/collage");
        config.collage.dwEnableCollageMode = number(*collage, "enabled", "/collage");
        config.collage.dwEnableBezelCorrection = number(*collage, "bezelCorrection", "/collage");
        if (const auto bezels = collage->find("bezels"); bezels != collage->end()) {
            // The count is tested before anything is stored, as k indexes the fixed array of
            // seams. A shorter list leaves the remaining seams at zero.
            if (!bezels->is_array() || bezels->size() > 2) throw UsageError("/collage/bezels is not a list of two seams");
            for (std::size_t k = 0; k < bezels->size(); ++k) {
                const auto b = signedPair((*bezels)[k], 4, "/collage/bezels/" + std::to_string(k));
                config.collage.bezelValues[k] = {static_cast<LONG>(b[0]), static_cast<LONG>(b[1]),
                                                 static_cast<LONG>(b[2]), static_cast<LONG>(b[3])};
            }
        }
    }
    return config;
}

}  // namespace

Report RunConfigSet(Context& context, const ConfigSetArgs& args) {
    std::vector<std::string> notes;
    OVO_DISPLAY_CONFIG block = BuildFromArgs(context, args, notes);
    // Runs before the choice between dry run and apply, so both judge the same block by the same
    // checks.
    CheckArrangementInputs(context.session().driver(), block, ListDisplays(context.session()));
    Report report = args.dryRun ? DryRun(context, block) : Apply(context, block);
    // Put ahead of what the report already holds, so the reader first learns how the request was
    // changed.
    report.notes.insert(report.notes.begin(), notes.begin(), notes.end());
    return report;
}

// The same value that config save writes, and one that ApplyConfigValue takes back.
nlohmann::json ConfigInForce(Context& context) {
    Session& session = context.session();
    return ConfigJson(ReadCurrentConfig(session.driver()), ListDisplays(session));
}

Report RunConfigSave(Context& context, const ConfigFileArgs& args) {
    // Read before the file is opened. Opening empties an existing file, so a failure to read the
    // configuration leaves the old one as it was.
    const nlohmann::json saved = ConfigInForce(context);
    std::ofstream out(args.file);
    out << saved.dump(2) << "\n";
    // Covers a file that did not open as well: output to a failed stream does nothing and leaves
    // it failed.
    if (!out) throw std::runtime_error("cannot write " + args.file);
    Report report;
    report.json = {{"saved", args.file}};
    report.Printf("saved the configuration to %s\n", args.file.c_str());
    return report;
}

Report RunConfigApply(Context& context, const ConfigFileArgs& args) {
    std::error_code error;
    // The form with an error code does not throw, and an error there just counts as "not a
    // folder". Without this test a folder could open as a stream on some systems and then be
    // reported as invalid JSON.
    if (std::filesystem::is_directory(args.file, error)) {
        throw UsageError(args.file + " is a folder, not a configuration file (see config save)");
    }
    std::ifstream in(args.file);
    if (!in) throw UsageError("cannot read " + args.file);
    // The last argument turns exceptions off, so bad text comes back as a discarded value, which
    // the next line turns into an argument error.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded()) throw UsageError(args.file + " is not valid JSON");
    // Errors in the content name only the field, so the file is put in front: "layout.json:
    // /paths/0/width is missing". Other kinds of exception pass through unchanged.
    try {
        return ApplyConfigValue(context, j, args.dryRun);
    } catch (const UsageError& e) {
        throw UsageError(args.file + ": " + e.what());
    }
}

// The part of config apply that does not depend on a file. The displays are listed afresh, so a
// UID in the value resolves to the bit the display has now.
Report ApplyConfigValue(Context& context, const nlohmann::json& value, bool dryRun) {
    Session& session = context.session();
    OVO_DISPLAY_CONFIG config = ConfigFromJson(value, ListDisplays(session));
    CheckArrangementInputs(session.driver(), config, ListDisplays(session));
    return dryRun ? DryRun(context, config) : Apply(context, config);
}

namespace {

void Setup(CLI::App& app, Context& context) {
    CLI::App* config = app.add_subcommand("config", "change the arrangement of the displays; save and apply it");
    // A bare "config" does nothing by itself, so exactly one of set, save and apply must follow.
    config->require_subcommand(1);

    // Shared between the option bindings and the callback, which runs after Setup has returned.
    // Each subcommand has its own object.
    auto set = std::make_shared<ConfigSetArgs>();
    CLI::App* setCmd = config->add_subcommand(
        "set", "arrange the displays: one alone, cloned or extended left to right, each in the mode, rotation, "
               "scaling and position given");
    setCmd->add_option("--single", set->single, "DISPLAY alone");
    // The limit of two or three names is kept here and for --extend. BuildFromArgs depends on it
    // when it picks the operating mode. That just one arrangement is given is checked there, not
    // here.
    setCmd->add_option("--clone", set->clone, "two or three displays showing one desktop")->expected(2, 3);
    setCmd->add_option("--extend", set->extend, "two or three displays extending the desktop, left to right")
        ->expected(2, 3);
    setCmd->add_option("--mode", set->modes, "DISPLAY=WxH[@HZ]: the display's mode");
    setCmd->add_option("--rotate", set->rotations, "DISPLAY=0|90|180|270");
    setCmd->add_option("--scale", set->scalings, std::string("DISPLAY=") + kScalingWords);
    setCmd->add_option("--pos", set->positions, "DISPLAY=X,Y: where an extended display's desktop starts");
    setCmd->add_option("--primary", set->primary, "DISPLAY: the primary display, first in the arrangement");
    setCmd->add_flag("--dry-run", set->dryRun, "ask the driver and print its verdict and advice; apply nothing");
    Bind(setCmd, context, [&context, set] { return RunConfigSet(context, *set); });

    auto save = std::make_shared<ConfigFileArgs>();
    CLI::App* saveCmd = config->add_subcommand("save", "write the current configuration to FILE as JSON");
    saveCmd->add_option("FILE", save->file, "the JSON file to write")->required();
    Bind(saveCmd, context, [&context, save] { return RunConfigSave(context, *save); });

    auto apply = std::make_shared<ConfigFileArgs>();
    CLI::App* applyCmd = config->add_subcommand("apply", "apply the configuration FILE holds (see config save)");
    applyCmd->add_option("FILE", apply->file, "the JSON file to read")->required();
    applyCmd->add_flag("--dry-run", apply->dryRun, "ask the driver and print its verdict; apply nothing");
    Bind(applyCmd, context, [&context, apply] { return RunConfigApply(context, *apply); });
}

}  // namespace

OVOCTL_COMMANDS(Setup, "config");

}  // namespace kelp::ovoctl
