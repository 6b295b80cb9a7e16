#include "driver/parameter_settings.h"

#include "driver/capabilities.h"
#include "driver/escape.h"
#include "driver/parameter_store.h"
#include "driver/translation_table.h"
#include "platform/registry_key.h"
#include "wire/byte_view.h"
#include "wire/parameter_settings.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

namespace kelp::driver {

namespace {

// ---------------------------------------------------------------------------
// Named parameters as rows: a name, the block offset of its value, a scope.

// What a failed read or write makes of the call.
enum class OnFailure : std::uint8_t {
    Flag,         // ErrorOccured 1, S_OK
    Fail,         // E_FAIL, the header untouched
    FlagAndFail,  // ErrorOccured 1 and E_FAIL
};

// Turns the table's failure choice into the Result to return. Result::Failure sets the header flag
// beside the given HRESULT, while Result::Status gives the HRESULT alone.
Result FailureOf(OnFailure onFailure) {
    switch (onFailure) {
    case OnFailure::Flag: return Result::Failure(S_OK);
    case OnFailure::Fail: return Result::Status(E_FAIL);
    case OnFailure::FlagAndFail: return Result::Failure(E_FAIL);
    }
    // Reached only by a value outside the enumerators; it then fails in the strictest way.
    return Result::Failure(E_FAIL);
}

// One row of a table. The name is the key in the global category, and the value is always a 32-bit
// number.
struct Parameter {
    const char* name;
    // Counted in bytes from the start of the whole block. It must match the block's layout,
    // because the compiler cannot check a plain number against the struct.
    std::uint16_t offset;
    std::uint32_t scope = 0;
};

// Reads each parameter in turn into its field; the first failure stops the
// rest, and the fields already read keep their values.
Result ReadParameters(const Context& ctx, std::span<const Parameter> parameters, ByteView block,
                      OnFailure onFailure) {
    // A local takes the value first, so a failed read leaves the caller's field as it was. With
    // two rows where the second fails, the first field is new and the second is still the
    // caller's.
    for (const Parameter& parameter : parameters) {
        std::uint32_t value = 0;
        if (!ReadDriverParameter(ctx, kCategoryGlobal, parameter.name, &value, parameter.scope)) {
            return FailureOf(onFailure);
        }
        block.u32(parameter.offset) = value;
    }
    return Result::Ok();
}

// The mirror of ReadParameters. It stops at the first failure without rolling back, so values
// stored by earlier rows stay in the driver.
Result WriteParameters(const Context& ctx, std::span<const Parameter> parameters, ByteView block,
                       OnFailure onFailure) {
    for (const Parameter& parameter : parameters) {
        if (!WriteDriverParameter(ctx, kCategoryGlobal, parameter.name, block.u32(parameter.offset), parameter.scope)) {
            return FailureOf(onFailure);
        }
    }
    return Result::Ok();
}

// Gives the table functions an untyped view of a typed block. The view points into the caller's
// block and does not copy it, so writes through it land there and it must not outlive the block.
template <typename Block>
ByteView BytesOf(Block& block) {
    return ByteView(&block, sizeof block);
}

// The colour-enhancement parameters are kept per display pipe (scope 3).
constexpr std::uint32_t kPipeScope = 3;

// Row order is the order of the driver calls, so it also decides which fields are already set when
// a later one fails.
constexpr Parameter kReleaseVersion[] = {{"PC_Release_Major", 24}, {"PC_Release_Minor", 28}};
constexpr Parameter kAcpiHotkey[] = {{"ACPIHotkeyDisplayChanged", 24}};
constexpr Parameter kPersistenceDisable[] = {{"PersistenceDisableBySDK", 24}};
constexpr Parameter kTmmActive[] = {{"TMM_ACTIVE", 24}};
constexpr Parameter kFeatureTestControl[] = {{"FeatureTestControl", 28}};
constexpr Parameter kColourSupported[] = {{"SupportedDPP", 24, kPipeScope}};
// Every field that depends on the feature being present. "SupportedDPP" has its own table because
// it must be read first and is not written back.
constexpr Parameter kColourEnhancement[] = {
    {"EnabledDPP", 28, kPipeScope}, {"EnabledManualMode", 32, kPipeScope}, {"AmbientKelvin", 36, kPipeScope},
    {"AmbientLux", 40, kPipeScope}, {"Brightness", 44, kPipeScope},        {"SkinTone", 48, kPipeScope},
};
// The same parameter, offset and scope as the first row of kColourEnhancement, but applied to the
// caps block of row 114. The enable value must therefore sit at offset 28 in both blocks.
constexpr Parameter kColourEnabled[] = {{"EnabledDPP", 28, kPipeScope}};

constexpr const char* kNextDisplayNames[] = {"NextDisplay_UID1", "NextDisplay_UID2"};

// "SupportedDPP": whether the display pipe has colour enhancement at all.
std::optional<std::uint32_t> ColourEnhancementSupport(const Context& ctx) {
    std::uint32_t supported = 0;
    // An empty result means the driver could not be asked, which is different from a stored 0,
    // meaning no support. The Put callers reject both, and the caps Get turns both into 0.
    if (!ReadDriverParameter(ctx, kCategoryGlobal, "SupportedDPP", &supported, kPipeScope)) return std::nullopt;
    return supported;
}

// A value that is not there reads as 0.
std::uint32_t ReadOr0(const Context& ctx, const char* name) {
    std::uint32_t value = 0;
    if (!ReadDriverParameter(ctx, kCategoryGlobal, name, &value, 0)) return 0;
    return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows of named parameters

Result GetReleaseVersion(const Context& ctx, OVO_RELEASE_VERSION_DATA& block) {
    return ReadParameters(ctx, kReleaseVersion, BytesOf(block), OnFailure::Fail);
}

// A failed read still returns S_OK, so a caller that looks only at the HRESULT misses it and must
// check the header's flag.
Result GetAcpiHotkeyDisplayChanged(const Context& ctx, OVO_ACPI_HOTKEY_DISPLAY_CHANGED_DATA& block) {
    return ReadParameters(ctx, kAcpiHotkey, BytesOf(block), OnFailure::Flag);
}

Result PutAcpiHotkeyDisplayChanged(const Context& ctx, OVO_ACPI_HOTKEY_DISPLAY_CHANGED_DATA& block) {
    return WriteParameters(ctx, kAcpiHotkey, BytesOf(block), OnFailure::Flag);
}

Result GetPersistenceDisableBySdk(const Context& ctx, OVO_PERSISTENCE_DISABLE_BY_SDK_DATA& block) {
    return ReadParameters(ctx, kPersistenceDisable, BytesOf(block), OnFailure::Fail);
}

// The value is checked before the store is touched, and a refused value gives the same result as a
// failed write.
Result PutPersistenceDisableBySdk(const Context& ctx, OVO_PERSISTENCE_DISABLE_BY_SDK_DATA& block) {
    // The driver knows the two states 1 and 2 only.
    if (block.value != 1 && block.value != 2) return FailureOf(OnFailure::FlagAndFail);
    return WriteParameters(ctx, kPersistenceDisable, BytesOf(block), OnFailure::FlagAndFail);
}

Result GetTmmActive(const Context& ctx, OVO_TMM_ACTIVE_DATA& block) {
    return ReadParameters(ctx, kTmmActive, BytesOf(block), OnFailure::Fail);
}

Result GetFeatureTestControl(const Context& ctx, OVO_FEATURE_TEST_CONTROL_DATA& block) {
    return ReadParameters(ctx, kFeatureTestControl, BytesOf(block), OnFailure::Fail);
}

Result PutFeatureTestControl(const Context& ctx, OVO_FEATURE_TEST_CONTROL_DATA& block) {
    return WriteParameters(ctx, kFeatureTestControl, BytesOf(block), OnFailure::Fail);
}

// ---------------------------------------------------------------------------
// Row 16

Result GetNextDisplays(const Context& ctx, OVO_NEXT_DISPLAYS_DATA& block) {
    // The caller's value is kept and added to: callers pass the displays
    // they already chose.
    for (const char* name : kNextDisplayNames) {
        std::uint32_t uid = 0;
        // A parameter that is missing or 0 names no display and is passed over, so one empty slot
        // does not hide the other.
        if (!ReadDriverParameter(ctx, kCategoryGlobal, name, &uid, 0) || uid == 0) continue;
        // A UID without a mask adds nothing. For example, displays 0x1 on entry and one UID that
        // maps to 0x4 give 0x5.
        block.displays |= DeviceMaskFromUid(ctx, uid).value_or(0);
    }
    return Result::Ok();
}

Result PutNextDisplays(const Context& ctx, OVO_NEXT_DISPLAYS_DATA& block) {
    for (const char* name : kNextDisplayNames) {
        if (!WriteDriverParameter(ctx, kCategoryGlobal, name, block.displays, 0)) return FailureOf(OnFailure::Flag);
    }
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 30

Result GetDefaultPersistence(const Context& ctx, OVO_DEFAULT_PERSISTENCE_DATA& block) {
    // Cleared first, so both early returns below report that nothing persists.
    block.displays = 0;
    block.value = 0;
    // Only systems with the legacy display settings persist by default.
    if (!ctx.object().legacyDisplay) return Result::Ok();
    const platform::RegKey key =
        platform::RegKey::Open(ctx.platform().registry(), platform::kHkeyLocalMachine, kServiceKey, platform::kKeyRead);
    // A missing key and a missing value both end up empty, which counts as not switched off.
    const std::optional<std::uint32_t> off = key ? key.ReadDword(kDefaultPersistenceValue) : std::nullopt;
    // Only bit 0 decides. A stored 3 switches persistence off, while a stored 2 leaves the
    // defaults of 0x3FF and 50 in force.
    if (off && (*off & 1) != 0) return Result::Ok();
    block.displays = kDefaultPersistenceDisplays;
    block.value = kDefaultPersistenceValue50;
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 42

Result GetSwitchToSingleDisplay(const Context& ctx, OVO_SWITCH_TO_SINGLE_DISPLAY_DATA& block) {
    // A parameter that cannot be read counts as no switch pending, so this path succeeds with both
    // fields cleared.
    if (ReadOr0(ctx, "SwitchToSPSD") == 0) {
        block.displayMask = 0;
        block.pending[0] = 0;
        return Result::Ok();
    }
    block.pending[0] = 1;
    const std::optional<std::uint32_t> mask = DeviceMaskFromUid(ctx, ReadOr0(ctx, "SwitchToDisplayUID"));
    // By now pending[0] is already 1, while displayMask still holds what the caller passed.
    if (!mask) return FailureOf(OnFailure::FlagAndFail);
    block.displayMask = *mask;
    return Result::Ok();
}

Result PutSwitchToSingleDisplay(const Context& ctx, OVO_SWITCH_TO_SINGLE_DISPLAY_DATA& block) {
    // A mask of 0 skips the lookup and stores UID 0, as does a mask for which no UID is found.
    const std::uint32_t uid = block.displayMask != 0 ? UidFromDeviceMask(ctx, block.displayMask).value_or(0) : 0;
    // Any non-zero element makes the switch pending, not just the first one, which is the one the
    // Get sets.
    const bool pending = std::any_of(std::begin(block.pending), std::end(block.pending), [](auto b) { return b != 0; });
    // A switch the driver cannot store is tried again by its caller; the
    // call itself does not fail.
    (void)WriteDriverParameter(ctx, kCategoryGlobal, "SwitchToSPSD", pending ? 1u : 0u, 0);
    (void)WriteDriverParameter(ctx, kCategoryGlobal, "SwitchToDisplayUID", uid, 0);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 47

namespace {

// "<UID>ColorEx" in the first display's category: the driver sees
// "Display1_<UID>ColorEx", the UID in signed decimal.
std::string ColourDataName(const Context& ctx, std::uint32_t mask) {
    const std::uint32_t uid = UidFromDeviceMask(ctx, mask).value_or(0);
    // The cast makes a UID with the top bit set come out negative: 0x80000001 becomes
    // "-2147483647ColorEx". Dropping it would look up a different name for such displays.
    return std::to_string(static_cast<std::int32_t>(uid)) + "ColorEx";
}

}  // namespace

Result GetDisplayColourData(const Context& ctx, OVO_DISPLAY_COLOUR_DATA_DATA& block) {
    // Blob reads and writes rely on the array being exactly this size. The Put uses the same block
    // type, so this one check covers both.
    static_assert(sizeof block.colourData == kParameterBlobSize);
    if (!ReadDriverParameterBlob(ctx, kCategoryDisplay1, ColourDataName(ctx, block.displayMask), block.colourData, 0)) {
        return FailureOf(OnFailure::FlagAndFail);
    }
    return Result::Ok();
}

Result PutDisplayColourData(const Context& ctx, OVO_DISPLAY_COLOUR_DATA_DATA& block) {
    if (!WriteDriverParameterBlob(ctx, kCategoryDisplay1, ColourDataName(ctx, block.displayMask), block.colourData, 0)) {
        return FailureOf(OnFailure::FlagAndFail);
    }
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 52

namespace {

// Bit 1, the bit that GetBootEvent returns as `event`.
constexpr std::uint32_t kBootEventSet = 2;

}  // namespace

Result GetBootEvent(const Context& ctx, OVO_BOOT_EVENT_DATA& block) {
    auto payload = NewPayload<BootEventWire>();
    const Result sent = SendEscape(ctx, payload);
    // The escape can succeed and still carry no usable values, so delivery and validity are
    // tracked separately.
    const bool valid = sent && payload.valid == 1;
    if (sent) {
        // Written only when the escape went through; after a failed one the caller's `valid` stays
        // as passed. The values are copied only when they are valid.
        block.valid = valid ? 1 : 0;
        for (std::size_t i = 0; valid && i < std::size(block.values); ++i) block.values[i] = payload.values[i];
    }
    std::uint32_t event = 0;
    const bool read = static_cast<bool>(ReadDriverParameter(ctx, kCategoryGlobal, "BootEvent", &event, 0));
    if (read) {
        // A stored 2 gives event 1 and event2 0; a stored 6 gives 1 for both.
        block.event = (event >> 1) & 1;
        block.event2 = (event >> 2) & 1;
    }
    // Either source is an answer; a failed escape still shows in the header.
    if (valid || read) return sent ? Result::Ok() : sent.WithHresult(S_OK);
    // Neither source answered. A failed escape returns its own error; one that was delivered
    // without valid data gets the general failure.
    return sent ? FailureOf(OnFailure::FlagAndFail) : sent;
}

Result PutBootEvent(const Context& ctx, OVO_BOOT_EVENT_DATA& block) {
    // Only a value of exactly 1 sets the event. Anything else stores 0, and `event2` is not looked
    // at.
    const std::uint32_t event = block.event == 1 ? kBootEventSet : 0;
    if (!WriteDriverParameter(ctx, kCategoryGlobal, "BootEvent", event, 0)) return FailureOf(OnFailure::FlagAndFail);
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 63

Result GetFakeDisplays(const Context& ctx, OVO_FAKE_DISPLAYS_DATA& block) {
    // The capability record is needed to know which switches to read, so without it the call fails
    // and the block is untouched.
    const auto record = GetDriverCapabilityRecord(ctx);
    if (!record) return FailureOf(OnFailure::FlagAndFail);
    // Only a driver that offers a fake display keeps its switch.
    std::uint32_t on = 0;
    if (((*record)[13] & 1) != 0) on |= ReadOr0(ctx, "EnableFakeTV");
    if (((*record)[84] & 1) != 0) on |= ReadOr0(ctx, "EnableFakeCRT");
    // The two switches are combined with OR and reduced to 0 or 1, so the caller cannot tell which
    // of them is on.
    block.value = on != 0 ? 1 : 0;
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 104

namespace {

constexpr std::uint32_t kDirectionGet = 0;
constexpr std::uint32_t kDirectionPut = 1;
constexpr std::size_t kAudioDisplays = 3;

// Shared ending of the Get and the Put. The escape has already succeeded here, so only the
// parameter store can still fail.
Result AudioStatusResult(bool stored) {
    if (!stored) return Result::Refusal(OVOERROR_REGISTRY);
    return Result::Ok();
}

}  // namespace

Result GetAudioWithoutVideo(const Context& ctx, OVO_AUDIO_WITHOUT_VIDEO_DATA& block) {
    // The block carries its own direction, which must agree with the function called; a mismatch
    // is refused before the driver is asked.
    if (block.direction != kDirectionGet) return Result::Status(E_INVALIDARG);
    auto payload = NewPayload<AudioWithoutVideoWire>();
    payload.operation = AudioWithoutVideoWire::kGet;
    if (const Result r = SendEscape(ctx, payload); !r) return r.WithError(OVOERROR_DRIVER_FAIL);
    block.mode = payload.mode;
    block.setting = payload.setting;
    block.displayCount = payload.uidCount;
    // All three raw UIDs are copied first, so an entry that the next loop does not translate keeps
    // its UID instead of a mask.
    for (std::size_t i = 0; i < kAudioDisplays; ++i) block.displays[i] = payload.uids[i];
    // The driver's count is its own; the payload holds three UIDs.
    const std::size_t count = std::min<std::size_t>(payload.uidCount, kAudioDisplays);
    for (std::size_t i = 0; i < count; ++i) {
        // With a count of 2, entries 0 and 1 become masks where a mapping exists and entry 2 stays
        // a UID. With a count of 5, the loop stops at 3 but displayCount still says 5.
        if (const auto mask = DeviceMaskFromUid(ctx, payload.uids[i])) block.displays[i] = *mask;
    }
    block.value1 = payload.value1;
    block.value2 = payload.value2;
    std::uint32_t status = 0;
    const bool read = static_cast<bool>(ReadDriverParameter(ctx, kCategoryGlobal, "AudioWoVideoStatus", &status, 0));
    // If this read fails, the call reports a registry error although every other field already
    // holds the driver's answer.
    if (read) block.status = status;
    return AudioStatusResult(read);
}

Result PutAudioWithoutVideo(const Context& ctx, OVO_AUDIO_WITHOUT_VIDEO_DATA& block) {
    // Mode must be 1 or 2 and setting 0 to 6. This is checked before anything is sent, so a
    // refused call changes nothing.
    if (block.mode < 1 || block.mode > 2 || block.setting > 6 || block.direction != kDirectionPut) {
        return Result::Status(E_INVALIDARG);
    }
    auto payload = NewPayload<AudioWithoutVideoWire>();
    payload.operation = AudioWithoutVideoWire::kSet;
    payload.mode = block.mode;
    payload.setting = block.setting;
    payload.uidCount = block.displayCount;
    // The three display fields go as they stand: callers put UIDs there.
    for (std::size_t i = 0; i < kAudioDisplays; ++i) payload.uids[i] = block.displays[i];
    // The escape goes first, so a driver that refuses it leaves the stored status alone. If the
    // store fails afterwards, the driver has already taken the new mode.
    if (const Result r = SendEscape(ctx, payload); !r) return r.WithError(OVOERROR_DRIVER_FAIL);
    // Only the low byte of the status is kept: 0x1FF is stored as 0xFF.
    const bool stored =
        static_cast<bool>(WriteDriverParameter(ctx, kCategoryGlobal, "AudioWoVideoStatus", block.status & 0xFF, 0));
    return AudioStatusResult(stored);
}

// ---------------------------------------------------------------------------
// Row 106

Result GetConnectedStandby(const Context& ctx, OVO_CONNECTED_STANDBY_DATA& block) {
    // Asked as a caller of the generic parameter row would; its header's
    // flag stays with it.
    OVO_DRIVER_PARAMETER_DATA parameter{};
    parameter.category = kCategoryGlobal;
    constexpr char16_t kName[] = u"ConnectedStandbyPlatform";
    // std::end of the array lies past the terminating null, so the terminator is copied too, 25
    // units in all, and parameter.name must have room for them.
    std::copy(std::begin(kName), std::end(kName), parameter.name);
    parameter.scope = 0;
    if (!GetDriverParameter(ctx, parameter)) return Result::Status(E_FAIL);
    // Only a stored 1 means yes; any other value, such as 2, reads as 0.
    block.value = parameter.value == 1 ? 1 : 0;
    return Result::Ok();
}

// ---------------------------------------------------------------------------
// Row 111

Result GetColourEnhancement(const Context& ctx, OVO_COLOUR_ENHANCEMENT_DATA& block) {
    // This read has to come first because it fills block.supported, which the next test relies on.
    if (const Result r = ReadParameters(ctx, kColourSupported, BytesOf(block), OnFailure::FlagAndFail); !r) return r;
    // Without the feature the other values mean nothing and stay as passed.
    if (block.supported == 0) return Result::Ok();
    return ReadParameters(ctx, kColourEnhancement, BytesOf(block), OnFailure::FlagAndFail);
}

Result PutColourEnhancement(const Context& ctx, OVO_COLOUR_ENHANCEMENT_DATA& block) {
    // Support is asked of the driver again; the `supported` field in the caller's block is not
    // consulted.
    const auto supported = ColourEnhancementSupport(ctx);
    if (!supported || *supported == 0) return FailureOf(OnFailure::FlagAndFail);
    return WriteParameters(ctx, kColourEnhancement, BytesOf(block), OnFailure::FlagAndFail);
}

// ---------------------------------------------------------------------------
// Row 114

Result GetColourEnhancementCaps(const Context& ctx, OVO_COLOUR_ENHANCEMENT_CAPS_DATA& block) {
    const OVODriver_ERROR header = block.header;
    // Clears all but the header, so a value that cannot be read below is reported as 0 and not as
    // whatever the caller passed in.
    block = {};
    block.header = header;
    // Unlike row 111, a failed support query is not an error here: it reads as unsupported and the
    // call succeeds.
    block.supported = ColourEnhancementSupport(ctx).value_or(0);
    if (block.supported == 0) return Result::Ok();
    // "EnabledDPP" is read where row 111 and this row's Put write it; the
    // lookup-table values are the driver's own, in the common scope.
    std::uint32_t value = 0;
    // `value` is shared by the three reads, and each field is assigned only after its own read
    // succeeds, so an earlier value never ends up in the wrong field.
    if (ReadDriverParameter(ctx, kCategoryGlobal, "EnabledDPP", &value, kPipeScope)) block.enabled = value;
    if (ReadDriverParameter(ctx, kCategoryGlobal, "SupportedCustomLUT", &value, 0)) block.customLut = value;
    // Set before the read so that 17 remains when the driver names no depth.
    block.customLutDepth = kDefaultCustomLutDepth;
    if (ReadDriverParameter(ctx, kCategoryGlobal, "CustomLUTDepth", &value, 0)) block.customLutDepth = value;
    return Result::Ok();
}

Result PutColourEnhancementCaps(const Context& ctx, OVO_COLOUR_ENHANCEMENT_CAPS_DATA& block) {
    const auto supported = ColourEnhancementSupport(ctx);
    if (!supported || *supported == 0) return FailureOf(OnFailure::FlagAndFail);
    // Only the enable value is written. The lookup-table fields of the block are ignored.
    return WriteParameters(ctx, kColourEnabled, BytesOf(block), OnFailure::FlagAndFail);
}

}  // namespace kelp::driver
