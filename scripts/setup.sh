#!/usr/bin/env bash
# Installs the Debian packages the project needs that are missing.
#   setup.sh build   what building and running the demo needs
#   setup.sh windows what building the Windows program needs (packages/windows.txt)
#   setup.sh web     what building and testing the browser program needs (packages/web.txt)
#   setup.sh test    all of that, and what the tests and benchmarks need
#   setup.sh fuzz    what building and running the demo needs, and the fuzzers (packages/fuzz.txt)
#   setup.sh chroot  what the package's test on a minimal Debian needs (packages/chroot.txt)
#   setup.sh docs    what building the demo needs, and the README's picture (packages/docs.txt)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
here="$brolvane_root/scripts"
mode=${1:-build}

lists=("$here"/packages/build-*.txt)
if [ "$mode" = windows ] || [ "$mode" = test ]; then
    lists+=("$here"/packages/windows.txt)
fi
if [ "$mode" = web ] || [ "$mode" = test ]; then
    lists+=("$here"/packages/web.txt)
fi
if [ "$mode" = test ]; then
    lists+=("$here"/packages/test-*.txt)
fi
if [ "$mode" = docs ]; then
    lists+=("$here"/packages/docs.txt)
fi
if [ "$mode" = chroot ]; then
    lists+=("$here"/packages/chroot.txt)
fi
if [ "$mode" = fuzz ]; then
    lists+=("$here"/packages/test-*.txt "$here"/packages/fuzz.txt)
fi

wanted=$(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for package in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
