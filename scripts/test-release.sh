#!/usr/bin/env bash
# The releases as a user meets them. release.sh runs in three checkouts of this commit and
# must give the same SHA256SUMS: a fresh clone at a path with a space (with a short video), a
# fresh clone under another umask and time zone, and one where plain build-windows.sh and
# build-web.sh ran before (the test stage's own checkout when it is clean, as in CI, else a
# fresh clone that runs them first). lintian finds no warning in the package; the package
# installs with apt-get, plays from the PATH to the end as a normal user, shows its manual
# page and version, and apt-get remove leaves none of its files; the tarball, unpacked in an
# empty folder, plays to the end. The package is removed again however the stage ends.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
"$root/scripts/setup.sh" test

apt=(apt_get -y -qq)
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
on_exit cleanup
trap 'exit 1' INT TERM

fail() {
    echo "test-release: $*" >&2
    exit 1
}

commit=$(git -C "$root" rev-parse HEAD)
fresh_clone() {
    git clone -q --no-checkout "$root" "$1"
    git -C "$1" checkout -q --detach "$commit"
}

echo "=== release in a fresh clone at a path with a space, with a short video"
a="$work/clone with space"
fresh_clone "$a"
begun=$SECONDS
BROLVANE_VIDEO_SECONDS=3 "$a/scripts/release.sh" --video "$work/dist-a"
echo "release in the first clone: $((SECONDS - begun)) s"

# The other two releases run in the background, each timed: the one after plain builds while
# the first one's artifacts play (below), the other after the plays, which it would slow down.
other_release() {
    local name=$1
    shift
    (begun=$SECONDS && "$@" && times >"$work/times-$name" &&
        echo "release $name: $((SECONDS - begun)) s wall, $(tail -1 "$work/times-$name") cpu") \
        >"$work/release-$name.log" 2>&1 &
    background+=("$!")
}
if [ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] &&
    [ "$(git -C "$root" rev-parse HEAD)" = "$commit" ] &&
    [ -d "$root/build/windows" ] && [ -d "$root/build/web" ]; then
    b=$root
    plain_builds=0
else
    b="$work/clone-b"
    fresh_clone "$b"
    plain_builds=1
fi
after_plain_builds() {
    if [ "$plain_builds" = 1 ]; then
        "$b/scripts/build-windows.sh" && "$b/scripts/build-web.sh" || return
    fi
    BROLVANE_RELEASE_BUILD="$work/build-b" "$b/scripts/release.sh" "$work/dist-b"
}
echo "=== release in $b, after plain Windows and browser builds"
other_release b after_plain_builds
second_release=${background[-1]}
echo "=== what the artifacts hold"
dist="$work/dist-a"
version=$(sed -n 's/^project(brolvane VERSION \([^ ]*\) .*/\1/p' "$a/CMakeLists.txt")
for name in "brolvane-$version-win64.zip" "brolvane-$version-web.tar.gz" \
    "brolvane-$version-linux-x86_64.tar.gz" "brolvane-$version.tar.gz" "brolvane-$version.mp4"; do
    grep -q "  $name\$" "$dist/SHA256SUMS" || fail "SHA256SUMS lacks $name"
done
listing=$(unzip -Z1 "$dist/brolvane-$version-win64.zip")
for file in brolvane.exe demo-preview.exe data.rar hell_upon_us.xm README.txt LICENSE THIRD-PARTY.txt; do
    grep -qx "brolvane-$version-win64/$file" <<<"$listing" || fail "the Windows zip lacks $file"
done
for folder in web linux-x86_64; do
    listing=$(tar -tzf "$dist/brolvane-$version-$folder.tar.gz")
    for file in README.txt LICENSE THIRD-PARTY.txt; do
        grep -qx "brolvane-$version-$folder/$file" <<<"$listing" || fail "the $folder folder lacks $file"
    done
done
# The depackers of libxmp are not in the static builds: no object of theirs in either
# library, and the Windows executable (before strip) knows no function of theirs.
for target in windows web; do
    library="$a/build/release-pkg/$target/libxmp/lib/libxmp.a"
    members=$(ar t "$library")
    [ -n "$members" ] || fail "no libxmp in the $target build"
    ! grep -E '^(depacker|unzip|inflate|gunzip|bunzip2|unxz|ppdepack|unlzx|unsqsh|mmcmp)\.o$' \
        <<<"$members" || fail "libxmp's depackers are in the $target build"
done
! x86_64-w64-mingw32-nm "$a/build/release-pkg/windows/bin/brolvane.exe" | grep -q 'libxmp_decrunch' ||
    fail "brolvane.exe holds libxmp's depackers"
ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate \
    -of csv=p=0 "$dist/brolvane-$version.mp4" | grep -qx "1280,960,60/1" ||
    fail "the video is not 1280 x 960 at 60 frames/s"

echo "=== lintian"
deb=$(cd "$work/dist-a" && ls brolvane_*.deb)
tarball=$(cd "$work/dist-a" && ls brolvane-*-linux-*.tar.gz)
lintian --fail-on error,warning "$work/dist-a/$deb" || fail "lintian reports errors or warnings"
echo "lintian --pedantic, for the record:"
lintian --pedantic --fail-on none "$work/dist-a/$deb"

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

# Plays one demo under a display of its own at the demo's size, with the sound on disk, as a
# normal user (nobody, when this runs as root). Both share one core: the demo keeps time by
# the clock, so it still ends at 124 s.
core=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
user=()
[ "$(id -u)" -ne 0 ] || user=(runuser -u nobody --)
chmod 755 "$work/unpacked"
play() {
    local name=$1 program=$2 server=$3
    mkdir -p "$work/$name"
    chmod 777 "$work/$name"
    cd "$work/$name"
    "${user[@]}" env HOME="$work/$name" BROLVANE_NO_DIALOG=1 SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$work/$name/sound.raw" LP_NUM_THREADS=0 \
        taskset -c "$core" /usr/bin/time -f %e -o "$work/$name/seconds" \
        xvfb-run -a -n "$server" -s "-screen 0 800x600x24 -nolisten tcp" "$program" \
        >"$work/$name/output" 2>&1
}
[ "$(command -v brolvane)" = /usr/bin/brolvane ] || fail "brolvane is not on the PATH"
play package /usr/bin/brolvane 140 &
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

# Cloned and released under the other umask and time zone.
elsewhere() {
    umask 077 && export TZ=Pacific/Chatham && fresh_clone "$work/clone-c" &&
        "$work/clone-c/scripts/release.sh" "$work/dist-c"
}
echo "=== release in a fresh clone, umask 077, TZ=Pacific/Chatham"
other_release c elsewhere
third_release=${background[-1]}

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

echo "=== the other two releases give the same SHA256SUMS"
wait "$second_release" || fail "the release after plain builds failed: $(tail -20 "$work/release-b.log")"
wait "$third_release" || fail "the release under umask 077 failed: $(tail -20 "$work/release-c.log")"
cat "$work/dist-a/SHA256SUMS"
grep -h '^release' "$work/release-b.log" "$work/release-c.log" || true
# The other releases have no video; every other line is the same.
grep -v '\.mp4$' "$work/dist-a/SHA256SUMS" >"$work/sums-a"
for other in b c; do
    cmp "$work/sums-a" "$work/dist-$other/SHA256SUMS" ||
        fail "release $other differs: $(diff "$work/sums-a" "$work/dist-$other/SHA256SUMS")"
done
echo "release test passed"
