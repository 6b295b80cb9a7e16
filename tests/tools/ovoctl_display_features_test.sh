#!/usr/bin/env bash
# ovoctl's commands that change one display (custom modes, rotation,
# scaling) and list modes and arrangements, end to end on the embedded
# simulated machine: what one run changes the next run sees, and the
# driver's refusals come out in words with exit code 3.
# Usage: ovoctl_display_features_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"

# Custom modes: added in one run, listed and offered in the next.
EXPECT_OUT="2560   1080    50    32" expect 0 "custom-mode list" -- --machine monitor-custom --reset custom-mode list 0
EXPECT_OUT="Added 1720x720@60 at 16 bits" expect 0 "custom-mode add" -- custom-mode add 0 1720x720@60 --depth 16
EXPECT_OUT="1720   720     60    16" expect 0 "custom-mode list after add" -- custom-mode list 0
EXPECT_OUT="1720    720" expect 0 "modes offers the custom mode" -- modes 0
EXPECT_OUT="OVOERROR_CUSTOMMODE_OUT_OF_BW_LIMIT (25)" expect 3 "custom-mode add beyond the bandwidth" -- custom-mode add 0 3840x2160@60
EXPECT_OUT='"error": "OVOERROR_CUSTOMMODE_EXISTING_BASIC_MODE"' expect 3 "custom-mode add twice, json" -- --json custom-mode add 0 1720x720@60 --depth 16
EXPECT_OUT="OVOERROR_CUSTOMMODE_INVALID_PARAMETER (21)" expect 3 "custom-mode add of an odd width" -- custom-mode add 0 1721x720@60
EXPECT_OUT="OVOERROR_CUSTOMMODE_INVALID_PARAMETER (21)" expect 3 "custom-mode add on a monitor without them" -- custom-mode add 1 1720x720@60
EXPECT_OUT="Added 1720x720@60 at 32 bits" expect 0 "custom-mode add detailed" -- custom-mode add 0 1720x720@59.94 --detailed 1768,1800,1880,32,723,729,746,1,0
EXPECT_OUT="--detailed takes" expect 2 "custom-mode add with too few timings" -- custom-mode add 0 1720x720@60 --detailed 1,2,3
EXPECT_OUT="whole hertz" expect 2 "custom-mode add basic at a fractional rate" -- custom-mode add 0 1720x720@59.94
EXPECT_OUT="WIDTHxHEIGHT" expect 2 "custom-mode add with a bad mode" -- custom-mode add 0 1720by720
expect 2 "custom-mode add at 24 bits" -- custom-mode add 0 1720x720@60 --depth 24
EXPECT_OUT="Removed 2 entries" expect 0 "custom-mode remove" -- custom-mode remove 0 1720x720@60
EXPECT_OUT='"modes": [' expect 0 "custom-mode list --json" -- --json custom-mode list 0
out=$("$ovoctl" custom-mode list 0)
grep -q '^1720 ' <<<"$out" && { echo "FAIL: the removed mode is still listed"; echo "$out"; failures=$((failures + 1)); }
out=$("$ovoctl" modes 0)
grep -q ' 1720 ' <<<"$out" && { echo "FAIL: modes still offers the removed mode"; failures=$((failures + 1)); }
EXPECT_OUT="no custom mode 1999x720" expect 2 "custom-mode remove of a mode not there" -- custom-mode remove 0 1999x720

# Scaling: set in one run, in force in the next; a custom size, and a
# scaling the monitor lacks, which the driver replaces by its preferred one.
EXPECT_OUT="current     centred" expect 0 "scale centre" -- --machine laptop-extended --reset scale 1 centre
EXPECT_OUT="centred" expect 0 "status after scale" -- status bit=0x1000
EXPECT_OUT="current     centred" expect 0 "scaling after scale" -- scaling 1
EXPECT_OUT="custom size 1600 x 900" expect 0 "scale custom" -- scale 1 custom:1600x900
EXPECT_OUT="custom size 1280 x 720" expect 0 "scale custom, new size" -- scale 1 custom:1280x720
EXPECT_OUT="custom size 1280 x 720" expect 0 "scaling after a new custom size" -- scaling 1
EXPECT_OUT="the driver chose aspect ratio" expect 0 "scale custom on a monitor without it" -- scale 0 custom:1024x768
EXPECT_OUT='"currentName": "full screen"' expect 0 "scale full, json" -- --json scale 0 full
EXPECT_OUT="OVOERROR_INVALID_PARAMETER (11)" expect 3 "scale a TV" -- --machine tv --reset scale bit=0x10 full
EXPECT_OUT='"error": "OVOERROR_INVALID_PARAMETER"' expect 3 "scale a TV, json" -- --json scale bit=0x10 full
EXPECT_OUT="custom:WIDTHxHEIGHT" expect 2 "scale to something unknown" -- scale 0 stretched
expect 2 "scale custom with a rate" -- scale 0 custom:1024x768@60

cli_finish "ovoctl display features"
