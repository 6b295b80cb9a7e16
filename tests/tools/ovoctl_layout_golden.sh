#!/usr/bin/env bash
# ovoctl layout after arranging the displays with config set, as text and as
# SVG, compared with the files in tests/tools/golden/ (layout-NAME.txt, .svg).
#
#   ovoctl_layout_golden.sh PATH_TO_OVOCTL            compare
#   ovoctl_layout_golden.sh PATH_TO_OVOCTL --update   rewrite the golden files
. "$(dirname "$0")/golden_lib.sh"

# NAME|MACHINE|config set arguments (none: the machine as shipped)
cases=(
    # The narrow display first: the third one starts where the second ends.
    "three-narrow-first|three-displays|--extend 2 0 1"
    "turned-above|default|--extend 0 1 --rotate 1=90 --pos 1=1920,-200"
    "clone|laptop-clone|"
    "tv|tv|"
    "single-turned|laptop|--single 0 --rotate 270"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name machine arrangement <<<"$entry"
    export OVOCTL_STATE_DIR=$work/$name
    if ! "$ovoctl" --machine "$machine" --reset status >/dev/null 2>&1; then
        echo "FAIL: $name: machine $machine does not start"; failures=$((failures + 1)); continue
    fi
    if [ -n "$arrangement" ]; then
        # shellcheck disable=SC2086
        if ! out=$("$ovoctl" config set $arrangement 2>&1); then
            echo "FAIL: $name: config set $arrangement"; echo "$out" | head -5; failures=$((failures + 1)); continue
        fi
    fi
    "$ovoctl" layout --svg "$work/layout-$name.svg" | grep -v '^wrote ' >"$work/layout-$name.txt"
    golden_compare "layout-$name.txt"
    golden_compare "layout-$name.svg"
done
golden_finish layout
