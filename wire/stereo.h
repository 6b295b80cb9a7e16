// The escapes of stereoscopic 3D (features/stereo.cpp), as the service sends
// them and the simulated driver answers them: the 3D modes of a display (92)
// and switching 3D on or off (91).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp::features {

#pragma pack(push, 1)

// Escape 92: the 3D modes a display offers, its 3D state and the format in
// force. The packet has room for kStereoModeRecords modes; the count is the
// driver's and is read no further than that.
struct StereoModeWire {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;
    std::uint16_t reserved6;
    std::uint16_t value1;
    std::uint16_t reserved10;
    std::uint16_t value2;
    std::uint16_t reserved14;
    std::uint16_t value3;
    std::uint16_t reserved18;
};
static_assert(sizeof(StereoModeWire) == 20);
static_assert(offsetof(StereoModeWire, width) == 0);
static_assert(offsetof(StereoModeWire, height) == 2);
static_assert(offsetof(StereoModeWire, refreshRate) == 4);
static_assert(offsetof(StereoModeWire, value1) == 8);
static_assert(offsetof(StereoModeWire, value2) == 12);
static_assert(offsetof(StereoModeWire, value3) == 16);

inline constexpr std::size_t kStereoModeRecords = 30;

// The driver's status when the display's graphics mode does not allow 3D.
inline constexpr std::uint32_t kStereoStatusInvalidGpuMode = 0x80000005;

struct StereoModesWire {
    static constexpr std::uint32_t kCode = 92;
    std::uint32_t code;
    std::uint32_t uid;
    std::uint32_t state;  // answer
    std::uint32_t count;  // answer
    StereoModeWire modes[kStereoModeRecords];  // answer
    std::uint32_t formatInForce;  // answer; 63 = none
    std::uint8_t reserved620[4];
    std::uint32_t status;  // answer
};
static_assert(sizeof(StereoModesWire) == 628);
static_assert(offsetof(StereoModesWire, uid) == 4);
static_assert(offsetof(StereoModesWire, state) == 8);
static_assert(offsetof(StereoModesWire, count) == 12);
static_assert(offsetof(StereoModesWire, modes) == 16);
static_assert(offsetof(StereoModesWire, formatInForce) == 616);
static_assert(offsetof(StereoModesWire, status) == 624);

// Escape 91: 3D on or off for one display, in a mode. Switching on, the
// driver may answer the scaling it wants the display to take.
struct StereoSwitchWire {
    static constexpr std::uint32_t kCode = 91;
    std::uint32_t code;
    std::uint32_t on;  // 1 on, 0 off
    std::uint32_t uid;
    std::uint32_t command;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t refreshRate;
    std::uint8_t colorDepth;
    std::uint32_t format;
    std::uint32_t interlaced;
    std::uint32_t scaling;  // in; the driver's answer when switching on
    std::uint32_t result;   // answer, kStereoResult*
};
static_assert(sizeof(StereoSwitchWire) == 45);
static_assert(offsetof(StereoSwitchWire, on) == 4);
static_assert(offsetof(StereoSwitchWire, uid) == 8);
static_assert(offsetof(StereoSwitchWire, command) == 12);
static_assert(offsetof(StereoSwitchWire, width) == 16);
static_assert(offsetof(StereoSwitchWire, height) == 20);
static_assert(offsetof(StereoSwitchWire, refreshRate) == 24);
static_assert(offsetof(StereoSwitchWire, colorDepth) == 28);
static_assert(offsetof(StereoSwitchWire, format) == 29);
static_assert(offsetof(StereoSwitchWire, interlaced) == 33);
static_assert(offsetof(StereoSwitchWire, scaling) == 37);
static_assert(offsetof(StereoSwitchWire, result) == 41);

// Escape 91's results. 0: done, the display's mode is to be set; 1 to 3:
// accepted with nothing to set (the simulated driver answers 1 when 3D is
// on already and 2 when it is off already).
inline constexpr std::uint32_t kStereoResultDone = 0;
inline constexpr std::uint32_t kStereoResultAlreadyOn = 1;
inline constexpr std::uint32_t kStereoResultAlreadyOff = 2;
inline constexpr std::uint32_t kStereoResultNothingToSet = 3;
inline constexpr std::uint32_t kStereoResultInvalidModeFormat = 0x80000001;
inline constexpr std::uint32_t kStereoResultInvalidTarget = 0x80000002;
inline constexpr std::uint32_t kStereoResultInUse = 0x80000003;
inline constexpr std::uint32_t kStereoResultNotPrimary = 0x80000004;
inline constexpr std::uint32_t kStereoResultInvalidGpuMode = 0x80000005;

#pragma pack(pop)

// The mode and scalings a display had before 3D went on, kept in the driver's
// parameter store under the display's UID (category 1, "%x" + kStereoBackupSuffix):
// the path's mode as the configuration block holds it, from the width on,
// then the four paths' scalings.
inline constexpr char kStereoBackupSuffix[] = "_S3D_BackUpMode";

struct StereoBackupWire {
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t refreshRate;
    std::uint16_t colorDepth;
    std::uint8_t reserved[8];
    std::uint16_t interlaced;
    std::uint16_t reserved2;
    std::uint32_t scaling[4];
};
static_assert(sizeof(StereoBackupWire) == 36);
static_assert(offsetof(StereoBackupWire, refreshRate) == 4);
static_assert(offsetof(StereoBackupWire, colorDepth) == 6);
static_assert(offsetof(StereoBackupWire, interlaced) == 16);
static_assert(offsetof(StereoBackupWire, scaling) == 20);

}  // namespace kelp::features
