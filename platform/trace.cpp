/*
 * Turns trace records into readable text and supplies the sink that stands in when tracing is off.
 * Both FormatTraceRecord overloads build one string from small helpers that render hex words,
 * durations, flag sets, adapter LUIDs and error codes. They read nothing but the record they are
 * given, so no state passes from one call to the next. An escape record gives a single line, while
 * a display-configuration record gives a summary line followed by the paths and modes it carries.
 */
#include "platform/trace.h"

#include "platform/display_config.h"
#include "platform/registry_key.h"

#include <cstdio>
#include <string>

namespace kelp::platform {
namespace {

// Never sets enabled_, so a caller that tests enabled() first does not get as far as these
// methods. A caller that skips the test reads a clock stuck at 0 and has its record dropped.
class NoTrace final : public Trace {
public:
    std::uint64_t Now() override { return 0; }
    void Record(const EscapeTraceRecord&) override {}
    void Record(const DisplayConfigTraceRecord&) override {}
};

// Always eight digits, zero-padded, so 0x1F becomes 0x0000001F; with the prefix and the terminator
// that is 11 of the 16 bytes.
std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Microseconds to one decimal: 1234 ns prints as "1.2 us". Even the largest 64-bit count needs
// only 17 digits before the point, so the text fits the buffer.
std::string Duration(std::uint64_t nanoseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", static_cast<double>(nanoseconds) / 1000.0);
    return text;
}

// Gives the number together with its meaning for the codes listed here; any other code comes out
// as a bare decimal number.
std::string ErrorText(std::uint32_t error) {
    switch (error) {
    case kErrorSuccess:
        return "0 (success)";
    case kErrorInvalidParameter:
        return "87 (invalid parameter)";
    case kErrorInsufficientBuffer:
        return "122 (insufficient buffer)";
    case kErrorNotSupported:
        return "50 (not supported)";
    case kErrorGenFailure:
        return "31 (general failure)";
    }
    return std::to_string(error);
}

// An entry counts as present when any bit of its flag is set, so an entry should hold exactly one
// bit.
struct FlagName {
    std::uint32_t flag;
    const char* name;
};

// The table order is the order in which FlagsText prints the names. A flag missing here is still
// printed, as part of the hex remainder.
constexpr FlagName kQueryFlags[] = {
    {kQdcAllPaths, "QDC_ALL_PATHS"},
    {kQdcOnlyActivePaths, "QDC_ONLY_ACTIVE_PATHS"},
    {kQdcDatabaseCurrent, "QDC_DATABASE_CURRENT"},
};

constexpr FlagName kSetFlags[] = {
    {kSdcTopologySupplied, "SDC_TOPOLOGY_SUPPLIED"},
    {kSdcUseSuppliedDisplayConfig, "SDC_USE_SUPPLIED_DISPLAY_CONFIG"},
    {kSdcValidate, "SDC_VALIDATE"},
    {kSdcApply, "SDC_APPLY"},
    {kSdcNoOptimization, "SDC_NO_OPTIMIZATION"},
    {kSdcSaveToDatabase, "SDC_SAVE_TO_DATABASE"},
    {kSdcAllowChanges, "SDC_ALLOW_CHANGES"},
    {kSdcForceModeEnumeration, "SDC_FORCE_MODE_ENUMERATION"},
};

// Prints the raw value first and the decoded names after it, so the exact flags can be read even
// where the table is incomplete. Flags of 0 give the hex number alone. The array is taken by
// reference so that its length N is deduced.
template <std::size_t N>
std::string FlagsText(std::uint32_t flags, const FlagName (&names)[N]) {
    std::string text = Hex32(flags);
    std::string list;
    std::uint32_t rest = flags;
    for (const FlagName& name : names) {
        if ((flags & name.flag) == 0) continue;
        list += list.empty() ? "" : "|";
        list += name.name;
        // Clears each bit that has been named; what is left in rest at the end has no entry in the
        // table.
        rest &= ~name.flag;
    }
    // With one named flag 0x2 and an unnamed bit 0x10, the value 0x12 prints as "0x00000012
    // NAME|0x00000010".
    if (rest != 0) list += (list.empty() ? "" : "|") + Hex32(rest);
    return list.empty() ? text : text + " " + list;
}

// High part first. It is signed, and the cast makes a negative value print as its bit pattern.
std::string LuidText(const AdapterLuid& luid) {
    return Hex32(static_cast<std::uint32_t>(luid.highPart)) + ":" + Hex32(luid.lowPart);
}

// The sentinel means the path refers to no entry of the mode array, so it is spelled out instead
// of shown as a huge index.
std::string IndexText(std::uint32_t index) { return index == kModeIndexInvalid ? "none" : std::to_string(index); }

// The target's adapter is printed only when it differs from the source's. The refresh rate stays a
// fraction such as 60000/1001, which loses no precision and needs no division when the denominator
// is 0.
std::string PathText(std::size_t index, const DisplayConfigPath& path) {
    return "  path " + std::to_string(index) + ": source " + std::to_string(path.sourceId) + " (mode " +
           IndexText(path.sourceModeIndex) + ") -> target " + Hex32(path.targetId) + " (mode " +
           IndexText(path.targetModeIndex) + "), adapter " + LuidText(path.sourceAdapter) +
           (path.targetAdapter == path.sourceAdapter ? "" : "/" + LuidText(path.targetAdapter)) + ", output " +
           std::to_string(path.outputTechnology) + ", rotation " + std::to_string(path.rotation) + ", scaling " +
           std::to_string(path.scaling) + ", refresh " + std::to_string(path.refreshNumerator) + "/" +
           std::to_string(path.refreshDenominator) + ", scan line " + std::to_string(path.scanLineOrdering) +
           (path.targetAvailable ? ", available" : ", not available") + ", flags " + Hex32(path.flags);
}

// infoType decides which group of fields has a meaning, so only that group is printed. For any
// other type just the type number and the id are shown.
std::string ModeText(std::size_t index, const DisplayConfigMode& mode) {
    const std::string head = "  mode " + std::to_string(index) + ": ";
    if (mode.infoType == kModeInfoTypeSource) {
        return head + "source " + std::to_string(mode.id) + ", " + std::to_string(mode.width) + "x" +
               std::to_string(mode.height) + " at (" + std::to_string(mode.positionX) + "," +
               std::to_string(mode.positionY) + "), pixel format " + std::to_string(mode.pixelFormat);
    }
    if (mode.infoType == kModeInfoTypeTarget) {
        return head + "target " + Hex32(mode.id) + ", active " + std::to_string(mode.activeWidth) + "x" +
               std::to_string(mode.activeHeight) + ", total " + std::to_string(mode.totalWidth) + "x" +
               std::to_string(mode.totalHeight) + ", vsync " + std::to_string(mode.vSyncNumerator) + "/" +
               std::to_string(mode.vSyncDenominator) + ", hsync " + std::to_string(mode.hSyncNumerator) + "/" +
               std::to_string(mode.hSyncDenominator) + ", pixel rate " + std::to_string(mode.pixelRate) +
               ", standard " + std::to_string(mode.videoStandard) + ", scan line " +
               std::to_string(mode.scanLineOrdering);
    }
    return head + "type " + std::to_string(mode.infoType) + ", id " + Hex32(mode.id);
}

}  // namespace

// The one instance is built on first use and shared by all callers, which is fine because it holds
// no changing state.
Trace& DisabledTrace() {
    static NoTrace instance;
    return instance;
}

bool TraceSwitchOn(Registry& registry) {
    return ReadDwordOr(registry, kHkeyLocalMachine, kServiceKey, kTraceValue, 0) == 1;
}

const char* EscapeFramingName(EscapeFraming framing) {
    switch (framing) {
    case EscapeFraming::Plain:
        return "plain";
    case EscapeFraming::Tagged:
        return "tagged";
    case EscapeFraming::GuidPrefixed:
        return "GUID-prefixed";
    case EscapeFraming::SimulatorHook:
        return "simulator hook";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new enumerator lacks a name.
    return "?";
}

const char* EscapeOutcomeName(EscapeOutcome outcome) {
    switch (outcome) {
    case EscapeOutcome::Sent:
        return "sent";
    case EscapeOutcome::BlockedByGpuSwitch:
        return "blocked during GPU switch";
    case EscapeOutcome::NotSent:
        return "not sent";
    case EscapeOutcome::HookAnswered:
        return "answered";
    }
    return "?";
}

// A sent escape reads, for example, "escape 0x00000010 (16) size 8, display device, plain: status
// 0x00000000, last error 0, 1.5 us".
std::string FormatTraceRecord(const EscapeTraceRecord& record) {
    std::string text = "escape " + Hex32(record.code) + " (" + std::to_string(record.code) + ") size " +
                       std::to_string(record.size) + ", " +
                       (record.route == EscapeRoute::AdapterInterface ? "adapter interface" : "display device") +
                       ", " + EscapeFramingName(record.framing) + ": ";
    // status holds an answer only when the thunk was called; for the other outcomes it is still
    // the default 0 and would read as success.
    if (record.outcome == EscapeOutcome::Sent) {
        text += "status " + Hex32(static_cast<std::uint32_t>(record.status));
    } else {
        text += EscapeOutcomeName(record.outcome);
    }
    if (record.framing != EscapeFraming::SimulatorHook) text += ", last error " + std::to_string(record.lastError);
    text += ", " + Duration(record.nanoseconds);
    if (record.hookDeclined) text += " (the simulator hook declined it)";
    return text;
}

std::string FormatTraceRecord(const DisplayConfigTraceRecord& record) {
    using Call = DisplayConfigTraceRecord::Call;
    std::string text;
    switch (record.call) {
    case Call::GetBufferSizes:
        text = "GetDisplayConfigBufferSizes flags " + FlagsText(record.flags, kQueryFlags);
        break;
    case Call::Query:
        text = "QueryDisplayConfig flags " + FlagsText(record.flags, kQueryFlags);
        break;
    case Call::Set:
        text = "SetDisplayConfig flags " + FlagsText(record.flags, kSetFlags);
        break;
    }
    text += ": " + ErrorText(record.result);
    const std::string counts = std::to_string(record.pathCount) + " paths, " + std::to_string(record.modeCount) +
                               " modes";
    // For Set the counts are input, so they are shown whatever the result. For a query they are
    // the result on success and the caller's capacity on failure. A failed size request has no
    // counts worth printing.
    if (record.call == Call::Set) {
        text += ", " + counts + " given";
    } else if (record.result == kErrorSuccess) {
        text += ", " + counts;
    } else if (record.call == Call::Query) {
        text += ", room for " + counts;
    }
    text += ", " + Duration(record.nanoseconds);
    // The rows follow the arrays in the record, not pathCount and modeCount, so a record with
    // counts but empty arrays prints the summary line alone.
    for (std::size_t i = 0; i < record.paths.size(); ++i) text += "\n" + PathText(i, record.paths[i]);
    for (std::size_t i = 0; i < record.modes.size(); ++i) text += "\n" + ModeText(i, record.modes[i]);
    return text;
}

}  // namespace kelp::platform
