#!/usr/bin/env bash
# Names that are not ASCII: a DisplayPort monitor's name is shown as the
# characters it holds, cut where a character starts when the driver's field is
# short, and a display device name as wide as two columns per character keeps
# the columns of status in line.
# Usage: ovoctl_names_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"

machine=$state/names.json
python3 - "$(dirname "$0")/../../sim/machines/dp-mst.json" "$machine" <<'PY'
import json, sys
machine = json.load(open(sys.argv[1]))
machine["name"] = "names"
# 14 bytes of UTF-8 for a 13-byte field.
machine["driver"]["dpTopology"]["ports"][0]["leaves"][0]["name"] = "モニター27"
machine["displayDevices"][1]["name"] = "\\\\.\\ディスプレイ2"
json.dump(machine, open(sys.argv[2], "w"), ensure_ascii=False)
PY

EXPECT_OUT='"モニター2"' expect 0 "a monitor name cut at a character" -- --machine "$machine" dp
if "$ovoctl" dp | grep -q '?'; then echo "FAIL: dp shows a name as question marks"; failures=$((failures + 1)); fi
EXPECT_OUT='"monitorName": "モニター2"' expect 0 "the name in JSON" -- --json dp

# Every path line's RESOLUTION starts in the header's column, counted in
# terminal columns.
"$ovoctl" status | python3 -c '
import re, sys, unicodedata
def columns(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)
lines = sys.stdin.read().splitlines()
start = next(i for i, l in enumerate(lines) if l.startswith("PATH"))
header = lines[start]
want = columns(header[:header.index("RESOLUTION")])
paths = [l for l in lines[start + 1:] if l[:1].isdigit()]
got = [columns(l[:re.search(r" ([1-9][0-9]+x[0-9]+) ", l).start(1)]) for l in paths]
sys.exit(0 if len(paths) == 3 and all(g == want for g in got) else 1)' ||
    { echo "FAIL: a wide name breaks the columns of status"; "$ovoctl" status; failures=$((failures + 1)); }
EXPECT_OUT="ディスプレイ2" expect 0 "the wide name itself" -- status 1

cli_finish "ovoctl names"
