#!/usr/bin/env bash
# ovoctl profile: save, list, show, apply (with the driver's verdict),
# rename, delete, export and import, on the default machine's saved state.
#   tests/tools/ovoctl_profile_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh" "$@"

# The arrangement as status --json shows it, without what a run may vary.
arrangement() { "$ovoctl" --json status | python3 -c '
import json, sys
c = json.load(sys.stdin)["configuration"]
print(c["operatingMode"], [(p["bit"], p["width"], p["height"], p["refreshRate"], p["rotation"], p["position"]) for p in c["paths"]])'; }

EXPECT_OUT="no profiles" expect 0 "list with nothing saved" -- profile list
EXPECT_OUT="saved display profile" expect 0 "save Office" -- profile save Office
saved=$(arrangement)
EXPECT_OUT='"name": "Office"' expect 0 "list --json" -- --json profile list
EXPECT_OUT="can be applied now: yes" expect 0 "show Office" -- profile show Office

# Another arrangement, then the profile brings the saved one back.
expect 0 "config set --single" -- config set --single 1
[ "$(arrangement)" != "$saved" ] || { echo "FAIL: config set changed nothing"; failures=$((failures + 1)); }
EXPECT_OUT="nothing applied" expect 0 "apply --dry-run" -- profile apply Office --dry-run
[ "$(arrangement)" != "$saved" ] || { echo "FAIL: a dry run applied the profile"; failures=$((failures + 1)); }
EXPECT_OUT="the driver accepts profile" expect 0 "apply Office" -- profile apply Office
[ "$(arrangement)" = "$saved" ] || { echo "FAIL: apply gave back $(arrangement), saved $saved"; failures=$((failures + 1)); }

# Export, then import into a fresh state under another name and its own.
file=$state/office.json
expect 0 "export Office" -- profile export Office "$file"
OVOCTL_STATE_DIR=$state/fresh expect 0 "import on a fresh state" -- profile import "$file"
fresh=$(OVOCTL_STATE_DIR=$state/fresh "$ovoctl" --json profile show Office)
here=$("$ovoctl" --json profile show Office)
[ "$fresh" = "$here" ] || { echo "FAIL: the imported profile differs"; failures=$((failures + 1)); }
echo '{"name": "x"}' >"$state/other.json"
EXPECT_OUT="is not a kelpdev profile file" expect 2 "import of a file that is no profile" -- profile import "$state/other.json"
EXPECT_OUT="cannot read" expect 2 "import of a missing file" -- profile import "$state/missing.json"

# Media settings under a name of their own kind.
EXPECT_OUT="saved media profile" expect 0 "save --media" -- profile save Movie --media
EXPECT_OUT='"kind": "media"' expect 0 "list both kinds" -- --json profile list

# Names that are no single key name: refused by the service, nothing written.
long=$(printf 'n%.0s' $(seq 256))
for name in 'a\b' "$long" ''; do
    EXPECT_OUT="OVOERROR_INVALID_PARAMETER" expect 3 "save of a bad name" -- profile save "$name"
done
EXPECT_OUT="OVOERROR_INVALID_PARAMETER" expect 3 "rename to a bad name" -- profile rename Office 'x\y'
count=$("$ovoctl" --json profile list | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["profiles"]))')
[ "$count" = 2 ] || { echo "FAIL: $count profiles after the refusals"; failures=$((failures + 1)); }

EXPECT_OUT="renamed" expect 0 "rename Office Work" -- profile rename Office Work
EXPECT_OUT="OVOERROR_REGISTRY" expect 3 "show the old name" -- profile show Office
EXPECT_OUT="OVOERROR_INVALID_PARAMETER" expect 3 "rename a missing profile" -- profile rename Office Home
EXPECT_OUT="deleted" expect 0 "delete Work" -- profile delete Work
EXPECT_OUT="OVOERROR_INVALID_PARAMETER" expect 3 "delete it again" -- profile delete Work
expect 2 "save without a name" -- profile save

cli_finish "ovoctl profile"
