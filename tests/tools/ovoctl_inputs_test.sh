#!/usr/bin/env bash
# Input ovoctl used to ignore or change silently: a clone's mode every display
# must offer, a custom scaling the field cannot hold, a detailed mode listed as
# stored and removed only by its exact rate, timings that cannot hold their
# mode, a position given for the primary display, a UID with a leading zero.
# Usage: ovoctl_inputs_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"

# The PATH lines of status: "bit resolution hz" per path.
paths() { "$ovoctl" status | awk '$1 == "PATH" { seen = 1; next } seen && $2 ~ /^0x/ { print $2, $4, $5 }'; }

# A clone shows one mode; display 1 of the default machine goes up to
# 1280x1024.
expect 0 "a fresh machine" -- --machine default --reset status
before=$(paths)
EXPECT_OUT="display 1 does not offer 1920x1080, and a clone shows one mode" expect 2 "a clone in a mode one display lacks" -- config set --clone 0 1 --mode 0=1920x1080
EXPECT_OUT="a clone shows one mode on all its displays" expect 2 "a clone given two modes" -- config set --clone 0 1 --mode 0=1024x768 --mode 1=800x600
[ "$(paths)" = "$before" ] || { echo "FAIL: a refused clone changed the configuration"; failures=$((failures + 1)); }

# Without --mode the clone takes a mode both displays offer, on the legacy
# system too, where the service itself does not pick one.
legacy=$state/legacy.json
python3 - "$(dirname "$0")/../../sim/machines/default.json" "$legacy" <<'PY'
import json, sys
machine = json.load(open(sys.argv[1]))
machine["os"] = {**machine.get("os", {}), "major": 6, "minor": 0}
json.dump(machine, open(sys.argv[2], "w"))
PY
for machine in default "$legacy"; do
    expect 0 "clone on $machine" -- --machine "$machine" --reset config set --clone 0 1
    modes=$(paths | awk '{ print $2 "@" $3 }' | sort -u)
    if [ "$(wc -l <<<"$modes")" -ne 1 ]; then
        echo "FAIL: the clone on $machine shows two modes: $modes"; failures=$((failures + 1))
    fi
    for display in 0 1; do
        "$ovoctl" --json modes "$display" | python3 -c '
import json, sys
sys.exit(0 if any(m["current"] for m in json.load(sys.stdin)["modes"]) else 1)' ||
            { echo "FAIL: on $machine display $display shows a mode it does not offer"; failures=$((failures + 1)); }
    done
done

# Row 14 keeps a custom size in 16 bits.
expect 0 "back to the default machine" -- --machine default --reset config set --single 0
EXPECT_OUT="the width in '99999x1' must be from 1 to 65535" expect 2 "a custom scaling beyond the field" -- scale 0 custom:99999x1

# Detailed modes: listed in whole hertz, said as stored, removed exactly.
timing=1748,1780,1860,32,703,709,726
EXPECT_OUT="Added 1700x700@60 at 32 bits" expect 0 "a detailed 59.94 Hz mode" -- --machine monitor-custom --reset custom-mode add 0 1700x700@59.94 --detailed $timing
EXPECT_OUT="no custom mode 1700x700@59.94" expect 2 "removing it by the rate asked" -- custom-mode remove 0 1700x700@59.94
EXPECT_OUT="Removed 1 entry" expect 0 "removing it by the rate stored" -- custom-mode remove 0 1700x700@60
while IFS='|' read -r detailed message; do
    EXPECT_OUT=$message expect 2 "detailed timing $detailed" -- custom-mode add 0 1700x700@60 --detailed "$detailed"
done <<'CASES'
1748,1780,1600,32,703,709,726|the horizontal total 1600 is below the active 1700
1748,1780,1860,32,703,709,690|the vertical total 690 is below the active 700
1748,1900,1860,32,703,709,726|the horizontal sync 1748 to 1900 is not between
1780,1748,1860,32,703,709,726|the horizontal sync 1780 to 1748 is not between
1748,1780,1860,32,699,709,726|the vertical sync 699 to 709 is not between
CASES

# The primary display's desktop is at the origin; the others move instead.
EXPECT_OUT="stays at (0,0)" expect 0 "a position for the primary" -- --machine default --reset config set --extend 0 1 --pos 0=10,10 --pos 1=1930,10
EXPECT_OUT="(1920,0)-(3200,1024)" expect 0 "the other display moved by the primary's offset" -- status 1
EXPECT_OUT="(0,0)-(1920,1080)" expect 0 "the primary at the origin" -- status 0

# "01000200" is the UID status prints, not index 1000200.
EXPECT_OUT="0x01000200" expect 0 "a UID with its leading zero" -- status 01000200

cli_finish "ovoctl inputs"
