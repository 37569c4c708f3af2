#!/usr/bin/env bash
# Unpacks the source of a Debian package, for libraries that Debian does not build for the
# other targets (Windows, the browser).
#   debian-source.sh PACKAGE [DEST]    the tree in DEST/PACKAGE, and the source package's
#                                      files as apt fetched them in DEST/PACKAGE.files
# DEST defaults to build/deb-src. The deb-src entries are derived from the machine's deb
# entries (same mirrors, suites, components and signing keys), so no address is written
# here; they, and the package lists apt fetches for them, stay in DEST/apt: the machine's
# apt set-up is left as it is.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
package=$1
dest=${2:-$debian_sources}
[ -d "$dest/$package" ] && exit 0

state="$dest/apt"
mkdir -p "$state/lists/partial" "$state/parts"
# Every deb entry of the machine, one-line or deb822, as a one-line deb-src entry.
{
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$list" ] && sed -n 's/^deb\([[:space:]]\)/deb-src\1/p' "$list"
    done
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -f "$list" ] && awk '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && enabled != "no") {
                    n = split(suites, suite, " ")
                    for (i = 1; i <= n; i++)
                        print "deb-src " (key != "" ? "[signed-by=" key "] " : "") uris " " suite[i] " " components
                }
                types = uris = suites = components = key = enabled = ""
            }
            /^[[:space:]]*$/ { flush(); next }
            /^#/ { next }
            { field = tolower($1); sub(/^[^:]*:[[:space:]]*/, "") }
            field == "types:" { types = $0 }
            field == "uris:" { uris = $0 }
            field == "suites:" { suites = $0 }
            field == "components:" { components = $0 }
            field == "signed-by:" { key = $0 }
            field == "enabled:" { enabled = tolower($0) }
            END { flush() }' "$list"
    done
} | sort -u >"$state/sources.list"
[ -s "$state/sources.list" ] || { echo "debian-source.sh: the machine has no deb entry to derive from" >&2; exit 1; }

# apt with the lists of the build's own; run as the caller, who owns them.
apt_private=(apt-get -qq -o Dir::Etc::SourceList="$state/sources.list"
    -o Dir::Etc::SourceParts="$state/parts" -o Dir::State::Lists="$state/lists"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User="$(id -un)")
exec 9>"$state/lock"
flock 9
[ -d "$dest/$package" ] && exit 0
work=$(mktemp -d)
on_exit "rm -rf '$work'"
if ! (cd "$work" && "${apt_private[@]}" source --download-only "$package" >/dev/null 2>&1); then
    "${apt_private[@]}" update
    (cd "$work" && "${apt_private[@]}" source --download-only "$package" >/dev/null)
fi
# apt checked the files against the signed index; the maintainer key is not on the machine.
(cd "$work" && dpkg-source -x --no-check ./*.dsc tree >/dev/null)
rm -rf "$dest/$package.files" "$dest/$package.part"
mkdir -p "$dest/$package.files"
mv "$work/tree" "$dest/$package.part"
(cd "$work" && mv ./* "$dest/$package.files/")
mv "$dest/$package.part" "$dest/$package"
