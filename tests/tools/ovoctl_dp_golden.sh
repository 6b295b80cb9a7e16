#!/usr/bin/env bash
# ovoctl dp, as a person reads it and as scripts read it, on the shipped
# machines with DisplayPort trees and on one without, compared with the
# files in tests/tools/golden/.
#
#   ovoctl_dp_golden.sh PATH_TO_OVOCTL            compare
#   ovoctl_dp_golden.sh PATH_TO_OVOCTL --update   rewrite the golden files
. "$(dirname "$0")/golden_lib.sh"

for machine in dp-mst dp-single default; do
    golden_run "dp-$machine.txt" --machine "$machine" dp
    golden_run "dp-$machine.json" --json --machine "$machine" dp
done
golden_finish dp
