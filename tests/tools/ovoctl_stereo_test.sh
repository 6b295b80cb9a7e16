#!/usr/bin/env bash
# ovoctl stereo on the desktop with a 3D monitor: the 3D modes listed, 3D
# switched on in one run seen on by the next, switching off bringing back the
# display's mode and scaling, the driver's refusals by name with exit code 3
# and usage errors with exit code 2.
# Usage: ovoctl_stereo_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"

EXPECT_OUT="3D off, format in force none" expect 0 "modes of the 3D monitor" -- --machine stereo --reset stereo 1 modes
EXPECT_OUT="1920x1080   120  32   1 0 0" expect 0 "the 120 Hz mode is listed" -- stereo 1 modes
EXPECT_OUT="no 3D modes" expect 0 "the other monitor has none" -- stereo 0 modes

EXPECT_OUT="3D on, format 1, 1920x1080 120 Hz 32 bits, scaling full screen" expect 0 "on at 120 Hz" -- \
    stereo 1 on --mode 1920x1080@120
EXPECT_OUT='"formatInForce": 1' expect 0 "the next run sees 3D on" -- --json stereo 1 modes
EXPECT_OUT="1920x1080   120" expect 0 "status shows the 3D mode" -- status
EXPECT_OUT="3D off, 1920x1080 60 Hz 32 bits, scaling aspect ratio" expect 0 "off brings the mode back" -- stereo 1 off
EXPECT_OUT='"formatInForce": 63' expect 0 "and 3D is off" -- --json stereo 1 modes

EXPECT_OUT="OVOERROR_S3D_STATUS_INVALID_TARGET" expect 3 "a monitor without 3D" -- stereo 0 on
EXPECT_OUT="OVOERROR_S3D_STATUS_INVALID_MODE_FORMAT" expect 3 "a mode that is not a 3D one" -- \
    stereo 1 on --mode 1680x1050@60

# Every display: the 3D monitor switches, the other refuses, and the refusal
# is reported beside what switched.
EXPECT_OUT="Display 1 (bit 0x00000100): 3D on" expect 3 "all on" -- stereo all on
EXPECT_OUT="Display 1 (bit 0x00000100): 3D off" expect 0 "all off" -- stereo all off

# A driver whose 3D is taken by another program.
busy=$state/stereo-busy.json
sed 's/"stereo": {/"stereo": {"switchResult": "0x80000003",/' "$(dirname "$0")/../../sim/machines/stereo.json" >"$busy"
EXPECT_OUT="OVOERROR_S3D_STATUS_ALREADY_IN_USE_BY_ANOTHER_PROCESS" expect 3 "3D in use elsewhere" -- \
    --machine "$busy" --reset stereo 1 on
EXPECT_OUT='"error": "OVOERROR_S3D_STATUS_ALREADY_IN_USE_BY_ANOTHER_PROCESS"' expect 3 "the same, json" -- \
    --json stereo 1 on
EXPECT_OUT="1920x1080   60" expect 0 "nothing changed" -- status

expect 2 "an action that is none" -- stereo 1 sideways
expect 2 "modes of all displays" -- stereo all modes
expect 2 "a mode to switch off in" -- stereo 1 off --mode 1920x1080
expect 2 "a display that is not there" -- stereo 9 on

cli_finish "ovoctl stereo"
