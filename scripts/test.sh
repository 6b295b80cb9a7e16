#!/usr/bin/env bash
# Installs what is missing (as root), checks that includes run down the
# layers, builds everything and runs every test: the native suite, the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, the benchmarks
# once as a smoke run, and the Windows build with its tests under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/common.sh"
kelp_install $KELP_NATIVE_PACKAGES $KELP_WINDOWS_PACKAGES
jobs=$(kelp_jobs)

step() { printf '\n== %s\n' "$*"; }

step "layering"
"$top/scripts/check-layering.sh"

step "native build"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$jobs"
step "native tests"
ctest --test-dir "$top/build" --output-on-failure -j "$jobs"

step "sanitizer build"
cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELP_SANITIZE=ON -DKELP_BENCH=OFF >/dev/null
cmake --build "$top/build-asan" -j "$jobs"
step "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs"

if [ -x "$top/build/bench/kelp_bench" ]; then
    step "benchmarks (smoke run)"
    "$top/build/bench/kelp_bench" --benchmark_min_time=0.01
fi

if [ -x "$top/scripts/windows-build.sh" ]; then
    step "Windows build and tests under Wine"
    "$top/scripts/windows-build.sh"
fi

step "all tests passed"
