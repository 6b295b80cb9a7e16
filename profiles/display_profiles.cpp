/*
 * Copies a display profile between the caller's block and one registry key, driven by a single
 * table that pairs a value name with a byte offset and a width. The table is built once, on first
 * use, and both directions walk it, so the two stay in step. WriteValues fills a key that
 * SaveWhole in the base class has opened and moves into place afterwards. ReadProfile opens the
 * profile's key itself, in the hive the preceding CheckError call selected. A write stops at its
 * first failure, while a read carries on and reports the failure at the end.
 */
#include "profiles/display_profiles.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace kelp::profiles {

using namespace kelp::platform;

namespace {

enum class Field : std::uint8_t {
    U32,      // REG_DWORD
    U16,      // REG_DWORD holding the field zero-extended; a read keeps the low half
    Buffer60, // REG_BINARY of 60 bytes
};

// One registry value and its place in the block. The offset counts from the start of
// OVO_PROFILE_DATA, so offsets inside nested structures have their bases added before they get
// here.
struct StoredValue {
    std::u16string name;
    std::size_t offset;  // in the profile block
    Field field;
};

constexpr std::size_t kPaths = offsetof(OVO_PROFILE_DATA, config) + offsetof(OVO_DISPLAY_CONFIG, paths);
constexpr std::size_t kConfig = offsetof(OVO_PROFILE_DATA, config);
constexpr std::size_t kColors = offsetof(OVO_PROFILE_DATA, colors);

// Each byte becomes one UTF-16 unit with no decoding, which is right for ASCII names only.
std::u16string Wide(const char* ascii) { return std::u16string(ascii, ascii + std::strlen(ascii)); }

// The values of a display profile in the order they are written and read.
// A per-display name is the display's name directly followed by the field's
// ("SecondaryDisplayOverScan X"); the display-device bit has the display's
// name alone.
std::vector<StoredValue> BuildTable() {
    // The index is the display's place in the paths array, so the order here decides which record
    // a name reaches.
    static constexpr const char* kDisplays[] = {"PrimaryDisplay", "SecondaryDisplay", "ThirdDisplay", "FourthDisplay"};
    static constexpr struct {
        const char* name;
        std::size_t offset;  // in OVO_DISPLAY_CONFIG_PATH
        Field field;
    } kPathFields[] = {
        {"HDTV", offsetof(OVO_DISPLAY_CONFIG_PATH, tvHdFormat), Field::U32},
        {"", offsetof(OVO_DISPLAY_CONFIG_PATH, displayBit), Field::U32},
        {"TV Standard", offsetof(OVO_DISPLAY_CONFIG_PATH, tvCurrentFormat), Field::U32},
        {"Flag", offsetof(OVO_DISPLAY_CONFIG_PATH, tvFormatSetting), Field::U32},
        {"TV Format", offsetof(OVO_DISPLAY_CONFIG_PATH, tvDriverFormat), Field::U32},
        {"AVB Standard", offsetof(OVO_DISPLAY_CONFIG_PATH, tvFormatSetting2), Field::U32},
        {"OverScan X", offsetof(OVO_DISPLAY_CONFIG_PATH, tvOverscanX), Field::U32},
        {"OverScan Y", offsetof(OVO_DISPLAY_CONFIG_PATH, tvOverscanY), Field::U32},
        {"Horizontal Resolution", offsetof(OVO_DISPLAY_CONFIG_PATH, width), Field::U16},
        {"Vertical Resolution", offsetof(OVO_DISPLAY_CONFIG_PATH, height), Field::U16},
        {"Refresh Rate", offsetof(OVO_DISPLAY_CONFIG_PATH, refreshRate), Field::U16},
        {"Pixel Depth", offsetof(OVO_DISPLAY_CONFIG_PATH, colorDepth), Field::U16},
        // The record's reserved words, kept as they are.
        {"Supported Standard", offsetof(OVO_DISPLAY_CONFIG_PATH, reserved), Field::U32},
        {"Preferred Standard", offsetof(OVO_DISPLAY_CONFIG_PATH, reserved) + 4, Field::U32},
        // The interlace flag with the reserved half above it.
        {"Interlace Flag", offsetof(OVO_DISPLAY_CONFIG_PATH, interlaced), Field::U32},
        {"Left", offsetof(OVO_DISPLAY_CONFIG_PATH, left), Field::U32},
        {"Right", offsetof(OVO_DISPLAY_CONFIG_PATH, right), Field::U32},
        {"Top", offsetof(OVO_DISPLAY_CONFIG_PATH, top), Field::U32},
        {"Bottom", offsetof(OVO_DISPLAY_CONFIG_PATH, bottom), Field::U32},
    };
    // These settings lie outside the path records, in arrays with one 4-byte entry per display.
    // "ThirdDisplayRotation" is display 2, so it lies 4 * 2 = 8 bytes past the offset given for
    // Rotation.
    static constexpr struct {
        const char* name;
        std::size_t offset;  // in OVO_DISPLAY_CONFIG, of display 0's entry
    } kArrays[] = {
        {"Rotation", offsetof(OVO_DISPLAY_CONFIG, rotation)},
        {"AspectOption", offsetof(OVO_DISPLAY_CONFIG, scaling)},
        {"Current XX", offsetof(OVO_DISPLAY_CONFIG, customX)},
        {"Current YY", offsetof(OVO_DISPLAY_CONFIG, customY)},
    };
    // Indexed by the colour record number up to kOvoProfileColorRecords, so a larger record count
    // needs more names here.
    static constexpr const char* kColorOrdinals[] = {"Primary", "Secondary", "Third", "Fourth", "Fifth", "Sixth"};

    // The total is 3 leading values, 4 displays with 19 + 4 values, 1 single value and 6 colour
    // records with 3 values: 3 + 92 + 1 + 18 = 114.
    std::vector<StoredValue> table;
    table.push_back({u"Display Profile Version", offsetof(OVO_PROFILE_DATA, displayVersion), Field::U32});
    table.push_back({u"Display Profile Preference", offsetof(OVO_PROFILE_DATA, displayPreference), Field::U32});
    table.push_back({u"Operating Mode", kConfig + offsetof(OVO_DISPLAY_CONFIG, operatingMode), Field::U32});
    for (std::size_t i = 0; i < 4; ++i) {
        const std::u16string display = Wide(kDisplays[i]);
        for (const auto& f : kPathFields) {
            table.push_back({display + Wide(f.name), kPaths + i * sizeof(OVO_DISPLAY_CONFIG_PATH) + f.offset, f.field});
        }
        for (const auto& a : kArrays) table.push_back({display + Wide(a.name), kConfig + a.offset + 4 * i, Field::U32});
    }
    table.push_back({u"Inv Options Required", kConfig + offsetof(OVO_DISPLAY_CONFIG, tvSettingsValid), Field::U32});
    for (std::size_t k = 0; k < kOvoProfileColorRecords; ++k) {
        const std::u16string ordinal = Wide(kColorOrdinals[k]);
        // The step is the size of the whole slot, while the field offsets below are those of the
        // record at the slot's start.
        const std::size_t record = kColors + k * sizeof(OVO_PROFILE_COLOR_SLOT);
        table.push_back({ordinal + u" Color Display Device ID", record + offsetof(OVO_PROFILE_COLOR_RECORD, displayDevice),
                         Field::U32});
        table.push_back({ordinal + u" Color Index", record + offsetof(OVO_PROFILE_COLOR_RECORD, colorIndex), Field::U32});
        table.push_back({ordinal + u" Color Buffer", record + offsetof(OVO_PROFILE_COLOR_RECORD, buffer), Field::Buffer60});
    }
    return table;
}

// The static local is initialised once even when several threads make the first call, and is only
// read after that.
const std::vector<StoredValue>& Table() {
    static const std::vector<StoredValue> table = BuildTable();
    return table;
}

// There is no range check: the offset must come from the table. Callers copy through the byte
// pointer with memcpy, so a field's type and alignment do not matter.
unsigned char* At(OVO_PROFILE_DATA& block, std::size_t offset) noexcept {
    return reinterpret_cast<unsigned char*>(&block) + offset;
}

}  // namespace

// The base constructor also tries to create the root key under the current user.
CDisplayProfileManager::CDisplayProfileManager(const driver::Context& ctx)
    : CProfileManager(ctx, OVO_PROFILE_DISPLAY, kDisplayProfilesKey) {}

// The key belongs to the caller and is left open. On failure it holds only the values written so
// far, and SaveWhole then drops it.
HRESULT CDisplayProfileManager::WriteValues(OVO_PROFILE_DATA& block, RegKeyHandle key) {
    // Every record is written, the unused ones (display-device bit 0) too.
    for (const StoredValue& value : Table()) {
        std::uint32_t error = kErrorSuccess;
        if (value.field == Field::Buffer60) {
            error = registry().SetValueW(key, value.name.c_str(), kRegBinary, At(block, value.offset), 60);
        } else {
            std::uint32_t word = 0;
            // The word starts at zero, so a 16-bit field fills the low half only: a width of 1920
            // (0x0780) is stored as 0x00000780. Copying 4 bytes would bring in the neighbouring
            // field as well.
            std::memcpy(&word, At(block, value.offset), value.field == Field::U16 ? 2 : 4);
            error = registry().SetValueW(key, value.name.c_str(), kRegDword, &word, 4);
        }
        if (error != kErrorSuccess) {
            block.header.ErrorOccured = 1;
            return E_INVALIDARG;
        }
    }
    return S_OK;
}

// Needs a successful CheckError first, since that sets the hive. When the key cannot be opened the
// block is left untouched, and Get marks the failure.
HRESULT CDisplayProfileManager::ReadProfile(OVO_PROFILE_DATA& block) {
    RegKeyHandle key = 0;
    const std::u16string path = ProfilePath(ProfileName(block.name));
    if (registry().OpenKeyW(hive(), path.c_str(), kKeyRead, &key) != kErrorSuccess) return E_FAIL;
    // A value that is missing, or larger than its field, leaves its field as
    // it was; the others are still read. The value's type is not looked at.
    HRESULT result = S_OK;
    for (const StoredValue& value : Table()) {
        unsigned char* field = At(block, value.offset);
        std::uint32_t error = kErrorSuccess;
        if (value.field == Field::Buffer60) {
            unsigned char buffer[60];
            // The buffer starts as a copy of the field, so a stored value shorter than 60 bytes
            // replaces only the front and the old tail survives.
            std::memcpy(buffer, field, sizeof buffer);
            std::uint32_t size = sizeof buffer;
            error = registry().QueryValueW(key, value.name.c_str(), nullptr, buffer, &size);
            if (error == kErrorSuccess) std::memcpy(field, buffer, sizeof buffer);
        } else {
            std::uint32_t word = 0;
            std::memcpy(&word, field, value.field == Field::U16 ? 2 : 4);
            std::uint32_t size = sizeof word;
            error = registry().QueryValueW(key, value.name.c_str(), nullptr, &word, &size);
            // A 16-bit field takes the low half and leaves its neighbour alone: a stored
            // 0x00010780 gives 0x0780, which is 1920.
            if (error == kErrorSuccess) std::memcpy(field, &word, value.field == Field::U16 ? 2 : 4);
        }
        if (error != kErrorSuccess) {
            block.header.ErrorOccured = 1;
            // One bad value makes the whole read fail, although the block already has the others.
            // Get then returns E_FAIL, and Rename stops before it has written anything.
            result = E_INVALIDARG;
        }
    }
    // The loop has no early return, so this close is reached on every path that opened the key.
    registry().CloseKey(key);
    return result;
}

}  // namespace kelp::profiles
