#!/usr/bin/env bash
# ovoctl status, as a person reads it and as scripts read it, on every
# shipped machine, compared with the files in tests/tools/golden/.
#
#   ovoctl_status_golden.sh PATH_TO_OVOCTL            compare
#   ovoctl_status_golden.sh PATH_TO_OVOCTL --update   rewrite the golden files
. "$(dirname "$0")/golden_lib.sh"
machines=$(cd "$here/../../sim/machines" && ls *.json | sed 's/\.json$//')

for machine in $machines; do
    golden_run "status-$machine.txt" --machine "$machine" status
    golden_run "status-$machine.json" --json --machine "$machine" status
done
golden_finish status
