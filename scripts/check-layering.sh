#!/usr/bin/env bash
# Fails when an #include runs against the direction of the layers:
#
#   include/kelpdev  the SDK: itself only
#   platform         the SDK and itself
#   wire             the SDK and itself: the driver's escape formats
#   driver           + platform, wire
#   config           + driver
#   features, dptopology, settings, profiles, sysinfo
#                    + config; each its own folder only, never a peer's
#   service          + all of the above
#   sim              platform, the SDK and wire; no service area
#   tools            platform, the SDK, the service's entry points
#                    (service/entry.h, service/catalog.h,
#                    service/introspection.h) and the simulated machine
#                    (sim/machine.h, sim/introspection.h, sim/shipped_machines.h)
#   tests, bench, fuzz  anything
#
# It also checks that README's layout table lists only folders that exist.
#
# Both include forms are read ("..." and <...>), since the repository root is
# on the include path of every target. Usage: scripts/check-layering.sh [ROOT]
set -euo pipefail

top=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$top"

# The level of each layer; a folder may include its own and lower levels.
declare -A level=(
    [kelpdev]=0 [platform]=1 [wire]=1 [driver]=2 [config]=3
    [features]=4 [dptopology]=4 [settings]=4 [profiles]=4 [sysinfo]=4
    [service]=5
)
# Folders that are not layers but are checked by their own rule.
tool_service_entry='^service/(entry|catalog|introspection)\.h$'
tool_sim_entry='^sim/(machine|introspection|shipped_machines)\.h$'

# Sets `folder` to the folder a repository path belongs to, as the rules
# name it.
folder_of() {
    case "$1" in
    include/kelpdev/* | kelpdev/*) folder=kelpdev ;;  # the latter as included through include/
    *) folder=${1%%/*} ;;
    esac
}

# allowed FROM TO TARGET: whether a file of folder FROM may include the
# project header TARGET (a path from the root, or from include/) of folder TO.
allowed() {
    local from=$1 to=$2 target=$3
    case "$from" in
    tests | bench | fuzz) return 0 ;;
    sim)
        [[ $to == sim || $to == platform || $to == kelpdev || $to == wire ]]
        return
        ;;
    tools)
        [[ $to == tools || $to == platform || $to == kelpdev || $target =~ $tool_service_entry ||
            $target =~ $tool_sim_entry ]]
        return
        ;;
    esac
    [[ -n ${level[$from]:-} && -n ${level[$to]:-} ]] || return 1
    [[ $from == "$to" ]] && return 0
    # Peers of the feature level see each other only through a lower floor.
    ((level[$to] < level[$from]))
}

include_line='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]'
violations=0
while IFS= read -r line; do
    [[ $line =~ $include_line ]] || continue
    file=${BASH_REMATCH[1]} number=${BASH_REMATCH[2]} target=${BASH_REMATCH[3]}
    dir=${file%/*}
    # A relative include names a file beside the including one.
    if [[ $target == ./* || $target == ../* || ($target != */* && -e $dir/$target) ]]; then
        target=$(realpath -m --relative-to="$top" "$dir/$target")
    fi
    target=${target#include/}
    folder_of "$target"
    to=$folder
    case "$to" in
    kelpdev | platform | wire | driver | config | features | dptopology | settings | profiles | sysinfo | service | sim | tools | tests | bench | fuzz) ;;
    *) continue ;;  # a system or third-party header
    esac
    folder_of "$file"
    if ! allowed "$folder" "$to" "$target"; then
        echo "$file:$number: includes $target (a $folder file may not reach $to)"
        violations=$((violations + 1))
    fi
done < <(
    dirs=()
    for d in include platform wire driver config features dptopology settings profiles sysinfo service sim tools; do
        [ -d "$d" ] && dirs+=("$d")
    done
    grep -rnE --include='*.h' --include='*.hpp' --include='*.inl' --include='*.cpp' --include='*.cc' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "${dirs[@]}" || true
)

# README's layout table names only folders that exist: each `folder/` in the
# first column of a row.
if [ -f README.md ]; then
    while IFS= read -r row; do
        cell=${row#|}
        cell=${cell%%|*}
        while [[ $cell =~ \`([^\`]+/)\` ]]; do
            if [ ! -d "${BASH_REMATCH[1]}" ]; then
                echo "README.md: the layout table lists ${BASH_REMATCH[1]}, which does not exist"
                violations=$((violations + 1))
            fi
            cell=${cell#*"${BASH_REMATCH[0]}"}
        done
    done < <(grep -E '^\| *`[^`]+/`' README.md || true)
fi

if ((violations > 0)); then
    echo "layering: $violations fault(s): includes against the direction of the layers, or missing folders" >&2
    exit 1
fi
echo "layering: every include runs downwards"
