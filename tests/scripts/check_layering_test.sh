#!/usr/bin/env bash
# scripts/check-layering.sh on a small tree: the includes it must let through
# and the ones it must report, line by line.
#   tests/scripts/check_layering_test.sh
set -euo pipefail
export LC_ALL=C
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layering.sh
tree=$(mktemp -d "${TMPDIR:-/tmp}/kelp-layering.XXXXXX")
trap 'rm -rf "$tree"' EXIT

# put FILE LINE...: writes a source file of the tree.
put() {
    local file=$tree/$1
    shift
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "$@" >"$file"
}

put include/kelpdev/kelpdev.h '#include "kelpdev/records.h"' '#include <cstdint>'
put include/kelpdev/records.h '#include "platform/platform.h"'
put platform/platform.h '#include "kelpdev/com_types.h"'
put platform/win/system.cpp '#include "platform/platform.h"' '#include <windows.h>'
put wire/topology.h '#include "kelpdev/kelpdev.h"' '#include "wire/payload.h"' '#include "platform/platform.h"' \
    '#include "driver/escape.h"'
put driver/escape.cpp '#include "driver/escape.h"' '#include "platform/platform.h"' '  #  include <config/topology.h>' \
    '#include "wire/topology.h"'
put driver/escape.h '#include "../service/handlers.h"'
put config/topology.cpp '#include "driver/escape.h"' '#include "features/rotation.h"'
put features/rotation.cpp '#include "config/topology.h"' '#include "settings/media.h"'
put settings/media.cpp '#include "features/rotation.h"' '#include "wire/payload.h"'
put service/dispatch.cpp '#include "settings/media.h"' '#include "features/rotation.h"' '#include "sim/machine.h"'
put sim/escapes.cpp '#include "wire/payload.h"' '#include "features/rotation_wire.h"' '#include "wire/byte_view.h"' \
    '#include "config/payload.h"' '#include "driver/escape.h"' '#include "kelpdev/kelpdev.h"' '#include "dptopology/wire.h"' \
    '#include "settings/media.h"' '#include "service/catalog.h"'
put sim/dll/library.cpp '#include "platform/win/windows_platform.h"' '#include "sim/machine.h"' '#include "escapes.h"'
put sim/dll/escapes.h ''
put tools/ovoctl/main.cpp '#include "service/catalog.h"' '#include "service/entry.h"' '#include "sim/machine.h"' \
    '#include "service/driver_object.h"' '#include "config/topology.h"' '#include "sim/kmd.h"' '#include "tests/x.h"'
put tests/driver/escape_test.cpp '#include "service/driver_object.h"' '#include "sim/kmd.h"'
mkdir -p "$tree/bench"
put README.md '| Folder | What |' '|---|---|' '| `driver/` | d |' '| `bench/`, `profiles/` | later |'

expected=$(cat <<'LIST'
README.md: the layout table lists profiles/, which does not exist
config/topology.cpp:2: includes features/rotation.h (a config file may not reach features)
driver/escape.cpp:3: includes config/topology.h (a driver file may not reach config)
driver/escape.h:1: includes service/handlers.h (a driver file may not reach service)
features/rotation.cpp:2: includes settings/media.h (a features file may not reach settings)
include/kelpdev/records.h:1: includes platform/platform.h (a kelpdev file may not reach platform)
service/dispatch.cpp:3: includes sim/machine.h (a service file may not reach sim)
settings/media.cpp:1: includes features/rotation.h (a settings file may not reach features)
sim/escapes.cpp:2: includes features/rotation_wire.h (a sim file may not reach features)
sim/escapes.cpp:4: includes config/payload.h (a sim file may not reach config)
sim/escapes.cpp:5: includes driver/escape.h (a sim file may not reach driver)
sim/escapes.cpp:7: includes dptopology/wire.h (a sim file may not reach dptopology)
sim/escapes.cpp:8: includes settings/media.h (a sim file may not reach settings)
sim/escapes.cpp:9: includes service/catalog.h (a sim file may not reach service)
tools/ovoctl/main.cpp:4: includes service/driver_object.h (a tools file may not reach service)
tools/ovoctl/main.cpp:5: includes config/topology.h (a tools file may not reach config)
tools/ovoctl/main.cpp:6: includes sim/kmd.h (a tools file may not reach sim)
tools/ovoctl/main.cpp:7: includes tests/x.h (a tools file may not reach tests)
wire/topology.h:3: includes platform/platform.h (a wire file may not reach platform)
wire/topology.h:4: includes driver/escape.h (a wire file may not reach driver)
LIST
)

status=0
actual=$("$script" "$tree" 2>/dev/null) || status=$?
if [ "$status" -ne 1 ]; then
    echo "FAIL: exit status $status on a tree with faults" >&2
    exit 1
fi
if [ "$(sort <<<"$actual")" != "$expected" ]; then
    echo "FAIL: reported" >&2
    sort <<<"$actual" >&2
    echo "expected" >&2
    echo "$expected" >&2
    exit 1
fi

# The same tree without its faults passes.
rm -rf "$tree"/*
put driver/escape.cpp '#include "platform/platform.h"'
put README.md '| `driver/` | d |'
if ! out=$("$script" "$tree" 2>&1); then
    echo "FAIL: a clean tree is refused: $out" >&2
    exit 1
fi
echo "check-layering: faults reported, clean tree passes"
