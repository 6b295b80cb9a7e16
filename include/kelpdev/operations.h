// kelpdev SDK: the operation GUIDs that select a data-block operation of
// GetDeviceData and PutDeviceData, or that a structured IOVODriver method
// requires as its first argument.
//
// The service compares all 16 bytes, so callers must pass these values
// exactly. The row number is the operation's position in the service's
// catalog; sizes are the block sizes (cb) each direction accepts.
#pragma once

#include "kelpdev/com_types.h"

// row 0: package release version numbers (Get 32 bytes)
// {455EC29B-0A17-41E0-9DEE-31C3D9643D73}
constexpr GUID OVO_GUID_RELEASE_VERSION = {0x455EC29B, 0x0A17, 0x41E0, {0x9D, 0xEE, 0x31, 0xC3, 0xD9, 0x64, 0x3D, 0x73}};
// row 1: current display device name (40 bytes)
// {C7093561-EE8B-11D2-9588-00A0C956B208}
constexpr GUID OVO_GUID_CURRENT_DEVICE_NAME = {0xC7093561, 0xEE8B, 0x11D2, {0x95, 0x88, 0x00, 0xA0, 0xC9, 0x56, 0xB2, 0x08}};
// row 2: whether the driver is usable (Get 32 bytes)
// {1A11F681-1CCB-11D3-9194-0090275C8A13}
constexpr GUID OVO_GUID_DRIVER_USABLE = {0x1A11F681, 0x1CCB, 0x11D3, {0x91, 0x94, 0x00, 0x90, 0x27, 0x5C, 0x8A, 0x13}};
// row 3: adapter family code (Get 40 bytes)
// {28A83F3E-4046-480A-9CCF-4B1F20440091}
constexpr GUID OVO_GUID_ADAPTER_FAMILY = {0x28A83F3E, 0x4046, 0x480A, {0x9C, 0xCF, 0x4B, 0x1F, 0x20, 0x44, 0x00, 0x91}};
// row 4: driver version, as numbers or as text (Get 48 or 40 bytes)
// {3CD22FB0-E38C-11D2-9588-00A0C956B208}
constexpr GUID OVO_GUID_DRIVER_VERSION = {0x3CD22FB0, 0xE38C, 0x11D2, {0x95, 0x88, 0x00, 0xA0, 0xC9, 0x56, 0xB2, 0x08}};
// row 5: device masks of all displays and of categories 1 and 2 (Get 40 bytes)
// {44232C3B-4C8D-4277-A199-64E809EFD130}
constexpr GUID OVO_GUID_DISPLAY_DEVICE_MASKS = {0x44232C3B, 0x4C8D, 0x4277, {0xA1, 0x99, 0x64, 0xE8, 0x09, 0xEF, 0xD1, 0x30}};
// row 6: category (first or second display) of a display (Get 40 bytes)
// {1A11F683-1CCB-11D3-9194-0090275C8A13}
constexpr GUID OVO_GUID_DISPLAY_CATEGORY = {0x1A11F683, 0x1CCB, 0x11D3, {0x91, 0x94, 0x00, 0x90, 0x27, 0x5C, 0x8A, 0x13}};
// row 7: stored size, colour depth and refresh rate of a display (88 bytes)
// {598E6B6F-D863-41EE-9A2D-CC4A5BDD4D58}
constexpr GUID OVO_GUID_DISPLAY_STORED_MODE = {0x598E6B6F, 0xD863, 0x41EE, {0x9A, 0x2D, 0xCC, 0x4A, 0x5B, 0xDD, 0x4D, 0x58}};
// row 8: current display configuration (424 bytes)
// {5E6AFE47-6257-43A3-B6BF-51DFDF96FCD7}
constexpr GUID OVO_GUID_DISPLAY_CONFIG = {0x5E6AFE47, 0x6257, 0x43A3, {0xB6, 0xBF, 0x51, 0xDF, 0xDF, 0x96, 0xFC, 0xD7}};
// row 9: validate an arrangement with its modes (Get 304 bytes)
// {014C0B8B-8642-4DC5-AC0F-888C991A329D}
constexpr GUID OVO_GUID_VALIDATE_ARRANGEMENT = {0x014C0B8B, 0x8642, 0x4DC5, {0xAC, 0x0F, 0x88, 0x8C, 0x99, 0x1A, 0x32, 0x9D}};
// row 10: supported arrangements (Get 189600 bytes)
// {196FA5A2-45ED-11D4-B561-00A0C92E6848}
constexpr GUID OVO_GUID_SUPPORTED_ARRANGEMENTS = {0x196FA5A2, 0x45ED, 0x11D4, {0xB5, 0x61, 0x00, 0xA0, 0xC9, 0x2E, 0x68, 0x48}};
// row 11: mode list of an arrangement; set an arrangement (Get 20072, or any other of at least 20464; Put 20072 bytes)
// {EC111B17-95D6-48FF-84E8-DF17BCD9D8A7}
constexpr GUID OVO_GUID_ARRANGEMENT_MODE_TABLE = {0xEC111B17, 0x95D6, 0x48FF, {0x84, 0xE8, 0xDF, 0x17, 0xBC, 0xD9, 0xD8, 0xA7}};
// row 12: native panel size and centring offsets (Get 64 bytes)
// {E148F169-BE11-4C64-988C-E837E8920631}
constexpr GUID OVO_GUID_PANEL_CENTRING = {0xE148F169, 0xBE11, 0x4C64, {0x98, 0x8C, 0xE8, 0x37, 0xE8, 0x92, 0x06, 0x31}};
// row 13: refresh rates offered; stored refresh rate (72 bytes)
// {69D495C5-6069-4B75-9688-400DA3EE7AE3}
constexpr GUID OVO_GUID_REFRESH_RATES = {0x69D495C5, 0x6069, 0x4B75, {0x96, 0x88, 0x40, 0x0D, 0xA3, 0xEE, 0x7A, 0xE3}};
// row 14: scaling of a display (40 or 144 bytes)
// {0BBD4BC1-B805-11D5-B075-000347681B06}
constexpr GUID OVO_GUID_DISPLAY_SCALING = {0x0BBD4BC1, 0xB805, 0x11D5, {0xB0, 0x75, 0x00, 0x03, 0x47, 0x68, 0x1B, 0x06}};
// row 15: hotkey display-change marker (32 bytes)
// {105E4D36-A3D9-4067-89F8-F1C253091993}
constexpr GUID OVO_GUID_ACPI_HOTKEY_DISPLAY_CHANGED = {0x105E4D36, 0xA3D9, 0x4067, {0x89, 0xF8, 0xF1, 0xC2, 0x53, 0x09, 0x19, 0x93}};
// row 16: displays chosen for the next switch (48 bytes)
// {E75D0A77-CB22-439C-91B1-F27AA61DF1CF}
constexpr GUID OVO_GUID_NEXT_DISPLAYS = {0xE75D0A77, 0xCB22, 0x439C, {0x91, 0xB1, 0xF2, 0x7A, 0xA6, 0x1D, 0xF1, 0xCF}};
// row 17: monitor EDID data block read (Get 296 bytes)
// {3CD22FBB-E38C-11D2-9588-00A0C956B208}
constexpr GUID OVO_GUID_MONITOR_DATA_BLOCK = {0x3CD22FBB, 0xE38C, 0x11D2, {0x95, 0x88, 0x00, 0xA0, 0xC9, 0x56, 0xB2, 0x08}};
// row 18: gamma ramp (1568 bytes)
// {3CD22FB2-E38C-11D2-9588-00A0C956B208}
constexpr GUID OVO_GUID_GAMMA_RAMP = {0x3CD22FB2, 0xE38C, 0x11D2, {0x95, 0x88, 0x00, 0xA0, 0xC9, 0x56, 0xB2, 0x08}};
// row 19: driver values of escape 30 (56 bytes)
// {2D5D9042-8E0A-11D3-A7BF-00A0C9AD55AF}
constexpr GUID OVO_GUID_DRIVER_ESCAPE_30 = {0x2D5D9042, 0x8E0A, 0x11D3, {0xA7, 0xBF, 0x00, 0xA0, 0xC9, 0xAD, 0x55, 0xAF}};
// row 20: rotation of one display (40 bytes)
// {3F0D2E85-FBD5-11D2-9C98-0090275C8A13}
constexpr GUID OVO_GUID_DISPLAY_ROTATION = {0x3F0D2E85, 0xFBD5, 0x11D2, {0x9C, 0x98, 0x00, 0x90, 0x27, 0x5C, 0x8A, 0x13}};
// row 21: rotation switched on or off (32 bytes)
// {FB9F312C-D7BF-40EA-80F9-F483A1C9DA22}
constexpr GUID OVO_GUID_ROTATION_SWITCH = {0xFB9F312C, 0xD7BF, 0x40EA, {0x80, 0xF9, 0xF4, 0x83, 0xA1, 0xC9, 0xDA, 0x22}};
// row 22: rotation policy of a display (40 bytes)
// {8920DA72-B083-47C7-AAA9-E2C759582F8B}
constexpr GUID OVO_GUID_ROTATION_POLICY = {0x8920DA72, 0xB083, 0x47C7, {0xAA, 0xA9, 0xE2, 0xC7, 0x59, 0x58, 0x2F, 0x8B}};
// row 23: OpenGL driver options (88 bytes)
// {698A0CF0-110D-4478-A032-9487AAD2DCC9}
constexpr GUID OVO_GUID_OPENGL_SETTINGS = {0x698A0CF0, 0x110D, 0x4478, {0xA0, 0x32, 0x94, 0x87, 0xAA, 0xD2, 0xDC, 0xC9}};
// row 24: power source (line or battery) (Get 32 bytes)
// {79643B2E-1A67-493E-960D-125AEA791F36}
constexpr GUID OVO_GUID_POWER_SOURCE = {0x79643B2E, 0x1A67, 0x493E, {0x96, 0x0D, 0x12, 0x5A, 0xEA, 0x79, 0x1F, 0x36}};
// row 25: graphics power-saving settings per power source (208 bytes)
// {B6523540-4D2B-404E-94A9-4095AB24A3B0}
constexpr GUID OVO_GUID_POWER_SAVING_SETTINGS = {0xB6523540, 0x4D2B, 0x404E, {0x94, 0xA9, 0x40, 0x95, 0xAB, 0x24, 0xA3, 0xB0}};
// row 26: driver switch of escape 26 (Put 32 bytes)
// {632149ED-A911-4DE9-8ABE-2E5D89A24F50}
constexpr GUID OVO_GUID_DRIVER_SWITCH_ESCAPE_26 = {0x632149ED, 0xA911, 0x4DE9, {0x8A, 0xBE, 0x2E, 0x5D, 0x89, 0xA2, 0x4F, 0x50}};
// row 27: graphics memory sizes (Get 40 bytes)
// {4124CBBE-6437-44F0-9F14-FF375AAFF166}
constexpr GUID OVO_GUID_GRAPHICS_MEMORY = {0x4124CBBE, 0x6437, 0x44F0, {0x9F, 0x14, 0xFF, 0x37, 0x5A, 0xAF, 0xF1, 0x66}};
// row 28: monitor DDC/CI and I2C transaction (184 bytes)
// {1B9FD916-DA16-4A51-AFBE-8FA712FBB5CE}
constexpr GUID OVO_GUID_MONITOR_I2C_TRANSACTION = {0x1B9FD916, 0xDA16, 0x4A51, {0xAF, 0xBE, 0x8F, 0xA7, 0x12, 0xFB, 0xB5, 0xCE}};
// row 29: capability bit of the driver capability record (Get 32 bytes)
// {CD9E5649-3B06-4B81-801D-0C45DDAD7D6C}
constexpr GUID OVO_GUID_DRIVER_CAPABILITY_BIT = {0xCD9E5649, 0x3B06, 0x4B81, {0x80, 0x1D, 0x0C, 0x45, 0xDD, 0xAD, 0x7D, 0x6C}};
// row 30: default persistence setting (Get 32 bytes)
// {99EDE439-9FE8-46F6-8345-686AD45098E7}
constexpr GUID OVO_GUID_DEFAULT_PERSISTENCE = {0x99EDE439, 0x9FE8, 0x46F6, {0x83, 0x45, 0x68, 0x6A, 0xD4, 0x50, 0x98, 0xE7}};
// row 31: driver setting of escape 14 (Put 40 bytes)
// {174D202F-9DAE-4E88-A3E2-0427517362C7}
constexpr GUID OVO_GUID_DRIVER_ESCAPE_14 = {0x174D202F, 0x9DAE, 0x4E88, {0xA3, 0xE2, 0x04, 0x27, 0x51, 0x73, 0x62, 0xC7}};
// row 32: TV picture properties (176 bytes)
// {2C26F588-B60F-4265-9EAA-13DB8CCE0222}
constexpr GUID OVO_GUID_TV_PICTURE_PROPERTIES = {0x2C26F588, 0xB60F, 0x4265, {0x9E, 0xAA, 0x13, 0xDB, 0x8C, 0xCE, 0x02, 0x22}};
// row 33: TV settings (not supported) (312 bytes)
// {8ACC53AC-92CB-4315-BAE0-ED0F12AE8AF5}
constexpr GUID OVO_GUID_TV_SETTINGS_UNSUPPORTED = {0x8ACC53AC, 0x92CB, 0x4315, {0xBA, 0xE0, 0xED, 0x0F, 0x12, 0xAE, 0x8A, 0xF5}};
// row 34: TV standard and format (360 bytes)
// {A2781BE5-9231-4461-BBEC-097CA0C9E19C}
constexpr GUID OVO_GUID_TV_STANDARD = {0xA2781BE5, 0x9231, 0x4461, {0xBB, 0xEC, 0x09, 0x7C, 0xA0, 0xC9, 0xE1, 0x9C}};
// row 35: TV format list (not supported) (Get 1632 bytes)
// {13E3288B-7E98-4380-8AAC-0D854DBB59DE}
constexpr GUID OVO_GUID_TV_FORMATS_UNSUPPORTED = {0x13E3288B, 0x7E98, 0x4380, {0x8A, 0xAC, 0x0D, 0x85, 0x4D, 0xBB, 0x59, 0xDE}};
// row 36: resynchronise stored display sizes and flags (Put 32 bytes)
// {AF886AB8-EBA3-450B-8926-2104F56B5A8C}
constexpr GUID OVO_GUID_SYNC_DISPLAY_SETTINGS = {0xAF886AB8, 0xEBA3, 0x450B, {0x89, 0x26, 0x21, 0x04, 0xF5, 0x6B, 0x5A, 0x8C}};
// row 37: mode list (Get 20048 bytes)
// {AA8B8D96-2C90-4CAC-8E5B-E17E1C078EBF}
constexpr GUID OVO_GUID_MODE_LIST = {0xAA8B8D96, 0x2C90, 0x4CAC, {0x8E, 0x5B, 0xE1, 0x7E, 0x1C, 0x07, 0x8E, 0xBF}};
// row 38: adapter-wide GUID-addressed driver query (Get 104 bytes)
// {E67B70FC-504E-406B-9073-7617EF0D4D36}
constexpr GUID OVO_GUID_ADAPTER_QUERY_ESCAPE_13 = {0xE67B70FC, 0x504E, 0x406B, {0x90, 0x73, 0x76, 0x17, 0xEF, 0x0D, 0x4D, 0x36}};
// row 39: built-in panel state; forced panel mode re-set (96 bytes)
// {74EB2103-161E-47A9-A7BD-CE53B9FD6F02}
constexpr GUID OVO_GUID_PANEL_STATE = {0x74EB2103, 0x161E, 0x47A9, {0xA7, 0xBD, 0xCE, 0x53, 0xB9, 0xFD, 0x6F, 0x02}};
// row 40: driver status and setting of escape 63 (40 bytes)
// {B2F18520-3CD8-4D3E-8AC6-DED318050FE9}
constexpr GUID OVO_GUID_DRIVER_ESCAPE_63 = {0xB2F18520, 0x3CD8, 0x4D3E, {0x8A, 0xC6, 0xDE, 0xD3, 0x18, 0x05, 0x0F, 0xE9}};
// row 41: validate and advise a display configuration (Get 880 bytes)
// {E0450AFC-0C0D-48C2-81DC-C16A5F4E125C}
constexpr GUID OVO_GUID_VALIDATE_ADVISE_CONFIG = {0xE0450AFC, 0x0C0D, 0x48C2, {0x81, 0xDC, 0xC1, 0x6A, 0x5F, 0x4E, 0x12, 0x5C}};
// row 42: pending switch to a single display (32 bytes)
// {CFD9169B-A99F-4E3C-B342-797671FE97A3}
constexpr GUID OVO_GUID_SWITCH_TO_SINGLE_DISPLAY = {0xCFD9169B, 0xA99F, 0x4E3C, {0xB3, 0x42, 0x79, 0x76, 0x71, 0xFE, 0x97, 0xA3}};
// row 43: driver value of escape 40 (Get 32 bytes)
// {0E3AAC90-5FD1-4DDA-A218-4F32A35A7B5E}
constexpr GUID OVO_GUID_DRIVER_ESCAPE_40 = {0x0E3AAC90, 0x5FD1, 0x4DDA, {0xA2, 0x18, 0x4F, 0x32, 0xA3, 0x5A, 0x7B, 0x5E}};
// row 44: display capability query (Get 72 bytes)
// {3542AE69-C6B5-4372-8DD6-A9565F1CEE62}
constexpr GUID OVO_GUID_DISPLAY_CAPABILITIES = {0x3542AE69, 0xC6B5, 0x4372, {0x8D, 0xD6, 0xA9, 0x56, 0x5F, 0x1C, 0xEE, 0x62}};
// row 45: colour capability words (Get 48 bytes)
// {AF2221EF-90FA-4F98-A55B-9A744BD2B21D}
constexpr GUID OVO_GUID_COLOUR_CAPABILITIES = {0xAF2221EF, 0x90FA, 0x4F98, {0xA5, 0x5B, 0x9A, 0x74, 0x4B, 0xD2, 0xB2, 0x1D}};
// row 46: rotation of all displays at once (88 bytes)
// {D498861B-BE6C-444F-95C7-2D8469CA55DF}
constexpr GUID OVO_GUID_ALL_DISPLAYS_ROTATION = {0xD498861B, 0xBE6C, 0x444F, {0x95, 0xC7, 0x2D, 0x84, 0x69, 0xCA, 0x55, 0xDF}};
// row 47: per-display colour data (96 bytes)
// {9E47675F-7493-4636-9308-22B02738DA0B}
constexpr GUID OVO_GUID_DISPLAY_COLOUR_DATA = {0x9E47675F, 0x7493, 0x4636, {0x93, 0x08, 0x22, 0xB0, 0x27, 0x38, 0xDA, 0x0B}};
// row 48: driver text setting of escape 44 (Put 288 bytes)
// {5A2EB609-C1CF-4039-ADD7-1DAA94C153E2}
constexpr GUID OVO_GUID_DRIVER_STRING_ESCAPE_44 = {0x5A2EB609, 0xC1CF, 0x4039, {0xAD, 0xD7, 0x1D, 0xAA, 0x94, 0xC1, 0x53, 0xE2}};
// row 49: arrangement proposed by the driver (Get 472 bytes)
// {5D176783-CAFF-4881-8ADE-932FBCA73F78}
constexpr GUID OVO_GUID_PROPOSED_ARRANGEMENT = {0x5D176783, 0xCAFF, 0x4881, {0x8A, 0xDE, 0x93, 0x2F, 0xBC, 0xA7, 0x3F, 0x78}};
// row 50: arrangement proposed for one display (Get 472 bytes)
// {96F2CF65-F35D-460C-AB1C-11ABF93A8C1C}
constexpr GUID OVO_GUID_PROPOSED_DISPLAY_ARRANGEMENT = {0x96F2CF65, 0xF35D, 0x460C, {0xAB, 0x1C, 0x11, 0xAB, 0xF9, 0x3A, 0x8C, 0x1C}};
// row 51: display-device mask and UID translation (Get 32 bytes)
// {7627DB20-52D8-421F-A968-2153997D3B80}
constexpr GUID OVO_GUID_DISPLAY_UID_LOOKUP = {0x7627DB20, 0x52D8, 0x421F, {0xA9, 0x68, 0x21, 0x53, 0x99, 0x7D, 0x3B, 0x80}};
// row 52: boot event (56 bytes)
// {B657AAF8-E929-4314-97E9-A6AF42788D7D}
constexpr GUID OVO_GUID_BOOT_EVENT = {0xB657AAF8, 0xE929, 0x4314, {0x97, 0xE9, 0xA6, 0xAF, 0x42, 0x78, 0x8D, 0x7D}};
// row 53: persistence disabled by the SDK (32 bytes)
// {6B0388BF-F891-4967-91EE-7452B7EACAC6}
constexpr GUID OVO_GUID_PERSISTENCE_DISABLE_BY_SDK = {0x6B0388BF, 0xF891, 0x4967, {0x91, 0xEE, 0x74, 0x52, 0xB7, 0xEA, 0xCA, 0xC6}};
// row 54: TMM active state (Get 32 bytes)
// {587751F2-ABCB-4665-B6CF-6F502C7638E0}
constexpr GUID OVO_GUID_TMM_ACTIVE = {0x587751F2, 0xABCB, 0x4665, {0xB6, 0xCF, 0x6F, 0x50, 0x2C, 0x76, 0x38, 0xE0}};
// row 55: vendor InfoFrame (88 bytes)
// {CAAE1971-D88C-4DCA-BFFF-D306BC274D33}
constexpr GUID OVO_GUID_VENDOR_INFOFRAME = {0xCAAE1971, 0xD88C, 0x4DCA, {0xBF, 0xFF, 0xD3, 0x06, 0xBC, 0x27, 0x4D, 0x33}};
// row 56: driver's completion of a proposed arrangement (Get 472 bytes)
// {A18A1BFD-FC51-4AD0-847D-DDA765013AD2}
constexpr GUID OVO_GUID_COMPLETE_PROPOSED_ARRANGEMENT = {0xA18A1BFD, 0xFC51, 0x4AD0, {0x84, 0x7D, 0xDD, 0xA7, 0x65, 0x01, 0x3A, 0xD2}};
// row 57: adapter-wide GUID-addressed driver command (Put 88 bytes)
// {203792E4-1CA9-4001-BA8A-22FFAB5858F9}
constexpr GUID OVO_GUID_ADAPTER_COMMAND_ESCAPE_13 = {0x203792E4, 0x1CA9, 0x4001, {0xBA, 0x8A, 0x22, 0xFF, 0xAB, 0x58, 0x58, 0xF9}};
// row 58: feature test control word (48 bytes)
// {8A7A4D55-0602-4A4F-B6B2-5381811995DF}
constexpr GUID OVO_GUID_FEATURE_TEST_CONTROL = {0x8A7A4D55, 0x0602, 0x4A4F, {0xB6, 0xB2, 0x53, 0x81, 0x81, 0x19, 0x95, 0xDF}};
// row 59: driver value of escape 48 (Get 32 bytes)
// {FE11FB99-C6B5-45BD-A625-ACE4A3BD808B}
constexpr GUID OVO_GUID_DRIVER_ESCAPE_48 = {0xFE11FB99, 0xC6B5, 0x45BD, {0xA6, 0x25, 0xAC, 0xE4, 0xA3, 0xBD, 0x80, 0x8B}};
// row 60: named driver parameter value (560 bytes)
// {D9D3D3D8-1F85-43F2-B961-2DFAB0C03226}
constexpr GUID OVO_GUID_DRIVER_PARAMETER = {0xD9D3D3D8, 0x1F85, 0x43F2, {0xB9, 0x61, 0x2D, 0xFA, 0xB0, 0xC0, 0x32, 0x26}};
// row 61: driver command of escape 53 (Put any size)
// {6349DDB3-D436-411D-AE23-1C7E5306B09B}
constexpr GUID OVO_GUID_DRIVER_COMMAND_ESCAPE_53 = {0x6349DDB3, 0xD436, 0x411D, {0xAE, 0x23, 0x1C, 0x7E, 0x53, 0x06, 0xB0, 0x9B}};
// row 62: driver values of escape 52 (Get 32 bytes)
// {77B3A0CE-EF6A-4000-9275-4B702DBEED23}
constexpr GUID OVO_GUID_DRIVER_ESCAPE_52 = {0x77B3A0CE, 0xEF6A, 0x4000, {0x92, 0x75, 0x4B, 0x70, 0x2D, 0xBE, 0xED, 0x23}};
// row 63: fake display switches (Get 32 bytes)
// {D5F9CBB2-EB88-444A-96D5-8013DB8918A2}
constexpr GUID OVO_GUID_FAKE_DISPLAYS = {0xD5F9CBB2, 0xEB88, 0x444A, {0x96, 0xD5, 0x80, 0x13, 0xDB, 0x89, 0x18, 0xA2}};
// row 64: driver bytes of escape 54 (Get 32 bytes)
// {3056265E-137F-4A86-B80D-301978A68411}
constexpr GUID OVO_GUID_DRIVER_ESCAPE_54 = {0x3056265E, 0x137F, 0x4A86, {0xB8, 0x0D, 0x30, 0x19, 0x78, 0xA6, 0x84, 0x11}};
// row 65: custom-mode list of a display (28040 bytes)
// {DF95D261-87D0-425E-B7EC-D68F0D4759A5}
constexpr GUID OVO_GUID_CUSTOM_MODE_LIST = {0xDF95D261, 0x87D0, 0x425E, {0xB7, 0xEC, 0xD6, 0x8F, 0x0D, 0x47, 0x59, 0xA5}};
// row 66: add a custom mode (Put 120 bytes)
// {20F24146-2C80-4904-824D-05DFD5D85BF0}
constexpr GUID OVO_GUID_ADD_CUSTOM_MODE = {0x20F24146, 0x2C80, 0x4904, {0x82, 0x4D, 0x05, 0xDF, 0xD5, 0xD8, 0x5B, 0xF0}};
// row 67: detailed timing for a basic mode (Get 120 bytes)
// {6353717F-683D-4D35-A6FF-B576E63ECEDC}
constexpr GUID OVO_GUID_CUSTOM_MODE_TIMING = {0x6353717F, 0x683D, 0x4D35, {0xA6, 0xFF, 0xB5, 0x76, 0xE6, 0x3E, 0xCE, 0xDC}};
// row 68: media (video) settings (544 bytes)
// {84FA8F92-FB77-4D1F-B35C-238906F28095}
constexpr GUID OVO_GUID_MEDIA_SETTINGS = {0x84FA8F92, 0xFB77, 0x4D1F, {0xB3, 0x5C, 0x23, 0x89, 0x06, 0xF2, 0x80, 0x95}};
// row 69: per-display driver byte of escape 64 (Get 32 bytes)
// {AD0C9261-651D-42FD-80E3-24A658427B7D}
constexpr GUID OVO_GUID_DISPLAY_ESCAPE_64 = {0xAD0C9261, 0x651D, 0x42FD, {0x80, 0xE3, 0x24, 0xA6, 0x58, 0x42, 0x7B, 0x7D}};
// row 70: driver values of escape 65 (48 bytes)
// {545CDA10-51AB-47B7-A4D4-68AF766E70E4}
constexpr GUID OVO_GUID_DRIVER_ESCAPE_65 = {0x545CDA10, 0x51AB, 0x47B7, {0xA4, 0xD4, 0x68, 0xAF, 0x76, 0x6E, 0x70, 0xE4}};
// row 71: driver record of escape 66 (Get 296 bytes)
// {5BBBF454-1FA7-45AC-83B5-2AC2AA7EEB29}
constexpr GUID OVO_GUID_DRIVER_ESCAPE_66 = {0x5BBBF454, 0x1FA7, 0x45AC, {0x83, 0xB5, 0x2A, 0xC2, 0xAA, 0x7E, 0xEB, 0x29}};
// row 72: three driver scaling values of a display (56 bytes)
// {698D5CF0-8307-4ED3-BC43-03631AD62C40}
constexpr GUID OVO_GUID_DRIVER_SCALING_VALUES = {0x698D5CF0, 0x8307, 0x4ED3, {0xBC, 0x43, 0x03, 0x63, 0x1A, 0xD6, 0x2C, 0x40}};
// row 73: named driver parameter data (2600 bytes)
// {19E75859-C7BB-4C13-85C1-33D041C04157}
constexpr GUID OVO_GUID_DRIVER_PARAMETER_BLOB = {0x19E75859, 0xC7BB, 0x4C13, {0x85, 0xC1, 0x33, 0xD0, 0x41, 0xC0, 0x41, 0x57}};
// row 74: driver values of escape 69 (Get 40 bytes)
// {77F33EA5-84BD-47D9-AF47-7BE4A560D513}
constexpr GUID OVO_GUID_DRIVER_ESCAPE_69 = {0x77F33EA5, 0x84BD, 0x47D9, {0xAF, 0x47, 0x7B, 0xE4, 0xA5, 0x60, 0xD5, 0x13}};
// row 75: mode list of up to four displays (Get 20056 or 20072 bytes)
// {72619B0A-DCC6-4568-819D-9502EA73607D}
constexpr GUID OVO_GUID_MULTI_DISPLAY_MODE_LIST = {0x72619B0A, 0xDCC6, 0x4568, {0x81, 0x9D, 0x95, 0x02, 0xEA, 0x73, 0x60, 0x7D}};
// row 76: display feature set (104 bytes)
// {E8AE067B-A00F-4E34-BC18-15836474722D}
constexpr GUID OVO_GUID_DISPLAY_FEATURE_SET = {0xE8AE067B, 0xA00F, 0x4E34, {0xBC, 0x18, 0x15, 0x83, 0x64, 0x74, 0x72, 0x2D}};
// row 77: colour matrices of a display (232 bytes)
// {CDB22E00-DA2D-4B13-BDF6-58AE2405B9C3}
constexpr GUID OVO_GUID_COLOUR_MATRICES = {0xCDB22E00, 0xDA2D, 0x4B13, {0xBD, 0xF6, 0x58, 0xAE, 0x24, 0x05, 0xB9, 0xC3}};
// row 78: 3D rendering settings (72 bytes)
// {D587D7CD-27C7-44E3-B3E3-CE6EE0323AEA}
constexpr GUID OVO_GUID_SETTINGS_3D = {0xD587D7CD, 0x27C7, 0x44E3, {0xB3, 0xE3, 0xCE, 0x6E, 0xE0, 0x32, 0x3A, 0xEA}};
// row 79: per-display driver values of escape 70 (40 bytes)
// {D84F79B6-433D-4813-A837-E73AF2AB6D49}
constexpr GUID OVO_GUID_DISPLAY_ESCAPE_70 = {0xD84F79B6, 0x433D, 0x4813, {0xA8, 0x37, 0xE7, 0x3A, 0xF2, 0xAB, 0x6D, 0x49}};
// row 80: per-display driver record of escape 72 (72 bytes)
// {90F1F6FB-016F-4B13-B315-338B67D16615}
constexpr GUID OVO_GUID_DISPLAY_ESCAPE_72 = {0x90F1F6FB, 0x016F, 0x4B13, {0xB3, 0x15, 0x33, 0x8B, 0x67, 0xD1, 0x66, 0x15}};
// row 81: display pairing list (88 bytes)
// {F6AF7C2E-D544-4CBE-A7F4-DD87F7FDDC2E}
constexpr GUID OVO_GUID_DISPLAY_PAIRING = {0xF6AF7C2E, 0xD544, 0x4CBE, {0xA7, 0xF4, 0xDD, 0x87, 0xF7, 0xFD, 0xDC, 0x2E}};
// row 82: adapter type (Get 32 bytes)
// {0731163E-C1F9-4D47-8994-5AECBAC0C43C}
constexpr GUID OVO_GUID_ADAPTER_TYPE = {0x0731163E, 0xC1F9, 0x4D47, {0x89, 0x94, 0x5A, 0xEC, 0xBA, 0xC0, 0xC4, 0x3C}};
// row 83: display device names (Get 2624 bytes)
// {56BFACE0-49AC-4359-A170-7445CF7B186E}
constexpr GUID OVO_GUID_DISPLAY_DEVICE_LIST = {0x56BFACE0, 0x49AC, 0x4359, {0xA1, 0x70, 0x74, 0x45, 0xCF, 0x7B, 0x18, 0x6E}};
// row 84: configuration kept for the other adapter (424 bytes)
// {D8CE92CC-872C-445E-8F21-8934A1C6EA87}
constexpr GUID OVO_GUID_OTHER_ADAPTER_CONFIG = {0xD8CE92CC, 0x872C, 0x445E, {0x8F, 0x21, 0x89, 0x34, 0xA1, 0xC6, 0xEA, 0x87}};
// row 85: write the configuration kept for the other adapter (Put 424 bytes)
// {CC3B6463-FC76-49B4-A580-E3E239570DA3}
constexpr GUID OVO_GUID_WRITE_OTHER_ADAPTER_CONFIG = {0xCC3B6463, 0xFC76, 0x49B4, {0xA5, 0x80, 0xE3, 0xE2, 0x39, 0x57, 0x0D, 0xA3}};
// row 86: adapter name (Get 552 bytes)
// {3DD087CC-6AD6-475D-9989-70126FCD85A8}
constexpr GUID OVO_GUID_ADAPTER_NAME = {0x3DD087CC, 0x6AD6, 0x475D, {0x99, 0x89, 0x70, 0x12, 0x6F, 0xCD, 0x85, 0xA8}};
// row 87: save, get, rename or delete a profile (2624 bytes)
// {1DE9A2F1-368E-4247-AFBC-8193540C12B3}
constexpr GUID OVO_GUID_PROFILE = {0x1DE9A2F1, 0x368E, 0x4247, {0xAF, 0xBC, 0x81, 0x93, 0x54, 0x0C, 0x12, 0xB3}};
// row 88: profile name lists (reserved for GetProfileList)
// {20566CFA-F710-4143-836D-ADEA96819463}
constexpr GUID OVO_GUID_PROFILE_LIST = {0x20566CFA, 0xF710, 0x4143, {0x83, 0x6D, 0xAD, 0xEA, 0x96, 0x81, 0x94, 0x63}};
// row 89: DisplayPort auxiliary channel (56 bytes)
// {A71AD76C-E97B-4129-8F93-CD2156BD7683}
constexpr GUID OVO_GUID_DP_AUX_CHANNEL = {0xA71AD76C, 0xE97B, 0x4129, {0x8F, 0x93, 0xCD, 0x21, 0x56, 0xBD, 0x76, 0x83}};
// row 90: driver power option (56 bytes)
// {8022BD87-09E1-44BF-99D2-0F08B8851A4D}
constexpr GUID OVO_GUID_DRIVER_POWER_OPTION = {0x8022BD87, 0x09E1, 0x44BF, {0x99, 0xD2, 0x0F, 0x08, 0xB8, 0x85, 0x1A, 0x4D}};
// row 91: 3D modes of a display (Get 600 bytes)
// {197A492C-C25D-4BB7-B96C-1DB9FC6EC078}
constexpr GUID OVO_GUID_S3D_MODES = {0x197A492C, 0xC25D, 0x4BB7, {0xB9, 0x6C, 0x1D, 0xB9, 0xFC, 0x6E, 0xC0, 0x78}};
// row 92: switch 3D on or off (Put 64 bytes)
// {9D0ACB99-3186-4DCF-A831-08AF7952BCDD}
constexpr GUID OVO_GUID_S3D_SWITCH = {0x9D0ACB99, 0x3186, 0x4DCF, {0xA8, 0x31, 0x08, 0xAF, 0x79, 0x52, 0xBC, 0xDD}};
// row 93: driver switch of escape 93 (Put 32 bytes)
// {2E386954-A8F3-4AF0-BAF1-C8D51DDAEB10}
constexpr GUID OVO_GUID_DRIVER_SWITCH_ESCAPE_93 = {0x2E386954, 0xA8F3, 0x4AF0, {0xBA, 0xF1, 0xC8, 0xD5, 0x1D, 0xDA, 0xEB, 0x10}};
// row 94: graphics switch state (Get 40 bytes)
// {92B12323-ACCF-4D3A-8EE1-DABAAB6C948F}
constexpr GUID OVO_GUID_GPU_SWITCH_STATE = {0x92B12323, 0xACCF, 0x4D3A, {0x8E, 0xE1, 0xDA, 0xBA, 0xAB, 0x6C, 0x94, 0x8F}};
// row 95: current configuration as a topology (reserved for GetCurrentSystemConfig)
// {4D17AF7A-2746-4875-B15A-9EC2B11864F5}
constexpr GUID OVO_GUID_CURRENT_SYSTEM_CONFIG = {0x4D17AF7A, 0x2746, 0x4875, {0xB1, 0x5A, 0x9E, 0xC2, 0xB1, 0x18, 0x64, 0xF5}};
// row 96: mode enumeration (reserved for GetModeEnumArgs)
// {9013CCCF-B785-4D73-AD28-EF3737938FED}
constexpr GUID OVO_GUID_MODE_ENUM = {0x9013CCCF, 0xB785, 0x4D73, {0xAD, 0x28, 0xEF, 0x37, 0x37, 0x93, 0x8F, 0xED}};
// row 97: validate or advise a topology (reserved for ValidateOrAdviseCfgModeArgs)
// {721328D6-03E8-48CF-9570-0278707CF035}
constexpr GUID OVO_GUID_VALIDATE_OR_ADVISE_CFG_MODE = {0x721328D6, 0x03E8, 0x48CF, {0x95, 0x70, 0x02, 0x78, 0x70, 0x7C, 0xF0, 0x35}};
// row 98: optimal mode (reserved for GetOptimalMode)
// {9B082950-82D7-431B-AD64-ABD1B3DD796E}
constexpr GUID OVO_GUID_OPTIMAL_MODE = {0x9B082950, 0x82D7, 0x431B, {0xAD, 0x64, 0xAB, 0xD1, 0xB3, 0xDD, 0x79, 0x6E}};
// row 99: colour-gamut and enhancement matrices (88 bytes)
// {6AC71A07-8E61-49B6-9798-CD6625B54828}
constexpr GUID OVO_GUID_COLOUR_GAMUT = {0x6AC71A07, 0x8E61, 0x49B6, {0x97, 0x98, 0xCD, 0x66, 0x25, 0xB5, 0x48, 0x28}};
// row 100: driver byte of escape 95 (Put 32 bytes)
// {114DCCE9-F396-46CB-9D82-7614D0909074}
constexpr GUID OVO_GUID_DRIVER_ESCAPE_95 = {0x114DCCE9, 0xF396, 0x46CB, {0x9D, 0x82, 0x76, 0x14, 0xD0, 0x90, 0x90, 0x74}};
// row 101: display power feature (40 bytes)
// {7E86FBA8-7B49-4FA6-9E74-7A7C1F0E6AB9}
constexpr GUID OVO_GUID_DISPLAY_POWER_FEATURE = {0x7E86FBA8, 0x7B49, 0x4FA6, {0x9E, 0x74, 0x7A, 0x7C, 0x1F, 0x0E, 0x6A, 0xB9}};
// row 102: DisplayPort topology (reserved for GetCompleteDPTopology, GetLeafDeviceNames, SetDPTopology)
// {A26D26B7-F61C-4A94-98E2-C2292FCDDEDC}
constexpr GUID OVO_GUID_DP_TOPOLOGY = {0xA26D26B7, 0xF61C, 0x4A94, {0x98, 0xE2, 0xC2, 0x29, 0x2F, 0xCD, 0xDE, 0xDC}};
// row 103: graphics API versions (reserved for GetSystemVersionsInfo)
// {A0AAAE6B-0EFA-448A-9DFD-3137EC35B318}
constexpr GUID OVO_GUID_SYSTEM_VERSIONS = {0xA0AAAE6B, 0x0EFA, 0x448A, {0x9D, 0xFD, 0x31, 0x37, 0xEC, 0x35, 0xB3, 0x18}};
// row 104: audio without video (64 bytes)
// {35C1D3DB-F3C4-42A3-A831-8921F41C9425}
constexpr GUID OVO_GUID_AUDIO_WITHOUT_VIDEO = {0x35C1D3DB, 0xF3C4, 0x42A3, {0xA8, 0x31, 0x89, 0x21, 0xF4, 0x1C, 0x94, 0x25}};
// row 105: rotation capabilities (Get 144 bytes)
// {D5A60283-93BC-4870-BC1E-FBA47E426C33}
constexpr GUID OVO_GUID_ROTATION_CAPS = {0xD5A60283, 0x93BC, 0x4870, {0xBC, 0x1E, 0xFB, 0xA4, 0x7E, 0x42, 0x6C, 0x33}};
// row 106: connected-standby platform (Get 32 bytes)
// {7F093C5C-B883-4714-BDEA-03A7C4097D30}
constexpr GUID OVO_GUID_CONNECTED_STANDBY = {0x7F093C5C, 0xB883, 0x4714, {0xBD, 0xEA, 0x03, 0xA7, 0xC4, 0x09, 0x7D, 0x30}};
// row 107: collage bezel query (Get 424 bytes)
// {A7A74C49-D346-463D-94BB-102B2F3092D6}
constexpr GUID OVO_GUID_COLLAGE_BEZEL = {0xA7A74C49, 0xD346, 0x463D, {0x94, 0xBB, 0x10, 0x2B, 0x2F, 0x30, 0x92, 0xD6}};
// row 108: monitor colour values (colour escape, selector 3) (40 bytes)
// {38288A2B-46C7-4DC6-8CA1-33A501DC4BB9}
constexpr GUID OVO_GUID_MONITOR_COLOUR_VALUES = {0x38288A2B, 0x46C7, 0x4DC6, {0x8C, 0xA1, 0x33, 0xA5, 0x01, 0xDC, 0x4B, 0xB9}};
// row 109: restore default display settings (Put any size)
// {486349C0-9AB8-4202-8295-22F5FE5B1BFA}
constexpr GUID OVO_GUID_RESTORE_DEFAULTS = {0x486349C0, 0x9AB8, 0x4202, {0x82, 0x95, 0x22, 0xF5, 0xFE, 0x5B, 0x1B, 0xFA}};
// row 110: desktop position of a display (Get 40 bytes)
// {B5E98EC1-3185-4CD1-8243-B540E10085D0}
constexpr GUID OVO_GUID_DESKTOP_POSITION = {0xB5E98EC1, 0x3185, 0x4CD1, {0x82, 0x43, 0xB5, 0x40, 0xE1, 0x00, 0x85, 0xD0}};
// row 111: display colour enhancement (56 bytes)
// {10B36C30-0AD6-4A79-B3E3-289AF0647AD8}
constexpr GUID OVO_GUID_COLOUR_ENHANCEMENT = {0x10B36C30, 0x0AD6, 0x4A79, {0xB3, 0xE3, 0x28, 0x9A, 0xF0, 0x64, 0x7A, 0xD8}};
// row 112: one-byte colour option (32 bytes)
// {C6CC07E5-FFC7-428F-9A22-B4E32B84D207}
constexpr GUID OVO_GUID_COLOUR_OPTION = {0xC6CC07E5, 0xFFC7, 0x428F, {0x9A, 0x22, 0xB4, 0xE3, 0x2B, 0x84, 0xD2, 0x07}};
// row 113: per-display values of interface escape 106 (48 bytes)
// {960FC063-7197-4EB5-95DF-9E13B5EBF699}
constexpr GUID OVO_GUID_DISPLAY_INTERFACE_ESCAPE_106 = {0x960FC063, 0x7197, 0x4EB5, {0x95, 0xDF, 0x9E, 0x13, 0xB5, 0xEB, 0xF6, 0x99}};
// row 114: colour enhancement capability (40 bytes)
// {D756AAB6-9F53-4FC2-B10C-BDD105FFC5D1}
constexpr GUID OVO_GUID_COLOUR_ENHANCEMENT_CAPS = {0xD756AAB6, 0x9F53, 0x4FC2, {0xB1, 0x0C, 0xBD, 0xD1, 0x05, 0xFF, 0xC5, 0xD1}};
