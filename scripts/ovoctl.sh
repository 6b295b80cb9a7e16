#!/usr/bin/env bash
# Builds ovoctl and runs it on the embedded simulated machine.
#   scripts/ovoctl.sh                 # ovoctl status
#   scripts/ovoctl.sh catalog         # any ovoctl arguments
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/common.sh"
kelp_install $KELP_NATIVE_PACKAGES
build="$top/build"
if [ ! -f "$build/build.ninja" ]; then
    echo "scripts/ovoctl.sh: configuring the build in $build" >&2
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ ! -x "$build/tools/ovoctl/ovoctl" ]; then
    # The first build takes a few minutes: its progress goes to stderr, so
    # that the output of ovoctl itself stays clean.
    echo "scripts/ovoctl.sh: building ovoctl (the first time takes a few minutes)" >&2
    cmake --build "$build" --target ovoctl -j "$(kelp_jobs)" >&2
else
    # Later runs rebuild what changed quietly, and show the log only when
    # the build fails.
    log=$(mktemp)
    if ! cmake --build "$build" --target ovoctl -j "$(kelp_jobs)" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        exit 1
    fi
    rm -f "$log"
fi
if [ $# -eq 0 ]; then set -- status; fi
exec "$build/tools/ovoctl/ovoctl" "$@"
