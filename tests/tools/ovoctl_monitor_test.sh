#!/usr/bin/env bash
# ovoctl ddc, gamma, colour and defaults on the embedded simulated machine:
# a monitor control set over DDC/CI in one run is read back by the next, a
# gamma ramp set and saved as JSON is set again from the file, the colour
# gamut and option are kept, and defaults puts a rearranged laptop's panel
# back alone in its preferred mode (after --dry-run changed nothing).
# Usage: ovoctl_monitor_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"

check() {  # check DESCRIPTION COMMAND...: the command must succeed
    local what=$1
    shift
    "$@" >/dev/null 2>&1 || { echo "FAIL: $what"; failures=$((failures + 1)); }
}

EXPECT_OUT="VCP 0x10 (brightness) set to 40" expect 0 "ddc set brightness" -- --machine default --reset ddc 1 set brightness 40
EXPECT_OUT="VCP 0x10 (brightness): current 40, maximum 100" expect 0 "ddc get brightness" -- ddc 1 get brightness
EXPECT_OUT="VCP 0x12 (contrast): current 70, maximum 100" expect 0 "ddc get contrast by code" -- ddc 1 get 0x12
# The first monitor answers garbage once before each reply; the service asks again.
EXPECT_OUT="current 75, maximum 100" expect 0 "ddc through a busy monitor" -- ddc 0 get 16
EXPECT_OUT='"current": 40' expect 0 "ddc get --json" -- --json ddc 1 get brightness
EXPECT_OUT="OVOERROR_INVALID_DDC" expect 3 "a control the monitor lacks" -- ddc 1 get 0x60
expect 2 "ddc set without a value" -- ddc 1 set brightness
expect 2 "ddc get with a value" -- ddc 1 get brightness 3
expect 2 "a VCP name ovoctl does not know" -- ddc 1 get sharpness
expect 2 "a value beyond 16 bits" -- ddc 1 set contrast 70000

EXPECT_OUT="gamma 1.00:1.00:1.00" expect 0 "gamma shows the identity ramp" -- gamma 1
EXPECT_OUT="gamma 2.20:1.00:1.80" expect 0 "gamma set" -- gamma 1 --gamma 2.2:1:1.8
EXPECT_OUT="gamma 2.20:1.00:1.80" expect 0 "gamma kept between runs" -- gamma 1
check "gamma --json" sh -c "'$ovoctl' --json gamma 1 > '$state/ramp.json'"
EXPECT_OUT="gamma 1.00:1.00:1.00" expect 0 "gamma back to the identity" -- gamma 1 --gamma 1
EXPECT_OUT="gamma 2.20:1.00:1.80" expect 0 "gamma from the saved JSON" -- gamma 1 --file "$state/ramp.json"
echo '{"red": [1, 2, 3]}' >"$state/short.json"
EXPECT_OUT='"red" must list 256 entries' expect 2 "a ramp file too short" -- gamma 1 --file "$state/short.json"
expect 2 "a gamma of 0" -- gamma 1 --gamma 0:1:1
expect 2 "--gamma and --file at once" -- gamma 1 --gamma 1 --file "$state/ramp.json"

EXPECT_OUT="capabilities   0x00000001 0x00000002 0x00000003" expect 0 "colour" -- colour 1
expect 0 "colour gamut on" -- colour 1 --gamut on --level 3
EXPECT_OUT="colour option  1" expect 0 "colour option" -- colour 1 --option 1
EXPECT_OUT='"option": 1' expect 0 "colour option kept" -- --json colour 1
expect 2 "colour level 6" -- colour 1 --level 6
expect 2 "--reapply without --option" -- colour 1 --reapply

# A rearranged laptop: the panel at another mode, extended onto the monitor.
expect 0 "rearrange the laptop" -- --machine laptop-extended --reset config set --extend 1 0 --mode 1=1366x768
expect 0 "a gamma of the panel's own" -- gamma 1 --gamma 1.5
EXPECT_OUT="arrangement would change: extended" expect 0 "defaults --dry-run" -- defaults --dry-run
EXPECT_OUT="1366x768" expect 0 "the dry run changed nothing" -- status
EXPECT_OUT="gamma 1.50:1.50:1.50" expect 0 "nor the gamma" -- gamma 1
EXPECT_OUT="-> single, display 1 1920x1080@60 32bpp" expect 0 "defaults" -- defaults
EXPECT_OUT="single display" expect 0 "status after defaults" -- status
[ "$("$ovoctl" status | awk '/^PATH/ { paths = 1; next } paths && /^[0-9]/ { n++ } END { print n }')" = 1 ] || { echo "FAIL: more than the panel is on"; failures=$((failures + 1)); }
EXPECT_OUT="0x00001000  \\\\.\\DISPLAY1   1920x1080   60     32     0" expect 0 "the panel in its preferred mode" -- status
EXPECT_OUT="gamma 1.00:1.00:1.00" expect 0 "identity gamma after defaults" -- gamma 1
EXPECT_OUT="Nothing changed: the defaults are in force" expect 0 "defaults again" -- defaults
EXPECT_OUT='"changes": []' expect 0 "defaults --json" -- --json defaults

cli_finish "ovoctl ddc, gamma, colour and defaults"
