#!/usr/bin/env bash
# ovoctl dp, as a person reads it and as scripts read it, on the shipped
# machines with DisplayPort trees and on one without, compared with the
# files in tests/tools/golden/.
#
#   ovoctl_dp_golden.sh PATH_TO_OVOCTL            compare
#   ovoctl_dp_golden.sh PATH_TO_OVOCTL --update   rewrite the golden files
set -uo pipefail
ovoctl=$1
update=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
golden=$here/golden
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

for machine in dp-mst dp-single default; do
    for form in txt json; do
        file=dp-$machine.$form
        args=(--machine "$machine" dp)
        [ "$form" = json ] && args=(--json "${args[@]}")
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
done
[ "$failures" -eq 0 ] && echo "ovoctl dp: all golden files match"
exit "$failures"
