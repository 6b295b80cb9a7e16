#!/usr/bin/env bash
# ovoctl serve's JSON API on the loopback: every endpoint answers what its
# command answers, changes are seen by ovoctl runs beside it (and theirs by
# it), and what the page never sends is refused as JSON: no or a wrong
# token, another Host or Origin, a body over the limit or of the wrong
# type, an unknown display.
# Usage: ovoctl_serve_api_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"

out=$state/serve.out
"$ovoctl" --machine default --reset serve --port 0 --keep-seconds 2 >"$out" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$state" "$bin"' EXIT
for _ in $(seq 100); do grep -q 'token=' "$out" && break; sleep 0.1; done
url=$(grep -o 'http://127.0.0.1:[0-9]*/?token=[0-9a-f]*' "$out")
[ -n "$url" ] || { echo "FAIL: serve printed no address"; cat "$out"; exit 1; }
base=${url%%/?token=*}
token=${url##*token=}
port=${base##*:}

# call METHOD PATH [BODY] [CURL ARGS...]: the body to $body, the status to $code.
call() {
    local method=$1 path=$2 data=${3-}
    shift 3 2>/dev/null || shift $#
    local args=(-s -o "$state/body" -w '%{http_code}' -X "$method" "$@")
    [ -n "$data" ] && args+=(-H 'Content-Type: application/json' --data-binary "$data")
    code=$(curl "${args[@]}" "$base$path")
    body=$(cat "$state/body")
}
authed=(-H "X-Ovoctl-Token: $token")

# check WHAT CODE TEXT: the last call's status, and TEXT in its body.
check() {
    if [ "$code" != "$2" ]; then
        echo "FAIL: $1: status $code, expected $2"; head -c 600 <<<"$body"; echo; failures=$((failures + 1))
    elif [ -n "$3" ] && ! grep -qF -- "$3" <<<"$body"; then
        echo "FAIL: $1: body lacks '$3'"; head -c 600 <<<"$body"; echo; failures=$((failures + 1))
    fi
}

# Each endpoint with a good request and a bad one:
# METHOD|PATH|BODY|STATUS|TEXT
cases='
GET|/api/status||200|"configuration"
GET|/api/layout||200|"desktops"
GET|/api/modes/0||200|"modes"
GET|/api/modes/bit=0x00000002||200|"modes"
GET|/api/modes/7||400|"OVOERROR_INVALID_PARAMETER"
GET|/api/modes/..%2F..||404|no such endpoint
GET|/api/arrangements||200|"arrangements"
GET|/api/rotations||200|"displays"
GET|/api/scaling/1||200|"capabilities"
GET|/api/scaling/9||400|past the driver
GET|/api/settings/media||200|"settings"
GET|/api/settings/other||404|media, 3d or opengl
GET|/api/trace||200|"calls"
GET|/api/nothing||404|no such endpoint
POST|/api/validate|{"displays":[{"display":0},{"display":1}]}|200|"accepted"
POST|/api/validate|{"displays":"0 1"}|400|displays must be a list
POST|/api/validate|{"displays":[{"display":0,"mode":1920}]}|400|displays[0].mode must be a mode
POST|/api/config|{"arrangement":"extend","displays":[{"display":0},{"display":1}],"dryRun":true}|200|"dryRun"
POST|/api/config|{"arrangement":"extend","displays":[{"display":0},{"display":5}]}|400|"OVOERROR_INVALID_PARAMETER"
POST|/api/config|{"arrangement":"extend","displays":[{"display":0,"position":[0,0]},{"display":1,"position":[100,0]}]}|400|overlap
POST|/api/config|{"arrangement":"extend","displays":[{"display":"0=1920x1080"}]}|400|must name a display
POST|/api/config|{"arrangement":"mirror","displays":[{"display":0}]}|400|arrangement must be
POST|/api/config|{"arrangement":"single","displays":[{"display":0,"rotation":45}]}|400|rotation must be 0, 90, 180 or 270
POST|/api/config|{"arrangement":"single","displays":[{"display":0}],"colour":1}|400|unknown member
POST|/api/config|[1,2]|400|must be a JSON object
POST|/api/config|{"arrangement":"extend",|400|must be a JSON object
POST|/api/rotate|{"display":1,"degrees":180}|200|"rotation"
POST|/api/rotate|{"display":9,"degrees":90}|400|past the driver
POST|/api/rotate|{"display":1,"degrees":"180"}|400|degrees must be a whole number
POST|/api/rotate|{"display":1}|400|\"degrees\" is missing
POST|/api/scale|{"display":0,"scaling":"full"}|200|"display"
POST|/api/scale|{"display":0,"scaling":"stretch"}|400|scaling must be
POST|/api/scale|{"display":12,"scaling":"full"}|400|past the driver
POST|/api/settings/media|{"set":{"nothing":1}}|400|no media setting
POST|/api/settings/media|{"set":{"nothing":[1]}}|400|must be a number or a word
POST|/api/settings/media|{"reset":true}|200|"settings"
GET|/api/profile||200|"profiles"
POST|/api/profile/save|{"name":"Büro 1"}|200|"saved": "Büro 1"
POST|/api/profile/save|{"name":"a\\b"}|400|must be a profile name
POST|/api/profile/save|{"name":"","media":false}|400|must be a profile name
POST|/api/profile/save|{"name":"Movie","media":"yes"}|400|media must be true or false
GET|/api/profile/B%C3%BCro%201||200|"applicable": true
GET|/api/profile/Nothing||409|OVOERROR_REGISTRY
GET|/api/profile/B%C3%BCro%201?media=1||400|media must be true or false
POST|/api/profile/apply|{"name":"Büro 1","dryRun":true}|200|"applicable": true
POST|/api/profile/apply|{"name":"Büro 1","dryRun":"yes"}|400|dryRun must be true or false
POST|/api/profile/apply|{"name":"Büro 1","dryRun":true,"confirm":true}|400|waits for Keep
POST|/api/profile/rename|{"name":"Büro 1","newName":"Work"}|200|"renamed"
POST|/api/profile/rename|{"name":"Work"}|400|newName
POST|/api/profile/delete|{"name":"Work"}|200|"deleted": "Work"
POST|/api/profile/delete|{"name":"Work"}|409|OVOERROR_INVALID_PARAMETER
GET|/api/ddc/0?vcp=brightness||200|"maximum"
GET|/api/ddc/0?vcp=volume||400|vcp must be a control
POST|/api/ddc/0|{"vcp":"contrast","value":40}|200|"set": 40
POST|/api/ddc/0|{"vcp":"contrast","value":70000}|400|value must be a whole number
GET|/api/gamma/0||200|"gamma"
GET|/api/gamma/8||400|past the driver
POST|/api/gamma/0|{"gamma":"2.2:2.2:2.2"}|200|"red": 2.2
POST|/api/gamma/0|{"gamma":"2.2;1"}|400|gamma must be
GET|/api/colour/1||200|"option"
POST|/api/colour/1|{"option":1}|200|"option": 1
POST|/api/colour/1|{"option":300}|400|option must be a whole number from 0 to 255
POST|/api/colour/1|{}|400|give option, gamut or level
'
while IFS='|' read -r method path data want text; do
    [ -n "$method" ] || continue
    call "$method" "$path" "$data" "${authed[@]}"
    check "$method $path $data" "$want" "$text"
    # Every refusal is JSON with the error's name and a message.
    if [ "$want" -ge 400 ] && ! grep -q '"message"' <<<"$body"; then
        echo "FAIL: $method $path: a refusal without a message"; failures=$((failures + 1))
    fi
done <<<"$cases"

# The same value as the command: status, layout and modes, member for member.
same() {
    local api=$1
    shift
    call GET "$api" "" "${authed[@]}"
    if [ "$(tr -d ' \n' <<<"$body")" != "$("$ovoctl" --json "$@" | tr -d ' \n')" ]; then
        echo "FAIL: GET $api differs from ovoctl $*"; failures=$((failures + 1))
    fi
}
same /api/status status
same /api/layout layout
same /api/modes/1 modes 1
same /api/arrangements arrangements
same /api/profile profile list
same /api/gamma/0 gamma 0
same /api/colour/1 colour 1

# Admission: the token, Host and Origin, the body's size and type.
call GET /api/status ""
check "no token" 403 "carries no token"
call GET /api/status "" -H "X-Ovoctl-Token: ${token%?}x"
check "wrong token" 403 "not this server's"
call GET /api/status "" -H "X-Ovoctl-Token: ${token}0"
check "longer token" 403 "not this server's"
call GET "/api/status?token=$token" ""
check "token in the query of an API call" 403 "carries no token"
call GET /api/status "" "${authed[@]}" -H "Host: attacker.example:$port"
check "rebound DNS name" 403 "requests to itself"
call GET /api/status "" "${authed[@]}" -H "Host: 127.0.0.1:1"
check "another port in Host" 403 "requests to itself"
call POST /api/rotate '{"display":1,"degrees":0}' "${authed[@]}" -H "Origin: http://attacker.example"
check "foreign Origin" 403 "other pages"
call POST /api/rotate '{"display":1,"degrees":0}' "${authed[@]}" -H "Origin: null"
check "null Origin" 403 "other pages"
call GET /api/status "" "${authed[@]}" -H "Origin: http://localhost:$port"
check "own Origin" 200 ""
call POST /api/rotate '{"display":1,"degrees":0}' "${authed[@]}" -H 'Content-Type: text/plain'
check "form-like content type" 415 "application/json"
big=$(head -c 20000 /dev/zero | tr '\0' ' ')
call POST /api/config "{\"arrangement\":\"single\",\"displays\":[{\"display\":0}]$big}" "${authed[@]}"
check "oversized body" 413 "larger than"

# The page: only with the token, with its script allowed by a nonce alone.
call GET / ""
check "page without the token" 403 "carries no token"
code=$(curl -s -D "$state/headers" -o "$state/page" -w '%{http_code}' "$url")
[ "$code" = 200 ] && grep -q "Keep these display settings?" "$state/page" &&
    grep -qi "^content-security-policy: default-src 'none'; script-src 'nonce-" "$state/headers" ||
    { echo "FAIL: the page or its policy"; failures=$((failures + 1)); }
grep -q '{{' "$state/page" && { echo "FAIL: the page has an unfilled placeholder"; failures=$((failures + 1)); }

# A change through the API is the next ovoctl run's state, and the other way
# round; its calls are the trace of the last change.
call POST /api/config '{"arrangement":"extend","primary":"0","displays":[{"display":0,"position":[0,0]},{"display":1,"position":[-1280,0]}]}' "${authed[@]}"
check "place display 1 left of display 0" 200 '"left": -1280'
EXPECT_OUT='(-1280,0)-(0,1024)' expect 0 "ovoctl status sees the page's change" -- status
call GET /api/trace "" "${authed[@]}"
check "trace of the change" 200 '"request": "/api/config"'
grep -q '"call": "SetDisplayConfig"\|SetDisplayConfig' <<<"$body" ||
    { echo "FAIL: the trace lacks the display-configuration call"; failures=$((failures + 1)); }
expect 0 "ovoctl places display 1 back" -- config set --extend 0 1
call GET /api/status "" "${authed[@]}"
check "the API sees ovoctl's change" 200 '"left": 1920'
# A refused change keeps the state as it was.
call POST /api/config '{"arrangement":"extend","displays":[{"display":0,"mode":"123x45"},{"display":1}]}' "${authed[@]}"
[ "$code" -ge 400 ] || { echo "FAIL: an unoffered mode was applied"; failures=$((failures + 1)); }
EXPECT_OUT='(1920,0)-(3200,1024)' expect 0 "a refused change changes nothing" -- status

# A change the page applies waits for Keep; the server, not the page,
# reverts it at the deadline, and at once on Revert.
left1280='{"arrangement":"extend","primary":"0","confirm":true,"displays":[{"display":0,"position":[0,0]},{"display":1,"position":[-1280,0]}]}'
pending_id() { sed -n 's/^ *"id": \([0-9]*\).*/\1/p' <<<"$body" | head -1; }
call POST /api/config "$left1280" "${authed[@]}"
check "a change to confirm" 200 '"millisecondsLeft"'
id=$(pending_id)
call POST /api/config '{"arrangement":"extend","displays":[{"display":0},{"display":1}]}' "${authed[@]}"
check "another change while one waits" 409 "OVOERROR_INVALID_STATE"
call POST /api/rotate '{"display":1,"degrees":0}' "${authed[@]}"
check "a turn while a change waits" 409 "waits for Keep"
call POST /api/keep "{\"id\":$((id + 1))}" "${authed[@]}"
check "keep a change that does not wait" 409 "OVOERROR_INVALID_STATE"
call POST /api/keep '{"id":"1"}' "${authed[@]}"
check "keep with a string id" 400 "id must be a whole number"
call GET /api/pending "" "${authed[@]}"
check "the waiting change" 200 "\"id\": $id"
EXPECT_OUT='(-1280,0)-(0,1024)' expect 0 "ovoctl sees the waiting change" -- status
# No keep: nobody asks, and the deadline passes.
for _ in $(seq 50); do
    call GET /api/pending "" "${authed[@]}"
    grep -q '"pending": null' <<<"$body" && break
    sleep 0.1
done
check "reverted at the deadline" 200 '"why": "deadline"'
EXPECT_OUT='(1920,0)-(3200,1024)' expect 0 "the old arrangement is back after the deadline" -- status
call POST /api/keep "{\"id\":$id}" "${authed[@]}"
check "keep after the deadline" 409 "it was reverted (deadline)"
call GET /api/trace "" "${authed[@]}"
check "the revert is the last change" 200 '"request": "revert of /api/config (deadline)"'
# Kept: stays past the deadline.
call POST /api/config "$left1280" "${authed[@]}"
id=$(pending_id)
call POST /api/keep "{\"id\":$id}" "${authed[@]}"
check "keep" 200 '"kept": true'
sleep 2.3
EXPECT_OUT='(-1280,0)-(0,1024)' expect 0 "a kept change stays past the deadline" -- status
# Reverted when asked, at once.
call POST /api/config '{"arrangement":"extend","primary":"0","confirm":true,"displays":[{"display":0,"position":[0,0]},{"display":1,"position":[1920,0]}]}' "${authed[@]}"
id=$(pending_id)
call POST /api/revert "{\"id\":$id}" "${authed[@]}"
check "revert" 200 "\"reverted\": $id"
EXPECT_OUT='(-1280,0)-(0,1024)' expect 0 "revert puts the kept arrangement back" -- status
call POST /api/revert '{"id":1,"now":true}' "${authed[@]}"
check "revert with an unknown member" 400 "unknown member"
call POST /api/config '{"arrangement":"extend","confirm":true,"dryRun":true,"displays":[{"display":0},{"display":1}]}' "${authed[@]}"
check "a dry run to confirm" 400 "nothing to confirm"
# A display profile applied from the page waits for Keep too.
expect 0 "ovoctl keeps the arrangement as a profile" -- profile save Left
expect 0 "ovoctl places display 1 back" -- config set --extend 0 1
call POST /api/profile/apply '{"name":"Left","confirm":true}' "${authed[@]}"
check "a profile to confirm" 200 '"millisecondsLeft"'
id=$(pending_id)
EXPECT_OUT='(-1280,0)-(0,1024)' expect 0 "the profile's arrangement is in force" -- status
call POST /api/revert "{\"id\":$id}" "${authed[@]}"
check "revert the profile" 200 "\"reverted\": $id"
expect 0 "ovoctl places display 1 back" -- config set --extend 0 1

# A turn through the API, once rotation is on.
expect 0 "rotation on" -- rotation on
call POST /api/rotate '{"display":1,"degrees":90}' "${authed[@]}"
check "rotate display 1" 200 '"rotation": 90'
EXPECT_OUT='(1920,0)-(2944,1280)' expect 0 "ovoctl status sees the turn" -- status 1

# serve refuses every address but the loopback.
EXPECT_OUT="127.0.0.1 only" expect 2 "serve on all addresses" -- serve --address 0.0.0.0
EXPECT_OUT="127.0.0.1 only" expect 2 "serve on another address" -- serve --address 192.168.1.10

# A change still waiting when serve stops is reverted before it ends.
call POST /api/config '{"arrangement":"extend","primary":"0","confirm":true,"displays":[{"display":0,"position":[0,0]},{"display":1,"position":[-1024,0]}]}' "${authed[@]}"
check "a change left waiting" 200 '"millisecondsLeft"'
kill "$server"
wait "$server"
rc=$?
[ "$rc" -eq 0 ] || { echo "FAIL: serve ended with $rc when stopped"; failures=$((failures + 1)); }
grep -q "the change waiting for Keep is reverted" "$out" ||
    { echo "FAIL: serve did not say it reverted the waiting change"; cat "$out"; failures=$((failures + 1)); }
EXPECT_OUT='(1920,0)-(2944,1280)' expect 0 "the waiting change is reverted when serve stops" -- status 1
# serve is a program of its own beside ovoctl: the HTTP library (and what it
# brings: TLS, compression) is loaded by no other command, and an ovoctl
# without its ovoctl-serve says so.
if readelf -d "$ovoctl" | grep -q 'NEEDED.*\(httplib\|libssl\)'; then
    echo "FAIL: ovoctl itself loads the HTTP library"; failures=$((failures + 1))
fi
mkdir "$state/alone"
cp "$ovoctl" "$state/alone/ovoctl"
out=$("$state/alone/ovoctl" serve --port 0 2>&1)
rc=$?
[ "$rc" -eq 1 ] && grep -q "cannot run $state/alone/ovoctl-serve" <<<"$out" ||
    { echo "FAIL: serve without ovoctl-serve: exit $rc: $out"; failures=$((failures + 1)); }
cli_finish "ovoctl serve API"
