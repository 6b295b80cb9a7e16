#!/usr/bin/env bash
# ovoctl's mode-list rows (modes DISPLAY --all) and supported arrangements,
# end to end on the embedded simulated machine: tables, --json, and the
# driver's refusals in words with exit code 3.
# Usage: ovoctl_mode_lists_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"

# The default machine: two monitors extended.
EXPECT_OUT="extended     0x00000008 0, 1" expect 0 "arrangements" -- --machine default --reset arrangements
EXPECT_OUT='"name": "clone"' expect 0 "arrangements --json" -- --json arrangements
EXPECT_OUT="in extended of 0x00000001, 0x00000002" expect 0 "modes --all, first display" -- modes 0 --all
EXPECT_OUT="row 37, two-display mode list (escape 34): " expect 0 "modes --all lists row 37" -- modes 0 --all
EXPECT_OUT="row 75, multi-display mode list (escape 68): " expect 0 "modes --all lists row 75" -- modes 1 --all
EXPECT_OUT=" 1920   1080      60   32  progressive" expect 0 "modes --all shows the first display's modes" -- modes 0 --all
EXPECT_OUT='"row": 11' expect 0 "modes --all --json" -- --json modes 1 --all

# The second display's list is not the first one's: nothing wider than 1280.
out=$("$ovoctl" modes 1 --all)
grep -q '^  1920 ' <<<"$out" && { echo "FAIL: the second display is offered the first one's modes"; echo "$out"; failures=$((failures + 1)); }

# A driver that refuses: the escape's failure in words, exit 3.
refusing=$state/refusing.json
sed '$ d' "$(dirname "$0")/../../sim/machines/default.json" >"$refusing"
cat >>"$refusing" <<'JSON'
, "modeLists": { "refuse": [36, 34] } }
JSON
EXPECT_OUT="OVOERROR_DRIVER_FAIL (5)" expect 3 "arrangements refused" -- --machine "$refusing" --reset arrangements
EXPECT_OUT='"error": "OVOERROR_DRIVER_FAIL"' expect 3 "arrangements refused, json" -- --json arrangements
EXPECT_OUT="row 37, two-display mode list (escape 34): refused" expect 3 "modes --all with row 37 refused" -- modes 0 --all
EXPECT_OUT="row 11, mode table (escape 10): 11 modes" expect 3 "the other rows still list" -- modes 0 --all
# Every display of every shipped machine: all three rows list its modes, in
# the arrangement it is part of (the display alone when it is not).
for machine in $(cd "$(dirname "$0")/../../sim/machines" && ls | sed 's/\.json$//'); do
    status=$("$ovoctl" --machine "$machine" --reset status 2>/dev/null)
    mode=$(sed -n 's/^Configuration: .*(operating mode 0x\([0-9A-F]*\))$/\1/p' <<<"$status")
    # the active displays' bits in path order
    active=$(awk '/^PATH /{p=1; next} p && $2 ~ /^0x/ {print $2}' <<<"$status")
    bits=$(awk '/^INDEX /{p=1; next} p && /^$/{p=0} p && $2 ~ /^0x/ {print $2}' <<<"$status")
    index=0
    for bit in $bits; do
        out=$("$ovoctl" --json modes "$index" --all 2>&1)
        rc=$?
        path=$(grep -n -x -F "$bit" <<<"$active" | cut -d: -f1)
        expected=00000001
        if [ -n "$path" ] && { [ "$path" -eq 1 ] || { [ "$mode" != 0001 ] && [ "$mode" != 0002 ]; }; }; then
            expected=0000$mode
        fi
        if [ "$rc" -ne 0 ]; then
            echo "FAIL: $machine: modes $index --all: exit $rc"; grep -m3 '"error"\|ovoctl:' <<<"$out"
            failures=$((failures + 1))
        elif ! grep -q "\"operatingMode\": \"0x$expected\"" <<<"$out"; then
            echo "FAIL: $machine: modes $index --all is not in operating mode 0x$expected"
            grep -m1 '"name"' <<<"$out"; failures=$((failures + 1))
        fi
        index=$((index + 1))
    done
done

cli_finish "ovoctl mode lists"
