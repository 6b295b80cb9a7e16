// The simulated machine's display hardware and kernel-mode driver state: the
// adapters, the display devices the operating system reports, the displays the
// driver knows, and the driver's parameter store. The operating-system side
// (sim/display.h) and the driver side (sim/kmd.h and sim/escape_*.cpp) both
// answer from this one model, so they always agree.
//
// Machine file schema (sim/machines/*.json), every member optional:
//
//   "adapters": [ { "vendor": "7A5C", "device": "0001", "name": "...",
//                   "present": true, "interfacePath": "\\\\?\\PCI#...",
//                   "interfaceUnreadable": false } ],
//   "displayDevices": [ { "name": "\\\\.\\DISPLAY1", "adapter": 0,
//                         "stateFlags": 5, "deviceId": "PCI\\VEN_...",
//                         "mode": { "width": 1920, "height": 1080, "bits": 32,
//                                   "frequency": 60, "x": 0, "y": 0 },
//                         "modes": [ { ...same fields... } ] } ],
//   "driver": {
//     "displays": [ { "uid": "0x01000100", "device": 0, "connected": true,
//                     "edid": "00ffffffffffff00...", "capability": { "info": 1,
//                     "mode": [1920, 1080, 60], "flags": 0 },
//                     "tv": { "standard": 32768, "supported": 5, ... } } ],
//     "parameters": [ { "name": "DisplayDeviceMode", "value": 0, "scope": 0 },
//                     { "name": "X", "blob": "hex", "scope": 0 } ],
//     "portraitPanel": false,
//     "capabilityRecord": "hex, up to 88 bytes",
//     "countryCode": "1"            (null: the locale query fails)
//   }
//   "gdi32Missing": [ "D3DKMTOpenAdapterFromDeviceName" ]   (read by Machine)
//
// A group of escapes that needs more driver state adds its own struct and one
// member to DriverModel, and a loader and saver (ModelGroup, sim/kmd.h) to the
// table in sim/escape_table.cpp.
#pragma once

#include "platform/display.h"
#include "sim/registry.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelp::sim {

struct SimAdapter {
    std::string vendor = "7A5C";  // four upper-case hexadecimal characters
    std::string device = "0001";
    std::string name = "Corvane OVO";
    // Listed among the present display adapter interfaces.
    bool present = true;
    // The device interface path; derived from vendor and device when empty.
    std::string interfacePath;
    // The interface is listed but its detail cannot be read.
    bool interfaceUnreadable = false;

    std::string DeviceId() const;      // "PCI\VEN_7A5C&DEV_0001&SUBSYS_00000000&REV_00"
    std::string InterfacePath() const;
};

// A display device as EnumDisplayDevicesA reports it.
struct SimDisplayDevice {
    std::string name;  // "\\.\DISPLAY1"
    int adapter = 0;   // index into DriverModel::adapters, -1 = none
    std::uint32_t stateFlags = 0;
    // Overrides the adapter's device ID (a device ID without "VEN_", say).
    std::optional<std::string> deviceId;
    // The current mode; none when the device has no current settings.
    std::optional<platform::DisplayMode> current;
    // What EnumDisplaySettingsExA lists by mode number (raw and filtered alike).
    std::vector<platform::DisplayMode> modes;
    // The mode in the registry (ENUM_REGISTRY_SETTINGS); the current one when none.
    std::optional<platform::DisplayMode> registryMode;
    // Modes the monitor does not report that the adapter can still set:
    // listed after `modes` with EDS_RAWMODE only ("rawModes").
    std::vector<platform::DisplayMode> rawModes;
    // Modes a CDS_TEST answers DISP_CHANGE_BADMODE for, by width, height,
    // depth and (when given) frequency ("refusedModes").
    std::vector<platform::DisplayMode> refusedModes;

    bool attached() const noexcept { return (stateFlags & platform::kDisplayDeviceAttachedToDesktop) != 0; }
    bool primary() const noexcept { return (stateFlags & platform::kDisplayDevicePrimaryDevice) != 0; }
};

// The TV standard and format record the driver keeps for a TV output, in the
// order of the property-set escape's values.
struct SimTvRecord {
    std::uint32_t standard = 0x8000;  // one bit; 0x8000 = none stored
    std::uint32_t supported = 0;
    std::uint32_t returnedValue = 0;
    std::uint8_t returnedByte = 0;
    // The property mask the driver fills on a read.
    std::uint32_t readMask = 0x1FF;
    // Property values by packet offset (36 .. 107), other than the standard.
    std::map<std::uint32_t, std::uint32_t> values;
    std::array<std::uint8_t, 256> area{};
};

// The display capability reply (escape 7) fields the service reads.
struct SimDisplayCapability {
    std::uint8_t info = 0;
    std::array<std::uint16_t, 3> mode{};  // p39, p41, p43
    std::uint8_t flags = 0;               // p59
};

// A display as the kernel-mode driver knows it.
struct SimDisplay {
    std::uint32_t uid = 0;  // top byte: display type 0..4
    int device = -1;        // index into DriverModel::displayDevices, -1 = none
    bool connected = true;
    std::vector<std::uint8_t> edid;
    SimDisplayCapability capability;
    std::optional<SimTvRecord> tv;
    // The modes the monitor can show. A machine file that lists none for the
    // display gives it the modes of its display device.
    std::vector<platform::DisplayMode> modes;

    std::uint32_t type() const noexcept { return uid >> 24; }
};

// One value of the driver's parameter store: a 32-bit value or a blob.
struct SimParameter {
    std::uint32_t value = 0;
    std::vector<std::uint8_t> blob;
    bool isBlob = false;
};

// Parameters are named per scope word; names compare case-insensitively, as
// the registry that the real driver keeps them in does.
using ParameterKey = std::pair<std::uint32_t, std::string>;
struct ParameterKeyLess {
    bool operator()(const ParameterKey& a, const ParameterKey& b) const noexcept {
        if (a.first != b.first) return a.first < b.first;
        return CaseLess{}(a.second, b.second);
    }
};

// The driver's current display arrangement (escape 0x59 and its companions,
// sim/escape_topology.cpp), which the simulated operating system's display
// configuration (sim/display_config.h) reports as well. A path's mode is the
// current mode of its display's display device, so the driver, the display
// settings and the display configuration always agree.
//
//   "driver": { "topology": {
//       "paths": [ { "uid": "0x04000100", "source": 0, "ordinal": 1,
//                    "scan": 1, "scaling": { "caps": 15, "current": 4,
//                    "preferred": 4, "customX": 0, "customY": 0 } } ],
//       "cloneRotation": 1, "collageLayout": 0, "collageEnabled": false,
//       "bezelCorrection": false, "bezels": [ [4, 0], [4, 0] ] } }
struct SimScaling {
    std::uint16_t caps = 0x0F;
    std::uint16_t current = 4;
    std::uint16_t preferred = 4;
    std::uint16_t customX = 0;
    std::uint16_t customY = 0;
};

struct SimTopologyPath {
    std::uint32_t uid = 0;
    std::uint32_t source = 0;  // 0xFFFF = no source
    std::uint32_t ordinal = 0;  // 0 = position in the list + 1
    std::uint32_t scanOrder = 1;
    SimScaling scaling;
    // Displays sharing one source may each turn the picture and drive their
    // own refresh rate; 0 = as the source's display device has it.
    std::uint16_t rotation = 0;
    std::uint16_t refreshRate = 0;
};

struct SimTopology {
    std::vector<SimTopologyPath> paths;
    std::uint32_t cloneRotation = 0;
    std::uint32_t collageLayout = 0;
    bool collageEnabled = false;
    bool bezelCorrection = false;
    std::array<std::array<std::int32_t, 2>, 2> bezels{};
    // The driver's status word in the 0x59 answer (0 = success).
    std::uint32_t status = 0;
};

// A driver mode record as the mode-list and validation escapes carry it.
struct SimMode {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t colorFormat = 32;  // the driver's colour-format code
    std::uint16_t refreshRate = 60;
    bool interlaced = false;
    std::uint16_t rotation = 8;
    // Scaling values of the capability, current and preferred compensation.
    std::uint16_t scalingCaps = 0;
    std::uint16_t scaling = 0;
    std::uint16_t preferredScaling = 0;
};

struct SimModeList {
    std::vector<SimMode> modes;
    SimMode optimal;
};

// The answer to one validate-and-advise operation.
struct SimValidateAnswer {
    std::uint32_t result = 1;  // 1 accepted; 0x00800000, 0x00040000 as the driver sets them
    std::array<std::uint32_t, 3> pathResults{1, 1, 1};
    // Replaces the topology's path count in the answer when set.
    std::optional<std::uint32_t> pathCount;
    // Written over the paths' mode records in the answer, path 0 first.
    std::vector<SimMode> advisedModes;
};

// Mode lists by display UID and the validation script (sim/escape_modes.cpp).
// Machine file:
//   "modes": { "displays": { "0x01000100": { "list": [ { "width": 1920,
//                "height": 1080, "refresh": 60, "format": 32,
//                "interlaced": false, "rotation": 8 } ], "optimal": { ... } } },
//              "listFlags": 2, "listStatus": 0,
//              "validate": { "1": { "result": 1, "paths": [1, 1, 0],
//                            "pathCount": 2, "advised": [ { mode } ] } } }
struct SimModeModel {
    std::map<std::uint32_t, SimModeList> displays;
    // The flags word and status of every mode-list answer.
    std::uint32_t listFlags = 0;
    std::uint32_t listStatus = 0;
    // By operation 1..4; an operation without an entry accepts every path.
    std::map<std::uint32_t, SimValidateAnswer> validate;
    // The operations asked for, in order (not saved).
    std::vector<std::uint32_t> validateRequests;
};

// Rotation support (sim/escape_rotation.cpp). Machine file:
//   "rotation": { "mixPair82": true, "mixPair14": false,
//                 "defaultAllowed": 15, "allowed": { "0x01000200": 8 } }
struct SimRotationModel {
    bool mixPair82 = false;
    bool mixPair14 = false;
    std::uint16_t defaultAllowed = 15;
    std::map<std::uint32_t, std::uint16_t> allowed;  // by display UID
};

// What the driver says about itself (sim/escape_identity.cpp). Machine file:
//   "driver": { "identity": {
//       "version": "1234.5",        (format 0: four digits, "." and the revision)
//       "version": { "format": 1, "major": "31", "minor": "0", "build": "101.5333" },
//       "platform": 12, "variant": 1,
//       "adapterName": "Corvane(R) Meridian(TM) Graphics 6100", "adapterValue": 0,
//       "memory": [ 268435456, 1073741824, 1 ],
//       "gpuSwitch": { "state": 1, "value": 0, "readiness": 1 } } }
struct SimIdentity {
    std::uint32_t versionFormat = 0;
    std::string version = "1000";  // up to four characters (two for format 1)
    std::optional<std::uint8_t> revision;
    std::string minor;  // format 1
    std::string build;  // format 1, up to eight characters
    std::uint32_t platform = 12;
    std::uint8_t variant = 0;
    std::u16string adapterName = u"Corvane OVO";
    std::uint32_t adapterValue = 0;
    std::array<std::uint32_t, 3> memory{0x10000000, 0x40000000, 1};
    std::uint32_t gpuSwitchState = 1;
    std::uint32_t gpuSwitchValue = 0;
    std::uint32_t gpuSwitchReadiness = 1;
};

// What the driver keeps of the changes it was asked to make
// (sim/escape_apply.cpp). Machine file:
//   "driver": { "apply": { "customScaling": { "0x01000100": [1200, 960] },
//                          "parkedScaling": { "0x01000200": { "caps": 15, ... } } } }
struct SimCustomScaling {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    // The scaling the display had when custom scaling was switched on, which
    // it returns to when it is switched off before an apply set another.
    // Not part of the saved state.
    std::optional<SimScaling> before;
};

struct SimApplyModel {
    // Displays the driver was told to scale to a custom size (0x51), by UID.
    std::map<std::uint32_t, SimCustomScaling> customScaling;
    // The scalings of displays that left the arrangement, for their return.
    std::map<std::uint32_t, SimScaling> parkedScaling;
    // The collage layout of the change announced by the last begin notice
    // (0x66) and not yet ended; none outside a change (not saved).
    std::optional<std::uint32_t> announcedCollageLayout;
};

// The DisplayPort trees behind the outputs (sim/escape_dp_topology.cpp).
// Addresses have up to eight bytes here, as callers write them; the
// driver's records carry the first seven. Machine file:
//   "driver": { "dpTopology": { "ports": [ { "type": 12,
//       "branches": [ { "links": 1, "address": [0], "parent": "0xFFFFFFFF",
//                       "loop": false } ],
//       "leaves": [ { "links": 2, "address": [1], "parent": 0, "osAware": true,
//                     "active": true, "inBuiltBranch": false, "type": 1,
//                     "name": "CV-2710" } ] } ] } }
// "links" defaults to the number of address bytes; a parent that names no
// branch (0xFFFFFFFF) is the port itself.
struct SimDpAddress {
    std::uint8_t links = 0;
    std::array<std::uint8_t, 8> bytes{};
    bool operator==(const SimDpAddress&) const = default;
};

struct SimDpBranch {
    SimDpAddress address;
    std::uint32_t parent = 0xFFFFFFFF;
    bool loop = false;
};

struct SimDpLeaf {
    SimDpAddress address;
    std::uint32_t parent = 0xFFFFFFFF;
    bool osAware = true;
    bool active = true;
    bool inBuiltBranch = false;
    std::uint32_t type = 1;  // a DP_LEAFTYPE value
    // Up to 13 bytes, as the monitor's descriptor holds it.
    std::string name;
};

struct SimDpPort {
    std::uint32_t type = 11;  // an OVO_PORT_TYPES value
    std::vector<SimDpBranch> branches;
    std::vector<SimDpLeaf> leaves;
};

struct SimDpTopology {
    std::vector<SimDpPort> ports;
};

// What the driver answers to the pass-through escapes (sim/escape_pass_through.cpp).
// Machine file:
//   "driver": { "passThrough": {
//       "values": { "40": "hex", "70:0x01000100": "hex" },
//           (the answer's bytes from payload offset 4, by escape code, or by
//            code and display UID for the per-display escapes)
//       "edidRetryOnly": [ "0x01000200" ],   (answers only the two-block read)
//       "dpcd": { "0x01000100": "hex" },      (the auxiliary channel's registers)
//       "pairs": [ [ "0x01000100", 1 ] ],     (the displays the driver pairs)
//       "powerFeature": { "0x04000100": 1 } } }
struct SimPassThrough {
    std::map<std::string, std::vector<std::uint8_t>> values;
    std::vector<std::uint32_t> edidRetryOnly;
    std::map<std::uint32_t, std::vector<std::uint8_t>> dpcd;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    std::map<std::uint32_t, std::uint8_t> powerFeature;
    // The payload of the last escape of each code the driver accepted as a
    // setting (not saved), for tests and tools.
    std::map<std::uint32_t, std::vector<std::uint8_t>> lastSet;
};

// Custom modes (sim/escape_custom_modes.cpp): which displays take them, the
// most pixels per second the link carries, and the modes defined so far,
// which the display's device also lists among its modes. Machine file:
//   "customModes": { "0x01000200": { "pixelRateLimit": 250000000,
//       "modes": [ { "width": 1720, "height": 720, "refresh": 60,
//                    "depths": 14, "reduction": 0, "attribute": 0,
//                    "detailed": false } ] } }
struct SimCustomMode {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t refreshRate = 60;
    std::uint8_t depthFlags = 0x08;  // 0x02 8 bits, 0x04 16, 0x08 32
    std::uint8_t sizeReduction = 0;
    std::uint8_t attribute = 0;
    bool detailed = false;
};

struct SimCustomModeDisplay {
    std::uint64_t pixelRateLimit = 600000000;
    std::vector<SimCustomMode> modes;
};

struct SimCustomModeModel {
    std::map<std::uint32_t, SimCustomModeDisplay> displays;  // by display UID
    // The most records the driver keeps for one display.
    std::size_t capacity = 32;
};

// Mode tables, arrangements and the monitors' limits
// (sim/escape_mode_lists.cpp). A display without limits of its own is
// limited to its largest mode; without a list of arrangements the driver
// offers every display alone and every pair cloned and extended. Machine
// file:
//   "modeLists": { "limits": { "0x01000100": { "maxWidth": 1920, "maxHeight": 1200,
//                      "maxRefresh": 75, "effective": true,
//                      "alternative": [1600, 1200], "useAlternative": false } },
//                  "excluded": { "0x01000100": [ [1920, 1200, 75] ] },
//                  "arrangements": [ { "number": 3, "uids": ["0x01000100", "0x01000200"] } ],
//                  "panel": { "state": 1, "value": 2, "mode": [1280, 800, 60, 32] },
//                  "refuse": [36] }
struct SimModeLimits {
    std::uint16_t maxWidth = 0;
    std::uint16_t maxHeight = 0;
    std::uint16_t maxRefresh = 0;
    // The driver says its effective maxima are the plain (or, with
    // useAlternative, the alternative) ones.
    bool effective = true;
    std::uint16_t altWidth = 0;
    std::uint16_t altHeight = 0;
    bool useAlternative = false;
};

struct SimSupportedArrangement {
    std::uint32_t driverNumber = 0;
    std::vector<std::uint32_t> uids;  // displays 1 to 4
};

struct SimModeListModel {
    std::map<std::uint32_t, SimModeLimits> limits;
    // Modes the driver marks as beyond the monitor's limits: width, height,
    // refresh rate.
    std::map<std::uint32_t, std::vector<std::array<std::uint16_t, 3>>> excluded;
    std::optional<std::vector<SimSupportedArrangement>> arrangements;
    // The built-in panel's display information (escape 41).
    std::uint32_t panelState = 0;
    std::uint32_t panelValue = 0;
    std::array<std::uint16_t, 4> panelMode{};
    // Escapes of this group the driver refuses ("refuse": [36, 10]).
    std::set<std::uint32_t> refused;
};

// Stereoscopic 3D (sim/escape_stereo.cpp): the 3D modes of each display
// that can show them, whether 3D is on and in which format. Machine file:
//   "stereo": { "displays": { "0x03000100": {
//                   "modes": [ { "width": 1920, "height": 1080, "refresh": 120,
//                                "values": [1, 0, 0] } ],
//                   "on": false, "format": 63, "defaultFormat": 1,
//                   "scaling": 2 } },
//               "switchResult": "0x80000003", "modesStatus": "0x80000005",
//               "reportedCount": 40 }
// "scaling" is the scaling the driver asks for a display it switches on (0:
// none); "switchResult", "modesStatus" and "reportedCount" replace the
// driver's answers to every switch, the status and the count of every list.
struct SimStereoMode {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t refreshRate = 60;
    std::array<std::uint16_t, 3> values{};
};

struct SimStereoDisplay {
    std::vector<SimStereoMode> modes;
    bool on = false;
    std::uint32_t format = 63;  // in force; 63 = none
    // The format a switch that names none (0 or 63) turns on.
    std::uint32_t defaultFormat = 1;
    std::uint32_t scaling = 0;
};

struct SimStereoModel {
    std::map<std::uint32_t, SimStereoDisplay> displays;  // by display UID
    std::optional<std::uint32_t> switchResult;
    std::optional<std::uint32_t> modesStatus;
    std::optional<std::uint32_t> reportedCount;
};

// What the driver keeps of a TV output beside its standard record
// (sim/escape_tv_output.cpp): the picture properties (seven groups of five
// values, by packet group) and how it takes a standard change. Machine file:
//   "driver": { "tvOutput": { "0x02000300": { "pictureMask": 127,
//       "picture": [ [50, 0, 100, 1, 50], ... ], "twoPhase": true,
//       "confirms": true } } }
struct SimTvOutput {
    // The driver bits a read returns.
    std::uint32_t pictureMask = 0x7F;
    std::array<std::array<std::uint32_t, 5>, 7> picture{};
    // Answers the first phase of a standard change with phase 3, taking the
    // standard on the second.
    bool twoPhase = true;
    // Sets "DISPLAY1_TVStandardSetSuccess" once the second phase is done;
    // a driver that never does leaves the service waiting in vain.
    bool confirms = true;
};

struct SimTvOutputModel {
    std::map<std::uint32_t, SimTvOutput> displays;  // by display UID
};

// A display's colour and its monitor's DDC/CI (sim/escape_colour.cpp and
// sim/escape_monitor_channel.cpp). A display without a ramp of its own has
// the identity ramp; a display without a "monitors" entry does not answer
// on its DDC lines. Machine file:
//   "driver": { "colour": {
//       "monitors": { "0x01000200": { "vcp": { "0x10": [75, 100], "0x12": [50, 100] },
//                                     "garbageReplies": 0 } },
//           (VCP code: [current, maximum]; garbageReplies: how many reads the
//            monitor answers with garbage before each good reply)
//       "gammaRamps": { "0x01000100": "hex of 768 little-endian u16" },
//       "capabilities": { "0x01000100": [1, 0, 7] },
//       "colourValues": { "0x01000100": 3 },
//       "levels": { "0x01000100": [17 numbers] } } }
struct SimVcpValue {
    std::uint16_t current = 0;
    std::uint16_t maximum = 100;
};

struct SimDdcMonitor {
    std::map<std::uint8_t, SimVcpValue> vcp;
    std::uint32_t garbageReplies = 0;
    // The reply to the last request and the garbage still to come before it
    // (not saved: a request and its reply belong to one run).
    std::vector<std::uint8_t> reply;
    std::uint32_t garbageLeft = 0;
};

struct SimColourModel {
    std::map<std::uint32_t, SimDdcMonitor> monitors;
    std::map<std::uint32_t, std::array<std::uint16_t, 768>> gammaRamps;
    std::map<std::uint32_t, std::array<std::uint32_t, 3>> capabilities;
    std::map<std::uint32_t, std::uint32_t> colourValues;
    std::map<std::uint32_t, std::array<float, 17>> levels;

    // The ramp a display shows: its own, or the identity ramp.
    std::array<std::uint16_t, 768> RampOf(std::uint32_t uid) const;
};

// The graphics power settings and the switchable-graphics state the driver
// keeps (sim/escape_power.cpp). Machine file:
//   "driver": { "power": {
//       "sets": [ { "source": "ac", "featureSet": 1, "level": 2, "supported": "0x00BF",
//                   "enabled": "0x0008", "value1": 20, ..., "value7": 30, "list": [15, 30],
//                   "listCount": 2, "levelByte": 1, "byteSetting": 0, "limit1": 100,
//                   "limit2": 50, "further": 7, "setting1": 80, "setting2": 25, "setting3": 1 } ],
//           (by source, feature set and the driver's level code: 2 on mains and 1 on
//            battery for set 1, 1, 2, 4, 5 for set 3, none for sets 4 and 5)
//       "currentLevel": { "ac": 2, "battery": 4 },     (feature set 3's level codes)
//       "option": { "value": 1, "setting": 0, "modeFlag": 0 },
//       "otherAdapter": "hex" } }    (the other adapter's configuration record; none: no second adapter)
struct SimPowerSet {
    std::uint16_t supported = 0;
    std::uint16_t enabled = 0;
    std::uint16_t value1 = 0, value2 = 0, value3 = 0, value4 = 0;
    std::uint8_t value5 = 0, value6 = 0;
    std::uint32_t value7 = 0;
    std::vector<std::uint32_t> list;
    // The count the driver reports, when it is not the list's own.
    std::optional<std::uint32_t> listCount;
    std::uint8_t level = 0;        // sets 4 and 5
    std::uint8_t byteSetting = 0;  // set 4
    std::uint16_t limit1 = 0, limit2 = 0, further = 0;      // set 5
    std::uint32_t setting1 = 0, setting2 = 0, setting3 = 0;  // set 5
};

struct SimPowerKey {
    std::uint32_t source = 1;  // as the packet has it: 1 mains, 0 battery
    std::uint32_t featureSet = 0;
    std::uint32_t level = 0;
    auto operator<=>(const SimPowerKey&) const = default;
};

struct SimPowerModel {
    std::map<SimPowerKey, SimPowerSet> sets;
    std::map<std::uint32_t, std::uint8_t> currentLevel;  // by source
    std::uint32_t optionValue = 0;
    std::uint32_t optionSetting = 0;
    std::uint32_t optionModeFlag = 0;
    std::vector<std::uint8_t> otherAdapterConfig;
};

struct DriverModel {
    std::vector<SimAdapter> adapters;
    std::vector<SimDisplayDevice> displayDevices;
    std::vector<SimDisplay> displays;
    std::map<ParameterKey, SimParameter, ParameterKeyLess> parameters;
    bool portraitPanel = false;
    std::array<std::uint8_t, 88> capabilityRecord{};
    // The system locale's country code (GetLocaleInfoA LOCALE_ICOUNTRY);
    // none makes the call fail.
    std::optional<std::string> countryCode = "1";
    SimTopology topology;
    SimModeModel modes;
    SimRotationModel rotation;
    SimIdentity identity;
    SimApplyModel apply;
    SimDpTopology dpTopology;
    SimPassThrough passThrough;
    SimCustomModeModel customModes;
    SimModeListModel modeLists;
    SimStereoModel stereo;
    SimTvOutputModel tvOutput;
    SimColourModel colour;
    SimPowerModel power;

    // Helpers for tests and escape handlers.
    const SimParameter* FindParameter(const std::string& name, std::uint32_t scope = 0) const;
    void SetParameter(const std::string& name, std::uint32_t value, std::uint32_t scope = 0);
    void SetParameterBlob(const std::string& name, std::vector<std::uint8_t> blob, std::uint32_t scope = 0);
    SimDisplay* FindDisplay(std::uint32_t uid);
    // The display device a device name names (exact, case-insensitive), or -1.
    int FindDevice(const std::string& name) const;

    // Load reads a machine description; Save writes the model back in the
    // same form, so that Load(Save()) gives the same model. `checked` also
    // refuses indices that name no adapter or display device (a saved state
    // must fit itself; test machines may leave a display without a device).
    void Load(const nlohmann::json& machine, bool checked = false);
    nlohmann::json Save() const;

private:
    void LoadDriver(const nlohmann::json& driver, bool checked);
};

// Parses "0x1A" or 26 from a machine file.
std::uint32_t JsonU32(const nlohmann::json& value);
std::vector<std::uint8_t> FromHex(const std::string& hex);
std::string ToHex(const std::uint8_t* bytes, std::size_t size);

}  // namespace kelp::sim
