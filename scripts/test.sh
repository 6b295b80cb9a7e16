#!/usr/bin/env bash
# Installs what is missing (as root), checks that includes run down the
# layers, builds everything and runs every test: the native suite, the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer and again under
# ThreadSanitizer, the fuzz
# targets built with clang as libFuzzer programs and run a few seconds each,
# the control page of ovoctl serve in headless Chromium,
# the benchmarks once as a smoke run, and the Windows build with its tests
# under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/common.sh"
kelp_install $KELP_NATIVE_PACKAGES $KELP_FUZZ_PACKAGES $KELP_BROWSER_PACKAGES $KELP_WINDOWS_PACKAGES
jobs=$(kelp_jobs)

step() { printf '\n== %s\n' "$*"; }

step "layering"
"$top/scripts/check-layering.sh"

step "native build"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$jobs"
step "native tests"
ctest --test-dir "$top/build" --output-on-failure -j "$jobs"

step "browser tests"
# puppeteer-core at the locked version; screenshots of each step are kept in
# build/artefacts/serve-page.
(cd "$top/tests/browser" && npm ci --no-audit --no-fund --loglevel=error)
node "$top/tests/browser/serve_page_test.mjs" "$top/build/tools/ovoctl/ovoctl" "$top/build/artefacts/serve-page"

step "sanitizer build"
cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELP_SANITIZE=ON -DKELP_BENCH=OFF >/dev/null
cmake --build "$top/build-asan" -j "$jobs"
step "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs"

step "thread sanitizer build"
cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELP_TSAN=ON -DKELP_BENCH=OFF >/dev/null
cmake --build "$top/build-tsan" -j "$jobs"
step "thread sanitizer tests (the threads stress test among them)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir "$top/build-tsan" --output-on-failure -j "$jobs"

step "fuzz build (clang, libFuzzer, sanitizers)"
cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELP_FUZZ=ON -DKELP_SANITIZE=ON -DKELP_TESTS=OFF -DKELP_BENCH=OFF >/dev/null
cmake --build "$top/build-fuzz" -j "$jobs"
step "fuzz runs (a few seconds each, new inputs kept in a scratch folder)"
fuzz_scratch=$(mktemp -d)
for target in dispatch_fuzz driver_answer_fuzz structured_fuzz; do
    mkdir -p "$fuzz_scratch/$target"
    # A crash is written to the scratch folder and named in the output.
    (cd "$fuzz_scratch" && "$top/build-fuzz/fuzz/$target" -max_total_time="${KELP_FUZZ_SECONDS:-5}" -max_len=4096 \
        -print_final_stats=1 "$fuzz_scratch/$target" "$top/fuzz/corpus/$target" 2>&1 |
        grep -E "DONE|^stat::(number_of_executed_units|average_exec_per_sec)|^==|fuzz check|SUMMARY|artifact")
done
rm -rf "$fuzz_scratch"

if [ -x "$top/build/bench/kelp_bench" ]; then
    step "benchmarks (smoke run)"
    "$top/build/bench/kelp_bench" --benchmark_min_time=0.01
fi

if [ -x "$top/scripts/windows-build.sh" ]; then
    step "Windows build and tests under Wine"
    "$top/scripts/windows-build.sh"
fi

step "all tests passed"
