// kelpdev SDK data blocks; included by kelpdev/kelpdev.h after the records,
// do not include directly.
#pragma once

#include "kelpdev/com_types.h"

#include <cstddef>
#include <cstdint>

// Pass-through driver operations. The driver gives most of these values no
// meaning the service knows of; the fields carry them as they come.

// Row 17, OVO_GUID_MONITOR_DATA_BLOCK: a monitor's EDID, 128 bytes at a time.
struct OVO_MONITOR_DATA_BLOCK_DATA {
    // The header takes 24 bytes and, holding the strictest alignment here, gives the block its
    // 8-byte alignment. That is why the first field sits at offset 24 and why the size has to be a
    // multiple of 8.
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    // Counts 128-byte EDID blocks, not bytes: block 1 begins at byte 128 of the monitor's EDID,
    // block 2 at byte 256.
    std::uint32_t blockNumber;  // 0 = the base block, 1 = the first extension
    // 256 after a 128-byte read, 512 after the 256-byte retry.
    std::uint16_t length;
    // Room for two 128-byte EDID blocks, which is what the 256-byte retry needs. It follows a
    // 16-bit field, so it starts at offset 34 and is not aligned for 32-bit access; read wider
    // values out of it with a byte copy.
    std::uint8_t data[256];
    // Spells out the tail padding: 34 + 256 = 290, and 6 more bytes reach 296, the next multiple
    // of 8.
    std::uint8_t reserved[6];
};
// These asserts turn a changed field width, order or packing into a compile error. A field may
// take over reserved bytes only if the offsets after it and the total size stay as they are.
static_assert(sizeof(OVO_MONITOR_DATA_BLOCK_DATA) == 296 && alignof(OVO_MONITOR_DATA_BLOCK_DATA) == 8);
static_assert(offsetof(OVO_MONITOR_DATA_BLOCK_DATA, displayMask) == 24);
static_assert(offsetof(OVO_MONITOR_DATA_BLOCK_DATA, blockNumber) == 28);
static_assert(offsetof(OVO_MONITOR_DATA_BLOCK_DATA, length) == 32);
static_assert(offsetof(OVO_MONITOR_DATA_BLOCK_DATA, data) == 34);

// Row 19, OVO_GUID_DRIVER_ESCAPE_30.
struct OVO_DRIVER_ESCAPE_30_DATA {
    OVODriver_ERROR header;
    // The p positions are not in ascending order: values[2] belongs to p36 and values[4] to p24.
    // Move the elements one by one; a straight block copy would put them in the wrong places.
    std::uint32_t values[5];  // p16, p20, p36, p28, p24
    // An index, not the driver's word itself. Index 0 maps to 31, which is 1 + 2 + 4 + 8 + 16, the
    // other five words combined. Indexes 3 and 4 map to 8 and 4, so the word can't be computed as
    // 1 << (group - 1), which would swap those two; it takes a table.
    std::uint32_t group;      // 0 to 5: the driver's group word 31, 1, 2, 8, 4, 16
    // The Get and Put ranges do not overlap, so an operation number that is valid for one
    // direction is out of range for the other.
    std::uint32_t operation;  // Get: 3, 4 or 5; Put: 1 or 2
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_30_DATA) == 56 && alignof(OVO_DRIVER_ESCAPE_30_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_30_DATA, values) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_30_DATA, group) == 44);
static_assert(offsetof(OVO_DRIVER_ESCAPE_30_DATA, operation) == 48);

// Rows 26, 43, 59, 93, 100: one value.
struct OVO_DRIVER_VALUE_DATA {
    // The one-value rows share this struct through aliases, including those in
    // parameter_settings.h. That header does not include this one, so this type has to be declared
    // before its aliases are reached; keep that in mind when reordering includes.
    OVODriver_ERROR header;
    // The aliases differ in how much of this word counts: one row uses bit 0, another the low
    // byte, and another treats only 1 as on, so 2 means off there. Check the alias before passing
    // a general nonzero value as "true".
    std::uint32_t value;
    std::uint32_t reserved;
};
// Since an alias is the same type and not a new one, this check covers the aliased rows too. It
// also means that overloads or template specialisations can't tell those rows apart.
static_assert(sizeof(OVO_DRIVER_VALUE_DATA) == 32 && alignof(OVO_DRIVER_VALUE_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_VALUE_DATA, value) == 24);
using OVO_DRIVER_SWITCH_ESCAPE_26_DATA = OVO_DRIVER_VALUE_DATA;  // bit 0 used
using OVO_DRIVER_ESCAPE_40_DATA = OVO_DRIVER_VALUE_DATA;
using OVO_DRIVER_ESCAPE_48_DATA = OVO_DRIVER_VALUE_DATA;
using OVO_DRIVER_SWITCH_ESCAPE_93_DATA = OVO_DRIVER_VALUE_DATA;  // 1 on, anything else off
using OVO_DRIVER_ESCAPE_95_DATA = OVO_DRIVER_VALUE_DATA;         // low byte used

// Row 31, OVO_GUID_DRIVER_ESCAPE_14.
struct OVO_DRIVER_ESCAPE_14_DATA {
    OVODriver_ERROR header;
    // Works together with kind: four kinds with a pair of values each make eight values that can
    // be addressed. For example, kind 2 with first set to 1 picks the first value of the third
    // pair.
    std::uint32_t first;  // 1 selects the first value of the kind's pair
    std::uint32_t kind;   // 0 to 3
    std::uint32_t value;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_14_DATA) == 40 && alignof(OVO_DRIVER_ESCAPE_14_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_14_DATA, first) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_14_DATA, kind) == 28);
static_assert(offsetof(OVO_DRIVER_ESCAPE_14_DATA, value) == 32);

// Row 38, OVO_GUID_ADAPTER_QUERY_ESCAPE_13.
struct OVO_ADAPTER_QUERY_ESCAPE_13_DATA {
    OVODriver_ERROR header;
    // The payload is two groups of the same 40-byte shape: seven words, a reserved word and eight
    // bytes. The second group repeats the first 40 bytes further on, so values3 is at 24 + 40 = 64
    // and value4 at 56 + 40 = 96.
    std::uint32_t values1[7];
    // Needed to hold value2 at offset 56. A byte array has no alignment of its own, so without
    // this word the compiler would place value2 straight after values1, at 52.
    std::uint32_t reserved;
    std::uint8_t value2[8];
    std::uint32_t values3[7];
    std::uint32_t reserved2;
    std::uint8_t value4[8];
};
static_assert(sizeof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA) == 104 && alignof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA) == 8);
static_assert(offsetof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA, values1) == 24);
static_assert(offsetof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA, value2) == 56);
static_assert(offsetof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA, values3) == 64);
static_assert(offsetof(OVO_ADAPTER_QUERY_ESCAPE_13_DATA, value4) == 96);

// Row 40, OVO_GUID_DRIVER_ESCAPE_63.
struct OVO_DRIVER_ESCAPE_63_DATA {
    OVODriver_ERROR header;
    std::uint32_t mode;    // 1 or 2
    std::uint32_t value;
    // The results are 1, 2 and 4, with no 3, so don't use this as a consecutive index.
    std::uint32_t status;  // out: 1, 2 or 4
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_63_DATA) == 40 && alignof(OVO_DRIVER_ESCAPE_63_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_63_DATA, mode) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_63_DATA, value) == 28);
static_assert(offsetof(OVO_DRIVER_ESCAPE_63_DATA, status) == 32);

// Row 48, OVO_GUID_DRIVER_STRING_ESCAPE_44.
struct OVO_DRIVER_STRING_ESCAPE_44_DATA {
    OVODriver_ERROR header;
    // The buffer is larger than what is sent: characters after the 64th do not reach the driver.
    // The terminator has to fit as well, which leaves at most 255 characters in the array.
    char text[256];  // narrow, zero-terminated; at most 64 characters are sent
    std::uint32_t value;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_STRING_ESCAPE_44_DATA) == 288 && alignof(OVO_DRIVER_STRING_ESCAPE_44_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_STRING_ESCAPE_44_DATA, text) == 24);
static_assert(offsetof(OVO_DRIVER_STRING_ESCAPE_44_DATA, value) == 280);

// Row 51, OVO_GUID_DISPLAY_UID_LOOKUP: give one of the two, get the other.
struct OVO_DISPLAY_UID_LOOKUP_DATA {
    OVODriver_ERROR header;
    // Either field can be the input, with the other as the answer, so neither may be treated as
    // output only.
    std::uint32_t displayMask;
    std::uint32_t uid;
};
static_assert(sizeof(OVO_DISPLAY_UID_LOOKUP_DATA) == 32 && alignof(OVO_DISPLAY_UID_LOOKUP_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_UID_LOOKUP_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_UID_LOOKUP_DATA, uid) == 28);

// Row 55, OVO_GUID_VENDOR_INFOFRAME.
struct OVO_VENDOR_INFOFRAME_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    // Holds frameHeader at offset 48: 24 + 4 + 20.
    std::uint8_t reserved[20];
    // Kept apart from the frame, so the InfoFrame's own type is frame[0], its checksum frame[3],
    // and its payload starts at frame[4]. The 31 bytes of frame are those 4 leading bytes plus 27
    // of payload.
    std::uint8_t frameHeader[2];  // Get: the driver's two bytes before the frame
    // The InfoFrame: type (0x81), version, length, checksum, then up to 27
    // payload bytes. A Put's type and checksum are the service's.
    std::uint8_t frame[31];
    std::uint8_t reserved2[7];
};
static_assert(sizeof(OVO_VENDOR_INFOFRAME_DATA) == 88 && alignof(OVO_VENDOR_INFOFRAME_DATA) == 8);
static_assert(offsetof(OVO_VENDOR_INFOFRAME_DATA, displayMask) == 24);
static_assert(offsetof(OVO_VENDOR_INFOFRAME_DATA, frameHeader) == 48);
static_assert(offsetof(OVO_VENDOR_INFOFRAME_DATA, frame) == 50);

// Row 57, OVO_GUID_ADAPTER_COMMAND_ESCAPE_13.
struct OVO_ADAPTER_COMMAND_ESCAPE_13_DATA {
    OVODriver_ERROR header;
    std::uint8_t command[16];
    std::uint32_t value1;
    std::uint32_t value2;
    std::uint8_t value3[8];
    std::uint32_t value4;
    // The outputs are not contiguous: value5 lies between reply1 and reply2. Copying a reply back
    // as one run from offset 60 to 76 would overwrite it. This array is also only 4-byte aligned,
    // so read a 64-bit value from it with a byte copy.
    std::uint8_t reply1[8];  // out
    std::uint32_t value5;
    std::uint8_t reply2[4];  // out
    // Fills the block from offset 76 to 88, a multiple of 8.
    std::uint8_t reserved[12];
};
static_assert(sizeof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA) == 88 && alignof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA) == 8);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, command) == 24);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, value1) == 40);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, value2) == 44);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, value3) == 48);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, value4) == 56);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, reply1) == 60);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, value5) == 68);
static_assert(offsetof(OVO_ADAPTER_COMMAND_ESCAPE_13_DATA, reply2) == 72);

// Rows 62 and 64, OVO_GUID_DRIVER_ESCAPE_52 and OVO_GUID_DRIVER_ESCAPE_54.
struct OVO_DRIVER_ESCAPE_52_DATA {
    OVODriver_ERROR header;
    std::uint32_t value1;
    std::uint32_t value2;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_52_DATA) == 32 && alignof(OVO_DRIVER_ESCAPE_52_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_52_DATA, value1) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_52_DATA, value2) == 28);

// Row 64. It has the same 32-byte size as row 62's block, but its payload is four separate bytes
// and a reserved word, so the two are not interchangeable.
struct OVO_DRIVER_ESCAPE_54_DATA {
    OVODriver_ERROR header;
    std::uint8_t bytes[4];
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_54_DATA) == 32 && alignof(OVO_DRIVER_ESCAPE_54_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_54_DATA, bytes) == 24);

// Row 69, OVO_GUID_DISPLAY_ESCAPE_64.
struct OVO_DISPLAY_ESCAPE_64_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    // A single byte widened to 32 bits, so a value from the driver lies between 0 and 255.
    std::uint32_t value;  // the driver's byte
};
static_assert(sizeof(OVO_DISPLAY_ESCAPE_64_DATA) == 32 && alignof(OVO_DISPLAY_ESCAPE_64_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_64_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_64_DATA, value) == 28);

// Row 70, OVO_GUID_DRIVER_ESCAPE_65.
struct OVO_DRIVER_ESCAPE_65_DATA {
    OVODriver_ERROR header;
    // Settings and results have separate fields. Reusing a block from a Get for a Put does not
    // send back the values just read; the three settings have to be filled in first.
    std::uint32_t setting1;  // Put
    std::uint32_t setting2;  // Put
    std::uint32_t setting3;  // Put
    std::uint32_t value1;    // Get
    std::uint32_t value2;    // Get
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_65_DATA) == 48 && alignof(OVO_DRIVER_ESCAPE_65_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_65_DATA, setting1) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_65_DATA, value1) == 36);
static_assert(offsetof(OVO_DRIVER_ESCAPE_65_DATA, value2) == 40);

// Row 71, OVO_GUID_DRIVER_ESCAPE_66.
struct OVO_DRIVER_ESCAPE_66_DATA {
    OVODriver_ERROR header;
    std::uint8_t status[4];
    std::uint32_t value1;
    std::uint32_t value2;
    // Starts at offset 36, right after the two words, and runs to 292. The reserved word after it
    // completes 296.
    std::uint8_t record[256];
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_66_DATA) == 296 && alignof(OVO_DRIVER_ESCAPE_66_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_66_DATA, status) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_66_DATA, value1) == 28);
static_assert(offsetof(OVO_DRIVER_ESCAPE_66_DATA, value2) == 32);
static_assert(offsetof(OVO_DRIVER_ESCAPE_66_DATA, record) == 36);

// Row 74, OVO_GUID_DRIVER_ESCAPE_69.
struct OVO_DRIVER_ESCAPE_69_DATA {
    OVODriver_ERROR header;
    // The fields do not follow the driver's order: the value at p4 comes last, as value3. Copying
    // twelve bytes from p4 onwards would shift the three values by one field.
    std::uint32_t value1;  // p8
    std::uint32_t value2;  // p12
    std::uint32_t value3;  // p4
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DRIVER_ESCAPE_69_DATA) == 40 && alignof(OVO_DRIVER_ESCAPE_69_DATA) == 8);
static_assert(offsetof(OVO_DRIVER_ESCAPE_69_DATA, value1) == 24);
static_assert(offsetof(OVO_DRIVER_ESCAPE_69_DATA, value2) == 28);
static_assert(offsetof(OVO_DRIVER_ESCAPE_69_DATA, value3) == 32);

// Row 76, OVO_GUID_DISPLAY_FEATURE_SET.
struct OVO_DISPLAY_FEATURE_SET_DATA {
    OVODriver_ERROR header;
    std::uint32_t value1;  // p32
    // Keeps value1 and value2 eight bytes apart, the same distance as between p32 and p40.
    std::uint32_t reserved;
    std::uint32_t value2;  // p40
    std::uint32_t reserved2;
    // The number in a feature field's name is its selector bit, not its place in the struct, so
    // the fields run 23, 4, 12, 18, 0. This one carries a single byte in a 32-bit field.
    std::uint32_t feature23;       // selector bit 23: the byte at p45
    std::uint8_t feature4[8];      // selector bit 4
    std::uint32_t displayMask;
    std::uint8_t reserved3[28];
    std::uint32_t feature12;  // selector bit 12
    std::uint32_t feature18;  // selector bit 18
    std::uint32_t reserved4;
    std::uint32_t feature0;  // selector bit 0
    // One bit for each feature field, numbered from 0. Features 4 and 12 together give 0x10 +
    // 0x1000 = 0x1010; the five named here give 0x841011. It is the last word of the block, so a
    // new feature has to go into reserved space to keep it at offset 100.
    std::uint32_t selector;
};
static_assert(sizeof(OVO_DISPLAY_FEATURE_SET_DATA) == 104 && alignof(OVO_DISPLAY_FEATURE_SET_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, value1) == 24);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, value2) == 32);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, feature23) == 40);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, feature4) == 44);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, displayMask) == 52);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, feature12) == 84);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, feature18) == 88);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, feature0) == 96);
static_assert(offsetof(OVO_DISPLAY_FEATURE_SET_DATA, selector) == 100);

// Row 77, OVO_GUID_COLOUR_MATRICES.
struct OVO_COLOUR_MATRICES_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    // Used for the single-matrix Put only. With mode 1 the matrices at the end of the block are
    // used instead.
    std::uint8_t matrix[36];   // Put with mode other than 1
    std::uint32_t value1;      // Get: the driver's byte at p16
    // The sense is inverted: a driver word of 1 gives 0 here, while 0, 2 or anything else gives 1.
    // It also separates value1 and value2, whose bytes are neighbours at p16 and p17, so those two
    // have to be moved separately.
    std::uint32_t notApplied;  // Get: 1 unless the driver's word at p56 is 1
    std::uint32_t value2;      // Get: the driver's byte at p17
    std::uint32_t mode;        // 1: the four matrices with their two values
    std::uint32_t modeValue1;
    std::uint32_t modeValue2;
    // Four matrices of 36 bytes, starting at offsets 88, 124, 160 and 196. They end at 232,
    // already a multiple of 8, so no reserved tail is needed.
    std::uint8_t matrices[4][36];
};
static_assert(sizeof(OVO_COLOUR_MATRICES_DATA) == 232 && alignof(OVO_COLOUR_MATRICES_DATA) == 8);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, displayMask) == 24);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, matrix) == 28);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, value1) == 64);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, notApplied) == 68);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, value2) == 72);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, mode) == 76);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, modeValue1) == 80);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, modeValue2) == 84);
static_assert(offsetof(OVO_COLOUR_MATRICES_DATA, matrices) == 88);

// Row 79, OVO_GUID_DISPLAY_ESCAPE_70.
struct OVO_DISPLAY_ESCAPE_70_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t value1;  // Get
    // The only value here that goes both ways: it can be read, changed and put back, whereas
    // value1 is just reported.
    std::uint32_t value2;  // Get and Put
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DISPLAY_ESCAPE_70_DATA) == 40 && alignof(OVO_DISPLAY_ESCAPE_70_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_70_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_70_DATA, value1) == 28);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_70_DATA, value2) == 32);

// Row 80, OVO_GUID_DISPLAY_ESCAPE_72.
struct OVO_DISPLAY_ESCAPE_72_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t value1;
    // Decides how much of the block counts. With a kind other than 2, don't rely on value2, value3
    // or record; value1 lies above this field and does not depend on it.
    std::uint32_t kind;  // 2: the values below are carried too
    std::uint32_t value2;
    std::uint32_t value3;
    std::uint8_t record[28];
};
static_assert(sizeof(OVO_DISPLAY_ESCAPE_72_DATA) == 72 && alignof(OVO_DISPLAY_ESCAPE_72_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, value1) == 28);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, kind) == 32);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, value2) == 36);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, value3) == 40);
static_assert(offsetof(OVO_DISPLAY_ESCAPE_72_DATA, record) == 44);

// Row 81, OVO_GUID_DISPLAY_PAIRING.
struct OVO_DISPLAY_PAIR {
    // An array element rather than a block of its own: it has no header, and its 8 bytes let four
    // of them fill offsets 24 to 56 without gaps.
    std::uint32_t displayMask;
    std::uint32_t value;
};
static_assert(sizeof(OVO_DISPLAY_PAIR) == 8);

// Two fixed arrays, each followed by its own count: the pairs themselves and the displays that
// could be paired.
struct OVO_DISPLAY_PAIRING_DATA {
    OVODriver_ERROR header;
    OVO_DISPLAY_PAIR pairs[4];
    // Must not exceed 4, the capacity of pairs. A fifth element would fall on this count and on
    // candidates[0].
    std::uint32_t pairCount;
    std::uint32_t candidates[4];  // Get: the displays that may be paired
    // Has the same limit of 4: candidates[4] would be this field.
    std::uint32_t candidateCount;
    std::uint32_t pairable;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_DISPLAY_PAIRING_DATA) == 88 && alignof(OVO_DISPLAY_PAIRING_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_PAIRING_DATA, pairs) == 24);
static_assert(offsetof(OVO_DISPLAY_PAIRING_DATA, pairCount) == 56);
static_assert(offsetof(OVO_DISPLAY_PAIRING_DATA, candidates) == 60);
static_assert(offsetof(OVO_DISPLAY_PAIRING_DATA, candidateCount) == 76);
static_assert(offsetof(OVO_DISPLAY_PAIRING_DATA, pairable) == 80);

// Row 89, OVO_GUID_DP_AUX_CHANNEL.
inline constexpr std::size_t kOvoAuxDataBytes = 16;

struct OVO_DP_AUX_CHANNEL_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    std::uint32_t address;
    // Counts bytes in data. The limit is kOvoAuxDataBytes, which matches the 16 data bytes a
    // DisplayPort AUX transaction can carry, so longer transfers have to be split over several
    // calls.
    std::uint32_t length;  // at most 16
    std::uint32_t control;
    // The constant is part of the block's layout: 40 + 16 = 56. Raising it makes the size assert
    // fail, so it can't be used to allow longer transfers.
    std::uint8_t data[kOvoAuxDataBytes];
};
static_assert(sizeof(OVO_DP_AUX_CHANNEL_DATA) == 56 && alignof(OVO_DP_AUX_CHANNEL_DATA) == 8);
static_assert(offsetof(OVO_DP_AUX_CHANNEL_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DP_AUX_CHANNEL_DATA, address) == 28);
static_assert(offsetof(OVO_DP_AUX_CHANNEL_DATA, length) == 32);
static_assert(offsetof(OVO_DP_AUX_CHANNEL_DATA, control) == 36);
static_assert(offsetof(OVO_DP_AUX_CHANNEL_DATA, data) == 40);

// Row 101, OVO_GUID_DISPLAY_POWER_FEATURE.
struct OVO_DISPLAY_POWER_FEATURE_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    // Get: 1 on, 0 off, 0xFFFFFFFF when the driver could not tell. Put: the
    // low byte is sent.
    std::uint32_t value;
    std::uint32_t reserved[2];
};
static_assert(sizeof(OVO_DISPLAY_POWER_FEATURE_DATA) == 40 && alignof(OVO_DISPLAY_POWER_FEATURE_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_POWER_FEATURE_DATA, displayMask) == 24);
// The value has three states, so compare it with 1 and 0 explicitly: a plain nonzero test would
// take 0xFFFFFFFF, the unknown state, for on. Putting that state back would send 0xFF as the low
// byte.
static_assert(offsetof(OVO_DISPLAY_POWER_FEATURE_DATA, value) == 28);

// Row 107, OVO_GUID_COLLAGE_BEZEL: the configuration block, whose paths name
// the collage's displays and whose collage record receives the bezels.
using OVO_COLLAGE_BEZEL_DATA = OVO_DISPLAY_CONFIG;

// Row 108, OVO_GUID_MONITOR_COLOUR_VALUES.
struct OVO_MONITOR_COLOUR_VALUES_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    // Look at this before using the colour values: 0 stands for "nothing reported", not for a
    // measured zero.
    std::uint32_t value1;  // Get: 0 when the monitor reports none
    std::uint32_t value2;
    std::uint32_t reserved;
};
static_assert(sizeof(OVO_MONITOR_COLOUR_VALUES_DATA) == 40 && alignof(OVO_MONITOR_COLOUR_VALUES_DATA) == 8);
static_assert(offsetof(OVO_MONITOR_COLOUR_VALUES_DATA, displayMask) == 24);
static_assert(offsetof(OVO_MONITOR_COLOUR_VALUES_DATA, value1) == 28);
static_assert(offsetof(OVO_MONITOR_COLOUR_VALUES_DATA, value2) == 32);

// Row 113, OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106.
struct OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA {
    OVODriver_ERROR header;
    std::uint32_t displayMask;
    // This and value2 are real single bytes at offsets 28 and 29, unlike the driver bytes that
    // other blocks widen to 32 bits. Writing a 32-bit word here would overwrite value2 and the
    // reserved bytes.
    std::uint8_t value1;  // Get
    std::uint8_t value2;  // Get and Put
    std::uint8_t reserved[2];
    // The three settings are for Put only, and a Get does not report them, so the caller has to
    // supply them itself.
    std::uint32_t setting1;  // Put
    std::uint32_t setting2;  // Put
    std::uint32_t setting3;  // Put
    std::uint32_t reserved2;
};
static_assert(sizeof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA) == 48 &&
              alignof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA) == 8);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, displayMask) == 24);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, value1) == 28);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, value2) == 29);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, setting1) == 32);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, setting2) == 36);
static_assert(offsetof(OVO_DISPLAY_INTERFACE_ESCAPE_106_DATA, setting3) == 40);
