#!/usr/bin/env bash
# ovoctl edid against Debian's edid-decode: for each EDID of the shipped
# machines, the manufacturer, product, serial numbers, week and year of
# making, names, preferred timing and size ovoctl decodes must be what
# edid-decode reads from the bytes ovoctl wrote with --raw. Without
# edid-decode the same fields are compared with the ones it gave when the
# EDIDs were made (tests/tools/golden/edid-decode.txt).
#
#   ovoctl_edid_decode_test.sh PATH_TO_OVOCTL [--update]
set -uo pipefail
update=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
expected=$here/golden/edid-decode.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# ovoctl runs from a copy outside the source tree, as an installed one would.
cp "$1" "$work/ovoctl"
ovoctl=$work/ovoctl
failures=0

# machine and display-device bit of every shipped EDID
displays="default:0x1 default:0x2 laptop:0x1000 tv:0x10 three-displays:0x2 three-displays:0x100"

# The fields of ovoctl's decoding, one "key=value" per line.
from_ovoctl() {
    awk -F'  +' '
        $1 == "Manufacturer" { print "manufacturer=" $2 }
        $1 == "Product"      { print "product=" $2 }
        $1 == "Serial"       { print "serial=" $2 }
        $1 == "Made"         { split($2, m, " "); print "made=" m[2] "/" m[4] }
        $1 == "Name"         { print "name=" $2 }
        $1 == "Serial text"  { print "serialtext=" $2 }
        $1 == "Text"         { print "text=" $2 }
        $1 == "Size"         { split($2, s, " "); print "size=" s[1] "x" s[4] }
        $1 == "Preferred"    {
            split($2, p, " ")
            sub(",", "", p[4])
            print "preferred=" p[1] "@" p[2]
            print "clock=" p[4]
            n = split($2, q, ", ")
            split(q[n], mm, " ")
            print "image=" mm[1] "x" mm[4]
        }' | sort
}

# The same fields of edid-decode's base block.
from_edid_decode() {
    awk '
        /^Block 1,/ { done = 1 }
        done { next }
        /Manufacturer: / { sub(/.*Manufacturer: /, ""); print "manufacturer=" $0 }
        /Model: /        { sub(/.*Model: /, ""); print "product=" $0 }
        /Serial Number: / && !/Product Serial/ { sub(/.*Serial Number: /, ""); print "serial=" $0 }
        /Made in: week/  { print "made=" $4 "/" $6 }
        /Display Product Name: / { sub(/.*Name: \047/, ""); sub(/\047$/, ""); print "name=" $0 }
        /Display Product Serial Number: / { sub(/.*Number: \047/, ""); sub(/\047$/, ""); print "serialtext=" $0 }
        /Alphanumeric Data String: / { sub(/.*String: \047/, ""); sub(/\047$/, ""); print "text=" $0 }
        /Maximum image size: / { print "size=" $4 "x" $7 }
        /DTD 1: / && !dtd {
            dtd = 1
            printf "preferred=%s@%.3f\n", $3, $4
            for (i = 1; i <= NF; ++i) if ($i == "MHz") printf "clock=%.3f\n", $(i - 1)
            line = $0; sub(/.*\(/, "", line); split(line, mm, " ")
            print "image=" mm[1] "x" mm[4]
        }' | sort
}

have_decoder=0
command -v edid-decode >/dev/null 2>&1 && have_decoder=1
[ "$update" = --update ] && [ "$have_decoder" -eq 0 ] && { echo "--update needs edid-decode"; exit 1; }
[ "$update" = --update ] && : >"$expected"

for entry in $displays; do
    machine=${entry%%:*}
    bit=${entry#*:}
    state=$(mktemp -d -p "$work")
    raw=$work/$machine-$bit.bin
    if ! OVOCTL_STATE_DIR=$state "$ovoctl" --machine "$machine" edid "bit=$bit" --raw "$raw" >"$work/out" 2>&1; then
        echo "FAIL: ovoctl --machine $machine edid bit=$bit"; head -5 "$work/out"; failures=$((failures + 1))
        continue
    fi
    from_ovoctl <"$work/out" >"$work/ours"
    if [ "$have_decoder" -eq 1 ]; then
        edid-decode "$raw" 2>/dev/null | from_edid_decode >"$work/theirs"
        if [ "$update" = --update ]; then
            sed "s|^|$entry |" "$work/theirs" >>"$expected"
        fi
    else
        grep "^$entry " "$expected" | sed "s|^$entry ||" >"$work/theirs"
    fi
    if ! diff -u "$work/theirs" "$work/ours"; then
        echo "FAIL: $entry: ovoctl's decoding differs from edid-decode's"
        failures=$((failures + 1))
    fi
done
if [ "$failures" -eq 0 ]; then
    [ "$have_decoder" -eq 1 ] && echo "ovoctl edid: every EDID decodes as edid-decode reads it" ||
        echo "ovoctl edid: every EDID decodes as edid-decode read it (edid-decode not installed: stored fields)"
fi
exit "$failures"
