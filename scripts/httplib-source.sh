#!/usr/bin/env bash
# Puts cpp-httplib's single header for the cross build in a folder:
#   scripts/httplib-source.sh FOLDER
# and prints the folder that holds httplib.h.
#
# Debian's libcpp-httplib-dev installs the header split from its source (the
# definitions are compiled into the Linux library), which a Windows program
# cannot use. The whole header is in Debian's source package of the same
# library: it is fetched with apt-get source, whose downloads are checked
# against the signed package index, and unpacked by dpkg-source with
# Debian's patches applied. The system's apt configuration is left alone:
# the source indexes go to a private list folder, built from the package
# sources the machine already uses.
set -euo pipefail
dest=${1:?usage: httplib-source.sh FOLDER}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

# The version of the native package, so both builds speak the same HTTP.
version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev 2>/dev/null || true)
have="$dest/cpp-httplib-${version:-any}"
if [ -f "$have/httplib.h" ]; then
    echo "$have"
    exit 0
fi

work=$(mktemp -d "$dest/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial"
: >"$work/none.list"
# deb822 stanzas and one-line entries, each turned into its source form.
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed -E 's/^Types:.*$/Types: deb-src/' "$file" >"$work/parts/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$file" >"$work/parts/$(basename "$file")"
done
apt=(apt-get -q -o "Dir::Etc::SourceList=$work/none.list" -o "Dir::Etc::SourceParts=$work/parts"
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache")
# A source without a source index fails its part of the update; the fetch
# below says whether the package was found anywhere.
"${apt[@]}" update >"$work/update.log" 2>&1 || true
(
    cd "$work"
    "${apt[@]}" source --download-only "cpp-httplib${version:+=$version}" >fetch.log 2>&1 ||
        { [ -n "$version" ] && "${apt[@]}" source --download-only cpp-httplib >>fetch.log 2>&1; }
) || {
    echo "httplib-source.sh: cannot fetch Debian's cpp-httplib source package:" >&2
    tail -n 5 "$work/update.log" "$work/fetch.log" >&2
    exit 1
}
dsc=$(ls "$work"/cpp-httplib_*.dsc | head -n1)
dpkg-source -x "$dsc" "$work/src" >"$work/unpack.log" 2>&1 || { cat "$work/unpack.log" >&2; exit 1; }
[ -f "$work/src/httplib.h" ] || {
    echo "httplib-source.sh: $dsc holds no httplib.h" >&2
    exit 1
}
mkdir -p "$have"
cp "$work/src/httplib.h" "$work/src/LICENSE" "$have/"
echo "$have"
