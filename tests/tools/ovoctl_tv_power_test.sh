#!/usr/bin/env bash
# ovoctl tv and power end to end on the embedded simulated machine: a TV
# output's standard, overscan and picture properties changed in one run and
# read in the next; the power source switched and the power-saving settings
# of each feature set shown and changed; refusals by name with exit 3, usage
# errors with exit 2.
# Usage: ovoctl_tv_power_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"

# TV output: the TV is display 0 of the tv machine, the panel display 1.
EXPECT_OUT="standard    pal-i" expect 0 "tv shows the standard" -- --machine tv --reset tv 0
EXPECT_OUT="supported   ntsc-m, pal-b, pal-d, 0x00000010, pal-i" expect 0 "tv shows the supported standards" -- tv 0
EXPECT_OUT="standard    pal-b" expect 0 "tv --standard" -- tv 0 --standard pal-b
EXPECT_OUT="standard    pal-b" expect 0 "the standard stays for the next run" -- tv 0
EXPECT_OUT="overscan    12,34" expect 0 "tv --overscan" -- tv 0 --overscan 12,34
EXPECT_OUT='"x": 12' expect 0 "tv --json" -- --json tv 0
EXPECT_OUT="3         60       0 100 1 50" expect 0 "tv --property" -- tv 0 --property 3=60
EXPECT_OUT="3         60" expect 0 "the property stays for the next run" -- tv 0
EXPECT_OUT="OVOERROR_INVALID_PARAMETER (11)" expect 3 "tv of the panel" -- tv 1
EXPECT_OUT='"error": "OVOERROR_INVALID_PARAMETER"' expect 3 "tv of the panel, json" -- --json tv 1
EXPECT_OUT="OVOERROR_DRIVER_FAIL (5)" expect 3 "a standard the driver refuses" -- tv 0 --standard 0x80000000
EXPECT_OUT="single bit" expect 2 "two standards at once" -- tv 0 --standard 0x3
EXPECT_OUT="1 to 7" expect 2 "property 8" -- tv 0 --property 8=1
expect 2 "overscan without Y" -- tv 0 --overscan 12

# Power: the switchable laptop runs on mains.
EXPECT_OUT="Power source: ac" expect 0 "power" -- --machine laptop-switchable --reset power
EXPECT_OUT="set 3  level 2" expect 0 "power shows feature set 3's level" -- power
EXPECT_OUT="Power source: battery" expect 0 "power battery" -- power battery
EXPECT_OUT="set 3  level 3" expect 0 "battery's level" -- power
EXPECT_OUT="set 3  level 1" expect 0 "power set 3 --level 1" -- power set 3 --level 1
EXPECT_OUT="set 3  level 1" expect 0 "the level stays for the next run" -- power
EXPECT_OUT="settings 40/100 25/50" expect 0 "power set 5" -- power set 5 --setting1 40
EXPECT_OUT="OVOERROR_INVALID_PARAMETER (11)" expect 3 "power set 5 above the limit" -- power set 5 --setting2 51
EXPECT_OUT='"error": "OVOERROR_INVALID_PARAMETER"' expect 3 "power set 5 above the limit, json" -- --json power set 5 --setting2 51
EXPECT_OUT="enabled 0x00000049" expect 0 "power set 1 --enable" -- power set 1 --enable 0x49 --value1 12
EXPECT_OUT='"settingsFor": "ac"' expect 0 "power set for the other source, json" -- --json power set 4 --source ac --byte 1
EXPECT_OUT="Power source: ac" expect 0 "power ac" -- power ac
expect 2 "power set 2" -- power set 2
expect 2 "power set 3 without a level" -- power set 3
EXPECT_OUT="power-saving settings: refused: OVOERROR_DRIVER_FAIL (5)" expect 3 "power where the driver keeps no power-saving settings" -- --machine tv power
EXPECT_OUT="neither ac nor battery" expect 2 "power of an unknown source" -- power solar
EXPECT_OUT="belong to feature set 5" expect 2 "a setting of another set" -- power set 4 --setting1 3

cli_finish "ovoctl tv and power"
