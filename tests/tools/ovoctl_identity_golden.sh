#!/usr/bin/env bash
# ovoctl info, masks and edid, as a person reads them and as scripts read
# them, on the shipped machines, compared with the files in tests/tools/golden/.
#
#   ovoctl_identity_golden.sh PATH_TO_OVOCTL            compare
#   ovoctl_identity_golden.sh PATH_TO_OVOCTL --update   rewrite the golden files
set -uo pipefail
ovoctl=$1
update=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
golden=$here/golden
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# name of the golden file, then ovoctl's arguments
runs=()
for machine in default laptop tv three-displays; do
    runs+=("info-$machine.txt|--machine $machine info")
    runs+=("info-$machine.json|--json --machine $machine info")
    runs+=("masks-$machine.txt|--machine $machine masks")
done
runs+=("masks-default.json|--json --machine default masks")
runs+=("edid-default-0x1.txt|--machine default edid bit=0x1")
runs+=("edid-tv-0x10.txt|--machine tv edid bit=0x10")
runs+=("edid-tv-0x10.json|--json --machine tv edid bit=0x10")

for run in "${runs[@]}"; do
    file=${run%%|*}
    read -r -a args <<<"${run#*|}"
    # Every run starts from the machine file.
    state=$(mktemp -d -p "$work")
    OVOCTL_STATE_DIR=$state "$ovoctl" "${args[@]}" >"$work/$file" 2>&1
    rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "FAIL: ovoctl ${args[*]}: exit $rc"; head -5 "$work/$file"; failures=$((failures + 1))
        continue
    fi
    if [ "$update" = --update ]; then
        cp "$work/$file" "$golden/$file"
    elif ! diff -u "$golden/$file" "$work/$file"; then
        echo "FAIL: $file differs from the golden file (regenerate with: $0 $ovoctl --update)"
        failures=$((failures + 1))
    fi
done
# Arguments a person gets wrong: exit 2 with a message that says why.
usage() {
    local want=$1
    shift
    local out rc
    out=$(OVOCTL_STATE_DIR=$(mktemp -d -p "$work") "$ovoctl" "$@" 2>&1)
    rc=$?
    if [ "$rc" -ne 2 ] || ! grep -qF -- "$want" <<<"$out"; then
        echo "FAIL: ovoctl $*: exit $rc, output: $out"; failures=$((failures + 1))
    fi
}
usage "there is no setting 'no-such'" set no-such 1
usage "can only be read" set tmm-active 1
usage "not a number" set feature-test-control 12abc
usage "display '9'" --machine default edid 9

[ "$failures" -eq 0 ] && echo "ovoctl info, masks and edid: all golden files match"
exit "$failures"
