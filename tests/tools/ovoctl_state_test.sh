#!/usr/bin/env bash
# ovoctl's saved state and machine files: a damaged state is reported with its
# file and member and kept byte for byte; switching machines, --reset and
# machine files; the lock, stale files of interrupted writes and where the
# state may live; the binary runs without the source tree.
#   ovoctl_state_test.sh PATH_TO_OVOCTL PATH_TO_JSON_EDIT
. "$(dirname "$0")/cli_lib.sh"
json_edit=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
state_file=$state/ovoctl-state.json
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$ovoctl" --machine default settings media set SkinTone=8 >/dev/null || fail "settings media set"
"$ovoctl" param set plain Kept 7 >/dev/null || fail "param set"
cp "$state_file" "$state/good.json"

# damaged OPERATION POINTER [JSON] -- MEMBER WHAT: the state edited so must be
# refused with exit 2, naming the file, the member and --reset, and kept.
damaged() {
    local edit=() member what out rc
    while [ "$1" != -- ]; do edit+=("$1"); shift; done
    member=$2 what=$3
    cp "$state/good.json" "$state_file"
    "$json_edit" "$state_file" "${edit[@]}" || { fail "json_edit ${edit[*]}"; return; }
    cp "$state_file" "$state/damaged.json"
    out=$("$ovoctl" status 2>&1)
    rc=$?
    if [ "$rc" -ne 2 ]; then
        fail "${edit[*]}: exit $rc, expected 2"; echo "$out" | head -3
    elif ! grep -qF -- "$state_file: member $member $what" <<<"$out" || ! grep -qF -- "--reset" <<<"$out"; then
        fail "${edit[*]}: the message lacks '$state_file: member $member $what' or --reset"; echo "$out" | head -3
    fi
    cmp -s "$state_file" "$state/damaged.json" || fail "${edit[*]}: the damaged state was written over"
}
dd=/state/model/displayDevices/0
dr=/state/model/driver/displays
damaged remove /machine                         -- /machine "is missing"
damaged set /machine 5                          -- /machine "is a number where a machine's name or file belongs"
damaged set /machine '"no-such-machine"'        -- /machine "names 'no-such-machine', which is not a shipped machine"
damaged set /extra 1                            -- /extra "is not one of its members"
damaged remove /state                           -- /state "is missing"
damaged set /state '[]'                         -- /state "is an array where an object belongs"
damaged set /state 5                            -- /state "is a number where an object belongs"
damaged remove /state/name                      -- /state/name "is missing"
damaged remove /state/registry                  -- /state/registry "is missing"
damaged set /state/registry '"x"'               -- /state/registry "is a string where an object belongs"
damaged set /state/registry '[]'                -- /state/registry "is an array where an object belongs"
damaged remove /state/model                     -- /state/model "is missing"
damaged set /state/model 5                      -- /state/model "is a number where an object belongs"
damaged set /state/unknown 1                    -- /state/unknown "is not one of its members"
damaged remove $dd/adapter                      -- $dd/adapter "is missing"
damaged remove $dd/name                         -- $dd/name "is missing"
damaged set $dd/name 3                          -- $dd/name "is a number where a string belongs"
damaged set $dd/modes/0/width -1                -- $dd/modes/0/width "holds -1, which is out of its range"
damaged set $dd/modes/0/width 1.5               -- $dd/modes/0/width "holds 1.5, which is out of its range"
damaged set $dd/modes/0/width 4294967296        -- $dd/modes/0/width "holds 4294967296, which is out of its range"
damaged set $dd/adapter 7                       -- $dd/adapter "is out of range: 7 names no adapter"
damaged set $dr/0/connected '"yes"'             -- $dr/0/connected "is a string where a boolean belongs"
damaged set $dr/1/device 9                      -- $dr/1/device "is out of range: 9 names no display device"
damaged set $dr/0/uid '"zz"'                    -- $dr/0/uid "is a string where a number belongs"
damaged remove $dr/0/uid                        -- $dr/0/uid "is missing"
damaged set /state/model/driver/parameters/0/value '"x"' -- /state/model/driver/parameters/0/value "is a string"
damaged set /state/model/driver '[]'            -- /state/model/driver "is an array"

# whole-file damage: cut short, empty, not an object, a folder
whole() {  # whole DESCRIPTION WHAT: the state file as it is now must be refused and kept
    local out rc
    out=$("$ovoctl" status 2>&1)
    rc=$?
    [ "$rc" -eq 2 ] || { fail "$1: exit $rc, expected 2"; echo "$out" | head -3; }
    grep -qF -- "$state_file: $2" <<<"$out" && grep -qF -- "--reset" <<<"$out" ||
        { fail "$1: the message lacks '$state_file: $2' or --reset"; echo "$out" | head -3; }
}
head -c 3000 "$state/good.json" >"$state_file"
whole "a state cut short" "is cut short"
cmp -s "$state_file" <(head -c 3000 "$state/good.json") || fail "a state cut short was written over"
: >"$state_file"
whole "an empty state" "is empty"
[ -s "$state_file" ] && fail "an empty state was written over"
printf '[1, 2]\n' >"$state_file"
whole "a state that is no object" "holds an array, not a saved state"
printf 'not json\n' >"$state_file"
whole "a state that is no JSON" "is not valid JSON (at byte 2)"
rm -f "$state_file"; mkdir "$state_file"
whole "a folder in place of the state" "is a folder, not a saved state"
[ -d "$state_file" ] || fail "the folder in place of the state was removed"
rmdir "$state_file"

# A state that read back whole runs, and keeps what was saved in it.
cp "$state/good.json" "$state_file"
EXPECT_OUT="SkinTone" expect 0 "the good state runs" -- settings media
"$ovoctl" settings media | grep -q "SkinTone  *8 " || fail "the saved SkinTone is not 8"
EXPECT_OUT="Kept = 0x00000007" expect 0 "the saved parameter" -- param get plain Kept
# A command that looks writes nothing, not even in the next run.
touch -d '2001-01-01' "$state_file"
for command in status displays "modes 0" "settings media" "param get plain Kept" layout; do
    # shellcheck disable=SC2086
    "$ovoctl" $command >/dev/null 2>&1
done
[ "$(stat -c %Y "$state_file")" = "$(date -d '2001-01-01' +%s)" ] || fail "a command that changed nothing wrote the state"
# --reset is the way out of a damaged state, on the machine in use.
"$ovoctl" --machine tv --reset status >/dev/null 2>&1
"$json_edit" "$state_file" set /state/registry '"x"'
EXPECT_OUT="machine 'tv' starts again from its machine file" expect 0 "--reset of a damaged state" -- --reset status
grep -q '"machine": "tv"' "$state_file" || fail "--reset left the machine in use"
EXPECT_OUT="machine 'tv' starts again" expect 0 "--reset without --machine keeps the machine in use" -- --reset status
grep -q '"machine": "tv"' "$state_file" || fail "--reset went to another machine"
# --reset of a state that cannot be read whole still starts the machine it
# names; a "machine" that names none is refused, asking for --machine, and the
# state is kept.
reset_to_tv() {  # reset_to_tv DESCRIPTION
    EXPECT_OUT="machine 'tv' starts again from its machine file" expect 0 "--reset of $1" -- --reset status
    grep -q '"machine": "tv"' "$state_file" || fail "--reset of $1 went to another machine"
}
cp "$state_file" "$state/tv.json"
"$json_edit" "$state_file" set /extra 1
reset_to_tv "a state with a member ovoctl does not read"
"$json_edit" "$state_file" set /state 5
reset_to_tv "a state whose state is a number"
head -c 100 "$state/tv.json" >"$state_file"
reset_to_tv "a state cut short"
reset_refused() {  # reset_refused WHAT: --reset of the state as it is now
    local out rc
    cp "$state_file" "$state/refused.json"
    out=$("$ovoctl" --reset status 2>&1)
    rc=$?
    [ "$rc" -eq 2 ] || { fail "--reset where /machine $1: exit $rc, expected 2"; echo "$out" | head -3; }
    grep -qF -- "$state_file: member /machine $1" <<<"$out" && grep -qF -- "--machine NAME --reset" <<<"$out" ||
        { fail "--reset where /machine $1: the message lacks the member or --machine NAME --reset"; echo "$out" | head -3; }
    cmp -s "$state_file" "$state/refused.json" || fail "--reset where /machine $1 wrote over the state"
}
for edit in "remove /machine:is missing" "set /machine 5:is a number" "set /machine \"no-such\":names 'no-such'" \
            "set /machine \"$state/gone.json\":names the machine file $state/gone.json, which is not there"; do
    cp "$state/tv.json" "$state_file"
    # shellcheck disable=SC2086
    "$json_edit" "$state_file" ${edit%%:*}
    reset_refused "${edit#*:}"
done
printf 'not json\n' >"$state_file"
reset_refused "cannot be read"
cp "$state/tv.json" "$state_file"

# Switching machines says so, and that --machine is remembered.
EXPECT_OUT="switching from machine 'tv' to 'laptop': it starts from its machine file" expect 0 "a switch" -- --machine laptop status
EXPECT_OUT="--machine is remembered" expect 0 "a switch names the stickiness" -- --machine default status
out=$("$ovoctl" status 2>&1)
grep -q switching <<<"$out" && fail "a run on the same machine spoke of a switch"
# A machine file: stored by its absolute path, so that it runs from any folder.
mkdir -p "$state/here" "$state/elsewhere"
cp "$top/sim/machines/laptop.json" "$state/here/mine.json"
(cd "$state/here" && "$ovoctl" --machine ./mine.json status >/dev/null 2>&1) || fail "a relative machine file"
grep -qF "\"machine\": \"$state/here/mine.json\"" "$state_file" || fail "the machine file is not stored by its absolute path"
(cd "$state/elsewhere" && "$ovoctl" status >/dev/null 2>&1) || fail "the machine file from another folder"
# Files that are not machines are refused with their path and member, in
# ovoctl's words, and change nothing.
cp "$state_file" "$state/before.json"
"$ovoctl" config save "$state/arrangement.json" >/dev/null
not_machine() {  # not_machine FILE TEXT
    local out rc
    out=$("$ovoctl" --machine "$1" status 2>&1)
    rc=$?
    [ "$rc" -eq 2 ] || { fail "machine $1: exit $rc, expected 2"; echo "$out" | head -3; }
    grep -qF -- "$1: $2" <<<"$out" || { fail "machine $1: the message lacks '$2'"; echo "$out" | head -3; }
    grep -q "json.exception\|cannot use\|type must be" <<<"$out" && fail "machine $1: in the JSON library's words: $out"
}
not_machine "$state/arrangement.json" "member /collage is not a member of a machine file"
sed 's/"os": {[^}]*}/"os": 5/' "$top/sim/machines/default.json" >"$state/os.json"
not_machine "$state/os.json" "member /os is a number where an object belongs"
sed 's/"major": 6/"major": "six"/' "$top/sim/machines/default.json" >"$state/major.json"
not_machine "$state/major.json" "member /os/major is a string where a version number belongs"
sed 's/"device": 1,/"device": 9,/' "$top/sim/machines/default.json" >"$state/loose.json"
not_machine "$state/loose.json" "member /driver/displays/1/device is out of range: 9 names no display device"
sed 's/"connected": true/"connected": 3/' "$top/sim/machines/default.json" >"$state/typed.json"
not_machine "$state/typed.json" "member /driver/displays/0/connected is a number where a boolean belongs"
head -c 200 "$top/sim/machines/default.json" >"$state/cut.json"
not_machine "$state/cut.json" "is cut short"
# Members deep inside, each of a kind no machine has there.
deep() {  # deep POINTER JSON -- MEMBER WHAT
    cp "$top/sim/machines/default.json" "$state/deep.json"
    "$json_edit" "$state/deep.json" set "$1" "$2" || { fail "json_edit set $1 $2"; return; }
    not_machine "$state/deep.json" "member $4 $5"
}
deep /driver/displays '{}'         -- /driver/displays "is an object where an array belongs"
deep /registry '{"HKLM": 5}'       -- /registry/HKLM "is a number where an object belongs"
deep /displayDevices/0/modes '"x"' -- /displayDevices/0/modes "is a string where an array belongs"
deep /graphics/dxgi '"q"'          -- /graphics/dxgi "is a string where an object belongs"
deep /driver/displays/0/edid 5     -- /driver/displays/0/edid "is a number where a string belongs"
printf '{"name": "empty"}\n' >"$state/empty.json"
not_machine "$state/empty.json" "member /displayDevices is missing"
EXPECT_OUT="is a folder, not a machine file" expect 2 "a folder as the machine" -- --machine "$state/here" status
EXPECT_OUT="no machine file" expect 2 "a missing machine file" -- --machine "$state/none.json" status
EXPECT_OUT="shipped machines: " expect 2 "an unknown machine names the shipped ones" -- --machine nosuch status
cmp -s "$state_file" "$state/before.json" || fail "a refused machine file changed the state"

# The lock: another ovoctl at work is named; --no-wait fails at once, the wait
# is bounded, and the command runs once the other has finished.
flock "$state/ovoctl-state.lock" sleep 3 &
holder=$!
sleep 0.3
EXPECT_OUT="another ovoctl is working on the saved state" expect 1 "--no-wait" -- --no-wait status
EXPECT_OUT="gave up after 1 s" expect 1 "a bounded wait" -- --wait 1 status
EXPECT_OUT="waiting up to 10 s" expect 0 "a wait that ends" -- --wait 10 status
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null
# Files of interrupted writes are removed by the next run.
printf 'half' >"$state/ovoctl-state.json.tmp-99999"
"$ovoctl" status >/dev/null 2>&1
[ -e "$state/ovoctl-state.json.tmp-99999" ] && fail "a stale temporary state file was left"
for i in 1 2 3 4 5 6; do "$ovoctl" param set plain Parallel$i $i >/dev/null 2>&1 & done
wait
for i in 1 2 3 4 5 6; do
    EXPECT_OUT="Parallel$i = 0x0000000$i" expect 0 "parallel set $i kept" -- param get plain Parallel$i
done
ls "$state" | grep -q 'tmp' && fail "a temporary state file was left"
[ "$(stat -c %a "$state_file")" = 600 ] || fail "the state file may be read by others"

# Where the state lives: never a folder other users share.
out=$(env -u OVOCTL_STATE_DIR -u XDG_STATE_HOME -u HOME "$ovoctl" status 2>&1)
rc=$?
[ "$rc" -eq 2 ] && grep -q "OVOCTL_STATE_DIR.*XDG_STATE_HOME.*HOME" <<<"$out" ||
    fail "without HOME, XDG_STATE_HOME and OVOCTL_STATE_DIR: exit $rc: $out"
mkdir -m 0777 "$state/shared"
out=$(OVOCTL_STATE_DIR=$state/shared "$ovoctl" status 2>&1)
rc=$?
[ "$rc" -eq 2 ] && grep -q "may be written by other users" <<<"$out" || fail "a shared state folder: exit $rc: $out"
out=$(env -u OVOCTL_STATE_DIR XDG_STATE_HOME=$state/xdg "$ovoctl" status 2>&1) || fail "XDG_STATE_HOME: $out"
[ "$(stat -c %a "$state/xdg/kelpdev")" = 700 ] || fail "the state folder was made for others too"

# The shipped machines are built in: with the source tree out of sight (a
# private mount over it) every one of them still runs.
if unshare -m true 2>/dev/null; then
    out=$(unshare -m sh -c 'mount -t tmpfs none "$1" && shift && for m in "$@"; do
              OVOCTL_STATE_DIR=$(mktemp -d) "$0" --machine "$m" status >/dev/null || echo "machine $m failed"
          done' "$ovoctl" "$top" $(cd "$top/sim/machines" && ls | sed 's/\.json$//') 2>&1)
    [ -z "$out" ] || fail "without the source tree: $out"
else
    echo "note: no private mounts here; the run without the source tree is skipped"
fi

cli_finish "ovoctl state"
