#!/usr/bin/env bash
# The releases as a user meets them. release.sh runs twice from this commit, in two build
# folders, and must give the same SHA256SUMS; lintian finds no error in the package; the
# package installs with apt-get, plays from /usr/games to the end, shows its manual page and
# version, and apt-get remove leaves none of its files; the tarball, unpacked in an empty
# folder, plays to the end. The package is removed again however the stage ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" test

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -qq)
installed() {
    dpkg-query -W -f='${db:Status-Status}' brolvane 2>/dev/null | grep -qx installed
}
if installed; then
    echo "brolvane is installed on this machine already; remove it before this test" >&2
    exit 1
fi

work=$(mktemp -d /tmp/brolvane-release.XXXXXX)
chmod 755 "$work" # apt's download user reads the package from here
# Jobs in the background run in process groups of their own, so the clean-up can stop the
# whole of each.
set -m
background=()
cleanup() {
    for pid in "${background[@]}"; do
        kill -- "-$pid" 2>/dev/null || true
    done
    if installed; then
        "${apt[@]}" remove brolvane || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "test-release: $*" >&2
    exit 1
}

echo "=== release, twice"
BROLVANE_RELEASE_BUILD="$work/build-a" "$root/scripts/release.sh" "$work/dist-a"
# The second build runs while the first one's artifacts play (below).
BROLVANE_RELEASE_BUILD="$work/build-b" "$root/scripts/release.sh" "$work/dist-b" \
    >"$work/release-b.log" 2>&1 &
second_release=$!
background+=("$second_release")

echo "=== lintian"
deb=$(cd "$work/dist-a" && ls brolvane_*.deb)
tarball=$(cd "$work/dist-a" && ls brolvane-*-linux-*.tar.gz)
lintian --fail-on error "$work/dist-a/$deb" || fail "lintian reports errors"

echo "=== apt-get install ./$deb"
(cd "$work/dist-a" && "${apt[@]}" install "./$deb")
dpkg-query -L brolvane >"$work/package-files"
version=$(dpkg-query -W -f='${Version}' brolvane)

echo "=== man rartool, rartool --version"
MANWIDTH=80 man -P cat rartool >"$work/man-rartool" || fail "man rartool failed"
grep -q "rartool - create, list, test and extract RAR 2.0 archives" "$work/man-rartool" ||
    fail "man rartool does not show its page"
[ "$(command -v rartool)" = /usr/bin/rartool ] || fail "rartool is not on the PATH"
[ "$(rartool --version)" = "rartool (brolvane) $version" ] ||
    fail "rartool --version says \"$(rartool --version)\", the package is $version"

echo "=== the installed demo and the unpacked tarball play, side by side"
mkdir "$work/unpacked"
tar -xzf "$work/dist-a/$tarball" -C "$work/unpacked"
unpacked=("$work"/unpacked/*/brolvane)
[ -x "${unpacked[0]}" ] || fail "the tarball holds no brolvane in one folder"

# Plays one demo under a display of its own at the demo's size, with the sound on disk.
# Both share one core: the demo keeps time by the clock, so it still ends at 124 s.
core=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
play() {
    local name=$1 program=$2 server=$3
    mkdir -p "$work/$name"
    cd "$work/$name"
    BROLVANE_NO_DIALOG=1 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name/sound.raw" \
        LP_NUM_THREADS=0 taskset -c "$core" /usr/bin/time -f %e -o "$work/$name/seconds" \
        xvfb-run -a -n "$server" -s "-screen 0 800x600x24 -nolisten tcp" "$program" \
        >"$work/$name/output" 2>&1
}
play package /usr/games/brolvane 140 &
package_player=$!
background+=("$package_player")
play tarball "${unpacked[0]}" 160 &
tarball_player=$!
background+=("$tarball_player")

# Exit code 0, the whole 124 s, the sound of them written, and no message box on the way.
check_play() {
    local name=$1 pid=$2 seconds bytes
    wait "$pid" || fail "$name: the demo ended with exit code $?: $(cat "$work/$name/output")"
    seconds=$(cat "$work/$name/seconds")
    bytes=$(stat -c %s "$work/$name/sound.raw")
    echo "$name: exit code 0 after $seconds s, $bytes bytes of sound"
    awk -v s="$seconds" 'BEGIN { exit !(s >= 123) }' || fail "$name: ended early, at $seconds s"
    [ "$bytes" -ge $((120 * 44100 * 4)) ] || fail "$name: only $bytes bytes of sound"
    ! grep '^\[' "$work/$name/output" || fail "$name: the demo showed a message"
}
check_play package "$package_player"
check_play tarball "$tarball_player"

echo "=== apt-get remove brolvane"
"${apt[@]}" remove brolvane
installed && fail "brolvane is still installed"
# Every file of the package is gone; a folder may stay only where another package owns it
# or something else is in it.
left=()
while read -r path; do
    if [ -L "$path" ] || [ -f "$path" ]; then
        left+=("$path")
    elif [ -d "$path" ] && [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
        left+=("$path")
    fi
done <"$work/package-files"
[ ${#left[@]} -eq 0 ] || fail "left behind after apt-get remove: ${left[*]}"

echo "=== the second release gives the same SHA256SUMS"
wait "$second_release" || fail "the second release.sh failed: $(tail -20 "$work/release-b.log")"
cat "$work/dist-a/SHA256SUMS"
cmp "$work/dist-a/SHA256SUMS" "$work/dist-b/SHA256SUMS" ||
    fail "the two runs differ: $(diff "$work/dist-a/SHA256SUMS" "$work/dist-b/SHA256SUMS")"
echo "release test passed"
