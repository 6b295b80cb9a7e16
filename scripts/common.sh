# Shared by the scripts: installs what a fresh Debian 12 machine lacks.
# Sourced, not run.

KELP_NATIVE_PACKAGES="cmake ninja-build g++ libgtest-dev googletest libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev libcpp-httplib-dev curl"
# The libFuzzer build of the fuzz targets (clang with its sanitizer runtimes).
KELP_FUZZ_PACKAGES="clang libclang-rt-14-dev"
# The page of ovoctl serve in a real browser (tests/browser).
KELP_BROWSER_PACKAGES="chromium nodejs"
# Debian's nodejs leaves npm to a package of its own; a Node.js packaged with
# its own npm conflicts with that package, so it is asked for only when the
# command is missing.
command -v npm >/dev/null 2>&1 || KELP_BROWSER_PACKAGES="$KELP_BROWSER_PACKAGES npm"
# dpkg-dev unpacks the source package of cpp-httplib for ovoctl.exe
# (scripts/httplib-source.sh); xvfb is the virtual X server on which the Wine
# tests with windows run.
KELP_WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix mingw-w64-tools libwine-dev wine64 dpkg-dev xvfb"

# kelp_install PACKAGE...: installs the missing packages with apt-get when
# running as root; otherwise names them and fails.
kelp_install() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages: ${missing[*]}" >&2
        echo "install them with: sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null
    apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# kelp_jobs: how many compilers to run at once. KELP_JOBS wins; otherwise one
# per core, but no more than one per GiB of memory still available, since a
# cross compiler of the larger sources takes half a GiB and more.
kelp_jobs() {
    if [ -n "${KELP_JOBS:-}" ]; then
        echo "$KELP_JOBS"
        return
    fi
    local n mem
    n=$(nproc 2>/dev/null || echo 2)
    mem=$(awk '/^MemAvailable:/ {print int($2 / 1048576)}' /proc/meminfo 2>/dev/null || echo "$n")
    [ -n "$mem" ] && [ "$mem" -lt "$n" ] && n=$mem
    [ "$n" -lt 1 ] && n=1
    echo "$n"
}
