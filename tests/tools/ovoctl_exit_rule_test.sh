#!/usr/bin/env bash
# One rule for how ovoctl ends: 0 success, 2 a usage or input error (nothing
# changed), 3 a refusal by the driver or the service named by its
# OVOErrorCode, 1 anything else; messages name the fault without contradicting
# themselves or repeating a huge argument; a run whose output or saved state
# cannot be written fails and does not claim what it could not keep.
# Usage: ovoctl_exit_rule_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"

# The status line of the configuration, for checking that nothing changed.
configuration() { "$ovoctl" status | grep '^Configuration'; }

expect 0 "a fresh machine" -- --machine default --reset status
before=$(configuration)

# Usage and input errors: exit 2, nothing changed.
EXPECT_OUT="'bogus' is not an ovoctl command" expect 2 "an unknown command is named" -- bogus
EXPECT_OUT="is not an ovoctl command" expect 2 "an unknown command after the global flags" -- --json bogus status
mkdir -p "$state/folder"
EXPECT_OUT="is a folder, not a configuration file" expect 2 "config apply of a folder" -- config apply "$state/folder"
"$ovoctl" config save "$state/saved.json" >/dev/null
python3 - "$state/saved.json" "$state/no-width.json" <<'PY'
import json, sys
config = json.load(open(sys.argv[1]))
del config["paths"][1]["width"]
json.dump(config, open(sys.argv[2], "w"))
PY
EXPECT_OUT="/paths/1/width is missing" expect 2 "config apply of a file without a width" -- config apply "$state/no-width.json"
EXPECT_OUT="persistence-disable takes 1 to 2, not 3" expect 2 "a setting out of its range" -- set persistence-disable 3
EXPECT_OUT="no custom mode 1234x700@60" expect 2 "custom-mode remove of a mode not there" -- custom-mode remove 0 1234x700@60
EXPECT_OUT="width in '99999x1' must be from 1 to 65535" expect 2 "a size out of range is not a malformed size" -- validate 0:99999x1
EXPECT_OUT="X must be from -32768 to 32767" expect 2 "a position out of range is not a malformed position" -- config set --extend 0 1 --pos 1=1000000,0
huge=$(head -c 100000 /dev/zero | tr '\0' 9)
out=$("$ovoctl" status "$huge" 2>&1)
rc=$?
if [ "$rc" -ne 2 ] || [ "${#out}" -gt 400 ] || ! grep -qF "(100000 bytes)" <<<"$out"; then
    echo "FAIL: a 100 KB argument: exit $rc, ${#out} characters of message"; failures=$((failures + 1))
fi
[ "$(configuration)" = "$before" ] || { echo "FAIL: an input error changed the configuration"; failures=$((failures + 1)); }

# Refusals by the driver or the service: exit 3, named, never beside S_OK or
# OVOERROR_NO_ERROR.
expect 0 "a custom mode" -- --machine monitor-custom custom-mode add 0 1700x700@60 --depth 16
out=$("$ovoctl" custom-mode add 0 1700x700@60 --depth 16 2>&1)
rc=$?
if [ "$rc" -ne 3 ] || ! grep -q "refused: OVOERROR_" <<<"$out" || grep -qE "S_OK|NO_ERROR" <<<"$out"; then
    echo "FAIL: a refused custom mode: exit $rc: $out"; failures=$((failures + 1))
fi
EXPECT_OUT="refused: OVOERROR_INVALID_PARAMETER (11)" expect 3 "a refused get" -- --machine tv get 34 --data 0000000000000000000000000000000000000000000000000010000002

# Anything else: exit 1.
expect 0 "back to the default machine" -- --machine default --reset status
EXPECT_OUT="Get row 60: failed: 0x80004005 E_FAIL" expect 1 "a call that fails without a code" -- get 60
if "$ovoctl" status >/dev/full 2>/dev/null; then
    echo "FAIL: status into a full disk exited 0"; failures=$((failures + 1))
fi

# A change whose saved state cannot be written is not shown as made (a file
# size limit makes the write fail, also for root).
before=$(configuration)
out=$(bash -c 'ulimit -f 1; trap "" XFSZ; exec "$0" config set --single 1' "$ovoctl" 2>&1)
rc=$?
if [ "$rc" -ne 1 ] || grep -q "Configuration:" <<<"$out" || ! grep -qF "this run's change is not kept" <<<"$out"; then
    echo "FAIL: a failed save: exit $rc: $out"; failures=$((failures + 1))
fi
[ "$(configuration)" = "$before" ] || { echo "FAIL: the failed save kept the change"; failures=$((failures + 1)); }

EXPECT_OUT="ovoctl 1.0" expect 0 "--version" -- --version

cli_finish "ovoctl exit rule"
