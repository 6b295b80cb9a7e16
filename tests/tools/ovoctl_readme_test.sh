#!/usr/bin/env bash
# The README's examples work: every `scripts/ovoctl.sh ...` of its quick
# start runs in the order given, and every `ovoctl ...` of its table of
# commands on its own from a fresh default machine (or the machine it names),
# each with exit 0 (run with this ovoctl, from a folder of its own).
# Usage: ovoctl_readme_test.sh PATH_TO_OVOCTL
. "$(dirname "$0")/cli_lib.sh"
readme=$(cd "$(dirname "$0")/../.." && pwd)/README.md
cd "$state" || exit 1

mapfile -t examples < <(python3 - "$readme" <<'PY'
import re, shlex, sys
text = open(sys.argv[1], encoding="utf-8").read()
quick = text[text.index("## Quick start"):text.index("## ovoctl commands")]
for line in re.findall(r"^scripts/ovoctl\.sh(.*?)(?:\s+#.*)?$", quick, re.M):
    print(line.strip())
print("TABLE")
table = text[text.index("## ovoctl commands"):text.index("### What every command shares")]
for row in table.splitlines():
    cells = row.split(" | ")
    if len(cells) >= 3:
        example = re.search(r"`ovoctl ([^`]*)`", cells[-1])
        if example:
            print(example.group(1).replace("\\|", "|"))
PY
)
[ "${#examples[@]}" -ge 20 ] || { echo "FAIL: only ${#examples[@]} examples found in $readme"; failures=$((failures + 1)); }
"$ovoctl" --machine default --reset status >/dev/null 2>&1
table=
for example in "${examples[@]}"; do
    if [ "$example" = TABLE ]; then table=1; continue; fi
    if [ -n "$table" ] && [[ $example != *--machine* ]]; then
        "$ovoctl" --machine default --reset status >/dev/null 2>&1
    fi
    # The file config apply reads is one config save wrote.
    case $example in "config apply desk.json"*) "$ovoctl" config save desk.json >/dev/null ;; esac
    eval "set -- $example"
    [ $# -eq 0 ] && set -- status  # scripts/ovoctl.sh alone runs status
    expect 0 "README example: ovoctl $example" -- "$@"
done

cli_finish "ovoctl README examples"
