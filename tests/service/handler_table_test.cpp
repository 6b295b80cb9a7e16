// The handler table against the catalog: every registered handler's block is
// a size its row accepts, and every row reports a driver failure as its
// entry declares.
#include "kelpdev/kelpdev.h"
#include "platform/ole.h"
#include "platform/registry_key.h"
#include "service/catalog.h"
#include "service/handlers.h"
#include "settings/media.h"
#include "settings/settings_3d.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kelp::service {
namespace {

// Builds the trace text for a failing row, such as the catalog name followed by " Get 40 bytes".
// It copes with a GUID that is not in the catalog because the callers build the trace before they
// have checked the row, and indexing the catalog with a negative row would read outside it.
std::string Describe(const HandlerEntry& entry) {
    const int row = FindOperation(*entry.guid);
    std::string text = row < 0 ? std::string("unknown GUID") : kOperationCatalog[row].name;
    text += entry.direction == Direction::Get ? " Get " : " Put ";
    return text + std::to_string(entry.blockSize) + " bytes";
}

// Takes each table entry back through the catalog: GUID to row, direction to size rule, block size
// to variant, and variant to the bound handler. The entry passes only if the dispatch slot found
// this way holds its own thunk and policy, so the table, the catalog and the lookup must agree.
TEST(HandlerTable, EveryHandlerTakesABlockItsRowAccepts) {
    std::size_t count = 0;
    const HandlerEntry* entries = HandlerEntries(&count);
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
        const HandlerEntry& entry = entries[i];
        SCOPED_TRACE(Describe(entry));
        const int row = FindOperation(*entry.guid);
        ASSERT_GE(row, 0);
        const SizeRule& sizes = entry.direction == Direction::Get ? kOperationCatalog[row].get : kOperationCatalog[row].put;
        // A block size of 0 in the table means that the handler takes any size. It is valid only
        // on a row whose rule is SizeKind::Any, where the single variant is 0; on other rows it
        // becomes -1 and fails the assertion below. A non-zero size is looked up with MatchSize,
        // and the index it returns selects the handler slot.
        const int variant = entry.blockSize == 0 ? (sizes.kind == SizeKind::Any ? 0 : -1)
                                                 : MatchSize(sizes, static_cast<LONG>(entry.blockSize));
        ASSERT_GE(variant, 0) << "the catalog does not accept this block for the row";
        const RowHandlers& handlers = HandlersForRow(row);
        // The variant found above is used directly as an array index, so the assertion that it is
        // not negative has to come first.
        const RowHandler& bound = (entry.direction == Direction::Get ? handlers.get : handlers.put)[variant];
        // Two entries for the same row, direction and variant compete for one slot. Whichever is
        // not bound there finds a foreign thunk and fails here, unless both name the same thunk.
        EXPECT_EQ(bound.thunk, entry.thunk) << "another entry took the same row, direction and size";
        EXPECT_EQ(bound.policy, entry.policy);
    }
}

// A block that gets each row as far as its first escape on the default
// machine (bit 0x1 is its first display).
struct ValidBlock {
    // Most entries below are filled in by position, so the order of these members is part of their
    // meaning. A new option belongs at the end with a default; one inserted in the middle would
    // shift the values of the existing entries, and two neighbouring bools would swap without a
    // compile error.
    const GUID* guid;
    Direction direction;
    // Receives a zeroed block and writes only the fields that the request needs, so whatever it
    // leaves out reaches the handler as 0. It is not told the block's size and must stay within
    // what the entry's row allocates.
    std::function<void(unsigned char*)> fill;
    const char* machine = "default";
    // Whether the row's handler sends escapes (some only ask the operating
    // system).
    bool escapes = true;
    // Whether a failing driver and display configuration make the row fail
    // at all (some answer from the inventory or the registry alone).
    bool fails = true;
    // Sets the machine up after the driver was told to fail, for rows whose
    // failure comes from elsewhere (the registry, say).
    std::function<void(sim::Machine&)> prepare = {};
    // Whether such a failure marks the header of a row that reports in it
    // (some answer a failed escape by its HRESULT alone).
    bool marksHeader = true;
    // The block size this entry is for, on rows whose sizes take different
    // handlers; 0 for every size.
    std::uint32_t size = 0;
    // A row answering by HRESULT alone whose failed escape still reports in
    // the header, as the transport does.
    bool headerPastPolicy = false;
};

// Names for the positional bools in the entries below: this one goes in the place of escapes,
// kNeverFails in that of fails, and kHresultOnlyOnFailure in that of marksHeader. All three are
// plain false, so the compiler cannot tell when one stands in another's place.
constexpr bool kNoEscape = false;
constexpr bool kNeverFails = false;
constexpr bool kHresultOnlyOnFailure = false;

// Offsets count from the start of the whole block, header included. The calls in this file write
// at 24 or above and leave the header zeroed, including byte 0, which the policy test later reads
// as the error mark. The copy goes through memcpy because the block is a plain byte array, and
// nothing checks that offset + 4 lies inside it.
void PutU32(unsigned char* block, std::size_t offset, std::uint32_t value) { std::memcpy(block + offset, &value, 4); }

// Leaves a key under the current user without writing any value to it, so a handler finds the key
// but none of its values. The result is discarded: a create that failed would show only through
// the checks on the row.
void CreateUserKey(sim::Machine& machine, const char* key) {
    (void)platform::RegKey::Create(machine.registry(), platform::kHkeyCurrentUser, key, platform::kKeyAllAccess);
}

void PutParameterName(unsigned char* block) {
    PutU32(block, 24, 5);  // category 5: the name as given
    const char16_t name[] = u"DisplayDeviceMode";
    // The size includes the terminating zero: 17 letters and the terminator at 2 bytes each make
    // 36 bytes, so the name fills offsets 28 to 63.
    std::memcpy(block + 28, name, sizeof name);
}

void Nothing(unsigned char*) {}
// The default machine's first display.
void Mask24(unsigned char* block) { PutU32(block, 24, 1); }

// The default machine's first display alone, in the layout of the row 11
// mode table (options 0, single, display 1, mode 1 at entry 0).
void SingleArrangement(unsigned char* block) {
    // Value-initialised and then copied whole, so the header and the unused slots reach the
    // handler as zeros. The copy writes sizeof table bytes whatever the row is, so an entry that
    // uses this function needs a block at least that large.
    OVO_ARRANGEMENT_MODE_TABLE_DATA table{};
    table.operatingMode = OVO_OPMODE_SINGLE;
    table.masks[0] = 0x1;
    table.entries[0].width = 1920;
    table.entries[0].height = 1080;
    table.entries[0].refreshRate = 60;
    table.entries[0].colorDepth = 32;
    std::memcpy(block, &table, sizeof table);
}

OVO_DISPLAY_CONFIG SingleDisplayConfig() {
    // Only path 0 is filled in; the other paths and the rotation fields keep the zeros of the
    // value initialisation. Callers get a copy and may change it.
    OVO_DISPLAY_CONFIG config{};
    config.operatingMode = OVO_OPMODE_SINGLE;
    config.paths[0].displayBit = 0x1;
    config.paths[0].width = 1920;
    config.paths[0].height = 1080;
    config.paths[0].refreshRate = 60;
    config.paths[0].colorDepth = 32;
    return config;
}

const std::vector<ValidBlock>& ValidBlocks() {
    // Built on the first call and kept until the program ends, so the test may hold a pointer to
    // an entry. An entry is found by GUID, direction and size. A handler without a matching entry
    // fails the policy test, so adding a handler to the table also means adding a block here.
    static const std::vector<ValidBlock> blocks = {
        {&OVO_GUID_DISPLAY_CONFIG, Direction::Get, [](unsigned char*) {}},
        {&OVO_GUID_DISPLAY_CONFIG, Direction::Put, [](unsigned char* b) {
             OVO_DISPLAY_CONFIG config{};
             config.operatingMode = OVO_OPMODE_SINGLE;
             config.paths[0].displayBit = 0x1;
             config.paths[0].width = 1920;
             config.paths[0].height = 1080;
             config.paths[0].refreshRate = 60;
             config.paths[0].colorDepth = 32;
             // Names the rotation explicitly, which SingleDisplayConfig() leaves at zero; the rest
             // of this configuration matches that helper's.
             config.rotation[0] = OVO_ROTATION_NONE;
             std::memcpy(b, &config, sizeof config);
         }},
        {&OVO_GUID_DISPLAY_SCALING, Direction::Get, [](unsigned char* b) {
             PutU32(b, 24, 1);
             PutU32(b, 40, 1);
             PutU32(b, 56, 1);
             PutU32(b, 60, 1);
         }, "default", true, true, {}, true, sizeof(OVO_DISPLAY_SCALING_DATA)},
        // The older block's Get is not offered.
        {&OVO_GUID_DISPLAY_SCALING, Direction::Get, Nothing, "default", kNoEscape, true, {}, true,
         sizeof(OVO_DISPLAY_SCALING_SHORT_DATA)},
        // Full screen asked of the display, which shows its mode centred.
        {&OVO_GUID_DISPLAY_SCALING, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, 1);
             PutU32(b, 40, 1);
             PutU32(b, 56, 1);
             PutU32(b, 60, 1);
             // The field that the Get entry above does not set; the other four are the same in
             // both.
             PutU32(b, 84, 2);
         }, "default", true, true, {}, true, sizeof(OVO_DISPLAY_SCALING_DATA)},
        {&OVO_GUID_DISPLAY_SCALING, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, 1);
             PutU32(b, 32, 2);
         }, "default", true, true, {}, true, sizeof(OVO_DISPLAY_SCALING_SHORT_DATA)},
        // "OpenGLInstalled" cannot be read.
        {&OVO_GUID_OPENGL_SETTINGS, Direction::Get, [](unsigned char*) {}},
        // Only the registry is written; a value it refuses fails the Put.
        {&OVO_GUID_OPENGL_SETTINGS, Direction::Put, [](unsigned char* b) { b[32] = 1; }, "default", kNoEscape, true,
         [](sim::Machine& m) { m.simRegistry().failWritesWith = platform::kErrorAccessDenied; }},
        {&OVO_GUID_TV_STANDARD, Direction::Get, [](unsigned char* b) { PutU32(b, 24, 0x10); }, "tv"},
        {&OVO_GUID_TV_STANDARD, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, 0x10);
             // The Put names the property it changes at offset 28 and carries the new value
             // separately at 36. The entries for the "tv" machine all select their display with
             // 0x10, where those for the default machine use 0x1.
             PutU32(b, 28, OVO_TV_PROPERTY_STANDARD);
             PutU32(b, 36, 0x4);
         }, "tv"},
        {&OVO_GUID_TV_PICTURE_PROPERTIES, Direction::Get, [](unsigned char* b) { PutU32(b, 24, 0x10); }, "tv"},
        {&OVO_GUID_TV_PICTURE_PROPERTIES, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, 0x10);
             PutU32(b, 28, OVO_TV_PICTURE_1);
         }, "tv"},
        {&OVO_GUID_TV_SETTINGS_UNSUPPORTED, Direction::Get, [](unsigned char* b) { PutU32(b, 24, 0x10); }, "tv",
         kNoEscape},
        {&OVO_GUID_TV_SETTINGS_UNSUPPORTED, Direction::Put, [](unsigned char* b) { PutU32(b, 24, 0x10); }, "tv",
         kNoEscape},
        {&OVO_GUID_TV_FORMATS_UNSUPPORTED, Direction::Get, [](unsigned char* b) { PutU32(b, 24, 0x10); }, "tv",
         kNoEscape},
        {&OVO_GUID_VALIDATE_ADVISE_CONFIG, Direction::Get, [](unsigned char*) {}},
        {&OVO_GUID_DISPLAY_CAPABILITIES, Direction::Get, [](unsigned char* b) { PutU32(b, 24, 1); }},
        {&OVO_GUID_DRIVER_PARAMETER, Direction::Get, PutParameterName},
        {&OVO_GUID_DRIVER_PARAMETER, Direction::Put, PutParameterName},
        // Defaults without a machine-wide noise-reduction value ask for the
        // adapter family; the guess is flagged.
        {&OVO_GUID_MEDIA_SETTINGS, Direction::Get, [](unsigned char* b) { PutU32(b, 24, 1); }, "default", true, true,
         [](sim::Machine& m) {
             // Removes the key altogether, where the Put below creates it empty. This runs after
             // the driver was told to fail, so the family question that the defaults need is
             // already certain to be refused.
             m.simRegistry().RemoveKey(std::string("HKEY_CURRENT_USER\\") + settings::kMediaKey);
         }},
        // The driver refuses its copy of the first value.
        {&OVO_GUID_MEDIA_SETTINGS, Direction::Put, [](unsigned char* b) { PutU32(b, 24, 1); }, "default", true, true,
         [](sim::Machine& m) { CreateUserKey(m, settings::kMediaKey); }},
        // The panel centring answers from the service's own defaults when
        // the driver gives no limits.
        {&OVO_GUID_PANEL_CENTRING, Direction::Get, Mask24, "default", true, kNeverFails},
        {&OVO_GUID_PANEL_STATE, Direction::Get, [](unsigned char* b) { PutU32(b, 24, OVO_PANEL_REQUEST_STATE); }},
        {&OVO_GUID_PANEL_STATE, Direction::Put, [](unsigned char* b) { PutU32(b, 24, OVO_PANEL_REQUEST_DISPLAY_MODE); },
         "laptop"},
        {&OVO_GUID_PROPOSED_ARRANGEMENT, Direction::Get, Nothing},
        {&OVO_GUID_PROPOSED_DISPLAY_ARRANGEMENT, Direction::Get, [](unsigned char* b) { PutU32(b, 64, 1); }},
        {&OVO_GUID_COMPLETE_PROPOSED_ARRANGEMENT, Direction::Get, [](unsigned char* b) {
             PutU32(b, 56, OVO_OPMODE_SINGLE);
             PutU32(b, 64, 1);
         }},
        {&OVO_GUID_DRIVER_SCALING_VALUES, Direction::Get, [](unsigned char* b) { PutU32(b, 48, 0x01000100); }},
        {&OVO_GUID_DRIVER_SCALING_VALUES, Direction::Put, [](unsigned char* b) { PutU32(b, 48, 0x01000100); }},
        {&OVO_GUID_DRIVER_PARAMETER_BLOB, Direction::Get, PutParameterName},
        {&OVO_GUID_DRIVER_PARAMETER_BLOB, Direction::Put, PutParameterName},
        // "SupportAIL" cannot be read.
        {&OVO_GUID_SETTINGS_3D, Direction::Get, [](unsigned char*) {}, "default", true, true,
         [](sim::Machine& m) { CreateUserKey(m, settings::k3dKey); }},
        // The driver refuses its copy of the record.
        {&OVO_GUID_SETTINGS_3D, Direction::Put, [](unsigned char*) {}, "default", true, true,
         [](sim::Machine& m) { CreateUserKey(m, settings::k3dKey); }},
        {&OVO_GUID_ROTATION_CAPS, Direction::Get, [](unsigned char*) {}},
        // Profiles live in the registry alone: a get of a profile that is
        // not there, a save into a registry that refuses every value.
        {&OVO_GUID_PROFILE, Direction::Get, [](unsigned char* b) {
             // The zeroed block turns the single 'X' into a one-letter name. No step here stores a
             // profile of that name, so the Get fails on the registry without an escape being
             // sent.
             PutU32(b, 28, OVO_PROFILE_GET);
             PutU32(b, 1060, OVO_PROFILE_USER);
             b[36] = 'X';
         }, "default", kNoEscape},
        {&OVO_GUID_PROFILE, Direction::Put, [](unsigned char* b) {
             // Leaves the request field at 28 zero, unlike the Get. The failure comes from the
             // registry, which the entry's last function sets to refuse writes.
             PutU32(b, 1060, OVO_PROFILE_USER);
             b[36] = 'X';
         }, "default", kNoEscape, true,
         [](sim::Machine& m) { m.simRegistry().failWritesWith = platform::kErrorAccessDenied; }},
        {&OVO_GUID_DESKTOP_POSITION, Direction::Get, [](unsigned char* b) { PutU32(b, 24, 1); }, "default", false},
        {&OVO_GUID_CURRENT_DEVICE_NAME, Direction::Get, [](unsigned char*) {}, "default", kNoEscape, kNeverFails},
        {&OVO_GUID_CURRENT_DEVICE_NAME, Direction::Put, [](unsigned char*) {}, "default", kNoEscape, kNeverFails},
        {&OVO_GUID_DRIVER_USABLE, Direction::Get, [](unsigned char*) {}, "default", kNoEscape, kNeverFails},
        {&OVO_GUID_ADAPTER_FAMILY, Direction::Get, [](unsigned char*) {}},
        {&OVO_GUID_DRIVER_VERSION, Direction::Get, [](unsigned char*) {}},
        {&OVO_GUID_POWER_SOURCE, Direction::Get, [](unsigned char*) {}, "default", kNoEscape, kNeverFails},
        {&OVO_GUID_GRAPHICS_MEMORY, Direction::Get, [](unsigned char*) {}},
        {&OVO_GUID_DRIVER_CAPABILITY_BIT, Direction::Get, [](unsigned char*) {}},
        {&OVO_GUID_ADAPTER_TYPE, Direction::Get, [](unsigned char*) {}, "default", kNoEscape, kNeverFails},
        {&OVO_GUID_DISPLAY_DEVICE_LIST, Direction::Get, [](unsigned char*) {}, "default", kNoEscape, kNeverFails},
        {&OVO_GUID_ADAPTER_NAME, Direction::Get, [](unsigned char*) {}},
        {&OVO_GUID_GPU_SWITCH_STATE, Direction::Get, [](unsigned char*) {}},
        {&OVO_GUID_POWER_SAVING_SETTINGS, Direction::Get, [](unsigned char* b) {
             // Offset 24 selects the power source and 28 which of its settings is meant. The Get
             // asks for the features on mains and the Put below for the level byte on battery, so
             // the two entries cover different halves of the block.
             PutU32(b, 24, OVO_POWER_MAINS);
             PutU32(b, 28, OVO_POWER_FEATURES);
         }, "laptop-switchable"},
        {&OVO_GUID_POWER_SAVING_SETTINGS, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, OVO_POWER_BATTERY);
             PutU32(b, 28, OVO_POWER_LEVEL_BYTE);
         }, "laptop-switchable"},
        // Reading for the other adapter wants that adapter on the desktop.
        {&OVO_GUID_OTHER_ADAPTER_CONFIG, Direction::Get, Nothing, "laptop-switchable", kNoEscape},
        {&OVO_GUID_OTHER_ADAPTER_CONFIG, Direction::Put, Nothing, "laptop-switchable"},
        {&OVO_GUID_WRITE_OTHER_ADAPTER_CONFIG, Direction::Put, Nothing, "laptop-switchable"},
        // The adapter family is asked first; its failure refuses the row.
        {&OVO_GUID_DRIVER_POWER_OPTION, Direction::Get, Nothing, "laptop-switchable", true, true, {}, false},
        {&OVO_GUID_DRIVER_POWER_OPTION, Direction::Put, Nothing, "laptop-switchable", true, true, {}, false},
        {&OVO_GUID_DISPLAY_PAIRING, Direction::Get, Nothing},
        {&OVO_GUID_DISPLAY_PAIRING, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, 1);
             PutU32(b, 56, 2);
             PutU32(b, 80, 1);
         }},
        {&OVO_GUID_DISPLAY_DEVICE_MASKS, Direction::Get, [](unsigned char* b) { PutU32(b, 24, 3); }},
        {&OVO_GUID_DISPLAY_CATEGORY, Direction::Get, Mask24, "default", true, kNeverFails},
        {&OVO_GUID_DISPLAY_STORED_MODE, Direction::Get, Mask24, "default", true, kNeverFails},
        {&OVO_GUID_DISPLAY_STORED_MODE, Direction::Put, Mask24, "default", true, kNeverFails},
        {.guid = &OVO_GUID_REFRESH_RATES, .direction = Direction::Get, .fill = Mask24, .headerPastPolicy = true},
        {&OVO_GUID_REFRESH_RATES, Direction::Put, Mask24, "default", true, kNeverFails},
        {&OVO_GUID_SYNC_DISPLAY_SETTINGS, Direction::Put, Nothing, "default", true, kNeverFails},
        {&OVO_GUID_RELEASE_VERSION, Direction::Get, Nothing},
        {&OVO_GUID_ACPI_HOTKEY_DISPLAY_CHANGED, Direction::Get, Nothing},
        {&OVO_GUID_ACPI_HOTKEY_DISPLAY_CHANGED, Direction::Put, Nothing},
        {&OVO_GUID_NEXT_DISPLAYS, Direction::Get, Nothing, "default", true, kNeverFails},
        {&OVO_GUID_NEXT_DISPLAYS, Direction::Put, Nothing},
        {&OVO_GUID_DEFAULT_PERSISTENCE, Direction::Get, Nothing, "default", kNoEscape, kNeverFails},
        {&OVO_GUID_SWITCH_TO_SINGLE_DISPLAY, Direction::Get, Nothing, "default", true, kNeverFails},
        {&OVO_GUID_SWITCH_TO_SINGLE_DISPLAY, Direction::Put, Mask24, "default", true, kNeverFails},
        {&OVO_GUID_DISPLAY_COLOUR_DATA, Direction::Get, Mask24},
        {&OVO_GUID_DISPLAY_COLOUR_DATA, Direction::Put, Mask24},
        {&OVO_GUID_BOOT_EVENT, Direction::Get, Nothing},
        {&OVO_GUID_BOOT_EVENT, Direction::Put, Nothing},
        {&OVO_GUID_PERSISTENCE_DISABLE_BY_SDK, Direction::Get, Nothing},
        {&OVO_GUID_PERSISTENCE_DISABLE_BY_SDK, Direction::Put, Mask24},
        {&OVO_GUID_TMM_ACTIVE, Direction::Get, Nothing},
        {&OVO_GUID_FEATURE_TEST_CONTROL, Direction::Get, Nothing},
        {&OVO_GUID_FEATURE_TEST_CONTROL, Direction::Put, Nothing},
        {&OVO_GUID_FAKE_DISPLAYS, Direction::Get, Nothing},
        {&OVO_GUID_AUDIO_WITHOUT_VIDEO, Direction::Get, Nothing},
        {&OVO_GUID_AUDIO_WITHOUT_VIDEO, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, 1);
             PutU32(b, 48, 1);
         }},
        {&OVO_GUID_CONNECTED_STANDBY, Direction::Get, Nothing},
        {&OVO_GUID_COLOUR_ENHANCEMENT, Direction::Get, Nothing},
        {&OVO_GUID_COLOUR_ENHANCEMENT, Direction::Put, Nothing},
        {&OVO_GUID_COLOUR_ENHANCEMENT_CAPS, Direction::Get, Nothing, "default", true, kNeverFails},
        {&OVO_GUID_COLOUR_ENHANCEMENT_CAPS, Direction::Put, Nothing},
        {&OVO_GUID_MONITOR_DATA_BLOCK, Direction::Get, Mask24},
        // A failing driver tells nothing of the displays in use, which the
        // read asks first: only the ramp read fails here.
        {&OVO_GUID_GAMMA_RAMP, Direction::Get, Mask24, "default", true, true,
         [](sim::Machine& m) {
             // The test sets failEverything just before it calls this function, so it has to be
             // cleared here. After that only escape 12 fails: the question about the displays in
             // use is answered and the handler gets as far as the ramp read.
             m.kmd.failEverything = false;
             m.kmd.FailEscape(12);
         }},
        {&OVO_GUID_GAMMA_RAMP, Direction::Put, Mask24},
        {&OVO_GUID_MONITOR_I2C_TRANSACTION, Direction::Get, Mask24},
        {&OVO_GUID_MONITOR_I2C_TRANSACTION, Direction::Put, Mask24},
        {&OVO_GUID_COLOUR_CAPABILITIES, Direction::Get, Mask24},
        {&OVO_GUID_COLOUR_GAMUT, Direction::Get, Mask24},
        {&OVO_GUID_COLOUR_GAMUT, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, 1);
             // Gives the level its named minimum in place of the zero that the cleared block would
             // carry.
             PutU32(b, 36, kOvoColourLevelMin);
         }},
        {&OVO_GUID_COLOUR_OPTION, Direction::Get, Nothing},
        {&OVO_GUID_COLOUR_OPTION, Direction::Put, Nothing},
        {&OVO_GUID_RESTORE_DEFAULTS, Direction::Put, Nothing, "laptop-extended"},
        {&OVO_GUID_DRIVER_ESCAPE_30, Direction::Get, [](unsigned char* b) { PutU32(b, 48, 3); }},
        {&OVO_GUID_DRIVER_ESCAPE_30, Direction::Put, [](unsigned char* b) { PutU32(b, 48, 1); }},
        {&OVO_GUID_DRIVER_SWITCH_ESCAPE_26, Direction::Put, Nothing},
        {&OVO_GUID_DRIVER_ESCAPE_14, Direction::Put, Nothing},
        {&OVO_GUID_ADAPTER_QUERY_ESCAPE_13, Direction::Get, Nothing},
        {&OVO_GUID_DRIVER_ESCAPE_63, Direction::Get, Nothing},
        {&OVO_GUID_DRIVER_ESCAPE_63, Direction::Put, Nothing},
        {&OVO_GUID_DRIVER_ESCAPE_40, Direction::Get, Nothing},
        {&OVO_GUID_DRIVER_STRING_ESCAPE_44, Direction::Put, Nothing},
        {&OVO_GUID_DISPLAY_UID_LOOKUP, Direction::Get, Mask24, "default", kNoEscape, kNeverFails},
        {&OVO_GUID_VENDOR_INFOFRAME, Direction::Get, Mask24},
        {&OVO_GUID_VENDOR_INFOFRAME, Direction::Put, Mask24},
        {&OVO_GUID_ADAPTER_COMMAND_ESCAPE_13, Direction::Put, Nothing},
        {&OVO_GUID_DRIVER_ESCAPE_48, Direction::Get, Nothing},
        {&OVO_GUID_DRIVER_COMMAND_ESCAPE_53, Direction::Put, Nothing},
        {&OVO_GUID_DRIVER_ESCAPE_52, Direction::Get, Nothing},
        {&OVO_GUID_DRIVER_ESCAPE_54, Direction::Get, Nothing},
        {&OVO_GUID_DISPLAY_ESCAPE_64, Direction::Get, Mask24},
        {&OVO_GUID_DRIVER_ESCAPE_65, Direction::Get, Nothing},
        {&OVO_GUID_DRIVER_ESCAPE_65, Direction::Put, Nothing},
        {&OVO_GUID_DRIVER_ESCAPE_66, Direction::Get, Nothing},
        {&OVO_GUID_DRIVER_ESCAPE_69, Direction::Get, Nothing},
        {&OVO_GUID_DISPLAY_FEATURE_SET, Direction::Get, [](unsigned char* b) { PutU32(b, 52, 1); }},
        {&OVO_GUID_DISPLAY_FEATURE_SET, Direction::Put, [](unsigned char* b) { PutU32(b, 52, 1); }},
        {&OVO_GUID_COLOUR_MATRICES, Direction::Get, Mask24},
        {&OVO_GUID_COLOUR_MATRICES, Direction::Put, Mask24},
        {&OVO_GUID_DISPLAY_ESCAPE_70, Direction::Get, Mask24},
        {&OVO_GUID_DISPLAY_ESCAPE_70, Direction::Put, Mask24},
        {&OVO_GUID_DISPLAY_ESCAPE_72, Direction::Get, Mask24},
        {&OVO_GUID_DISPLAY_ESCAPE_72, Direction::Put, Mask24},
        {&OVO_GUID_DP_AUX_CHANNEL, Direction::Get, Mask24},
        {&OVO_GUID_DP_AUX_CHANNEL, Direction::Put, Mask24},
        {&OVO_GUID_S3D_MODES, Direction::Get, Nothing, "stereo"},
        // A configuration that cannot be read fails the switch by its
        // HRESULT alone.
        {&OVO_GUID_S3D_SWITCH, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, 0x100);
             PutU32(b, 32, 1);
         }, "stereo", true, true, {}, kHresultOnlyOnFailure},
        {&OVO_GUID_DRIVER_SWITCH_ESCAPE_93, Direction::Put, Nothing},
        {&OVO_GUID_DRIVER_ESCAPE_95, Direction::Put, Nothing},
        {&OVO_GUID_DISPLAY_POWER_FEATURE, Direction::Get, Mask24},
        {&OVO_GUID_DISPLAY_POWER_FEATURE, Direction::Put, Mask24},
        {&OVO_GUID_COLLAGE_BEZEL, Direction::Get, [](unsigned char* b) { PutU32(b, 32, 1); }},
        {&OVO_GUID_MONITOR_COLOUR_VALUES, Direction::Get, Mask24},
        {&OVO_GUID_MONITOR_COLOUR_VALUES, Direction::Put, Mask24},
        {&OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106, Direction::Get, Mask24},
        {&OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106, Direction::Put, Mask24},
        {&OVO_GUID_CUSTOM_MODE_LIST, Direction::Get, [](unsigned char* b) { PutU32(b, 24, 1); }},
        {&OVO_GUID_CUSTOM_MODE_LIST, Direction::Put, [](unsigned char* b) { PutU32(b, 24, 1); }, "default", true,
         true, {}, kHresultOnlyOnFailure},
        {&OVO_GUID_ADD_CUSTOM_MODE, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, 1);
             PutU32(b, 28, 1);  // basic: 1024 x 768 at 60 Hz, 32 bits
             // The fields do not follow the order of the comment above: the colour depth is at 36,
             // the refresh rate at 44, the width at 48 and the height at 52.
             PutU32(b, 36, 32);
             PutU32(b, 44, 60);
             PutU32(b, 48, 1024);
             PutU32(b, 52, 768);
         }},
        {&OVO_GUID_CUSTOM_MODE_TIMING, Direction::Get, [](unsigned char* b) { PutU32(b, 24, 1); }},
        {&OVO_GUID_DISPLAY_ROTATION, Direction::Get, [](unsigned char* b) { PutU32(b, 24, 1); }},
        {&OVO_GUID_DISPLAY_ROTATION, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, 1);
             PutU32(b, 32, OVO_ROTATION_180);
         }},
        {&OVO_GUID_ROTATION_SWITCH, Direction::Get, [](unsigned char*) {}, "default", true, kNeverFails},
        {&OVO_GUID_ROTATION_SWITCH, Direction::Put, [](unsigned char* b) { b[28] = 1; }},
        {&OVO_GUID_ROTATION_POLICY, Direction::Get, [](unsigned char* b) {
             PutU32(b, 24, 1);
             PutU32(b, 28, 1);
         }},
        {&OVO_GUID_ROTATION_POLICY, Direction::Put, [](unsigned char* b) {
             PutU32(b, 24, 1);
             PutU32(b, 28, 1);
             PutU32(b, 32, 101);
         }, "default", true, kNeverFails},
        {&OVO_GUID_ALL_DISPLAYS_ROTATION, Direction::Get, [](unsigned char*) {}},
        {&OVO_GUID_ALL_DISPLAYS_ROTATION, Direction::Put, [](unsigned char* b) {
             // Two neighbouring slots ask for different rotations, none at offset 52 and 90
             // degrees at 56.
             PutU32(b, 52, OVO_ROTATION_NONE);
             PutU32(b, 56, OVO_ROTATION_90);
         }},
        {&OVO_GUID_VALIDATE_ARRANGEMENT, Direction::Get, [](unsigned char* b) {
             const OVO_DISPLAY_CONFIG config = SingleDisplayConfig();
             // Stops 4 bytes short of the block's size, so the last four bytes stay zero. The
             // configuration must be at least as long as the copied part, or memcpy would read
             // past its end.
             std::memcpy(b, &config, sizeof(OVO_VALIDATE_ARRANGEMENT_DATA) - 4);
         }},
        {&OVO_GUID_SUPPORTED_ARRANGEMENTS, Direction::Get, Nothing},
        {&OVO_GUID_ARRANGEMENT_MODE_TABLE, Direction::Get, SingleArrangement, "default", true, true, {}, true,
         sizeof(OVO_ARRANGEMENT_MODE_TABLE_DATA)},
        {&OVO_GUID_ARRANGEMENT_MODE_TABLE, Direction::Get, [](unsigned char* b) {
             // This block wraps a full display configuration and names the display separately,
             // unlike the table that SingleArrangement() writes for the same GUID and direction.
             // Only the size at the end of the entry tells the two apart, so it must match the
             // struct copied here.
             OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA table{};
             table.display = 0x1;
             table.config = SingleDisplayConfig();
             std::memcpy(b, &table, sizeof table);
         }, "default", true, true, {}, true, sizeof(OVO_ARRANGEMENT_MODE_TABLE_CONFIG_DATA)},
        // The legacy set reports only what the system's display settings
        // answer; the driver's parameter writes are not checked.
        {&OVO_GUID_ARRANGEMENT_MODE_TABLE, Direction::Put, SingleArrangement, "default", true, kNeverFails},
        {&OVO_GUID_MODE_LIST, Direction::Get, [](unsigned char* b) {
             OVO_MODE_LIST_DATA list{};
             // Extended mode with two displays, one mask per slot: 0x1 in the first and 0x2 in the
             // second. The multi-display list that follows uses single mode and fills only the
             // first slot.
             list.operatingMode = OVO_OPMODE_EXTENDED;
             list.masks[0] = 0x1;
             list.masks[1] = 0x2;
             std::memcpy(b, &list, sizeof list);
         }},
        {&OVO_GUID_MULTI_DISPLAY_MODE_LIST, Direction::Get, [](unsigned char* b) {
             OVO_MULTI_DISPLAY_MODE_LIST_DATA list{};
             list.operatingMode = OVO_OPMODE_SINGLE;
             list.masks[0] = 0x1;
             std::memcpy(b, &list, sizeof list);
         }, "default", true, true, {}, true, sizeof(OVO_MULTI_DISPLAY_MODE_LIST_DATA)},
        {&OVO_GUID_MULTI_DISPLAY_MODE_LIST, Direction::Get, SingleArrangement, "default", true, true, {}, true,
         sizeof(OVO_MULTI_DISPLAY_MODE_LIST_LONG_DATA)},
    };
    return blocks;
}

// The strings a Get placed in its block belong to the caller.
void FreeBlockStrings(const HandlerEntry& entry, unsigned char* block) {
    if (entry.direction != Direction::Get) return;
    // The driver version row hands out a string only in its 40-byte form. Other sizes of that row
    // must not get here, because the bytes at offset 32 would not be a string pointer.
    if (*entry.guid == OVO_GUID_CURRENT_DEVICE_NAME || (*entry.guid == OVO_GUID_DRIVER_VERSION && entry.blockSize == 40)) {
        BSTR text = nullptr;
        // Copied out with memcpy because the block is a byte array. With 8-byte pointers the
        // string occupies offsets 32 to 39, the end of a 40-byte block. SysFreeString accepts
        // null, so a block in which no string was placed needs no test of its own.
        std::memcpy(&text, block + 32, sizeof text);
        SysFreeString(text);
    }
}

// For each table entry, picks the block that reaches its handler, creates an object on a machine
// of its own, makes the driver fail and sends the request. The HRESULT and the header's error mark
// are then compared with the entry's policy, adjusted by the exceptions that the ValidBlock
// declares. A failed ASSERT ends the whole test, so the entries after it are not examined.
TEST(ReportPolicy, EveryRowReportsAFailedDriverAsDeclared) {
    std::size_t count = 0;
    const HandlerEntry* entries = HandlerEntries(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const HandlerEntry& entry = entries[i];
        SCOPED_TRACE(Describe(entry));
        const ValidBlock* valid = nullptr;
        for (const ValidBlock& candidate : ValidBlocks()) {
            // An entry with size 0 serves all the handlers of its GUID and direction; a non-zero
            // size ties it to one. The search does not stop at a match, so the last one wins, and
            // a general entry placed after a specific one would override it.
            if (*candidate.guid == *entry.guid && candidate.direction == entry.direction &&
                (candidate.size == 0 || candidate.size == entry.blockSize)) {
                valid = &candidate;
            }
        }
        ASSERT_NE(valid, nullptr) << "add a block that reaches the row's escapes";

        // A machine and process of its own for each row.
        const std::unique_ptr<sim::Machine> machine = sim::Machine::Named(valid->machine);
        // Locals are destroyed in reverse order, so the driver object is released before the
        // process state and the machine that it was created with.
        driver::ProcessState process;
        testing::ComPtr<IOVODriver> driver;
        ASSERT_EQ(CreateDriverObject(*machine, process, nullptr, IID_IOVODriver, driver.out()), S_OK);
        // Set only after the object exists, so that construction runs on a working machine and the
        // failure falls on the request under test.
        machine->kmd.failEverything = true;
        machine->simDisplayConfig().failWith = 31;  // ERROR_GEN_FAILURE
        // Runs last so that it can override the failures set above, as the gamma ramp entry does.
        if (valid->prepare) valid->prepare(*machine);
        // What a Get sends before any handler runs (the inventory refresh),
        // seen on a row without a handler.
        std::uint64_t refresh = 0;
        if (entry.direction == Direction::Get) {
            // Large enough for the 32 bytes announced in the call below; its content is not looked
            // at afterwards.
            std::vector<unsigned char> unhandled(32, 0);
            // A row reserved for a structured method has no block handler.
            GUID reserved = OVO_GUID_SYSTEM_VERSIONS;
            const std::uint64_t start = machine->kmd.received;
            (void)driver->GetDeviceData(&reserved, 32, unhandled.data());
            // The number of escapes that a Get costs before its handler sends any. For a Put it
            // stays 0, so there a single escape is enough to show that the driver was reached.
            refresh = machine->kmd.received - start;
        }
        // The count that the refresh alone would reach. If the probe raised the counter from 7 to
        // 10, refresh is 3 and before is 13: a Get that only refreshes stops at 13 and fails the
        // check below, while one whose handler sends an escape reaches 14.
        const std::uint64_t before = machine->kmd.received + refresh;
        // A row that takes any size gets a small block.
        const std::uint32_t size = entry.blockSize == 0 ? 32 : entry.blockSize;
        // Zeroed, with 8 bytes beyond the size that the driver is told. A row that takes any size
        // is given 32 and so has 40 bytes of storage, which is the limit for its fill function.
        std::vector<unsigned char> storage(size + 8, 0);
        unsigned char* block = storage.data();
        valid->fill(block);
        // A local copy, so that the call does not get a pointer to the table's own GUID.
        GUID guid = *entry.guid;
        const auto cb = static_cast<LONG>(size);
        const HRESULT hr = entry.direction == Direction::Get ? driver->GetDeviceData(&guid, cb, block)
                                                             : driver->PutDeviceData(&guid, cb, block);
        // A row reads from the driver, the operating system or both.
        ASSERT_TRUE(machine->kmd.received > before || !valid->escapes)
            << "the block did not reach the driver";
        // Byte 0 of the block carries the error mark. It was zero before the call, since the
        // storage starts cleared and the fill functions leave it zero, so a 1 here was written
        // during the request.
        const int occurred = static_cast<signed char>(block[0]);
        // Rows that answer in spite of the failure must succeed with a clean header. They skip the
        // policy switch below, whose cases all expect a reported failure.
        if (!valid->fails) {
            EXPECT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
            EXPECT_EQ(occurred, 0);
            // Has to come before the storage goes out of scope, as the block holds the only
            // pointer to the string.
            FreeBlockStrings(entry, block);
            continue;
        }
        switch (entry.policy) {
        // The failure shows in both places, unless the entry sets marksHeader to false, in which
        // case the header must stay 0. That option is read only in this case and has no effect
        // under the other policies.
        case ReportPolicy::HeaderAndHresult:
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
            EXPECT_EQ(occurred, valid->marksHeader ? 1 : 0);
            break;
        // The HRESULT must be exactly S_OK, not just any success code, so the header is the only
        // place where a caller can see the failure.
        case ReportPolicy::HeaderWithSOk:
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(occurred, 1);
            break;
        // The header is expected to stay 0. The exception is headerPastPolicy, read only in this
        // case, for a row whose failed escape marks the header even though its policy promises the
        // HRESULT alone.
        case ReportPolicy::HresultOnly:
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
            EXPECT_EQ(occurred, valid->headerPastPolicy ? 1 : 0);
            break;
        }
    }
}

}  // namespace
}  // namespace kelp::service
