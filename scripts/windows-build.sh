#!/usr/bin/env bash
# Cross-builds the Windows products (kelpdev.dll with its type library,
# kelpSim.dll, ovoctl.exe, the test programs) with mingw-w64 into build-win/
# and runs the Windows tests under Wine, each group in a fresh WINEPREFIX
# (tests/wine/run.sh). Installs what is missing when run as root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/common.sh"
kelp_install $KELP_NATIVE_PACKAGES $KELP_WINDOWS_PACKAGES
jobs=$(kelp_jobs)
build="$top/build-win"

# ovoctl.exe serve: cpp-httplib's whole header, from Debian's source package
# of the version the native build links.
httplib=$("$top/scripts/httplib-source.sh" "$build/_deps/httplib")
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKELP_BENCH=OFF -DKELP_HTTPLIB_HEADER_DIR="$httplib" >/dev/null
cmake --build "$build" -j "$jobs"
"$top/tests/wine/run.sh" "$build"
