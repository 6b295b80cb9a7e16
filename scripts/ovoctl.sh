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
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target ovoctl -j "$(kelp_jobs)" >/dev/null
if [ $# -eq 0 ]; then set -- status; fi
exec "$build/tools/ovoctl/ovoctl" "$@"
