#!/usr/bin/env bash
# config set --dry-run predicts the apply: on every shipped machine, for
# arrangements built from the modes the displays offer (each display alone in
# several of its modes, every pair cloned and extended, all three cloned and
# extended), the dry run says "accepts" (exit 0) exactly when the same
# config set then applies (exit 0), and refuses its input (exit 2) exactly
# when the apply refuses it too.
#   ovoctl_verdict_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"
machines=$(cd "$(dirname "$0")/../../sim/machines" && ls | sed 's/\.json$//')
tried=0

# predicts MACHINE ARGS...: the dry run and the apply, each from the machine file.
predicts() {
    local machine=$1 dry apply out
    shift
    "$ovoctl" --machine "$machine" --reset status >/dev/null 2>&1
    out=$("$ovoctl" config set "$@" --dry-run 2>&1)
    dry=$?
    "$ovoctl" --reset status >/dev/null 2>&1
    "$ovoctl" config set "$@" >/dev/null 2>&1
    apply=$?
    tried=$((tried + 1))
    if { [ "$dry" -eq 0 ] && [ "$apply" -ne 0 ]; } || { [ "$dry" -ne 0 ] && [ "$apply" -eq 0 ]; } ||
       { [ "$dry" -eq 2 ] && [ "$apply" -ne 2 ]; } || [ "$dry" -gt 3 ] || [ "$apply" -gt 3 ]; then
        echo "FAIL: $machine: config set $*: the dry run exits $dry, the apply $apply"
        echo "$out" | head -8
        failures=$((failures + 1))
    fi
}

for machine in $machines; do
    "$ovoctl" --machine "$machine" --reset status >/dev/null 2>&1
    count=$("$ovoctl" status 2>/dev/null | awk '/^INDEX /{p=1; next} p && /^$/{p=0} p && $2 ~ /^0x/' | wc -l)
    for ((d = 0; d < count; d++)); do
        # the first, a middle and the last mode the display offers
        mapfile -t offered < <("$ovoctl" modes "$d" 2>/dev/null | awk '$1 ~ /^[0-9]+$/ {print $2 "x" $3 "@" $4}' | uniq)
        n=${#offered[@]}
        [ "$n" -eq 0 ] && continue
        for m in "${offered[0]}" "${offered[$((n / 2))]}" "${offered[$((n - 1))]}"; do
            predicts "$machine" --single "$d" --mode "$m"
        done
    done
    for ((a = 0; a < count; a++)); do
        for ((b = 0; b < count; b++)); do
            [ "$a" -eq "$b" ] && continue
            predicts "$machine" --extend "$a" "$b"
            predicts "$machine" --clone "$a" "$b"
        done
    done
    if [ "$count" -ge 3 ]; then
        predicts "$machine" --extend 0 1 2
        predicts "$machine" --clone 0 1 2
    fi
done
# What the dry run must catch, on its face or from the system.
predicts default --extend 0 1 --pos 1=100,100
predicts default --extend 0 1 --mode 0=1920x1080@61
predicts three-displays --clone 0 1 2
EXPECT_OUT="overlap" expect 2 "overlapping desktops are refused before asking" -- --machine default --reset config set --extend 0 1 --pos 1=100,100 --dry-run
EXPECT_OUT="display 0 (uid 0x01000100) offers 1920x1080 at 50, 60 Hz, not at 61 Hz" expect 2 "a rate the display does not offer" -- config set --extend 0 1 --mode 0=1920x1080@61 --dry-run
# The driver takes a clone of a 32-bit and a 16-bit desktop (in the largest
# mode both displays offer); the system does not.
EXPECT_OUT="the operating system refuses it: display 0x01000100 cannot show 1280x1024 at 75 Hz, 16 bits" expect 3 "the system's refusal is told apart" -- --machine three-displays --reset config set --clone 0 2 --dry-run
EXPECT_OUT="the operating system accepts it" expect 0 "both accept" -- config set --extend 0 1 2 --dry-run
# An arrangement the driver does not list: its validation rejects it.
EXPECT_OUT="the driver rejects it" expect 3 "the dry run of an unlisted arrangement" -- config set --clone 0 1 2 --dry-run
EXPECT_OUT="result 8, rejected" expect 3 "validate of an unlisted arrangement" -- validate --mode clone3 0 1 2

# validate and profile apply --dry-run carry the system's verdict in the dry
# run's words, and change nothing either way. The profile the system refuses
# is Office edited into a clone of a 32-bit and a 16-bit desktop, which the
# driver takes.
"$ovoctl" --machine three-displays --reset profile save Office >/dev/null 2>&1
"$ovoctl" profile export Office "$state/office.json" >/dev/null 2>&1
python3 - "$state/office.json" <<'PY'
import json, struct, sys
profile = json.load(open(sys.argv[1]))
data = bytearray.fromhex(profile["data"])
struct.pack_into("<I", data, 8 + 24, 4)            # config.operatingMode: clone
struct.pack_into("<H", data, 8 + 28 + 68 + 38, 16)  # config.paths[1].colorDepth
profile["data"], profile["name"] = data.hex(), "Clash"
json.dump(profile, open(sys.argv[1], "w"))
PY
"$ovoctl" profile import "$state/office.json" >/dev/null 2>&1
# Tri: Office with its first display swapped for one the driver does not
# have.
"$ovoctl" profile export Office "$state/tri.json" >/dev/null 2>&1
python3 - "$state/tri.json" <<'PY'
import json, struct, sys
profile = json.load(open(sys.argv[1]))
data = bytearray.fromhex(profile["data"])
struct.pack_into("<I", data, 8 + 28 + 4, 0x00400000)  # config.paths[0].displayBit
profile["data"], profile["name"] = data.hex(), "Tri"
json.dump(profile, open(sys.argv[1], "w"))
PY
"$ovoctl" profile import "$state/tri.json" >/dev/null 2>&1
# exit | text | args
while IFS='|' read -r code text args; do
    before=$("$ovoctl" --json status)
    # shellcheck disable=SC2086
    EXPECT_OUT=$text expect "$code" "$args" -- $args
    [ "$("$ovoctl" --json status)" = "$before" ] || { echo "FAIL: $args changed the displays"; failures=$((failures + 1)); }
done <<'CASES'
0|the operating system accepts it|validate 0 1 2
3|the operating system refuses it: display 0x01000100 cannot show 1920x1080 at 60 Hz, 16 bits|validate --mode clone 0 2
0|the operating system's check is not run: the system checks an arrangement only together with its modes|validate --config-only --mode clone 0 2
0|"check": "trial apply"|--json validate 0 1
0|the operating system accepts it|profile apply Office --dry-run
3|the operating system refuses it: display 0x01000100 cannot show 1920x1080 at 60 Hz, 16 bits|profile apply Clash --dry-run
3|"accepted": false|--json profile apply Clash --dry-run
3|the driver rejects profile 'Tri'|profile apply Tri --dry-run
CASES

# A plain config set runs the same verdict first and sends nothing refused.
EXPECT_OUT="the driver rejects this arrangement (OVO_CONFIG_CHECK_REJECTED)" expect 3 "the apply of an unlisted arrangement" -- --machine three-displays --reset config set --clone 0 1 2
EXPECT_OUT="the operating system refuses it: display 0x01000100 cannot show 1280x1024 at 75 Hz" expect 3 "the apply the system refuses" -- config set --clone 0 2
for clone in "0 1 2" "0 2"; do
    out=$("$ovoctl" --trace config set --clone $clone 2>&1)
    grep -q "SetDisplayConfig\|ChangeDisplaySettings" <<<"$out" &&
        { echo "FAIL: config set --clone $clone: a refused arrangement was applied"; failures=$((failures + 1)); }
done
EXPECT_OUT="overlap" expect 2 "overlapping desktops are refused before the apply" -- --machine default --reset config set --extend 0 1 --pos 1=100,100
EXPECT_OUT="not at 61 Hz" expect 2 "an unoffered rate is refused before the apply" -- config set --extend 0 1 --mode 0=1920x1080@61
echo "ovoctl verdicts: $tried arrangements tried"
cli_finish "ovoctl verdicts"
