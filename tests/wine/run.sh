#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, each group in a fresh WINEPREFIX:
#   tests/wine/run.sh BUILD_DIR
# 0. the products name only system DLLs;
# 1. registration: regsvr32 writes the class, ProgID and type-library keys
#    (checked with reg.exe) and removes what it should on /u;
# 2. the COM client tests (kelp_wine_tests.exe) against the registered DLL,
#    those that need top-level windows on a virtual X server of their own;
# 3. the unit tests (kelp_tests.exe) on the simulated machine;
# 4. ovoctl.exe against the registered DLL, alone and with kelpSim.dll, and
#    ovoctl.exe serve asked with curl over the loopback.
set -euo pipefail

build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
wine=${KELP_WINE64:-/usr/lib/wine/wine64}
wineserver=${KELP_WINESERVER:-/usr/lib/wine/wineserver64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

work=$(mktemp -d "${TMPDIR:-/tmp}/kelp-wine.XXXXXX")
serve_pid=

# start_display: a virtual X server on a display number no other server has
# (sets $display); without one Wine creates no top-level windows.
xvfb_pid=
start_display() {
    local n
    for n in $(seq 90 150); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
        xvfb_pid=$!
        # Ready once its socket is there; gone when another server took the
        # number first.
        for _ in $(seq 100); do
            if [ -S "/tmp/.X11-unix/X$n" ]; then
                display=":$n"
                return 0
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        stop_display
    done
    return 1
}
stop_display() {
    [ -n "$xvfb_pid" ] || return 0
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
}

cleanup() {
    if [ -n "$serve_pid" ]; then kill "$serve_pid" 2>/dev/null || true; fi
    if [ -n "${WINEPREFIX:-}" ]; then "$wineserver" -k >/dev/null 2>&1 || true; fi
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT

export WINEDEBUG=-all
# Nothing here reads the terminal; CI runs without one.
exec </dev/null
# No Mono or Gecko installer dialogs on a machine without a display.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# new_prefix NAME: a fresh prefix with the products copied to C:\kelp.
new_prefix() {
    if [ -n "${WINEPREFIX:-}" ]; then "$wineserver" -k >/dev/null 2>&1 || true; fi
    export WINEPREFIX="$work/$1"
    "$wine" wineboot -i >/dev/null 2>&1
    mkdir -p "$WINEPREFIX/drive_c/kelp"
    cp "$build/kelpdev.dll" "$build/kelpSim.dll" "$build/kelp_wine_tests.exe" \
        "$build/tools/ovoctl/ovoctl.exe" "$build/tools/ovoctl/ovoctl-serve.exe" "$WINEPREFIX/drive_c/kelp/"
}

w() { "$wine" "$@" 2>/dev/null | tr -d '\r'; }

# reg_value KEY NAME: the data of a value ("" = the default value) or nothing.
reg_value() {
    local out
    if [ -z "$2" ]; then
        out=$(w reg query "$1" /ve) || return 0
    else
        out=$(w reg query "$1" /v "$2") || return 0
    fi
    printf '%s\n' "$out" | sed -n 's/^ *[^ ].*  *REG_[A-Z_]*  *//p' | head -n1
}

key_exists() { "$wine" reg query "$1" >/dev/null 2>&1; }

expect_value() {
    local got
    got=$(reg_value "$1" "$2")
    [ "$got" = "$3" ] || fail "$1 [${2:-default}] is '$got', expected '$3'"
}

clsid='{9CEE304E-DC6C-11D2-B561-00A0C92E6848}'
libid='{BB74AF42-DC70-11D2-B561-00A0C92E6848}'
class_key="HKCR\\CLSID\\$clsid"

echo "-- imports"
# The products carry their C++ runtime: only the system's own DLLs are named.
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [ -n "$objdump" ]; then
    for product in kelpdev.dll kelpSim.dll kelp_wine_tests.exe tools/ovoctl/ovoctl.exe tools/ovoctl/ovoctl-serve.exe tests/kelp_tests.exe; do
        for dll in $("$objdump" -p "$build/$product" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
            case "${dll,,}" in
                advapi32.dll | gdi32.dll | kernel32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | setupapi.dll | \
                    user32.dll | shell32.dll | ws2_32.dll | bcrypt.dll | api-ms-win-*) ;;
                *) fail "$product needs $dll" ;;
            esac
        done
    done
fi

echo "-- registration"
new_prefix registration
"$wine" regsvr32 /s 'C:\kelp\kelpdev.dll' >/dev/null 2>&1 || fail "regsvr32 kelpdev.dll"
# Registering again replaces the class key as a whole: a stale subkey goes.
"$wine" reg add "$class_key\\Stale" /f >/dev/null 2>&1
"$wine" regsvr32 /s 'C:\kelp\kelpdev.dll' >/dev/null 2>&1 || fail "second regsvr32 kelpdev.dll"
expect_value 'HKCR\kelpdev.OVODriver.1' "" "OVODriver Class"
expect_value 'HKCR\kelpdev.OVODriver.1\CLSID' "" "$clsid"
expect_value 'HKCR\kelpdev.OVODriver' "" "OVODriver Class"
expect_value 'HKCR\kelpdev.OVODriver\CLSID' "" "$clsid"
expect_value 'HKCR\kelpdev.OVODriver\CurVer' "" "kelpdev.OVODriver.1"
expect_value "$class_key" "" "OVODriver Class"
expect_value "$class_key\\ProgID" "" "kelpdev.OVODriver.1"
expect_value "$class_key\\VersionIndependentProgID" "" "kelpdev.OVODriver"
expect_value "$class_key\\InprocServer32" "" 'C:\kelp\kelpdev.dll'
expect_value "$class_key\\InprocServer32" ThreadingModel "Apartment"
key_exists "$class_key\\Stale" && fail "a stale subkey of the class key survived registration"
# Registered under locale 1033, with the neutral entry lookups under 0 need.
expect_value "HKCR\\TypeLib\\$libid\\1.0" "" "kelpdev 1.0 Type Library"
expect_value "HKCR\\TypeLib\\$libid\\1.0\\409\\win64" "" 'C:\kelp\kelpdev.dll'
expect_value "HKCR\\TypeLib\\$libid\\1.0\\0\\win64" "" 'C:\kelp\kelpdev.dll'

"$wine" regsvr32 /u /s 'C:\kelp\kelpdev.dll' >/dev/null 2>&1 || fail "regsvr32 /u kelpdev.dll"
for key in 'HKCR\kelpdev.OVODriver.1' 'HKCR\kelpdev.OVODriver' "$class_key"; do
    key_exists "$key" && fail "$key survived unregistration"
done
key_exists 'HKCR\CLSID' || fail 'HKCR\CLSID was removed'
key_exists "HKCR\\TypeLib\\$libid\\1.0" || fail "unregistration removed the type library"

echo "-- COM client tests"
new_prefix client
"$wine" regsvr32 /s 'C:\kelp\kelpdev.dll' >/dev/null 2>&1 || fail "regsvr32 kelpdev.dll"
"$wine" 'C:\kelp\kelp_wine_tests.exe' --gtest_brief=1 --gtest_filter='-WindowMessages.*' || fail "kelp_wine_tests.exe"

echo "-- COM client tests with windows"
# The window of another program receives what the service posts and
# broadcasts. Only this prefix sees the display: the others keep Wine's
# display-less facts.
if start_display; then
    export DISPLAY=$display
    new_prefix windows
    "$wine" regsvr32 /s 'C:\kelp\kelpdev.dll' >/dev/null 2>&1 || fail "regsvr32 kelpdev.dll"
    "$wine" 'C:\kelp\kelp_wine_tests.exe' --gtest_brief=1 --gtest_filter='WindowMessages.*' ||
        fail "kelp_wine_tests.exe with windows"
    "$wineserver" -k >/dev/null 2>&1 || true
    unset DISPLAY
    stop_display
else
    fail "no virtual X server (Xvfb) for the tests with windows"
fi

echo "-- unit tests"
new_prefix unit
"$wine" "$build/tests/kelp_tests.exe" --gtest_brief=1 || fail "kelp_tests.exe"

echo "-- ovoctl.exe"
new_prefix ovoctl
"$wine" regsvr32 /s 'C:\kelp\kelpdev.dll' >/dev/null 2>&1 || fail "regsvr32 kelpdev.dll"
catalog=$(w 'C:\kelp\ovoctl.exe' catalog) || fail "ovoctl.exe catalog"
rows=$(printf '%s\n' "$catalog" | grep -cE '^[0-9]+ +\{[0-9A-F-]{36}\}' || true)
[ "$rows" -ge 115 ] || fail "ovoctl.exe catalog lists $rows operations"
# A row that answers on every machine: its header and bytes are printed.
w 'C:\kelp\ovoctl.exe' get 0 >"$work/get.txt" || true
grep -q 'Get row 0 ' "$work/get.txt" || fail "ovoctl.exe get 0: $(cat "$work/get.txt")"
# The trace goes to the debugger output only when the service key's "Trace"
# value is 1 as the DLL loads.
debug_output() { WINEDEBUG=-all,+debugstr "$wine" 'C:\kelp\ovoctl.exe' status 2>&1 >/dev/null | tr -d '\r' || true; }
traced=$(debug_output)
[[ "$traced" == *"kelpdev: "* ]] && fail "ovoctl.exe status traced without the Trace value"
"$wine" reg add 'HKLM\Software\Corvane\Display\kelpovo\kelpsrvc' /v Trace /t REG_DWORD /d 1 /f >/dev/null 2>&1
traced=$(debug_output)
grep -qE '"kelpdev: escape 0x00000013 \(19\) size 146, display device, plain: status 0x[0-9A-F]{8}, last error [0-9]+, [0-9.]+ us' <<<"$traced" ||
    fail "ovoctl.exe status with Trace 1 wrote no escape to the debugger output"
"$wine" reg delete 'HKLM\Software\Corvane\Display\kelpovo\kelpsrvc' /v Trace /f >/dev/null 2>&1
# With the simulator library enabled, the driver's answers come from its
# built-in machine. Wine's processes are elevated, and a folder there never
# reads as administrators' alone, so the machine-wide switch is needed too.
mkdir -p "$WINEPREFIX/drive_c/Corvane/Simulator"
cp "$build/kelpSim.dll" "$WINEPREFIX/drive_c/Corvane/Simulator/"
"$wine" reg add 'HKCU\Software\Corvane\Simulator' /v Enabled /t REG_DWORD /d 1 /f >/dev/null 2>&1
"$wine" reg add 'HKLM\Software\Corvane\Simulator' /v Enabled /t REG_DWORD /d 1 /f >/dev/null 2>&1
# status lists the library's displays and says which side is simulated:
# the driver's answers are the library's, the display devices Wine's.
status=$(w 'C:\kelp\ovoctl.exe' status) || true
[[ "$status" == *"Simulated: the driver's answers"*"kelpSim.dll"*"this system's own"* ]] ||
    fail "ovoctl.exe status does not say which side is simulated: $status"
grep -qE '^0 +0x00000001 +0x01000100 +1 +monitor' <<<"$status" && grep -qE '^1 +0x00000002 +0x01000200 +1 +monitor' <<<"$status" ||
    fail "ovoctl.exe status lists not the library's displays: $status"
param=$(w 'C:\kelp\ovoctl.exe' param get display1 DisplayFlags) || true
[[ "$param" == *"0x0000203C"* ]] || fail "ovoctl.exe param get through kelpSim.dll: $param"
# A media setting through ovoctl.exe lands in Wine's registry as the DWORD
# the control panel reads: float bits for a fraction, an integer for a whole
# number.
"$wine" reg add 'HKCU\Software\Corvane\Display\kelpovo\Media' /f >/dev/null 2>&1
w 'C:\kelp\ovoctl.exe' settings media set ProcAmpHue=12.5 SkinTone=4 >"$work/media.txt" ||
    fail "ovoctl.exe settings media set: $(cat "$work/media.txt")"
expect_value 'HKCU\Software\Corvane\Display\kelpovo\Media' ProcAmpHue 0x41480000
expect_value 'HKCU\Software\Corvane\Display\kelpovo\Media' SkinTone 0x4
grep -qE '^color +ProcAmpHue +12.5 ' "$work/media.txt" || fail "ovoctl.exe settings media shows: $(cat "$work/media.txt")"
# Profiles through ovoctl.exe, looked at with reg.exe: the values under their
# own names, a save over an existing profile through Wine's RegRenameKey
# leaving no key beside it, rename and delete.
profiles='HKCU\Software\Corvane\Display\kelpovo\Profiles'
w 'C:\kelp\ovoctl.exe' profile save Office >"$work/profile.txt" || fail "ovoctl.exe profile save: $(cat "$work/profile.txt")"
w 'C:\kelp\ovoctl.exe' profile save Office >"$work/profile.txt" || fail "ovoctl.exe profile save again: $(cat "$work/profile.txt")"
expect_value "$profiles\\Display\\Office" "SecondaryDisplayOverScan X" 0x0
expect_value "$profiles\\Display\\Office" "PrimaryDisplay" 0x1
subkeys=$(w reg query "$profiles\\Display" | grep -c '^HKEY_CURRENT_USER.*\\Display\\' || true)
[ "$subkeys" = 1 ] || fail "saving over Office left $subkeys keys: $(w reg query "$profiles\\Display")"
w 'C:\kelp\ovoctl.exe' profile apply Office --dry-run >"$work/profile.txt" || true
grep -q 'the driver accepts profile' "$work/profile.txt" || fail "ovoctl.exe profile apply --dry-run: $(cat "$work/profile.txt")"
w 'C:\kelp\ovoctl.exe' profile save Movie --media >"$work/profile.txt" || fail "ovoctl.exe profile save --media: $(cat "$work/profile.txt")"
w reg query "$profiles\\Media\\Movie" /v "Quality Sharpness Value" | grep -q 'REG_SZ' || fail "Quality Sharpness Value is no REG_SZ"
w 'C:\kelp\ovoctl.exe' profile rename Office Work >/dev/null || fail "ovoctl.exe profile rename"
key_exists "$profiles\\Display\\Office" && fail "the renamed profile is still there"
key_exists "$profiles\\Display\\Work" || fail "the renamed profile is missing"
w 'C:\kelp\ovoctl.exe' profile list | grep -qE '^Work +display +user' || fail "ovoctl.exe profile list"
w 'C:\kelp\ovoctl.exe' profile delete Work >/dev/null || fail "ovoctl.exe profile delete"
key_exists "$profiles\\Display\\Work" && fail "the deleted profile is still there"
# A dry run and a validation ask the system itself as well: SetDisplayConfig
# with SDC_VALIDATE, SDC_USE_SUPPLIED_DISPLAY_CONFIG and SDC_ALLOW_CHANGES
# (0x460) over the two paths, which Wine's null display driver takes and logs.
w 'C:\kelp\ovoctl.exe' profile save Desk >/dev/null || fail "ovoctl.exe profile save Desk"
for dry_run in "config set --extend 0 1 --dry-run" "validate 0 1" "profile apply Desk --dry-run"; do
    # shellcheck disable=SC2086
    dry=$(WINEDEBUG=-all,fixme+system "$wine" 'C:\kelp\ovoctl.exe' $dry_run 2>"$work/dry.err" |
        tr -d '\r') || fail "ovoctl.exe $dry_run: $dry"
    [[ "$dry" == *"accept"*"the operating system accepts it (SetDisplayConfig, validate only)"* ]] ||
        fail "ovoctl.exe $dry_run has not the system's verdict: $dry"
    grep -qE 'SetDisplayConfig path_info_count 2, .* flags 0x460 ' "$work/dry.err" ||
        fail "ovoctl.exe $dry_run made no validating SetDisplayConfig: $(grep SetDisplayConfig "$work/dry.err")"
done
w 'C:\kelp\ovoctl.exe' profile delete Desk >/dev/null || fail "ovoctl.exe profile delete Desk"
# ovoctl.exe serve on the registered DLL with the library's machine, asked
# from Linux over the loopback as the page asks: status names the library's
# displays, a request without this run's token or naming another host is
# refused, and changes go through the DLL.
# start_serve: starts the server and sets serve_base and serve_token.
start_serve() {
    : >"$work/serve.out"
    "$wine" 'C:\kelp\ovoctl.exe' serve --port 0 >"$work/serve.out" 2>&1 &
    serve_pid=$!
    local url=
    for _ in $(seq 300); do
        url=$(tr -d '\r' <"$work/serve.out" | grep -o 'http://127\.0\.0\.1:[0-9]*/?token=[0-9a-f]*' || true)
        [ -n "$url" ] && break
        kill -0 "$serve_pid" 2>/dev/null || break
        sleep 0.1
    done
    serve_base=${url%%/?token=*}
    serve_token=${url##*token=}
    [ -n "$url" ]
}
stop_serve() {
    kill "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
    serve_pid=
}
# serve_call WHAT STATUS TEXT CURL_ARGS... PATH: one request, its status and
# a text its body must hold.
serve_call() {
    local what=$1 status=$2 text=$3 code
    shift 3
    local path=${*: -1}
    code=$(curl -s --max-time 20 -o "$work/serve.body" -w '%{http_code}' "${@:1:$#-1}" "$serve_base$path") || code="no answer"
    if [ "$code" != "$status" ]; then
        fail "ovoctl.exe serve: $what: status $code, expected $status: $(head -c 400 "$work/serve.body" 2>/dev/null)"
    elif ! grep -qF -- "$text" "$work/serve.body"; then
        fail "ovoctl.exe serve: $what: the answer lacks '$text': $(head -c 400 "$work/serve.body")"
    fi
}
echo "-- ovoctl.exe serve"
if start_serve; then
    token=(-H "X-Ovoctl-Token: $serve_token")
    json=(-H 'Content-Type: application/json')
    serve_call "status" 200 '"uid": "0x01000100"' "${token[@]}" /api/status
    grep -qF '"uid": "0x01000200"' "$work/serve.body" || fail "ovoctl.exe serve: status lacks display 1: $(head -c 400 "$work/serve.body")"
    serve_call "no token" 403 'carries no token' /api/status
    serve_call "another run's token" 403 "not this server's" -H "X-Ovoctl-Token: ${serve_token%?}$([ "${serve_token: -1}" = 0 ] && echo 1 || echo 0)" /api/status
    serve_call "a foreign Host" 403 'only requests to itself' "${token[@]}" -H "Host: displays.example:${serve_base##*:}" /api/status
    serve_call "a foreign Origin" 403 'other pages' "${token[@]}" -H 'Origin: http://displays.example' /api/status
    serve_call "validate" 200 '"verdict": "accepted"' "${token[@]}" "${json[@]}" \
        --data-binary '{"displays":[{"display":0},{"display":1}]}' /api/validate
    grep -qF '"check": "validate"' "$work/serve.body" || fail "ovoctl.exe serve: validate lacks the system's check: $(head -c 600 "$work/serve.body")"
    serve_call "rotate" 200 '"rotation": 180' "${token[@]}" "${json[@]}" --data-binary '{"display":1,"degrees":180}' /api/rotate
    # The next request sees the change: the server keeps the library's
    # machine between requests, as a system keeps its state.
    serve_call "status after the rotate" 200 '"rotationDegrees": "180"' "${token[@]}" /api/status
    first_token=$serve_token
    stop_serve
    # Each run draws its token from the system's random source.
    if start_serve; then
        [ "$serve_token" != "$first_token" ] || fail "ovoctl.exe serve drew the same token twice: $serve_token"
        # The page in headless Chromium on this fresh server: its main path
        # (tests/browser, installed by scripts/test.sh's browser step).
        page_test=$(dirname "$0")/../browser/serve_page_test.mjs
        if [ -d "$(dirname "$page_test")/node_modules/puppeteer-core" ] && command -v node >/dev/null &&
           [ -x "${CHROMIUM:-/usr/bin/chromium}" ]; then
            node "$page_test" --url "$serve_base/?token=$serve_token" "$build/artefacts/serve-page-wine" >"$work/page.txt" 2>&1 ||
                fail "the serve page under Wine: $(cat "$work/page.txt")"
        else
            echo "   the serve page under Wine: skipped (no chromium, node or tests/browser/node_modules: npm ci there)"
        fi
        stop_serve
    else
        fail "ovoctl.exe serve did not start again: $(cat "$work/serve.out")"
    fi
else
    fail "ovoctl.exe serve printed no address: $(cat "$work/serve.out")"
    stop_serve
fi
# A machine with DisplayPort trees: ovoctl.exe dp draws the hub and its
# daisy-chained monitors from the library's answers.
cp "$(dirname "$0")/../../sim/machines/dp-mst.json" "$WINEPREFIX/drive_c/Corvane/Simulator/"
"$wine" reg add 'HKCU\Software\Corvane\Simulator' /v MachineFile /t REG_SZ /d 'C:\Corvane\Simulator\dp-mst.json' /f >/dev/null 2>&1
dp=$(w 'C:\kelp\ovoctl.exe' dp) || true
[[ "$dp" == *'leaf 1  links 3  address 1.1  "CV-2710"  active'* ]] || fail "ovoctl.exe dp through kelpSim.dll: $dp"

if [ "$failures" -ne 0 ]; then
    echo "$failures Wine check(s) failed" >&2
    exit 1
fi
echo "all Wine checks passed"
