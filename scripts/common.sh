# Shared by the scripts: installs what a fresh Debian 12 machine lacks.
# Sourced, not run.

KELP_NATIVE_PACKAGES="cmake ninja-build g++ libgtest-dev googletest libgmock-dev libbenchmark-dev nlohmann-json3-dev libcli11-dev"
KELP_WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix mingw-w64-tools libwine-dev wine64"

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

kelp_jobs() {
    local n
    n=$(nproc 2>/dev/null || echo 2)
    echo "$n"
}
