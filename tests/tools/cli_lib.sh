# Shared by the end-to-end tests of ovoctl: source it with the script's
# arguments (PATH_TO_OVOCTL). Every script runs in a saved state of its own.
#
#   expect CODE DESCRIPTION -- ARGS...   runs ovoctl and checks its exit code
#       (CODE "nonzero": any failure but a crash) and, with EXPECT_OUT set,
#       that its output contains that text
#   cli_finish WHAT                      prints the summary and exits with the
#                                        number of failures
set -uo pipefail
state=$(mktemp -d)
# ovoctl runs from a copy outside the source tree, as an installed one would.
bin=$(mktemp -d)
trap 'rm -rf "$state" "$bin"' EXIT
cp "$1" "$bin/ovoctl"
# ovoctl serve runs the ovoctl-serve beside it.
if [ -x "$(dirname "$1")/ovoctl-serve" ]; then cp "$(dirname "$1")/ovoctl-serve" "$bin/ovoctl-serve"; fi
ovoctl=$bin/ovoctl
export OVOCTL_STATE_DIR=$state
failures=0

expect() {
    local code=$1 what=$2
    shift 3
    local out rc
    out=$("$ovoctl" "$@" 2>&1)
    rc=$?
    if { [ "$code" = nonzero ] && { [ "$rc" -eq 0 ] || [ "$rc" -gt 125 ]; }; } ||
       { [ "$code" != nonzero ] && [ "$rc" -ne "$code" ]; }; then
        echo "FAIL: $what: exit $rc, expected $code"; echo "$out" | head -8; failures=$((failures + 1))
    elif [ -n "${EXPECT_OUT:-}" ] && ! grep -qF -- "$EXPECT_OUT" <<<"$out"; then
        echo "FAIL: $what: output lacks '$EXPECT_OUT'"; echo "$out" | head -8; failures=$((failures + 1))
    fi
    EXPECT_OUT=
}

cli_finish() {
    [ "$failures" -eq 0 ] && echo "$1: all checks passed"
    exit "$failures"
}
