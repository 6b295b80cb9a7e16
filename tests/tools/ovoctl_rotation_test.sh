#!/usr/bin/env bash
# ovoctl rotate and rotation on the embedded simulated machine: a display
# turned in one run is seen turned by the next run's status and rotations,
# switching rotation off turns it back, and what the display does not offer
# is refused with exit code 3 before anything is sent.
# Usage: ovoctl_rotation_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"

# The status line of path $1: its ROTATE column.
rotation_of_path() {
    "$ovoctl" status | awk -v path="$1" '$1 == path && $3 ~ /DISPLAY/ { print $7 }'
}

# The TV machine's driver does not say it rotates: nothing is offered, and
# rotations says why.
EXPECT_OUT="offers no rotation" expect 3 "rotate on a driver that does not rotate" -- --machine tv --reset rotate 0 0
EXPECT_OUT="rotation switch: off" expect 0 "rotations shows the switch" -- rotations
# The default machine's driver rotates, as a current adapter's does: a fresh
# machine turns a display at once.
EXPECT_OUT="turned to 180 degrees" expect 0 "rotate out of the box" -- --machine default --reset rotate 1 180
EXPECT_OUT="rotation switch: on" expect 0 "the switch is on" -- rotations
EXPECT_OUT="Rotation on" expect 0 "rotation on" -- rotation on
[ "$(rotation_of_path 1)" = 180 ] || { echo "FAIL: status does not show path 1 at 180"; failures=$((failures + 1)); }
[ "$(rotation_of_path 0)" = 0 ] || { echo "FAIL: the other display turned too"; failures=$((failures + 1)); }
EXPECT_OUT="0x00000002 1280x1024   180" expect 0 "rotations sees the turn" -- rotations
EXPECT_OUT='"rotation": 90' expect 0 "rotate --json" -- --json rotate 0 90
# A display turned by 90 degrees stands on its short side.
EXPECT_OUT="(0,0)-(1080,1920)" expect 0 "status of the turned display" -- status 0

EXPECT_OUT="Rotation off" expect 0 "rotation off" -- rotation off
[ "$(rotation_of_path 0)" = 0 ] && [ "$(rotation_of_path 1)" = 0 ] ||
    { echo "FAIL: rotation off left a display turned"; "$ovoctl" status; failures=$((failures + 1)); }
EXPECT_OUT='"enabled": false' expect 0 "rotation off again, json" -- --json rotation off 1

expect 2 "rotate by 45 degrees" -- rotate 1 45
expect 2 "rotation sideways" -- rotation sideways
EXPECT_OUT="past the driver's display list" expect 2 "rotate a display that is not there" -- rotate 7 90
expect 0 "display 0 alone" -- config set --single 0
EXPECT_OUT="display 1 is not active" expect 2 "rotate a display that is not active" -- rotate 1 90

# The other shipped machines' drivers rotate too, the tv's alone excepted:
# each fresh machine's first display takes a turn.
for machine in $(cd "$(dirname "$0")/../../sim/machines" && ls | sed -n 's/\.json$//p' | grep -vx tv); do
    EXPECT_OUT="rotation switch: on" expect 0 "$machine rotates out of the box" -- --machine "$machine" --reset rotations
    EXPECT_OUT="turned to 180 degrees" expect 0 "$machine turns its first display" -- rotate 0 180
done

cli_finish "ovoctl rotation"
