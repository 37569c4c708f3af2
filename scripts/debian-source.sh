#!/usr/bin/env bash
# Unpacks the source of a Debian package into a folder, for libraries that
# Debian does not build for the other targets (Windows, the browser).
#   debian-source.sh PACKAGE DEST    leaves the source tree in DEST/PACKAGE
# The deb-src entry is derived from the machine's own deb entries (same
# mirrors, suites, components and signing key), so no address is written here.
set -euo pipefail
package=$1
dest=$2
[ -d "$dest/$package" ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
lock=(-o DPkg::Lock::Timeout=900)
sources=/etc/apt/sources.list.d/debian.sources
derived=/etc/apt/sources.list.d/brolvane-deb-src.sources
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    sed 's/^Types: deb$/Types: deb-src/' "$sources" | $sudo tee "$derived" >/dev/null
    $sudo apt-get "${lock[@]}" update -qq
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source -qq --download-only "$package" >/dev/null 2>&1 ||
    { $sudo apt-get "${lock[@]}" update -qq && apt-get source -qq --download-only "$package"; })
# apt checked the files against the signed index; the maintainer key is not on the machine.
(cd "$work" && dpkg-source -x --no-check ./*.dsc tree >/dev/null)
mkdir -p "$dest"
rm -rf "$dest/$package.part"
mv "$work/tree" "$dest/$package.part"
mv "$dest/$package.part" "$dest/$package"
