#!/usr/bin/env bash
# ovoctl info, masks and edid, as a person reads them and as scripts read
# them, on the shipped machines, compared with the files in tests/tools/golden/.
#
#   ovoctl_identity_golden.sh PATH_TO_OVOCTL            compare
#   ovoctl_identity_golden.sh PATH_TO_OVOCTL --update   rewrite the golden files
. "$(dirname "$0")/golden_lib.sh"

for machine in default laptop tv three-displays; do
    golden_run "info-$machine.txt" --machine "$machine" info
    golden_run "info-$machine.json" --json --machine "$machine" info
    golden_run "masks-$machine.txt" --machine "$machine" masks
done
golden_run masks-default.json --json --machine default masks
golden_run edid-default-0x1.txt --machine default edid bit=0x1
golden_run edid-tv-0x10.txt --machine tv edid bit=0x10
golden_run edid-tv-0x10.json --json --machine tv edid bit=0x10
golden_finish "info, masks and edid"
