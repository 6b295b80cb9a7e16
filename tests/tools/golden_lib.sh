# Shared by the golden-file tests of ovoctl: source it after setting nothing,
# with the script's arguments (PATH_TO_OVOCTL [--update]).
#
#   golden_run FILE ARGS...   run ovoctl ARGS from the machine file alone and
#                             compare its output with golden/FILE
#   golden_compare FILE       compare $work/FILE with golden/FILE
#   golden_finish WHAT        print the summary and exit with the failures
# With --update the golden files are rewritten instead of compared.
set -uo pipefail
update=${2:-}
here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)
golden=$here/golden
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# ovoctl runs from a copy outside the source tree, as an installed one would.
mkdir "$work/bin"
built=$1
cp "$built" "$work/bin/ovoctl"
ovoctl=$work/bin/ovoctl
failures=0

golden_compare() {
    local file=$1
    if [ "$update" = --update ]; then
        cp "$work/$file" "$golden/$file"
    elif ! diff -u "$golden/$file" "$work/$file"; then
        echo "FAIL: $file differs from the golden file (regenerate with: $0 $built --update)"
        failures=$((failures + 1))
    fi
}

golden_run() {
    local file=$1 state rc
    shift
    # Every run starts from the machine file.
    state=$(mktemp -d -p "$work")
    OVOCTL_STATE_DIR=$state "$ovoctl" "$@" >"$work/$file" 2>&1
    rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "FAIL: ovoctl $*: exit $rc"; head -5 "$work/$file"; failures=$((failures + 1))
        return
    fi
    golden_compare "$file"
}

golden_finish() {
    [ "$failures" -eq 0 ] && echo "ovoctl $1: all golden files match"
    exit "$failures"
}
