#!/usr/bin/env bash
# ovoctl end to end on the embedded simulated machine: exit codes, messages
# and the shape of the output. Usage: ovoctl_cli_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"

EXPECT_OUT="{D9D3D3D8-1F85-43F2-B961-2DFAB0C03226}" expect 0 "catalog lists row 60" -- catalog
n=$("$ovoctl" --json catalog | grep -c '"row"')
[ "$n" -eq 115 ] || { echo "FAIL: catalog --json has $n rows"; failures=$((failures + 1)); }
EXPECT_OUT="0x800400C9 E_UNSUPPORTED_OPERATION" expect 1 "Get on a reserved row" -- get 95 --size 64
EXPECT_OUT="0x80070057 E_INVALIDARG" expect 1 "size mismatch" -- get 60 --size 31
EXPECT_OUT='"hresultName": "E_INVALIDARG"' expect 1 "json of a failure" -- --json get 60 --size 31
EXPECT_OUT="not in the catalog" expect 2 "row out of range" -- get 999
EXPECT_OUT="neither a catalog row" expect 2 "unknown row name" -- get OVO_GUID_NOPE
EXPECT_OUT="hexadecimal" expect 2 "bad hex" -- put 61 --data zz
EXPECT_OUT="odd number" expect 2 "odd hex" -- put 61 --data abc
EXPECT_OUT="more than the block" expect 2 "data larger than the block" -- put 61 --size 2 --data 010203
EXPECT_OUT="--size" expect 2 "size out of range" -- get 0 --size 99999999999
EXPECT_OUT="no machine" expect 2 "unknown machine" -- --machine no-such-machine get 0
EXPECT_OUT="subcommand is required" expect 2 "no subcommand" --
EXPECT_OUT="not expected" expect 2 "an argument too many" -- catalog extra
EXPECT_OUT='"adapterKind": 1' expect 0 "--json after the command" -- displays --json
EXPECT_OUT="category '9' is unknown" expect 2 "param with an unknown category" -- param get 9 DisplayFlags
EXPECT_OUT="not a number" expect 2 "param set with a bad value" -- param set plain Foo 12abc
EXPECT_OUT="not a number" expect 2 "param set beyond 32 bits" -- param set plain Foo 0x100000000
EXPECT_OUT="= 0x0000000A (10)" expect 0 "param set: a leading zero is still decimal" -- param set plain Lead 010
EXPECT_OUT="= 0x00000008 (8)" expect 0 "param set of 08" -- param set plain Lead 08
EXPECT_OUT="= 0xFFFFFFFF" expect 0 "param set of the largest value" -- param set plain Lead 0XFFFFFFFF
EXPECT_OUT="not a number" expect 2 "param set of a bare 0x" -- param set plain Foo 0x
EXPECT_OUT="not a number" expect 2 "param set with a sign" -- param set plain Foo +5
EXPECT_OUT="name is empty" expect 2 "param with an empty name" -- param get 1 ""
EXPECT_OUT="NAME is required" expect 2 "param get without a name" -- param get 1
# A value written in one run is read back in the next (the machine's state persists).
EXPECT_OUT="= 0x0000BEEF (48879)" expect 0 "param set" -- param set tv CliCheck 0xBEEF
EXPECT_OUT="category 3 CliCheck = 0x0000BEEF" expect 0 "param get after set" -- param get 3 CliCheck
EXPECT_OUT='"value": 48879' expect 0 "param get --json" -- --json param get tv CliCheck
EXPECT_OUT="cannot read parameter" expect 1 "param get of a missing value" -- param get plain NoSuchValue
EXPECT_OUT="cannot read parameter" expect 1 "param get of a write-only category" -- param get 6 CliCheck
EXPECT_OUT="0x01000100  0x00000001  1" expect 0 "displays lists the driver's displays" -- displays
EXPECT_OUT='"adapterKind": 1' expect 0 "displays --json has the adapter kind" -- --json displays
EXPECT_OUT="0x00000010  2     tv" expect 0 "displays marks a TV output" -- --machine tv displays
tv_block=000000000000000000000000000000000000000000000000100000000200000000
EXPECT_OUT="000020  0000000020000000000000003d000000" expect 0 "TV standard read" -- --machine tv get 34 --data $tv_block
# A refusal in the header is a refusal (exit 3), the block still shown.
EXPECT_OUT="ErrorOccured 1  LastSystemErrorVal 0  ExtendedError 11" expect 3 "TV standard of a panel" -- --machine tv get 34 --data 0000000000000000000000000000000000000000000000000010000002
EXPECT_OUT="0x00000000 S_OK" expect 0 "display capabilities" -- --machine tv get 44 --data 000000000000000000000000000000000000000000000000001000
# status and the display argument.
EXPECT_OUT="extended desktop (operating mode 0x0008)" expect 0 "status shows the arrangement" -- --machine laptop-extended status
EXPECT_OUT='"operatingMode": 256' expect 0 "status --json of a collage" -- --json --machine collage status
EXPECT_OUT="1280x1024" expect 0 "status of a display by index" -- --machine laptop-extended status 0
EXPECT_OUT="0x04000100" expect 0 "status of a display by bit" -- --machine laptop-extended status bit=0x1000
EXPECT_OUT="1280x1024" expect 0 "status of a display by UID" -- --machine laptop-extended status 0x01000200
EXPECT_OUT="1920x1080" expect 0 "status of a display by bare bit" -- --machine laptop-extended status 0x1000
EXPECT_OUT="past the driver's display list" expect 2 "status of a display index too far" -- --machine laptop status 3
EXPECT_OUT="names no display UID" expect 2 "status of an unknown UID" -- --machine laptop status uid=0x01000999
EXPECT_OUT="neither an index" expect 2 "status of a bad display" -- --machine laptop status monitor
# Modes, rotations, scaling and validation on the simulated driver.
EXPECT_OUT="optimal   1920   1080      60" expect 0 "modes of the first display" -- --machine default modes 0
EXPECT_OUT="8 modes" expect 0 "modes by UID" -- --machine default modes uid=0x01000200
EXPECT_OUT='"count": 12' expect 0 "modes --json" -- --machine default --json modes bit=0x1
EXPECT_OUT="1280   1024      75   32        8  progressive optimal, current" expect 0 "modes marks the optimal and current mode" -- --machine default modes 1
EXPECT_OUT="1920   1080      50   32        8  interlaced" expect 0 "modes of a TV output list interlaced modes" -- --machine tv modes 0
EXPECT_OUT="1280   1024      75   16        8  progressive optimal, current" expect 0 "modes shows bits per pixel" -- --machine three-displays modes 2
EXPECT_OUT="past the driver's display list" expect 2 "modes of a display that is not there" -- --machine default modes 9
EXPECT_OUT="required" expect nonzero "modes without a display" -- --machine default modes
EXPECT_OUT="0x00000002 1280x1024   0         0,90,180,270" expect 0 "rotations" -- --machine default rotations
EXPECT_OUT="0x00000010 720x576     0         0                -" expect 0 "a TV output cannot rotate" -- --machine tv rotations
EXPECT_OUT="supported   centred, full screen, aspect ratio, custom" expect 0 "scaling" -- --machine default scaling 1
EXPECT_OUT="ExtendedError 11" expect 1 "scaling of a TV output" -- --machine tv scaling 0
EXPECT_OUT="result 5, accepted" expect 0 "validate the active configuration" -- --machine default validate
EXPECT_OUT="path 0  bit 0x00000001  1600x900  60 Hz" expect 0 "validate a changed mode" -- --machine default validate 0:1600x900@60 1
EXPECT_OUT="takes 2 displays, 1 given" expect 2 "validate a clone of one display" -- --machine default validate --mode clone 0
EXPECT_OUT="WIDTHxHEIGHT" expect 2 "validate with a bad mode" -- --machine default validate 0:1600by900
EXPECT_OUT="unknown" expect 2 "validate with a bad operating mode" -- --machine default validate --mode sideways 0 1
EXPECT_OUT="named twice" expect 2 "validate a display twice" -- --machine default validate 0 0
# A driver that rejects every proposal and advises nothing.
rejecting=$state/rejecting.json
sed '$ d' "$(dirname "$0")/../../sim/machines/default.json" >"$rejecting"
cat >>"$rejecting" <<'JSON'
  , "modes": { "validate": { "1": { "result": 0 }, "2": { "result": 0 }, "3": { "result": 0 }, "4": { "result": 0 } } }
}
JSON
EXPECT_OUT="result 8, rejected" expect 3 "validate on a rejecting driver" -- --machine "$rejecting" validate 0 1
EXPECT_OUT='"advised": null' expect 3 "validate --json on a rejecting driver" -- --machine "$rejecting" --json validate
# DisplayPort trees; the driver keeps the chosen leaves between runs.
EXPECT_OUT='leaf 1  links 3  address 1.1  "CV-2710"  active' expect 0 "dp draws the daisy chain" -- --machine dp-mst dp
EXPECT_OUT="2 leaves of 3 active (0, 2): 0x00000000 S_OK" expect 0 "dp set" -- --machine dp-mst dp set INT_DP_B 0 2
EXPECT_OUT='"CV-2710"  OS-aware' expect 0 "dp after dp set" -- --machine dp-mst dp
EXPECT_OUT='"bActiveDisplay": 0' expect 0 "dp --json after dp set" -- --machine dp-mst --json dp
EXPECT_OUT="no DisplayPort port '5'" expect 2 "dp set of a port that is not there" -- --machine dp-mst dp set 5
EXPECT_OUT="not one of the port's 3 leaves" expect 2 "dp set of a leaf that is not there" -- --machine dp-mst dp set 0 3
EXPECT_OUT="the port has no leaves" expect 2 "dp set of a leaf on an empty port" -- --machine dp-single dp set INT_DP_C 0
EXPECT_OUT="no ports" expect 0 "dp without DisplayPort" -- --machine default dp
# Parents the driver gives that form a loop or name no branch still draw.
looped=$state/looped.json
cat >"$looped" <<'JSON'
{ "name": "looped", "adapters": [ {} ],
  "displayDevices": [ { "name": "\\\\.\\DISPLAY1", "adapter": 0, "stateFlags": 5 } ],
  "driver": { "dpTopology": { "ports": [ { "type": 11,
    "branches": [ { "address": [1], "parent": 1, "loop": true }, { "address": [2], "parent": 0 } ],
    "leaves": [ { "address": [1, 1], "parent": 7, "name": "ORPHAN" }, { "address": [2, 1], "parent": 1, "name": "X" } ] } ] } } }
JSON
looped_out=$("$ovoctl" --machine "$looped" dp 2>&1)
{ grep -qF 'branch 0  links 1  address 1  loop detected' <<<"$looped_out" &&
  grep -qF '    branch 1  links 1  address 2' <<<"$looped_out" &&
  grep -qF '      leaf 1  links 2  address 2.1  "X"' <<<"$looped_out" &&
  grep -qF '  leaf 0  links 2  address 1.1  "ORPHAN"' <<<"$looped_out"; } ||
    { echo "FAIL: dp of looped parents"; echo "$looped_out"; failures=$((failures + 1)); }
# --trace: the command's escapes and display-configuration calls, after its output.
traced=$("$ovoctl" --machine laptop-extended --trace status 2>&1)
{ grep -q '^Configuration: extended desktop' <<<"$traced" &&
  grep -qE '^  escape 0x00000059 \(89\) size 504, display device, plain: status 0x00000000, last error 0, [0-9.]+ us$' <<<"$traced" &&
  grep -qE '^  QueryDisplayConfig flags 0x[0-9A-F]{8} [A-Z_|]+: 0 \(success\), 2 paths, 4 modes' <<<"$traced" &&
  grep -qF '    path 1: source 1 (mode 2) -> target 0x01000200 (mode 3)' <<<"$traced" &&
  grep -qF '    mode 2: source 1, 1280x1024 at (1920,0)' <<<"$traced" &&
  [ "$(grep -n '^trace: ' <<<"$traced" | cut -d: -f1)" -gt "$(grep -n '^Configuration:' <<<"$traced" | cut -d: -f1)" ]; } ||
    { echo "FAIL: status --trace"; echo "$traced" | head -30; failures=$((failures + 1)); }
"$ovoctl" --machine laptop-extended status | grep -q '^trace' && { echo "FAIL: status traces without --trace"; failures=$((failures + 1)); }
# A command that fails still prints the calls it made.
EXPECT_OUT="escape 0x00000013 (19) size 146" expect 1 "param get --trace of a missing value" -- --trace param get plain NoSuchValue
EXPECT_OUT='"call": "QueryDisplayConfig"' expect 0 "status --json --trace" -- --json --machine laptop-extended status --trace
EXPECT_OUT="trace: 0 calls" expect 0 "catalog --trace makes no calls" -- catalog --trace
# Media, 3D and OpenGL settings: tables with defaults and ranges, changes that
# persist, refusals that write nothing, and the types the registry keeps.
EXPECT_OUT="NLASHLinearRegion                     0.43        0.43        0.11        0.75        0.01" expect 0 "settings media: a percentage default" -- --machine default --reset settings media
EXPECT_OUT='"name": "ProcAmpSaturation"' expect 0 "settings media --json" -- --json settings media
EXPECT_OUT="must be from -180 to 180" expect 2 "settings media: out of range" -- settings media set ProcAmpSaturation=2 ProcAmpHue=180.5
EXPECT_OUT="with a decimal point" expect 2 "settings media: a decimal comma" -- settings media set ProcAmpHue=1,5
EXPECT_OUT="takes a whole number" expect 2 "settings media: a fraction for a whole number" -- settings media set SkinTone=3.9
EXPECT_OUT="takes 0 or 1" expect 2 "settings media: a flag of 2" -- settings media set EnableFMD=2
EXPECT_OUT="no media setting 'Sharpness'" expect 2 "settings media: an unknown name" -- settings media set Sharpness=3
EXPECT_OUT="is not NAME=VALUE" expect 2 "settings media: no value" -- settings media set ProcAmpHue
EXPECT_OUT="ProcAmpSaturation                     1           1" expect 0 "a refused set writes nothing" -- settings media
reg=$("$ovoctl" registry 'HKCU\Software\Corvane\Display\kelpovo\Media')
[ "$(grep -c REG_ <<<"$reg")" -eq 0 ] || { echo "FAIL: a refused set wrote values"; echo "$reg"; failures=$((failures + 1)); }
EXPECT_OUT="ProcAmpHue                            -12.5       0" expect 0 "settings media set" -- settings media set ProcAmpHue=-12.5 SatFactorRed=200 GamutCompression=1 GCompMode=3
EXPECT_OUT="GamutCompression reads back as 3: on: reads as its mode" expect 0 "settings media set: what the store keeps" -- settings media set GamutCompression=1
EXPECT_OUT="SatFactorRed                          200         160" expect 0 "settings media after set" -- settings media
EXPECT_OUT="ProcAmpHue                               REG_DWORD     0xC1480000 (3242721280) float -12.5" expect 0 "registry shows float bits" -- registry 'HKCU\Software\Corvane\Display\kelpovo\Media'
EXPECT_OUT="SatFactorRed                             REG_DWORD     0x000000C8 (200)" expect 0 "registry shows a whole number" -- registry 'HKCU\Software\Corvane\Display\kelpovo\Media'
EXPECT_OUT="ProcAmpHue                            0           0" expect 0 "settings media reset" -- settings media reset
EXPECT_OUT="slot4 16" expect 0 "settings 3d set" -- settings 3d set slot4=16 slot6=7
EXPECT_OUT="Default                                  REG_BINARY    00 00 00 00 00 00 00 00 00 00 00 00 10 00 00 00 00 00 00 00 07 00 00 00" expect 0 "registry shows the 3D record" -- registry 'HKCU\Software\Corvane\Display\kelpovo\3D'
EXPECT_OUT="takes a number from 0 to 4294967295" expect 2 "settings 3d: a negative slot" -- settings 3d set slot1=-1
EXPECT_OUT="slot6 -" expect 0 "settings 3d of a driver without slot 6" -- --machine tv settings 3d
EXPECT_OUT="slot6 is not offered" expect 2 "settings 3d: slot 6 not offered" -- --machine tv settings 3d set slot6=1
EXPECT_OUT="tripleBufferMode                          4294967295  4294967295" expect 0 "settings opengl" -- --machine default --reset settings opengl
EXPECT_OUT="exclusiveMode                             0           1" expect 0 "settings opengl set" -- settings opengl set exclusiveMode=0 tripleBufferMode=0x3
EXPECT_OUT="exclusiveMode                            REG_DWORD     0x00000000 (0)" expect 0 "registry of the OpenGL key" -- registry 'HKCU\Software\Corvane\Display\OVOCOM\OpenGL'
EXPECT_OUT='"value": 3' expect 0 "settings opengl --json" -- --json settings opengl
EXPECT_OUT="exclusiveMode                             1           1" expect 0 "settings opengl reset" -- settings opengl reset
reg=$("$ovoctl" registry 'HKCU\Software\Corvane\Display\OVOCOM\OpenGL')
[ "$(grep -c REG_ <<<"$reg")" -eq 0 ] || { echo "FAIL: opengl reset left values"; echo "$reg"; failures=$((failures + 1)); }
"$ovoctl" param set plain OpenGLInstalled 0 >/dev/null
EXPECT_OUT="no OpenGL driver installed" expect 1 "settings opengl without an OpenGL driver" -- settings opengl
# config: arranging the displays, saving and applying an arrangement.
state_file=$state/ovoctl-state.json
"$ovoctl" --machine default --reset status >/dev/null
unchanged() {  # unchanged DESCRIPTION: the saved state is what it was before
    if ! cmp -s "$state_file" "$state/before.json"; then
        echo "FAIL: $1 changed the saved state"; failures=$((failures + 1))
    fi
}
cp "$state_file" "$state/before.json"
EXPECT_OUT="exactly one of --single" expect 2 "config set without an arrangement" -- config set
EXPECT_OUT="exactly one of --single" expect 2 "config set with two arrangements" -- config set --single 0 --extend 0 1
EXPECT_OUT="past the driver's display list" expect 2 "config set of an unknown display" -- config set --single 7
EXPECT_OUT="is not WIDTHxHEIGHT" expect 2 "config set with a bad mode" -- config set --extend 0 1 --mode 1=big
EXPECT_OUT="is not 0, 90, 180 or 270" expect 2 "config set with a bad rotation" -- config set --single 0 --rotate 45
EXPECT_OUT="not in the arrangement" expect 2 "config set of a mode for another display" -- config set --single 0 --mode 1=1024x768
EXPECT_OUT="is none of centre" expect 2 "config set with a bad scaling" -- config set --single 0 --scale stretch
EXPECT_OUT="extended desktop only" expect 2 "config set --pos of a clone" -- config set --clone 0 1 --pos 1=0,0
EXPECT_OUT="is named twice" expect 2 "config set of one display twice" -- config set --extend 0 0
EXPECT_OUT="nothing applied" expect 0 "config set --dry-run" -- config set --single 1 --dry-run
unchanged "bad arguments and a dry run"
EXPECT_OUT="single display (operating mode 0x0001)" expect 0 "config set --single" -- config set --single 1 --mode 1024x768@75
EXPECT_OUT="1024x768    75" expect 0 "the arrangement persists" -- status
EXPECT_OUT="(-1280,0)-(0,1024)" expect 0 "config set --extend with a position" -- config set --extend 0 1 --pos 1=-1280,0 --mode 1=1280x1024@75
EXPECT_OUT="0    0x00000002" expect 0 "config set --primary" -- config set --extend 0 1 --primary 1
EXPECT_OUT="90 " expect 0 "config set --rotate" -- config set --extend 0 1 --rotate 1=90
EXPECT_OUT="clone (operating mode 0x0004)" expect 0 "config set --clone" -- config set --clone 0 1 --mode 0=1024x768@60 --mode 1=1024x768@60
EXPECT_OUT="offers no mode 1920x1080" expect 2 "config set of a mode the monitor cannot show" -- config set --single 1 --mode 1920x1080@60
EXPECT_OUT="custom 1600x900" expect 0 "config set --scale custom" -- config set --single 0 --scale custom:1600x900
EXPECT_OUT="saved the configuration" expect 0 "config save" -- config save "$state/saved.json"
EXPECT_OUT="extended desktop (operating mode 0x0008)" expect 0 "back to extended" -- config set --extend 0 1
cp "$state_file" "$state/before.json"
printf '{"operatingMode": 1, "paths": [' >"$state/broken.json"
EXPECT_OUT="is not valid JSON" expect 2 "config apply of broken JSON" -- config apply "$state/broken.json"
sed 's/0x01000100/0x01000900/' "$state/saved.json" >"$state/unknown.json"
EXPECT_OUT="names no display UID" expect 2 "config apply naming an unknown display" -- config apply "$state/unknown.json"
sed 's/"width": 1024/"width": "wide"/' "$state/saved.json" >"$state/typed.json"
EXPECT_OUT="/paths/0/width is not a number" expect 2 "config apply with a wrong type" -- config apply "$state/typed.json"
EXPECT_OUT="cannot read" expect 2 "config apply of a missing file" -- config apply "$state/none.json"
unchanged "refused files"
EXPECT_OUT="custom 1600x900" expect 0 "config apply" -- config apply "$state/saved.json"
# Displays not placed by hand go on after the one before them.
"$ovoctl" --machine three-displays --reset status >/dev/null
EXPECT_OUT="(3920,100)-(5200,1124)" expect 0 "config set --pos of the middle display" -- config set --extend 0 1 2 --pos 1=2000,100
# A turned display is named by its own mode (as status shows it) and asked
# for with its desktop's size; a saved arrangement applies back unchanged.
"$ovoctl" --machine default --reset status >/dev/null
EXPECT_OUT="1920x1080   60     32     90       aspect ratio   (0,0)-(1080,1920)" expect 0 "config set --rotate 90" -- config set --single 0 --rotate 90
EXPECT_OUT="saved the configuration" expect 0 "config save of a turned display" -- config save "$state/turned.json"
out=$("$ovoctl" --trace config apply "$state/turned.json" 2>&1)
grep -q SetDisplayConfig <<<"$out" && { echo "FAIL: applying a saved turned display changed it"; failures=$((failures + 1)); }
EXPECT_OUT="1920x1080   60     32     0        aspect ratio   (0,0)-(1920,1080)" expect 0 "config set --rotate 0 turns it back" -- config set --single 0 --rotate 0
EXPECT_OUT="1920x1080   60     32     270      aspect ratio   (0,0)-(1080,1920)" expect 0 "config set --mode with --rotate" -- config set --single 0 --mode 1920x1080@60 --rotate 270
# layout
EXPECT_OUT="| * 0 0x01000100" expect 0 "layout draws the desktops" -- --machine default --reset layout
EXPECT_OUT="wrote $state/desktop.svg" expect 0 "layout --svg" -- layout --svg "$state/desktop.svg"
grep -q '<rect x="1920" y="0" width="1280" height="1024"' "$state/desktop.svg" ||
    { echo "FAIL: layout --svg lacks the second desktop"; failures=$((failures + 1)); }
EXPECT_OUT='"primary": true' expect 0 "layout --json" -- --json layout
# A run sets up only the commands of the file that names its command:
# --help sets up every one and holds each file to the names it gives, and
# every command listed answers its own --help.
commands=$("$ovoctl" --help 2>&1 | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p')
[ "$(wc -w <<<"$commands")" -ge 30 ] || { echo "FAIL: --help lists: $commands"; failures=$((failures + 1)); }
for command in $commands; do
    expect 0 "$command --help" -- "$command" --help
done
# The saved state and machine files: ovoctl_state_test.sh.
cli_finish "ovoctl"
